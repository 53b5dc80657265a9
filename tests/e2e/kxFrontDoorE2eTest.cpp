// The program's front door, through copies of the built program: what it says on standard error
// and which exit code it gives when it cannot start, and how the first argument is read.

#include "kxOptionTable.h"
#include "kxTestSupport.h"
#include "kxUsage.h"

#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray NoDisplay = "corvo: no display (DISPLAY and WAYLAND_DISPLAY are not set); set "
                             "DISPLAY, or run a project with PureConsole=True\n";

class FrontDoorE2E : public KxTest::CopiedProgramTest {
protected:
    // Short limit: a start that cannot go on must end at once, never hang on a FIFO or a window.
    KxTest::RunResult Start(const QStringList& args, std::map<QString, QString> extra = {})
    {
        std::map<QString, QString> env = Env();
        for (const auto& [name, value] : extra)
            env[name] = value;
        return KxTest::Run(Program, args, env, Dir.Path(), 30000);
    }

    // A console project that would leave its log behind if it ran.
    QString ConsoleProject(const QString& name)
    {
        const QString path = Dir.Path() + name;
        KxTest::WriteBytes(path, ("Source=" + Dir.Path() + "in/*.pptx\r\nPureConsole=True\r\n" +
                                  "LogFile=" + Log() + "\r\n")
                                     .toUtf8());
        return path;
    }

    QString Log() const { return Dir.Path() + "ran.log"; }
};

TEST_F(FrontDoorE2E, AWindowWithoutADisplayIsOneLineAndExitCodeTwo)
{
    const struct {
        const char* Name;
        QStringList Args;
        std::map<QString, QString> Env;
        QByteArray StdErr;
    } cases[] = {
        // No default project on a first start is normal: only the display is named.
        {"no argument, no default project", {}, {}, NoDisplay},
        {"options without PureConsole need the window",
         {"-PSource=/nonexistent/*.pptx"},
         {},
         NoDisplay},
        {"a display without a server",
         {},
         {{"DISPLAY", ":87"}},
         "corvo: no display (cannot reach DISPLAY :87); set DISPLAY, or run a project with "
         "PureConsole=True\n"},
        {"the X platform asked for",
         {},
         {{"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", "wayland-87"}},
         "corvo: no display (DISPLAY is not set); set DISPLAY, or run a project with "
         "PureConsole=True\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const KxTest::RunResult result = Start(c.Args, c.Env);
        ASSERT_TRUE(result.Finished) << "ended by a signal or hung";
        EXPECT_EQ(result.ExitCode, 2);
        EXPECT_EQ(result.StdErr, c.StdErr);
        EXPECT_EQ(result.StdOut, "");
    }
    EXPECT_FALSE(KxTest::Exists(Record)) << "nothing was opened";
}

TEST_F(FrontDoorE2E, AnUnreadableProjectFileIsNamedAndNothingRuns)
{
    const QString missing = Dir.Path() + "missing.quade-corvo";
    const QString folder = Dir.Path() + "folder.quade-corvo";
    QDir().mkpath(folder);
    const QString fifo = Dir.Path() + "fifo.quade-corvo";
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const struct {
        QString File;
        QString Reason;
    } cases[] = {
        {missing, "no such file"},
        {folder, "it is a folder"},
        {fifo, "it is not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File.toStdString());
        const KxTest::RunResult result = Start({c.File});
        ASSERT_TRUE(result.Finished);
        EXPECT_EQ(result.ExitCode, 2);
        EXPECT_EQ(QString::fromLocal8Bit(result.StdErr),
                  "corvo: cannot read the project file \"" + c.File + "\": " + c.Reason + "\n");
        EXPECT_EQ(result.StdOut, "");
        EXPECT_FALSE(UserFile("corvo.ext").contains("C=")) << "a run was started";
        EXPECT_EQ(UserFile("corvo.log"), "") << "the file was remembered";
    }
}

// Root reads every file, so the unreadable project is read by an ordinary user.
TEST_F(FrontDoorE2E, AProjectFileWithoutReadPermissionIsNamed)
{
    const bool asRoot = ::geteuid() == 0;
    if (asRoot && !KxTest::Exists("/usr/bin/setpriv"))
        GTEST_SKIP() << "running as root without setpriv";
    const QString project = ConsoleProject("locked.quade-corvo");
    ::chmod(project.toLocal8Bit().constData(), 0);
    for (const QString& path :
         {Dir.Path(), ProgramDir, Dir.Path() + "state", Dir.Path() + "config"}) {
        QDir().mkpath(path);
        ::chmod(path.toLocal8Bit().constData(), 0777);
    }
    ::chmod(Opener.toLocal8Bit().constData(), 0755);
    const KxTest::RunResult result =
        asRoot ? KxTest::Run("/usr/bin/setpriv",
                             {"--reuid=65534", "--regid=65534", "--clear-groups", Program, project},
                             Env(), Dir.Path(), 30000)
               : Start({project});
    ASSERT_TRUE(result.Finished);
    EXPECT_EQ(result.ExitCode, 2);
    EXPECT_EQ(QString::fromLocal8Bit(result.StdErr),
              "corvo: cannot read the project file \"" + project + "\": Permission denied\n");
    EXPECT_FALSE(KxTest::Exists(Log()));
}

// "-" begins a switch; "/" begins a path when the argument names a presentation or a project by
// its extension, or when its first level exists; otherwise a switch.
TEST_F(FrontDoorE2E, PathsArePathsAndSlashSwitchesStaySwitches)
{
    ASSERT_FALSE(KxTest::Exists("/Users")) << "the cases assume a system without /Users";
    const QString uninstall = "a=uni&";
    const struct {
        QString Argument;
        bool Uninstall; // else: a path, so the window is wanted and there is no display
    } cases[] = {
        {"/Users/x.pptx", false},
        {"/Pfoo.pptx", false},
        {"/Ufoo.PPTM", false},
        {"/Uninstall.ppt", false},
        {"/Users/run.QUADE-CORVO", false},
        {"/tmp/no-such-deck", false},
        {"/Users", true},
        {"/U", true},
        {"-U.pptx", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Argument.toStdString());
        QFile::remove(Record);
        const KxTest::RunResult result = Start({c.Argument});
        ASSERT_TRUE(result.Finished);
        if (c.Uninstall) {
            EXPECT_EQ(result.ExitCode, 0);
            EXPECT_EQ(result.StdErr, "");
            const QStringList opened = KxTest::WaitForLines(Record, 1);
            ASSERT_EQ(opened.size(), 1);
            EXPECT_TRUE(opened[0].contains(uninstall)) << opened[0].toStdString();
        } else {
            // The path became the window's source (project files are told by their exact
            // extension, so this one is a source too).
            EXPECT_EQ(result.ExitCode, 2);
            EXPECT_EQ(result.StdErr, NoDisplay);
            EXPECT_FALSE(KxTest::Exists(Record)) << "the uninstall page was opened";
        }
    }
}

TEST_F(FrontDoorE2E, HelpAndVersionAnswerOnStandardOutputWithoutADisplay)
{
    for (const char* argument : {"--help", "-h"}) {
        SCOPED_TRACE(argument);
        const KxTest::RunResult result = Start({argument});
        ASSERT_TRUE(result.Finished);
        EXPECT_EQ(result.ExitCode, 0);
        EXPECT_EQ(result.StdErr, "");
        const QString help = QString::fromUtf8(result.StdOut);
        EXPECT_TRUE(help.startsWith("Usage: corvo [ARGUMENT]\n")) << help.toStdString();
        for (const char* part : {"FIRST ARGUMENT", "EXAMPLES", "EXIT STATUS", "FILES",
                                 "$XDG_CONFIG_HOME/corvo/", "$XDG_STATE_HOME/corvo/", "LogFile",
                                 "is a path when it ends in .ppt, .pptx, .pptm or .quade-corvo"})
            EXPECT_TRUE(help.contains(part)) << part;
        // Every option of the table, with its meaning and default, on a line of its own.
        for (const TkxOptionSpec& row : KxOptionTable::All()) {
            const QRegularExpression line(
                "\n  " + row.Key + " +" +
                QRegularExpression::escape(row.Meaning.section(' ', 0, 2)));
            EXPECT_TRUE(help.contains(line)) << row.Key.toStdString();
            const qsizetype at = help.indexOf("\n  " + row.Key + " ");
            EXPECT_TRUE(
                help.mid(at, 400).simplified().contains(", default " + row.DefaultText() + ")"))
                << row.Key.toStdString();
        }
    }
    const KxTest::RunResult version = Start({"--version"});
    EXPECT_EQ(version.ExitCode, 0);
    EXPECT_EQ(version.StdOut, ("corvo " + KxUsage::Version() + "\n").toUtf8());
    EXPECT_EQ(version.StdErr, "");
    // Nothing was started, so nothing was counted or remembered.
    EXPECT_FALSE(KxTest::Exists(Dir.Path() + "state"));
    EXPECT_FALSE(KxTest::Exists(Dir.Path() + "config"));
}

// A mistyped key is named once on standard error, the run goes on, and the key stays in the
// project file.
TEST_F(FrontDoorE2E, UnknownOptionKeysAreNamedOnceAndKept)
{
    QDir().mkpath(Dir.Path() + "in");
    const QString project = Dir.Path() + "typo.quade-corvo";
    const QByteArray text = ("Source=" + Dir.Path() + "in/*.pptx\r\nTraget=/nowhere\r\n" +
                             "traget=/again\r\nTarget=" + Dir.Path() + "out\r\n" +
                             "PureConsole=True\r\nno key on this line\r\n")
                                .toUtf8();
    KxTest::WriteBytes(project, text);
    const KxTest::RunResult result = Start({project});
    ASSERT_TRUE(result.Finished);
    EXPECT_EQ(result.ExitCode, 0);
    EXPECT_EQ(result.StdOut, "");
    EXPECT_EQ(result.StdErr, "corvo: unknown option 'Traget' ignored\ncorvo: 0 files: 0 "
                             "converted, 0 failed, 00:00\n");
    EXPECT_EQ(KxTest::ReadBytes(project), text);
}

// On a terminal the run shows a progress line that updates in place, each failure, and a
// summary; standard output stays empty.
TEST_F(FrontDoorE2E, OnATerminalAProgressLineAndASummary)
{
    if (!KxTest::Exists("/usr/bin/script"))
        GTEST_SKIP() << "no script(1) to give the run a terminal";
    for (const char* name : {"a.pptx", "b.pptx"})
        KxTest::WriteBytes(Dir.Path() + "in/" + name, "not really a deck");
    const QString options =
        "-PSource=" + Dir.Path() + "in/*.pptx,Target=" + Dir.Path() + "out,PureConsole=True";
    // script runs the program on a new terminal; its standard output goes to a file of its own.
    const QString out = Dir.Path() + "stdout";
    const QString command = "'" + Program + "' '" + options + "' >'" + out + "'";
    std::map<QString, QString> env = Env();
    env["CORVO_ENGINE_PLUGIN"] = Dir.Path() + "no-engine.so";
    const KxTest::RunResult result =
        KxTest::Run("/usr/bin/script", {"-qec", command, "/dev/null"}, env, Dir.Path(), 60000);
    ASSERT_TRUE(result.Finished);
    EXPECT_EQ(result.ExitCode, 0);
    EXPECT_EQ(KxTest::ReadBytes(out), "");
    const QString screen = QString::fromUtf8(result.StdOut);
    EXPECT_TRUE(
        screen.contains(QRegularExpression("\r[0-2]/2( \u00b7 [12] failed)? \u00b7 00:0\\d")))
        << screen.toStdString();
    EXPECT_TRUE(screen.contains("corvo: failed: " + Dir.Path() + "in/a.pptx: "));
    EXPECT_TRUE(screen.contains(
        QRegularExpression("corvo: 2 files: 0 converted, 2 failed, 00:\\d\\d\r?\n")))
        << screen.toStdString();
}

} // namespace
