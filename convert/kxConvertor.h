#pragma once

#include "kxOptions.h"
#include "kxTypes.h"
#include "kxWorkBase.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

// Messages of the convertor base, written once.
namespace KxConvertorText {
// Prefix of the failure recorded when a target folder cannot be created; the folder follows.
inline const QString CreateDirFailed = QStringLiteral("CreateDir Failed: ");
// A target that another node of this run has claimed, or that is a source file of this run;
// the target path follows.
inline const QString TargetAlreadyUsed = QStringLiteral("Target already used in this run: ");
// A target that another run writing into the same target folder has claimed ("ClaimFolder");
// the target path follows.
inline const QString TargetClaimedElsewhere =
    QStringLiteral("Target already claimed by another run: ");
// The run has no target folder, so nothing may be written.
inline const QString NoTargetFolder = QStringLiteral("No target folder");
// A source that is a folder or a special file (FIFO, socket, device) is never opened: reading
// one would block or make no sense.
inline const QString SourceIsFolder = QStringLiteral("The source is a folder");
inline const QString SourceNotRegular = QStringLiteral("The source is not a regular file");
// What follows the target in the Result of a converted file whose source was to be removed but
// stays; the reason follows.
inline const QString SourceKept = QStringLiteral("; the source was kept: ");
inline const QString SourceNotDeleted = QStringLiteral("; the source could not be deleted: ");
inline const QString SourceNotRenamed = QStringLiteral("; the source could not be renamed: ");
// The engine's reader that tells what a converted file lost of its source.
inline const QString InspectorProgId = QStringLiteral("Corvo.DeckInspector");
// A file in hand when the run was aborted.
inline const QString RunStopped = QStringLiteral("The run was stopped");
} // namespace KxConvertorText

// A convertor thread of a chain: takes the next node, computes its target, converts it
// (subclasses), records the outcome and reports it.
//
// Lifetime: each thread keeps its own object alive while it runs, and every convertor keeps the
// rest of the chain alive through Next, so the chain can always be walked safely: a convertor
// that has ended is still an object, it just has nothing left to do.
class TkxConvertor : public TkxWorkBase {
public:
    TkxConvertor(std::shared_ptr<TkxBatch> batch, int count, TkxNodeEvent onNodeDone);
    ~TkxConvertor() override;

    // Starts every thread of the chain, this one first.
    void StartAll();
    // Asks every convertor of the chain to stop (each finishes the node it holds) and waits
    // until each later one has ended. Never waits for a thread that was not started; called on
    // a thread of the chain itself it only asks. Swallows every error.
    void StopAll();
    // Asks every convertor of the chain to stop before its next node; returns at once.
    void TerminateAll();
    // Stops the chain at once: no further node is converted, and each convertor stops the
    // work in hand (AbortWork); a node that then fails fails with KxConvertorText::RunStopped.
    // Returns at once; may be called on any thread.
    void AbortAll();
    bool IsAborted() const { return Aborted; }
    // Sets the end report on this convertor and the rest of the chain.
    void SetOnFinish(TkxEvent handler);
    // Until this convertor's thread has ended (at once when it was never started).
    void WaitForEnd();
    // How many convertors the chain holds from this one on (ChainCount may say less: the
    // count the constructor received, 0 or below for a chain of one).
    int ChainLength() const;

    // Takes this convertor out of the run: it takes no more files. Returns true when every
    // convertor of the chain has been taken out, and this one was the last: it must then
    // finish the files that are left, since no other convertor will.
    bool Retire();

    int32_t ChainCount = 0;
    std::shared_ptr<TkxConvertor> Next;
    TkxNodeEvent OnNodeDone;
    // Called on the convertor's thread when it takes a node in hand, before converting it.
    TkxNodeEvent OnNodeStarted;
    // The options of the run this convertor belongs to; without them, the project's.
    std::shared_ptr<const TkxOptions> RunOptions;
    const TkxOptions& Options() const;

    // The conversion of one node: sets State and Result, calls AddSuccess or AddFailure. The
    // base converts nothing, so a node passes through Running with an empty result.
    virtual void Convert(TkxBatch* batch, TkxNode* node);
    virtual QString AdjustTargetName(const QString& path) { return path; }
    virtual QString GetAppPath() { return QString(); }
    virtual bool HasMacros() { return true; }
    // Ends what the convertor is doing for its node, from another thread: here nothing; a
    // convertor that drives an application stops it.
    virtual void AbortWork() {}
    // Gets ready for the first node on the worker's thread, before it waits for one (the source
    // may still be searched): here nothing; a convertor that drives an application starts it.
    // Whatever fails here is met again, and reported, by the first node.
    virtual void Prepare() {}

    // The target of node, or empty when the node is skipped ("IsOverwrite" = "skip"; State is
    // then 1 and Result untouched).
    //
    // The name below the target folder: with "KeepTargetSubdirs" and a source folder, the path
    // below the source folder, subfolders included (":" is an ordinary character here and
    // stays); a name that does not lie below the source folder (an address, a foreign path, a
    // path climbing out with "..") becomes one flat name, every ":" and "/" replaced by "_", so
    // that it can never leave the target folder. Otherwise the file-name part alone. The
    // target is claimed in the batch before existing files are looked at, so which of two
    // colliding nodes fails never depends on which one wrote first.
    //
    // Only the path that will be written is claimed. A target another node of this run has
    // claimed fails the node; one that is a source of this run counts as an existing target
    // that must not be replaced: "skip" leaves the node out, False writes the "-corvo-" name,
    // True fails the node. Claims among nodes that could collide are made in queue order, so
    // no verdict depends on the timing of the workers.
    //
    // Raises EKxError when no file may be written for the node: the batch has no target folder
    // (KxConvertorText::NoTargetFolder), or the target is a source file of this run or a target
    // another node of this run has claimed (KxConvertorText::TargetAlreadyUsed + path). Convert
    // implementations treat that error as the node's failure: State 2, Result = the message,
    // AddFailure(message), and neither the target nor the source is touched.
    QString ComputeTarget(TkxBatch* batch, TkxNode* node);
    static void DeleteTarget(const QString& path);
    // After a successful conversion: file times, then "DeleteSource", then "RenameSource".
    // The source is only ever deleted or renamed while target exists as a file other than it.
    // Returns the node's Result: the target, followed by why the source stays when it was to
    // be deleted or renamed and is not (the file is still a success).
    QString FinishSource(TkxBatch* batch, TkxNode* node, const QString& target);
    static void CopyFileTime(const QString& source, const QString& target);
    // Empty when target, read back, holds everything of source (slides, their text, pictures,
    // links, a macro project); otherwise why not, also when no inspector is there to say or it
    // cannot read the files: a source is only ever removed on the inspector's word.
    static QString WhatTheTargetLost(const QString& source, const QString& target);

protected:
    // Convert, then the per-file report.
    void Run() override;
    void Execute() override;
    // Runs on the ending worker's own thread: the end report (a receiver that lives on another
    // thread posts it there and must not block on that thread), then the live count goes down.
    void OnThreadEnd() override;

private:
    // Fails a node whose source is a folder or a special file; false for anything else.
    static bool RefuseSpecialSource(TkxBatch* batch, TkxNode* node);
    QString RelativeTargetName(const TkxBatch* batch, const TkxNode* node) const;
    QString TargetWithExtension(const QString& path);
    static void EnsureTargetFolder(TkxBatch* batch, const QString& folder);
    void Claim(TkxBatch* batch, const TkxNode* node, const QString& target) const;
    // Equal for any two nodes whose targets could be one file.
    QString CollisionKey(const TkxBatch* batch, const TkxNode* node) const;
    friend class TkxClaimTurn;
    void MarkEnded();

    // What the convertors of one chain share: how many have been taken out of the run.
    struct TkxChainShare {
        std::atomic<int> Retired{0};
        int Length = 1;
    };

    std::mutex EventMutex;
    TkxEvent OnFinish;
    std::shared_ptr<TkxChainShare> Share = std::make_shared<TkxChainShare>();
    bool Retired = false;

    std::mutex EndMutex;
    std::condition_variable EndSignal;
    bool StartedChain = false;
    bool EndedChain = false;
    std::atomic<std::thread::id> WorkerId{};
    std::atomic<bool> Aborted{false};
};

// The most convertor threads one run starts; a larger "ThreadsCount" is cut down to it so that
// a mistyped number cannot exhaust the machine.
inline constexpr int32_t MaxConvertors = 64;

// Builds the chain of "ThreadsCount" convertors of the project's convertor class (not started).
// targetDir goes to the batch's TargetDir through NormalizePath first. With options (a run's
// copy), the chain reads those, "ThreadsCount" included; otherwise the project's.
std::shared_ptr<TkxConvertor> CreateConvertors(std::shared_ptr<TkxBatch> batch,
                                               const QString& targetDir, TkxNodeEvent onNodeDone,
                                               std::shared_ptr<const TkxOptions> options = nullptr);

// Convertors that have not yet ended. The console run sets it before starting a chain; each
// convertor lowers it under its batch's lock when its thread ends.
extern std::atomic<int32_t> LiveConvertors;
// Waits until LiveConvertors reaches 0 or below (condition, not polling).
void WaitForLiveConvertors();
