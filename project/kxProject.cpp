#include "kxProject.h"

#include "kxApp.h"
#include "kxCommandLine.h"
#include "kxError.h"
#include "kxInfo.h"
#include "kxPaths.h"
#include "kxUserFiles.h"

#include <QFileInfo>

TkxProject* Project = nullptr;

namespace {

const QString RecentListExt = QStringLiteral(".log");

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
    const TkxCommandLine line = TkxCommandLine::Read(App ? App->FirstParam : QString());
    switch (line.Kind) {
    case TkxCommandLine::TKind::Install:
    case TkxCommandLine::TKind::Uninstall:
        if (Info) {
            if (line.Kind == TkxCommandLine::TKind::Install)
                Info->OpenLink(QString(), QStringLiteral("ins"), line.Text);
            else
                Info->OpenLink(QString(), QStringLiteral("uni"), QString());
        }
        EndRequested = true;
        return;
    case TkxCommandLine::TKind::Options:
        CommandOptions = line.Text;
        break;
    case TkxCommandLine::TKind::File:
        FileName = line.Text;
        if (IsProjectFile(FileName)) {
            CommandLineError = TkxCommandLine::ProjectFileProblem(FileName);
            if (!CommandLineError.isEmpty())
                return;
        }
        break;
    case TkxCommandLine::TKind::Default:
        break;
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

void TkxProject::BindControl(QObject* control, const QString& key)
{
    BoundControls.push_back(TkxBoundControl{control, key, nullptr});
}

TkxPropList& TkxProject::AccessorOf(TkxBoundControl& bound)
{
    if (!bound.Accessor)
        bound.Accessor = std::make_unique<TkxPropList>(bound.Control.data());
    return *bound.Accessor;
}

namespace {
// The bound property is named by the control's hint ("Text", "Checked").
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
        QString value = Options.Value(bound.Key);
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
        Options.SetValue(bound.Key, accessor.GetPropText(HintOf(bound.Control)));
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
