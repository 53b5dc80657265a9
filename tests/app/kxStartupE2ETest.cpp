// Runs copies of the built program in temporary folders: the per-user files land beside the
// copy (or in the per-user folder when the copy's folder is not writable), and every link the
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

    QByteArray Beside(const QString& name) const { return KxTest::ReadBytes(ProgramDir + name); }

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
        QFile::remove(ProgramDir + "corvo.ext");
        RunWith({c.Argument});
        EXPECT_EQ(KxTest::WaitForLines(Record, 1), QStringList({c.Link}))
            << c.Argument.toStdString();
        // The start was counted and the files of a whole process life are beside the copy.
        EXPECT_EQ(Beside("corvo.ext"), "v=2\r\nR=1\r\n");
        EXPECT_EQ(Beside("corvo.log"), "");
        EXPECT_TRUE(KxTest::Exists(ProgramDir + "corvo.log"));
    }
    EXPECT_FALSE(KxTest::Exists(Dir.Path() + "config/corvo"));
}

TEST_F(StartupE2E, OptionsArgumentRunsInTheConsoleWithoutADisplay)
{
    const QString log = Dir.Path() + "run.log";
    RunWith({"-P" + ConsoleOptions(log) + ";Subdir=True"});
    EXPECT_TRUE(KxTest::Exists(log));
    EXPECT_EQ(KxTest::ReadBytes(log), "");
    EXPECT_EQ(Beside("corvo.ext"), "v=2\r\nR=1\r\nC=1\r\nA=0\r\nS=0\r\nF=0\r\n");
    // A run without failures opens no error report; only options were given, so no project
    // file was used.
    EXPECT_FALSE(KxTest::Exists(Record));
    EXPECT_EQ(Beside("corvo.log"), "");
}

// Only a source that begins with http:// or https:// is an address; a folder whose name merely
// contains "http" stays a console run.
TEST_F(StartupE2E, FoldersNamedLikeAddressesStayInTheConsole)
{
    for (const QString folder : {QStringLiteral("https_backup/"), QStringLiteral("http/")}) {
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
    EXPECT_EQ(Beside("corvo.log"), (project + "\r\n").toUtf8());

    // A second start with the same file keeps one entry; each start counts one run.
    QFile::remove(log);
    RunWith({project});
    EXPECT_TRUE(KxTest::Exists(log));
    EXPECT_EQ(Beside("corvo.log"), (project + "\r\n").toUtf8());
    EXPECT_TRUE(Beside("corvo.ext").startsWith("v=2\r\nR=2\r\nC=2\r\n"));
}

TEST_F(StartupE2E, NoArgumentRunsTheDefaultProjectBesideTheProgram)
{
    const QString log = Dir.Path() + "default.log";
    // Written on Windows: UTF-16 with its mark, and a line that is no option.
    const QString text = ConsoleOptions(log).replace(',', "\r\n") + "\r\nno option here\r\n";
    QByteArray bytes("\xFF\xFE");
    for (QChar c : text)
        bytes.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    KxTest::WriteBytes(ProgramDir + "corvo.quade-corvo", bytes);
    RunWith({});
    EXPECT_TRUE(KxTest::Exists(log));
    EXPECT_EQ(Beside("corvo.log"), (ProgramDir + "corvo.quade-corvo\r\n").toUtf8());
}

TEST_F(StartupE2E, HostileFirstArgumentsEndCleanly)
{
    const QString log = Dir.Path() + "hostile.log";
    const QString junk =
        QString(3000, u'"') + QString(3000, u'ü') + " \t'*?\\" + QStringLiteral("😀").repeated(2000);
    KxTest::WriteBytes(ProgramDir + "corvo.quade-corvo",
                       (ConsoleOptions(log).replace(',', "\r\n") + "\r\n").toUtf8());
    for (const QString& argument : {"-PPureConsole=True,LogFile=" + log + ",Source=" + junk,
                                    "-X" + junk, "/" + QString(10000, u'ü')}) {
        QFile::remove(log);
        RunWith({argument});
        EXPECT_TRUE(KxTest::Exists(log)) << argument.left(40).toStdString();
    }
}

TEST_F(StartupE2E, UnwritableProgramFolderSendsTheFilesToTheUserFolder)
{
    // Root may write anywhere, so the program then runs as an ordinary user.
    const bool asRoot = ::geteuid() == 0;
    if (asRoot && !KxTest::Exists("/usr/bin/setpriv"))
        GTEST_SKIP() << "running as root without setpriv";
    const QString shared = Dir.Path() + "shared/";
    QDir().mkpath(shared + "config");
    for (const QString& path : {Dir.Path(), shared, shared + "config"})
        QFile::setPermissions(path, QFileDevice::Permissions(0x7777));
    QFile::setPermissions(ProgramDir, QFileDevice::Permissions(0x5555));
    QFile::setPermissions(Opener, QFileDevice::Permissions(0x5555));
    const QString log = shared + "run.log";

    std::map<QString, QString> env = Env();
    env["XDG_CONFIG_HOME"] = shared + "config";
    env["HOME"] = shared;
    const QString args = "-P" + ConsoleOptions(log);
    const KxTest::RunResult result =
        asRoot
            ? KxTest::Run("/usr/bin/setpriv",
                          {"--reuid=65534", "--regid=65534", "--clear-groups", Program, args}, env)
            : KxTest::Run(Program, {args}, env);
    QFile::setPermissions(ProgramDir, QFileDevice::Permissions(0x7777));

    EXPECT_TRUE(result.Finished);
    EXPECT_EQ(result.ExitCode, 0) << result.StdErr.toStdString();
    EXPECT_TRUE(KxTest::Exists(log));
    EXPECT_TRUE(KxTest::ReadBytes(shared + "config/corvo/corvo.ext").startsWith("v=2\r\nR=1\r\n"));
    EXPECT_TRUE(KxTest::Exists(shared + "config/corvo/corvo.log"));
    EXPECT_EQ(QDir(ProgramDir).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList({"corvo"}));
}

} // namespace
