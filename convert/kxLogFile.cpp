#include "kxLogFile.h"

#include "kxNames.h"
#include "kxPaths.h"
#include "kxProject.h"
#include "kxTextCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Enough for the first line of any log this program writes, and no more than that.
constexpr qsizetype FirstLineLimit = 64 * 1024;

const QStringList DeckExtensions = {QStringLiteral(".ppt"), QStringLiteral(".pptx"),
                                    QStringLiteral(".pptm")};

bool HasExtension(const QString& path, const QString& ext)
{
    return !ext.isEmpty() && KxPaths::ExtractFileExt(path).compare(ext, Qt::CaseInsensitive) == 0;
}

bool StatPath(const QString& path, struct stat& st)
{
    return stat(KxNames::EncodeName(path).constData(), &st) == 0;
}

bool SameEntry(const QString& a, const QString& b)
{
    struct stat sa, sb;
    return StatPath(a, sa) && StatPath(b, sb) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

QString CleanAbsolute(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// path with its folder resolved through links (the name itself as written).
QString ResolvedFolder(const QString& path)
{
    const QFileInfo info(path);
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? CleanAbsolute(path) : folder + u'/' + info.fileName();
}

// The first line of a regular file, read without blocking on whatever the path names; nullopt
// when it cannot be read.
std::optional<QString> FirstLine(const QString& path)
{
    const int fd = open(KxNames::EncodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    QByteArray bytes(FirstLineLimit, '\0');
    struct stat st;
    ssize_t got = -1;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        got = read(fd, bytes.data(), bytes.size());
    close(fd);
    if (got < 0)
        return std::nullopt;
    bytes.truncate(got);
    const qsizetype end = bytes.indexOf('\n');
    if (end >= 0)
        bytes.truncate(end);
    if (bytes.endsWith('\r'))
        bytes.chop(1);
    return KxTextCodec::Decode(bytes);
}

} // namespace

bool KxLogFile::IsLogLine(const QString& line)
{
    static const QRegularExpression form(
        QStringLiteral("^(?:\\[(?:Running|Success|Failure)\\]|Running|Success|Failure) => "));
    return form.match(line).hasMatch();
}

QString KxLogFile::RefusalReason(const QString& path, const TkxProject& project)
{
    for (const QString& ext : DeckExtensions)
        if (HasExtension(path, ext))
            return QStringLiteral("it names a presentation");
    if (HasExtension(path, project.ProjectExt))
        return QStringLiteral("it names a project file");
    if (!project.FileName.isEmpty() && (CleanAbsolute(path) == CleanAbsolute(project.FileName) ||
                                        SameEntry(path, project.FileName)))
        return QStringLiteral("it is the project file");
    struct stat st;
    if (!StatPath(path, st))
        return QString(); // a new file; whether it can be made shows when it is written
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("it is a folder");
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("it is not a regular file");
    if (st.st_size == 0)
        return QString();
    const std::optional<QString> first = FirstLine(path);
    if (!first)
        return QStringLiteral("it cannot be read");
    if (!IsLogLine(*first))
        return QStringLiteral("it holds something other than a corvo log");
    return QString();
}

QString KxLogFile::RefusalMessage(const QString& path, const QString& reason)
{
    return QStringLiteral("corvo: LogFile %1 refused: %2").arg(path, reason);
}

bool KxLogFile::IsLogFile(const QString& path, const QString& logFile)
{
    if (logFile.isEmpty() || path.isEmpty())
        return false;
    if (CleanAbsolute(path) == CleanAbsolute(logFile))
        return true;
    const QFileInfo log(logFile);
    const QString canonical = log.canonicalFilePath();
    if (!canonical.isEmpty() && canonical == QFileInfo(path).canonicalFilePath())
        return true;
    // A link to a file that does not exist yet: the log would be written where it points.
    if (log.isSymLink() && ResolvedFolder(log.symLinkTarget()) == ResolvedFolder(path))
        return true;
    return SameEntry(path, logFile);
}
