#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// Reads the entries of a zip package without the office: an Open XML presentation is checked
// before the office sees it, because the office quietly "repairs" a package with a broken slide
// into an emptied deck.
class TkxZipReader {
public:
    // Raises EKxError(CouldNotRead) when the central directory cannot be read.
    explicit TkxZipReader(const QString& path);

    bool IsLarge() const { return Large; }
    bool Contains(const QString& name) const { return Entries.contains(name); }
    QStringList Names() const { return Entries.keys(); }
    // The inflated bytes of an entry; nullopt when the entry is damaged or larger than limit.
    std::optional<QByteArray> Read(const QString& name, qint64 limit) const;

    // An entry as stored, for copying it into another package unchanged.
    struct TRaw {
        quint16 Method = 0;
        quint32 Crc = 0;
        quint32 Size = 0;
        QByteArray Data;
    };
    std::optional<TRaw> ReadRaw(const QString& name) const;
    // Entry names in the order of the central directory.
    const QStringList& Order() const { return EntryOrder; }

private:
    struct TEntry {
        quint16 Method = 0;
        quint32 Crc = 0;
        quint32 CompressedSize = 0;
        quint32 Size = 0;
        quint32 LocalOffset = 0;
    };
    QString Path;
    bool Large = false;
    QHash<QString, TEntry> Entries;
    QStringList EntryOrder;
};

// One relationship of a package part.
struct TkxRelationship {
    QString Type;
    // Internal targets are resolved to part names; external ones are kept as written.
    QString Target;
    bool External = false;
};

// The parts of an Open XML presentation.
namespace KxPackageParts {
// The main part ("ppt/presentation.xml"), empty when the package names none.
QString MainPart(const TkxZipReader& zip);
// The slide parts in the order of the presentation.
QStringList SlideParts(const TkxZipReader& zip, const QString& mainPart);
// The relationships of part by id; raises EKxError(CouldNotRead) when they are damaged.
QHash<QString, TkxRelationship> Relationships(const TkxZipReader& zip, const QString& part);
// The name of the part that holds the relationships of part.
QString RelationshipsOf(const QString& part);
} // namespace KxPackageParts

// What the probe learnt about a file before it is loaded.
struct TkxDeckFacts {
    bool IsPackage = false;
    // Slides the package lists; -1 when the file is not an Open XML presentation package.
    int ExpectedSlides = -1;
    // The package carries a macro project (the office loads those of Open XML decks).
    bool HasMacros = false;
};

namespace KxPackageProbe {
// Raises EKxError with the engine's text for a file that is missing, empty, not a presentation,
// password-protected or a damaged package; otherwise says what to expect of the loaded deck.
TkxDeckFacts Probe(const QString& path);
} // namespace KxPackageProbe
