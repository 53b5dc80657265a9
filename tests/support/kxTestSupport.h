#pragma once

// Small helpers shared by the test folders: temporary trees, file contents, running the built
// program with its own environment, and recording what the program hands to the shell.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <system_error>

namespace KxTest {

// A temporary folder removed when the test ends. Path() ends in "/".
class TempDir {
public:
    TempDir() { EXPECT_TRUE(Dir.isValid()) << "cannot create a temporary folder"; }
    // Qt cannot remove names that are not UTF-8, which several tests make: the folder goes by
    // its bytes first, and whatever is left (a folder a test made read-only) by Qt.
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(QFile::encodeName(Dir.path()).toStdString(), ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    QString Path() const { return Dir.path() + u'/'; }
    // A path inside the folder; missing parent folders are created.
    QString File(const QString& relative) const
    {
        const QString path = Path() + relative;
        QDir().mkpath(QFileInfo(path).path());
        return path;
    }

private:
    QTemporaryDir Dir;
};

inline void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The file's bytes; empty when it cannot be read.
inline QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool Exists(const QString& path)
{
    return QFileInfo::exists(path);
}

// The built program (or another binary of the build), by name.
inline QString BuiltBinary(const QString& name = QStringLiteral("corvo"))
{
    return QStringLiteral(CORVO_BIN_DIR) + u'/' + name;
}

// Copies the built program into folder, so that the files it keeps beside itself land there.
inline QString CopyProgram(const QString& folder, const QString& name = QStringLiteral("corvo"))
{
    const QString copy = folder + name;
    QFile::remove(copy);
    EXPECT_TRUE(QFile::copy(BuiltBinary(name), copy)) << "cannot copy " << name.toStdString();
    QFile::setPermissions(copy, QFile::permissions(copy) | QFileDevice::ExeOwner |
                                    QFileDevice::ExeGroup | QFileDevice::ExeOther);
    return copy;
}

// Makes folder a portable copy's folder: one that holds the engine plugin keeps the per-user
// files beside the program. An empty file of the plugin's name is enough; the factory fails to
// load it exactly as it fails when no plugin is there.
inline void MarkPortable(const QString& folder)
{
    WriteBytes(folder + QStringLiteral("libcorvo_engine.so"), QByteArray());
}

// A program for CORVO_OPENER that appends its single argument, as one line, to logFile.
inline QString MakeOpenerRecorder(const QString& folder, const QString& logFile)
{
    const QString script = folder + QStringLiteral("record-open.sh");
    QString quotedLog = logFile;
    quotedLog.replace(u'\'', QStringLiteral("'\\''"));
    WriteBytes(
        script,
        QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\n").arg(quotedLog).toUtf8());
    QFile::setPermissions(script, QFile::permissions(script) | QFileDevice::ExeOwner |
                                      QFileDevice::ExeGroup | QFileDevice::ExeOther);
    return script;
}

// The lines of a text file written by a detached process, once it holds at least count lines.
// Shell opens are detached, so the record may appear after the program has ended; the wait
// ends early when the lines are there and gives up after a generous limit.
inline QStringList WaitForLines(const QString& path, int count, int limitMs = 20000)
{
    QDeadlineTimer deadline(limitMs);
    QStringList lines;
    for (;;) {
        const QString text = QString::fromUtf8(ReadBytes(path));
        lines = text.split(u'\n', Qt::SkipEmptyParts);
        if (lines.size() >= count || deadline.hasExpired())
            return lines;
        QThread::msleep(20);
    }
}

struct RunResult {
    bool Finished = false; // false: could not start, or killed after the safety limit
    int ExitCode = -1;
    QByteArray StdOut;
    QByteArray StdErr;
};

// Runs program with args, the caller's environment plus env (an empty value removes a
// variable) and workingDir. The limit only keeps a hung program from hanging the test run.
inline RunResult Run(const QString& program, const QStringList& args,
                     const std::map<QString, QString>& env = {}, const QString& workingDir = {},
                     int limitMs = 120000)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : env) {
        if (value.isEmpty())
            environment.remove(name);
        else
            environment.insert(name, value);
    }
    process.setProcessEnvironment(environment);
    if (!workingDir.isEmpty())
        process.setWorkingDirectory(workingDir);
    process.start(program, args);
    RunResult result;
    if (!process.waitForStarted())
        return result;
    if (!process.waitForFinished(limitMs)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.Finished = process.exitStatus() == QProcess::NormalExit;
    result.ExitCode = process.exitCode();
    result.StdOut = process.readAllStandardOutput();
    result.StdErr = process.readAllStandardError();
    return result;
}

// A copy of the built program in a temporary folder (so the files it keeps beside itself land
// there), shell opens recorded in Record, and an environment without any display.
class CopiedProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!Exists(BuiltBinary()))
            GTEST_SKIP() << "the program is not built";
        ProgramDir = Dir.Path() + "prog/";
        QDir().mkpath(ProgramDir);
        Program = CopyProgram(ProgramDir);
        Record = Dir.Path() + "opened.txt";
        Opener = MakeOpenerRecorder(Dir.Path(), Record);
    }

    std::map<QString, QString> Env() const
    {
        return {{"CORVO_OPENER", Opener},
                {"XDG_CONFIG_HOME", Dir.Path() + "config"},
                {"XDG_STATE_HOME", Dir.Path() + "state"},
                {"HOME", Dir.Path() + "home"},
                {"DISPLAY", ""},
                {"WAYLAND_DISPLAY", ""},
                {"QT_QPA_PLATFORM", ""}};
    }

    // Where the copy keeps a per-user file: settings (the default project, the registry file)
    // in the config folder, the usage store and the recent list in the state folder.
    QString UserPath(const QString& name) const
    {
        const bool setting = name.endsWith(".quade-corvo") || name == "registry";
        return Dir.Path() + (setting ? "config/corvo/" : "state/corvo/") + name;
    }
    QByteArray UserFile(const QString& name) const { return ReadBytes(UserPath(name)); }

    TempDir Dir;
    QString ProgramDir, Program, Record, Opener;
};

} // namespace KxTest
