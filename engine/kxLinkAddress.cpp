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
// The office reads a relative link of a 97-2003 deck that climbs out of the deck's folder
// ("../../x.ppt") as a path above the root of the file system ("file:///../../x.ppt"). Such a
// link is the relative path it was; empty for any other URL.
QString ClimbingPath(const QUrl& url)
{
    if (!url.isLocalFile() || !url.host().isEmpty())
        return {};
    const QString path = url.path();
    return path.startsWith(QLatin1String("/../")) ? QDir::cleanPath(path.mid(1)) : QString();
}
} // namespace

namespace KxLinkAddress {
QString Display(const QString& url, const QString& folder)
{
    const QString base = WithoutFragment(url);
    const QUrl parsed(base);
    if (!parsed.isLocalFile() || !parsed.host().isEmpty())
        return base;
    if (const QString climbing = ClimbingPath(parsed); !climbing.isEmpty())
        return climbing;
    const QString path = QDir::cleanPath(parsed.toLocalFile());
    const QString root = QDir::cleanPath(folder);
    if (path.startsWith(root + u'/'))
        return path.mid(root.size() + 1);
    // The office reads a relative link of a 97-2003 deck as a file at the root of the file
    // system: it was a name beside the deck.
    if (path.lastIndexOf(u'/') == 0 && root != QLatin1String("/"))
        return path.mid(1);
    return path;
}

QString DisplayTarget(const QString& target, const QString& folder)
{
    const int hash = target.indexOf(u'#');
    const QString base = hash < 0 ? target : target.left(hash);
    if (HasScheme(base))
        return Display(base, folder);
    return QUrl::fromPercentEncoding(base.toUtf8());
}

QString ToTarget(const QString& address, const QString& subAddress)
{
    QString target = address;
    if (address.startsWith(u'/'))
        target = QUrl::fromLocalFile(address).toString(QUrl::FullyEncoded);
    else if (!HasScheme(address))
        target = QString::fromUtf8(QUrl::toPercentEncoding(address, "/!$&'()*+,;=:@~-._"));
    return subAddress.isEmpty() ? target : target + u'#' + subAddress;
}

bool IsFileTarget(const QString& target)
{
    const QString base =
        target.left(target.indexOf(u'#') < 0 ? target.size() : target.indexOf(u'#'));
    if (base.isEmpty())
        return false;
    return !HasScheme(base) || base.startsWith(QLatin1String("file:"), Qt::CaseInsensitive);
}

QString RelativeTarget(const QString& target, const QStringList& folders)
{
    const int hash = target.indexOf(u'#');
    const QString base = hash < 0 ? target : target.left(hash);
    const QString fragment = hash < 0 ? QString() : target.mid(hash);
    const QUrl url(base);
    if (!url.isLocalFile() || !url.host().isEmpty())
        return target;
    if (const QString climbing = ClimbingPath(url); !climbing.isEmpty())
        return ToTarget(climbing, {}) + fragment;
    const QString path = QDir::cleanPath(url.toLocalFile());
    for (const QString& folder : folders) {
        const QString root = QDir::cleanPath(folder);
        if (path.startsWith(root + u'/'))
            return ToTarget(path.mid(root.size() + 1), {}) + fragment;
    }
    if (path.lastIndexOf(u'/') == 0)
        return ToTarget(path.mid(1), {}) + fragment;
    return target;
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
    else if (address.startsWith(QLatin1String("../")))
        // In the office's own form for such links (see ClimbingPath): resolved against the
        // deck's folder it would be written as an absolute path.
        url = QStringLiteral("file:///") + ToTarget(QDir::cleanPath(address), {});
    else {
        const QString path = address.startsWith(u'/') ? address : folder + u'/' + address;
        url = QUrl::fromLocalFile(QDir::cleanPath(path)).toString(QUrl::FullyEncoded);
    }
    return subAddress.isEmpty() ? url : url + u'#' + subAddress;
}
} // namespace KxLinkAddress
