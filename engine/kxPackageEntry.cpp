/*
 * Wraps one open libzip entry as a read-only sequential device that stops at the size the
 * directory declares and remembers why a read failed.
 */
#include "kxPackageEntry.h"

#include <zip.h>

TkxPackageEntry::TkxPackageEntry(zip_file* file, quint64 declaredSize)
    : File(file), DeclaredSize(declaredSize)
{
    open(QIODevice::ReadOnly);
}

TkxPackageEntry::~TkxPackageEntry()
{
    zip_fclose(File);
}

qint64 TkxPackageEntry::Fail(const QString& fault)
{
    FaultText = fault;
    setErrorString(fault);
    return -1;
}

qint64 TkxPackageEntry::readData(char* data, qint64 maxSize)
{
    // Once a read has failed, every later read fails too.
    if (!FaultText.isEmpty())
        return -1;
    // One byte more than declared is asked for, so that an entry that yields more is noticed.
    const quint64 room = DeclaredSize - Delivered + 1;
    // Example: declared 10 and delivered 10 gives room 1, so one more byte is requested; getting
    // that byte means excess, getting none means a clean end.
    const quint64 want = qMin(quint64(maxSize), room);
    if (want == 0)
        return 0;
    const zip_int64_t got = zip_fread(File, data, want);
    if (got < 0)
        return Fail(QString::fromUtf8(zip_file_strerror(File)));
    Delivered += quint64(got);
    if (Delivered > DeclaredSize)
        return Fail(QStringLiteral("more data than declared"));
    if (got == 0 && Delivered < DeclaredSize)
        return Fail(QStringLiteral("less data than declared"));
    return got;
}
