// Runs copies of the built program in temporary folders: a copy without the engine plugin is no
// portable copy, so its per-user files land in the XDG folders of the test; every link the
// program opens is recorded through CORVO_OPENER.

#include "kxTestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

const QString Home = "https://corvo.example.com";
const QString Identity = "p=corvo&v=2022.14.112.3470";

// The birth time of a folder packed as an MS-DOS date and time, as the install number is.
QString InstallNumberOf(const QString& folder)
{
    const QFileInfo info(folder);
    QDateTime t = info.birthTime();
    if (!t.isValid())
        t = info.lastModified();
    t = t.toUTC();
    const uint32_t date =
        uint32_t(t.date().year() - 1980) << 9 | t.date().month() << 5 | t.date().day();
    const uint32_t time =
        uint32_t(t.time().hour()) << 11 | t.time().minute() << 5 | t.time().second() / 2;
    return QString::number(int32_t(date << 16 | time));
}

class StartupE2E : public KxTest::CopiedProgramTest {
protected:
    KxTest::RunResult RunWith(const QStringList& args, const QString& workingDir = {})
    {
        const KxTest::RunResult result = KxTest::Run(Program, args, Env(), workingDir);
        EXPECT_TRUE(result.Finished) << "the program did not end by itself";
        EXPECT_EQ(result.ExitCode, 0);
        EXPECT_EQ(result.StdOut, "");
        return result;
    }

    // A console run over an empty folder: it converts nothing and writes an empty log.
    QString ConsoleOptions(const QString& log) const
    {
        QDir().mkpath(Dir.Path() + "in");
        return "Source=" + Dir.Path() + "in/*.pptx,PureConsole=True,LogFile=" + log;
    }
};

TEST_F(StartupE2E, InstallAndUninstallSwitchesOpenTheirPageAndEnd)
{
    const QString tail = "&c=r1&i=" + InstallNumberOf(ProgramDir);
    const struct {
        QString Argument;
        QString Link;
    } cases[] = {
        {"-I", Home + "/net/?a=ins&" + Identity + tail},
        {"/i:setup 7", Home + "/net/?a=ins&" + Identity + tail + "&:setup 7"},
        {"-U", Home + "/net/?a=uni&" + Identity + tail},
        {"/uanything", Home + "/net/?a=uni&" + Identity + tail},
    };
    for (const auto& c : cases) {
        QFile::remove(Record);
        QFile::remove(UserPath("corvo.ext"));
        RunWith({c.Argument});
        EXPECT_EQ(KxTest::WaitForLines(Record, 1), QStringList({c.Link}))
            << c.Argument.toStdString();
        // The start was counted and the files of a whole process life are beside the copy.
        EXPECT_EQ(UserFile("corvo.ext"), "v=2\r\nR=1\r\n");
        EXPECT_EQ(UserFile("corvo.log"), "");
        EXPECT_TRUE(KxTest::Exists(UserPath("corvo.log")));
    }
    EXPECT_EQ(QDir(ProgramDir).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList({"corvo"}));
}

TEST_F(StartupE2E, OptionsArgumentRunsInTheConsoleWithoutADisplay)
{
    const QString log = Dir.Path() + "run.log";
    RunWith({"-P" + ConsoleOptions(log) + ";Subdir=True"});
    EXPECT_TRUE(KxTest::Exists(log));
    EXPECT_EQ(KxTest::ReadBytes(log), "");
    EXPECT_EQ(UserFile("corvo.ext"), "v=2\r\nR=1\r\nC=1\r\nA=0\r\nS=0\r\nF=0\r\n");
    // A run without failures opens no error report; only options were given, so no project
    // file was used.
    EXPECT_FALSE(KxTest::Exists(Record));
    EXPECT_EQ(UserFile("corvo.log"), "");
}

// Only a source that begins with http:// or https:// is an address; a folder whose name merely
// contains "http" stays a console run.
TEST_F(StartupE2E, FoldersNamedLikeAddressesStayInTheConsole)
{
    for (const QString& folder : {QStringLiteral("https_backup/"), QStringLiteral("http/")}) {
        const QString log = Dir.Path() + "caps.log";
        QFile::remove(log);
        QDir().mkpath(Dir.Path() + folder);
        RunWith({"-PSource=" + Dir.Path() + folder + "*.pptx,Target=" + Dir.Path() +
                 "out,PureConsole=True,LogFile=" + log});
        EXPECT_TRUE(KxTest::Exists(log)) << folder.toStdString();
    }
}

TEST_F(StartupE2E, ProjectFileArgumentIsRunAndRemembered)
{
    const QString log = Dir.Path() + "project run.log";
    const QString project = Dir.Path() + "p/run.quade-corvo";
    KxTest::WriteBytes(
        project, (ConsoleOptions(log).replace(',', "\r\n") + "\r\nTarget=" + Dir.Path() + "out\r\n")
                     .toUtf8());
    // Given relative to the current folder, remembered as an absolute path.
    RunWith({"run.quade-corvo"}, Dir.Path() + "p");
    EXPECT_TRUE(KxTest::Exists(log));
    EXPECT_TRUE(QFileInfo(Dir.Path() + "out").isDir());
    EXPECT_EQ(UserFile("corvo.log"), (project + "\r\n").toUtf8());

    // A second start with the same file keeps one entry; each start counts one run.
    QFile::remove(log);
    RunWith({project});
    EXPECT_TRUE(KxTest::Exists(log));
    EXPECT_EQ(UserFile("corvo.log"), (project + "\r\n").toUtf8());
    EXPECT_TRUE(UserFile("corvo.ext").startsWith("v=2\r\nR=2\r\nC=2\r\n"));
}

TEST_F(StartupE2E, NoArgumentRunsTheDefaultProjectOfTheUser)
{
    const QString log = Dir.Path() + "default.log";
    // Written on Windows: UTF-16 with its mark, and a line that is no option.
    const QString text = ConsoleOptions(log).replace(',', "\r\n") + "\r\nno option here\r\n";
    QByteArray bytes("\xFF\xFE");
    for (QChar c : text)
        bytes.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    KxTest::WriteBytes(UserPath("corvo.quade-corvo"), bytes);
    RunWith({});
    EXPECT_TRUE(KxTest::Exists(log));
    EXPECT_EQ(UserFile("corvo.log"), (UserPath("corvo.quade-corvo") + "\r\n").toUtf8());
}

TEST_F(StartupE2E, HostileFirstArgumentsEndCleanly)
{
    const QString log = Dir.Path() + "hostile.log";
    const QString junk =
        QString(3000, u'"') + QString(3000, u'ü') + " \t'*?\\" + QStringLiteral("😀").repeated(2000);
    KxTest::WriteBytes(UserPath("corvo.quade-corvo"),
                       (ConsoleOptions(log).replace(',', "\r\n") + "\r\n").toUtf8());
    for (const QString& argument : {"-PPureConsole=True,LogFile=" + log + ",Source=" + junk,
                                    "-X" + junk, "/" + QString(10000, u'ü')}) {
        QFile::remove(log);
        RunWith({argument});
        EXPECT_TRUE(KxTest::Exists(log)) << argument.left(40).toStdString();
    }
}

// Where a run keeps its per-user files: an installed program (root included, whose every folder
// is writable) in the XDG folders below HOME when the XDG variables are unset; a portable copy
// beside itself, with nothing in HOME.
TEST_F(StartupE2E, PerUserFilesFollowTheXdgRulesUnlessTheCopyIsPortable)
{
    const QString home = Dir.Path() + "scratch-home/";
    const QString log = Dir.Path() + "xdg.log";
    std::map<QString, QString> env = Env();
    env["HOME"] = home;
    env["XDG_CONFIG_HOME"] = "";
    env["XDG_STATE_HOME"] = "";
    const QByteArray project = (ConsoleOptions(log).replace(',', "\r\n") + "\r\n").toUtf8();
    const QString config = home + ".config/corvo/";
    const QString state = home + ".local/state/corvo/";

    KxTest::WriteBytes(config + "corvo.quade-corvo", project);
    KxTest::RunResult result = KxTest::Run(Program, {}, env);
    EXPECT_EQ(result.ExitCode, 0) << result.StdErr.toStdString();
    EXPECT_TRUE(KxTest::Exists(log)) << "the default project in the config folder was run";
    EXPECT_TRUE(KxTest::ReadBytes(state + "corvo.ext").startsWith("v=2\r\nR=1\r\nC=1\r\n"));
    EXPECT_EQ(KxTest::ReadBytes(state + "corvo.log"), (config + "corvo.quade-corvo\r\n").toUtf8());
    EXPECT_EQ(QDir(ProgramDir).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList({"corvo"}));

    QDir(home).removeRecursively();
    QFile::remove(log);
    KxTest::MarkPortable(ProgramDir);
    KxTest::WriteBytes(ProgramDir + "corvo.quade-corvo", project);
    result = KxTest::Run(Program, {}, env);
    EXPECT_EQ(result.ExitCode, 0) << result.StdErr.toStdString();
    EXPECT_TRUE(KxTest::Exists(log)) << "the default project beside the program was run";
    EXPECT_TRUE(KxTest::ReadBytes(ProgramDir + "corvo.ext").startsWith("v=2\r\nR=1\r\nC=1\r\n"));
    EXPECT_EQ(KxTest::ReadBytes(ProgramDir + "corvo.log"),
              (ProgramDir + "corvo.quade-corvo\r\n").toUtf8());
    EXPECT_FALSE(KxTest::Exists(home + ".config/corvo"));
    EXPECT_FALSE(KxTest::Exists(home + ".local/state/corvo"));
}

} // namespace
