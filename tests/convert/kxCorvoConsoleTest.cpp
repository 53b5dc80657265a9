// The built program on a machine without a presentation engine: start-up finds the
// compatibility converter through the registry stand-in, puts its copy in place, and a console
// run converts a folder through it, writing one log line per file.

#include "kxTestSupport.h"

#include <QDir>
#include <QFile>
#include <QSet>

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

} // namespace
