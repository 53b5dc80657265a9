#pragma once

#include "kxOptionList.h"
#include "kxRunListener.h"

#include <QString>

#include <cstdio>

#include <atomic>
#include <memory>
#include <mutex>

class TkxBatch;
class TkxNode;
class TkxConsoleReport;
class TkxRun;

// The console runner: converts a whole project without any window, through one TkxRun whose
// reports it turns into the log and the console report.
class TkxMain : public TkxRunListener {
public:
    TkxMain();
    ~TkxMain() override;

    // The whole run: check, start, wait, finish. Without a target folder nothing is converted
    // and every file found is logged as a failure ("No target folder"). SIGTERM, SIGINT or
    // SIGHUP during the run abort it. Returns the exit code: 128 + the signal that stopped the
    // run; else 0, or with "ExitCodeOnFailure" 1 when a file failed or the log could not be
    // written and 2 when the run could not start.
    int RunConsole();
    // Counters, log file, the failures named on standard error (a console run opens no link).
    // A log file that cannot be written is left unwritten and named.
    void FinishConsole();

    // "Success => file => result" (the state word, the source, the target or the error).
    static QString LogLine(const TkxNode& node);
    // The error report's action (see TkxRun::ErrorReportAction).
    static QString ErrorReportAction(const OptionList& failures);

    // Where the run talks (standard error; tests hand in a file of their own), and the report
    // that talks there for the length of RunConsole.
    std::FILE* ReportStream = stderr;
    TkxConsoleReport* Report = nullptr;

    // Set when the run was refused before anything started (a malformed "Shard", a list source
    // that cannot be read, a source that cannot be searched): nothing was made, converted or
    // logged, and the reason went to standard error.
    bool CouldNotStart() const { return !StartError.isEmpty(); }
    QString StartError;

    std::shared_ptr<TkxBatch> Batch;
    OptionList LogLines;
    // The run did not start because "LogFile" names something that must not be overwritten.
    bool LogRefused = false;
    // The signal that aborted the run; 0 when none did.
    std::atomic<int> StopSignal{0};

protected:
    // The run's reports, on its threads.
    void FileAdded(const TkxNode& node, int32_t count) override;
    void ScanDone(int32_t count) override;
    void FileFinished(const TkxNode& node) override;

private:
    bool StartRun();
    bool CheckStart();
    void NameUnknownOptions();
    void SaveLog(const QString& logFile);
    int ExitCode() const;

    std::unique_ptr<TkxRun> Run;

    // Something the run needs was missing or refused at the start (no source, no target, a
    // log file that cannot be written); the run may still go on and log what it found.
    bool StartProblem = false;
    bool LogUnwritable = false;  // at the start
    bool LogWriteFailed = false; // at the end
    // Guards LogLines and Report against the run's threads.
    std::mutex LogMutex;
};

// The process-wide console runner; set by start-up, null before.
extern TkxMain* MainRunner;
