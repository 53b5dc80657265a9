#include "kxProject.h"

#include "kxApp.h"
#include "kxError.h"
#include "kxInfo.h"
#include "kxPaths.h"
#include "kxUserFiles.h"

#include <QDir>
#include <QFileInfo>

TkxProject* Project = nullptr;

namespace {

const QString RecentListExt = QStringLiteral(".log");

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

// Why a project file named on the command line cannot be read; empty when it can. Only a
// regular file is opened: a FIFO would block the start for good.
QString ProjectFileProblem(const QString& name)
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

} // namespace

TkxProject::TkxProject()
{
    try {
        const QString file = RecentListFile();
        if (KxPaths::FileExists(file))
            RecentFiles.LoadFromFile(file);
    } catch (const EKxError&) {
        // An unreadable recent list starts empty.
    }
}

TkxProject::~TkxProject()
{
    ReleaseControls();
    try {
        const QString file = RecentListFile();
        if (!file.isEmpty())
            RecentFiles.SaveToFile(file);
    } catch (const EKxError&) {
        // The recent list is a convenience: a read-only place must not stop the program's end.
    }
}

QString TkxProject::DefaultProjectFile() const
{
    // Without a project extension the default name would be the program itself.
    if (!App || ProjectExt.isEmpty())
        return QString();
    return KxUserFiles::LocateConfig(App->AppDir, KxPaths::ChangeFileExt(App->ExeName, ProjectExt));
}

QString TkxProject::RecentListFile() const
{
    if (!App)
        return QString();
    return KxUserFiles::LocateState(App->AppDir, App->ExeName + RecentListExt);
}

void TkxProject::ParseCommandLine()
{
    const QString argument = App ? App->FirstParam : QString();
    if (argument.size() >= 2) {
        if (IsSwitch(argument)) {
            const QChar letter = argument.at(1).toUpper();
            if (letter == u'I' || letter == u'U') {
                if (Info) {
                    if (letter == u'I')
                        Info->OpenLink(QString(), QStringLiteral("ins"), argument.mid(2));
                    else
                        Info->OpenLink(QString(), QStringLiteral("uni"), QString());
                }
                EndRequested = true;
                return;
            }
            if (letter == u'P')
                CommandOptions = CommandOptionsOf(argument);
        } else {
            FileName = AbsoluteArgument(argument);
            if (IsProjectFile(FileName)) {
                CommandLineError = ProjectFileProblem(FileName);
                if (!CommandLineError.isEmpty())
                    return;
            }
        }
    }
    LoadStartupProject();
}

void TkxProject::LoadStartupProject()
{
    if (FileName.isEmpty() && CommandOptions.isEmpty())
        FileName = DefaultProjectFile();
    OpenProject(true);
}

void TkxProject::OpenProject(bool silent)
{
    if (!silent) {
        QString chosen = FileName;
        if (!OpenDialog || !OpenDialog(ProjectFilter + u'|' + SourceFilter, chosen))
            return;
        FileName = chosen;
    }
    const QString name = FileName;
    TargetDerived = false;
    if (IsProjectFile(name)) {
        try {
            Options.LoadFromFile(name);
            AddToRecent();
        } catch (const EKxError&) {
            // An unreadable project leaves the options as they were. Something there that is
            // not a file (a FIFO, a device) never becomes the project's name: saving to it
            // would block or write into it.
            if (const QFileInfo found(name); found.exists() && !found.isFile())
                FileName.clear();
        }
    } else if (!CommandOptions.isEmpty()) {
        Options.SetText(CommandOptions);
        if (DeriveTarget && GetTarget().isEmpty()) {
            Options.SetValue(KxOpt::Target, KxPaths::ExtractFilePath(GetSource()));
            TargetDerived = !GetTarget().isEmpty();
        }
    } else if (!name.isEmpty()) {
        FileName.clear();
        Options.SetValue(KxOpt::Source, name);
        if (GetTarget().isEmpty())
            Options.SetValue(KxOpt::Target, KxPaths::ExtractFilePath(name));
    }
    ApplyToControls();
}

void TkxProject::NewProject()
{
    FileName.clear();
    TargetDerived = false;
    Options.SetText(QString());
    ApplyToControls();
}

void TkxProject::SaveProject()
{
    if (!FileName.isEmpty())
        StoreOptions(true);
    else
        SaveProjectAs();
}

void TkxProject::SaveProjectAs()
{
    if (!SaveDialog) {
        if (!FileName.isEmpty())
            StoreOptions(true);
        return;
    }
    QString chosen = FileName;
    if (!SaveDialog(ProjectFilter, ProjectExt, chosen) || chosen.isEmpty())
        return;
    // A typed name without any extension gets the project extension, as the dialog's default
    // extension promises; otherwise the file could never be opened as a project again.
    if (KxPaths::ExtractFileExt(chosen).isEmpty())
        chosen += ProjectExt;
    FileName = chosen;
    StoreOptions(true);
}

bool TkxProject::IsProjectFile(const QString& name) const
{
    return !ProjectExt.isEmpty() && name.endsWith(ProjectExt, Qt::CaseSensitive);
}

void TkxProject::AddToRecent()
{
    if (!FileName.isEmpty() && RecentFiles.IndexOf(FileName) < 0)
        RecentFiles.Insert(0, FileName);
}

void TkxProject::BindControl(QObject* control)
{
    BoundControls.push_back(TkxBoundControl{control, nullptr});
}

TkxPropList& TkxProject::AccessorOf(TkxBoundControl& bound)
{
    if (!bound.Accessor)
        bound.Accessor = std::make_unique<TkxPropList>(bound.Control.data());
    return *bound.Accessor;
}

namespace {
// The option key of a bound control is its name without the kind letter ("eSource" ->
// "Source"); the bound property is named by its hint ("Text", "Checked").
QString KeyOf(const QObject* control)
{
    return control->objectName().mid(1);
}

QString HintOf(const QObject* control)
{
    return control->property("hint").toString();
}
} // namespace

void TkxProject::ApplyToControls()
{
    for (TkxBoundControl& bound : BoundControls) {
        if (!bound.Control)
            continue;
        TkxPropList& accessor = AccessorOf(bound);
        const QString hint = HintOf(bound.Control);
        QString value = Options.Value(KeyOf(bound.Control));
        if (value.isEmpty()) {
            // Older project files name the option by control and property (eSource.Text); it
            // is read once and dropped, so the next save writes the plain key.
            const QString legacyKey = bound.Control->objectName() + u'.' + hint;
            value = Options.Value(legacyKey);
            Options.SetValue(legacyKey, QString());
        }
        accessor.SetPropText(hint, value);
    }
}

void TkxProject::CollectFromControls()
{
    for (TkxBoundControl& bound : BoundControls) {
        if (!bound.Control)
            continue;
        TkxPropList& accessor = AccessorOf(bound);
        Options.SetValue(KeyOf(bound.Control), accessor.GetPropText(HintOf(bound.Control)));
    }
}

void TkxProject::StoreOptions(bool save)
{
    CollectFromControls();
    if (!save)
        return;
    Options.SaveToFile(FileName);
    AddToRecent();
}

void TkxProject::ReleaseControls()
{
    for (TkxBoundControl& bound : BoundControls)
        bound.Accessor.reset();
}
