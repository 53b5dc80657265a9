/*
 * Runs TkxFileUtils::RunAndWait against small executable shell scripts and checks three things:
 * the exit code it reports, the folder the program starts in, and how one parameter string is
 * split into separate arguments. Any failure to start, whatever the reason, is reported as 1. A
 * program killed by a signal is reported as 128 plus the signal number. Each test owns its
 * temporary folders, so the cases do not share files.
 */
#include "kxFileUtils.h"

#include "kxTestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// A shell script made executable; it runs as a program of its own, never through a shell
// command line of ours.
QString Script(const KxTest::TempDir& dir, const QString& name, const QByteArray& body)
{
    const QString path = dir.File(name);
    KxTest::WriteBytes(path, "#!/bin/sh\n" + body);
    // Only the owner's execute bit is added to the existing permissions. Without it RunAndWait
    // treats the script like plain.txt and reports 1.
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
    return path;
}

} // namespace

TEST(RunAndWait, ExitCodes)
{
    KxTest::TempDir dir;
    const QString notExecutable = dir.File(QStringLiteral("plain.txt"));
    KxTest::WriteBytes(notExecutable, "exit 0\n");
    struct Case {
        QString File;
        int Expected;
    };
    // A script that ends through TERM (15) or KILL (9) gives 143 or 137. A path that is missing,
    // is not executable, is a folder, or is empty gives 1.
    const std::vector<Case> cases = {
        {Script(dir, "three", "exit 3\n"), 3},
        {Script(dir, "zero", "exit 0\n"), 0},
        {Script(dir, "big", "exit 255\n"), 255},
        {Script(dir, "killed", "kill -TERM $$\n"), 128 + 15},
        {Script(dir, "aborted", "kill -KILL $$\n"), 128 + 9},
        {dir.Path() + "missing", 1},
        {notExecutable, 1},
        {dir.Path(), 1},
        {QString(), 1},
    };
    // The file path is streamed into the failure message so the failing case can be identified.
    for (const Case& c : cases)
        EXPECT_EQ(TkxFileUtils::RunAndWait(c.File, QString(), 0, 0, QString()), c.Expected)
            << c.File.toStdString();
}

TEST(RunAndWait, WorkingFolder)
{
    KxTest::TempDir dir;
    KxTest::TempDir other;
    // The blank in "sub dir" checks that a program path with a space still starts. The script
    // writes its own working folder into the file named by its first argument.
    const QString program = Script(dir, "sub dir/where", "pwd > \"$1\"\n");
    const QString out = other.Path() + "pwd.txt";

    // No folder given: the folder of the program file.
    ASSERT_EQ(TkxFileUtils::RunAndWait(program, '"' + out + '"', 0, 0, QString()), 0);
    // Both sides are canonical because pwd may report a resolved path for the temporary folder.
    // Empty output here would mean the script never ran.
    EXPECT_EQ(KxTest::ReadBytes(out).trimmed(),
              QFileInfo(dir.Path() + "sub dir").canonicalFilePath().toUtf8());

    ASSERT_EQ(TkxFileUtils::RunAndWait(program, '"' + out + '"', 0, 0, other.Path()), 0);
    EXPECT_EQ(KxTest::ReadBytes(out).trimmed(),
              QFileInfo(other.Path()).canonicalFilePath().toUtf8());

    // A relative program path names the program from the current folder, wherever it runs.
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.Path()));
    const int relative =
        TkxFileUtils::RunAndWait("sub dir/where", '"' + out + '"', 0, 0, QString());
    QDir::setCurrent(saved);
    ASSERT_EQ(relative, 0);
    // The program still starts in its own folder "sub dir", not in the current folder that was
    // used to find it.
    EXPECT_EQ(KxTest::ReadBytes(out).trimmed(),
              QFileInfo(dir.Path() + "sub dir").canonicalFilePath().toUtf8());

    // A working folder that does not exist: the program cannot be started there.
    EXPECT_EQ(TkxFileUtils::RunAndWait(program, '"' + out + '"', 0, 0, dir.Path() + "nowhere"), 1);
}

TEST(RunAndWait, ParametersSplitTheWindowsWay)
{
    KxTest::TempDir dir;
    // Each argument is written followed by a NUL byte, so blanks, quotes and empty arguments
    // survive intact. The output goes next to the script.
    const QString program = Script(
        dir, "args",
        "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$(dirname \"$0\")/args.out\"\n");
    struct Case {
        QString Parameters;
        QStringList Expected;
    };
    const std::vector<Case> cases = {
        {"", {}},
        {"a b  c", {"a", "b", "c"}},
        {"\"a b\" c", {"a b", "c"}},
        {"\"say \\\"hi\\\"\" x", {"say \"hi\"", "x"}},
        {"\u00fcnic\u00f6de \"na\u00efve name.ppt\"", {"\u00fcnic\u00f6de", "na\u00efve name.ppt"}},
        {"$HOME `id` ;rm", {"$HOME", "`id`", ";rm"}},
        {"C:\\path\\ \"\"", {"C:\\path\\", ""}},
    };
    for (const Case& c : cases) {
        // The previous output is removed first, so a run that writes nothing cannot pass with
        // stale data.
        QFile::remove(dir.Path() + "args.out");
        ASSERT_EQ(TkxFileUtils::RunAndWait(program, c.Parameters, 0, 0, QString()), 0);
        QStringList got;
        const QByteArray raw = KxTest::ReadBytes(dir.Path() + "args.out");
        // Splitting "a\0b\0" gives ["a", "b", ""]. Empty output gives [""], which becomes an empty
        // list once the last element is dropped.
        for (const QByteArray& part : raw.split('\0'))
            got.append(QString::fromUtf8(part));
        got.removeLast(); // what follows the last terminator
        EXPECT_EQ(got, c.Expected) << c.Parameters.toStdString();
    }
}
