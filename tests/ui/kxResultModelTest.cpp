// The rows follow the reports the threads post, in record order, whatever order the reports of
// different threads arrive in; reports of an older batch never reach the list.

#include "kxResultModel.h"
#include "kxImages.h"
#include "kxNames.h"

#include <QTest>

#include <gtest/gtest.h>

#include <thread>

namespace {

// Builds a report that a record was found at Index in the given batch. Fields it does not set keep
// their defaults.
TkxRowReport Added(uint64_t generation, int index, const QString& name)
{
    TkxRowReport report;
    report.ReportKind = TkxRowReport::Added;
    report.Generation = generation;
    report.Index = index;
    report.FileName = name;
    return report;
}

// Reuses Added for the batch, index and name, then switches the kind and adds the state and
// result. In these tests state 1 gives a "[Success]" line and state 2 a "[Failure]" line.
TkxRowReport Done(uint64_t generation, int index, int state, const QString& name,
                  const QString& result)
{
    TkxRowReport report = Added(generation, index, name);
    report.ReportKind = TkxRowReport::Done;
    report.State = state;
    report.Result = result;
    return report;
}

TEST(ResultModel, RowsFollowTheirRecordsAndShowTheFirstLineOfAResult)
{
    TkxResultModel model;
    // Batch 1 is current, and every report below carries generation 1, so none of them is dropped.
    model.Reset(1);
    auto& queue = *model.Queue();
    queue.Post(Added(1, 0, QStringLiteral("/in/a.pptx")));
    queue.Post(Added(1, 1, QStringLiteral("/in/b.ppt")));
    queue.Post(Added(1, 2, QStringLiteral("/in/c.ppt")));
    // A convertor can finish a record before the search thread's report of it is handled.
    queue.Post(Done(1, 3, 1, QStringLiteral("/in/d.ppt"), QStringLiteral("/out/d.pptx")));
    // The Done for index 3 was posted before its Added. Row 3 still ends as Success, so a finish
    // that comes first is held until its row exists.
    queue.Post(Added(1, 3, QStringLiteral("/in/d.ppt")));
    queue.Post(Done(1, 0, 1, QStringLiteral("/in/a.pptx"), QStringLiteral("/out/a.ppt")));
    // The result has a "\r\n" break. The log line and the result column keep only the text before
    // it, "Cannot open the file".
    queue.Post(Done(1, 1, 2, QStringLiteral("/in/b.ppt"),
                    QStringLiteral("Cannot open the file\r\nsecond line")));
    // A name with a line break, " => " and a byte that is not UTF-8 keeps its line whole.
    const QString odd = KxNames::DecodeName("/in/e\n => \xFF.ppt");
    // The expected log line writes the line break as \x0A, the ">" of " => " as \x3E and the stray
    // byte as \xFF. Only the real separators stay readable as " => ".
    queue.Post(Added(1, 4, odd));
    queue.Post(Done(1, 4, 2, odd, QStringLiteral("bad byte ") + KxNames::DecodeName("\xFF")));
    // DrainReports applies everything posted so far in one pass. The five rows come from indexes 0
    // to 4, whatever order their reports were posted in.
    model.DrainReports();

    ASSERT_EQ(model.rowCount(), 5);
    EXPECT_EQ(model.LogLines(),
              QStringList({QStringLiteral("[Success] => /in/a.pptx => /out/a.ppt"),
                           QStringLiteral("[Failure] => /in/b.ppt => Cannot open the file"),
                           QStringLiteral("[Running] => /in/c.ppt => "),
                           QStringLiteral("[Success] => /in/d.ppt => /out/d.pptx"),
                           QStringLiteral("[Failure] => /in/e\\x0A =\\x3E \\xFF.ppt => bad "
                                          "byte \\xFF")}));
    // Equal cache keys show that the row hands out the very pixmap KxImages gives for a state, not
    // a look-alike copy.
    const auto picture = [&](int row) {
        return model.data(model.index(row, TkxResultModel::StateColumn), Qt::DecorationRole)
            .value<QPixmap>()
            .cacheKey();
    };
    EXPECT_EQ(picture(0), KxImages::Image(KxImages::Success).cacheKey());
    EXPECT_EQ(picture(1), KxImages::Image(KxImages::Failure).cacheKey());
    // Row 2 had an Added but never a Started, so it still waits.
    EXPECT_EQ(picture(2), KxImages::Image(KxImages::Waiting).cacheKey())
        << "a queued row waits; only a row in hand shows as running";
    // Without this, the check above would pass even if Waiting and Running shared one picture.
    EXPECT_NE(KxImages::Image(KxImages::Waiting).cacheKey(),
              KxImages::Image(KxImages::Running).cacheKey());
    EXPECT_EQ(model.data(model.index(1, TkxResultModel::ResultColumn)).toString(),
              QStringLiteral("Cannot open the file"));
    EXPECT_TRUE(model.data(model.index(2, TkxResultModel::ResultColumn)).toString().isEmpty());
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("@"));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("File Name"));
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Result"));
}

TEST(ResultModel, ARowInHandShowsAsRunningAndItsTooltipHoldsTheWholeResult)
{
    TkxResultModel model;
    model.Reset(1);
    auto& queue = *model.Queue();
    TkxRowReport started;
    started.ReportKind = TkxRowReport::Started;
    started.Generation = 1;
    // A convertor may take a record before the search thread's report of it is handled.
    started.Index = 1;
    queue.Post(started);
    queue.Post(Added(1, 0, QStringLiteral("/in/a.ppt")));
    queue.Post(Added(1, 1, QStringLiteral("/in/b.ppt")));
    started.Index = 0;
    queue.Post(started);
    queue.Post(Done(1, 0, 2, QStringLiteral("/in/a.ppt"),
                    QStringLiteral("The presentation could not be read\r\nslide 3: broken\nend")));
    model.DrainReports();
    // Row 0 got a Started and then a Done, and the Done takes it out of hand.
    EXPECT_FALSE(model.RowInHand(0)) << "a finished row is no longer in hand";
    EXPECT_TRUE(model.RowInHand(1));
    const auto picture = [&](int row) {
        return model.data(model.index(row, TkxResultModel::StateColumn), Qt::DecorationRole)
            .value<QPixmap>()
            .cacheKey();
    };
    EXPECT_EQ(picture(0), KxImages::Image(KxImages::Failure).cacheKey());
    EXPECT_EQ(picture(1), KxImages::Image(KxImages::Running).cacheKey());
    // Each column gives the same tooltip: the file name, a newline, then the whole result with
    // "\r\n" turned into "\n".
    for (int column = 0; column < TkxResultModel::ColumnCount; ++column)
        EXPECT_EQ(model.data(model.index(0, column), Qt::ToolTipRole).toString(),
                  QStringLiteral("/in/a.ppt\nThe presentation could not be read\nslide 3: "
                                 "broken\nend"));
    EXPECT_EQ(model.RowResult(0), QStringLiteral("The presentation could not be read"));
    EXPECT_EQ(model.LogLines().first(),
              QStringLiteral("[Failure] => /in/a.ppt => The presentation could not be read"));

    // A result of any size gives a tooltip of bounded size.
    queue.Post(
        Done(1, 1, 2, QStringLiteral("/in/b.ppt"), QStringLiteral("line\n").repeated(100000)));
    model.DrainReports();
    const QString tip = model.data(model.index(1, 1), Qt::ToolTipRole).toString();
    // The result is 100000 copies of "line\n", 500000 characters. The tooltip stays under 4000
    // characters and 40 lines.
    EXPECT_LT(tip.size(), 4000);
    EXPECT_LT(tip.count(u'\n'), 40);
}

TEST(ResultModel, TheSearchsEndCountsForItsOwnBatchOnlyAndSeesEveryRowItFound)
{
    TkxResultModel model;
    int rowsAtEnd = -1;
    // Records the row count at the moment the callback runs, so the test can see which Added
    // reports it followed.
    model.OnScanDone = [&] { rowsAtEnd = model.rowCount(); };
    TkxRowReport scanDone;
    scanDone.ReportKind = TkxRowReport::ScanDone;
    model.Reset(1);
    model.Queue()->Post(Added(1, 0, QStringLiteral("/old/a.ppt")));
    // The reset to batch 2 comes before batch 1's Added is drained, so "/old/a.ppt" never becomes
    // a row.
    model.Reset(2);
    scanDone.Generation = 1;
    // This end of search belongs to batch 1 while batch 2 is current. It neither sets SearchDone
    // nor calls OnScanDone.
    model.Queue()->Post(scanDone);
    model.Queue()->Post(Added(2, 0, QStringLiteral("/new/a.ppt")));
    model.Queue()->Post(Added(2, 1, QStringLiteral("/new/b.ppt")));
    model.DrainReports();
    EXPECT_FALSE(model.SearchDone()) << "the end of an earlier batch's search";
    EXPECT_EQ(rowsAtEnd, -1);

    scanDone.Generation = 2;
    model.Queue()->Post(Added(2, 2, QStringLiteral("/new/c.ppt")));
    // It is posted after the Added for c, so the callback sees 3 rows, not 2.
    model.Queue()->Post(scanDone);
    model.DrainReports();
    EXPECT_TRUE(model.SearchDone());
    EXPECT_EQ(rowsAtEnd, 3);
    // A reset clears SearchDone, whatever the earlier batch reached.
    model.Reset(3);
    EXPECT_FALSE(model.SearchDone()) << "a new list has a search of its own";
}

TEST(ResultModel, ReportsOfAnEarlierBatchAreDroppedButEndReportsAlwaysCount)
{
    TkxResultModel model;
    int finished = 0;
    QStringList rowsAtFinish;
    model.OnFinished = [&] {
        ++finished;
        rowsAtFinish = model.LogLines();
    };
    model.Reset(1);
    model.Queue()->Post(Added(1, 0, QStringLiteral("/old/a.ppt")));
    model.Reset(2);
    // This finish names batch 1 and is dropped, so the list holds only the batch 2 row.
    model.Queue()->Post(Done(1, 0, 1, QStringLiteral("/old/a.ppt"), QStringLiteral("/x")));
    model.Queue()->Post(Added(2, 0, QStringLiteral("/new/b.ppt")));
    model.Queue()->Post(Done(2, 0, 2, QStringLiteral("/new/b.ppt"), QStringLiteral("bad")));
    // The end report is left with its default generation, yet OnFinished runs exactly once.
    TkxRowReport end;
    end.ReportKind = TkxRowReport::Finished;
    model.Queue()->Post(end);
    model.DrainReports();
    EXPECT_EQ(model.LogLines(), QStringList{QStringLiteral("[Failure] => /new/b.ppt => bad")});
    EXPECT_EQ(finished, 1);
    // OnFinished runs after the Done posted before it has been applied.
    EXPECT_EQ(rowsAtFinish, model.LogLines()) << "the end sees every row reported before it";
}

TEST(ResultModel, AFloodFromSeveralThreadsArrivesInOrderWithoutOneEventPerReport)
{
    TkxResultModel model;
    model.Reset(7);
    int inserts = 0;
    // Counts rowsInserted signals to show how many insertions the 20000 rows took.
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&] { ++inserts; });
    constexpr int Count = 20000;
    // One thread adds the records in order, as a search does; two others finish them.
    std::thread adder([&] {
        for (int i = 0; i < Count; ++i)
            model.Queue()->Post(Added(7, i, QStringLiteral("/in/%1.ppt").arg(i)));
    });
    // The even and odd threads run alongside the adder, so a Done can be posted before the Added
    // of its index.
    std::thread even([&] {
        for (int i = 0; i < Count; i += 2)
            model.Queue()->Post(Done(7, i, 1, QStringLiteral("/in/%1.ppt").arg(i),
                                     QStringLiteral("/out/%1.pptx").arg(i)));
    });
    std::thread odd([&] {
        for (int i = 1; i < Count; i += 2)
            model.Queue()->Post(Done(7, i, 2, QStringLiteral("/in/%1.ppt").arg(i),
                                     QStringLiteral("failed %1").arg(i)));
    });
    adder.join();
    even.join();
    odd.join();
    // qWaitFor runs the event loop for up to 20000 ms. The rows appear with no call to
    // DrainReports, so the model drains its queue through the event loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.rowCount() == Count; }, 20000));
    // Picks up any Done still queued when the last row appeared.
    model.DrainReports();
    for (int i = 0; i < Count; ++i) {
        ASSERT_EQ(model.RowFileName(i), QStringLiteral("/in/%1.ppt").arg(i));
        // Even rows were finished with state 1 and odd rows with 2, whichever thread's report came
        // first.
        ASSERT_EQ(model.RowState(i), i % 2 ? 2 : 1) << i;
    }
    // For 20000 rows, fewer than 2000 insert signals are allowed.
    EXPECT_LT(inserts, Count / 10) << "rows are inserted in ranges";
}

} // namespace
