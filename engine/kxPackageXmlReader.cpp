/*
 * Checks each token as it is read: Depth rises on a start tag and falls on an end tag, and any DTD
 * or a 4097th nested level raises an error.
 */
#include "kxPackageXmlReader.h"

bool TkxPackageXmlReader::Next()
{
    if (atEnd())
        return false;
    readNext();
    if (tokenType() == QXmlStreamReader::DTD)
        raiseError(QStringLiteral("a document type declaration is not accepted"));
    else if (isStartElement() && ++Depth > MostDepth)
        raiseError(QStringLiteral("the elements are nested too deeply"));
    else if (isEndElement())
        --Depth;
    return !atEnd() && !hasError();
}
