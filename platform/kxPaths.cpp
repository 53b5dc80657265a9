#include "kxPaths.h"

#include <QDir>
#include <QFileInfo>

namespace KxPaths {
QString IncludeTrailingDelimiter(const QString& path)
{
    return path.endsWith(PathDelimiter) ? path : path + PathDelimiter;
}

QString ExcludeTrailingDelimiter(const QString& path)
{
    return path.endsWith(PathDelimiter) ? path.chopped(1) : path;
}

QString ExtractFilePath(const QString& path)
{
    return path.left(path.lastIndexOf(PathDelimiter) + 1);
}

QString ExtractFileName(const QString& path)
{
    return path.mid(path.lastIndexOf(PathDelimiter) + 1);
}

QString ExtractFileExt(const QString& path)
{
    const qsizetype nameStart = path.lastIndexOf(PathDelimiter) + 1;
    const qsizetype dot = path.lastIndexOf(u'.');
    return dot >= nameStart ? path.mid(dot) : QString();
}

QString ChangeFileExt(const QString& path, const QString& ext)
{
    const qsizetype nameStart = path.lastIndexOf(PathDelimiter) + 1;
    const qsizetype dot = path.lastIndexOf(u'.');
    return (dot >= nameStart ? path.left(dot) : path) + ext;
}

bool FileExists(const QString& path)
{
    const QFileInfo info(path);
    return !path.isEmpty() && info.exists() && info.isFile();
}

bool DirectoryExists(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

bool ForceDirectories(const QString& path)
{
    if (path.isEmpty())
        return false;
    if (DirectoryExists(path))
        return true;
    return QDir().mkpath(path) && DirectoryExists(path);
}
} // namespace KxPaths
