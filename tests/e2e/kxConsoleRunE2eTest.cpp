// Console runs of a copy of the built program over temporary trees, without any display: the
// log, the usage counters in the state folder, the error report, and hostile input. Whatever
// convertor the program carries, every file found must be logged exactly once.

#include "kxTestSupport.h"

#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>

namespace {

class ConsoleRunE2E : public KxTest::CopiedProgramTest {
protected:
    void SetUp() override
    {
        KxTest::CopiedProgramTest::SetUp();
        if (IsSkipped())
            return;
        In = Dir.Path() + "in/";
        Out = Dir.Path() + "out/";
        Log = Dir.Path() + "run.log";
        Work = Dir.Path() + "work/";
        QDir().mkpath(In);
        QDir().mkpath(Work);
    }

    QString Deck(const QString& relative)
    {
        KxTest::WriteBytes(In + relative, "not really a deck");
        return In + relative;
    }

    // One console run with the option string; it must end by itself, with 0, silently.
    void RunConsole(const QString& options)
    {
        QFile::remove(Log);
        const KxTest::RunResult result = KxTest::Run(
            Program, {"-P" + options + ",PureConsole=True,LogFile=" + Log}, Env(), Work);
        ASSERT_TRUE(result.Finished) << "the run did not end by itself";
        EXPECT_EQ(result.ExitCode, 0);
        EXPECT_EQ(result.StdOut, "");
        StdErr = QString::fromUtf8(result.StdErr);
    }

    QString LogText() const { return QString::fromUtf8(KxTest::ReadBytes(Log)); }

    int Counter(const QString& key) const
    {
        const QStringList lines =
            QString::fromUtf8(KxTest::ReadBytes(UserPath("corvo.ext"))).split("\r\n");
        for (const QString& line : lines)
            if (line.startsWith(key + "="))
                return line.mid(key.size() + 1).toInt();
        return 0;
    }

    // Every file is in the log exactly once, as "<state> => <file> => <result>", and the log
    // holds nothing else; the counters agree with it.
    void ExpectEachLoggedOnce(const QStringList& files)
    {
        const QString log = LogText();
        EXPECT_TRUE(log.isEmpty() || log.endsWith("\r\n"));
        qsizetype covered = 0;
        int successes = 0;
        int failures = 0;
        for (const QString& file : files) {
            const QRegularExpression line("(?:^|\r\n)(Success|Failure|Running) => " +
                                          QRegularExpression::escape(file) + " => ");
            auto matches = line.globalMatch(log);
            int count = 0;
            while (matches.hasNext()) {
                const QString state = matches.next().captured(1);
                ++count;
                successes += state == "Success";
                failures += state == "Failure";
            }
            EXPECT_EQ(count, 1) << "logged " << count << " times: " << file.toStdString();
            covered += file.size();
        }
        EXPECT_EQ(log.count(" => ") / 2, files.size()) << log.toStdString();
        EXPECT_EQ(Counter("C"), 1);
        EXPECT_EQ(Counter("A"), files.size());
        EXPECT_EQ(Counter("S"), successes);
        EXPECT_GE(Counter("F"), failures);
        // A console run opens no error report: standard error names each failed file, and
        // says nothing at all when every file converted.
        EXPECT_FALSE(KxTest::Exists(Record)) << KxTest::ReadBytes(Record).toStdString();
        EXPECT_EQ(StdErr.count("\ncorvo: failed: ") + StdErr.startsWith("corvo: failed: "),
                  failures)
            << StdErr.toStdString();
        if (failures == 0)
            EXPECT_EQ(StdErr, "");
        else
            EXPECT_TRUE(StdErr.contains(QRegularExpression(
                "\ncorvo: \\d+ files?: \\d+ converted, \\d+ failed, \\d\\d:\\d\\d; log: " +
                QRegularExpression::escape(Log) + "\n$")))
                << StdErr.toStdString();
    }

    QString In, Out, Log, Work, StdErr;
};

TEST_F(ConsoleRunE2E, WalksTheTreeLogsEveryFileAndCounts)
{
    const QStringList decks = {Deck("a.pptx"), Deck("b.PPTX"), Deck("sub/c.pptx"),
                               Deck("sub/deeper/d.pptx")};
    Deck("notes.txt");
    Deck("sub/e.ppt");

    RunConsole("Source=" + In + "*.pptx,Target=" + Out + ",Subdir=True");

    ExpectEachLoggedOnce(decks);
    EXPECT_TRUE(QFileInfo(Out).isDir()) << "the target folder is made";
    // Once a convertor has worked on a file its target folder exists, whatever the outcome.
    if (!LogText().contains("Running => " + In + "sub/deeper/d.pptx")) {
        EXPECT_TRUE(QFileInfo(Out + "sub/deeper").isDir());
    }
    EXPECT_TRUE(QDir(Work).isEmpty()) << "nothing written in the current folder";
}

TEST_F(ConsoleRunE2E, HostileInputIsHandledOrReported)
{
    const QString blocker = Dir.Path() + "blocker";
    KxTest::WriteBytes(blocker, "a file where a folder should be");
    const QStringList plain = {Deck("one.pptx"), Deck("two.pptx"), Deck("sub/three.pptx")};
    const QString odd = "odd/";
    const QStringList oddNames = {Deck(odd + "with blank.pptx"), Deck(odd + "quo\"te's.pptx"),
                                  Deck(odd + "new\nline.pptx"), Deck(odd + "ünï 日本.pptx"),
                                  Deck(odd + "x")};
    const struct {
        const char* Name;
        QString Options;
        QStringList Expected;
    } cases[] = {
        {"missing source folder", "Source=" + Dir.Path() + "missing/*.pptx,Target=" + Out, {}},
        {"source that is a file", "Source=" + In + "one.pptx,Target=" + Out, {In + "one.pptx"}},
        {"empty mask", "Source=" + In + ",Target=" + Out, {}},
        {"mask of only ?", "Source=" + In + odd + "?,Target=" + Out, {In + odd + "x"}},
        {"threads 0", "Source=" + In + "*.pptx,Subdir=True,ThreadsCount=0,Target=" + Out,
         plain + oddNames.mid(0, 4)},
        {"threads -5", "Source=" + In + "*.pptx,ThreadsCount=-5,Target=" + Out, plain.mid(0, 2)},
        {"threads 64", "Source=" + In + "*.pptx,Subdir=True,ThreadsCount=64,Target=" + Out,
         plain + oddNames.mid(0, 4)},
        {"threads abc", "Source=" + In + "*.pptx,ThreadsCount=abc,Target=" + Out, plain.mid(0, 2)},
        {"target where no folder can be made", "Source=" + In + "*.pptx,Target=/proc/corvo-out",
         plain.mid(0, 2)},
        {"target that is a file", "Source=" + In + "*.pptx,Target=" + blocker, plain.mid(0, 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QFile::remove(UserPath("corvo.ext"));
        QFile::remove(Record);
        QDir(Out).removeRecursively();

        RunConsole(c.Options);

        ExpectEachLoggedOnce(c.Expected);
        EXPECT_TRUE(QDir(Work).isEmpty());
    }
}

// A source folder gives the target when none is named; a bare mask has no folder to give, so
// the run is left without a target folder.
TEST_F(ConsoleRunE2E, WithoutTargetEveryFileFailsAndNothingIsWritten)
{
    KxTest::WriteBytes(Work + "a.pptx", "deck a");
    KxTest::WriteBytes(Work + "sub/b.pptx", "deck b");

    RunConsole("Source=*.pptx,Subdir=True");

    QStringList lines = LogText().split("\r\n", Qt::SkipEmptyParts);
    lines.sort();
    EXPECT_EQ(lines, QStringList({"Failure => a.pptx => No target folder",
                                  "Failure => sub/b.pptx => No target folder"}));
    ExpectEachLoggedOnce({"a.pptx", "sub/b.pptx"});
    EXPECT_EQ(QDir(Work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList({"a.pptx", "sub"}));
    EXPECT_EQ(QDir(Work + "sub").entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList({"b.pptx"}));
}

} // namespace
