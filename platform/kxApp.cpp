#include "kxApp.h"

#include "kxPaths.h"

#include <QFile>
#include <QFileInfo>

TkxApp* App = nullptr;

namespace {

// The resolved path of the running binary. /proc/self/exe names the file itself, whatever
// argv[0] says (a relative name, a name found through PATH, a symbolic link).
QString RunningExecutable(const char* argv0)
{
    const QString resolved = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    if (!resolved.isEmpty())
        return resolved;
    return argv0 ? QFileInfo(QFile::decodeName(argv0)).absoluteFilePath() : QString();
}

bool IsSeparator(QChar c)
{
    return c.unicode() >= 1 && c.unicode() <= 32;
}

} // namespace

TkxApp::TkxApp(int argc, char** argv)
    : TkxApp(RunningExecutable(argc > 0 ? argv[0] : nullptr),
             argc > 1 ? QFile::decodeName(argv[1]) : QString())
{
}

TkxApp::TkxApp(QString exeName, QString firstParam)
    : ExeName(std::move(exeName)), AppDir(KxPaths::ExtractFilePath(ExeName)),
      FirstParam(std::move(firstParam))
{
}

QString TkxApp::FirstArgument(const QString& commandLine)
{
    // A character with code 0 ends the command line, as it ends the system's text.
    const QStringView line =
        QStringView(commandLine)
            .left(commandLine.indexOf(QChar(0)) < 0 ? commandLine.size()
                                                    : commandLine.indexOf(QChar(0)));
    qsizetype pos = 0;
    QString argument;
    // The program name is argument 0; the first argument is the one after it.
    for (int index = 0; index <= 1; ++index) {
        while (pos < line.size() && IsSeparator(line.at(pos)))
            ++pos;
        if (pos >= line.size())
            return QString();
        argument.clear();
        bool quoted = false;
        for (; pos < line.size() && (quoted || !IsSeparator(line.at(pos))); ++pos) {
            if (line.at(pos) == u'"')
                quoted = !quoted;
            else
                argument.append(line.at(pos));
        }
    }
    return argument;
}
