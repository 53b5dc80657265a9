/*
 * Tests of TkxBatch as a queue fed either by the scan that StartSearch starts or by the owner
 * through AddFile and AddFileAndFinish. Worker threads pull nodes with NextNode until it returns
 * null, which follows once the search is done and every node has been handed out. Further tests
 * cover the success and failure counts, the list of distinct failures, Clear, a repeated
 * StartSearch, creation of the target folder and destruction during a scan.
 */
#include "kxBatchFixture.h"

#include <condition_variable>
#include <mutex>
#include <thread>

using BatchQueueTest = BatchTest;

TEST_F(BatchQueueTest, EmptyScanEndsAtOnce)
{
    MakeDir("empty");
    TkxBatch batch;
    // A mask that matches nothing: the search ends with no node, so each of the four workers must
    // get null and return rather than wait forever.
    batch.StartSearch(Root() + "empty/*.ppt", QString(), true);
    std::vector<std::thread> workers;
    // Atomic because all four workers may increment it at once.
    std::atomic<int> handed{0};
    for (int i = 0; i < 4; ++i)
        workers.emplace_back([&] {
            while (batch.NextNode())
                ++handed;
        });
    for (auto& w : workers)
        w.join();
    EXPECT_EQ(handed, 0);
    EXPECT_TRUE(batch.SearchDone);
    EXPECT_TRUE(batch.IsExhausted());
    EXPECT_EQ(batch.GetCount(), 0);
    EXPECT_EQ(batch.SuccessCount(), 0);
    EXPECT_EQ(batch.FailureCount(), 0);
}

// The owner's last file, added and finished while a worker waits, still reaches the worker.
TEST_F(BatchQueueTest, NodeAddedJustBeforeDoneIsHandedOut)
{
    // The race between a waiting worker and the owner's last add is repeated 200 times to make a
    // lost wake-up likely to show.
    for (int round = 0; round < 200; ++round) {
        TkxBatch batch;
        std::vector<int> got;
        std::thread worker([&] {
            while (TkxNode* node = batch.NextNode())
                got.push_back(node->Index);
        });
        batch.AddFile(QStringLiteral("/in/a%1.ppt").arg(round));
        // This adds the file and marks the search done in one step. The worker must still receive
        // index 1 before NextNode returns null.
        batch.AddFileAndFinish(QStringLiteral("/in/b%1.ppt").arg(round));
        worker.join();
        ASSERT_EQ(got, std::vector<int>({0, 1})) << "round " << round;
        EXPECT_TRUE(batch.IsExhausted());
    }
}

// Dropped files: queued in the order given, every one passing whatever "RegExt" holds.
TEST_F(BatchQueueTest, DroppedFilesKeepTheirOrderAndPassTheFilter)
{
    // A pattern that no name matches. Every dropped file is queued anyway, and the filter the
    // batch keeps stays empty.
    SetOption(KxOpt::RegExt, "^nothing-matches-this$");
    // An address, a name with no extension and a name holding a line break all pass unchanged.
    const QStringList files = {"/z/last.pptx", "/a/first.ppt", "http://host/deck.pptx",
                               "/odd/name without extension", "/x/\u00e9\n.ppt"};
    TkxBatch batch;
    std::vector<int> reported;
    batch.OnNodeAdded = [&](TkxBatch* b, TkxNode* node) {
        EXPECT_EQ(b, &batch);
        reported.push_back(node->Index);
    };
    for (const QString& f : files)
        batch.AddFileAndFinish(f);
    EXPECT_EQ(Names(batch), files);
    // OnNodeAdded fires once for each node, in the order of adding.
    EXPECT_EQ(reported, std::vector<int>({0, 1, 2, 3, 4}));
    EXPECT_TRUE(batch.SearchDone);
    EXPECT_TRUE(batch.RegExtFilter.isEmpty());
}

TEST_F(BatchQueueTest, DistinctFailuresBySentenceIgnoringCase)
{
    TkxBatch batch;
    // The ten failures below collapse to five lines. Repeats and case-only variants, Ä included,
    // fold into the first one. So does a later failure whose sentence before the colon was already
    // seen, as "CreateDir Failed: /y/" folds into "/x/".
    batch.AddFailure("Convert Failed!");
    batch.AddFailure("Convert Failed!");
    batch.AddFailure("convert failed!");
    batch.AddFailure("\u00c4rger");
    batch.AddFailure("\u00e4RGER");
    batch.AddFailure("CreateDir Failed: /x/");
    // One sentence with the details of many files is one failure: the first one stands for it.
    batch.AddFailure("The presentation could not be read: SfxBaseModel <file:///a.ppt> 0x507");
    batch.AddFailure("The presentation could not be read: the file is damaged");
    batch.AddFailure("The presentation could not be written: the file is damaged");
    batch.AddFailure("CreateDir Failed: /y/");
    batch.AddSuccess();
    // FailureCount counts every call, not the distinct lines.
    EXPECT_EQ(batch.FailureCount(), 10);
    EXPECT_EQ(batch.SuccessCount(), 1);
    EXPECT_EQ(batch.Failures().AllLines(),
              QStringList({"Convert Failed!", "\u00c4rger", "CreateDir Failed: /x/",
                           "The presentation could not be read: SfxBaseModel <file:///a.ppt> 0x507",
                           "The presentation could not be written: the file is damaged"}));
}

TEST_F(BatchQueueTest, ClearKeepsOnlyTheFailureList)
{
    TkxBatch batch;
    batch.AddFile("/a.ppt");
    batch.AddFileAndFinish("/b.ppt");
    ASSERT_NE(batch.NextNode(), nullptr);
    ASSERT_NE(batch.NextNode(), nullptr);
    // Both nodes are out and the search is finished, so the third call returns null instead of
    // waiting.
    ASSERT_EQ(batch.NextNode(), nullptr);
    batch.AddSuccess();
    batch.AddFailure("x");
    // Counts, queue, hand-out position and SearchDone are reset, while the failure list is kept.
    batch.Clear();
    EXPECT_EQ(batch.GetCount(), 0);
    EXPECT_EQ(batch.SuccessCount(), 0);
    EXPECT_EQ(batch.FailureCount(), 0);
    EXPECT_FALSE(batch.SearchDone);
    EXPECT_FALSE(batch.IsExhausted());
    EXPECT_EQ(batch.Failures().AllLines(), QStringList({"x"}));
    // The hand-out starts over with the next file.
    batch.AddFileAndFinish("/c.ppt");
    TkxNode* node = batch.NextNode();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->Index, 0);
    EXPECT_EQ(node->FileName, "/c.ppt");
}

TEST_F(BatchQueueTest, SecondStartSearchStartsNothing)
{
    Touch("in/a.ppt");
    TkxBatch batch;
    batch.StartSearch(Root() + "in/*.ppt", Root() + "out", false);
    batch.WaitForSearch();
    Touch("in/b.ppt");
    Touch("other/c.pptx");
    // The second call records the new source folder, mask, target and recursion but queues
    // nothing: neither c.pptx nor b.ppt, which was touched after the first scan.
    batch.StartSearch(Root() + "other/*.pptx", Root() + "out2", true);
    batch.WaitForSearch();
    EXPECT_EQ(Names(batch), QStringList({"in/a.ppt"}));
    EXPECT_EQ(batch.SourceDir, Root() + "other/");
    EXPECT_EQ(batch.Mask, "*.pptx");
    EXPECT_EQ(batch.TargetDir, Root() + "out2");
    EXPECT_TRUE(batch.Recurse);
}

TEST_F(BatchQueueTest, TargetFolderCreatedWhenMissing)
{
    Touch("in/a.ppt");
    Touch("afile");
    struct Case {
        QString Target;
        bool ExpectFolder;
    };
    // The first target is a missing nested path. The second is a file URL whose %20 becomes a
    // space. The third is an existing file, and the last lies under that file, so it cannot be
    // created. Each scan still queues a.ppt.
    const std::vector<Case> cases = {
        {Root() + "out/deeper/still", true},
        {"file://" + Root() + "url%20out", true},
        {Root() + "afile", false}, // an existing file stays a file; workers report it
        {Root() + "afile/below", false},
    };
    for (const Case& c : cases) {
        TkxBatch batch;
        batch.StartSearch(Root() + "in/*.ppt", c.Target, false);
        batch.WaitForSearch();
        EXPECT_EQ(KxPaths::DirectoryExists(TkxBatch::NormalizePath(c.Target)), c.ExpectFolder)
            << c.Target.toStdString();
        EXPECT_EQ(batch.GetCount(), 1);
    }
    EXPECT_TRUE(KxPaths::DirectoryExists(Root() + "url out"));

    // An empty target names no folder: nothing is created, nothing is raised, the scan runs.
    const QString saved = QDir::currentPath();
    // With "in" as the current folder, anything created there from an empty target would change
    // the listing compared below.
    ASSERT_TRUE(QDir::setCurrent(Root() + "in"));
    const QStringList before =
        QDir(Root() + "in").entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    TkxBatch batch;
    EXPECT_NO_THROW(batch.StartSearch(Root() + "in/*.ppt", QString(), false));
    batch.WaitForSearch();
    QDir::setCurrent(saved);
    EXPECT_EQ(batch.GetCount(), 1);
    EXPECT_TRUE(batch.TargetDir.isEmpty());
    EXPECT_EQ(QDir(Root() + "in").entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
}

// Destroying a batch mid-scan asks the scan to stop and waits for it.
TEST_F(BatchQueueTest, DestructionStopsAndJoinsTheScan)
{
    // Fifty files, named f00 to f49, so the scan is still busy when the callback blocks it.
    for (int i = 0; i < 50; ++i)
        Touch(QStringLiteral("f%1.ppt").arg(i, 2, 10, QChar(u'0')));
    std::mutex m;
    std::condition_variable cv;
    bool inCallback = false;
    std::atomic<int> calls{0};
    auto batch = std::make_unique<TkxBatch>();
    // Runs on the scan thread and holds it until destruction sets Terminated.
    batch->OnNodeAdded = [&](TkxBatch* b, TkxNode*) {
        ++calls;
        {
            std::lock_guard lock(m);
            inCallback = true;
        }
        cv.notify_all();
        // Held here until the owner has begun to destroy the batch.
        while (!b->Terminated())
            std::this_thread::yield();
    };
    batch->StartSearch(Root() + "*.ppt", QString(), false);
    {
        std::unique_lock lock(m);
        // Waits until the first node has been added, so the reset below happens mid-scan.
        cv.wait(lock, [&] { return inCallback; });
    }
    // The destructor must set Terminated before joining; otherwise the spinning callback would
    // never return and the join would hang. The stopped scan then adds no second node.
    batch.reset();
    EXPECT_EQ(calls, 1);
}
