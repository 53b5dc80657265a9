// Unattended runs: a project that converts as soon as the window shows, writes its log and
// closes, or repeats after a wait until the user stops it.

#include "kxWindowFixture.h"

#include "kxFrmAbout.h"

#include <QAction>
#include <QLineEdit>

#include <atomic>

namespace {

class UnattendedTest : public WindowTest {
protected:
    // The default project beside the program, which the window loads when it is created.
    void StartupProject(const QStringList& extra)
    {
        QStringList lines{QStringLiteral("Source=") + In + QStringLiteral("*.ppt*"),
                          QStringLiteral("Target=") + Out};
        lines += extra;
        KxTest::WriteBytes(Project->DefaultProjectFile(),
                           (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
    }
    QString Log() const { return Out + QStringLiteral("run.log"); }
};

TEST_F(UnattendedTest, RunAndCloseConvertsWritesTheLogAndClosesByItself)
{
    const QString a = Source(QStringLiteral("a.pptx")), b = Source(QStringLiteral("b.ppt"));
    StartupProject({QStringLiteral("RunAndClose=True"), QStringLiteral("LogFile=") + Log()});
    TkxFrmMain& w = Window();
    ASSERT_TRUE(WaitFor([&] { return !w.isVisible(); }));
    EXPECT_EQ(RunsEnded, 1);
    EXPECT_EQ(KxTest::ReadBytes(Log()),
              QStringLiteral("[Success] => %1 => %2a.ppt\r\n[Success] => %3 => %2b.pptx\r\n")
                  .arg(a, Out, b)
                  .toUtf8());
}

// A LogFile that names a deck: the unattended run does not start, closes, and the deck keeps
// its bytes.
TEST_F(UnattendedTest, ARefusedLogFileClosesWithoutARunAndIsNeverWritten)
{
    const QString a = Source(QStringLiteral("a.pptx"));
    const QString deck = Out + QStringLiteral("keep.ppt");
    KxTest::WriteBytes(deck, "a deck that must stay");
    StartupProject({QStringLiteral("RunAndClose=True"), QStringLiteral("LogFile=") + deck});
    TkxFrmMain& w = Window();
    ASSERT_TRUE(WaitFor([&] { return !w.isVisible(); }));
    EXPECT_EQ(RunsEnded, 0);
    EXPECT_EQ(KxTest::ReadBytes(deck), "a deck that must stay");
    EXPECT_FALSE(KxTest::Exists(Out + QStringLiteral("a.ppt")));
    EXPECT_TRUE(KxTest::Exists(a));
}

TEST_F(UnattendedTest, AnEmptyTargetClosesAtOnceWithoutARun)
{
    Source(QStringLiteral("a.pptx"));
    KxTest::WriteBytes(Project->DefaultProjectFile(),
                       QStringLiteral("Source=%1*.pptx\r\nRunAndClose=True\r\n").arg(In).toUtf8());
    TkxFrmMain& w = Window();
    ASSERT_TRUE(WaitFor([&] { return !w.isVisible(); }));
    EXPECT_EQ(RunsEnded, 0);
    EXPECT_EQ(w.Model->rowCount(), 0);
}

TEST_F(UnattendedTest, ADaemonRepeatsTheRunUntilStop)
{
    Source(QStringLiteral("a.pptx"));
    StartupProject({QStringLiteral("Daemon=50"), QStringLiteral("LogFile=") + Log()});
    TkxFrmMain& w = Window();
    ASSERT_TRUE(WaitForRunsEnded(1));
    EXPECT_TRUE(w.isVisible());
    ASSERT_TRUE(KxTest::Exists(Log()));
    QFile::remove(Log());
    // A file that arrives between runs is found by the next one's search.
    const QString late = Source(QStringLiteral("late.ppt"));
    Hold.Close();
    ASSERT_TRUE(WaitFor([&] { return Hold.WaitingCount() == 1; }));
    EXPECT_EQ(w.RunState(), TkxFrmMain::TRunState::Running);
    w.aStop->trigger();
    Hold.Open();
    ASSERT_TRUE(WaitForRunsEnded(2));
    EXPECT_TRUE(KxTest::Exists(Log())) << "the log is written after every run";
    EXPECT_FALSE(w.DaemonWaiting()) << "Stop ends the repeats";
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(RowNames().contains(late));
    EXPECT_EQ(Counter(QStringLiteral("C")), 2);
}

TEST_F(UnattendedTest, APureConsoleProjectInTheWindowRunsInvisibly)
{
    Source(QStringLiteral("a.pptx"));
    StartupProject({QStringLiteral("PureConsole=True")});
    Frm = std::make_unique<TkxFrmMain>();
    QObject::connect(Frm.get(), &TkxFrmMain::RunEnded, [this] { ++RunsEnded; });
    TkxFrmCorvoAbout about(Frm.get());
    about.MainForm = Frm.get();
    Frm->AboutBox = &about;
    about.ShowAbout();
    EXPECT_FALSE(about.isVisible()) << "the start-up call shows nothing";
    EXPECT_EQ(Frm->windowOpacity(), 0.0);
    Frm->show();
    ASSERT_TRUE(WaitFor([&] { return !Frm->isVisible(); }));
    EXPECT_EQ(RunsEnded, 1);
    EXPECT_TRUE(KxTest::Exists(Out + QStringLiteral("a.ppt")));
}

TEST_F(UnattendedTest, TheLogIsKeptAsTheRunGoesAndWrittenWhenTheWindowIsClosed)
{
    const QString a = Source(QStringLiteral("a.pptx"));
    const QString b = Source(QStringLiteral("b.pptx"));
    const QString c = Source(QStringLiteral("c.pptx"));
    KxTest::WriteBytes(Log(), "[Success] => /an/older/run.pptx => /an/older/run.ppt\r\n");
    StartupProject({QStringLiteral("RunAndClose=True"), QStringLiteral("LogFile=") + Log()});
    // The first file passes, the second is held: the log then holds the first one's line.
    std::atomic<int> seen{0};
    TestConvertor::BeforeConvert = [&](TkxNode*) {
        if (++seen > 1)
            Hold.Pass();
    };
    Hold.Close();
    TkxFrmMain& w = Window();
    ASSERT_TRUE(WaitFor([&] { return Hold.WaitingCount() == 1; }));
    const QByteArray first = QStringLiteral("[Success] => %1 => %2a.ppt\r\n").arg(a, Out).toUtf8();
    EXPECT_EQ(KxTest::ReadBytes(Log()), first) << "started afresh, one line per finished file";

    // Closed during the run: the file in hand finishes, and the log is still written in the
    // window's form and order.
    w.close();
    Hold.Open();
    ASSERT_TRUE(WaitFor([&] { return !w.isVisible(); }));
    EXPECT_EQ(KxTest::ReadBytes(Log()),
              first + QStringLiteral("[Success] => %1 => %2b.ppt\r\n[Running] => %3 => \r\n")
                          .arg(b, Out, c)
                          .toUtf8());
}

} // namespace
