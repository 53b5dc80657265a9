#pragma once

#include "kxNode.h"
#include "kxOptionList.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <vector>

// While on, the search never queues a file whose name begins with "~$" (start-up turns it on).
extern std::atomic<bool> SkipLockFiles;

// The queue of one run: a thread that fills it by scanning a source folder, or an owner that
// feeds single files; convertors take the nodes in order.
class TkxBatch {
public:
    using NodeAddedEvent = std::function<void(TkxBatch* batch, TkxNode* node)>;

    TkxBatch();
    ~TkxBatch(); // asks the scan to stop, waits for it, clears

    TkxBatch(const TkxBatch&) = delete;
    TkxBatch& operator=(const TkxBatch&) = delete;

    // Set before StartSearch / AddFileAndFinish; called on the adding thread, lock released.
    NodeAddedEvent OnNodeAdded;

    void StartSearch(const QString& source, const QString& target, bool recurse);
    void AddFile(const QString& path);
    void AddFileAndFinish(const QString& path);
    // The next node in queue order, waiting while the scan may still add one; null when none.
    TkxNode* NextNode();
    bool IsExhausted() const { return Exhausted; }
    int GetCount() const;
    void AddSuccess();
    void AddFailure(const QString& message);
    bool MatchesFilter(const QString& path) const;
    void Lock() const { Mutex.lock(); }
    void Unlock() const { Mutex.unlock(); }
    std::recursive_mutex& LockObject() const { return Mutex; }
    void Clear();

    // The terminate request of the scan thread.
    void RequestTerminate();
    bool Terminated() const { return TerminateRequested; }
    // Waits until the scan thread (if started) has ended.
    void WaitForSearch();

    // A file written by this run must never be a source of this run, nor a file another node of
    // it has written. Claims target for node under the lock; false when the target is taken.
    bool ClaimTarget(const QString& target, const TkxNode* node);

    static QString NormalizePath(const QString& text);

    // Counters and lists; guarded by the lock.
    int32_t SuccessCount() const;
    int32_t FailureCount() const;
    OptionList Failures() const;
    TkxNode* NodeAt(int index) const;

    // Set by StartSearch (and TargetDir again by CreateConvertors); read by convertors.
    QString Mask;
    bool Recurse = false;
    QString SourceDir;
    QString TargetDir;
    QString RegExtFilter;
    bool SkipHidden = false;

    std::atomic<bool> SearchDone{false};
    std::atomic<bool> Exhausted{false};

protected:
    void Execute();
    void SearchFolder(const QString& folder, const QString& mask, bool recurse, uint32_t accept);

private:
    mutable std::recursive_mutex Mutex;
    std::condition_variable_any NodeAvailable;
    std::vector<std::unique_ptr<TkxNode>> Nodes;
    int32_t Cursor = 0;
    int32_t Successes = 0;
    int32_t FailuresCount = 0;
    OptionList FailureList;
    std::unordered_set<QString> SourcePaths;
    std::unordered_set<QString> ClaimedTargets;
    std::thread SearchThread;
    bool Started = false;
    std::atomic<bool> TerminateRequested{false};
};
