/*
 * Validates an office package before any of it is loaded. CheckSizes compares each entry's
 * declared and compressed sizes, and their totals, against fixed limits. CheckEntries first maps
 * parts to their roles from the package relationships, throwing if a layout, master or theme
 * target is absent. It then reads every entry to its end, parsing the XML ones, and throws with a
 * message that names the damaged part by its role.
 */
#include "kxPackageCheck.h"

#include "kxEngineText.h"
#include "kxError.h"
#include "kxPackageParts.h"
#include "kxPackageXmlReader.h"

namespace {
constexpr quint64 MB = 1024 * 1024;
constexpr quint64 MostPartSize = 256 * MB;
constexpr quint64 MostDenseSize = 64 * MB;
constexpr quint64 MostRatio = 100;
// Entries are read in 64 KB chunks, so memory stays flat whatever a part's size.
constexpr qint64 ChunkSize = 64 * 1024;

bool TooLarge(quint64 size, quint64 compressed)
{
    // A 300 MB part always fails. A 100 MB part compressed to 0.5 MB fails because 100 exceeds 0.5
    // × 100 = 50, but compressed to 2 MB it passes because 100 does not exceed 200.
    return size > MostPartSize || (size > MostDenseSize && size > compressed * MostRatio);
}

// What each part is to the deck, by the relationships that point at it.
struct TRoles {
    // The relationship type of each internal target, with the last relationship read winning for a
    // target named twice.
    QHash<QString, QString> TypeOf;
    // Slide parts numbered from 1 in deck order.
    QHash<QString, int> SlideNumber;
};

QString Kind(const QString& type)
{
    // Only the last segment of a relationship type is compared, so any namespace ending in
    // slideLayout, slideMaster or theme counts.
    const QString last = type.section(u'/', -1);
    if (last == QLatin1String("slideLayout"))
        return QStringLiteral("the slide layout");
    if (last == QLatin1String("slideMaster"))
        return QStringLiteral("the slide master");
    if (last == QLatin1String("theme"))
        return QStringLiteral("the theme");
    return {};
}

QString Damage(const TRoles& roles, const QString& name)
{
    // A slide's number takes precedence over its relationship type in the message.
    if (roles.SlideNumber.contains(name))
        return QStringLiteral("slide %1 is damaged").arg(roles.SlideNumber.value(name));
    const QString kind = Kind(roles.TypeOf.value(name));
    if (!kind.isEmpty())
        return QStringLiteral("%1 is damaged (%2)").arg(kind, name);
    return QStringLiteral("the package is damaged (%1)").arg(name);
}

TRoles ReadRoles(const TkxPackageReader& zip, const QString& mainPart)
{
    TRoles roles;
    const QStringList slides = KxPackageParts::SlideParts(zip, mainPart);
    for (int i = 0; i < slides.size(); ++i)
        roles.SlideNumber.insert(slides[i], i + 1);
    for (const TkxPackageReader::TEntry& entry : zip.Entries()) {
        const auto source = KxPackageParts::SourceOfRelationships(entry.Name);
        if (!source)
            continue;
        for (const TkxRelationship& rel : KxPackageParts::Relationships(zip, *source)) {
            if (rel.External)
                continue;
            // A missing layout, master or theme stops the check at once. Other missing internal
            // targets are only recorded.
            if (!Kind(rel.Type).isEmpty() && !zip.Contains(rel.Target))
                throw EKxError(KxEngineText::CouldNotRead(
                    QStringLiteral("%1 is missing (%2)").arg(Kind(rel.Type), rel.Target)));
            roles.TypeOf.insert(rel.Target, rel.Type);
        }
    }
    return roles;
}

bool IsXml(const QString& name)
{
    return name.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive) ||
           name.endsWith(QLatin1String(".rels"), Qt::CaseInsensitive);
}

bool BytesAreSound(TkxPackageEntry& device)
{
    QByteArray buffer(ChunkSize, Qt::Uninitialized);
    // The loop ends on 0 or a negative read, and the entry's Fault then tells whether its bytes
    // were sound.
    while (device.read(buffer.data(), ChunkSize) > 0) {
    }
    return device.Fault().isEmpty();
}

bool XmlIsSound(TkxPackageEntry& device)
{
    TkxPackageXmlReader reader(&device);
    // Parsing alone decides well-formedness; the elements themselves are ignored.
    while (reader.Next()) {
    }
    // Read to the end, where the checksum is compared.
    return !reader.hasError() && BytesAreSound(device);
}
} // namespace

namespace KxPackageCheck {
void CheckSizes(const TkxPackageReader& zip)
{
    quint64 total = 0;
    quint64 compressed = 0;
    for (const TkxPackageReader::TEntry& entry : zip.Entries()) {
        // A single oversized part fails before the totals are summed.
        if (TooLarge(entry.Size, entry.CompressedSize))
            throw EKxError(KxEngineText::PartTooLarge());
        total += entry.Size;
        compressed += entry.CompressedSize;
    }
    // Many parts just under the limits are as much of a bomb as one part above them.
    if (total > MostDenseSize && total > compressed * MostRatio)
        throw EKxError(KxEngineText::PartTooLarge());
}

void CheckEntries(const TkxPackageReader& zip, const QString& mainPart)
{
    const TRoles roles = ReadRoles(zip, mainPart);
    for (const TkxPackageReader::TEntry& entry : zip.Entries()) {
        // An entry that cannot be opened counts as damaged, the same as one that fails its read.
        const auto device = zip.Open(entry.Name);
        const bool sound =
            device && (IsXml(entry.Name) ? XmlIsSound(*device) : BytesAreSound(*device));
        if (!sound)
            throw EKxError(KxEngineText::CouldNotRead(Damage(roles, entry.Name)));
    }
}
} // namespace KxPackageCheck
