// The built program in its windowed mode, on Qt's offscreen platform: an unattended project
// opens the window, converts, writes its log and ends by itself. With the real presentation
// engine it converts the shared corpus of real decks.

#include "kxTestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <csignal>

#include <gtest/gtest.h>

#include <map>

namespace {

// Each test runs a copy of the built program from a temporary folder and skips when the binary is
// not built. Start points the program's config, state and home into that folder, so the file
// DefaultProject writes is the project it opens. CORVO_OPENER names a recorder that writes shell
// opens to Record.
class WindowProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!KxTest::Exists(KxTest::BuiltBinary()))
            GTEST_SKIP() << "the program is not built";
        ProgramDir = Dir.Path() + QStringLiteral("prog/");
        QDir().mkpath(ProgramDir);
        // The copy gets a folder of its own so a test can place files beside it, as the stop test
        // does with Moc0.exe.
        Program = KxTest::CopyProgram(ProgramDir);
        Record = Dir.Path() + QStringLiteral("opened.txt");
        Opener = KxTest::MakeOpenerRecorder(Dir.Path(), Record);
        Out = Dir.Path() + QStringLiteral("out/");
        Log = Dir.Path() + QStringLiteral("run.log");
    }

    // The user's default project, which the program copy opens when it starts.
    void DefaultProject(const QStringList& lines)
    {
        // Every line ends in CRLF, the last one too: {"A", "B"} becomes "A\r\nB\r\n".
        KxTest::WriteBytes(Dir.Path() + QStringLiteral("config/corvo/corvo.quade-corvo"),
                           (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
    }

    KxTest::RunResult Start(const QString& enginePlugin)
    {
        // The XDG folders and HOME all lie below Dir, so the project, the registry file and the
        // state the program reads or writes stay inside the test's folder.
        const std::map<QString, QString> env{
            {QStringLiteral("CORVO_OPENER"), Opener},
            {QStringLiteral("CORVO_ENGINE_PLUGIN"), enginePlugin},
            {QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")},
            {QStringLiteral("XDG_CONFIG_HOME"), Dir.Path() + QStringLiteral("config")},
            {QStringLiteral("XDG_STATE_HOME"), Dir.Path() + QStringLiteral("state")},
            {QStringLiteral("HOME"), Dir.Path() + QStringLiteral("home")}};
        // The program starts with no arguments, from Dir. The tests read result.Finished to learn
        // whether it ended by itself within the limit given here.
        return KxTest::Run(Program, {}, env, Dir.Path(), 300000);
    }

    QStringList LogLines() const
    {
        // SkipEmptyParts drops the empty piece after the final CRLF, so a two-line log gives
        // exactly two entries.
        return QString::fromUtf8(KxTest::ReadBytes(Log))
            .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }

    KxTest::TempDir Dir;
    QString ProgramDir, Program, Record, Opener, Out, Log;
};

TEST_F(WindowProgram, AnUnattendedProjectRunsInTheWindowAndEndsByItself)
{
    const QString in = Dir.Path() + QStringLiteral("in/");
    KxTest::WriteBytes(in + QStringLiteral("a.pptx"), "not a deck");
    KxTest::WriteBytes(in + QStringLiteral("b.ppt"), "not a deck either");
    DefaultProject({QStringLiteral("Source=") + in + QStringLiteral("*.ppt*"),
                    QStringLiteral("Target=") + Out, QStringLiteral("RunAndClose=True"),
                    QStringLiteral("LogFile=") + Log});
    // No engine: every route fails, and each failure is one line of the window's log.
    const KxTest::RunResult result = Start(Dir.Path() + QStringLiteral("no-engine.so"));
    ASSERT_TRUE(result.Finished) << "the window did not close by itself";
    EXPECT_EQ(result.ExitCode, 0);
    const QStringList lines = LogLines();
    ASSERT_EQ(lines.size(), 2) << KxTest::ReadBytes(Log).toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("[Failure] => ") + in + "a.pptx => "));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("[Failure] => ") + in + "b.ppt => "));
    const QStringList opened = KxTest::WaitForLines(Record, 1);
    ASSERT_FALSE(opened.isEmpty());
    // The first recorded open must be an error report, which shows that failures reach the user
    // and not only the log.
    EXPECT_TRUE(opened[0].contains(QStringLiteral("a=err&e="))) << "failures are reported";
}

// A stop signal closes the window as closing it during a run does: the files in hand finish, no
// further file starts, the unattended log is written and the program ends by itself.
TEST_F(WindowProgram, AStopSignalClosesTheWindowAsClosingDuringARunDoes)
{
    const QString in = Dir.Path() + QStringLiteral("in/");
    // Thirty decks leave most of the run still to do when the signal arrives, soon after the
    // second output appears.
    const int decks = 30;
    for (int i = 0; i < decks; ++i)
        KxTest::WriteBytes(in + QStringLiteral("deck%1.pptx").arg(i, 2, 10, QChar(u'0')), "deck");
    // Without an engine the registered compatibility converter converts, slowly enough to be
    // stopped in the middle.
    const QString fake = ProgramDir + QStringLiteral("Moc0.exe");
    // Copied beside the program copy and marked executable so the program can start it.
    ASSERT_TRUE(QFile::copy(KxTest::BuiltBinary(QStringLiteral("corvo_fake_converter")), fake));
    QFile::setPermissions(fake, QFile::permissions(fake) | QFileDevice::ExeOwner);
    const QString office = Dir.Path() + QStringLiteral("office/");
    QDir().mkpath(office);
    // arg fills %1 with the office folder and puts a literal "%1" where %2 was. "%1Moc.exe -f
    // \"%2\"" thus becomes "<office>/Moc.exe -f \"%1\"", which leaves %1 for the program to fill.
    KxTest::WriteBytes(
        Dir.Path() + QStringLiteral("config/corvo/registry"),
        QStringLiteral("HKEY_CLASSES_ROOT\\Word.Document.12\\shell\\Save As\\command="
                       "%1Moc.exe -f \"%2\"\r\n")
            .arg(office, QStringLiteral("%1"))
            .toUtf8());
    DefaultProject({QStringLiteral("Source=") + in + QStringLiteral("*.pptx"),
                    QStringLiteral("Target=") + Out, QStringLiteral("RunAndClose=True"),
                    QStringLiteral("LogFile=") + Log});

    // QProcess is used directly instead of KxTest::Run because the test needs the process id to
    // signal it while it runs.
    QProcess corvo;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CORVO_OPENER"), Opener);
    env.insert(QStringLiteral("CORVO_ENGINE_PLUGIN"), Dir.Path() + QStringLiteral("no-engine.so"));
    env.insert(QStringLiteral("CORVO_FAKE_MOC0"), QStringLiteral("sleep=150,write"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), Dir.Path() + QStringLiteral("config"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), Dir.Path() + QStringLiteral("state"));
    env.insert(QStringLiteral("HOME"), Dir.Path() + QStringLiteral("home"));
    corvo.setProcessEnvironment(env);
    corvo.setWorkingDirectory(Dir.Path());
    corvo.start(Program, {});
    ASSERT_TRUE(corvo.waitForStarted());
    const auto written = [&] {
        return QDir(Out).entryList({QStringLiteral("*.ppt")}, QDir::Files);
    };
    // Polls every 10 ms, for up to a minute, until two outputs exist, so the signal lands while
    // conversions are under way.
    QDeadlineTimer deadline(60000);
    while (written().size() < 2 && !deadline.hasExpired())
        QThread::msleep(10);
    ASSERT_GE(written().size(), 2) << "the run did not get going";

    ::kill(static_cast<pid_t>(corvo.processId()), SIGTERM);
    // The 30-second wait only bounds a hang; the real expectation is the 10-second one below.
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(corvo.waitForFinished(30000));
    EXPECT_LT(clock.elapsed(), 10000);
    // Qt reports a process killed outright by a signal as CrashExit, so NormalExit means the
    // program caught SIGTERM and returned on its own.
    EXPECT_EQ(corvo.exitStatus(), QProcess::NormalExit) << "ended by the signal itself";

    // The log names every converted file, in the window's form; the run stopped short.
    QStringList logged;
    // section(" => ", 2) takes the third field, the target. "[Success] => /in/deck03.pptx =>
    // /out/deck03.ppt" yields "/out/deck03.ppt", then "deck03.ppt".
    for (const QString& line : LogLines())
        if (line.startsWith(QStringLiteral("[Success] => ")))
            logged << QFileInfo(line.section(QStringLiteral(" => "), 2)).fileName();
    // Equal counts plus the name check below mean each written file has exactly one success line.
    EXPECT_EQ(logged.size(), written().size()) << LogLines().join(u'|').toStdString();
    for (const QString& name : written())
        EXPECT_TRUE(logged.contains(name)) << "a file without its line: " << name.toStdString();
    EXPECT_LT(written().size(), decks) << "the run was not stopped";
}

TEST_F(WindowProgram, TheCorpusConvertsInTheWindowWithTheRealEngine)
{
    // CORVO_CORPUS_DIR comes from the build; the test skips when that folder is absent.
    const QString corpus = QStringLiteral(CORVO_CORPUS_DIR) + u'/';
    if (!QDir(corpus).exists())
        GTEST_SKIP() << "no corpus at " << corpus.toStdString();
    const QString plugin = KxTest::BuiltBinary(QStringLiteral("libcorvo_engine.so"));
    // Both the built engine plugin and an installed LibreOffice are required; without either one,
    // the test skips.
    if (!KxTest::Exists(plugin) || !KxTest::Exists(QStringLiteral("/usr/lib/libreoffice")))
        GTEST_SKIP() << "the presentation engine is not built or LibreOffice is missing";
    DefaultProject({QStringLiteral("Source=") + corpus + QStringLiteral("*.ppt*"),
                    QStringLiteral("Target=") + Out, QStringLiteral("RunAndClose=True"),
                    QStringLiteral("ThreadsCount=2"), QStringLiteral("LogFile=") + Log,
                    // Office lock files (.~lock.<name>#) may lie beside decks others have open.
                    QStringLiteral("SkipHidden=True")});
    const KxTest::RunResult result = Start(plugin);
    ASSERT_TRUE(result.Finished) << "the window did not close by itself";

    // QDir::Files without QDir::Hidden leaves hidden files out, which matches SkipHidden=True in
    // the project. The listing therefore counts the same decks the run should log.
    const QStringList decks =
        QDir(corpus).entryList({QStringLiteral("*.ppt*")}, QDir::Files, QDir::Name);
    const QStringList lines = LogLines();
    EXPECT_EQ(lines.size(), decks.size()) << KxTest::ReadBytes(Log).toStdString();
    // The three captures are the state, the source and the target. A target that a success line
    // names must exist on disk.
    const QRegularExpression line(QStringLiteral("^\\[(Success|Failure)\\] => (.+) => (.+)$"));
    int converted = 0;
    for (const QString& text : lines) {
        const QRegularExpressionMatch m = line.match(text);
        ASSERT_TRUE(m.hasMatch()) << text.toStdString();
        if (m.captured(1) == QStringLiteral("Success")) {
            ++converted;
            EXPECT_TRUE(KxTest::Exists(m.captured(3))) << text.toStdString();
        }
        // A protected deck must never be reported as converted.
        if (m.captured(2).contains(QStringLiteral("Password_Protected"))) {
            EXPECT_EQ(m.captured(1), QStringLiteral("Failure")) << text.toStdString();
        }
    }
    // At least one success shows that the engine actually converted, not that every deck failed.
    EXPECT_GT(converted, 0);
}

} // namespace
