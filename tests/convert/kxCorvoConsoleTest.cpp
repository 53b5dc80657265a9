// The built program on a machine without a presentation engine: start-up finds the
// compatibility converter through the registry stand-in, puts its copy in place, and a console
// run converts a folder through it, writing one log line per file.

#include "kxTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>

#include <csignal>

#include <gtest/gtest.h>

namespace {

QString InstallFake(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    EXPECT_TRUE(QFile::copy(KxTest::BuiltBinary(QStringLiteral("corvo_fake_converter")), path));
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
    return path;
}

TEST(ConsoleRunWithoutEngine, ConvertsAFolderThroughTheRegisteredConverter)
{
    KxTest::TempDir tmp;
    const QString appDir = tmp.Path() + QStringLiteral("app/");
    QDir().mkpath(appDir);
    const QString program = KxTest::CopyProgram(appDir);
    InstallFake(appDir + QStringLiteral("Moc0.exe"));
    InstallFake(appDir + QStringLiteral("tovex/tovex.exe"));
    const QString office = tmp.Path() + QStringLiteral("office 12/");
    QDir().mkpath(office);
    // The copy is an installed program, so its registry file is among the user's settings.
    KxTest::WriteBytes(
        tmp.Path() + QStringLiteral("config/corvo/registry"),
        QStringLiteral("HKEY_CLASSES_ROOT\\Word.Document.12\\shell\\Save As\\command="
                       "%1Moc.exe -f \"%2\"\r\n")
            .arg(office, QStringLiteral("%1"))
            .toUtf8());

    const QString in = tmp.Path() + QStringLiteral("in/");
    const QString out = tmp.Path() + QStringLiteral("out/");
    KxTest::WriteBytes(in + QStringLiteral("a.pptx"), "deck a");
    KxTest::WriteBytes(in + QStringLiteral("b.pptm"), "deck b");
    KxTest::WriteBytes(in + QStringLiteral("c.ppt"), "deck c");
    // Nothing to convert in these: the converters refuse them.
    KxTest::WriteBytes(in + QStringLiteral("empty.pptx"), "");
    KxTest::WriteBytes(in + QStringLiteral("empty.ppt"), "");
    KxTest::WriteBytes(in + QStringLiteral("notes.txt"), "not a presentation");

    const QString log = tmp.Path() + QStringLiteral("run.log");
    const QString project = tmp.Path() + QStringLiteral("job.quade-corvo");
    KxTest::WriteBytes(project,
                       QStringLiteral("Source=%1*.ppt*\r\nTarget=%2\r\nPureConsole=True\r\n"
                                      "ThreadsCount=2\r\nLogFile=%3\r\n")
                           .arg(in, out, log)
                           .toUtf8());
    const QString record = tmp.Path() + QStringLiteral("converters.txt");

    const KxTest::RunResult run = KxTest::Run(
        program, {project},
        {{QStringLiteral("CORVO_ENGINE_PLUGIN"), tmp.Path() + QStringLiteral("no-engine.so")},
         {QStringLiteral("CORVO_OPENER"),
          KxTest::MakeOpenerRecorder(tmp.Path(), tmp.Path() + QStringLiteral("opened.txt"))},
         {QStringLiteral("XDG_CONFIG_HOME"), tmp.Path() + QStringLiteral("config")},
         {QStringLiteral("XDG_STATE_HOME"), tmp.Path() + QStringLiteral("state")},
         {QStringLiteral("CORVO_FAKE_RECORD"), record},
         {QStringLiteral("CORVO_FAKE_MOC0"), QStringLiteral("write")},
         {QStringLiteral("CORVO_FAKE_TOVEX"), QStringLiteral("write")}});

    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_TRUE(QFileInfo(office + QStringLiteral("Moc0.exe")).isExecutable())
        << "start-up did not copy the converter where the registry points";
    const QStringList lines =
        QString::fromUtf8(KxTest::ReadBytes(log)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    const QString noServer =
        QStringLiteral("Invalid class string, ProgID: \"PowerPoint.Application\"; ");
    const QSet<QString> expected = {
        QStringLiteral("Success => %1a.pptx => %2a.ppt").arg(in, out),
        QStringLiteral("Success => %1b.pptm => %2b.ppt").arg(in, out),
        QStringLiteral("Success => %1c.ppt => %2c.pptx").arg(in, out),
        // No file fails without a reason: why the application was not used, then what the
        // converter tried after it said.
        QStringLiteral("Failure => %1empty.pptx => %2Convert Failed!").arg(in, noServer),
        QStringLiteral("Failure => %1empty.ppt => %2Cnv2x Failed! Did you install .NET 2.0?")
            .arg(in, noServer),
    };
    EXPECT_EQ(QSet<QString>(lines.begin(), lines.end()), expected)
        << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines.size(), expected.size());
    for (const QString& name :
         {QStringLiteral("a.ppt"), QStringLiteral("b.ppt"), QStringLiteral("c.pptx")})
        EXPECT_TRUE(KxTest::ReadBytes(out + name).startsWith("converted by Moc0"))
            << name.toStdString();
    EXPECT_TRUE(QFileInfo::exists(in + QStringLiteral("empty.pptx")));
    EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("empty.ppt")));
}

// A program copy without an engine whose compatibility converter takes a while per file: a
// run slow enough to be stopped in the middle.
class SlowConsoleRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString appDir = Tmp.Path() + QStringLiteral("app/");
        QDir().mkpath(appDir);
        Program = KxTest::CopyProgram(appDir);
        // The registry stand-in is read beside a portable copy.
        KxTest::MarkPortable(appDir);
        InstallFake(appDir + QStringLiteral("Moc0.exe"));
        const QString office = Tmp.Path() + QStringLiteral("office/");
        QDir().mkpath(office);
        KxTest::WriteBytes(
            appDir + QStringLiteral("registry"),
            QStringLiteral("HKEY_CLASSES_ROOT\\Word.Document.12\\shell\\Save As\\command="
                           "%1Moc.exe -f \"%2\"\r\n")
                .arg(office, QStringLiteral("%1"))
                .toUtf8());
        for (int i = 0; i < Decks; ++i)
            KxTest::WriteBytes(In + QStringLiteral("deck%1.pptx").arg(i, 2, 10, QChar(u'0')),
                               "deck");
        // A log left by an earlier run: a new run starts it afresh.
        KxTest::WriteBytes(Log, "Success => /earlier/run.pptx => /earlier/run.ppt\r\n");
    }

    void Start()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CORVO_ENGINE_PLUGIN"), Tmp.Path() + QStringLiteral("none.so"));
        env.insert(QStringLiteral("CORVO_OPENER"),
                   KxTest::MakeOpenerRecorder(Tmp.Path(), Tmp.Path() + QStringLiteral("o.txt")));
        env.insert(QStringLiteral("CORVO_FAKE_MOC0"), QStringLiteral("sleep=150,write"));
        Corvo.setProcessEnvironment(env);
        Corvo.start(Program, {QStringLiteral("-PSource=%1*.pptx,Target=%2,PureConsole=True,"
                                             "LogFile=%3")
                                  .arg(In, Out, Log)});
        ASSERT_TRUE(Corvo.waitForStarted());
    }

    // Waits until the log holds at least n lines of this run.
    bool WaitForLines(int n)
    {
        return QTest_WaitFor([&] { return Lines().size() >= n; });
    }

    static bool QTest_WaitFor(const std::function<bool()>& condition)
    {
        QDeadlineTimer deadline(60000);
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(10);
        }
        return true;
    }

    QStringList Lines() const
    {
        const QString text = QString::fromUtf8(KxTest::ReadBytes(Log));
        QStringList lines = text.split(QStringLiteral("\r\n"));
        lines.removeLast(); // after the last CR LF: empty, or a line not yet whole
        return lines;
    }

    // Every target written has a line, and every line names a file of this run.
    void ExpectALinePerConvertedFile(int inFlight)
    {
        const QStringList lines = Lines();
        EXPECT_TRUE(QString::fromUtf8(KxTest::ReadBytes(Log)).endsWith(QStringLiteral("\r\n")))
            << "a line cut in half";
        QStringList logged;
        for (const QString& line : lines) {
            EXPECT_TRUE(line.startsWith(QStringLiteral("Success => ") + In) ||
                        line.startsWith(QStringLiteral("Failure => ") + In))
                << line.toStdString();
            if (line.startsWith(QStringLiteral("Success")))
                logged << QFileInfo(line.section(QStringLiteral(" => "), 2)).fileName();
        }
        const QStringList written = QDir(Out).entryList({QStringLiteral("*.ppt")}, QDir::Files);
        int unlogged = 0;
        for (const QString& name : written)
            unlogged += logged.contains(name) ? 0 : 1;
        EXPECT_LE(unlogged, inFlight)
            << written.join(u' ').toStdString() << " / " << lines.join(u'|').toStdString();
        EXPECT_LT(lines.size(), Decks) << "the run was not cut short";
    }

    static constexpr int Decks = 40;
    KxTest::TempDir Tmp;
    QString Program;
    const QString In = Tmp.Path() + QStringLiteral("in/");
    const QString Out = Tmp.Path() + QStringLiteral("out/");
    const QString Log = Tmp.Path() + QStringLiteral("run.log");
    QProcess Corvo;
};

TEST_F(SlowConsoleRun, AKilledRunLeavesALineForEveryFileItFinished)
{
    Start();
    ASSERT_TRUE(WaitForLines(3));
    Corvo.kill();
    ASSERT_TRUE(Corvo.waitForFinished(10000));
    // The file the killed run was working on may be written without its line; no other.
    ExpectALinePerConvertedFile(1);
}

TEST_F(SlowConsoleRun, AStopSignalEndsTheRunWithItsLogAndExitCode)
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        QDir(Out).removeRecursively();
        QFile::remove(Log);
        Start();
        ASSERT_TRUE(WaitForLines(2));
        ::kill(static_cast<pid_t>(Corvo.processId()), signal);
        QElapsedTimer clock;
        clock.start();
        ASSERT_TRUE(Corvo.waitForFinished(20000));
        EXPECT_LT(clock.elapsed(), 10000);
        EXPECT_EQ(Corvo.exitStatus(), QProcess::NormalExit) << "ended by the signal itself";
        EXPECT_EQ(Corvo.exitCode(), 128 + signal);
        ExpectALinePerConvertedFile(0);
    }
}

} // namespace
