// Console runs of the built program with the real engine: decks converted both ways and read
// again, and an office process killed in the middle of a batch.

#include "kxAutoFactory.h"
#include "kxAutoObject.h"
#include "kxEngineTestSupport.h"
#include "kxError.h"
#include "kxNames.h"
#include "kxPackageProject.h"
#include "kxPartFile.h"
#include "kxPptContent.h"
#include "kxVbaStreams.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <atomic>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <iostream>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utime.h>

using namespace KxEngineTest;

namespace {

int SlideCount(const QString& file)
{
    const TkxVariant app(
        TkxAutoFactory::Instance().Create(QStringLiteral("PowerPoint.Application")));
    const TkxVariant deck = AutoCall(AutoGet(app, QStringLiteral("Presentations")),
                                     QStringLiteral("Open"), {file, true});
    const int n = AutoGet(AutoGet(deck, QStringLiteral("Slides")), QStringLiteral("Count")).ToInt();
    AutoCall(deck, QStringLiteral("Close"));
    return n;
}

// Processes whose command line holds text (office processes carry the pipe name, which holds
// the pid of the corvo that started them).
QList<pid_t> ProcessesWith(const QByteArray& text)
{
    QList<pid_t> pids;
    const auto entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (number && KxTest::ReadBytes("/proc/" + entry + "/cmdline").contains(text))
            pids << pid;
    }
    return pids;
}

struct LogLine {
    QString Word, Source, Result;
};

QList<LogLine> ReadLog(const QString& path)
{
    QList<LogLine> lines;
    const QStringList text = QString::fromUtf8(KxTest::ReadBytes(path))
                                 .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    for (const QString& line : text) {
        const QStringList parts = line.split(QStringLiteral(" => "));
        lines.append({parts.value(0), parts.value(1), parts.value(2)});
    }
    return lines;
}

class EngineConsoleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!OfficeInstalled())
            GTEST_SKIP() << "LibreOffice or the engine plugin is not installed";
        Program = ProgramWithEngine(Dir, Dir.Path());
    }

    QStringList Options(int threads) const
    {
        return {QStringLiteral("-PSource=%1*.ppt*,Target=%2,PureConsole=True,ThreadsCount=%3,"
                               "LogFile=%4")
                    .arg(Dir.File("in/"), Dir.File("out/"))
                    .arg(threads)
                    .arg(Dir.Path() + "run.log")};
    }

    void CopyIn(const QString& source, const QString& name)
    {
        ASSERT_TRUE(QFile::copy(source, Dir.File("in/" + name))) << source.toStdString();
    }

    KxTest::TempDir Dir;
    QString Program;
};
} // namespace

// Both appendix decks are copied in as app-x.pptx and app-x.ppt. The source pattern *.ppt* matches
// .ppt, .pptx and .pptm, so with the corpus present the log must hold 4 + 5 = 9 lines, and 4
// without it.
TEST_F(EngineConsoleTest, ConvertsRealDecksBothWaysWithEverySlide)
{
    for (const char* name : {"intro.pptx", "notes.ppt", "appendix.pptx", "appendix.ppt"})
        CopyIn(Sample(name), QString::fromLatin1(name).replace("appendix", "app-x"));
    const QStringList corpus = {"SampleShow.pptx", "WithLinks.ppt", "with_japanese.pptx",
                                "SimpleMacro.pptm", "WithMacros.ppt"};
    // Only SampleShow.pptx is checked; if it exists, all five corpus decks are assumed to be
    // there, and CopyIn fails for any that is missing.
    const bool withCorpus = QFileInfo::exists(Corpus("SampleShow.pptx"));
    if (withCorpus)
        for (const QString& name : corpus)
            CopyIn(Corpus(name), name);
    else
        std::cout << "[ INFO ] the corpus is absent; only the project's own decks convert\n";

    // The office must not mark the decks it reads with lock files in the user's folder.
    std::atomic<bool> running{true}, lockSeen{false};
    // Polls in/ every 5 ms for hidden files matching .~lock.* and stops at the first sighting.
    // Both flags are atomics because the test thread and this thread share them.
    std::thread watcher([&] {
        while (running && !lockSeen) {
            lockSeen = !QDir(Dir.File("in/"))
                            .entryList({".~lock.*"}, QDir::Files | QDir::Hidden)
                            .isEmpty();
            QThread::msleep(5);
        }
    });
    // The watcher is told to stop only after the whole run has returned, and it is joined before
    // lockSeen is read, so every poll made during the run counts.
    const KxTest::RunResult run = KxTest::Run(Program, Options(2));
    running = false;
    watcher.join();
    EXPECT_FALSE(lockSeen);
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 0);
    // With PureConsole=True the run is expected to print nothing on standard output; the results
    // are read from the log instead.
    EXPECT_TRUE(run.StdOut.isEmpty()) << run.StdOut.toStdString();

    const QList<LogLine> log = ReadLog(Dir.Path() + "run.log");
    EXPECT_EQ(log.size(), withCorpus ? 9 : 4);
    for (const LogLine& line : log) {
        SCOPED_TRACE(line.Source.toStdString());
        ASSERT_EQ(line.Word, "Success") << line.Result.toStdString();
        const QString ext = QFileInfo(line.Source).suffix().toLower();
        // The target's suffix follows from the source's suffix: a .ppt source gives .pptx, and any
        // other source gives .ppt. For example, SimpleMacro.pptm comes out as SimpleMacro.ppt.
        EXPECT_EQ(QFileInfo(line.Result).suffix(), ext == "ppt" ? "pptx" : "ppt");
        EXPECT_EQ(QFileInfo(line.Result).path() + "/", Dir.File("out/"));
        // Both counts are read through this test process's own engine. Requiring before > 0 keeps
        // two empty reads from passing as equal.
        const int before = SlideCount(line.Source);
        EXPECT_GT(before, 0);
        EXPECT_EQ(SlideCount(line.Result), before);
    }
}

// A deck whose name is not UTF-8 converts like any other: the office reads it through a safely
// named link, and the target carries the same bytes; the log names it in its escaped form.
TEST_F(EngineConsoleTest, ADeckWhoseNameIsNotUtf8Converts)
{
    CopyIn(Sample("intro.pptx"), "intro.pptx");
    const QByteArray bytes = KxTest::ReadBytes(Sample("notes.ppt"));
    // The name is built as raw bytes, so the \xE9 bytes reach the file system unchanged. O_EXCL
    // makes the open fail, and the test stop, if such a file already exists.
    const QByteArray raw = KxNames::EncodeName(Dir.File("in/")) + "notes \xE9t\xE9.ppt";
    const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.constData(), bytes.size()), bytes.size());
    ::close(fd);
    const KxTest::RunResult run = KxTest::Run(Program, Options(1));
    ASSERT_TRUE(run.Finished);
    const QList<LogLine> log = ReadLog(Dir.Path() + "run.log");
    ASSERT_EQ(log.size(), 2);
    for (const LogLine& line : log) {
        SCOPED_TRACE(line.Source.toStdString());
        EXPECT_EQ(line.Word, "Success") << line.Result.toStdString();
        if (line.Source.endsWith("intro.pptx"))
            continue;
        // The log shows each non-UTF-8 byte as the four characters backslash, x and two hex
        // digits, so \xE9 is written out literally.
        EXPECT_EQ(line.Source, Dir.File("in/") + "notes \\xE9t\\xE9.ppt");
        EXPECT_EQ(line.Result, Dir.File("out/") + "notes \\xE9t\\xE9.pptx");
    }
    const QByteArray target = KxNames::EncodeName(Dir.File("out/")) + "notes \xE9t\xE9.pptx";
    // DecodeName turns the raw byte path into the QString form the engine takes. Four is the slide
    // count of the notes sample.
    EXPECT_EQ(SlideCount(KxNames::DecodeName(target)), 4);
    ::unlink(raw.constData());
    ::unlink(target.constData());
}

// Decks the user may only read (a read-only share, another user's archive) convert: the office
// must not need to write the file it reads. Root may write anything, so as root the program runs
// as the user nobody.
TEST_F(EngineConsoleTest, DecksTheUserMayOnlyReadConvert)
{
    CopyIn(Sample("intro.pptx"), "intro.pptx");
    CopyIn(Sample("notes.ppt"), "notes.ppt");
    QString program = Program;
    const QString log = Dir.File("logs/run.log");
    // ExitCodeOnFailure=True is added so that the exit code of 0 checked below also covers the
    // conversions. The log lives in logs/, not in the test folder itself, because when running as
    // root that folder stays root's.
    QStringList args = {QStringLiteral("-PSource=%1*.ppt*,Target=%2,PureConsole=True,LogFile=%3,"
                                       "ExitCodeOnFailure=True")
                            .arg(Dir.File("in/"), Dir.File("out/"), log)};
    QDir().mkpath(Dir.File("logs"));
    std::map<QString, QString> env;
    // nobody is given as uid 65534 here, and setpriv below uses the same number for both the uid
    // and the gid.
    const uid_t nobody = 65534;
    if (::geteuid() == 0) {
        program = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (program.isEmpty())
            GTEST_SKIP() << "setpriv is not installed";
        // setpriv becomes the program that is started. It drops to nobody with no supplementary
        // groups and then starts the real program with the original arguments.
        args = QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", Program} + args;
        // nobody reaches the test's folder and owns what the run writes.
        QFile::setPermissions(Dir.Path(),
                              QFile::permissions(Dir.Path()) | QFile::ExeOther | QFile::ReadOther);
        // Each folder the run writes into, or keeps state in, is created and handed to nobody. If
        // a chown fails, the test stops before it runs anything.
        for (const char* folder : {"out", "logs", "engine-nobody", "config", "state", "home"}) {
            QDir().mkpath(Dir.File(folder));
            ASSERT_EQ(::chown(QFile::encodeName(Dir.File(folder)).constData(), nobody, nobody), 0);
        }
        env[QStringLiteral("HOME")] = Dir.File("home");
        // The test itself reads the results through its own office, in a folder of root's.
        env[QStringLiteral("CORVO_ENGINE_DIR")] = Dir.File("engine-nobody");
    }
    // The decks become r--r--r-- and in/ becomes r-xr-xr-x. The run can then list and read the
    // decks but cannot create, rename or change anything in in/.
    const auto readOnly = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    for (const char* deck : {"in/intro.pptx", "in/notes.ppt"})
        QFile::setPermissions(Dir.File(deck), readOnly);
    QFile::setPermissions(Dir.File("in"),
                          readOnly | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);

    const KxTest::RunResult run = KxTest::Run(program, args, env);
    // Gives in/ back its owner's write permission once the run is done. Without it, a non-root
    // owner could not remove the entries of in/ when the folder is cleaned up.
    QFile::setPermissions(Dir.File("in"), readOnly | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 0) << run.StdErr.toStdString();
    EXPECT_TRUE(run.StdErr.isEmpty())
        << run.StdErr.toStdString() << KxTest::ReadBytes(log).toStdString();
    EXPECT_GT(SlideCount(Dir.File("out/intro.ppt")), 0);
    EXPECT_GT(SlideCount(Dir.File("out/notes.pptx")), 0);
    // The source must come out byte for byte as the sample, so the conversion wrote nothing into
    // the file it read.
    EXPECT_EQ(KxTest::ReadBytes(Dir.File("in/intro.pptx")),
              KxTest::ReadBytes(Sample("intro.pptx")));
}

TEST_F(EngineConsoleTest, AnOfficeKilledMidBatchFailsAtMostOneFileAndTheRestConvert)
{
    const int decks = 8;
    for (int i = 0; i < decks; ++i)
        CopyIn(Sample("intro.pptx"), QStringLiteral("deck%1.pptx").arg(i));

    QProcess corvo;
    corvo.start(Program, Options(1));
    ASSERT_TRUE(corvo.waitForStarted());
    // The office processes of this run carry this prefix in their command line. It holds the pid
    // of this corvo process, so offices of other runs are not matched.
    const QByteArray pipePrefix = "pipe,name=corvo-" + QByteArray::number(corvo.processId()) + '-';

    // Kill the office as soon as the first file is written: it is then working on the next.
    QDeadlineTimer deadline(120000);
    // Waits up to 120 s for the first .ppt in out/. If the wait runs out, the test goes on anyway,
    // and the assertion on the office list below is then likely to fail.
    while (QDir(Dir.File("out/")).entryList({"*.ppt"}, QDir::Files).isEmpty() &&
           !deadline.hasExpired())
        QThread::msleep(10);
    const QList<pid_t> offices = ProcessesWith(pipePrefix);
    ASSERT_FALSE(offices.isEmpty()) << "no office process of the run was found";
    for (const pid_t pid : offices)
        ::kill(pid, SIGKILL);

    // Even with its office killed, the run must finish within 240 s, exit with 0 and still log one
    // line per deck, 8 in all.
    ASSERT_TRUE(corvo.waitForFinished(240000));
    EXPECT_EQ(corvo.exitCode(), 0);
    const QList<LogLine> log = ReadLog(Dir.Path() + "run.log");
    ASSERT_EQ(log.size(), decks);
    int failures = 0;
    for (const LogLine& line : log) {
        if (line.Word == "Success") {
            EXPECT_EQ(SlideCount(line.Result), SlideCount(line.Source))
                << line.Result.toStdString();
        } else {
            ++failures;
            EXPECT_TRUE(line.Result.contains("office process")) << line.Result.toStdString();
            EXPECT_TRUE(QFileInfo::exists(line.Source)); // a failed file keeps its source
        }
    }
    // At most one file may fail: the one the killed office was working on. Every file after it
    // must convert on a new office.
    EXPECT_LE(failures, 1);
    // Nothing of the run is left running.
    EXPECT_TRUE(ProcessesWith(pipePrefix).isEmpty());
}

TEST_F(EngineConsoleTest, TheNextRunRemovesWhatAKilledRunLeftAndKeepsWhatOthersHaveInFlight)
{
    const int decks = 6;
    for (int i = 0; i < decks; ++i)
        CopyIn(Sample("intro.pptx"), QStringLiteral("deck%1.pptx").arg(i));
    // A target on another file system: every finished file passes through a part file there.
    QTemporaryDir shm(QStringLiteral("/dev/shm/corvo-console-test-XXXXXX"));
    // /dev/shm is normally a separate tmpfs. When that temporary folder cannot be made, the target
    // falls back to out/ in the test folder, on the same file system.
    const QString out = shm.isValid() ? shm.path() + u'/' : Dir.File("out/");
    const QStringList options = {
        QStringLiteral("-PSource=%1*.pptx,Target=%2,PureConsole=True,ThreadsCount=2,LogFile=%3")
            .arg(Dir.File("in/"), out, Dir.Path() + "run.log")};

    // A run killed as soon as its first file is there.
    QProcess killed;
    killed.start(Program, options);
    ASSERT_TRUE(killed.waitForStarted());
    QDeadlineTimer deadline(120000);
    while (QDir(out).entryList({"*.ppt"}, QDir::Files).isEmpty() && !deadline.hasExpired())
        QThread::msleep(2);
    ::kill(pid_t(killed.processId()), SIGKILL);
    ASSERT_TRUE(killed.waitForFinished(30000));

    // What other runs left: one of this host that is gone, and two of another host.
    const pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    ::waitpid(gone, nullptr, 0);
    const QString host = KxPartFile::HostLabel();
    // The record folder is named <host>-<pid>. Its a1 entry names the orphan part file, whose name
    // carries the same host and pid.
    const QString record = Dir.File("state/corvo/inflight/") + host + u'-' + QString::number(gone);
    const QString orphan =
        out + ".00000000000000a1." + host + u'.' + QString::number(gone) + ".corvo-part";
    KxTest::WriteBytes(record + "/start", "1\n");
    KxTest::WriteBytes(record + "/a1", orphan.toUtf8());
    // The orphan part file is in the form this host's run would have left.
    KxTest::WriteBytes(orphan, "half a deck");
    // These two part files name the host node7. The test expects the next run to keep the fresh
    // one and remove the stale one.
    const QString othersFresh = out + ".00000000000000b2.node7.77.corvo-part";
    const QString othersStale = out + ".00000000000000c3.node7.78.corvo-part";
    KxTest::WriteBytes(othersFresh, "a deck in flight on node7");
    KxTest::WriteBytes(othersStale, "a deck node7 never finished");
    // Sets the stale file's times to 25 × 3600 = 90,000 s ago, a day and an hour, which is older
    // than the fresh one by that much.
    const time_t dayAgo = std::time(nullptr) - 25 * 3600;
    const utimbuf old{dayAgo, dayAgo};
    ASSERT_EQ(::utime(QFile::encodeName(othersStale).constData(), &old), 0);

    const KxTest::RunResult run = KxTest::Run(Program, options);
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 0) << run.StdErr.toStdString();
    const QList<LogLine> log = ReadLog(Dir.Path() + "run.log");
    EXPECT_EQ(log.size(), decks);
    for (const LogLine& line : log)
        EXPECT_EQ(line.Word, "Success") << line.Result.toStdString();
    // Only what another host may still be writing is left; nothing of the office's is there.
    const QStringList left = QDir(out).entryList(
        {QStringLiteral("*.corvo-part*"), QStringLiteral("lu*.tmp")}, QDir::Files | QDir::Hidden);
    // Only othersFresh may remain: the orphan, othersStale, the killed run's own part files and
    // any lu*.tmp files must all be gone.
    EXPECT_EQ(left, QStringList{QFileInfo(othersFresh).fileName()});
    // The in-flight record of the gone process must have been removed too, not only the part file
    // it named.
    EXPECT_FALSE(QFileInfo::exists(record));
}

namespace {
// An office program folder whose office never answers: started, it only sleeps.
QString HungOffice(const KxTest::TempDir& dir)
{
    // The script is written as soffice.bin inside hung-office/ and made readable and runnable by
    // its owner only. cleanPath drops the trailing slash from the folder returned.
    const QString folder = dir.File("hung-office/");
    KxTest::WriteBytes(folder + "soffice.bin", "#!/bin/sh\nexec sleep 300\n");
    QFile::setPermissions(folder + "soffice.bin", QFile::ReadOwner | QFile::ExeOwner);
    return QDir::cleanPath(folder);
}
} // namespace

TEST_F(EngineConsoleTest, AnOfficeThatNeverAnswersFailsTheRunWithinItsTimeLimit)
{
    // Even i take intro.pptx as deckI.pptx and odd i take notes.ppt as deckI.ppt, so the 16 decks
    // go both ways.
    const int decks = 16;
    for (int i = 0; i < decks; ++i)
        CopyIn(Sample(i % 2 ? "notes.ppt" : "intro.pptx"),
               QStringLiteral("deck%1.%2").arg(i).arg(i % 2 ? "ppt" : "pptx"));
    const QString office = HungOffice(Dir);
    QStringList options = Options(2);
    // Options returns a single -P argument, so the time limit is appended to that one string.
    options[0] += QStringLiteral(",FileTimeout=5");

    QElapsedTimer clock;
    clock.start();
    // CORVO_OFFICE_PROGRAM points the run at the hung folder, and Run gets 120 s before it gives
    // up.
    const KxTest::RunResult run =
        KxTest::Run(Program, options, {{"CORVO_OFFICE_PROGRAM", office}}, {}, 120000);
    const qint64 elapsed = clock.elapsed();
    ASSERT_TRUE(run.Finished);
    // Each convertor gives its office two starts of 5 s; then every file left fails at once
    // instead of costing its own 5 s.
    EXPECT_LT(elapsed, 40000);

    const QList<LogLine> log = ReadLog(Dir.Path() + "run.log");
    ASSERT_EQ(log.size(), decks);
    for (const LogLine& line : log) {
        EXPECT_EQ(line.Word, "Failure") << line.Source.toStdString();
        EXPECT_TRUE(line.Result.startsWith("The office could not be started: "))
            << line.Result.toStdString();
    }
    // No target and no hidden part file may be left in out/ after a run where every file failed.
    EXPECT_TRUE(QDir(Dir.File("out/")).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // The folder path is matched against every process's command line, so any hung office the run
    // left behind would show up here.
    EXPECT_TRUE(ProcessesWith(office.toUtf8()).isEmpty()) << "a stand-in office was left running";
}

TEST_F(EngineConsoleTest, WithoutAnOfficeEveryFileSaysWhyAndWhatElseWasTried)
{
    CopyIn(Sample("intro.pptx"), "intro.pptx");
    CopyIn(Sample("notes.ppt"), "notes.ppt");
    // CORVO_OFFICE_PROGRAM names a folder that does not exist, so creating the office fails for
    // every file.
    const KxTest::RunResult run = KxTest::Run(
        Program, Options(1), {{"CORVO_OFFICE_PROGRAM", Dir.File("no-office")}}, {}, 60000);
    ASSERT_TRUE(run.Finished);
    const QList<LogLine> log = ReadLog(Dir.Path() + "run.log");
    ASSERT_EQ(log.size(), 2);
    const QString creation = "No presentation engine: LibreOffice Impress is not installed, "
                             "ProgID: \"PowerPoint.Application\"; ";
    for (const LogLine& line : log) {
        EXPECT_EQ(line.Word, "Failure");
        // The creation error, then the reason of the fallback route tried after it.
        EXPECT_TRUE(line.Result.startsWith(creation)) << line.Result.toStdString();
        // The result must be longer than the creation error alone, so some text about the route
        // tried next follows it.
        EXPECT_GT(line.Result.size(), creation.size()) << line.Result.toStdString();
    }
}

TEST_F(EngineConsoleTest, MacroEnabledCarriesMacroProjectsBothWays)
{
    if (!QFileInfo::exists(Corpus("WithMacros.ppt")))
        GTEST_SKIP() << "no corpus at " << CORVO_CORPUS_DIR;
    CopyIn(Corpus("WithMacros.ppt"), QStringLiteral("WithMacros.ppt"));
    CopyIn(Corpus("SimpleMacro.pptm"), QStringLiteral("SimpleMacro.pptm"));
    const KxTest::RunResult run =
        KxTest::Run(Program, {Options(1).first() + QStringLiteral(",MacroEnabled=True")});
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 0) << run.StdErr.toStdString();
    const QList<LogLine> log = ReadLog(Dir.Path() + "run.log");
    ASSERT_EQ(log.size(), 2);
    for (const LogLine& line : log)
        EXPECT_EQ(line.Word, "Success") << line.Result.toStdString();

    // A 97-2003 deck with macros becomes a macro-enabled deck with the same module streams.
    const QString pptm = Dir.File("out/WithMacros.pptm");
    const auto project = KxPackageProject::Read(pptm);
    ASSERT_TRUE(project.has_value());
    // Both sides are compared as maps from module name to stream bytes, so the names and every
    // byte must match.
    EXPECT_EQ(KxVbaStreams::ModuleStreams(*project),
              ReadPptContent(Corpus("WithMacros.ppt")).MacroModules);
    EXPECT_EQ(SlideCount(pptm), 1);
    // A macro-enabled deck becomes a 97-2003 deck that still holds its modules.
    const QString ppt = Dir.File("out/SimpleMacro.ppt");
    EXPECT_EQ(
        ReadPptContent(ppt).MacroModules,
        KxVbaStreams::ModuleStreams(KxPackageProject::Read(Corpus("SimpleMacro.pptm")).value()));
    EXPECT_EQ(SlideCount(ppt), 1);
}

TEST_F(EngineConsoleTest, AStopSignalEndsTheRunPromptlyWithALineForEveryConvertedFile)
{
    const int decks = 12;
    for (int i = 0; i < decks; ++i)
        CopyIn(Sample("intro.pptx"), QStringLiteral("deck%1.pptx").arg(i));
    // The whole stop check runs twice, once with SIGTERM and once with SIGINT. out/ is emptied
    // before each round, while the decks in in/ stay the same.
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        QDir(Dir.File("out/")).removeRecursively();
        QProcess corvo;
        corvo.start(Program, Options(2));
        ASSERT_TRUE(corvo.waitForStarted());
        const QByteArray pipePrefix =
            "pipe,name=corvo-" + QByteArray::number(corvo.processId()) + '-';

        // Stop the run once it has converted a file and is busy with the next ones.
        QDeadlineTimer deadline(120000);
        while (QDir(Dir.File("out/")).entryList({"*.ppt"}, QDir::Files).isEmpty() &&
               !deadline.hasExpired())
            QThread::msleep(10);
        ::kill(static_cast<pid_t>(corvo.processId()), signal);
        QElapsedTimer clock;
        clock.start();
        ASSERT_TRUE(corvo.waitForFinished(30000));
        // The run gets 30 s to finish, but it must do so within 10 s of the signal to pass.
        EXPECT_LT(clock.elapsed(), 10000);
        EXPECT_EQ(corvo.exitStatus(), QProcess::NormalExit);
        // NormalExit together with 128 + signal means the program handled the signal and exited by
        // itself. On Linux that is 143 for SIGTERM and 130 for SIGINT.
        EXPECT_EQ(corvo.exitCode(), 128 + signal);

        const QList<LogLine> log = ReadLog(Dir.Path() + "run.log");
        QStringList logged;
        for (const LogLine& line : log) {
            // Only converted files add to logged, and they are kept by target file name so they
            // can be matched against what is in out/. Every other line must give the stop as its
            // reason.
            if (line.Word == "Success")
                logged << QFileInfo(line.Result).fileName();
            else
                EXPECT_EQ(line.Result, "The run was stopped") << line.Source.toStdString();
            EXPECT_TRUE(QFileInfo::exists(line.Source)) << "no source is lost";
        }
        // Fewer lines than decks shows that the signal cut the batch short before every deck was
        // done.
        EXPECT_LT(log.size(), decks) << "the run did not stop";
        // Every converted file has its line; nothing half-written is left in the target.
        const QStringList written =
            QDir(Dir.File("out/"))
                .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString& name : written) {
            EXPECT_FALSE(name.contains("corvo-part")) << "a part file left: " << name.toStdString();
            // Only finished decks need a log line. Part files are already rejected by the check
            // above.
            if (name.endsWith(".ppt") || name.endsWith(".pptx")) {
                EXPECT_TRUE(logged.contains(name))
                    << "a file without its line: " << name.toStdString();
            }
        }
        EXPECT_TRUE(ProcessesWith(pipePrefix).isEmpty()) << "an office was left running";
    }
}
