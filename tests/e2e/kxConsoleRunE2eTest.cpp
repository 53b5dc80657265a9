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
            // A line break in a name is written escaped, so the name keeps one line.
            QString logged = file;
            logged.replace("\n", "\\x0A");
            const QRegularExpression line("(?:^|\r\n)(Success|Failure|Running) => " +
                                          QRegularExpression::escape(logged) + " => ");
            auto matches = line.globalMatch(log);
            int count = 0;
            while (matches.hasNext()) {
                const QString state = matches.next().captured(1);
                ++count;
                successes += state == "Success";
                failures += state == "Failure";
            }
            EXPECT_EQ(count, 1) << "logged " << count << " times: " << file.toStdString();
            covered += logged.size();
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

// What a console run says on standard error, and what it must not write: a misspelled "Target"
// in options or a project (no target derived from the source), a refused or unwritable log, a
// target given as a file: address, a source folder whose name holds "http".
TEST_F(ConsoleRunE2E, RunsThatMustNotWriteWhereTheyWereNotAsked)
{
    const QString deck = Deck("deck.pptx");
    const QString project = Dir.Path() + "p.quade-corvo";
    KxTest::WriteBytes(Dir.Path() + "keep.ppt", "a deck that must stay");
    QDir().mkpath(Dir.Path() + "https_backup");
    KxTest::WriteBytes(Dir.Path() + "https_backup/h.pptx", "deck h");
    struct Case {
        const char* Name;
        QStringList Args;
        QString StdErr;      // a text standard error must hold; empty: it must be empty
        QString Line;        // the expected log line of deck.pptx; empty: no log file at all
        QStringList NotMade; // paths that must not exist afterwards
    };
    const QString logOption = ",PureConsole=True,LogFile=" + Log;
    const std::vector<Case> cases = {
        {"misspelled Target in options",
         {"-PSource=" + deck + ",Traget=" + Out + logOption},
         "corvo: No target folder",
         "Failure => " + deck + " => No target folder",
         {In + "deck.ppt", Out}},
        {"misspelled Target in a project",
         {project},
         "corvo: No target folder",
         "Failure => " + deck + " => No target folder",
         {In + "deck.ppt", Out}},
        {"LogFile naming a deck",
         {"-PSource=" + deck + ",Target=" + Out + ",PureConsole=True,LogFile=" + Dir.Path() +
          "keep.ppt"},
         "corvo: LogFile " + Dir.Path() + "keep.ppt refused: it names a presentation",
         "",
         {Out}},
        {"LogFile in a missing folder",
         {"-PSource=" + deck + ",Target=" + Out + ",PureConsole=True,LogFile=" + Dir.Path() +
          "missing/run.log"},
         "corvo: LogFile " + Dir.Path() + "missing/run.log could not be written: ",
         "",
         {}},
        // The deck fails, and a console run names each failed file on standard error.
        {"target as a file: address",
         {"-PSource=" + deck + ",Target=file://" + Out + logOption},
         "corvo: failed: " + deck + ": ",
         "",
         {Work + "file:"}},
        {"source folder named https_backup stays a console run",
         {"-PSource=" + Dir.Path() + "https_backup/*.pptx,Target=" + Out + logOption},
         "corvo: failed: " + Dir.Path() + "https_backup/",
         "",
         {Work + "file:"}},
    };
    KxTest::WriteBytes(project, ("Source=" + deck + "\r\nTraget=" + Out + "\r\n" +
                                 logOption.mid(1).replace(',', "\r\n") + "\r\n")
                                    .toUtf8());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QFile::remove(Log);
        QDir(Out).removeRecursively();

        const KxTest::RunResult run = KxTest::Run(Program, c.Args, Env(), Work, 60000);

        ASSERT_TRUE(run.Finished) << "the run did not end by itself (no display: a window?)";
        EXPECT_EQ(run.ExitCode, 0);
        const QString err = QString::fromUtf8(run.StdErr);
        if (c.StdErr.isEmpty()) {
            EXPECT_EQ(err, "");
        } else {
            EXPECT_TRUE(err.contains(c.StdErr)) << err.toStdString();
        }
        if (!c.Line.isEmpty()) {
            EXPECT_TRUE(LogText().startsWith(c.Line)) << LogText().toStdString();
        }
        for (const QString& path : c.NotMade)
            EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
        EXPECT_EQ(KxTest::ReadBytes(Dir.Path() + "keep.ppt"), "a deck that must stay");
        EXPECT_TRUE(KxTest::Exists(deck));
        if (QString::fromLatin1(c.Name).startsWith("target as")) {
            EXPECT_TRUE(QFileInfo(Out).isDir()) << "the folder the address names is made";
            EXPECT_TRUE(LogText().startsWith("Success => " + deck + " => " + Out + "deck.ppt") ||
                        LogText().startsWith("Failure => " + deck + " => "))
                << LogText().toStdString();
        }
    }
}

} // namespace
