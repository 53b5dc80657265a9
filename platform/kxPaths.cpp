/*
 * Text helpers for "/"-delimited paths, file-system checks and the conversion of "file:"
 * references into paths. The splitting helpers all cut at the last "/", and the extension helpers
 * accept a dot only when it lies inside the final name part. FileExists, DirectoryExists and
 * ForceDirectories pass KxNames::EncodeName bytes to stat and mkdir rather than Qt file calls.
 * NormalizeFileAddress counts the slashes after "file:" to choose between a local path and a host
 * path, and runs the remainder through DecodePercent.
 */
#include "kxPaths.h"

#include "kxChars.h"
#include "kxNames.h"

#include <sys/stat.h>

#include <QDir>
#include <QFileInfo>

namespace KxPaths {
QString IncludeTrailingDelimiter(const QString& path)
{
    // Adds at most one delimiter, so calling it twice gives the same text; the empty text becomes
    // "/".
    return path.endsWith(PathDelimiter) ? path : path + PathDelimiter;
}

QString ExcludeTrailingDelimiter(const QString& path)
{
    // Only one trailing "/" is removed: "a//" becomes "a/", and "/" becomes the empty text.
    return path.endsWith(PathDelimiter) ? path.chopped(1) : path;
}

QString ExtractFilePath(const QString& path)
{
    // lastIndexOf gives -1 when there is no "/", so left(0) is empty; for "a/b.txt" the index is 1
    // and left(2) gives "a/".
    return path.left(path.lastIndexOf(PathDelimiter) + 1);
}

QString ExtractFileName(const QString& path)
{
    // The same -1 + 1 step makes mid(0) return the whole text when there is no "/"; a path ending
    // in "/" gives the empty text.
    return path.mid(path.lastIndexOf(PathDelimiter) + 1);
}

QString ExtractFileExt(const QString& path)
{
    const qsizetype nameStart = path.lastIndexOf(PathDelimiter) + 1;
    const qsizetype dot = path.lastIndexOf(u'.');
    // A dot before nameStart belongs to a folder, so "dir.v2/file" has no extension; "a/b.tar.gz"
    // gives ".gz", and ".bashrc" (dot at 0, nameStart 0) counts entirely as extension.
    return dot >= nameStart ? path.mid(dot) : QString();
}

QString ChangeFileExt(const QString& path, const QString& ext)
{
    const qsizetype nameStart = path.lastIndexOf(PathDelimiter) + 1;
    const qsizetype dot = path.lastIndexOf(u'.');
    // The same dot rule applies: "x/y.txt" with ".pdf" gives "x/y.pdf", while "dir.v2/file" gives
    // "dir.v2/file.pdf".
    return (dot >= nameStart ? path.left(dot) : path) + ext;
}

bool FileExists(const QString& path)
{
    struct stat st;
    // stat follows links, so a link to a regular file counts and a folder gives false; the empty
    // text is refused before any call.
    return !path.isEmpty() && stat(KxNames::EncodeName(path).constData(), &st) == 0 &&
           S_ISREG(st.st_mode);
}

bool DirectoryExists(const QString& path)
{
    struct stat st;
    return !path.isEmpty() && stat(KxNames::EncodeName(path).constData(), &st) == 0 &&
           S_ISDIR(st.st_mode);
}

bool ForceDirectories(const QString& path)
{
    if (path.isEmpty())
        return false;
    // An existing folder returns at once, without any mkdir.
    if (DirectoryExists(path))
        return true;
    // Level by level on the bytes of the path, so that a name that is not UTF-8 is made as it
    // is written.
    const QByteArray bytes = KxNames::EncodeName(QDir::cleanPath(path));
    // The search starts at index 1 so that the leading "/" of an absolute path gives no empty
    // level: "/a/b/c" yields "/a", "/a/b", then, once indexOf returns -1, the whole "/a/b/c".
    for (qsizetype cut = bytes.indexOf('/', 1);; cut = bytes.indexOf('/', cut + 1)) {
        const QByteArray level = cut < 0 ? bytes : bytes.left(cut);
        if (!level.isEmpty())
            mkdir(level.constData(), 0777);
        if (cut < 0)
            break;
    }
    return DirectoryExists(path);
}
} // namespace KxPaths

bool KxPaths::IsAddress(const QString& text)
{
    // Only the prefix is tested; the rest of the text is not checked.
    return text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

namespace {

// Percent escapes decoded as UTF-8 bytes; "%00" stays as it is, since a NUL would cut the path
// short where the operating system reads it.
QString DecodePercent(const QString& text)
{
    // Decoding works on UTF-8 bytes, so several escapes in a row rebuild one multi-byte character.
    const QByteArray in = text.toUtf8();
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        // Two bytes must follow the "%": in "a%4" the "%" is copied as it is.
        if (in[i] == '%' && i + 2 < in.size()) {
            const int hi = KxChars::HexValue(QLatin1Char(in[i + 1]));
            const int lo = KxChars::HexValue(QLatin1Char(in[i + 2]));
            // A negative KxChars::HexValue result means not a hex digit; (hi | lo) is zero only
            // for "%00". For "%2F", hi 2 and lo 15 give the byte 2*16+15 = 47.
            if (hi >= 0 && lo >= 0 && (hi | lo) != 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += in[i];
    }
    return QString::fromUtf8(out);
}

} // namespace

QString KxPaths::NormalizeFileAddress(const QString& text)
{
    static const QString prefix = QStringLiteral("file:");
    if (!text.startsWith(prefix))
        return text;
    qsizetype slashes = 0;
    while (prefix.size() + slashes < text.size() && text[prefix.size() + slashes] == u'/')
        ++slashes;
    const QString rest = text.mid(prefix.size() + slashes);
    // Three slashes (or one) lead to a local absolute path; otherwise a host name comes first.
    if (slashes == 1 || slashes == 3)
        return u'/' + DecodePercent(rest);
    if (rest.isEmpty())
        return QString();
    const qsizetype cut = rest.indexOf(u'/');
    const QString host = cut < 0 ? rest : rest.left(cut);
    if (host.compare(u"localhost", Qt::CaseInsensitive) == 0)
        return cut < 0 ? QStringLiteral("/") : DecodePercent(rest.mid(cut));
    return QStringLiteral("//") + DecodePercent(rest);
}
