#include "kxWorkBase.h"

#include "kxError.h"

TkxWorkBase::~TkxWorkBase()
{
    if (!Thread.joinable())
        return;
    // The last reference went on the worker itself: it cannot join itself, and ends right
    // after this.
    if (Thread.get_id() == std::this_thread::get_id())
        Thread.detach();
    else
        Thread.join();
}

void TkxWorkBase::Join()
{
    std::lock_guard guard(ThreadMutex);
    if (Thread.joinable() && Thread.get_id() != std::this_thread::get_id())
        Thread.join();
}

void TkxWorkBase::Resume()
{
    if (Started)
        return;
    // The thread holds its own reference: the object lives until the body has returned, even
    // when every owner has let it go.
    std::shared_ptr<TkxWorkBase> self = shared_from_this();
    std::lock_guard guard(ThreadMutex);
    Thread = std::thread(&TkxWorkBase::ThreadBody, this, std::move(self));
    Started = true;
}

void TkxWorkBase::ThreadBody(std::shared_ptr<TkxWorkBase> self)
{
    try {
        Execute();
    } catch (...) {
        // An error outside a node's own handling ends this worker; the others go on.
    }
    try {
        OnThreadEnd();
    } catch (...) {
    }
    Ended = true;
    self.reset(); // may destroy this object, on this thread, which never joins itself
}

void TkxWorkBase::Execute()
{
    while (!TerminateFlag) {
        TkxNode* const node = Batch->NextNode();
        Node = node;
        if (!node) {
            TerminateFlag = true;
            break;
        }
        try {
            Run();
        } catch (const EKxError& e) {
            // The node keeps its state; its result says what went wrong.
            std::lock_guard lock(Batch->LockObject());
            node->Result = e.message();
        }
        Node = nullptr;
    }
}
