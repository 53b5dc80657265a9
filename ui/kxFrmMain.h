#pragma once

#include "kxFrmBase.h"

#include <QString>
#include <QTimer>

#include <cstdint>
#include <memory>

class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableView;
class QToolBar;
class QToolButton;
class TkxActionButton;
class TkxBatch;
class TkxOptions;
class TkxRun;
class TkxFrmAbout;
class TkxFrmCfg;
class TkxNode;
class TkxReportQueue;
class TkxResultModel;
class TkxRunStatus;
class QSortFilterProxyModel;

// The main window: source and target, the result list, and the commands that search, convert,
// pause and stop a run, plus the project commands and the links of the tool bar.
class TkxFrmMain : public TkxFrmBase {
    Q_OBJECT
public:
    enum class TRunState { Idle, Running, Ending };

    explicit TkxFrmMain(QWidget* parent = nullptr);
    ~TkxFrmMain() override;

    // Controls, named as the program knows them (each also carries its name as objectName).
    QToolBar* ToolBar = nullptr;
    QToolButton *tbOpen = nullptr, *tbNew = nullptr, *tbConfig = nullptr, *tbSave = nullptr,
                *tbSaveAs = nullptr, *tbUpdate = nullptr, *tbHelp = nullptr, *tbHomePage = nullptr,
                *tbSupports = nullptr, *tbAbout = nullptr;
    QFrame *pAction = nullptr, *pSource = nullptr, *pTarget = nullptr, *pOthers = nullptr,
           *pSpacer = nullptr, *pViewer = nullptr;
    QLineEdit *eSource = nullptr, *eTarget = nullptr;
    QLabel *eSourceLabel = nullptr, *eTargetLabel = nullptr;
    QPushButton *bSource = nullptr, *bSourceFile = nullptr, *bTarget = nullptr;
    TkxActionButton *bSearch = nullptr, *bView = nullptr, *bSearchConvert = nullptr,
                    *bCreate = nullptr;
    QCheckBox* cSubdir = nullptr;
    QTableView* lViewer = nullptr;
    TkxResultModel* Model = nullptr;
    // The status bar: search count, progress of a run, totals at its end.
    TkxRunStatus* Status = nullptr;
    QMenu *pm1 = nullptr, *pm2 = nullptr;
    QAction *aConvert = nullptr, *aStop = nullptr, *aOpen = nullptr, *aNew = nullptr,
            *aConfig = nullptr, *aSave = nullptr, *aSaveAs = nullptr, *aUpdate = nullptr,
            *aHelp = nullptr, *aHomePage = nullptr, *aSupports = nullptr, *aAbout = nullptr,
            *aSearch = nullptr, *aView = nullptr, *aSearchConvert = nullptr, *aPause = nullptr;
    QAction *BrowseFiles1 = nullptr, *ViewSource1 = nullptr, *OpenSource1 = nullptr,
            *ViewOutput1 = nullptr, *ExportList1 = nullptr;

    // The about box that the About command shows; set by the windowed mode's start.
    TkxFrmAbout* AboutBox = nullptr;

    // Commands.
    void bSourceClick();
    void bSourceFileClick();
    void bTargetClick();
    void aConvertExecute();
    bool aSearchExecute(); // false when it refused to start (nothing to search)
    void aSearchConvertExecute();
    void aPauseExecute();
    void aStopExecute();
    void aViewExecute();
    void aOpenExecute();
    void aNewExecute();
    void aConfigExecute();
    void aSaveExecute();
    void aSaveAsExecute();
    void aUpdateExecute();
    void aHelpExecute();
    void aHomePageExecute();
    void aSupportsExecute();
    void aAboutExecute();
    void pm1Popup();
    void pm2Popup();
    void RecentProjectClick(const QString& fileName);
    void ViewSource1Click();
    void OpenSource1Click();
    void ExportList1Click();

    // Own operations.
    void BindControls();
    void SetDefaultTarget(const QString& folder);
    void NewBatch();
    void AddSourceFile(const QString& name);
    void AutoRun();
    void AfterRun();
    // "LogFile" names something a log must never replace; says why on standard error.
    bool LogFileRefused(const QString& logFile);
    void UpdateTitle();
    void OpenSelected(bool folderOnly);
    void SaveList(const QString& fileName);
    // Handles names dropped onto a control of the window (the list or an edit box).
    void DropFiles(QWidget* control, const QStringList& names);
    // The target text made fit for a run: wildcards and a file name cut back to the folder.
    static QString NormalizeTarget(QString target);

    // State, for whoever drives the window.
    TRunState RunState() const;
    const std::shared_ptr<TkxBatch>& CurrentBatch() const { return Batch; }
    bool DaemonWaiting() const { return DaemonTimer.isActive(); }
    bool IsStoppedByUser() const { return StoppedByUser; }
    TkxFrmCfg* ConfigDialog() const { return FrmCfg; }

    // The per-user file that remembers the window's place, size and column widths.
    static QString WindowStateFile();

signals:
    // After the last end report of a run has been handled (the window is Idle again).
    void RunEnded();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateActions();
    void CreateToolBar();
    void CreateActionPanel();
    void CreateViewer();
    void CreateListMenu();
    void CreateStatus();
    // The list shows only the failed rows, or every row again.
    void ShowOnlyFailed(bool only);
    // The row of the result list behind a row of the view (which may show only failed rows).
    int ListRow(const QModelIndex& index) const;
    // Gives the controls of the action panel and the tool bar the widths their captions need.
    void FitActionPanel();
    void RestoreWindowState();
    void SaveWindowState();
    static QString SourceHint();
    static QString TargetHint();
    static QString ViewerHint();
    void FormCreate();
    void FormDestroy();
    void OnFinish();
    void SetIdleButtons();
    void StartRun(const QString& target);
    void WaitForRunEnd();
    const TkxOptions& RunOptions() const;
    void SaveUnattendedLog();
    QAction* MakeAction(const char* name, const QString& caption, const QString& hint,
                        int image = -1);

    std::shared_ptr<TkxBatch> Batch; // the list's batch
    // The current run, or the last one until the next starts; its batch may be one the list
    // no longer shows.
    std::unique_ptr<TkxRun> Run;
    std::shared_ptr<TkxReportQueue> Reports;
    uint64_t Generation = 0;
    bool Running = false;        // from Convert to the run's end report
    bool BatchRunBefore = false; // a run has worked on the current batch (a Pause continues)
    bool StoppedByUser = false;
    bool StopPending = false;
    bool Shown = false;
    bool CloseWhenEnded = false;
    QTimer DaemonTimer;
    TkxFrmCfg* FrmCfg = nullptr;
    QSortFilterProxyModel* FailedRows = nullptr;
};
