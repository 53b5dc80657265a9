#include "kxUserFiles.h"

#include "kxPaths.h"

#include <QDir>

#include <unistd.h>

namespace KxUserFiles {
QString Folder(const QString& appDir)
{
    const QString besideProgram = KxPaths::IncludeTrailingDelimiter(appDir);
    if (!appDir.isEmpty() && ::access(besideProgram.toUtf8().constData(), W_OK) == 0)
        return besideProgram;
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty())
        config = QDir::homePath() + QLatin1String("/.config");
    const QString folder = KxPaths::IncludeTrailingDelimiter(config) + QLatin1String("corvo/");
    KxPaths::ForceDirectories(folder);
    return folder;
}

QString Locate(const QString& appDir, const QString& fileBesideProgram)
{
    return Folder(appDir) + KxPaths::ExtractFileName(fileBesideProgram);
}
} // namespace KxUserFiles
