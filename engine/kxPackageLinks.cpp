/*
 * Finds the hyperlink relationships each slide uses and rewrites relationship parts with new
 * hyperlink targets. Reading goes from the main part to the slide parts in presentation order,
 * then scans each slide's XML for hlinkClick elements whose relationship id names a hyperlink.
 * Writing collects the .rels entries to change in Rewritten and regenerates each one with
 * RewriteRelationships. Only the changed parts are handed to KxPackageWriter::Write.
 */
#include "kxPackageLinks.h"

#include "kxEngineText.h"
#include "kxError.h"
#include "kxPackageParts.h"
#include "kxPackageReader.h"
#include "kxPackageWriter.h"
#include "kxPackageXmlReader.h"

#include <QXmlStreamWriter>

namespace {
// Relationship parts that declare more than 64 MiB are not read, so they stay unchanged.
constexpr qint64 PartLimit = 64 * 1024 * 1024;
const QString RelationshipsNamespace =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");

// Matches on the end of the type URI, so a type from any namespace that ends in /hyperlink counts.
bool IsHyperlink(const TkxRelationship& rel)
{
    return rel.Type.endsWith(QLatin1String("/hyperlink"));
}

QList<TkxPackageLink> SlideLinks(const TkxPackageReader& zip, const QString& slidePart)
{
    QList<TkxPackageLink> links;
    // A slide part that cannot be opened gives no links; damaged relationships raise from
    // Relationships.
    const auto xml = zip.Open(slidePart);
    if (!xml)
        return links;
    const QString relsPart = KxPackageParts::RelationshipsOf(slidePart);
    const auto rels = KxPackageParts::Relationships(zip, slidePart);
    TkxPackageXmlReader reader(xml.get());
    while (reader.Next()) {
        // An hlinkClick whose id names no relationship, or a relationship of another type, is
        // skipped.
        if (!reader.isStartElement() || reader.name() != QLatin1String("hlinkClick"))
            continue;
        const QString id =
            reader.attributes().value(RelationshipsNamespace, QLatin1String("id")).toString();
        const auto rel = rels.constFind(id);
        if (rel != rels.cend() && IsHyperlink(*rel))
            links.append({relsPart, id, rel->Target});
    }
    return links;
}

// The relationships part again, with targets changed by id or by mapper.
QByteArray RewriteRelationships(const QByteArray& xml, const QHash<QString, QString>& byId,
                                const std::function<QString(const QString&)>& mapper, bool& changed)
{
    // The part is written anew: each Relationship keeps only Id, Type, Target and TargetMode, and
    // no other element is carried over.
    QByteArray out;
    TkxPackageXmlReader reader(xml);
    QXmlStreamWriter writer(&out);
    writer.writeStartDocument(QStringLiteral("1.0"), true);
    writer.writeDefaultNamespace(
        QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships"));
    writer.writeStartElement(QStringLiteral("Relationships"));
    while (reader.Next()) {
        if (!reader.isStartElement() || reader.name() != QLatin1String("Relationship"))
            continue;
        const auto attrs = reader.attributes();
        const QString id = attrs.value(QLatin1String("Id")).toString();
        const bool hyperlink =
            attrs.value(QLatin1String("Type")).endsWith(QLatin1String("/hyperlink"));
        QString target = attrs.value(QLatin1String("Target")).toString();
        QString newTarget = target;
        // A change by id wins over mapper, and mapper only sees external hyperlinks, so internal
        // ones change only by id.
        if (hyperlink && byId.contains(id))
            newTarget = byId.value(id);
        else if (hyperlink && mapper &&
                 attrs.value(QLatin1String("TargetMode")) == QLatin1String("External"))
            newTarget = mapper(target);
        // changed is only ever raised here, so the caller must start it at false.
        changed = changed || newTarget != target;
        writer.writeStartElement(QStringLiteral("Relationship"));
        writer.writeAttribute(QStringLiteral("Id"), id);
        writer.writeAttribute(QStringLiteral("Type"),
                              attrs.value(QLatin1String("Type")).toString());
        writer.writeAttribute(QStringLiteral("Target"), newTarget);
        // A target that points out of the package must say so, or it is read as a part.
        const bool external =
            attrs.hasAttribute(QLatin1String("TargetMode")) || newTarget != target;
        if (external)
            writer.writeAttribute(QStringLiteral("TargetMode"), QStringLiteral("External"));
        writer.writeEndElement();
    }
    writer.writeEndElement();
    writer.writeEndDocument();
    // A part that cannot be read to its end is left as it was.
    if (reader.hasError()) {
        changed = false;
        return xml;
    }
    return out;
}

// Without mapper, only the .rels parts named in changes are read; with a mapper, every .rels part
// is read.
QHash<QString, QByteArray> Rewritten(const TkxPackageReader& zip, const TkxTargetChanges& changes,
                                     const std::function<QString(const QString&)>& mapper)
{
    QHash<QString, QByteArray> replaced;
    for (const QString& name : zip.Names()) {
        if (!name.endsWith(QLatin1String(".rels")) || (!mapper && !changes.contains(name)))
            continue;
        const auto xml = zip.Read(name, PartLimit);
        if (!xml)
            continue;
        bool changed = false;
        const QByteArray out = RewriteRelationships(*xml, changes.value(name), mapper, changed);
        // Unchanged parts are left out, so the writer copies them as they are.
        if (changed)
            replaced.insert(name, out);
    }
    return replaced;
}
} // namespace

namespace KxPackageLinks {
// A slide whose part cannot be opened adds an empty list, so each slide keeps its place in the
// outer list.
QList<QList<TkxPackageLink>> Read(const QString& path)
{
    QList<QList<TkxPackageLink>> slides;
    const TkxPackageReader zip(path);
    for (const QString& part : KxPackageParts::SlideParts(zip, KxPackageParts::MainPart(zip)))
        slides << SlideLinks(zip, part);
    return slides;
}

void WriteCopy(const QString& source, const QString& target, const TkxTargetChanges& changes)
{
    const TkxPackageReader zip(source);
    // With no mapper, only the ids listed in changes are rewritten.
    KxPackageWriter::Write(source, target, Rewritten(zip, changes, nullptr));
}

void WriteWithEntries(const QString& source, const QString& target,
                      const QHash<QString, QByteArray>& entries)
{
    KxPackageWriter::Write(source, target, entries);
}

bool MapTargets(const QString& path, const std::function<QString(const QString&)>& mapper)
{
    // The block closes the reader before the same file is rewritten in place.
    QHash<QString, QByteArray> replaced;
    {
        const TkxPackageReader zip(path);
        replaced = Rewritten(zip, {}, mapper);
    }
    // When nothing changed, the file is not touched.
    if (replaced.isEmpty())
        return false;
    KxPackageWriter::Write(path, path, replaced);
    return true;
}
} // namespace KxPackageLinks
