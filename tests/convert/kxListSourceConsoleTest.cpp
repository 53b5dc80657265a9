// A list of files as the source, its base folder, and the failures of a run printed by
// "--failed" and run again: console runs of the built program through fake converters.

#include "kxTestSupport.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// A file by the bytes of its name, which need not be UTF-8.
void WriteRaw(const QByteArray& path, const QByteArray& bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path.toStdString();
    ASSERT_EQ(::write(fd, bytes.constData(), bytes.size()), bytes.size());
    ::close(fd);
}

class ListSourceConsole : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppDir = Tmp.Path() + QStringLiteral("app/");
        QDir().mkpath(AppDir);
        Program = KxTest::CopyProgram(AppDir);
        // A portable copy: the registry file below is read beside the program.
        KxTest::MarkPortable(AppDir);
        for (const QString& name :
             {QStringLiteral("Moc0.exe"), QStringLiteral("tovex/tovex.exe")}) {
            const QString path = AppDir + name;
            QDir().mkpath(QFileInfo(path).path());
            ASSERT_TRUE(
                QFile::copy(KxTest::BuiltBinary(QStringLiteral("corvo_fake_converter")), path));
            QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
        }
        KxTest::WriteBytes(AppDir + QStringLiteral("registry"),
                           QStringLiteral("HKEY_CLASSES_ROOT\\Word.Document.12\\shell\\Save As\\"
                                          "command=%1Moc.exe -f \"%2\"\r\n")
                               .arg(AppDir, QStringLiteral("%1"))
                               .toUtf8());
        In = Tmp.Path() + QStringLiteral("in/");
        Out = Tmp.Path() + QStringLiteral("out/");
    }

    KxTest::RunResult Corvo(const QStringList& args) const
    {
        return KxTest::Run(
            Program, args,
            {{QStringLiteral("CORVO_ENGINE_PLUGIN"), Tmp.Path() + QStringLiteral("no-engine.so")},
             {QStringLiteral("CORVO_OPENER"), QStringLiteral("/bin/true")},
             {QStringLiteral("CORVO_FAKE_RECORD"), Tmp.Path() + QStringLiteral("record.txt")},
             {QStringLiteral("DISPLAY"), QString()},
             {QStringLiteral("WAYLAND_DISPLAY"), QString()},
             {QStringLiteral("QT_QPA_PLATFORM"), QString()}},
            Tmp.Path());
    }

    QSet<QString> LogLines(const QString& log) const
    {
        const QStringList lines = QString::fromUtf8(KxTest::ReadBytes(log))
                                      .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        return QSet<QString>(lines.begin(), lines.end());
    }

    KxTest::TempDir Tmp;
    QString AppDir, Program, In, Out;
};

TEST_F(ListSourceConsole, ListedFilesConvertBelowTheirBaseAndFailuresRunAgain)
{
    // Empty decks are refused by the converters: they are the failures of the first run. One
    // name is not UTF-8: the log, --failed and the list carry it escaped, and it must come
    // back as the same file.
    KxTest::WriteBytes(In + QStringLiteral("2021/a.pptx"), "deck a");
    KxTest::WriteBytes(In + QStringLiteral("2021/q3/b.pptx"), "");
    const QByteArray rawC = In.toUtf8() + "2022/c d\xFF.pptx";
    QDir().mkpath(In + QStringLiteral("2022"));
    WriteRaw(rawC, "");
    KxTest::WriteBytes(In + QStringLiteral("2022/not listed.pptx"), "deck");
    KxTest::WriteBytes(Tmp.Path() + QStringLiteral("lists/first.txt"),
                       "# the decks of the audit\r\n"
                       "../in/2021/a.pptx\r\n"
                       "../in/2021/q3/b.pptx\r\n"
                       "\r\n" +
                           In.toUtf8() + "2022/c d\\xFF.pptx\n");
    const QString firstLog = Tmp.Path() + QStringLiteral("first.log");
    KxTest::RunResult run = Corvo({QStringLiteral("-PSource=@lists/first.txt,SourceBase=in,"
                                                  "Target=%1,PureConsole=True,LogFile=%2")
                                       .arg(Out, firstLog)});
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 0) << run.StdErr.toStdString();
    // Joined, not formatted: "%1" followed by a digit would read as another placeholder. The
    // reasons of the failures are the converters' own.
    QSet<QString> firstRun;
    for (const QString& line : LogLines(firstLog))
        firstRun.insert(line.section(QStringLiteral(" => "), 0, 1));
    EXPECT_EQ(firstRun, (QSet<QString>{"Success => " + In + "2021/a.pptx",
                                       "Failure => " + In + "2021/q3/b.pptx",
                                       "Failure => " + In + "2022/c d\\xFF.pptx"}));
    EXPECT_TRUE(
        LogLines(firstLog).contains("Success => " + In + "2021/a.pptx => " + Out + "2021/a.ppt"));
    EXPECT_FALSE(KxTest::Exists(Out + QStringLiteral("2022/not listed.ppt")));

    // The failures, printed in the list form, nothing else on standard output.
    run = Corvo({QStringLiteral("--failed=") + firstLog});
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.StdOut, (In + QStringLiteral("2021/q3/b.pptx\n") + In +
                           QStringLiteral("2022/c d\\xFF.pptx\n"))
                              .toUtf8());
    KxTest::WriteBytes(Tmp.Path() + QStringLiteral("again.txt"), run.StdOut);

    // Mended, they run again from that list, each below its subfolders as the first time.
    KxTest::WriteBytes(In + QStringLiteral("2021/q3/b.pptx"), "deck b");
    WriteRaw(rawC, "deck c");
    const QString secondLog = Tmp.Path() + QStringLiteral("second.log");
    run = Corvo({QStringLiteral("-PSource=@again.txt,SourceBase=%1,Target=%2,PureConsole=True,"
                                "LogFile=%3")
                     .arg(In, Out, secondLog)});
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 0) << run.StdErr.toStdString();
    EXPECT_EQ(LogLines(secondLog).size(), 2);
    for (const QString& line : LogLines(secondLog))
        EXPECT_TRUE(line.startsWith(QStringLiteral("Success => "))) << line.toStdString();
    EXPECT_TRUE(KxTest::Exists(Out + QStringLiteral("2021/q3/b.ppt")));
    EXPECT_EQ(::access((Out.toUtf8() + "2022/c d\xFF.ppt").constData(), F_OK), 0);
}

TEST_F(ListSourceConsole, RunThatCannotStartSaysWhyAndMakesNothing)
{
    KxTest::WriteBytes(In + QStringLiteral("a.pptx"), "deck a");
    const QString log = Tmp.Path() + QStringLiteral("run.log");
    struct Case {
        QString Options;
        QString Said;
    };
    const Case cases[] = {
        {QStringLiteral("Source=%1*.pptx,Shard=4/3").arg(In), QStringLiteral("Shard=4/3")},
        {QStringLiteral("Source=%1*.pptx,Shard=one").arg(In), QStringLiteral("Shard=one")},
        {QStringLiteral("Source=@%1missing.txt").arg(Tmp.Path()), QStringLiteral("missing.txt")},
    };
    for (const Case& c : cases) {
        const KxTest::RunResult run =
            Corvo({QStringLiteral("-P%1,Target=%2,PureConsole=True,LogFile=%3")
                       .arg(c.Options, Out, log)});
        ASSERT_TRUE(run.Finished);
        EXPECT_TRUE(run.StdErr.startsWith("corvo: the run could not start: "))
            << run.StdErr.toStdString();
        EXPECT_TRUE(QString::fromUtf8(run.StdErr).contains(c.Said)) << run.StdErr.toStdString();
        EXPECT_FALSE(KxTest::Exists(Out)) << c.Options.toStdString();
        EXPECT_FALSE(KxTest::Exists(log)) << c.Options.toStdString();
    }
    const std::pair<QString, QByteArray> logs[] = {
        {Tmp.Path() + "no.log",
         "corvo: the log " + Tmp.Path().toUtf8() + "no.log cannot be read: "},
        {QString(), "corvo: --failed= names no log file\n"},
    };
    for (const auto& [log, said] : logs) {
        const KxTest::RunResult run = Corvo({QStringLiteral("--failed=") + log});
        EXPECT_EQ(run.ExitCode, 2);
        EXPECT_TRUE(run.StdOut.isEmpty());
        EXPECT_TRUE(run.StdErr.startsWith(said)) << run.StdErr.toStdString();
    }
}

} // namespace
