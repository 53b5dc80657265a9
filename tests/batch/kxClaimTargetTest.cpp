#include "kxBatchFixture.h"

using ClaimTargetTest = BatchTest;

// Two sources of one run that would write the same target: the second one is refused.
TEST_F(ClaimTargetTest, OneTargetPerRun)
{
    TkxBatch batch;
    batch.AddFile(Root() + "sub1/a.pptx");
    batch.AddFileAndFinish(Root() + "sub2/a.pptx");
    const TkxNode* first = batch.NodeAt(0);
    const TkxNode* second = batch.NodeAt(1);
    MakeDir("out");
    EXPECT_TRUE(batch.ClaimTarget(Root() + "out/a.ppt", first));
    EXPECT_TRUE(batch.ClaimTarget(Root() + "out/a.ppt", first)); // asking again changes nothing
    EXPECT_FALSE(batch.ClaimTarget(Root() + "out/a.ppt", second));
    EXPECT_FALSE(batch.ClaimTarget(Root() + "out/./a.ppt", second));
    EXPECT_FALSE(batch.ClaimTarget(Root() + "out//a.ppt", second));
    EXPECT_FALSE(batch.ClaimTarget(Root() + "out/x/../a.ppt", second));
    Link(Root() + "out", "out-link");
    EXPECT_FALSE(batch.ClaimTarget(Root() + "out-link/a.ppt", second));
    EXPECT_TRUE(batch.ClaimTarget(Root() + "out/A.ppt", second)); // another file here
    EXPECT_FALSE(batch.ClaimTarget(QString(), second));
}

// A target is never a file that is a source of this run, however its path is written.
TEST_F(ClaimTargetTest, SourcesOfTheRunAreNeverTargets)
{
    Touch("in/a.ppt");
    Touch("in/a.pptx");
    Link(Root() + "in", "in-link");
    TkxBatch batch;
    batch.StartSearch(Root() + "in/*.ppt*", QString(), false);
    batch.WaitForSearch();
    ASSERT_EQ(Names(batch), QStringList({"in/a.ppt", "in/a.pptx"}));
    const TkxNode* ppt = batch.NodeAt(0);
    const TkxNode* pptx = batch.NodeAt(1);
    // Converted side by side into their own folder, each would replace the other's source.
    EXPECT_FALSE(batch.ClaimTarget(Root() + "in/a.pptx", ppt));
    EXPECT_FALSE(batch.ClaimTarget(Root() + "in/a.ppt", pptx));
    EXPECT_FALSE(batch.ClaimTarget(Root() + "in-link/a.ppt", pptx));
    EXPECT_FALSE(batch.ClaimTarget(Root() + "in/../in/a.ppt", pptx));
}

// Files the scan has not reached yet count as sources too, when it would queue them.
TEST_F(ClaimTargetTest, FilesTheScanWouldQueue)
{
    for (const char* f : {"in/a.ppt", "in/b.ppt", "in/c.txt", "in/sub/d.ppt", "in/.h/e.ppt",
                          "in/sub/.f.ppt", "in/~$g.ppt", "elsewhere/h.ppt"})
        Touch(QString::fromLatin1(f));
    struct Case {
        bool Recurse;
        bool SkipHidden;
        QString Target;
        bool Expected;
    };
    const std::vector<Case> cases = {
        {false, false, "in/b.ppt", false},
        {false, false, "in/c.txt", true},     // the mask refuses it
        {false, false, "in/new.ppt", true},   // not there (yet): the scan will not queue it
        {false, false, "in/sub/d.ppt", true}, // below, but no subfolders
        {true, false, "in/sub/d.ppt", false},
        {true, false, "in/.h/e.ppt", true}, // hidden folders are never entered
        {true, false, "in/sub/.f.ppt", false},
        {true, true, "in/sub/.f.ppt", true},
        {true, false, "in/~$g.ppt", true}, // lock files are never queued
        {true, false, "elsewhere/h.ppt", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Target.toStdString() + (c.Recurse ? " recursive" : "") +
                     (c.SkipHidden ? " skip-hidden" : ""));
        SetOption(KxOpt::SkipHidden, c.SkipHidden ? "True" : "False");
        TkxBatch batch;
        // Only the first file is queued: the scan stops there, the rest is still to come.
        batch.OnNodeAdded = [](TkxBatch* b, TkxNode*) { b->RequestTerminate(); };
        batch.StartSearch(Root() + "in/*.ppt", QString(), c.Recurse);
        batch.WaitForSearch();
        ASSERT_EQ(Names(batch), QStringList({"in/a.ppt"}));
        EXPECT_EQ(batch.ClaimTarget(Root() + c.Target, batch.NodeAt(0)), c.Expected);
    }
}

// A file this run writes is an output: neither the owner nor the scan queues it afterwards.
TEST_F(ClaimTargetTest, ClaimedTargetsAreNeverQueued)
{
    Touch("in/a.pptx");
    TkxBatch batch;
    const TkxNode* none = nullptr;
    ASSERT_TRUE(batch.ClaimTarget(Root() + "in/a.ppt", none));
    ASSERT_TRUE(batch.ClaimTarget(Root() + "in/z.ppt", none));
    Touch("in/a.ppt"); // written by a worker while the scan has yet to list the folder
    Touch("in/z.ppt");
    batch.AddFile(Root() + "in/z.ppt");
    batch.StartSearch(Root() + "in/*.ppt*", QString(), false);
    batch.WaitForSearch();
    EXPECT_EQ(Names(batch), QStringList({"in/a.pptx"}));
}
