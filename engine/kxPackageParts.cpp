/*
 * Maps between package parts and their relationship parts, reads relationships into tables by id,
 * and finds the presentation's main and slide parts. MainPart reads the package's own
 * relationships, stored under the empty part name, and returns the internal officeDocument target.
 * SlideParts reads the sldId list of the main part in order. It turns each relationship id into a
 * part name through that part's relationships, whose internal targets ResolvePart has already made
 * absolute.
 */
#include "kxPackageParts.h"

#include "kxEngineText.h"
#include "kxError.h"
#include "kxPackageXmlReader.h"

namespace {
// Example: ppt/slides/slide1.xml gives ppt/slides, and a name without a slash gives an empty
// folder.
QString FolderOf(const QString& part)
{
    const int slash = part.lastIndexOf(u'/');
    return slash < 0 ? QString() : part.left(slash);
}

// Resolves a relationship target against the folder of the part that holds the relationship.
QString ResolvePart(const QString& baseFolder, const QString& target)
{
    // Example: folder ppt/slides with ../media/image1.png gives ppt/media/image1.png. A leading
    // slash names a part from the package root, and a .. above the root is ignored.
    if (target.startsWith(u'/'))
        return target.mid(1);
    QStringList parts = baseFolder.isEmpty() ? QStringList() : baseFolder.split(u'/');
    for (const QString& piece : target.split(u'/')) {
        if (piece == QLatin1String(".."))
            parts.isEmpty() ? void() : parts.removeLast();
        else if (!piece.isEmpty() && piece != QLatin1String("."))
            parts << piece;
    }
    return parts.join(u'/');
}

QStringList SlideIds(QIODevice& presentationXml)
{
    QStringList ids;
    TkxPackageXmlReader reader(&presentationXml);
    while (reader.Next()) {
        if (!reader.isStartElement() || reader.name() != QLatin1String("sldId"))
            continue;
        // Only a namespaced id is taken, which is the relationship id and not an unqualified id
        // attribute.
        for (const QXmlStreamAttribute& attr : reader.attributes())
            if (attr.name() == QLatin1String("id") && !attr.namespaceUri().isEmpty())
                ids << attr.value().toString();
    }
    return ids;
}
} // namespace

namespace KxPackageParts {
QString RelationshipsOf(const QString& part)
{
    const QString folder = FolderOf(part);
    // Example: ppt/presentation.xml gives ppt/_rels/presentation.xml.rels, and the empty part name
    // gives _rels/.rels.
    const QString name = part.mid(folder.isEmpty() ? 0 : folder.size() + 1);
    return (folder.isEmpty() ? QString() : folder + u'/') + QStringLiteral("_rels/") + name +
           QStringLiteral(".rels");
}

std::optional<QString> SourceOfRelationships(const QString& name)
{
    const QString folder = FolderOf(name);
    if (!name.endsWith(QLatin1String(".rels")) ||
        !(folder == QLatin1String("_rels") || folder.endsWith(QLatin1String("/_rels"))))
        return std::nullopt;
    // Example: ppt/_rels/presentation.xml.rels has folder ppt/_rels, base presentation.xml after
    // .rels is chopped, and owner ppt; _rels/.rels gives the empty name.
    const QString base = name.mid(folder.size() + 1).chopped(5);
    const QString owner = FolderOf(folder);
    return owner.isEmpty() ? base : owner + u'/' + base;
}

QHash<QString, TkxRelationship> Relationships(const TkxPackageReader& zip, const QString& part)
{
    QHash<QString, TkxRelationship> result;
    const QString relsName = RelationshipsOf(part);
    // A part without a relationships part gets an empty table, not an error.
    if (!zip.Contains(relsName))
        return result;
    const auto device = zip.Open(relsName);
    if (!device)
        throw EKxError(KxEngineText::CouldNotRead(
            QStringLiteral("the package is damaged (%1)").arg(relsName)));
    TkxPackageXmlReader reader(device.get());
    while (reader.Next()) {
        if (!reader.isStartElement() || reader.name() != QLatin1String("Relationship"))
            continue;
        const auto attrs = reader.attributes();
        const bool external = attrs.value(QLatin1String("TargetMode")) == QLatin1String("External");
        const QString target = attrs.value(QLatin1String("Target")).toString();
        // When an Id is repeated, the relationship read last is kept.
        result.insert(attrs.value(QLatin1String("Id")).toString(),
                      {attrs.value(QLatin1String("Type")).toString(),
                       external ? target : ResolvePart(FolderOf(part), target), external});
    }
    if (reader.hasError())
        throw EKxError(KxEngineText::CouldNotRead(
            QStringLiteral("the package is damaged (%1)").arg(relsName)));
    return result;
}

QString MainPart(const TkxPackageReader& zip)
{
    for (const TkxRelationship& rel : Relationships(zip, QString()))
        if (rel.Type.endsWith(QLatin1String("/officeDocument")) && !rel.External)
            return rel.Target;
    return {};
}

QStringList SlideParts(const TkxPackageReader& zip, const QString& mainPart)
{
    QStringList parts;
    const auto device = zip.Open(mainPart);
    if (!device)
        return parts;
    const auto rels = Relationships(zip, mainPart);
    // An id with no relationship gives an empty name, which CheckSlides reports as a missing
    // slide.
    for (const QString& id : SlideIds(*device))
        parts << rels.value(id).Target;
    return parts;
}
} // namespace KxPackageParts
