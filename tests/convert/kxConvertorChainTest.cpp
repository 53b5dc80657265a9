// The convertor chain: hand-out over many threads, ThreadsCount values, end reports, the live
// count, pausing and continuing, and the runs in which two files would meet in one target.

#include "kxConvertorFixture.h"

#include "kxNode.h"
#include "kxPaths.h"

#include <QDirIterator>
#include <QSet>
#include <QThread>

#include <future>
#include <latch>
#include <set>

namespace {

class ChainTest : public ConvertorTest {
protected:
    // count decks spread over In and two subfolders.
    int MakeDecks(int count)
    {
        for (int i = 0; i < count; ++i) {
            // Every third deck goes to In, the others to s1/ or s2/: i = 4 gives "s1/d004.pptx",
            // the number padded to three digits.
            const QString folder = i % 3 == 0 ? QString() : QStringLiteral("s%1/").arg(i % 3);
            // Each deck's bytes are its own number, so a converted file can be matched to the one
            // source it came from.
            Source(folder + QStringLiteral("d%1.pptx").arg(i, 3, 10, QLatin1Char('0')),
                   QByteArray::number(i));
        }
        return count;
    }

    static std::vector<int32_t> ChainCounts(const std::shared_ptr<TkxConvertor>& first)
    {
        std::vector<int32_t> counts;
        // Follows Next links from the first convertor, collecting each ChainCount in chain order.
        for (TkxConvertor* c = first.get(); c; c = c->Next.get())
            counts.push_back(c->ChainCount);
        return counts;
    }

    static void ExpectEveryNodeOnce(const ChainRun& run, int files)
    {
        EXPECT_EQ(Sorted(run.Reported), Range(files)) << "every file reported exactly once";
        EXPECT_EQ(Sorted(TestConvertor::Converted), Range(files)) << "every file converted once";
        EXPECT_EQ(run.Batch->GetCount(), files);
        EXPECT_EQ(run.Batch->SuccessCount(), files);
        EXPECT_EQ(run.Batch->FailureCount(), 0);
        for (int i = 0; i < files; ++i) {
            const TkxNode* node = run.Batch->NodeAt(i);
            EXPECT_EQ(node->State, TkxNode::Success) << node->FileName.toStdString();
            // The test convertor's output is "converted:" followed by the source's bytes, so this
            // ties each result to its own source.
            EXPECT_EQ(KxTest::ReadBytes(node->Result),
                      "converted:" + KxTest::ReadBytes(node->FileName));
        }
    }
};

TEST_F(ChainTest, OneToSixteenThreadsHandEveryFileOutExactlyOnce)
{
    const int files = MakeDecks(60);
    for (int threads = 1; threads <= 16; ++threads) {
        SCOPED_TRACE(threads);
        TestConvertor::Converted.clear();
        QDir(Out).removeRecursively();
        Set(KxOpt::ThreadsCount, QString::number(threads));

        const ChainRun run = ScanAndRun();

        // ChainCount counts the convertors from that one to the end of the chain: 3 threads give
        // {3, 2, 1}.
        std::vector<int32_t> expected;
        for (int n = threads; n >= 1; --n)
            expected.push_back(n);
        EXPECT_EQ(ChainCounts(run.First), expected);
        EXPECT_EQ(run.Finishes, threads) << "one end report per thread";
        // The run has left no convertor counted as live.
        EXPECT_EQ(LiveConvertors.load(), 0);
        ExpectEveryNodeOnce(run, files);
        EXPECT_TRUE(KxTest::Exists(Out + "s1/d001.ppt")) << "subfolders made in the target";
    }
}

TEST_F(ChainTest, ThreadsCountValues)
{
    struct CountCase {
        QString Value;
        int32_t FirstChainCount;
        int Threads;
    };
    // "0" and "-5" are kept as given yet run one thread, "abc" reads as 1, and 100000 is cut to
    // MaxConvertors.
    const std::vector<CountCase> cases = {
        {"0", 0, 1}, {"-5", -5, 1},  {"abc", 1, 1},
        {"4", 4, 4}, {"64", 64, 64}, {"100000", MaxConvertors, MaxConvertors},
    };
    const int files = MakeDecks(5);
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.Value.toStdString());
        TestConvertor::Converted.clear();
        QDir(Out).removeRecursively();
        Set(KxOpt::ThreadsCount, c.Value);

        const ChainRun run = ScanAndRun();

        EXPECT_EQ(run.First->ChainCount, c.FirstChainCount);
        EXPECT_EQ(run.First->ChainLength(), c.Threads);
        EXPECT_EQ(run.Finishes, c.Threads);
        ExpectEveryNodeOnce(run, files);
    }
}

TEST_F(ChainTest, EmptyBatchEndsEveryThreadWithOneEndReportEach)
{
    Set(KxOpt::ThreadsCount, "5");
    const ChainRun run = ScanAndRun();
    EXPECT_TRUE(run.Reported.empty());
    EXPECT_EQ(run.Finishes, 5);
    EXPECT_EQ(LiveConvertors.load(), 0);
    EXPECT_TRUE(run.Batch->IsExhausted());
}

TEST_F(ChainTest, BaseConvertorLeavesEveryFileRunningAndReportsIt)
{
    // Without a convertor class the base convertor runs, which converts nothing: every node stays
    // Running with no result, yet each is still reported.
    Project->ConvertorClass = nullptr;
    Set(KxOpt::ThreadsCount, "3");
    const int files = MakeDecks(7);
    const ChainRun run = ScanAndRun();
    EXPECT_EQ(Sorted(run.Reported), Range(files));
    for (int i = 0; i < files; ++i) {
        EXPECT_EQ(run.Batch->NodeAt(i)->State, TkxNode::Running);
        EXPECT_TRUE(run.Batch->NodeAt(i)->Result.isEmpty());
    }
    EXPECT_FALSE(KxTest::Exists(Out + "d000.ppt"));
}

// Convertors held at the start of Convert until released, so that a test knows which files are
// in work when it pauses.
class Gate {
public:
    // Counts each arrival and wakes WaitUntilInside, then blocks until Release; once open, the
    // gate stays open and later arrivals pass straight through.
    void Hold(TkxNode*)
    {
        std::unique_lock<std::mutex> lock(Mutex);
        ++Inside;
        Changed.notify_all();
        Changed.wait(lock, [this] { return Open; });
    }
    void WaitUntilInside(int n)
    {
        std::unique_lock<std::mutex> lock(Mutex);
        Changed.wait(lock, [&] { return Inside >= n; });
    }
    void Release()
    {
        std::lock_guard<std::mutex> guard(Mutex);
        Open = true;
        Changed.notify_all();
    }

private:
    std::mutex Mutex;
    std::condition_variable Changed;
    int Inside = 0;
    bool Open = false;
};

void WaitUntilMarked(const std::shared_ptr<TkxConvertor>& first)
{
    // Spins until StopAll has marked every convertor of the chain as terminated.
    for (TkxConvertor* c = first.get(); c; c = c->Next.get())
        while (!c->IsTerminated())
            QThread::msleep(1);
}

TEST_F(ChainTest, PauseFinishesCurrentFilesAndTheNextChainContinues)
{
    const int files = MakeDecks(10);
    Set(KxOpt::ThreadsCount, "2");
    auto batch = std::make_shared<TkxBatch>();
    batch->StartSearch(In + "*.pptx", Out, true);
    // All ten nodes are queued before any thread starts, so the two held convertors take the first
    // two files.
    batch->WaitForSearch();
    Gate gate;
    TestConvertor::BeforeConvert = [&gate](TkxNode* node) { gate.Hold(node); };

    std::atomic<int> reported{0};
    auto first = CreateConvertors(batch, Out, [&](TkxBatch*, TkxNode*) { ++reported; });
    std::atomic<bool> laterEnded{false};
    // Set when the second convertor's thread ends; the async task reads it just after StopAll
    // returns.
    first->Next->SetOnFinish([&laterEnded] { laterEnded = true; });
    LiveConvertors = first->ChainLength();
    first->StartAll();
    // Both threads now hold a file inside Convert and have taken no other.
    gate.WaitUntilInside(2);
    // StopAll runs on another thread because it waits for threads that are held in the gate;
    // called here it would never return, since Release comes after it.
    auto stopping = std::async(std::launch::async, [first, &laterEnded] {
        first->StopAll();
        return laterEnded.load();
    });
    // The gate opens only after every convertor is marked, so neither thread takes a further node
    // once its current file is done.
    WaitUntilMarked(first);
    gate.Release();
    EXPECT_TRUE(stopping.get()) << "StopAll returns only after the later thread has ended";
    WaitForLiveConvertors();

    EXPECT_EQ(reported.load(), 2) << "the two files in work were finished and reported";
    EXPECT_EQ(batch->SuccessCount(), 2);
    for (int i = 2; i < files; ++i)
        EXPECT_EQ(batch->NodeAt(i)->State, TkxNode::Running) << "still queued";
    EXPECT_FALSE(batch->IsExhausted());

    TestConvertor::BeforeConvert = nullptr;
    // A new chain on the same batch carries on from node 2.
    const ChainRun next = RunChain(batch, Out);
    EXPECT_EQ(Sorted(next.Reported), std::vector<int>({2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(Sorted(TestConvertor::Converted), Range(files)) << "nothing converted twice";
    EXPECT_EQ(batch->SuccessCount(), files);
}

TEST_F(ChainTest, StopAllNeverHangs)
{
    MakeDecks(6);
    Set(KxOpt::ThreadsCount, "3");

    // A chain that was never started: nothing to wait for; started later, it takes no file.
    auto batch = std::make_shared<TkxBatch>();
    batch->StartSearch(In + "*.pptx", Out, true);
    auto idle = CreateConvertors(batch, Out, nullptr);
    // Stopped before it starts: StopAll has no thread to wait for, and StartAll afterwards must
    // take no file.
    idle->StopAll();
    LiveConvertors = idle->ChainLength();
    idle->StartAll();
    WaitForLiveConvertors();
    EXPECT_TRUE(TestConvertor::Converted.empty());

    // A chain stopped from inside all of its own threads at once: none may wait for another.
    std::shared_ptr<TkxConvertor> self;
    // ready keeps every callback from calling StopAll until self has been set; together makes the
    // three threads, one per ThreadsCount, call StopAll at the same moment.
    std::latch ready(1);
    std::latch together(3);
    auto inside = CreateConvertors(batch, Out, [&](TkxBatch*, TkxNode*) {
        ready.wait();
        together.arrive_and_wait();
        self->StopAll();
    });
    self = inside;
    ready.count_down();
    LiveConvertors = inside->ChainLength();
    inside->StartAll();
    WaitForLiveConvertors();
    // Each of the three threads converted the one file it held before the stop, and no more.
    EXPECT_EQ(TestConvertor::Converted.size(), 3u) << "each thread stops after its file";

    // A chain whose threads have all ended.
    inside->StopAll();
    // Drops the chain reference the report callback used.
    self.reset();
}

// Each deck's bytes must survive somewhere: as its source, or inside a converted file.
void ExpectNoDeckLost(const QStringList& decks, const QStringList& files)
{
    QSet<QByteArray> present;
    for (const QString& f : files) {
        QByteArray bytes = KxTest::ReadBytes(f);
        // The 10-byte "converted:" prefix is cut off, so "converted:deck one" counts as "deck
        // one".
        present.insert(bytes.startsWith("converted:") ? bytes.mid(10) : bytes);
    }
    for (const QString& deck : decks)
        EXPECT_TRUE(present.contains(deck.toUtf8())) << "lost: " << deck.toStdString();
}

QStringList FilesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

// The earlier file of the queue keeps a contested target whatever the workers' timing: the
// first deck is held back before it converts, so that the second reaches its target first.
TEST_F(ChainTest, TwoDecksWithOneTargetNameOneFailsAndNoneIsLost)
{
    Set(KxOpt::KeepTargetSubdirs, "False");
    Set(KxOpt::DeleteSource, "True");
    // Five rounds for each thread count, alternating the timing below.
    for (const QString threads : {"1", "2", "4"}) {
        for (int round = 0; round < 5; ++round) {
            SCOPED_TRACE(threads.toStdString());
            QDir(In).removeRecursively();
            QDir(Out).removeRecursively();
            Source("sub1/a.pptx", "deck one");
            Source("sub2/a.pptx", "deck two");
            Set(KxOpt::ThreadsCount, threads);
            // Even rounds hold node 0 back 30 ms so that node 1 reaches the shared target first;
            // odd rounds leave the timing free.
            TestConvertor::BeforeConvert = [round](TkxNode* node) {
                if (node->Index == 0 && round % 2 == 0)
                    QThread::msleep(30);
            };

            const ChainRun run = ScanAndRun("*.pptx");

            ASSERT_EQ(run.Batch->GetCount(), 2);
            EXPECT_EQ(run.Batch->SuccessCount(), 1);
            EXPECT_EQ(run.Batch->FailureCount(), 1);
            const TkxNode* done = run.Batch->NodeAt(0);
            const TkxNode* failed = run.Batch->NodeAt(1);
            EXPECT_EQ(done->State, TkxNode::Success);
            EXPECT_EQ(failed->State, TkxNode::Failure);
            EXPECT_EQ(failed->Result, KxConvertorText::TargetAlreadyUsed + Out + "a.ppt");
            EXPECT_TRUE(KxTest::Exists(failed->FileName)) << "the refused deck keeps its source";
            EXPECT_FALSE(KxTest::Exists(done->FileName)) << "DeleteSource after success";
            EXPECT_EQ(KxTest::ReadBytes(Out + "a.ppt"), "converted:deck one");
            // Looks through the whole temporary tree, sources and targets alike.
            ExpectNoDeckLost({"deck one", "deck two"}, FilesBelow(Temp.Path()));
        }
    }
}

// Decks converted into their own folder, each aiming at the other's source: "skip" leaves both
// out, False writes both under the "-corvo-" name, True fails both; an unrelated deck converts.
// The verdicts are the same for any number of threads and any timing.
TEST_F(ChainTest, DecksConvertedBesideEachOtherNeverOverwriteOneAnother)
{
    struct Case {
        QString Overwrite;
        int State;           // of a.ppt and a.pptx
        QString PptResult;   // below In; empty for none
        QString PptxResult;  // below In
        QStringList Written; // below In, besides the sources and b.ppt
    };
    const QString used = KxConvertorText::TargetAlreadyUsed;
    // A leading "!" marks a refusal message: "!a.pptx" means TargetAlreadyUsed followed by In +
    // "a.pptx".
    const std::vector<Case> cases = {
        {"skip", TkxNode::Success, "", "", {}},
        {"False",
         TkxNode::Success,
         "-corvo-a.pptx",
         "-corvo-a.ppt",
         {"-corvo-a.ppt", "-corvo-a.pptx"}},
        {"True", TkxNode::Failure, "!a.pptx", "!a.ppt", {}},
    };
    for (const Case& c : cases) {
        for (const QString threads : {"1", "2", "3", "4"}) {
            for (int round = 0; round < 4; ++round) {
                SCOPED_TRACE((c.Overwrite + " " + threads).toStdString() + " round " +
                             std::to_string(round));
                QDir(In).removeRecursively();
                Source("a.ppt", "old deck");
                Source("a.pptx", "new deck");
                Source("b.pptx", "lone deck");
                Set(KxOpt::IsOverwrite, c.Overwrite);
                Set(KxOpt::ThreadsCount, threads);
                // Rounds alternate which of the first two nodes is slowed by 20 ms, so each may
                // reach the other's source first.
                TestConvertor::BeforeConvert = [round](TkxNode* node) {
                    if (node->Index == round % 2)
                        QThread::msleep(20);
                };

                // The target folder is In itself, so a.ppt and a.pptx each aim at the other's
                // source.
                const ChainRun run = ScanAndRun("*.ppt*", In, false);

                ASSERT_EQ(run.Batch->GetCount(), 3);
                const auto expected = [&](const QString& result) {
                    if (result.startsWith(u'!'))
                        return used + In + result.mid(1);
                    return result.isEmpty() ? QString() : In + result;
                };
                for (int i = 0; i < 3; ++i) {
                    const TkxNode* node = run.Batch->NodeAt(i);
                    SCOPED_TRACE(node->FileName.toStdString());
                    if (node->FileName.endsWith("b.pptx")) {
                        EXPECT_EQ(node->State, TkxNode::Success) << "an unrelated deck converts";
                        EXPECT_EQ(node->Result, In + "b.ppt");
                        continue;
                    }
                    EXPECT_EQ(node->State, c.State);
                    EXPECT_EQ(
                        node->Result,
                        expected(node->FileName.endsWith("a.ppt") ? c.PptResult : c.PptxResult));
                }
                // In every row both sources keep their bytes.
                EXPECT_EQ(KxTest::ReadBytes(In + "a.ppt"), "old deck");
                EXPECT_EQ(KxTest::ReadBytes(In + "a.pptx"), "new deck");
                EXPECT_EQ(KxTest::ReadBytes(In + "b.ppt"), "converted:lone deck");
                // Names come sorted; once the three sources and b.ppt are removed, only the files
                // the row writes remain.
                QStringList written = QDir(In).entryList(QDir::Files, QDir::Name);
                for (const char* kept : {"a.ppt", "a.pptx", "b.pptx", "b.ppt"})
                    written.removeOne(QString::fromLatin1(kept));
                EXPECT_EQ(written, c.Written);
                if (c.Overwrite == "False") {
                    // a.ppt targets a.pptx, which exists, so its conversion is written aside as
                    // "-corvo-a.pptx", and a.pptx's one as "-corvo-a.ppt".
                    EXPECT_EQ(KxTest::ReadBytes(In + "-corvo-a.pptx"), "converted:old deck");
                    EXPECT_EQ(KxTest::ReadBytes(In + "-corvo-a.ppt"), "converted:new deck");
                }
            }
        }
    }
}

TEST_F(ChainTest, SkippedFileIsASuccessThatLeavesSourceAndTargetAlone)
{
    Set(KxOpt::IsOverwrite, "skip");
    Set(KxOpt::DeleteSource, "True");
    // With a rename suffix also set, the check below shows that a skip does not rename the source
    // either.
    Set(KxOpt::RenameSource, ".done");
    Source("a.pptx", "deck");
    KxTest::WriteBytes(Out + "a.ppt", "earlier result");

    const ChainRun run = ScanAndRun("*.pptx");

    ASSERT_EQ(run.Batch->GetCount(), 1);
    EXPECT_EQ(run.Batch->NodeAt(0)->State, TkxNode::Success);
    // A skip leaves no result, yet the node counts as a success and is reported once.
    EXPECT_TRUE(run.Batch->NodeAt(0)->Result.isEmpty());
    EXPECT_EQ(run.Reported, std::vector<int>{0});
    EXPECT_EQ(KxTest::ReadBytes(In + "a.pptx"), "deck");
    EXPECT_FALSE(KxTest::Exists(In + "a.pptx.done"));
    EXPECT_EQ(KxTest::ReadBytes(Out + "a.ppt"), "earlier result");
}

} // namespace
