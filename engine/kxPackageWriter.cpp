/*
 * Produces a changed copy of a zip package. Write copies the source byte for byte to a hidden name
 * in the target's folder, has libzip rewrite the named entries of that copy, then renames the copy
 * onto the target. Any exception along the way removes the hidden copy and is passed on, so the
 * target is left either untouched or replaced by the finished package.
 */
#include "kxPackageWriter.h"

#include "kxEngineText.h"
#include "kxError.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <zip.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {
constexpr qint64 CopyChunk = 1024 * 1024;

// Every write failure in this file is raised through here, as one EKxError whose text carries the
// detail.
[[noreturn]] void CannotWrite(const QString& detail)
{
    throw EKxError(KxEngineText::CouldNotWrite(detail));
}

void CopyFile(const QString& source, const QString& target)
{
    QFile in(source);
    QFile out(target);
    if (!in.open(QIODevice::ReadOnly))
        CannotWrite(in.errorString());
    // NewOnly makes the open fail when a file already has the hidden name, so nothing existing is
    // overwritten.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        CannotWrite(out.errorString());
    QByteArray buffer(CopyChunk, Qt::Uninitialized);
    // A failed read returns -1 and ends the loop just as end of file does; the error check after
    // the loop tells the two apart.
    for (qint64 n; (n = in.read(buffer.data(), CopyChunk)) > 0;)
        if (out.write(buffer.constData(), n) != n)
            CannotWrite(out.errorString());
    if (in.error() != QFile::NoError)
        CannotWrite(in.errorString());
    if (!out.flush())
        CannotWrite(out.errorString());
}

// Adds an entry at the end of the package.
QString AddEntry(zip_t* zip, const QString& name, const QByteArray& bytes)
{
    // The last argument 0 means libzip never frees these bytes, and it reads them only when the
    // archive is closed, so they must live until zip_close; the caller's hash keeps them alive
    // that long.
    zip_source_t* data = zip_source_buffer(zip, bytes.constData(), zip_uint64_t(bytes.size()), 0);
    if (!data)
        return QString::fromUtf8(zip_strerror(zip));
    const zip_int64_t index = zip_file_add(zip, name.toUtf8().constData(), data, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        // A source the archive did not take stays the caller's to free.
        zip_source_free(data);
        return QString::fromUtf8(zip_strerror(zip));
    }
    return {};
}

// Replaces one entry's data, keeping its time, or adds it; returns why it could not.
QString ReplaceEntry(zip_t* zip, const QString& name, const QByteArray& bytes)
{
    const zip_int64_t index = zip_name_locate(zip, name.toUtf8().constData(), ZIP_FL_ENC_UTF_8);
    zip_stat_t st;
    if (index < 0)
        return AddEntry(zip, name, bytes);
    // The entry's stat is taken before replacing so that its modification time can be set again
    // after the data changes.
    if (zip_stat_index(zip, zip_uint64_t(index), 0, &st) != 0)
        return QString::fromUtf8(zip_strerror(zip));
    zip_source_t* data = zip_source_buffer(zip, bytes.constData(), zip_uint64_t(bytes.size()), 0);
    if (!data)
        return QString::fromUtf8(zip_strerror(zip));
    if (zip_file_replace(zip, zip_uint64_t(index), data, 0) != 0) {
        zip_source_free(data);
        return QString::fromUtf8(zip_strerror(zip));
    }
    // Replaced data is stored deflated, whatever method the old entry used.
    if (zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_DEFLATE, 0) != 0 ||
        zip_file_set_mtime(zip, zip_uint64_t(index), st.mtime, 0) != 0)
        return QString::fromUtf8(zip_strerror(zip));
    return {};
}

// Replaces the entries of the package at path in place; libzip writes the whole package to a
// temporary name beside path (hidden, as path is) and renames it when complete.
void ReplaceEntries(const QString& path, const QHash<QString, QByteArray>& replaced)
{
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), 0, &error);
    if (!zip)
        CannotWrite(QStringLiteral("the package cannot be read"));
    for (auto it = replaced.cbegin(); it != replaced.cend(); ++it) {
        const QString failure = ReplaceEntry(zip, it.key(), *it);
        if (!failure.isEmpty()) {
            // Discarding drops every pending change; Write then deletes the hidden copy.
            zip_discard(zip);
            CannotWrite(QStringLiteral("cannot replace %1: %2").arg(it.key(), failure));
        }
    }
    // Changes reach the file only here; when closing fails the handle stays open, so its error
    // text is read first and then it is discarded.
    if (zip_close(zip) != 0) {
        const QString detail = QString::fromUtf8(zip_strerror(zip));
        zip_discard(zip);
        CannotWrite(detail);
    }
}
} // namespace

namespace KxPackageWriter {
QString HiddenName(const QString& target)
{
    // Shared by all threads: two names asked for in the same millisecond still get different keys,
    // for example counter 1 and counter 2 for the same file name.
    static std::atomic<unsigned> counter = 0;
    const QFileInfo info(target);
    const QByteArray key = info.fileName().toUtf8() + '\n' + QByteArray::number(++counter) + '\n' +
                           QByteArray::number(QDateTime::currentMSecsSinceEpoch());
    // Only the first 16 hex digits are kept, which, together with the host name cut to 64
    // characters, bounds the length of the name.
    const QByteArray hash =
        QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(16);
    const QString host = QSysInfo::machineHostName().left(64);
    // The leading dot hides the file, and the process id keeps apart names made by different
    // processes on one host.
    return info.absolutePath() + QStringLiteral("/.%1.%2.%3.corvo-part")
                                     .arg(QString::fromLatin1(hash), host)
                                     .arg(getpid());
}

void Write(const QString& source, const QString& target, const QHash<QString, QByteArray>& replaced)
{
    // Built in the target's folder, so the final rename stays within one file system.
    const QString hidden = HiddenName(target);
    try {
        // The source is read in full before the target is touched, which is why source may be the
        // target.
        CopyFile(source, hidden);
        ReplaceEntries(hidden, replaced);
        if (std::rename(QFile::encodeName(hidden).constData(),
                        QFile::encodeName(target).constData()) != 0)
            CannotWrite(QString::fromLocal8Bit(strerror(errno)));
    } catch (...) {
        QFile::remove(hidden);
        throw;
    }
}
} // namespace KxPackageWriter
