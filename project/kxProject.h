#pragma once

#include "kxOptionList.h"
#include "kxPropList.h"
#include "kxTypes.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Option keys, written once.
namespace KxOpt {
inline const QString Source = QStringLiteral("Source");
inline const QString Subdir = QStringLiteral("Subdir");
inline const QString Target = QStringLiteral("Target");
inline const QString ThreadsCount = QStringLiteral("ThreadsCount");
inline const QString IsOverwrite = QStringLiteral("IsOverwrite");
inline const QString KeepTargetSubdirs = QStringLiteral("KeepTargetSubdirs");
inline const QString MacroEnabled = QStringLiteral("MacroEnabled");
inline const QString KeepFileTime = QStringLiteral("KeepFileTime");
inline const QString DeleteSource = QStringLiteral("DeleteSource");
inline const QString RenameSource = QStringLiteral("RenameSource");
inline const QString PureConsole = QStringLiteral("PureConsole");
inline const QString RunAndClose = QStringLiteral("RunAndClose");
inline const QString Daemon = QStringLiteral("Daemon");
inline const QString LogFile = QStringLiteral("LogFile");
inline const QString RegExt = QStringLiteral("RegExt");
inline const QString SkipHidden = QStringLiteral("SkipHidden");
inline const QString ReadOnly = QStringLiteral("ReadOnly");
inline const QString ConvertLinks = QStringLiteral("ConvertLinks");
inline const QString OldPPT = QStringLiteral("OldPPT");
inline const QString PPT2003 = QStringLiteral("PPT2003");
// Seconds one document operation of the presentation engine may take; 0 for no limit, and a
// negative or malformed value reads as the default.
inline const QString FileTimeout = QStringLiteral("FileTimeout");
} // namespace KxOpt

// The single global project: every option of a run, project files, the command line, the
// recent-project list and the bound controls of the main window.
class TkxProject {
public:
    TkxProject();  // reads the recent-project list (errors ignored)
    ~TkxProject(); // releases controls, writes the recent-project list (errors ignored)

    // Identity, set once by start-up.
    TkxConvertorClass ConvertorClass;
    bool DeriveTarget = true;
    bool OverwriteDefault = true;
    QString ProjectExt;
    QString ProjectFilter;
    QString FileName;
    OptionList Options;
    OptionList RecentFiles;
    QString CommandOptions;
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

    // Files beside the program (per-user folder when the program's folder is not writable).
    QString DefaultProjectFile() const;
    QString RecentListFile() const;

    void ParseCommandLine(); // may end the process for -I and -U (see EndRequested)
    bool EndRequested = false;
    void LoadStartupProject();
    void OpenProject(bool silent);
    void NewProject();
    void SaveProject();
    void SaveProjectAs();
    bool IsProjectFile(const QString& name) const;
    void AddToRecent();

    QString GetOption(const QString& key) const { return Options.Value(key); }
    QString GetSource() const;
    QString GetTarget() const;
    // "Target" with a trailing "/", the folder created when missing (failures ignored). An
    // empty "Target" gives empty text and creates nothing: a run needs a target folder it was
    // told about, never the current folder.
    QString GetTargetDir() const;
    bool GetSubdir() const;
    int32_t GetThreadsCount() const;
    int GetIsOverwrite() const; // 9 skip, 1 true, 0 false
    bool GetKeepTargetSubdirs() const;
    bool GetKeepFileTime() const;
    bool GetDeleteSource() const;
    QString GetRenameSource() const;
    bool GetMacroEnabled() const;
    bool GetPureConsole() const;
    bool GetRunAndClose() const;
    int32_t GetDaemon() const;
    bool GetBoolOption(const QString& key, bool def = false) const;
    int32_t GetFileTimeout() const;

    // Bound controls: the option key is the object name without its first character; the bound
    // property's name is the control's dynamic property "hint".
    void BindControl(QObject* control);
    void ApplyToControls();
    void CollectFromControls();
    void StoreOptions(bool save);
    void ReleaseControls();

private:
    // A bound control with its accessor, made on first use. The guarded pointer lets a
    // control destroyed before the project be skipped instead of touched.
    struct TkxBoundControl {
        QPointer<QObject> Control;
        std::unique_ptr<TkxPropList> Accessor;
    };
    TkxPropList& AccessorOf(TkxBoundControl& bound);
    std::vector<TkxBoundControl> BoundControls;
};

// The process-wide project; set by start-up, null before.
extern TkxProject* Project;
