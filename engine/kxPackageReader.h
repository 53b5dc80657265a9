#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include "kxPackageEntry.h"

#include <ctime>
#include <memory>
#include <optional>

struct zip;

// Reads the entries of a zip package (ZIP64 included) through libzip, without the office: an
// Open XML presentation is checked before the office sees it, because the office quietly
// "repairs" a package with a broken part into an emptied deck.
class TkxPackageReader {
public:
    struct TEntry {
        QString Name;
        quint64 Size = 0;
        quint64 CompressedSize = 0;
        quint32 Crc = 0;
        std::time_t Time = 0;
    };

    // Raises EKxError(CouldNotRead) when the package's directory cannot be read.
    explicit TkxPackageReader(const QString& path);
    ~TkxPackageReader();
    TkxPackageReader(const TkxPackageReader&) = delete;
    TkxPackageReader& operator=(const TkxPackageReader&) = delete;

    bool Contains(const QString& name) const { return Index.contains(name); }
    // Entries in the order of the package's directory.
    const QList<TEntry>& Entries() const { return List; }
    QStringList Names() const;
    // The named entry; nullptr when there is none.
    const TEntry* Entry(const QString& name) const
    {
        const auto it = Index.constFind(name);
        return it == Index.cend() ? nullptr : &List[*it];
    }
    // The entry's inflated bytes as a device (see TkxPackageEntry); nullptr when it is missing or
    // cannot be opened.
    std::unique_ptr<TkxPackageEntry> Open(const QString& name) const;
    // The whole entry; nullopt when it is missing, damaged or declares more than limit bytes.
    std::optional<QByteArray> Read(const QString& name, qint64 limit) const;

private:
    zip* Zip = nullptr;
    QHash<QString, qsizetype> Index;
    QList<TEntry> List;
};
