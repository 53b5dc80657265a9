#pragma once

#include "kxOptionList.h"
#include "kxOptionTable.h"
#include "kxOptions.h"
#include "kxPropList.h"
#include "kxTypes.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The single global project: every option of a run, project files, the command line, the
// recent-project list and the bound controls of the main window.
class TkxProject : public TkxOptions {
public:
    TkxProject();  // reads the recent-project list (errors ignored)
    ~TkxProject(); // releases controls, writes the recent-project list (errors ignored)

    // Identity, set once by start-up.
    TkxConvertorClass ConvertorClass;
    bool DeriveTarget = true;
    QString ProjectExt;
    QString ProjectFilter;
    QString FileName;
    OptionList RecentFiles;
    QString CommandOptions;
    // "Target" was not given but derived from "Source" while opening command options. A console
    // run does not take such a target: a misspelled key must not send files into the source
    // folder.
    bool TargetDerived = false;
    QString ProgramId;
    QString Title;
    QString SourceFilter;
    QString SourceMask;
    QString TargetExt;
    QString OpenXmlExt;
    QString MacroExt;
    QString Version;

    // The window installs these; without them Open asks nothing (cancel) and Save As keeps the
    // current name. fileName is in-out (start name, then the chosen file); the result says
    // whether the user confirmed.
    std::function<bool(const QString& filter, QString& fileName)> OpenDialog;
    std::function<bool(const QString& filter, const QString& defaultExt, QString& fileName)>
        SaveDialog;

    // The default project (among the settings) and the recent-project list (among the state
    // files): beside a portable copy, else in the per-user folders (KxUserFiles).
    QString DefaultProjectFile() const;
    QString RecentListFile() const;

    // Takes in what the first argument asks for (see TkxCommandLine); may end the process for
    // -I and -U (see EndRequested).
    void ParseCommandLine();
    bool EndRequested = false;
    // Set when the project file named on the command line cannot be read; nothing is loaded
    // then, and nothing may run.
    QString CommandLineError;
    void LoadStartupProject();
    void OpenProject(bool silent);
    void NewProject();
    void SaveProject();
    void SaveProjectAs();
    bool IsProjectFile(const QString& name) const;
    void AddToRecent();

    // Bound controls: control shows and edits the option key; the bound property's name is the
    // control's dynamic property "hint".
    void BindControl(QObject* control, const QString& key);
    void ApplyToControls();
    void CollectFromControls();
    void StoreOptions(bool save);
    void ReleaseControls();

private:
    // A bound control with its accessor, made on first use. The guarded pointer lets a
    // control destroyed before the project be skipped instead of touched.
    struct TkxBoundControl {
        QPointer<QObject> Control;
        QString Key;
        std::unique_ptr<TkxPropList> Accessor;
    };
    TkxPropList& AccessorOf(TkxBoundControl& bound);
    std::vector<TkxBoundControl> BoundControls;
};

// The process-wide project; set by start-up, null before.
extern TkxProject* Project;
