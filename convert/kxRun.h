#pragma once

#include "kxOptionList.h"
#include "kxRunJournal.h"
#include "kxTypes.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

class TkxOptions;
class TkxRunListener;

// One conversion run: its batch, its convertor chain, and the copy of the options it was
// started with. The console run and the window both drive their runs through it, so a file is
// handed out, converted, logged, counted and reported the same way in both.
//
// Owner's thread: the constructor, Start*, RequestPause, RequestStop, Abort, Wait, the
// destructor. Reports reach the listener on the threads TkxRunListener names.
class TkxRun {
public:
    // The form of the run's log lines: "Success => file => result" (console) or
    // "[Success] => file => result" with the result's first line (window).
    enum class TLogForm { Console, Window };

    // Takes the copy of the project's options that the run will use throughout.
    explicit TkxRun(std::shared_ptr<TkxRunListener> listener);
    // Asks the run to stop, then waits for it to end.
    ~TkxRun();
    TkxRun(const TkxRun&) = delete;
    TkxRun& operator=(const TkxRun&) = delete;

    // Before Start: keep the log file path as the run goes (see TkxRunJournal); append to it
    // instead of starting it fresh when the run continues a paused one.
    void KeepJournal(const QString& path, TLogForm form, bool append);

    // A fresh batch that scans source, or holds the one address source names (the console
    // run). An empty target converts nothing: every file found fails with "No target folder".
    // A search that cannot start (an empty source, a malformed "Shard", a list that cannot be
    // read) raises EKxError; the run has then made, started and logged nothing.
    void StartSearch(const QString& source, const QString& target, bool recurse);
    // Converts the files of batch not yet handed out (the window: a batch its Search filled,
    // or the one a Pause left) into targetDir.
    void Start(std::shared_ptr<TkxBatch> batch, const QString& targetDir);

    // Only ask, and return at once; files in hand are finished.
    void RequestPause();
    void RequestStop();
    // Stops at once: no further file starts, the office processes of files in hand are ended
    // and those files fail with "The run was stopped". Returns at once; Wait for the end. The
    // one call that may come from any thread (a signal), also before the run has started.
    void Abort();
    // Until every worker has ended and been joined (at once when the run never started).
    void Wait();
    bool HasEnded() const;
    bool IsAborted() const { return Aborted; }

    // Reads that stay valid after the end.
    const std::shared_ptr<TkxBatch>& Batch() const { return RunBatch; }
    const TkxOptions& Options() const { return *RunOptions; }
    int32_t FilesFinished() const { return Finished; }
    QString JournalError() const { return Journal.Error(); }

    // After the end: adds the run's totals to the usage counters ("A", "S", "F").
    void RecordTotals() const;
    // After the end: opens the error report when files failed (the window; a console run names
    // its failures on standard error instead).
    void OpenErrorReport() const;

    // "err&e=" + the distinct failures as comma text, cut to its first 2,000 characters
    // (then "..."), "?" sent as "%3F" and every character outside ASCII as its
    // percent-encoded UTF-8 bytes.
    static QString ErrorReportAction(const OptionList& failures);
    static QString LogLine(const TkxNode& node, TLogForm form);

    // Reports a batch that is searched before any run (the window's list) to listener:
    // FileAdded for every file queued and ScanDone when the search is done, even when no run
    // ever starts. A run started later takes the end report over, so the listener may hear the
    // scan's end once more from that run.
    static void ReportSearch(TkxBatch& batch, std::shared_ptr<TkxRunListener> listener);

private:
    // Sets the batch's add report to listener->FileAdded.
    static void ReportAdds(TkxBatch& batch, const std::shared_ptr<TkxRunListener>& listener);
    void SetBatch(std::shared_ptr<TkxBatch> batch);
    void StartChain(const QString& targetDir);
    void StartEndThread(bool withChain);
    void WatchScan();
    void WaitForScanReport();
    void EndRun(bool withChain);
    void FailEveryFile(const QString& message);
    void NodeStarted(TkxNode* node);
    void NodeDone(TkxNode* node);

    std::shared_ptr<TkxRunListener> Listener;
    std::shared_ptr<const TkxOptions> RunOptions;
    // Set once on the owner's thread; guarded because an abort may come from any thread.
    mutable std::mutex ChainMutex;
    std::shared_ptr<TkxBatch> RunBatch;
    std::shared_ptr<TkxConvertor> Chain;
    TkxRunJournal Journal;
    QString JournalPath;
    TLogForm JournalForm = TLogForm::Console;
    bool JournalAppend = false;

    // Whether the scan's end was reported; shared with the batch's handler, which may outlive
    // the run.
    struct TScanWatch {
        std::mutex Mutex;
        std::condition_variable Signal;
        bool Reported = false;
    };
    std::shared_ptr<TScanWatch> Scan = std::make_shared<TScanWatch>();

    std::thread EndThread;
    mutable std::mutex EndMutex;
    std::condition_variable EndSignal;
    bool Started = false;
    bool Ended = false;
    std::atomic<bool> Aborted{false};
    std::atomic<int32_t> Finished{0};
};
