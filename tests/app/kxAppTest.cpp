/*
 * Tests TkxApp's handling of the command line. A table maps raw command lines to their expected
 * first argument, covering quoting, control and non-ASCII characters, NUL, very long input and a
 * line made only of quotes. A second test builds a TkxApp from argv and checks that ExeName is
 * absolute and resolves to the running binary, that AppDir is its folder with a trailing slash,
 * and that the first argument is kept verbatim.
 */
#include "kxApp.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

TEST(TkxApp, FirstArgumentFollowsTheCommandLineRules)
{
    const QString longWord(10000, u'x');
    const QString longQuoted = QString(5000, u'a') + " \t" + QString(4998, u'ü');
    const struct {
        QString CommandLine;
        QString First;
    } cases[] = {
        {"prog a b", "a"},
        {"prog \"a b\" c", "a b"},
        {"\"/opt/my apps/corvo\" -PSource=/in/*.pptx,Subdir=True",
         "-PSource=/in/*.pptx,Subdir=True"},
        {"prog", ""},
        {"", ""},
        {"   prog   ", ""},
        {QString("prog\t") + QChar(1) + QChar(31) + "arg" + QChar(32) + "x", "arg"},
        {"prog a\"b c\"d e", "ab cd"},
        {"prog \"unterminated rest  of line", "unterminated rest  of line"},
        {"prog \"\" x", ""},
        {"prog \"\"\"x\"\"\" y", "x"},
        {"prog ünï 日本", "ünï"},
        {QString("prog a") + QChar(0xA0) + "b", QString("a") + QChar(0xA0) + "b"},
        {QString("prog") + QChar(0) + " x", ""},
        {QString("prog a") + QChar(0) + "b", "a"},
        {"prog 😀\"😀 😀\"", "😀😀 😀"},
        {"prog " + longWord, longWord},
        {"prog \"" + longQuoted + "\" tail", longQuoted},
        {QString(10000, u'"'), ""},
    };
    // The failure message shows at most 60 characters of the case, since some inputs are 10000
    // characters long.
    for (const auto& c : cases)
        EXPECT_EQ(TkxApp::FirstArgument(c.CommandLine), c.First)
            << c.CommandLine.left(60).toStdString();
}

TEST(TkxApp, ContextComesFromTheRunningBinaryAndTheFirstArgumentAsGiven)
{
    // argv[0] differs from the binary's real name, so the checks below show that ExeName does not
    // come from argv[0].
    char program[] = "not-the-real-name";
    char first[] = "\"quoted\" with blanks ü";
    char second[] = "ignored";
    char* argv[] = {program, first, second, nullptr};
    const TkxApp app(3, argv);
    EXPECT_TRUE(QFileInfo(app.ExeName).isAbsolute());
    EXPECT_EQ(QFileInfo(app.ExeName).canonicalFilePath(),
              QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath());
    EXPECT_EQ(app.AppDir, QFileInfo(app.ExeName).path() + "/");
    EXPECT_EQ(app.FirstParam, "\"quoted\" with blanks ü");

    char* alone[] = {program, nullptr};
    EXPECT_EQ(TkxApp(1, alone).FirstParam, "");
}

} // namespace
