// The built program in its windowed mode, on Qt's offscreen platform: an unattended project
// opens the window, converts, writes its log and ends by itself. With the real presentation
// engine it converts the shared corpus of real decks.

#include "kxTestSupport.h"

#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>

namespace {

class WindowProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!KxTest::Exists(KxTest::BuiltBinary()))
            GTEST_SKIP() << "the program is not built";
        ProgramDir = Dir.Path() + QStringLiteral("prog/");
        QDir().mkpath(ProgramDir);
        Program = KxTest::CopyProgram(ProgramDir);
        Record = Dir.Path() + QStringLiteral("opened.txt");
        Opener = KxTest::MakeOpenerRecorder(Dir.Path(), Record);
        Out = Dir.Path() + QStringLiteral("out/");
        Log = Dir.Path() + QStringLiteral("run.log");
    }

    // The user's default project, which the program copy opens when it starts.
    void DefaultProject(const QStringList& lines)
    {
        KxTest::WriteBytes(Dir.Path() + QStringLiteral("config/corvo/corvo.quade-corvo"),
                           (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
    }

    KxTest::RunResult Start(const QString& enginePlugin)
    {
        const std::map<QString, QString> env{
            {QStringLiteral("CORVO_OPENER"), Opener},
            {QStringLiteral("CORVO_ENGINE_PLUGIN"), enginePlugin},
            {QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")},
            {QStringLiteral("XDG_CONFIG_HOME"), Dir.Path() + QStringLiteral("config")},
            {QStringLiteral("XDG_STATE_HOME"), Dir.Path() + QStringLiteral("state")},
            {QStringLiteral("HOME"), Dir.Path() + QStringLiteral("home")}};
        return KxTest::Run(Program, {}, env, Dir.Path(), 300000);
    }

    QStringList LogLines() const
    {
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
    EXPECT_TRUE(opened[0].contains(QStringLiteral("a=err&e="))) << "failures are reported";
}

TEST_F(WindowProgram, TheCorpusConvertsInTheWindowWithTheRealEngine)
{
    const QString corpus = QStringLiteral(CORVO_CORPUS_DIR) + u'/';
    if (!QDir(corpus).exists())
        GTEST_SKIP() << "no corpus at " << corpus.toStdString();
    const QString plugin = KxTest::BuiltBinary(QStringLiteral("libcorvo_engine.so"));
    if (!KxTest::Exists(plugin) || !KxTest::Exists(QStringLiteral("/usr/lib/libreoffice")))
        GTEST_SKIP() << "the presentation engine is not built or LibreOffice is missing";
    DefaultProject({QStringLiteral("Source=") + corpus + QStringLiteral("*.ppt*"),
                    QStringLiteral("Target=") + Out, QStringLiteral("RunAndClose=True"),
                    QStringLiteral("ThreadsCount=2"), QStringLiteral("LogFile=") + Log,
                    // Office lock files (.~lock.<name>#) may lie beside decks others have open.
                    QStringLiteral("SkipHidden=True")});
    const KxTest::RunResult result = Start(plugin);
    ASSERT_TRUE(result.Finished) << "the window did not close by itself";

    const QStringList decks =
        QDir(corpus).entryList({QStringLiteral("*.ppt*")}, QDir::Files, QDir::Name);
    const QStringList lines = LogLines();
    EXPECT_EQ(lines.size(), decks.size()) << KxTest::ReadBytes(Log).toStdString();
    const QRegularExpression line(QStringLiteral("^\\[(Success|Failure)\\] => (.+) => (.+)$"));
    int converted = 0;
    for (const QString& text : lines) {
        const QRegularExpressionMatch m = line.match(text);
        ASSERT_TRUE(m.hasMatch()) << text.toStdString();
        if (m.captured(1) == QStringLiteral("Success")) {
            ++converted;
            EXPECT_TRUE(KxTest::Exists(m.captured(3))) << text.toStdString();
        }
        if (m.captured(2).contains(QStringLiteral("Password_Protected"))) {
            EXPECT_EQ(m.captured(1), QStringLiteral("Failure")) << text.toStdString();
        }
    }
    EXPECT_GT(converted, 0);
}

} // namespace
