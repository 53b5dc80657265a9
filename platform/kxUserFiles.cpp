#include "kxUserFiles.h"

#include "kxAutoPlugin.h"
#include "kxPaths.h"

#include <QDir>

#include <pwd.h>
#include <unistd.h>

namespace {

const QString ProgramFolderName = QStringLiteral("corvo/");

// The home folder from HOME, else from the password database: cron and some service managers
// start programs without HOME.
QString HomeFolder()
{
    const QString home = qEnvironmentVariable("HOME");
    if (!home.isEmpty())
        return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
        return QFile::decodeName(entry->pw_dir);
    return QDir::homePath();
}

// A base folder of the XDG rules: the variable when it holds an absolute path (relative values
// are to be ignored), else the default below the home folder.
QString XdgBase(const char* variable, const QString& defaultBelowHome)
{
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return KxPaths::IncludeTrailingDelimiter(value);
    return KxPaths::IncludeTrailingDelimiter(HomeFolder()) + defaultBelowHome;
}

QString PerUserFolder(const char* variable, const QString& defaultBelowHome)
{
    const QString folder = XdgBase(variable, defaultBelowHome) + ProgramFolderName;
    KxPaths::ForceDirectories(folder);
    return folder;
}

bool Writable(const QString& folder)
{
    return ::access(folder.toUtf8().constData(), W_OK) == 0;
}

} // namespace

namespace KxUserFiles {
bool IsPortable(const QString& appDir)
{
    if (appDir.isEmpty())
        return false;
    const QString folder = KxPaths::IncludeTrailingDelimiter(appDir);
    if (!Writable(folder))
        return false;
    return QFile::exists(folder + QLatin1String(KX_ENGINE_PLUGIN_FILE)) ||
           QFile::exists(folder + QLatin1String("../CMakeCache.txt"));
}

QString ConfigFolder(const QString& appDir)
{
    if (IsPortable(appDir))
        return KxPaths::IncludeTrailingDelimiter(appDir);
    return PerUserFolder("XDG_CONFIG_HOME", QStringLiteral(".config/"));
}

QString StateFolder(const QString& appDir)
{
    if (IsPortable(appDir))
        return KxPaths::IncludeTrailingDelimiter(appDir);
    return PerUserFolder("XDG_STATE_HOME", QStringLiteral(".local/state/"));
}

QString LocateConfig(const QString& appDir, const QString& fileBesideProgram)
{
    return ConfigFolder(appDir) + KxPaths::ExtractFileName(fileBesideProgram);
}

QString LocateState(const QString& appDir, const QString& fileBesideProgram)
{
    return StateFolder(appDir) + KxPaths::ExtractFileName(fileBesideProgram);
}
} // namespace KxUserFiles
