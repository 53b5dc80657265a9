/*
 * Tests the KxFileOps helpers on real files in temporary folders: moving and copying without
 * replacing, deleting with the outcome given by the return value, copying access and modification
 * times with their nanoseconds, and reading a folder's creation time. Write and Read are small
 * QFile helpers; Read returns an empty array when the file cannot be opened.
 */
#include "kxFileOps.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace {
void Write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // An ASSERT inside a void helper returns only from the helper, so the calling test goes on
    // after a failed open.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

TEST(FileOps, MoveAndCopyNeverReplaceAnExistingFile)
{
    QTemporaryDir dir;
    const QString a = dir.path() + "/a.pptx", b = dir.path() + "/b.pptx";
    Write(a, "deck a");
    Write(b, "deck b");
    // Both targets already exist, so each call must fail; the reads that follow prove that neither
    // file was overwritten.
    EXPECT_FALSE(KxFileOps::MoveFileNoReplace(a, b));
    EXPECT_FALSE(KxFileOps::CopyFileNoReplace(a, b));
    EXPECT_EQ(Read(a), "deck a");
    EXPECT_EQ(Read(b), "deck b");

    const QString moved = dir.path() + "/a.pptx.done";
    EXPECT_TRUE(KxFileOps::MoveFileNoReplace(a, moved));
    EXPECT_FALSE(QFileInfo::exists(a));
    // The move has freed a.pptx, so copying back into it now succeeds.
    EXPECT_TRUE(KxFileOps::CopyFileNoReplace(moved, a));
    EXPECT_EQ(Read(a), "deck a");
    // A missing source fails and must not leave an empty target behind.
    EXPECT_FALSE(KxFileOps::CopyFileNoReplace(dir.path() + "/missing", dir.path() + "/x"));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/x"));
}

TEST(FileOps, DeleteReportsButNeverRaises)
{
    QTemporaryDir dir;
    const QString a = dir.path() + "/a";
    Write(a, "x");
    EXPECT_TRUE(KxFileOps::DeleteFile(a));
    EXPECT_FALSE(KxFileOps::DeleteFile(a));
    // An empty path is refused through the return value, not by throwing.
    EXPECT_FALSE(KxFileOps::DeleteFile(QString()));
}

TEST(FileOps, FileTimesAreCopiedToTheNanosecond)
{
    QTemporaryDir dir;
    const QString source = dir.path() + "/s", target = dir.path() + "/t";
    Write(source, "s");
    Write(target, "t");
    // The first entry is the access time and the second the modification time, the order utimensat
    // takes; distinct nanosecond parts show whether any precision is lost in the copy.
    const struct timespec times[2] = {{1000000000, 123456789}, {1200000000, 987654321}};
    ASSERT_EQ(::utimensat(AT_FDCWD, source.toUtf8().constData(), times, 0), 0);
    ASSERT_TRUE(KxFileOps::CopyFileTimes(source, target));
    struct stat info {};
    ASSERT_EQ(::stat(target.toUtf8().constData(), &info), 0);
    EXPECT_EQ(info.st_mtim.tv_sec, 1200000000);
    EXPECT_EQ(info.st_mtim.tv_nsec, 987654321);
    EXPECT_EQ(info.st_atim.tv_sec, 1000000000);
    // A missing source reports failure rather than leaving the target's times unchanged without a
    // word.
    EXPECT_FALSE(KxFileOps::CopyFileTimes(dir.path() + "/missing", target));
}

TEST(FileOps, FolderCreationTimeIsReadOrInvalid)
{
    QTemporaryDir dir;
    const QDateTime created = KxFileOps::FolderCreationTimeUtc(dir.path());
    ASSERT_TRUE(created.isValid());
    // Allows a minute of difference between the folder's birth and the current clock.
    EXPECT_LE(qAbs(created.secsTo(QDateTime::currentDateTimeUtc())), 60);
    EXPECT_FALSE(KxFileOps::FolderCreationTimeUtc(dir.path() + "/missing").isValid());
}
