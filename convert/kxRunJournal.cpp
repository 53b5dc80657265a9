#include "kxRunJournal.h"

#include <QFileInfo>

#include <sys/stat.h>

namespace {
// Whether path still names the file open on handle: a log moved away or replaced during the
// run (by a log rotation, say) holds the lines no longer where the user looks for them.
bool StillNamed(int handle, const QString& path)
{
    struct stat open {};
    struct stat named {};
    if (::fstat(handle, &open) != 0 || ::stat(QFile::encodeName(path).constData(), &named) != 0)
        return false;
    return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}
} // namespace

void TkxRunJournal::Open(const QString& path, bool append)
{
    std::lock_guard guard(Mutex);
    if (File.isOpen())
        File.close();
    File.setFileName(path);
    // Opening a FIFO or a device for writing could block the run for ever.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        LastError = QStringLiteral("not a regular file");
        return;
    }
    const QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Unbuffered |
                                     (append ? QIODevice::Append : QIODevice::Truncate);
    if (!File.open(mode))
        LastError = File.errorString();
}

void TkxRunJournal::Append(const QString& line)
{
    std::lock_guard guard(Mutex);
    if (!File.isOpen())
        return;
    const QByteArray bytes = line.toUtf8() + "\r\n";
    // Unbuffered: one write per line, so what is in the file is whole lines of finished files.
    if (File.write(bytes) != bytes.size()) {
        LastError = File.errorString();
        File.close();
    }
}

void TkxRunJournal::Close()
{
    std::lock_guard guard(Mutex);
    if (File.isOpen() && !StillNamed(File.handle(), File.fileName()))
        LastError = QStringLiteral("the file was moved or removed during the run");
    File.close();
}

bool TkxRunJournal::IsOpen() const
{
    std::lock_guard guard(Mutex);
    return File.isOpen();
}

QString TkxRunJournal::Error() const
{
    std::lock_guard guard(Mutex);
    return LastError;
}
