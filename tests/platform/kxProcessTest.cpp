/*
 * Tests KxProcess: splitting a command line into arguments by the Windows quoting rules, and
 * RunAndWait, which starts a program in a given folder and reports its exit code, or 1 when the
 * program cannot be started.
 */
#include "kxProcess.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Quotes group spaces and are removed; a backslash before a quote gives a literal quote,
// backslashes not before a quote stay as written, a pair before a closing quote halves to one, an
// unclosed quote runs to the end, and an empty pair of quotes gives an empty argument.
TEST(Process, ParametersSplitTheWindowsWay)
{
    struct Case {
        const char* text;
        QStringList args;
    } cases[] = {
        {R"(-f "/in/a b.pptx" "/out/a b.ppt")", {"-f", "/in/a b.pptx", "/out/a b.ppt"}},
        {R"("/in/x.ppt" -v 0 -o "/o/x.pptx")", {"/in/x.ppt", "-v", "0", "-o", "/o/x.pptx"}},
        {"  a\t\tb  ", {"a", "b"}},
        {R"(say\"hi\" "")", {"say\"hi\"", ""}},
        {R"("unclosed quote stays one)", {"unclosed quote stays one"}},
        {R"(a\\b "c\\")", {"a\\\\b", "c\\"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(KxProcess::SplitWindowsArgs(QString::fromUtf8(c.text)), c.args);
    }
}

TEST(Process, RunAndWaitReturnsTheExitCodeOrOne)
{
    EXPECT_EQ(KxProcess::RunAndWait("/bin/sh", {"-c", "exit 3"}, QString()), 3);
    // A death by signal is reported as 128 plus the signal number, here 128 + 15 for SIGTERM.
    EXPECT_EQ(KxProcess::RunAndWait("/bin/sh", {"-c", "kill -TERM $$"}, QString()), 128 + 15);
    // A missing program and an empty program name both give 1.
    EXPECT_EQ(KxProcess::RunAndWait("/no/such/program", {}, QString()), 1);
    EXPECT_EQ(KxProcess::RunAndWait(QString(), {}, QString()), 1);
}

TEST(Process, RunsInTheWorkingFolderWithArgumentsUntouched)
{
    QTemporaryDir dir;
    const QString odd = QStringLiteral("a \"b\" ; $(c) \u00e9");
    // The odd text goes in as $1 and must come back byte for byte, which shows that no shell
    // parses the arguments a second time.
    ASSERT_EQ(KxProcess::RunAndWait(
                  "/bin/sh", {"-c", "pwd > where; printf %s \"$1\" > arg", "sh", odd}, dir.path()),
              0);
    QFile where(dir.path() + "/where"), arg(dir.path() + "/arg");
    ASSERT_TRUE(where.open(QIODevice::ReadOnly));
    ASSERT_TRUE(arg.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(where.readAll()).trimmed(), dir.path());
    EXPECT_EQ(QString::fromUtf8(arg.readAll()), odd);
}
