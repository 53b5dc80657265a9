#include "kxInflight.h"

#include "kxNames.h"
#include "kxPartFile.h"
#include "kxPaths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <ctime>
#include <mutex>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray StartEntry = "start";
constexpr std::chrono::seconds StaleAge = KxInflight::StaleAge;

QByteArray ReadAll(const QByteArray& path)
{
    QFile file(KxNames::DecodeName(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Written under another name and renamed, so that a reader sees all of it or nothing.
bool WriteWhole(const QByteArray& path, const QByteArray& bytes)
{
    const QByteArray temporary = path + ".new-" + QByteArray::number(getpid());
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    ::close(fd);
    if (written && ::rename(temporary.constData(), path.constData()) == 0)
        return true;
    ::unlink(temporary.constData());
    return false;
}

QList<QByteArray> Entries(const QByteArray& folder)
{
    QList<QByteArray> names;
    if (DIR* dir = ::opendir(folder.constData())) {
        while (const dirent* e = ::readdir(dir))
            if (e->d_name[0] != '.')
                names << QByteArray(e->d_name);
        ::closedir(dir);
    }
    return names;
}

QByteArray Folder()
{
    return KxNames::EncodeName(KxInflight::RecordFolder());
}

QByteArray OwnRecord()
{
    return Folder() + KxNames::EncodeName(KxPartFile::HostLabel()) + '-' +
           QByteArray::number(getpid());
}

QByteArray EntryName(const QByteArray& part)
{
    return QCryptographicHash::hash(part, QCryptographicHash::Sha1).toHex().left(16);
}

// The record of this process, made with its start time on first use (and made again for a
// record folder that another user of the variable points elsewhere).
bool EnsureOwnRecord(const QByteArray& record)
{
    static std::mutex mutex;
    static QByteArray made;
    std::lock_guard lock(mutex);
    if (made == record)
        return true;
    if (!KxPaths::ForceDirectories(KxNames::DecodeName(record)))
        return false;
    if (!WriteWhole(record + '/' + StartEntry,
                    QByteArray::number(KxInflight::ProcessStartTime(getpid())) + '\n'))
        return false;
    made = record;
    return true;
}

bool UnchangedFor(const struct stat& st, std::chrono::seconds age)
{
    return std::time(nullptr) - st.st_mtime >= age.count();
}

// Removes the file an entry names when it is a part file (a damaged entry must never name
// anything else) and, when old is set, only when it has not changed for that long.
bool RemovePart(const QByteArray& path, std::optional<std::chrono::seconds> old)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (!path.startsWith('/') || !KxPartFile::IsPartName(KxNames::DecodeName(path.mid(slash + 1))))
        return false;
    struct stat st;
    if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    if (old && !UnchangedFor(st, *old))
        return false;
    return ::unlink(path.constData()) == 0;
}

// Whether the file an entry names is gone, or is no part file (nothing to keep the entry for).
bool PartGone(const QByteArray& path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode);
}

int CleanDeadRecord(const QByteArray& record)
{
    int removed = 0;
    for (const QByteArray& entry : Entries(record)) {
        const QByteArray path = record + '/' + entry;
        if (entry != StartEntry && RemovePart(ReadAll(path), std::nullopt))
            ++removed;
        ::unlink(path.constData());
    }
    ::rmdir(record.constData());
    return removed;
}

int CleanForeignRecord(const QByteArray& record)
{
    int removed = 0;
    int left = 0;
    for (const QByteArray& entry : Entries(record)) {
        if (entry == StartEntry)
            continue;
        const QByteArray path = record + '/' + entry;
        const QByteArray part = ReadAll(path);
        if (RemovePart(part, StaleAge))
            ++removed;
        if (PartGone(part))
            ::unlink(path.constData());
        else
            ++left;
    }
    struct stat st;
    const QByteArray start = record + '/' + StartEntry;
    if (left == 0 && (::stat(start.constData(), &st) != 0 || UnchangedFor(st, StaleAge))) {
        ::unlink(start.constData());
        ::rmdir(record.constData());
    }
    return removed;
}

bool IsGone(pid_t pid, const QByteArray& record)
{
    const quint64 now = KxInflight::ProcessStartTime(pid);
    if (now == 0)
        return true;
    // A record without its start time is one being made: its process is taken for alive.
    const quint64 then = ReadAll(record + '/' + StartEntry).trimmed().toULongLong();
    return then != 0 && then != now;
}

} // namespace

namespace KxInflight {

QString RecordFolder()
{
    const QString state = qEnvironmentVariable("XDG_STATE_HOME");
    const QString base =
        !state.isEmpty() && QDir::isAbsolutePath(state)
            ? state
            : qEnvironmentVariable("HOME", QDir::homePath()) + QStringLiteral("/.local/state");
    return KxPaths::IncludeTrailingDelimiter(base) + QStringLiteral("corvo/inflight/");
}

void Add(const QString& part)
{
    const QByteArray record = OwnRecord();
    if (!EnsureOwnRecord(record))
        return;
    const QByteArray path = KxNames::EncodeName(part);
    WriteWhole(record + '/' + EntryName(path), path);
}

void Remove(const QString& part)
{
    ::unlink((OwnRecord() + '/' + EntryName(KxNames::EncodeName(part))).constData());
}

int CleanStale()
{
    int removed = 0;
    const QByteArray folder = Folder();
    const QByteArray host = KxNames::EncodeName(KxPartFile::HostLabel());
    for (const QByteArray& name : Entries(folder)) {
        const qsizetype dash = name.lastIndexOf('-');
        bool ok = false;
        const pid_t pid = name.mid(dash + 1).toInt(&ok);
        const QByteArray record = folder + name;
        if (dash <= 0 || !ok || pid <= 0)
            continue;
        if (name.left(dash) != host)
            removed += CleanForeignRecord(record);
        else if (IsGone(pid, record))
            removed += CleanDeadRecord(record);
    }
    return removed;
}

int SweepFolder(const QString& folder, std::chrono::seconds age)
{
    int removed = 0;
    const QByteArray bytes = KxNames::EncodeName(KxPaths::IncludeTrailingDelimiter(folder));
    if (DIR* dir = ::opendir(bytes.constData())) {
        while (const dirent* e = ::readdir(dir))
            if (e->d_name[0] == '.' && RemovePart(bytes + e->d_name, age))
                ++removed;
        ::closedir(dir);
    }
    return removed;
}

quint64 ProcessStartTime(pid_t pid)
{
    const QByteArray stat = ReadAll("/proc/" + QByteArray::number(pid) + "/stat");
    // The command name may hold blanks and parentheses: fields are counted after the last ')'.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return 0;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    // Field 22 of the whole line is the 20th after the command name.
    return fields.size() > 19 ? fields[19].toULongLong() : 0;
}

} // namespace KxInflight
