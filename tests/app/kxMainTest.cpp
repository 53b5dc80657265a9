// The console run in-process, with a convertor that writes its targets: the log, the usage
// counters, what it says on standard error instead of opening a link, its exit code, runs
// without a target folder and logs that cannot be written.

#include "kxMain.h"
#include "kxApp.h"
#include "kxConsoleReport.h"
#include "kxConvertor.h"
#include "kxGlobalObject.h"
#include "kxInfo.h"
#include "kxMatch.h"
#include "kxNames.h"
#include "kxNode.h"
#include "kxProject.h"
#include "kxTestConvertor.h"
#include "kxTestSupport.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>

namespace {

class ConsoleRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Opened = Temp.Path() + "opened.txt";
        qputenv("CORVO_OPENER", KxTest::MakeOpenerRecorder(Temp.Path(), Opened).toUtf8());
        // A portable copy's folder: the per-user files stay in the test's folder.
        KxTest::MarkPortable(Temp.Path() + "bin/");
        OwnApp.emplace(App, std::make_unique<TkxApp>(Temp.File("bin/corvo"), QString()));
        OwnInfo.emplace(Info, std::make_unique<TkxInfo>());
        OwnProject.emplace(Project, std::make_unique<TkxProject>());
        Project->ConvertorClass = &TestConvertor::Create;
        Project->TargetExt = QStringLiteral(".ppt");
        Project->OpenXmlExt = QStringLiteral(".pptx");
        Project->MacroExt = QStringLiteral(".pptm");
        Project->ProgramId = QStringLiteral("corvo");
        OwnMatch.emplace(Match, std::make_unique<TkxMatch>());
        UseTestConvertor();
        In = Temp.Path() + "in/";
        Log = Temp.Path() + "log.txt";
        Set(KxOpt::Source, In + "*.pptx");
        Set(KxOpt::Subdir, "True");
        Set(KxOpt::LogFile, Log);
        Runner.ReportStream = ReportFile;
    }

    void TearDown() override
    {
        UseTestConvertor();
        OwnMatch.reset();
        OwnProject.reset();
        OwnInfo.reset();
        OwnApp.reset();
        qunsetenv("CORVO_OPENER");
    }

    void Set(const QString& key, const QString& value) { Project->Options.SetValue(key, value); }

    QString Deck(const QString& relative)
    {
        KxTest::WriteBytes(In + relative, relative.toUtf8());
        return In + relative;
    }

    int Counter(const char* key) const { return Info->UsageStore.Value(key).toInt(); }

    // What the runs have said so far, the running time of each summary as "00:00".
    QString Said() const
    {
        std::fflush(ReportFile);
        std::rewind(ReportFile);
        QByteArray bytes;
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, ReportFile)) > 0;)
            bytes.append(buffer, qsizetype(n));
        std::fseek(ReportFile, 0, SEEK_END);
        return QString::fromUtf8(bytes).replace(QRegularExpression(", \\d\\d:\\d\\d"), ", 00:00");
    }

    // No link is opened: a detached opener would have written its record within this time.
    void ExpectNothingOpened() const
    {
        EXPECT_EQ(KxTest::WaitForLines(Opened, 1, 1500), QStringList());
    }

    // The log file as written: lines ending in CR LF, UTF-8.
    QStringList LogFileLines() const
    {
        const QString text = QString::fromUtf8(KxTest::ReadBytes(Log));
        EXPECT_TRUE(text.isEmpty() || text.endsWith("\r\n"));
        return text.split("\r\n", Qt::SkipEmptyParts);
    }

    KxTest::TempDir Temp;
    std::FILE* ReportFile = std::tmpfile();
    QString In;
    QString Log;
    QString Opened;
    TkxMain Runner;
    std::optional<TkxGlobalObject<TkxApp>> OwnApp;
    std::optional<TkxGlobalObject<TkxInfo>> OwnInfo;
    std::optional<TkxGlobalObject<TkxProject>> OwnProject;
    std::optional<TkxGlobalObject<TkxMatchBase, TkxMatch>> OwnMatch;
};

TEST_F(ConsoleRunTest, LogsEveryFileCountsAndReportsTheFailure)
{
    // Two decks of one name meet in the flat target folder; "?" and "ü" in the folder name go
    // into the failure message and so into the error report.
    const QString out = Temp.Path() + "out?ü/";
    Set(KxOpt::Target, out);
    Set(KxOpt::KeepTargetSubdirs, "False");
    Set(KxOpt::ThreadsCount, "3");
    const QString one = Deck("one.pptx");
    const QString two = Deck("sub/two.pptx");
    const QString a1 = Deck("x/a.pptx");
    const QString a2 = Deck("y/a.pptx");
    Deck("notes.txt");

    Runner.RunConsole();

    const QString refused = KxConvertorText::TargetAlreadyUsed + out + "a.ppt";
    const QStringList lines = LogFileLines();
    ASSERT_EQ(lines.size(), 4);
    const QSet<QString> got(lines.begin(), lines.end());
    const QSet<QString> fixed = {"Success => " + one + " => " + out + "one.ppt",
                                 "Success => " + two + " => " + out + "two.ppt"};
    EXPECT_TRUE(got.contains(fixed));
    const bool firstWon = got.contains("Success => " + a1 + " => " + out + "a.ppt");
    EXPECT_TRUE(got.contains(firstWon ? "Failure => " + a2 + " => " + refused
                                      : "Failure => " + a1 + " => " + refused));
    EXPECT_EQ(Runner.LogLines.AllLines(), lines) << "the file holds the lines as reported";

    EXPECT_EQ(Counter("C"), 1);
    EXPECT_EQ(Counter("A"), 4);
    EXPECT_EQ(Counter("S"), 3);
    EXPECT_EQ(Counter("F"), 1);
    ExpectNothingOpened();
    EXPECT_EQ(Said(), "corvo: failed: " + (firstWon ? a2 : a1) + ": " + refused +
                          "\ncorvo: 4 files: 3 converted, 1 failed, 00:00; log: " + Log + "\n");
}

TEST(ConsoleErrorReport, AsciiPassesAndEverythingElseIsPercentEncodedUtf8)
{
    const struct {
        QStringList Failures;
        QString Action;
    } cases[] = {
        {{"Access_denied"}, "err&e=Access_denied"}, {{"Why?", "a?b?"}, "err&e=Why%3F,a%3Fb%3F"},
        {{"100%_done;&="}, "err&e=100%_done;&="},   {{"Übel"}, "err&e=%C3%9Cbel"},
        {{"日本"}, "err&e=%E6%97%A5%E6%9C%AC"},     {{"😀"}, "err&e=%F0%9F%98%80"},
    };
    for (const auto& c : cases) {
        OptionList failures;
        for (const QString& f : c.Failures)
            failures.Add(f);
        EXPECT_EQ(TkxMain::ErrorReportAction(failures), c.Action);
    }
}

// A failed file is named as the log names it: bytes that are not UTF-8 and a line break stay
// readable and keep the line whole, so the name can be listed to run again.
TEST(ConsoleReport, AFailedFileIsNamedInTheLogsEscapedForm)
{
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    {
        TkxConsoleReport report(stream, false);
        report.FileAdded(1);
        report.ScanDone();
        report.FileFinished(KxNames::DecodeName("/in/bad\xFF\nname.pptx"), true,
                            QStringLiteral("cannot read /in/bad") + KxNames::DecodeName("\xFF"));
        report.RunEnded(QString());
    }
    std::rewind(stream);
    char buffer[4096];
    const size_t n = std::fread(buffer, 1, sizeof buffer, stream);
    std::fclose(stream);
    const QByteArray said(buffer, qsizetype(n));
    EXPECT_TRUE(said.startsWith("corvo: failed: /in/bad\\xFF\\x0Aname.pptx: cannot read "
                                "/in/bad\\xFF\ncorvo: 1 file: 0 converted, 1 failed, "))
        << said.toStdString();
}

// The summary counts what happened to each file found: a run stopped early did not convert the
// files it never reached, and says so also when none of the finished ones failed.
TEST(ConsoleReport, TheSummaryCountsOnlyTheFilesThatFinished)
{
    const struct {
        int Found, Converted, Failed;
        const char* Summary;
    } cases[] = {
        {4, 3, 1, "corvo: 4 files: 3 converted, 1 failed, "},
        {90, 3, 2, "corvo: 90 files: 3 converted, 2 failed, 85 not started, "},
        {5, 2, 0, "corvo: 5 files: 2 converted, 0 failed, 3 not started, "},
        {1, 0, 0, "corvo: 1 file: 0 converted, 0 failed, 1 not started, "},
    };
    for (const auto& c : cases) {
        std::FILE* stream = std::tmpfile();
        ASSERT_NE(stream, nullptr);
        {
            TkxConsoleReport report(stream, false);
            report.FileAdded(c.Found);
            report.ScanDone();
            for (int i = 0; i < c.Converted + c.Failed; ++i)
                report.FileFinished(QStringLiteral("/in/%1.pptx").arg(i), i >= c.Converted,
                                    QStringLiteral("The run was stopped"));
            report.RunEnded(QString());
        }
        std::rewind(stream);
        char buffer[4096];
        const size_t n = std::fread(buffer, 1, sizeof buffer, stream);
        std::fclose(stream);
        const QByteArray said(buffer, qsizetype(n));
        const QByteArray last =
            said.left(said.size() - 1).mid(said.left(said.size() - 1).lastIndexOf('\n') + 1);
        EXPECT_TRUE(last.startsWith(c.Summary)) << said.toStdString();
    }
}

TEST_F(ConsoleRunTest, ThreadsCountBelowOneStillWaitsForItsConvertor)
{
    Set(KxOpt::Target, Temp.Path() + "out");
    for (int i = 0; i < 4; ++i)
        Deck(QStringLiteral("d%1.pptx").arg(i));
    TestConvertor::BeforeConvert = [](TkxNode*) { QThread::msleep(20); };
    for (const QString count : {"0", "-5"}) {
        SCOPED_TRACE(count.toStdString());
        QDir(Temp.Path() + "out").removeRecursively();
        Set(KxOpt::ThreadsCount, count);
        TkxMain runner;

        runner.RunConsole();

        ASSERT_EQ(runner.LogLines.Count(), 4);
        for (const QString& line : runner.LogLines.AllLines())
            EXPECT_TRUE(line.startsWith("Success => ")) << line.toStdString();
        EXPECT_EQ(runner.Batch->SuccessCount(), 4);
    }
}

TEST_F(ConsoleRunTest, WithoutTargetNothingIsWrittenAndEveryFileFails)
{
    const QString work = Temp.Path() + "work/";
    QDir().mkpath(work);
    const QString before = QDir::currentPath();
    QDir::setCurrent(work);
    const QString a = Deck("a.pptx");
    const QString b = Deck("sub/b.pptx");
    for (const QString target : {"", "   "}) {
        SCOPED_TRACE(target.toStdString());
        Set(KxOpt::Target, target);
        QFile::remove(Opened);
        TkxMain runner;
        runner.ReportStream = ReportFile;
        const qsizetype before = Said().size();

        runner.RunConsole();

        const QStringList lines = LogFileLines();
        const QSet<QString> got(lines.begin(), lines.end());
        EXPECT_EQ(got,
                  QSet<QString>({"Failure => " + a + " => " + KxConvertorText::NoTargetFolder,
                                 "Failure => " + b + " => " + KxConvertorText::NoTargetFolder}));
        EXPECT_TRUE(QDir(work).isEmpty()) << "nothing in the current folder";
        EXPECT_EQ(QDir(In).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
                  QStringList({"a.pptx", "sub"}));
        EXPECT_EQ(QDir(In + "sub").entryList(QDir::Files), QStringList({"b.pptx"}));
        ExpectNothingOpened();
        const QString said = Said().mid(before);
        for (const QString& file : {a, b})
            EXPECT_TRUE(said.contains("corvo: failed: " + file + ": " +
                                      KxConvertorText::NoTargetFolder + "\n"))
                << said.toStdString();
        EXPECT_TRUE(
            said.endsWith("corvo: 2 files: 0 converted, 2 failed, 00:00; log: " + Log + "\n"))
            << said.toStdString();
    }
    QDir::setCurrent(before);
}

TEST_F(ConsoleRunTest, LogFileThatCannotBeWrittenEndsTheRunQuietly)
{
    Set(KxOpt::Target, Temp.Path() + "out");
    const QString blocker = Temp.Path() + "blocker";
    KxTest::WriteBytes(blocker, "a file where a folder should be");
    Deck("a.pptx");
    for (const QString& log : {blocker + "/log.txt", QStringLiteral("/proc/corvo-log.txt")}) {
        Set(KxOpt::LogFile, log);
        TkxMain runner;
        runner.ReportStream = ReportFile;
        const qsizetype before = Said().size();
        runner.RunConsole();
        EXPECT_EQ(runner.LogLines.Count(), 1);
        EXPECT_FALSE(KxTest::Exists(log));
        // The only thing that went wrong is named, and the summary points at no log.
        const QString said = Said().mid(before);
        EXPECT_TRUE(said.startsWith("corvo: LogFile ")) << said.toStdString();
        EXPECT_TRUE(said.contains(log)) << said.toStdString();
        EXPECT_TRUE(said.endsWith("\ncorvo: 1 file: 1 converted, 0 failed, 00:00\n"))
            << said.toStdString();
    }
    EXPECT_EQ(Counter("C"), 2) << "the counters still count the runs";
}

} // namespace

// ExitCodeOnFailure: without it every run that ends by itself gives 0; with it 1 when a file
// failed or the log could not be written, 2 when the run could not start.
TEST_F(ConsoleRunTest, ExitCodeOnFailureSaysHowTheRunWent)
{
    const QString blocker = Temp.Path() + "blocker";
    KxTest::WriteBytes(blocker, "a file where a folder should be");
    const QString out = Temp.Path() + "out/";
    const struct {
        const char* Name;
        std::map<QString, QString> Options;
        bool FailOne;
        bool LogTurnsToAFolder; // the log is written at the start, then a folder takes its place
        int Code;
    } cases[] = {
        {"all converted", {}, false, false, 0},
        {"a source that matches nothing", {{KxOpt::Source, In + "*.none"}}, false, false, 0},
        {"a file failed", {}, true, false, 1},
        {"the log fails at the end", {}, false, true, 1},
        {"the log refused at the start", {{KxOpt::LogFile, blocker + "/log.txt"}}, false, false, 2},
        {"the log is a folder", {{KxOpt::LogFile, Temp.Path()}}, false, false, 2},
        {"no target", {{KxOpt::Target, ""}}, false, false, 2},
        {"no source", {{KxOpt::Source, ""}}, false, false, 2},
    };
    Deck("a.pptx");
    Deck("b.pptx");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        for (const bool option : {false, true}) {
            Set(KxOpt::Source, In + "*.pptx");
            Set(KxOpt::Target, out);
            Set(KxOpt::LogFile, Log);
            for (const auto& [key, value] : c.Options)
                Set(key, value);
            Set(KxOpt::ExitCodeOnFailure, option ? "True" : "");
            QDir(out).removeRecursively();
            // A folder where b's target belongs: b fails.
            if (c.FailOne)
                QDir().mkpath(out + "b.ppt");
            QDir(Log).removeRecursively();
            QFile::remove(Log);
            if (c.LogTurnsToAFolder)
                TestConvertor::BeforeConvert = [this](TkxNode*) {
                    QFile::remove(Log);
                    QDir().mkpath(Log);
                };
            TkxMain runner;
            runner.ReportStream = ReportFile;
            EXPECT_EQ(runner.RunConsole(), option ? c.Code : 0) << "option " << option;
            TestConvertor::BeforeConvert = nullptr;
            // A log refused at the start stops a run that is to tell how it went: nothing is
            // converted without its record.
            if (option && QString(c.Name).startsWith("the log refused")) {
                EXPECT_FALSE(KxTest::Exists(out + "a.ppt"));
            }
        }
    }
}
