// The rows of the main window's list while a run goes: waiting and in-hand pictures, what a
// dropped folder or special file ends with, and names in every script drawn without boxes.

#include "kxWindowFixture.h"

#include "kxBatch.h"
#include "kxConvertor.h"
#include "kxImages.h"
#include "kxRunStatus.h"

#include <QAction>
#include <QCheckBox>
#include <QGlyphRun>
#include <QHeaderView>
#include <QLineEdit>
#include <QProgressBar>
#include <QRawFont>
#include <QRegularExpression>
#include <QTableView>
#include <QTextLayout>

#include <sys/stat.h>

namespace {

// Returns the cache key of the pixmap in the row's state column. Two pixmaps share a key only when
// they share data, so comparing keys tells whether a row draws the very picture KxImages::Image
// hands out.
qint64 Picture(TkxFrmMain& w, int row)
{
    return w.Model->data(w.Model->index(row, TkxResultModel::StateColumn), Qt::DecorationRole)
        .value<QPixmap>()
        .cacheKey();
}

// With one worker thread and the hold closed, the run stops on its first file: the wait below
// expects one waiter, three rows and row 0 in hand before any picture is checked.
TEST_F(WindowTest, QueuedRowsWaitAndTheRowInHandShowsAsRunning)
{
    Source(QStringLiteral("a.ppt"));
    Source(QStringLiteral("b.ppt"));
    Source(QStringLiteral("c.ppt"));
    Project->Options.SetValue(KxOpt::ThreadsCount, QStringLiteral("1"));
    Hold.Close();
    TkxFrmMain& w = WindowOn(QStringLiteral("*.ppt"));
    w.aConvert->trigger();
    ASSERT_TRUE(WaitFor([&] {
        // Reports are drained inside the wait so that rowCount and RowInHand reflect the run's
        // progress rather than the queue's.
        w.Model->DrainReports();
        return Hold.WaitingCount() == 1 && w.Model->rowCount() == 3 && w.Model->RowInHand(0);
    }));
    const qint64 waiting = KxImages::Image(KxImages::Waiting).cacheKey();
    EXPECT_EQ(Picture(w, 0), KxImages::Image(KxImages::Running).cacheKey());
    EXPECT_EQ(Picture(w, 1), waiting);
    EXPECT_EQ(Picture(w, 2), waiting);
    Hold.Open();
    ASSERT_TRUE(WaitForRunsEnded(1));
    // Once the hold opens, all three rows end in the same state and none is still marked as in
    // hand.
    EXPECT_EQ(RowStates(), QList<int32_t>({1, 1, 1}));
    for (int row = 0; row < 3; ++row)
        EXPECT_FALSE(w.Model->RowInHand(row));
}

TEST_F(WindowTest, ADroppedFolderOrSpecialFileIsARowThatSaysWhatItIs)
{
    const QString deck = Source(QStringLiteral("a.pptx"));
    // The folder is named like a deck, so its extension gives it away as a source; its row must
    // end as SourceIsFolder instead of being converted.
    const QString folder = In + QStringLiteral("folder.pptx");
    QDir().mkpath(folder);
    // Opening a FIFO would block the convertor forever.
    const QString fifo = In + QStringLiteral("pipe.ppt");
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    TestConvertor::BeforeConvert = [](TkxNode*) {};
    TkxFrmMain& w = Window();
    w.eTarget->setText(Out);
    // The drop keeps its order, so the rows read folder, deck, fifo.
    Drop(w.lViewer->viewport(), {folder, deck, fifo});
    EXPECT_EQ(RowNames(), QStringList({folder, deck, fifo}))
        << "every dropped name is a row, as the list takes drops";
    w.aConvert->trigger();
    ASSERT_TRUE(WaitForRunsEnded(1));
    // The folder and the FIFO end in the same state; the two result texts below are what tell them
    // apart.
    EXPECT_EQ(RowStates(), QList<int32_t>({2, 1, 2}));
    EXPECT_EQ(w.Model->RowResult(0), KxConvertorText::SourceIsFolder);
    EXPECT_EQ(w.Model->RowResult(2), KxConvertorText::SourceNotRegular);
    // Each target takes the other extension: folder.pptx would become folder.ppt and pipe.ppt
    // would become pipe.pptx. Neither may exist, so nothing was written for the two special rows.
    EXPECT_FALSE(KxTest::Exists(Out + QStringLiteral("folder.ppt")));
    EXPECT_FALSE(KxTest::Exists(Out + QStringLiteral("pipe.pptx")));
}

TEST_F(WindowTest, NamesInChineseJapaneseAndKoreanAreDrawnWithRealGlyphs)
{
    // One name each in Chinese, Japanese and Korean, with spaces or punctuation mixed in, so that
    // fallback fonts must cover every script.
    const QStringList names = {QStringLiteral("年度报告 2024.pptx"),
                               QStringLiteral("会議資料・営業部.ppt"),
                               QStringLiteral("발표 자료 최종.pptx")};
    QStringList paths;
    for (const QString& name : names)
        paths.append(Source(name));
    TkxFrmMain& w = Window();
    Drop(w.lViewer->viewport(), paths);
    ASSERT_EQ(RowNames(), paths);
    for (int row = 0; row < names.size(); ++row) {
        const QString shown =
            w.Model->data(w.Model->index(row, TkxResultModel::FileNameColumn)).toString();
        // Laid out in the list's font as the view draws it: a glyph index of 0 is a box.
        QTextLayout layout(shown, w.lViewer->font());
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        int glyphs = 0;
        for (const QGlyphRun& run : layout.glyphRuns()) {
            for (quint32 glyph : run.glyphIndexes()) {
                // The raw font's family goes into the message, so a failure names the fallback
                // font that gave the box.
                EXPECT_NE(glyph, 0u) << names[row].toStdString() << " in "
                                     << run.rawFont().familyName().toStdString();
                ++glyphs;
            }
        }
        // Glyphs dropped outright would not show up as index 0, so the count is checked too. For
        // "발표 자료 최종.pptx", which has 13 characters, at least 11 glyphs are needed; the slack of
        // two allows for characters that shape into fewer glyphs.
        EXPECT_GE(glyphs, shown.size() - 2) << names[row].toStdString();
    }
}

} // namespace

namespace {

TEST(RunStatus, NumbersAndDurationsTakeTheirFormsAsShown)
{
    // Thousands are grouped with commas; a number below 1,000 has no separator.
    EXPECT_EQ(TkxRunStatus::Number(1240), QStringLiteral("1,240"));
    EXPECT_EQ(TkxRunStatus::Number(7), QStringLiteral("7"));
    // Durations are given in milliseconds: 252,000 ms is 252 s, which shows as 04:12.
    EXPECT_EQ(TkxRunStatus::Duration(252'000), QStringLiteral("04:12"));
    // 1,002,999 ms is 1002.999 s. It shows as 16:42, so the part second is dropped rather than
    // rounded up.
    EXPECT_EQ(TkxRunStatus::Duration(1'002'999), QStringLiteral("16:42"));
    // From one hour on an hour field is added: 3,723,000 ms is 1 h 2 min 3 s.
    EXPECT_EQ(TkxRunStatus::Duration(3'723'000), QStringLiteral("1:02:03"));
    // A negative duration shows as zero.
    EXPECT_EQ(TkxRunStatus::Duration(-5), QStringLiteral("00:00"));
}

TEST(RunStatus, TheTextFollowsTheSearchTheRunAndItsEnd)
{
    TkxRunStatus status;
    TkxRunFigures figures;
    // The status reads its numbers through this callback each time it updates. Changing `figures`
    // and then calling Refresh or a state call is how the test moves it along.
    status.Figures = [&] { return figures; };
    figures.Files = 1240;
    figures.SearchDone = false;
    status.SearchStarted();
    EXPECT_EQ(status.Text(), QStringLiteral("Searching... 1,240 files"));
    figures.SearchDone = true;
    status.Refresh();
    EXPECT_EQ(status.Text(), QStringLiteral("1,240 files found"));

    status.RunStarted(0);
    figures.Done = 312;
    figures.Failed = 3;
    // The wait lets some time pass since RunStarted, so the clock fields have a value to show.
    QTest::qWait(30);
    status.Refresh();
    // "312 of 1,240 · 3 failed · 00:00 · about 00:00 left": the clock is real, the form is not.
    const QRegularExpression running(QStringLiteral(
        "^312 of 1,240 \u00B7 3 failed \u00B7 \\d\\d:\\d\\d \u00B7 about \\d\\d:\\d\\d left$"));
    EXPECT_TRUE(running.match(status.Text()).hasMatch()) << status.Text().toStdString();
    EXPECT_TRUE(status.Progress->isVisibleTo(&status));
    // The bar's range is the file count and its value is the count of files done.
    EXPECT_EQ(status.Progress->maximum(), 1240);
    EXPECT_EQ(status.Progress->value(), 312);

    figures.Done = 1240;
    figures.Skipped = 7;
    // 1,240 done with 7 skipped and 3 failed gives 1,240 − 7 − 3 = 1,230 converted.
    status.RunEnded();
    EXPECT_TRUE(
        QRegularExpression(
            QStringLiteral("^1,240 files: 1,230 converted, 7 skipped, 3 failed in \\d\\d:\\d\\d$"))
            .match(status.Text())
            .hasMatch())
        << status.Text().toStdString();
    EXPECT_FALSE(status.Progress->isVisibleTo(&status));

    // A stopped run says how many files it never reached.
    figures.Done = 1000;
    // After the end, Done drops to 1,000. That gives 1,000 − 7 − 3 = 990 converted and 1,240 −
    // 1,000 = 240 not converted.
    status.Refresh();
    EXPECT_TRUE(status.Text().contains(QStringLiteral("990 converted, 7 skipped, 3 failed, 240 "
                                                      "not converted in ")))
        << status.Text().toStdString();
}

TEST_F(WindowTest, TheStatusBarCountsTheSearchUntilItsEndIsReported)
{
    TkxFrmMain& w = Window();
    // A list of picked files and no search under way: only the reports tell the status bar.
    w.NewBatch();
    auto& queue = *w.Model->Queue();
    TkxRowReport report;
    // Each report is stamped with the model's current generation, so it counts as part of the
    // batch NewBatch just opened.
    report.Generation = w.Model->Generation();
    for (int index = 0; index < 2; ++index) {
        report.Index = index;
        report.FileName = In + QStringLiteral("d%1.ppt").arg(index);
        queue.Post(report);
    }
    ASSERT_TRUE(WaitFor([&] { return w.Model->rowCount() == 2; }));
    w.Status->Refresh();
    // Two posted rows with no ScanDone yet still read as a search in progress.
    EXPECT_EQ(w.Status->Text(), QStringLiteral("Searching... 2 files"));
    // The same report is reused as the end marker; its index and file name are left over from the
    // last file posted.
    report.ReportKind = TkxRowReport::ScanDone;
    queue.Post(report);
    // The ScanDone report reaches the status through the queue, so the text is waited for rather
    // than checked at once.
    EXPECT_TRUE(WaitFor([&] { return w.Status->Text() == QStringLiteral("2 files found"); }))
        << w.Status->Text().toStdString();

    // A real search ends the same way, through the batch's report.
    Source(QStringLiteral("a.ppt"));
    Source(QStringLiteral("sub/b.ppt"));
    Source(QStringLiteral("sub/c.ppt"));
    WindowOn(QStringLiteral("*.ppt"));
    // With subfolders on, sub/b.ppt and sub/c.ppt count as well, giving 3 files found.
    w.cSubdir->setChecked(true);
    w.aSearch->trigger();
    EXPECT_TRUE(WaitFor([&] { return w.Status->Text() == QStringLiteral("3 files found"); }))
        << w.Status->Text().toStdString();
}

TEST_F(WindowTest, TheStatusBarCountsARunAndItsEndShowsTheFailedRowsAlone)
{
    Source(QStringLiteral("a.pptx"));
    Source(QStringLiteral("b.ppt"));
    Source(QStringLiteral("bad.pptx"));
    Source(QStringLiteral("skip.pptx"));
    QDir().mkpath(Out + QStringLiteral("bad.ppt")); // a folder where the target must go
    KxTest::WriteBytes(Out + QStringLiteral("skip.ppt"), "there already");
    // A folder at bad.ppt makes bad.pptx fail. skip.ppt already exists and the overwrite mode is
    // skip, so skip.pptx is skipped. That adds up to 4 files: 2 converted, 1 skipped and 1 failed.
    Project->Options.SetValue(KxOpt::IsOverwrite, QStringLiteral("skip"));
    Project->Options.SetValue(KxOpt::ThreadsCount, QStringLiteral("1"));
    Hold.Close();
    // "*.ppt*" matches both .ppt and .pptx.
    TkxFrmMain& w = WindowOn(QStringLiteral("*.ppt*"));
    w.aConvert->trigger();
    ASSERT_TRUE(WaitFor([&] { return Hold.WaitingCount() == 1; }));
    ASSERT_TRUE(WaitFor([&] {
        w.Status->Refresh();
        // While the first file is held, nothing is done yet, so the text starts with "0 of 4 ·".
        return w.Status->Text().startsWith(QStringLiteral("0 of 4 \u00B7 "));
    })) << w.Status->Text().toStdString();
    EXPECT_TRUE(w.Status->Progress->isVisible());
    Hold.Open();
    ASSERT_TRUE(WaitForRunsEnded(1));
    EXPECT_TRUE(w.Status->Text().startsWith(
        QStringLiteral("4 files: 2 converted, 1 skipped, 1 failed in ")))
        << w.Status->Text().toStdString();
    EXPECT_FALSE(w.Status->Progress->isVisible());

    // The action switches the list to the failed rows alone; the view's model is then something
    // other than w.Model.
    w.Status->aShowFailed->trigger();
    QAbstractItemModel* shown = w.lViewer->model();
    ASSERT_EQ(shown->rowCount(), 1);
    EXPECT_EQ(shown->index(0, TkxResultModel::FileNameColumn).data().toString(),
              In + QStringLiteral("bad.pptx"));
    // The list's commands work on the row as shown.
    w.lViewer->selectRow(0);
    // The command acts on the row as shown in the view, so row 0 of the filtered list opens
    // bad.pptx and not the list's first file.
    w.OpenSource1->trigger();
    EXPECT_TRUE(KxTest::WaitForLines(Opened, 2).contains(In + QStringLiteral("bad.pptx")));
    // A second trigger brings all 4 rows back, and the first column keeps a width of 30.
    w.Status->aShowFailed->trigger();
    EXPECT_EQ(w.lViewer->model()->rowCount(), 4);
    EXPECT_EQ(w.lViewer->horizontalHeader()->sectionSize(0), 30);

    w.Status->aOpenTarget->trigger();
    EXPECT_TRUE(KxTest::WaitForLines(Opened, 3).contains(Out));

    // A new search empties the status and shows every row again.
    w.Status->aShowFailed->trigger();
    w.aSearch->trigger();
    EXPECT_EQ(w.lViewer->model(), w.Model);
    ASSERT_TRUE(WaitFor([&] { return w.Status->Text() == QStringLiteral("4 files found"); }))
        << w.Status->Text().toStdString();
}

} // namespace
