// Runs in the main window: search, convert, pause, stop, the target rules, and the batch a
// run still uses.

#include "kxWindowFixture.h"

#include "kxActionButton.h"
#include "kxBatch.h"
#include "kxRunStatus.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QTableView>

namespace {

TEST_F(WindowTest, SearchListsTheMatchingFilesInFolderOrder)
{
    // Source returns a path under the input folder. notes.txt and d.pptx do not match *.ppt and
    // must not be listed.
    const QString a = Source(QStringLiteral("a.ppt")), b = Source(QStringLiteral("B.ppt"));
    const QString c = Source(QStringLiteral("sub/c.ppt"));
    Source(QStringLiteral("notes.txt"));
    Source(QStringLiteral("d.pptx"));
    TkxFrmMain& w = WindowOn(QStringLiteral("*.ppt"));
    w.cSubdir->setChecked(true);
    w.aSearch->trigger();
    // Search runs in the background, so the test waits until the current batch sets SearchDone
    // before it reads any rows.
    ASSERT_TRUE(WaitFor([&] { return w.CurrentBatch() && w.CurrentBatch()->SearchDone.load(); }));
    ASSERT_TRUE(WaitForRows(3));
    // Folder order lists a and B before the subfolder's c. Every row starts in state 0, which the
    // export test writes as Running.
    EXPECT_EQ(RowNames(), QStringList({a, b, c}));
    EXPECT_EQ(RowStates(), QList<int32_t>({0, 0, 0}));
    EXPECT_EQ(w.RunState(), TkxFrmMain::TRunState::Idle) << "Search converts nothing";

    // Without subfolders the search stays in the source folder; a new search clears the list.
    w.cSubdir->setChecked(false);
    w.aSearch->trigger();
    ASSERT_TRUE(WaitFor([&] { return w.CurrentBatch()->SearchDone.load(); }));
    // DrainReports applies the queued row reports now, because only SearchDone was waited for and
    // rows reach the model through its queue.
    w.Model->DrainReports();
    EXPECT_EQ(RowNames(), QStringList({a, b}));
}

TEST_F(WindowTest, AnAddressSourceIsOneRecordAndCapitalsAreSearchedAsAPath)
{
    TkxFrmMain& w = Window();
    w.eTarget->setText(Out);
    // A lowercase address scheme becomes a single record at once, with no background wait, and the
    // target box keeps its text.
    w.eSource->setText(QStringLiteral("http://example.org/deck.pptx"));
    w.aSearch->trigger();
    EXPECT_EQ(RowNames(), QStringList{QStringLiteral("http://example.org/deck.pptx")});
    EXPECT_EQ(w.eTarget->text(), Out);

    // With the scheme in capitals, the text is searched as a file path, and that path matches
    // nothing.
    w.eSource->setText(QStringLiteral("HTTP://example.org/deck.pptx"));
    w.aSearch->trigger();
    ASSERT_TRUE(WaitFor([&] { return w.CurrentBatch()->SearchDone.load(); }));
    EXPECT_EQ(RowNames(), QStringList());

    // With no source there is nothing to search: the box gets the focus, nothing changes.
    w.eSource->clear();
    // With an empty source no new batch is made, so the current batch pointer must stay the same.
    const auto batch = w.CurrentBatch();
    w.aSearch->trigger();
    EXPECT_EQ(w.CurrentBatch(), batch);
}

TEST_F(WindowTest, ConvertTurnsEveryRowIntoItsFinalPictureAndResult)
{
    const QString a = Source(QStringLiteral("a.pptx")), b = Source(QStringLiteral("b.ppt"));
    const QString bad = Source(QStringLiteral("bad.pptx"));
    // A folder named bad.ppt sits where bad.pptx's output would go, which forces the third row to
    // fail.
    QDir().mkpath(Out + QStringLiteral("bad.ppt")); // a folder where the target must go
    TkxFrmMain& w = WindowOn(QStringLiteral("*.ppt*"));
    const int runs = Counter(QStringLiteral("C")), files = Counter(QStringLiteral("A"));
    w.aConvert->trigger();
    ASSERT_TRUE(WaitForRunsEnded(1));
    EXPECT_EQ(RowNames(), QStringList({a, b, bad}));
    // The two written files end in state 1, and the one with a blocked target ends in state 2.
    EXPECT_EQ(RowStates(), QList<int32_t>({1, 1, 2}));
    // The test convertor swaps the extension, so a.pptx becomes a.ppt and b.ppt becomes b.pptx,
    // and it writes the fixed content checked below.
    EXPECT_EQ(w.Model->RowResult(0), Out + QStringLiteral("a.ppt"));
    EXPECT_EQ(w.Model->RowResult(1), Out + QStringLiteral("b.pptx"));
    EXPECT_TRUE(w.Model->RowResult(2).startsWith(QStringLiteral("cannot write")));
    EXPECT_EQ(KxTest::ReadBytes(Out + QStringLiteral("a.ppt")), QByteArray("converted:deck"));

    // Back to idle, with the run's totals counted and the failure reported.
    EXPECT_EQ(w.RunState(), TkxFrmMain::TRunState::Idle);
    EXPECT_EQ(w.bCreate->text(), QStringLiteral("&Convert"));
    EXPECT_FALSE(w.bSearchConvert->isVisible());
    EXPECT_TRUE(w.aSearch->isEnabled());
    EXPECT_EQ(Counter(QStringLiteral("C")), runs + 1);
    // Counter "A" rises by one per row, three here. "S" and "F" end at 2 and 1, matching the rows
    // in states 1 and 2.
    EXPECT_EQ(Counter(QStringLiteral("A")), files + 3);
    EXPECT_EQ(Counter(QStringLiteral("S")), 2);
    EXPECT_EQ(Counter(QStringLiteral("F")), 1);
    // The failure leads to exactly one shell open, and its query carries the error text.
    const QStringList opened = KxTest::WaitForLines(Opened, 1);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].contains(QStringLiteral("a=err&e=cannot write")))
        << opened[0].toStdString();
}

TEST_F(WindowTest, FailureMessagesAreReportedOnceEachWithQuestionMarksEscaped)
{
    Source(QStringLiteral("x.pptx"));
    Source(QStringLiteral("y.pptx"));
    // BeforeConvert is set to a no-op, so nothing holds or delays this run's files.
    TestConvertor::BeforeConvert = [](TkxNode*) {};
    TkxFrmMain& w = WindowOn(QStringLiteral("*.pptx"));
    // Both files fail with one message that holds a question mark.
    Project->ConvertorClass = [](std::shared_ptr<TkxBatch> batch, int count, TkxNodeEvent done) {
        struct Failing : TestConvertor {
            using TestConvertor::TestConvertor;
            void Convert(TkxBatch* b, TkxNode* node) override
            {
                node->Result = QStringLiteral("Why?");
                node->State = TkxNode::Failure;
                // Each failure is also added to the batch; two identical messages still yield a
                // single report.
                b->AddFailure(node->Result);
            }
        };
        return std::make_shared<Failing>(std::move(batch), count, std::move(done));
    };
    w.aConvert->trigger();
    ASSERT_TRUE(WaitForRunsEnded(1));
    EXPECT_EQ(RowStates(), QList<int32_t>({2, 2}));
    const QStringList opened = KxTest::WaitForLines(Opened, 1);
    ASSERT_EQ(opened.size(), 1);
    // The question mark in the message is percent-encoded as %3F in the report's query.
    EXPECT_TRUE(opened[0].contains(QStringLiteral("a=err&e=Why%3F&p=corvo")))
        << opened[0].toStdString();
}

TEST_F(WindowTest, DuringARunStopTakesTheHiddenStartButtonAndConvertReadsPause)
{
    Source(QStringLiteral("a.ppt"));
    TkxFrmMain& w = WindowOn(QStringLiteral("*.ppt"));
    // StartHeldRun starts Convert with the convertor held, so the run stays Running while the
    // buttons are checked.
    ASSERT_TRUE(StartHeldRun(w));
    EXPECT_EQ(w.RunState(), TkxFrmMain::TRunState::Running);
    EXPECT_EQ(w.bCreate->text(), QStringLiteral("Pause"));
    EXPECT_TRUE(w.bSearchConvert->isVisible());
    EXPECT_EQ(w.bSearchConvert->text(), QStringLiteral("Sto&p"));
    EXPECT_FALSE(w.aConvert->isEnabled());
    EXPECT_FALSE(w.aSearch->isEnabled());
    // Pause moves the run to Ending. Both run buttons stay disabled until the held file finishes.
    w.aPause->trigger();
    EXPECT_EQ(w.RunState(), TkxFrmMain::TRunState::Ending);
    EXPECT_FALSE(w.bCreate->isEnabled());
    EXPECT_FALSE(w.bSearchConvert->isEnabled());
    // Opening the hold lets the file in hand finish. The window then returns to Idle with the
    // Convert caption.
    Hold.Open();
    ASSERT_TRUE(WaitForRunsEnded(1));
    EXPECT_EQ(w.RunState(), TkxFrmMain::TRunState::Idle);
    EXPECT_EQ(w.bCreate->text(), QStringLiteral("&Convert"));
    EXPECT_TRUE(w.bCreate->isEnabled());
    EXPECT_FALSE(w.bSearchConvert->isVisible());
}

TEST_F(WindowTest, PauseThenConvertContinuesTheSameListConvertingEachFileOnce)
{
    for (const char* name : {"a.ppt", "b.ppt", "c.ppt", "d.ppt"})
        Source(QString::fromLatin1(name));
    TkxFrmMain& w = WindowOn(QStringLiteral("*.ppt"));
    ASSERT_TRUE(StartHeldRun(w));
    // The batch is kept to check that Convert after a pause continues the same batch instead of
    // making a new one.
    const auto batch = w.CurrentBatch();
    w.aPause->trigger();
    Hold.Open();
    ASSERT_TRUE(WaitForRunsEnded(1));
    EXPECT_EQ(RowStates(), QList<int32_t>({1, 0, 0, 0})) << "the file in hand is finished";

    w.aConvert->trigger();
    ASSERT_TRUE(WaitForRunsEnded(2));
    EXPECT_EQ(w.CurrentBatch(), batch) << "the paused batch goes on";
    EXPECT_EQ(RowStates(), QList<int32_t>({1, 1, 1, 1}));
    // Converted records each converted row index under the convertor's mutex. {0,1,2,3} shows that
    // row 0 was not converted again after the pause.
    std::lock_guard<std::mutex> guard(TestConvertor::Mutex);
    EXPECT_EQ(TestConvertor::Converted, std::vector<int>({0, 1, 2, 3}));
}

TEST_F(WindowTest, StopThenConvertSearchesTheSourceAgain)
{
    Source(QStringLiteral("a.ppt"));
    Source(QStringLiteral("b.ppt"));
    TkxFrmMain& w = WindowOn(QStringLiteral("*.ppt"));
    ASSERT_TRUE(StartHeldRun(w));
    // Stop sets the stopped-by-user flag at once, before the held file has finished.
    w.aStop->trigger();
    EXPECT_TRUE(w.IsStoppedByUser());
    Hold.Open();
    ASSERT_TRUE(WaitForRunsEnded(1));
    EXPECT_EQ(RowStates(), QList<int32_t>({1, 0}));
    // Unlike a pause, a stop lets the batch go, so the next Convert searches afresh and picks up
    // the new c.ppt.
    EXPECT_FALSE(w.CurrentBatch()) << "a stopped batch is let go";

    const QString c = Source(QStringLiteral("c.ppt"));
    w.aConvert->trigger();
    ASSERT_TRUE(WaitForRunsEnded(2));
    EXPECT_EQ(RowNames(), QStringList({In + "a.ppt", In + "b.ppt", c}));
    EXPECT_EQ(RowStates(), QList<int32_t>({1, 1, 1}));

    // After a complete run, Convert searches again as well.
    w.aConvert->trigger();
    ASSERT_TRUE(WaitForRunsEnded(3));
    EXPECT_EQ(RowStates(), QList<int32_t>({1, 1, 1}));
    std::lock_guard<std::mutex> guard(TestConvertor::Mutex);
    // There are seven conversions in all. One came before the stop, three came after the fresh
    // search (a again), and three more came because a complete run also searches again.
    EXPECT_EQ(TestConvertor::Converted.size(), 1u + 3u + 3u);
}

TEST_F(WindowTest, ASearchThatCannotStartLeavesNothingWaitingForIt)
{
    TkxFrmMain& w = WindowOn(QString());
    // The source names, after "@", a list file that does not exist, so the search cannot start.
    w.eSource->setText(QStringLiteral("@") + In + QStringLiteral("missing.list"));
    const int errors = Counter(QStringLiteral("E"));
    w.aSearch->trigger();
    // Error counter "E" rises by one at once, and the status settles on "0 files found".
    EXPECT_EQ(Counter(QStringLiteral("E")), errors + 1);
    EXPECT_TRUE(WaitFor([&] { return w.Status->Text() == QStringLiteral("0 files found"); }))
        << w.Status->Text().toStdString();

    // Convert searches again, names the error again and starts no run that would wait forever.
    w.aConvert->trigger();
    // Convert repeats the failed search and reports its error again. It then stays Idle with
    // Convert enabled, since no search is pending to finish.
    EXPECT_EQ(Counter(QStringLiteral("E")), errors + 2);
    EXPECT_EQ(w.RunState(), TkxFrmMain::TRunState::Idle);
    EXPECT_TRUE(w.aConvert->isEnabled());
}

TEST_F(WindowTest, TargetsAreCutBackToAFolder)
{
    const QString existing = Out + QStringLiteral("report.ppt");
    KxTest::WriteBytes(existing, "old");
    struct Case {
        QString Target, Expected;
    };
    // Each target is cut back to its folder part. A wildcard name, an existing file, or wildcards
    // in a middle segment give Out; a new folder path is kept as written; a bare mask gives an
    // empty string; "/" and empty stay as they are.
    const Case cases[] = {
        {Out + QStringLiteral("*.ppt"), Out},
        {existing, Out},
        {existing + u'/', Out},
        {Out + QStringLiteral("a?c/x*/"), Out},
        {Out + QStringLiteral("new/sub"), Out + QStringLiteral("new/sub")},
        {Out, Out},
        {QStringLiteral("*.ppt"), QString()},
        {QStringLiteral("/"), QStringLiteral("/")},
        {QString(), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TkxFrmMain::NormalizeTarget(c.Target), c.Expected) << c.Target.toStdString();
}

TEST_F(WindowTest, ConvertShowsTheTargetWithItsTrailingSlashAndCreatesIt)
{
    Source(QStringLiteral("a.ppt"));
    TkxFrmMain& w = Window();
    w.eSource->setText(In + QStringLiteral("*.ppt"));
    // The box drops the mask and keeps made/here/ with its trailing slash. The run creates these
    // folders, since a.pptx appears under them.
    w.eTarget->setText(Out + QStringLiteral("made/here/*.pptx"));
    w.aConvert->trigger();
    EXPECT_EQ(w.eTarget->text(), Out + QStringLiteral("made/here/"));
    ASSERT_TRUE(WaitForRunsEnded(1));
    EXPECT_TRUE(KxTest::Exists(Out + QStringLiteral("made/here/a.pptx")));
    EXPECT_EQ(Project->GetTarget(), Out + QStringLiteral("made/here/"))
        << "the run stores what the window shows";

    // An empty target starts nothing.
    w.eTarget->setText(QStringLiteral("*.ppt"));
    // "*.ppt" normalizes to empty, so Convert clears the box and starts no run, and counter "C"
    // does not move.
    const int runs = Counter(QStringLiteral("C"));
    w.aConvert->trigger();
    EXPECT_TRUE(w.eTarget->text().isEmpty());
    EXPECT_EQ(w.RunState(), TkxFrmMain::TRunState::Idle);
    EXPECT_EQ(Counter(QStringLiteral("C")), runs);
}

TEST_F(WindowTest, ReplacingTheListDuringARunLeavesTheRunItsBatch)
{
    for (const char* name : {"a.ppt", "b.ppt", "c.ppt"})
        Source(QString::fromLatin1(name));
    const QString other = Source(QStringLiteral("other/x.pptx"));
    TkxFrmMain& w = WindowOn(QStringLiteral("*.ppt"));
    ASSERT_TRUE(StartHeldRun(w));
    // A weak pointer watches the running batch without keeping it alive, so if it has not expired
    // after the drop, the run is what holds it.
    std::weak_ptr<TkxBatch> running = w.CurrentBatch();
    // Dropping a file on the list makes a new batch for the list while the old run goes on.
    Drop(w.lViewer->viewport(), {other});
    EXPECT_FALSE(running.expired()) << "the convertors still use it";
    Hold.Open();
    ASSERT_TRUE(WaitForRunsEnded(1));
    // After the old run ends, only the dropped file shows, in state 0. The old batch still
    // converted its three files, so "A" is 3.
    EXPECT_EQ(RowNames(), QStringList{other}) << "rows of the old batch no longer show";
    EXPECT_EQ(RowStates(), QList<int32_t>{0});
    EXPECT_TRUE(KxTest::Exists(Out + QStringLiteral("c.pptx"))) << "the old run went to its end";
    EXPECT_EQ(Counter(QStringLiteral("A")), 3);

    // Convert now runs the new list's single row.
    w.aConvert->trigger();
    ASSERT_TRUE(WaitForRunsEnded(2));
    EXPECT_EQ(RowStates(), QList<int32_t>{1});
}

TEST_F(WindowTest, ClosingDuringARunWaitsForTheConvertorsToEnd)
{
    for (const char* name : {"a.ppt", "b.ppt", "c.ppt"})
        Source(QString::fromLatin1(name));
    TkxFrmMain& w = WindowOn(QStringLiteral("*.ppt"));
    ASSERT_TRUE(StartHeldRun(w));
    // Close is refused while convertors run: the window stays visible and the run moves to Ending.
    // The window hides itself once the held file finishes.
    w.close();
    EXPECT_TRUE(w.isVisible()) << "the batch is still in use";
    EXPECT_EQ(w.RunState(), TkxFrmMain::TRunState::Ending);
    Hold.Open();
    ASSERT_TRUE(WaitFor([&] { return !w.isVisible(); }));
    // Only the file in hand was converted; the other two stayed in state 0.
    EXPECT_EQ(RowStates(), QList<int32_t>({1, 0, 0})) << "no file is taken after the close";
    EXPECT_FALSE(w.DaemonWaiting());
}

} // namespace

namespace {

TEST_F(WindowTest, FolderAndFileButtonsFillTheBoxesAndTheList)
{
    const QString a = Source(QStringLiteral("a.ppt")), b = Source(QStringLiteral("b.pptx"));
    TkxFrmMain& w = Window();

    // Folder: the chosen folder with the source mask, and the same folder as a missing target.
    Answers.push_back(QStringList{In + QStringLiteral("deep")});
    w.eSource->setText(QStringLiteral("/old/place/*.pptx"));
    // Answers queues each dialog's reply, and Requests records what was asked. The folder dialog
    // starts in the folder part of the source text, and the chosen folder also fills the empty
    // target box.
    w.bSource->click();
    EXPECT_EQ(Requests.back().DialogKind, TkxDialogRequest::Folder);
    EXPECT_EQ(Requests.back().InitialFolder, QStringLiteral("/old/place/"));
    EXPECT_EQ(w.eSource->text(), In + QStringLiteral("deep/*.ppt"));
    EXPECT_EQ(w.eTarget->text(), In + QStringLiteral("deep/"));

    // Files: several chosen files become the list; the source box keeps its text.
    Answers.push_back(QStringList{a, b});
    // Double-clicking the source box opens a several-file dialog named with the "*.ppt" mask. The
    // chosen files become the rows, while the box keeps its text.
    QTest::mouseDClick(w.eSource, Qt::LeftButton);
    EXPECT_EQ(Requests.back().DialogKind, TkxDialogRequest::Open);
    EXPECT_TRUE(Requests.back().Several);
    EXPECT_EQ(Requests.back().InitialName, QStringLiteral("*.ppt"));
    EXPECT_EQ(RowNames(), QStringList({a, b}));
    EXPECT_EQ(w.eSource->text(), In + QStringLiteral("deep/*.ppt"));
    // One chosen file also becomes the source text; a cancel changes nothing.
    Answers.push_back(QStringList{b});
    // A single chosen file is also written into the source box.
    w.bSourceFile->click();
    EXPECT_EQ(w.eSource->text(), b);
    EXPECT_EQ(RowNames(), QStringList{b});
    // With no answer queued the dialog returns nothing, and the list stays as it was.
    w.bSourceFile->click();
    EXPECT_EQ(RowNames(), QStringList{b});

    // Target: the chosen folder with its trailing "/"; a cancel on an empty box leaves "/".
    Answers.push_back(QStringList{Out + QStringLiteral("x")});
    // Double-clicking the target box picks a folder, which is shown with a trailing slash.
    QTest::mouseDClick(w.eTarget, Qt::LeftButton);
    EXPECT_EQ(w.eTarget->text(), Out + QStringLiteral("x/"));
    w.eTarget->clear();
    // With no answer queued and the box empty, the box ends up holding "/".
    w.bTarget->click();
    EXPECT_EQ(w.eTarget->text(), QStringLiteral("/"));
}

} // namespace

namespace {

TEST_F(WindowTest, ARunEndsOnceEveryConvertorOfTheChainHasEnded)
{
    Source(QStringLiteral("a.ppt"));
    Source(QStringLiteral("b.ppt"));
    TkxFrmMain& w = WindowOn(QStringLiteral("*.ppt"));
    // No convertor at all is asked for, and more than the chain may hold.
    for (const char* threads : {"0", "-3", "1000"}) {
        // ThreadsCount values of 0, -3 and 1000 each still start a run. The run reaches Idle only
        // after every convertor it started has ended.
        Project->Options.SetValue(KxOpt::ThreadsCount, QString::fromLatin1(threads));
        const int ended = RunsEnded;
        Hold.Close();
        w.aConvert->trigger();
        // The hold is closed before Convert, so at least one convertor waits and the Running state
        // can be observed.
        ASSERT_TRUE(WaitFor([&] { return Hold.WaitingCount() >= 1; })) << threads;
        EXPECT_EQ(w.RunState(), TkxFrmMain::TRunState::Running) << threads;
        EXPECT_FALSE(w.aConvert->isEnabled());
        Hold.Open();
        // RunsEnded is read before each run, so the wait targets exactly the next end.
        ASSERT_TRUE(WaitForRunsEnded(ended + 1)) << threads;
        EXPECT_EQ(w.RunState(), TkxFrmMain::TRunState::Idle);
        EXPECT_EQ(RowStates(), QList<int32_t>({1, 1})) << threads;
    }
}

} // namespace
