/*
 * Names temporary part files beside a target and moves a finished one into place. NameFor builds a
 * dot-prefixed name in the target's folder from a hash of the target and a per-process counter,
 * plus the host name and process id, so successive calls and different processes get different
 * names. Complete renames the part over the target only when it is a non-empty regular file, and
 * otherwise discards it.
 */
#include "kxPartFile.h"

#include "kxNames.h"
#include "kxPaths.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSysInfo>

#include <atomic>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString PartSuffix = QStringLiteral(".corvo-part");
// The longest extension carried over; a longer one says nothing about a format.
constexpr qsizetype MaxExtension = 16;

QString HostName()
{
    // It is computed once per process; '/' is replaced so the host name cannot add a folder to the
    // path.
    static const QString host = [] {
        QString name = QSysInfo::machineHostName();
        name.replace(u'/', u'_');
        return name.left(64);
    }();
    return host;
}

} // namespace

QString KxPartFile::NameFor(const QString& target)
{
    static std::atomic<unsigned> counter = 0;
    // The zero byte separates the target from the counter; the atomic counter gives each thread a
    // different number.
    const QByteArray seed = KxNames::EncodeName(target) + '\0' + QByteArray::number(++counter);
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash(seed, QCryptographicHash::Sha1).toHex().left(16));
    QString ext = KxPaths::ExtractFileExt(target);
    if (ext.size() > MaxExtension)
        ext.clear();
    return KxPaths::ExtractFilePath(target) + u'.' + hash + u'.' + HostName() + u'.' +
           QString::number(getpid()) + PartSuffix + ext;
}

bool KxPartFile::Complete(const QString& part, const QString& target)
{
    const QByteArray from = KxNames::EncodeName(part);
    struct stat st;
    // lstat refuses a link rather than following it, and an empty or missing part is discarded, so
    // it never replaces the target.
    if (lstat(from.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
        Discard(part);
        return false;
    }
    if (std::rename(from.constData(), KxNames::EncodeName(target).constData()) != 0) {
        Discard(part);
        return false;
    }
    return true;
}

void KxPartFile::Discard(const QString& part)
{
    // The result is ignored: a part that is already gone is nothing to discard.
    unlink(KxNames::EncodeName(part).constData());
}
