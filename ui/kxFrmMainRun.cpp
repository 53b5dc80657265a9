// The main window's runs: source and target, search, convert, pause, stop, the end of a run
// and the unattended repeat.
#include "kxFrmMain.h"

#include "kxActionButton.h"
#include "kxBatch.h"
#include "kxConvertor.h"
#include "kxDialogs.h"
#include "kxGuard.h"
#include "kxInfo.h"
#include "kxLogFile.h"
#include "kxPaths.h"
#include "kxProject.h"
#include "kxResultModel.h"
#include "kxRun.h"
#include "kxRunStatus.h"
#include "kxShell.h"
#include "kxWindowListener.h"

#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>

#include <cstdio>

namespace {
bool IsAddress(const QString& source)
{
    return source.startsWith(QStringLiteral("http"));
}
} // namespace

void TkxFrmMain::bSourceClick()
{
    QString folder = KxPaths::ExtractFilePath(eSource->text());
    BrowseForFolder(folder, folder);
    folder = KxPaths::IncludeTrailingDelimiter(folder);
    eSource->setText(folder + Project->SourceMask);
    SetDefaultTarget(folder);
}

void TkxFrmMain::bSourceFileClick()
{
    QString names = eSource->text();
    if (!OpenFileDialog(Project->SourceFilter, names, true))
        return;
    names = names.trimmed();
    if (!names.contains(u'\n'))
        eSource->setText(names);
    NewBatch();
    for (const QString& line : names.split(u'\n')) {
        const QString name = line.trimmed();
        if (!name.isEmpty())
            AddSourceFile(name);
    }
}

void TkxFrmMain::bTargetClick()
{
    QString folder;
    BrowseForFolder(eTarget->text(), folder);
    eTarget->setText(KxPaths::IncludeTrailingDelimiter(folder));
}

void TkxFrmMain::aViewExecute()
{
    if (!eTarget->text().isEmpty())
        KxShell::Open(eTarget->text());
    else
        FocusControl(eTarget);
}

void TkxFrmMain::SetDefaultTarget(const QString& folder)
{
    if (eTarget->text().isEmpty())
        eTarget->setText(folder);
}

void TkxFrmMain::NewBatch()
{
    // Convertors that still use the old batch keep it alive until they end; its records no
    // longer reach the list, whose generation moves on.
    try {
        Batch.reset();
    } catch (...) {
    }
    Batch = std::make_shared<TkxBatch>();
    BatchRunBefore = false;
    ShowOnlyFailed(false);
    Model->Reset(++Generation);
    Status->SearchStarted();
    TkxRun::ReportSearch(*Batch, std::make_shared<TkxWindowListener>(Reports, Generation));
}

void TkxFrmMain::AddSourceFile(const QString& name)
{
    // An address has no folder that could serve as the target.
    if (!IsAddress(name))
        SetDefaultTarget(KxPaths::ExtractFilePath(name));
    Batch->AddFileAndFinish(name);
}

bool TkxFrmMain::aSearchExecute()
{
    if (eSource->text().isEmpty()) {
        FocusControl(eSource);
        AfterRun();
        return false;
    }
    NewBatch();
    const QString source = eSource->text();
    if (IsAddress(source)) {
        AddSourceFile(source);
        return true;
    }
    try {
        Batch->StartSearch(source, eTarget->text(), cSubdir->isChecked());
    } catch (...) {
        // A search that could not start adds nothing: no run may wait for it, and the next
        // Convert searches again and names what is wrong once more.
        Batch->MarkSearchDone();
        Batch.reset();
        throw;
    }
    return true;
}

QString TkxFrmMain::NormalizeTarget(QString target)
{
    const auto namesFile = [](const QString& text) {
        return QFileInfo(KxPaths::ExcludeTrailingDelimiter(text)).isFile();
    };
    while (!target.isEmpty() && (target.contains(u'?') || target.contains(u'*') ||
                                 (target != QStringLiteral("/") && namesFile(target))))
        target = KxPaths::ExtractFilePath(KxPaths::ExcludeTrailingDelimiter(target));
    return target;
}

void TkxFrmMain::aConvertExecute()
{
    if (RunState() != TRunState::Idle)
        return;
    // A "file:" address names its folder; made as typed it would be a folder named "file:".
    QString target = NormalizeTarget(KxPaths::NormalizeFileAddress(eTarget->text()));
    if (target != eTarget->text())
        eTarget->setText(target);
    if (target.isEmpty()) {
        FocusControl(eTarget);
        AfterRun();
        return;
    }
    // An unattended run writes its log at the end: one that would replace a deck, a project or
    // anything but a log does not start at all.
    if (Project->GetRunAndClose() && LogFileRefused(Project->GetOption(KxOpt::LogFile))) {
        AfterRun();
        return;
    }
    KxPaths::ForceDirectories(target); // a failure shows per file
    target = KxPaths::IncludeTrailingDelimiter(target);
    eTarget->setText(target);
    Project->StoreOptions(false);

    if (!Batch && !aSearchExecute())
        return;
    try {
        if (Batch->IsExhausted() && !aSearchExecute())
            return;
    } catch (...) {
        AfterRun();
        return;
    }

    aConvert->setEnabled(false);
    aSearchConvert->setEnabled(false);
    aSearch->setEnabled(false);
    try {
        StartRun(target);
    } catch (...) {
        Running = false;
        SetIdleButtons();
        throw;
    }
    aStop->setEnabled(true);
    bCreate->SetAction(aPause);
    aPause->setEnabled(true);
    bSearchConvert->SetAction(aStop);
    Status->RunStarted(Model->DoneCount());
    StoppedByUser = false;
}

void TkxFrmMain::StartRun(const QString& target)
{
    // The run before has ended; letting it go joins its last thread.
    Run.reset();
    Run = std::make_unique<TkxRun>(std::make_shared<TkxWindowListener>(Reports, Generation));
    // An unattended run keeps its log as it goes; a run that continues a paused batch adds to
    // what the paused one wrote.
    const TkxOptions& options = Run->Options();
    const QString logFile = options.GetOption(KxOpt::LogFile);
    if (options.GetRunAndClose() && !logFile.isEmpty())
        Run->KeepJournal(logFile, TkxRun::TLogForm::Window, BatchRunBefore);
    BatchRunBefore = true;
    Running = true;
    // The end report arrives through the queue, behind every row the run reported.
    Run->Start(Batch, target);
}

void TkxFrmMain::aSearchConvertExecute()
{
    if (aSearchExecute())
        aConvertExecute();
}

void TkxFrmMain::aPauseExecute()
{
    aPause->setEnabled(false);
    aStop->setEnabled(false);
    if (Run)
        Run->RequestPause();
    StopPending = false;
}

void TkxFrmMain::aStopExecute()
{
    StoppedByUser = true;
    aPause->setEnabled(false);
    aStop->setEnabled(false);
    if (Run)
        Run->RequestStop();
    StopPending = true;
}

void TkxFrmMain::WaitForRunEnd()
{
    if (!Run)
        return;
    // The window is going away and the batch with it: the convertors finish the file in hand
    // and end first.
    Run->RequestStop();
    Run->Wait();
    Running = false;
}

TkxFrmMain::TRunState TkxFrmMain::RunState() const
{
    if (!Running)
        return TRunState::Idle;
    return aPause->isEnabled() ? TRunState::Running : TRunState::Ending;
}

void TkxFrmMain::SetIdleButtons()
{
    aConvert->setEnabled(true);
    bCreate->SetAction(aConvert);
    aSearchConvert->setEnabled(true);
    bSearchConvert->SetAction(aSearchConvert);
    aSearch->setEnabled(true);
}

void TkxFrmMain::OnFinish()
{
    if (!Running || !Run)
        return;
    Running = false;
    SetIdleButtons();
    try {
        Run->RecordTotals();
        Run->OpenErrorReport();
    } catch (const std::exception& e) {
        KxGuard::Report(e);
    }
    if (StopPending) {
        if (Batch == Run->Batch())
            Batch.reset();
        StopPending = false;
    }
    // The run object is kept until the next run, or until the window goes.
    Status->RunEnded();
    emit RunEnded();
    if (CloseWhenEnded) {
        // Closing during an unattended run still leaves its log, as the end of the run would.
        KxGuard::Guarded([this] { SaveUnattendedLog(); });
        close();
        return;
    }
    KxGuard::Guarded([this] { AfterRun(); });
}

bool TkxFrmMain::LogFileRefused(const QString& logFile)
{
    if (logFile.isEmpty())
        return false;
    const QString reason = KxLogFile::RefusalReason(logFile, *Project);
    if (reason.isEmpty())
        return false;
    // No modal box: an unattended window must go on closing or repeating.
    const QByteArray text = KxLogFile::RefusalMessage(logFile, reason).toUtf8() + '\n';
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stderr);
    return true;
}

void TkxFrmMain::AutoRun()
{
    if (Project->GetRunAndClose())
        aConvertExecute();
}

// The options the last run was started with, or the project's when no run has been made.
const TkxOptions& TkxFrmMain::RunOptions() const
{
    if (Run)
        return Run->Options();
    return *Project;
}

void TkxFrmMain::SaveUnattendedLog()
{
    const TkxOptions& options = RunOptions();
    if (!options.GetRunAndClose())
        return;
    const QString logFile = options.GetOption(KxOpt::LogFile);
    if (logFile.isEmpty() || LogFileRefused(logFile))
        return;
    // An unwritable log must not keep an unattended window from closing or repeating.
    try {
        SaveList(logFile);
    } catch (const std::exception& e) {
        KxGuard::Report(e);
    }
}

void TkxFrmMain::AfterRun()
{
    if (!Project->GetRunAndClose())
        return;
    SaveUnattendedLog();
    const int32_t daemon = Project->GetDaemon();
    if (daemon < 1) {
        close();
        return;
    }
    if (!StoppedByUser)
        DaemonTimer.start(daemon);
}
