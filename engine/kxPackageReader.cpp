/*
 * Opens a zip package once and reads its whole central directory into a list in directory order
 * plus a name-to-index table. It keeps the libzip handle until destruction. Open streams one entry
 * bounded by its declared size, and Read inflates a whole entry only after checking that size
 * against a limit.
 */
#include "kxPackageReader.h"

#include "kxEngineText.h"
#include "kxError.h"

#include <QFile>

#include <zip.h>

#include <cerrno>
#include <cstring>

namespace {
[[noreturn]] void Damaged()
{
    throw EKxError(KxEngineText::CouldNotRead(QStringLiteral("the package is damaged")));
}
} // namespace

TkxPackageReader::TkxPackageReader(const QString& path)
{
    int error = 0;
    // Not ZIP_CHECKCONS: it refuses sound 64-bit packages; every entry's checksum and size are
    // checked as it is read instead.
    Zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!Zip) {
        // Failures to open or read the file are reported with the system's error text; any other
        // open failure counts as a damaged package.
        if (error == ZIP_ER_OPEN || error == ZIP_ER_READ)
            throw EKxError(KxEngineText::CouldNotRead(QString::fromLocal8Bit(strerror(errno))));
        Damaged();
    }
    const zip_int64_t count = zip_get_num_entries(Zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        if (zip_stat_index(Zip, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) {
            // A throwing constructor runs no destructor, so the handle is discarded here by hand.
            zip_discard(Zip);
            Damaged();
        }
        const QString name = QString::fromUtf8(st.name);
        // Two entries of one name leave it open which one a reader sees.
        if (Index.contains(name)) {
            zip_discard(Zip);
            Damaged();
        }
        Index.insert(name, List.size());
        List.append(
            {name, st.size, st.comp_size, st.crc, (st.valid & ZIP_STAT_MTIME) ? st.mtime : 0});
    }
}

TkxPackageReader::~TkxPackageReader()
{
    zip_discard(Zip);
}

QStringList TkxPackageReader::Names() const
{
    QStringList names;
    for (const TEntry& e : List)
        names << e.Name;
    return names;
}

std::unique_ptr<TkxPackageEntry> TkxPackageReader::Open(const QString& name) const
{
    const auto it = Index.constFind(name);
    if (it == Index.cend())
        return nullptr;
    zip_file_t* file = zip_fopen_index(Zip, zip_uint64_t(*it), 0);
    if (!file)
        return nullptr;
    return std::make_unique<TkxPackageEntry>(file, List[*it].Size);
}

std::optional<QByteArray> TkxPackageReader::Read(const QString& name, qint64 limit) const
{
    const auto it = Index.constFind(name);
    if (it == Index.cend() || List[*it].Size > quint64(limit))
        return std::nullopt;
    const auto device = Open(name);
    if (!device)
        return std::nullopt;
    QByteArray data = device->readAll();
    // A fault, or any length other than the declared one, makes the whole entry unreadable.
    if (!device->Fault().isEmpty() || quint64(data.size()) != List[*it].Size)
        return std::nullopt;
    return data;
}
