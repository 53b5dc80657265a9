#include "kxWorkBase.h"
#include "kxBatchFixture.h"

#include <QThread>

#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace {

// Waits for a condition that another thread brings about; the deadline only guards against
// a hang and is far beyond any normal run.
template <typename Predicate> bool WaitFor(Predicate done)
{
    for (int i = 0; i < 30000 && !done(); ++i)
        QThread::msleep(1);
    return done();
}

// A worker that records the nodes it ran and can be told to fail on some.
class Recorder : public TkxWorkBase {
public:
    using TkxWorkBase::TkxWorkBase;
    ~Recorder() override
    {
        if (Destroyed)
            *Destroyed = true;
    }
    std::vector<int> Ran;
    std::set<int> FailWithMessage;
    int EndThreadAt = -1;
    std::atomic<bool> ThreadEnded{false};
    std::shared_ptr<std::atomic<bool>> Destroyed;

protected:
    void Run() override
    {
        const int index = Node->Index;
        Ran.push_back(index);
        if (FailWithMessage.count(index))
            throw EKxError(QStringLiteral("broken %1").arg(index));
        if (index == EndThreadAt)
            throw std::runtime_error("not ours");
        Node->State = TkxNode::Success;
    }
    void OnThreadEnd() override { ThreadEnded = true; }
};

std::shared_ptr<TkxBatch> FilledBatch(int count)
{
    auto batch = std::make_shared<TkxBatch>();
    for (int i = 0; i < count; ++i)
        batch->AddFile(QStringLiteral("/in/%1.ppt").arg(i));
    batch->AddFileAndFinish(QStringLiteral("/in/last.ppt"));
    return batch;
}

} // namespace

using WorkBaseTest = BatchTest;

// 1 to 16 workers on a batch that is still being filled: every node is run exactly once, each
// worker sees its nodes in queue order, none is lost.
TEST_F(WorkBaseTest, EveryNodeOnceInOrderWhateverTheThreadCount)
{
    constexpr int Files = 3000;
    for (int threads : {1, 2, 3, 8, 16}) {
        SCOPED_TRACE(threads);
        auto batch = std::make_shared<TkxBatch>();
        std::vector<std::shared_ptr<Recorder>> workers;
        for (int t = 0; t < threads; ++t) {
            workers.push_back(std::make_shared<Recorder>(batch));
            workers.back()->Resume();
        }
        std::thread producer([&] {
            for (int i = 0; i < Files - 1; ++i)
                batch->AddFile(QStringLiteral("/in/%1.ppt").arg(i));
            batch->AddFileAndFinish(QStringLiteral("/in/last.ppt"));
        });
        producer.join();
        std::vector<int> seen(Files, 0);
        for (auto& w : workers) {
            ASSERT_TRUE(WaitFor([&] { return w->HasEnded(); }));
            EXPECT_TRUE(std::is_sorted(w->Ran.begin(), w->Ran.end()));
            EXPECT_TRUE(std::adjacent_find(w->Ran.begin(), w->Ran.end()) == w->Ran.end());
            for (int index : w->Ran)
                ++seen[index];
            EXPECT_TRUE(w->IsTerminated());
        }
        EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), Files);
        EXPECT_TRUE(batch->IsExhausted());
        for (int i = 0; i < Files; ++i)
            EXPECT_EQ(batch->NodeAt(i)->State, TkxNode::Success);
    }
}

// An error of ours leaving Run becomes the node's result and the loop goes on; any other error
// ends the worker, which still reports its end.
TEST_F(WorkBaseTest, ErrorsLeavingRun)
{
    auto batch = FilledBatch(5); // six nodes
    auto worker = std::make_shared<Recorder>(batch);
    worker->FailWithMessage = {1, 2};
    worker->EndThreadAt = 4;
    worker->Resume();
    ASSERT_TRUE(WaitFor([&] { return worker->HasEnded(); }));
    EXPECT_TRUE(worker->ThreadEnded);
    EXPECT_EQ(worker->Ran, std::vector<int>({0, 1, 2, 3, 4}));
    EXPECT_EQ(batch->NodeAt(1)->State, TkxNode::Running);
    EXPECT_EQ(batch->NodeAt(1)->Result, QStringLiteral("broken 1"));
    EXPECT_EQ(batch->NodeAt(2)->Result, QStringLiteral("broken 2"));
    EXPECT_EQ(batch->NodeAt(3)->State, TkxNode::Success);
    EXPECT_EQ(batch->NodeAt(4)->State, TkxNode::Running);
    EXPECT_TRUE(batch->NodeAt(4)->Result.isEmpty());
    EXPECT_EQ(batch->NodeAt(5)->State, TkxNode::Running); // left in the queue for another worker
    EXPECT_EQ(batch->NextNode()->Index, 5);
}

// A worker told to stop before it starts takes no node; starting twice runs one thread.
TEST_F(WorkBaseTest, TerminateAndResumeTwice)
{
    auto batch = FilledBatch(3);
    auto stopped = std::make_shared<Recorder>(batch);
    stopped->Terminate();
    stopped->Resume();
    ASSERT_TRUE(WaitFor([&] { return stopped->HasEnded(); }));
    EXPECT_TRUE(stopped->Ran.empty());

    auto worker = std::make_shared<Recorder>(batch);
    worker->Resume();
    worker->Resume();
    ASSERT_TRUE(WaitFor([&] { return worker->HasEnded(); }));
    EXPECT_EQ(worker->Ran, std::vector<int>({0, 1, 2, 3}));
}

// The thread keeps its object alive while it runs and lets it go at its end, also when no
// owner holds it any more; the object is then destroyed on the worker's own thread.
TEST_F(WorkBaseTest, FreesItselfWhenItEnds)
{
    auto batch = std::make_shared<TkxBatch>();
    auto destroyed = std::make_shared<std::atomic<bool>>(false);
    std::weak_ptr<Recorder> watch;
    {
        auto worker = std::make_shared<Recorder>(batch);
        worker->Destroyed = destroyed;
        watch = worker;
        worker->Resume();
    }
    EXPECT_FALSE(watch.expired()); // still waiting for a node
    batch->AddFileAndFinish("/in/only.ppt");
    ASSERT_TRUE(WaitFor([&] { return destroyed->load(); }));
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(batch->NodeAt(0)->State, TkxNode::Success);

    // Not owned by a shared_ptr: refused, nothing runs.
    Recorder loose(batch);
    EXPECT_THROW(loose.Resume(), std::bad_weak_ptr);
}
