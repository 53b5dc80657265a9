#pragma once

#include <QXmlStreamReader>

// Reads the XML of a package part token by token, within bounds no deck comes near: a document
// type declaration is refused (no part has one, and its entities could expand without bound),
// and so is nesting deeper than MostDepth (each level costs the reader memory, and a few
// megabytes of nested tags would cost gigabytes).
class TkxPackageXmlReader : public QXmlStreamReader {
public:
    static constexpr int MostDepth = 4096;

    using QXmlStreamReader::QXmlStreamReader;
    // The next token; false at the end of the document or on an error.
    bool Next();

private:
    int Depth = 0;
};
