#include "kxCommandLine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// A switch begins with "-" or "/". On this system "/" also begins every absolute path, so a
// "/" argument is a path when it names a presentation or a project by its extension (any case)
// or when its first path level exists, and a switch otherwise: "/P:..." and "/I" are switches,
// "/home/me/x" and "/Users/x.pptx" (on a system without /Users) are paths.
bool IsSwitch(const QString& argument)
{
    if (argument.startsWith(u'-'))
        return true;
    if (!argument.startsWith(u'/'))
        return false;
    for (const char* ext : {".ppt", ".pptx", ".pptm", ".quade-corvo"})
        if (argument.endsWith(QLatin1String(ext), Qt::CaseInsensitive))
            return false;
    const qsizetype next = argument.indexOf(u'/', 1);
    const QString firstLevel = next < 0 ? argument : argument.left(next);
    return !QFileInfo::exists(firstLevel);
}

// Options given with the P switch: "," and ";" both separate, each becomes a line of its own.
QString CommandOptionsOf(const QString& argument)
{
    QString options = argument.mid(2);
    if (options.startsWith(u':'))
        options.remove(0, 1);
    options.replace(u',', u';');
    options.replace(u';', QStringLiteral("\r\n"));
    return options;
}

// A file named on the command line is kept absolute, so that the recent list and the derived
// target stay right whatever the current folder is later.
QString AbsoluteArgument(const QString& argument)
{
    return QDir::isRelativePath(argument) ? QDir::currentPath() + u'/' + argument : argument;
}

TkxCommandLine Make(TkxCommandLine::TKind kind, const QString& text)
{
    TkxCommandLine line;
    line.Kind = kind;
    line.Text = text;
    return line;
}

} // namespace

TkxCommandLine TkxCommandLine::Read(const QString& argument)
{
    if (argument.size() < 2)
        return {};
    if (!IsSwitch(argument))
        return Make(TKind::File, AbsoluteArgument(argument));
    switch (argument.at(1).toUpper().unicode()) {
    case u'I':
        return Make(TKind::Install, argument.mid(2));
    case u'U':
        return Make(TKind::Uninstall, QString());
    case u'P':
        return Make(TKind::Options, CommandOptionsOf(argument));
    default:
        return {};
    }
}

QString TkxCommandLine::ProjectFileProblem(const QString& name)
{
    const QFileInfo info(name);
    QString reason;
    if (!info.exists())
        reason = QStringLiteral("no such file");
    else if (info.isDir())
        reason = QStringLiteral("it is a folder");
    else if (!info.isFile())
        reason = QStringLiteral("it is not a regular file");
    else if (QFile file(name); !file.open(QIODevice::ReadOnly))
        reason = file.errorString();
    if (reason.isEmpty())
        return QString();
    return QStringLiteral("cannot read the project file \"%1\": %2").arg(name, reason);
}
