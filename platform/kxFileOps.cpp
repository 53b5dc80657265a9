/*
 * Wraps POSIX file calls that report failure as false, or as an invalid time, instead of raising.
 * Native turns each path into file-system bytes through KxNames::EncodeName, so names that are not
 * UTF-8 reach the kernel unchanged. Moving and copying never replace an existing target. The move
 * tries renameat2 with RENAME_NOREPLACE and falls back to link plus unlink. The copy creates its
 * target exclusively and streams the bytes through CopyContents.
 */
#include "kxFileOps.h"

#include "kxNames.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QByteArray Native(const QString& path)
{
    return KxNames::EncodeName(path);
}

// Copies until read returns 0 at end of file. The result is true only when every byte read was
// also written. Reads and writes cut short by EINTR are retried.
bool CopyContents(int from, int to)
{
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got == 0)
            return true;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // write may take fewer bytes than asked, so the rest of the chunk is written again. For
        // example, 65536 read and 40000 put leaves 25536 still to write.
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(to, buffer + done, got - done);
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            done += put;
        }
    }
}
} // namespace

namespace KxFileOps {
bool DeleteFile(const QString& path)
{
    return !path.isEmpty() && ::unlink(Native(path).constData()) == 0;
}

bool MoveFileNoReplace(const QString& from, const QString& to)
{
    if (from.isEmpty() || to.isEmpty())
        return false;
    const QByteArray source = Native(from);
    const QByteArray target = Native(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) ==
        0)
        return true;
    // EINVAL or ENOSYS means the kernel or file system lacks the flag. Any other error, such as
    // EEXIST, is a real refusal.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // File systems without the flag: a hard link also refuses an existing name.
    if (::link(source.constData(), target.constData()) != 0)
        return false;
    ::unlink(source.constData());
    // The target name now exists even if unlinking the source failed, which leaves both names in
    // place.
    return true;
}

bool CopyFileNoReplace(const QString& from, const QString& to)
{
    if (from.isEmpty() || to.isEmpty())
        return false;
    const int source = ::open(Native(from).constData(), O_RDONLY | O_CLOEXEC);
    if (source < 0)
        return false;
    struct stat info {};
    // Only regular files are copied; folders and devices are refused.
    if (::fstat(source, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(source);
        return false;
    }
    const QByteArray target = Native(to);
    // O_EXCL makes the open fail when the target exists. The new file gets the source's permission
    // bits, subject to the umask.
    const int dest =
        ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 0777);
    if (dest < 0) {
        ::close(source);
        return false;
    }
    const bool copied = CopyContents(source, dest);
    // A failed close can report a late write error, so it counts against success.
    const bool closed = ::close(dest) == 0;
    ::close(source);
    if (copied && closed)
        return true;
    ::unlink(target.constData()); // never leave a partial copy behind
    return false;
}

bool CopyFileTimes(const QString& source, const QString& target)
{
    struct stat info {};
    if (source.isEmpty() || target.isEmpty() || ::stat(Native(source).constData(), &info) != 0)
        return false;
    // Access time comes first, then modification time, the order utimensat expects, with
    // nanoseconds kept.
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    return ::utimensat(AT_FDCWD, Native(target).constData(), times, 0) == 0;
}

QDateTime FolderCreationTimeUtc(const QString& path)
{
    struct statx info {};
    if (path.isEmpty() ||
        ::statx(AT_FDCWD, Native(path).constData(), 0, STATX_BTIME | STATX_MTIME, &info) != 0)
        return QDateTime();
    // Birth time is used only when statx sets it in stx_mask.
    const struct statx_timestamp& stamp =
        (info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_mtime;
    // For example, tv_sec 10 and tv_nsec 2500000 give 10002 ms.
    return QDateTime::fromMSecsSinceEpoch(stamp.tv_sec * 1000LL + stamp.tv_nsec / 1000000, Qt::UTC);
}
} // namespace KxFileOps
