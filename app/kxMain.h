#pragma once

#include "kxOptionList.h"

#include <QString>

#include <memory>
#include <mutex>

class TkxBatch;
class TkxConvertor;
class TkxNode;

// The console runner: converts a whole project without any window.
class TkxMain {
public:
    // The whole run: search, convertors, wait, report. Without a target folder nothing is
    // converted and every file found is logged as a failure ("No target folder").
    void RunConsole();
    // The per-file report; called on the convertor threads, one append at a time.
    void LogNode(TkxBatch* batch, TkxNode* node);
    // Counters, error report, log file. A log file that cannot be written is left unwritten.
    void FinishConsole();

    // "Success => file => result" (the state word, the source, the target or the error).
    static QString LogLine(const TkxNode& node);
    // The error report's action: "err&e=" + the failures as comma text, "?" sent as "%3F" and
    // every character outside ASCII as its percent-encoded UTF-8 bytes.
    static QString ErrorReportAction(const OptionList& failures);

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
    void RunConvertors();
    void FailEveryFile(const QString& message);

    std::mutex LogMutex;
};

// The process-wide console runner; set by start-up, null before.
extern TkxMain* MainRunner;
