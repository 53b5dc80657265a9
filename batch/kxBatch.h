#pragma once

#include "kxClaimFolder.h"
#include "kxNode.h"
#include "kxOptionList.h"
#include "kxShard.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

// While on, the search never queues a lock file: a name that begins with "~$", or an office
// engine's ".~lock.<name>#" (start-up turns it on).
extern std::atomic<bool> SkipLockFiles;

// Attribute sets of the search: what an entry may be to be queued.
namespace KxAccept {
inline constexpr uint32_t Hidden = 0x2;
inline constexpr uint32_t Directory = 0x10;
inline constexpr uint32_t WithHidden = 0x1EF;    // "SkipHidden" false: everything but folders
inline constexpr uint32_t WithoutHidden = 0x1ED; // "SkipHidden" true: hidden files left out too
} // namespace KxAccept

// The queue of one run: a thread that fills it by scanning a source folder, or an owner that
// feeds single files; convertors take the nodes in order.
//
// One lock (recursive, reachable through Lock/Unlock/LockObject) guards the nodes, the
// hand-out position, the counters, the failure list and the claimed targets. It is never held
// while the filter runs or while OnNodeAdded runs.
class TkxBatch {
public:
    using NodeAddedEvent = std::function<void(TkxBatch* batch, TkxNode* node)>;
    using SearchDoneEvent = std::function<void(TkxBatch* batch)>;

    TkxBatch();
    ~TkxBatch(); // asks the scan to stop, waits for it, clears

    TkxBatch(const TkxBatch&) = delete;
    TkxBatch& operator=(const TkxBatch&) = delete;

    // Set before StartSearch / AddFileAndFinish; called on the adding thread, lock released.
    // An error it raises on the scan thread ends the scan (the queue is then complete).
    NodeAddedEvent OnNodeAdded;

    // Sets SourceDir, Mask, TargetDir and Recurse, creates a missing target folder (an empty
    // target creates nothing) and starts the scan once; a later call only changes the fields.
    // "RegExt", "SkipHidden", "Shard" and "SourceBase" are read from the project here, on the
    // owner's thread, where the options are written.
    //
    // A source "@<file>" is a list of files (see TkxSourceList): exactly those files are
    // queued, unfiltered, and SourceDir is "SourceBase". A malformed "Shard" or a list that
    // cannot be read raises EKxError before anything is made or started.
    void StartSearch(const QString& source, const QString& target, bool recurse);
    // Filters path and appends a node for it; a path this run has claimed as a target is
    // never queued.
    void AddFile(const QString& path);
    void AddFileAndFinish(const QString& path);
    // No node will be added by the scan any more (a search that could not start, for one).
    void MarkSearchDone();
    // Called once, when the search is done: on the thread that ends it, lock released; at
    // once, on the caller's thread, when it is already done. Replaces an earlier handler that
    // has not been called.
    void SetOnSearchDone(SearchDoneEvent handler);
    // The next node in queue order, waiting while the scan may still add one; null when none.
    TkxNode* NextNode();
    bool IsExhausted() const { return Exhausted; }
    int GetCount() const;
    void AddSuccess();
    // Counts a failure and keeps message once (letter case ignored); constant time. Failures
    // are told apart by their sentence, the text before the first ": " (what follows is the
    // detail of one file: a path, the office's own text), and the first message of each is kept.
    void AddFailure(const QString& message);
    // Keeps message among the distinct failures without counting a failure.
    void AddFailureMessage(const QString& message);
    bool MatchesFilter(const QString& path) const;
    void Lock() const { Mutex.lock(); }
    void Unlock() const { Mutex.unlock(); }
    std::recursive_mutex& LockObject() const { return Mutex; }
    // Frees the nodes, zeroes the counters and flags; the failure list stays.
    void Clear();

    // The terminate request of the scan thread.
    void RequestTerminate();
    bool Terminated() const { return TerminateRequested; }
    // Waits until the scan thread (if started) has ended.
    void WaitForSearch();

    // A file written by this run must never be a source of this run, nor a file another node of
    // it has written. Claims target for node under the lock; false when target (after cleaning
    // the path and resolving its folder) is a target claimed by another node, the file of any
    // node, or an existing file this batch's scan would queue.
    bool ClaimTarget(const QString& target, const TkxNode* node);
    // What target is to node, without claiming it: free (or already node's own), claimed by
    // another node, or a source of this run (as ClaimTarget judges).
    enum class TargetUse { Free, Claimed, Source };
    TargetUse UseOfTarget(const QString& target, const TkxNode* node) const;

    // Claims are made in queue order among nodes that might collide, so that which of them
    // wins never depends on the timing of the workers. Every node NextNode hands out is
    // unclaimed until EndClaimTurn; WaitForClaimTurn waits while an earlier unclaimed node
    // collides with node (the test runs under the lock and must not take other locks).
    void WaitForClaimTurn(const TkxNode* node,
                          const std::function<bool(const TkxNode* earlier)>& collides);
    void EndClaimTurn(const TkxNode* node);

    // The claim of target that other runs writing into the same target folder see ("ClaimFolder",
    // read by StartSearch): true when node's source holds it, and always without a claim folder.
    // Raises EKxError when the claim folder cannot be used.
    bool ClaimShared(const QString& target, const TkxNode* node) const;

    // "file:///p" and "file://localhost/p" give "/p" (percent escapes decoded, "%00" kept as
    // it is), "file://host/p" gives "//host/p"; "file:" with nothing after it gives the empty
    // text (no path). Anything else is returned unchanged.
    static QString NormalizePath(const QString& text);

    // Counters and lists; read under the lock.
    int32_t SuccessCount() const;
    int32_t FailureCount() const;
    OptionList Failures() const;
    TkxNode* NodeAt(int index) const;
    // The message of an error that ended the scan early; empty when it ran to its end.
    QString ScanError() const;

    // The name a file is shared out by: its path below SourceDir; a listed file outside
    // "SourceBase" by its whole path, and by its file name when there is no "SourceBase".
    QString ShareName(const QString& path) const;

    // Set by StartSearch (and TargetDir again by CreateConvertors); read by convertors.
    TkxShard Shard;
    bool FromList = false;
    std::shared_ptr<const TkxClaimFolder> SharedClaims;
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
    void QueueList();
    void SearchFolder(const QString& folder, const QString& mask, bool recurse, uint32_t accept);

private:
    // path filtered and appended; key is the path with its folder resolved (see PathKey).
    // Waiting workers are woken at once when announce is set, else once a few nodes have
    // gathered or at the next Announce (the scan's end of a folder): one wake-up per node would
    // cost more than the scan itself.
    struct FilterTexts {
        QString MaskExpression;
        QString RegExt;
    };
    FilterTexts CurrentFilter() const;
    static bool Passes(const QString& path, const FilterTexts& filter);
    void AddKeyedFile(const QString& path, const QString& key, const FilterTexts& filter,
                      bool announce);
    void Announce();
    // Brings SourceKeys up to the node count; under the lock.
    void IndexSourceKeys() const;
    void RememberFailure(const QString& message);
    // The path with its folder made absolute and free of links, so that one file reached two
    // ways is recognised; the cleaned absolute path when the folder does not exist.
    static QString PathKey(const QString& path);
    bool ScanWouldQueue(const QString& key) const;
    TargetUse UseOfKey(const QString& key, const TkxNode* node) const; // under the lock

    mutable std::recursive_mutex Mutex;
    std::condition_variable_any NodeAvailable;
    std::vector<std::unique_ptr<TkxNode>> Nodes;
    int32_t Cursor = 0;
    int32_t Successes = 0;
    int32_t FailuresCount = 0;
    OptionList FailureList;
    QSet<QString> FailureKeys; // FailureList's sentences case-folded, for finding one at once
    SearchDoneEvent OnSearchDone;
    // The nodes' files as PathKey gives them, indexed only when a target is claimed, so that
    // the scan itself only appends. KeyOverrides holds the keys that differ from FileName.
    mutable QSet<QString> SourceKeys;
    mutable qsizetype KeysIndexed = 0;
    QHash<qsizetype, QString> KeyOverrides;
    int Unannounced = 0;
    QHash<QString, const TkxNode*> ClaimedTargets;
    std::set<int32_t> Unclaimed; // indices handed out whose claims are not yet final
    std::condition_variable_any ClaimTurnEnded;
    QString SourceDirKey; // SourceDir resolved like PathKey
    mutable QString FilterMask;
    mutable QString FilterMaskExpression;
    QString Error;
    QStringList ListedFiles; // a list source's files, queued by the batch thread

    std::mutex JoinMutex;
    std::thread SearchThread;
    bool Started = false;
    std::atomic<bool> TerminateRequested{false};
};
