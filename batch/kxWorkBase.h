#pragma once

#include "kxBatch.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

// A worker thread that takes nodes from a batch. The thread keeps its own object alive while
// it runs; its owner (the run) joins it. An object let go by every owner while its thread
// still runs is freed by that thread when the body returns.
class TkxWorkBase : public std::enable_shared_from_this<TkxWorkBase> {
public:
    explicit TkxWorkBase(std::shared_ptr<TkxBatch> batch) : Batch(std::move(batch)) {}
    virtual ~TkxWorkBase();

    // Starts the thread (created suspended); a second call does nothing. The object must be
    // owned by a shared_ptr (std::bad_weak_ptr otherwise); std::system_error when no thread
    // can be started, in which case nothing ran.
    void Resume();
    // Asks the thread to stop before it takes another node.
    void Terminate() { TerminateFlag = true; }
    bool IsTerminated() const { return TerminateFlag; }
    bool HasEnded() const { return Ended; }
    // Until the thread has ended, then releases it (at once when it never started, or when
    // called on the thread itself).
    void Join();

    std::shared_ptr<TkxBatch> Batch;
    TkxNode* Node = nullptr;

protected:
    // The worker loop: NextNode, Run, until none is left or a stop is asked for. An EKxError
    // leaving Run puts its message into the node's Result (State unchanged) and the loop goes
    // on; any other error ends the thread.
    virtual void Execute();
    // One node; empty here.
    virtual void Run() {}
    // Runs on the worker thread after Execute returns, before the thread lets its object go.
    virtual void OnThreadEnd() {}

private:
    void ThreadBody(std::shared_ptr<TkxWorkBase> self);
    std::atomic<bool> TerminateFlag{false};
    std::atomic<bool> Ended{false};
    bool Started = false;
    std::mutex ThreadMutex;
    std::thread Thread;
};
