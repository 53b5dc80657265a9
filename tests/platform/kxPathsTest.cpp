/*
 * Tests the KxPaths string helpers, which split and rebuild paths at the last slash and at the
 * last dot of the file name, and the ForceDirectories, DirectoryExists and FileExists checks on a
 * temporary folder.
 */
#include "kxPaths.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace KxPaths;

TEST(Paths, PartsOfAPath)
{
    // The folder keeps its trailing slash, and the extension keeps its dot and is taken from the
    // name alone: a dot in a folder name never counts, and a name that begins with a dot is wholly
    // extension.
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
        const char* ext;
    } cases[] = {
        {"/in/sub/a.pptx", "/in/sub/", "a.pptx", ".pptx"},
        {"/in/sub.d/deck", "/in/sub.d/", "deck", ""},
        {"/in/b.new.ppt", "/in/", "b.new.ppt", ".ppt"},
        {"name.ppt", "", "name.ppt", ".ppt"},
        {"/in/", "/in/", "", ""},
        {"/in/.hidden", "/in/", ".hidden", ".hidden"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ExtractFilePath(QString::fromUtf8(c.path)), QString::fromUtf8(c.folder));
        EXPECT_EQ(ExtractFileName(QString::fromUtf8(c.path)), QString::fromUtf8(c.name));
        EXPECT_EQ(ExtractFileExt(QString::fromUtf8(c.path)), QString::fromUtf8(c.ext));
    }
}

TEST(Paths, ChangingTheExtensionAppendsWhenThereIsNone)
{
    EXPECT_EQ(ChangeFileExt("/o/a.pptx", ".ppt"), "/o/a.ppt");
    // With no dot in the name the extension is appended, so corvo becomes corvo.ext; only the last
    // extension is ever replaced, so b.ppt with .new.ppt gives b.new.ppt.
    EXPECT_EQ(ChangeFileExt("/o.d/corvo", ".ext"), "/o.d/corvo.ext");
    EXPECT_EQ(ChangeFileExt("/o/b.ppt", ".new.ppt"), "/o/b.new.ppt");
    EXPECT_EQ(IncludeTrailingDelimiter("/o"), "/o/");
    EXPECT_EQ(IncludeTrailingDelimiter("/o/"), "/o/");
    EXPECT_EQ(ExcludeTrailingDelimiter("/o/"), "/o");
}

TEST(Paths, ForceDirectoriesCreatesEveryLevelAndReportsFailure)
{
    QTemporaryDir dir;
    const QString deep = dir.path() + "/a/b/c/";
    EXPECT_TRUE(ForceDirectories(deep));
    EXPECT_TRUE(DirectoryExists(deep));
    // FileExists is false for a folder, even one that exists.
    EXPECT_FALSE(FileExists(deep));
    QFile file(dir.path() + "/plain");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_TRUE(FileExists(dir.path() + "/plain"));
    // A level that is a plain file blocks creation below it, and an empty path fails as well.
    EXPECT_FALSE(ForceDirectories(dir.path() + "/plain/below"));
    EXPECT_FALSE(ForceDirectories(QString()));
}
