// The main window's runs: source and target, search, convert, pause, stop, the end of a run
// and the unattended repeat.
#include "kxFrmMain.h"

#include "kxActionButton.h"
#include "kxBatch.h"
#include "kxConvertor.h"
#include "kxDialogs.h"
#include "kxGuard.h"
#include "kxInfo.h"
#include "kxPaths.h"
#include "kxProject.h"
#include "kxResultModel.h"
#include "kxRunStatus.h"
#include "kxShell.h"

#include "kxLogFile.h"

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
    ShowOnlyFailed(false);
    Model->Reset(++Generation);
    Status->SearchStarted();
    // The callbacks hold the queue, never the window: a search thread may outlive the window.
    Batch->OnNodeAdded = [reports = Reports, generation = Generation](TkxBatch*, TkxNode* node) {
        ShowNode(*reports, generation, node);
    };
}

void TkxFrmMain::ShowNode(TkxReportQueue& reports, uint64_t generation, TkxNode* node)
{
    // Runs on the adding thread; only the record's fixed fields are read here.
    TkxRowReport report;
    report.ReportKind = TkxRowReport::Added;
    report.Generation = generation;
    report.Index = node->Index;
    report.FileName = node->FileName;
    reports.Post(std::move(report));
}

void TkxFrmMain::FileDone(TkxReportQueue& reports, uint64_t generation, TkxNode* node)
{
    // Runs on the convertor that has just written the record's outcome.
    TkxRowReport report;
    report.ReportKind = TkxRowReport::Done;
    report.Generation = generation;
    report.Index = node->Index;
    report.State = node->State;
    report.FileName = node->FileName;
    report.Result = node->Result;
    reports.Post(std::move(report));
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
    Batch->StartSearch(source, eTarget->text(), cSubdir->isChecked());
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
    if (RunningCount > 0)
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
    if (Project->GetRunAndClose() && LogFileRefused()) {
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
        const uint64_t generation = Generation;
        const auto reports = Reports;
        Convertor =
            CreateConvertors(Batch, target, [reports, generation](TkxBatch*, TkxNode* node) {
                FileDone(*reports, generation, node);
            });
        for (TkxConvertor* link = Convertor.get(); link; link = link->Next.get())
            link->OnNodeStarted = [reports, generation](TkxBatch*, TkxNode* node) {
                TkxRowReport report;
                report.ReportKind = TkxRowReport::Started;
                report.Generation = generation;
                report.Index = node->Index;
                reports->Post(std::move(report));
            };
        RunBatch = Batch;
        // Every convertor of the chain sends one end report. The chain's real length counts
        // them: "ThreadsCount" of 0 or less still makes one, and a very large one is capped.
        RunningCount = Convertor->ChainLength();
        // Each convertor reports its end on its own thread; the report queues behind the rows
        // it has reported, so the end of the run sees every row final.
        Convertor->SetOnFinish([reports] {
            TkxRowReport report;
            report.ReportKind = TkxRowReport::Finished;
            reports->Post(std::move(report));
        });
    } catch (...) {
        Convertor.reset();
        RunBatch.reset();
        RunningCount = 0;
        SetIdleButtons();
        throw;
    }
    aStop->setEnabled(true);
    bCreate->SetAction(aPause);
    aPause->setEnabled(true);
    bSearchConvert->SetAction(aStop);
    Convertor->StartAll();
    Status->RunStarted(Model->DoneCount());
    Info->AddToCounter(QStringLiteral("C"), 1);
    StoppedByUser = false;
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
    StopChain();
    StopPending = false;
}

void TkxFrmMain::aStopExecute()
{
    StoppedByUser = true;
    aPause->setEnabled(false);
    aStop->setEnabled(false);
    if (RunBatch)
        RunBatch->RequestTerminate();
    StopChain();
    StopPending = true;
}

void TkxFrmMain::StopChain()
{
    // Only asks: each convertor finishes the file in hand and reports its end, which may take
    // as long as a conversion; the window must not wait for that.
    for (TkxConvertor* link = Convertor.get(); link; link = link->Next.get())
        link->Terminate();
}

void TkxFrmMain::WaitForChainEnd()
{
    if (!Convertor)
        return;
    if (RunningCount > 0) {
        if (RunBatch)
            RunBatch->RequestTerminate();
        StopChain();
    }
    // The window is going away and the batch with it: the convertors finish the file in hand
    // and end first.
    for (TkxConvertor* link = Convertor.get(); link; link = link->Next.get())
        link->WaitForEnd();
    RunningCount = 0;
}

TkxFrmMain::TRunState TkxFrmMain::RunState() const
{
    if (RunningCount <= 0)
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
    if (--RunningCount > 0)
        return;
    RunningCount = 0;
    SetIdleButtons();
    if (RunBatch) {
        try {
            RecordTotals(*RunBatch);
        } catch (const std::exception& e) {
            KxGuard::Report(e);
        }
    }
    if (StopPending) {
        if (Batch == RunBatch)
            Batch.reset();
        StopPending = false;
    }
    // The chain is kept until the next run: its threads may still be on their last steps,
    // and the window waits for them before it goes.
    RunBatch.reset();
    Status->RunEnded();
    emit RunEnded();
    if (CloseWhenEnded) {
        close();
        return;
    }
    KxGuard::Guarded([this] { AfterRun(); });
}

bool TkxFrmMain::LogFileRefused()
{
    const QString logFile = Project->GetOption(KxOpt::LogFile);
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

void TkxFrmMain::AfterRun()
{
    if (!Project->GetRunAndClose())
        return;
    const QString logFile = Project->GetOption(KxOpt::LogFile);
    if (!logFile.isEmpty() && !LogFileRefused()) {
        // An unwritable log must not keep an unattended window from closing or repeating.
        try {
            SaveList(logFile);
        } catch (const std::exception& e) {
            KxGuard::Report(e);
        }
    }
    const int32_t daemon = Project->GetDaemon();
    if (daemon < 1) {
        close();
        return;
    }
    if (!StoppedByUser)
        DaemonTimer.start(daemon);
}
