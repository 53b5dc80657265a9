/*
 * Builds hidden part-file names beside a target, recognizes such names, and finishes or drops a
 * part file. Name joins the target's folder, a 16-hex-digit hash of the target plus a process-wide
 * counter, the host label and the process id. Two calls in one process therefore get different
 * names for the same target. Complete and Discard also remove the part's entry from the KxInflight
 * records.
 */
#include "kxPartFile.h"

#include "kxInflight.h"
#include "kxNames.h"
#include "kxPaths.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSysInfo>

#include <atomic>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString PartSuffix = QStringLiteral(".corvo-part");
// The longest extension carried over; a longer one says nothing about a format.
constexpr qsizetype MaxExtension = 16;
constexpr qsizetype MaxHostBytes = 64;

QString Name(const QString& target, const QString& ext)
{
    // The counter is atomic, so threads calling at once still get distinct values and distinct
    // hashes.
    static std::atomic<unsigned> counter = 0;
    const QByteArray seed = KxNames::EncodeName(target) + '\0' + QByteArray::number(++counter);
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash(seed, QCryptographicHash::Sha1).toHex().left(16));
    return KxPaths::ExtractFilePath(target) + u'.' + hash + u'.' + KxPartFile::HostLabel() + u'.' +
           QString::number(getpid()) + PartSuffix + ext;
}

} // namespace

QString KxPartFile::HostLabel(const QString& hostName)
{
    QString label;
    for (const QChar c : hostName) {
        // Stops at 64 characters. Every kept character is ASCII, so that is also 64 bytes.
        if (label.size() >= MaxHostBytes)
            break;
        // Any character other than an ASCII letter, digit, '-' or '.' becomes '_'; for example,
        // "my host" gives "my_host".
        const bool plain = c.unicode() < 128 && (c.isLetterOrNumber() || c == u'-' || c == u'.');
        label += plain ? c : QChar(u'_');
    }
    return label.isEmpty() ? QStringLiteral("host") : label;
}

QString KxPartFile::HostLabel()
{
    static const QString host = HostLabel(QSysInfo::machineHostName());
    return host;
}

QString KxPartFile::NameFor(const QString& target)
{
    QString ext = KxPaths::ExtractFileExt(target);
    // The extension is dropped when it exceeds 16 characters, or 16 bytes once encoded. For
    // example, ten two-byte characters make 20 bytes.
    if (ext.size() > MaxExtension || KxNames::EncodeName(ext).size() > MaxExtension)
        ext.clear();
    return Name(target, ext);
}

QString KxPartFile::PlainNameFor(const QString& target)
{
    return Name(target, QString());
}

bool KxPartFile::IsPartName(const QString& name)
{
    static const QRegularExpression form(
        QStringLiteral("^\\.[0-9a-f]{16}\\.[A-Za-z0-9_.-]+\\.[0-9]+\\.corvo-part(\\.[^./]*)?$"));
    return form.match(name).hasMatch();
}

bool KxPartFile::Complete(const QString& part, const QString& target)
{
    const QByteArray from = KxNames::EncodeName(part);
    struct stat st;
    // An empty or non-regular part is discarded rather than put over the target.
    if (lstat(from.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
        Discard(part);
        return false;
    }
    // A failed rename leaves the target as it was, and the part is discarded.
    if (std::rename(from.constData(), KxNames::EncodeName(target).constData()) != 0) {
        Discard(part);
        return false;
    }
    KxInflight::Remove(part);
    return true;
}

void KxPartFile::Discard(const QString& part)
{
    unlink(KxNames::EncodeName(part).constData());
    KxInflight::Remove(part);
}
