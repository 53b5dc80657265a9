// The run object: what it reports and in which order, abort, the journal, the error report and
// the failure list.

#include "kxRun.h"
#include "kxBatch.h"
#include "kxConvertorFixture.h"
#include "kxNode.h"
#include "kxRunListener.h"

#include <QSet>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

// Records every report with the thread-safe minimum.
class Recorder : public TkxRunListener {
public:
    // Worker threads call these reports, so each one records under the mutex.
    void FileAdded(const TkxNode& node, int32_t count) override
    {
        std::lock_guard guard(Mutex);
        Events << QStringLiteral("added %1 %2").arg(node.Index).arg(count);
    }
    void FileStarted(const TkxNode& node) override
    {
        std::lock_guard guard(Mutex);
        Events << QStringLiteral("started %1").arg(node.Index);
    }
    void FileFinished(const TkxNode& node) override
    {
        std::lock_guard guard(Mutex);
        Events << QStringLiteral("finished %1 %2").arg(node.Index).arg(node.State);
    }
    void ScanDone(int32_t count) override
    {
        std::lock_guard guard(Mutex);
        Events << QStringLiteral("scan %1").arg(count);
    }
    void RunEnded(const TkxRun& run) override
    {
        std::lock_guard guard(Mutex);
        Events << QStringLiteral("ended %1").arg(run.FilesFinished());
    }
    // Returns a copy taken under the lock, so a test can read it while workers still report.
    QStringList Taken()
    {
        std::lock_guard guard(Mutex);
        return Events;
    }

private:
    std::mutex Mutex;
    QStringList Events;
};

class RunTest : public ConvertorTest {};

// Six files on three threads must each be added, started and finished exactly once, with one scan
// report and the run's end as the very last event.
TEST_F(RunTest, ReportsEveryFileOnceAndTheEndLast)
{
    for (int i = 0; i < 6; ++i)
        Source(QStringLiteral("d%1.pptx").arg(i));
    Set(KxOpt::ThreadsCount, QStringLiteral("3"));
    auto recorder = std::make_shared<Recorder>();
    TkxRun run(recorder);
    run.StartSearch(In + QStringLiteral("*.pptx"), Out, false);
    run.Wait();
    ASSERT_TRUE(run.HasEnded());

    const QStringList events = recorder->Taken();
    // Three reports per file (added, started, finished) plus one scan and one end: 6 * 3 + 2 = 20.
    ASSERT_EQ(events.size(), 6 * 3 + 2) << events.join(u'|').toStdString();
    EXPECT_EQ(events.last(), QStringLiteral("ended 6")) << "the end comes after every report";
    EXPECT_EQ(events.filter(QStringLiteral("scan ")), QStringList{QStringLiteral("scan 6")});
    for (int i = 0; i < 6; ++i) {
        // The add report carries the file's index and the count so far, so file i is reported with
        // i + 1.
        const qsizetype added = events.indexOf(QStringLiteral("added %1 %2").arg(i).arg(i + 1));
        const qsizetype started = events.indexOf(QStringLiteral("started %1").arg(i));
        const qsizetype finished = events.indexOf(QStringLiteral("finished %1 1").arg(i));
        // A worker may take a file before its add report is out; each report comes once.
        ASSERT_GE(added, 0) << i;
        EXPECT_LT(started, finished) << i;
    }
    EXPECT_EQ(run.Batch()->SuccessCount(), 6);
}

TEST_F(RunTest, ABatchSearchedBeforeAnyRunReportsItsFilesAndThenItsEnd)
{
    for (int i = 0; i < 3; ++i)
        Source(QStringLiteral("d%1.pptx").arg(i));
    auto recorder = std::make_shared<Recorder>();
    auto batch = std::make_shared<TkxBatch>();
    // Hooks the recorder to a batch searched without any run, so the search alone must report its
    // files and its scan end.
    TkxRun::ReportSearch(*batch, recorder);
    batch->StartSearch(In + QStringLiteral("*.pptx"), Out, false);
    batch->WaitForSearch();
    // The end comes from the thread that added the files, after the last of them.
    EXPECT_EQ(recorder->Taken(),
              QStringList({QStringLiteral("added 0 1"), QStringLiteral("added 1 2"),
                           QStringLiteral("added 2 3"), QStringLiteral("scan 3")}));

    // A run on the searched batch reports the end again, as its own, before its own end.
    TkxRun run(recorder);
    run.Start(batch, Out);
    run.Wait();
    // Skips the four events of the search, keeping only what the run reported.
    const QStringList events = recorder->Taken().mid(4);
    EXPECT_EQ(events.filter(QStringLiteral("scan ")), QStringList{QStringLiteral("scan 3")});
    EXPECT_EQ(events.last(), QStringLiteral("ended 3"));
}

TEST_F(RunTest, AbortStartsNoFurtherFileAndFailsTheFilesInHand)
{
    for (int i = 0; i < 8; ++i)
        Source(QStringLiteral("d%1.pptx").arg(i));
    Set(KxOpt::ThreadsCount, QStringLiteral("2"));
    std::mutex mutex;
    std::condition_variable signal;
    int inHand = 0;
    bool release = false;
    // The files in hand fail once the run is aborted, as an office that was stopped fails.
    TestConvertor::BeforeConvert = [&](TkxNode*) {
        std::unique_lock lock(mutex);
        ++inHand;
        signal.notify_all();
        signal.wait(lock, [&] { return release; });
    };
    // The convertor class fails a file that succeeded after an abort. In the end the test still
    // expects the run's RunStopped text on those files, not the convertor's own message.
    Project->ConvertorClass = [](std::shared_ptr<TkxBatch> batch, int count, TkxNodeEvent done) {
        struct Stopped : TestConvertor {
            using TestConvertor::TestConvertor;
            void Convert(TkxBatch* b, TkxNode* node) override
            {
                TestConvertor::Convert(b, node);
                if (IsAborted() && node->State == TkxNode::Success) {
                    node->State = TkxNode::Failure;
                    node->Result = QStringLiteral("The office process ended");
                    b->AddFailure(node->Result);
                }
            }
        };
        return std::make_shared<Stopped>(std::move(batch), count, std::move(done));
    };
    auto recorder = std::make_shared<Recorder>();
    TkxRun run(recorder);
    run.StartSearch(In + QStringLiteral("*.pptx"), Out, false);
    {
        std::unique_lock lock(mutex);
        // The 20-second limit makes a hang fail the test instead of blocking it; two files in hand
        // means both threads are busy.
        ASSERT_TRUE(signal.wait_for(lock, std::chrono::seconds(20), [&] { return inHand == 2; }));
    }
    run.Abort();
    {
        // The flag is set under the lock so that waiting workers cannot miss it before the notify.
        std::lock_guard lock(mutex);
        release = true;
    }
    signal.notify_all();
    run.Wait();

    const QStringList finished = recorder->Taken().filter(QStringLiteral("finished "));
    EXPECT_EQ(finished.size(), 2) << "no file starts after the abort";
    EXPECT_EQ(inHand, 2);
    int stopped = 0;
    // The two files in hand fail with RunStopped; every other file was never started and stays
    // Running.
    for (int i = 0; i < run.Batch()->GetCount(); ++i) {
        const TkxNode* node = run.Batch()->NodeAt(i);
        if (node->State == TkxNode::Failure) {
            EXPECT_EQ(node->Result, KxConvertorText::RunStopped);
            ++stopped;
        } else {
            EXPECT_EQ(node->State, TkxNode::Running) << "never started: " << i;
        }
    }
    EXPECT_EQ(stopped, 2);
    EXPECT_TRUE(run.Batch()->Failures().AllLines().contains(KxConvertorText::RunStopped));
}

TEST_F(RunTest, AnAbortBeforeTheStartConvertsNothing)
{
    Source(QStringLiteral("a.pptx"));
    auto recorder = std::make_shared<Recorder>();
    TkxRun run(recorder);
    // Aborting before the start must already hold: the search may run, but no file starts and the
    // convertor converts nothing.
    run.Abort();
    run.StartSearch(In + QStringLiteral("*.pptx"), Out, false);
    run.Wait();
    EXPECT_TRUE(recorder->Taken().filter(QStringLiteral("started")).isEmpty());
    EXPECT_TRUE(TestConvertor::Converted.empty());
}

TEST_F(RunTest, TheJournalStartsFreshAndAContinuedRunAppends)
{
    Source(QStringLiteral("a.pptx"));
    Source(QStringLiteral("b.pptx"));
    const QString log = Temp.Path() + QStringLiteral("run.log");
    KxTest::WriteBytes(log, "an older run's line\r\n");
    Set(KxOpt::ThreadsCount, QStringLiteral("1"));
    // The first run stops after its first file, as a Pause does; the second continues it.
    auto batch = std::make_shared<TkxBatch>();
    batch->StartSearch(In + QStringLiteral("*.pptx"), Out, false);
    {
        // A run may have no listener.
        TkxRun first(nullptr);
        // The third argument false starts the journal fresh, dropping the older run's line.
        first.KeepJournal(log, TkxRun::TLogForm::Window, false);
        // Requesting a pause as the first file begins lets only that file finish in the first run.
        TestConvertor::BeforeConvert = [&first](TkxNode*) { first.RequestPause(); };
        first.Start(batch, Out);
        first.Wait();
    }
    EXPECT_EQ(KxTest::ReadBytes(log),
              QStringLiteral("[Success] => %1a.pptx => %2a.ppt\r\n").arg(In, Out).toUtf8());
    TestConvertor::BeforeConvert = nullptr;
    TkxRun second(nullptr);
    // The third argument true appends, so the continued run's line follows the first.
    second.KeepJournal(log, TkxRun::TLogForm::Window, true);
    second.Start(batch, Out);
    second.Wait();
    EXPECT_EQ(KxTest::ReadBytes(log),
              QStringLiteral("[Success] => %1a.pptx => %2a.ppt\r\n[Success] => %1b.pptx => "
                             "%2b.ppt\r\n")
                  .arg(In, Out)
                  .toUtf8());
}

TEST(RunErrorReport, TheFailuresAreCutAtTwoThousandCharacters)
{
    OptionList failures;
    for (int i = 0; i < 500; ++i)
        failures.Add(QStringLiteral("Failure number %1 of many").arg(i));
    // The action is "err&e=" followed by the failures' comma text, cut to 2000 characters with
    // "..." added; 500 lines are far longer than that.
    const QString action = TkxRun::ErrorReportAction(failures);
    ASSERT_TRUE(action.startsWith(QStringLiteral("err&e=")));
    const QString text = action.mid(6);
    EXPECT_EQ(text, failures.CommaText().left(2000) + QStringLiteral("..."));

    // A cut never splits a character, and short reports stay whole.
    OptionList wide;
    // The emoji takes code units 1999 and 2000, so a cut at 2000 would split it; the cut falls
    // back to 1999.
    wide.Add(QString(1999, u'a') + QStringLiteral("😀b"));
    EXPECT_EQ(TkxRun::ErrorReportAction(wide),
              QStringLiteral("err&e=") + QString(1999, u'a') + QStringLiteral("..."));
    OptionList one;
    one.Add(QStringLiteral("Why?"));
    // A short report stays whole with no "...", and its "?" is percent-encoded.
    EXPECT_EQ(TkxRun::ErrorReportAction(one), QStringLiteral("err&e=Why%3F"));
}

TEST(BatchFailures, ManyDistinctMessagesAreKeptOnceEachInOrder)
{
    TkxBatch batch;
    const int n = 20000;
    // 20000 distinct failures check that keeping each message once still holds at that size.
    for (int i = 0; i < n; ++i)
        batch.AddFailure(QStringLiteral("Failure %1 at /some/folder/deck.pptx").arg(i));
    // Matches failure 7 when case is ignored, so it is not kept a second time.
    batch.AddFailure(QStringLiteral("FAILURE 7 AT /SOME/FOLDER/DECK.PPTX"));
    batch.AddFailure(QStringLiteral("Übel"));
    // Matches "Übel" when case is ignored beyond ASCII letters too.
    batch.AddFailure(QStringLiteral("ÜBEL"));
    const OptionList failures = batch.Failures();
    ASSERT_EQ(failures.Count(), n + 1);
    EXPECT_EQ(failures.Line(7), QStringLiteral("Failure 7 at /some/folder/deck.pptx"));
    EXPECT_EQ(failures.Line(n), QStringLiteral("Übel"));
    // The list holds n + 1 distinct lines, while FailureCount counts all n + 3 additions, repeats
    // included.
    EXPECT_EQ(batch.FailureCount(), n + 3);
}

} // namespace
