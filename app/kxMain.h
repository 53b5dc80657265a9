#pragma once

#include "kxOptionList.h"

#include <QString>

#include <cstdio>

#include <memory>
#include <mutex>

class TkxBatch;
class TkxConvertor;
class TkxNode;
class TkxConsoleReport;

// The console runner: converts a whole project without any window.
class TkxMain {
public:
    // The whole run: search, convertors, wait, report. Without a target folder nothing is
    // converted and every file found is logged as a failure ("No target folder"). Returns the
    // exit code: 0, or with "ExitCodeOnFailure" 1 when a file failed or the log could not be
    // written and 2 when the run could not start.
    int RunConsole();
    // The per-file report; called on the convertor threads, one append at a time.
    void LogNode(TkxBatch* batch, TkxNode* node);
    // Counters, log file, the failures named on standard error (a console run opens no link).
    // A log file that cannot be written is left unwritten and named.
    void FinishConsole();

    // "Success => file => result" (the state word, the source, the target or the error).
    static QString LogLine(const TkxNode& node);
    // The error report's action: "err&e=" + the failures as comma text, "?" sent as "%3F" and
    // every character outside ASCII as its percent-encoded UTF-8 bytes.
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
    std::shared_ptr<TkxConvertor> Convertor;
    OptionList LogLines;
    // The run did not start because "LogFile" names something that must not be overwritten.
    bool LogRefused = false;

private:
    bool StartSearch();
    bool CheckStart();
    void NameUnknownOptions();
    void SaveLog(const QString& logFile);
    int ExitCode() const;
    void RunConvertors();
    void FailEveryFile(const QString& message);

    // Something the run needs was missing or refused at the start (no source, no target, a
    // log file that cannot be written); the run may still go on and log what it found.
    bool StartProblem = false;
    bool LogUnwritable = false;  // at the start
    bool LogWriteFailed = false; // at the end
    std::mutex LogMutex;
};

// The process-wide console runner; set by start-up, null before.
extern TkxMain* MainRunner;
