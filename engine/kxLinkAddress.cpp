#include "kxLinkAddress.h"

#include <QDir>
#include <QUrl>

namespace {
QString WithoutFragment(const QString& url)
{
    const int hash = url.indexOf(u'#');
    return hash < 0 ? url : url.left(hash);
}

// A scheme has two characters at least, so that nothing that looks like a drive letter counts.
bool HasScheme(const QString& address)
{
    const int colon = address.indexOf(u':');
    if (colon < 2)
        return false;
    for (int i = 0; i < colon; ++i) {
        const QChar c = address[i];
        if (!(c.isLetterOrNumber() || c == u'+' || c == u'-' || c == u'.'))
            return false;
    }
    return address[0].isLetter();
}
} // namespace

namespace KxLinkAddress {
QString Display(const QString& url, const QString& folder)
{
    const QString base = WithoutFragment(url);
    const QUrl parsed(base);
    if (!parsed.isLocalFile() || !parsed.host().isEmpty())
        return base;
    const QString path = QDir::cleanPath(parsed.toLocalFile());
    const QString root = QDir::cleanPath(folder);
    if (path.startsWith(root + u'/'))
        return path.mid(root.size() + 1);
    return path;
}

QString SubAddress(const QString& url)
{
    const int hash = url.indexOf(u'#');
    return hash < 0 ? QString() : url.mid(hash + 1);
}

QString ToUrl(const QString& address, const QString& subAddress, const QString& folder)
{
    QString url;
    if (HasScheme(address))
        url = address;
    else if (address.isEmpty())
        url = address;
    else {
        const QString path = address.startsWith(u'/') ? address : folder + u'/' + address;
        url = QUrl::fromLocalFile(QDir::cleanPath(path)).toString(QUrl::FullyEncoded);
    }
    return subAddress.isEmpty() ? url : url + u'#' + subAddress;
}
} // namespace KxLinkAddress
