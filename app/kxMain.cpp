#include "kxMain.h"

#include "kxBatch.h"
#include "kxConsoleReport.h"
#include "kxError.h"
#include "kxLogFile.h"
#include "kxNode.h"
#include "kxOptionTable.h"
#include "kxPaths.h"
#include "kxProject.h"
#include "kxRun.h"
#include "kxStopSignals.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <cstdio>

#include <unistd.h>

TkxMain* MainRunner = nullptr;

namespace {

const QString NoTargetText =
    QStringLiteral("No target folder: the options give no Target, so nothing is written");

// A target the options only got by deriving it from "Source" is no target here: a misspelled
// "Target" key must not send the converted files into the source folder.
bool HasTarget(const TkxOptions& options)
{
    return !Project->TargetDerived && !options.GetTarget().trimmed().isEmpty();
}

// The report puts the program's name before every line itself.
QString WithoutProgramName(const QString& message)
{
    const QString name = QStringLiteral("corvo: ");
    return message.startsWith(name) ? message.mid(name.size()) : message;
}

QString LogNotWritten(const QString& logFile, const QString& reason)
{
    return QStringLiteral("LogFile %1 could not be written: %2").arg(logFile, reason);
}

// Why the log file could not be written; empty when it can. Nothing is created: a run that
// cannot start must not leave an empty log behind.
QString LogFileProblem(const QString& path)
{
    const QFileInfo info(path);
    if (info.exists()) {
        if (!info.isFile())
            return QStringLiteral("it is not a regular file");
        return ::access(QFile::encodeName(path).constData(), W_OK) == 0
                   ? QString()
                   : QString::fromLocal8Bit(std::strerror(errno));
    }
    const QFileInfo folder(info.absolutePath());
    if (!folder.isDir())
        return QStringLiteral("its folder does not exist");
    return ::access(QFile::encodeName(folder.absoluteFilePath()).constData(), W_OK | X_OK) == 0
               ? QString()
               : QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

TkxMain::TkxMain() = default;
TkxMain::~TkxMain() = default;

int TkxMain::RunConsole()
{
    TkxConsoleReport report(ReportStream, TkxConsoleReport::IsTerminal(ReportStream));
    {
        std::lock_guard<std::mutex> guard(LogMutex);
        Report = &report;
        LogLines.Clear();
    }
    LogRefused = false;
    LogUnwritable = false;
    LogWriteFailed = false;
    StopSignal = 0;
    StartError.clear();
    Run.reset();
    Batch = std::make_shared<TkxBatch>();
    StartProblem = !CheckStart();
    // A run whose log is refused converts nothing when its exit code is to tell: with
    // DeleteSource or RenameSource it would otherwise change sources without any record.
    const bool strict = Project->GetBoolOption(KxOpt::ExitCodeOnFailure);
    if (LogRefused) {
        // Nothing is converted and the file is left as it is.
        report.RunNotStarted();
    } else if (strict && LogUnwritable) {
        FinishConsole();
    } else if (StartRun()) {
        FinishConsole();
    } else {
        // Refused before anything started: nothing is made, converted or logged.
        report.Say(QStringLiteral("the run could not start: %1").arg(StartError));
        report.RunNotStarted();
    }
    {
        std::lock_guard<std::mutex> guard(LogMutex);
        Report = nullptr;
    }
    return ExitCode();
}

// Starts the run and waits for its end; false (StartError says why) when it could not start.
bool TkxMain::StartRun()
{
    // The runner outlives its run: the run only borrows it as its listener.
    Run = std::make_unique<TkxRun>(std::shared_ptr<TkxRunListener>(std::shared_ptr<void>(), this));
    TkxStopSignals stopSignals([this](int signal) {
        int none = 0;
        StopSignal.compare_exchange_strong(none, signal);
        Run->Abort();
    });
    const TkxOptions& options = Run->Options();
    const QString logFile = options.GetOption(KxOpt::LogFile);
    if (!logFile.isEmpty())
        Run->KeepJournal(logFile, TkxRun::TLogForm::Console, false);
    // Without a target the search still runs, so that every file it finds can be reported;
    // no folder is made and nothing is written. The batch makes the folder only once it has
    // accepted the run.
    const QString target =
        HasTarget(options)
            ? KxPaths::IncludeTrailingDelimiter(KxPaths::NormalizeFileAddress(options.GetTarget()))
            : QString();
    try {
        Run->StartSearch(options.GetSource(), target, options.GetSubdir());
    } catch (const std::exception& e) {
        const auto* error = dynamic_cast<const EKxError*>(&e);
        StartError = error ? error->message() : QString::fromLocal8Bit(e.what());
        if (StartError.isEmpty())
            StartError = QStringLiteral("unknown error");
        return false;
    }
    Batch = Run->Batch();
    Run->Wait();
    return true;
}

// Says what keeps the run from starting as asked; false when something does.
bool TkxMain::CheckStart()
{
    NameUnknownOptions();
    bool fine = true;
    if (!HasTarget(*Project)) {
        Report->Say(NoTargetText);
        fine = false;
    }
    const QString logFile = Project->GetOption(KxOpt::LogFile);
    if (logFile.isEmpty())
        return fine;
    // A log file that would take the place of a deck, a project or another file is refused
    // outright; one that merely cannot be written is named, and the run goes on as designed.
    const QString reason = KxLogFile::RefusalReason(logFile, *Project);
    if (!reason.isEmpty()) {
        Report->Say(WithoutProgramName(KxLogFile::RefusalMessage(logFile, reason)));
        LogRefused = true;
        return false;
    }
    const QString problem = LogFileProblem(logFile);
    if (!problem.isEmpty()) {
        Report->Say(LogNotWritten(logFile, problem));
        LogUnwritable = true;
        fine = false;
    }
    return fine;
}

// A mistyped key ("Traget") would otherwise leave its option at the default without a word.
// The key stays in the project file: another version may know it.
void TkxMain::NameUnknownOptions()
{
    QStringList named;
    for (int i = 0; i < Project->Options.Count(); ++i) {
        const QString key = Project->Options.Name(i);
        if (key.trimmed().isEmpty() || KxOptionTable::Find(key) ||
            named.contains(key, Qt::CaseInsensitive))
            continue;
        named.append(key);
        Report->Say(QStringLiteral("unknown option '%1' ignored").arg(key));
    }
}

int TkxMain::ExitCode() const
{
    // A run ended by a stop signal tells its caller so, as the shell would.
    if (StopSignal > 0)
        return 128 + StopSignal;
    if (!Project->GetBoolOption(KxOpt::ExitCodeOnFailure))
        return 0;
    if (StartProblem || CouldNotStart())
        return 2;
    return Batch->FailureCount() > 0 || LogWriteFailed ? 1 : 0;
}

QString TkxMain::LogLine(const TkxNode& node)
{
    return TkxRun::LogLine(node, TkxRun::TLogForm::Console);
}

void TkxMain::FileAdded(const TkxNode&, int32_t count)
{
    std::lock_guard<std::mutex> guard(LogMutex);
    if (Report)
        Report->FileAdded(count);
}

void TkxMain::ScanDone(int32_t)
{
    std::lock_guard<std::mutex> guard(LogMutex);
    if (Report)
        Report->ScanDone();
}

void TkxMain::FileFinished(const TkxNode& node)
{
    const QString line = LogLine(node);
    std::lock_guard<std::mutex> guard(LogMutex);
    LogLines.Add(line);
    if (Report)
        Report->FileFinished(node.FileName, node.State == TkxNode::Failure, node.Result);
}

QString TkxMain::ErrorReportAction(const OptionList& failures)
{
    return TkxRun::ErrorReportAction(failures);
}

void TkxMain::FinishConsole()
{
    if (Run)
        Run->RecordTotals();
    // Where the window would open the error report, a console run has named every failure on
    // standard error already: nobody is there to look at a browser.
    const QString logFile = Project->GetOption(KxOpt::LogFile);
    // The log was written line by line as the files finished; when that failed on the way (a
    // disk that was full for a moment, a log moved away), it is written whole once more.
    if (!logFile.isEmpty() && Run && Run->HasEnded() && !Run->JournalError().isEmpty())
        SaveLog(logFile);
    if (Report)
        Report->RunEnded(LogUnwritable || LogWriteFailed ? QString() : logFile);
}

void TkxMain::SaveLog(const QString& logFile)
{
    try {
        LogLines.SaveToFile(logFile);
    } catch (const std::exception& e) {
        // Every conversion is over; a log that cannot be written must not keep the process
        // from ending, but it must not go unsaid either (once: a log named at the start was
        // named then).
        const auto* error = dynamic_cast<const EKxError*>(&e);
        if (Report && !LogUnwritable)
            Report->Say(LogNotWritten(logFile,
                                      error ? error->message() : QString::fromLocal8Bit(e.what())));
        LogWriteFailed = true;
    }
}
