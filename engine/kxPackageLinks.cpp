#include "kxPackageLinks.h"

#include "kxEngineText.h"
#include "kxError.h"
#include "kxPackageProbe.h"

#include <QFile>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <zlib.h>

namespace {
constexpr qint64 PartLimit = 64 * 1024 * 1024;
const QString RelationshipsNamespace =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");

bool IsHyperlink(const TkxRelationship& rel)
{
    return rel.Type.endsWith(QLatin1String("/hyperlink"));
}

QList<TkxPackageLink> SlideLinks(const TkxZipReader& zip, const QString& slidePart)
{
    QList<TkxPackageLink> links;
    const auto xml = zip.Read(slidePart, PartLimit);
    if (!xml)
        return links;
    const QString relsPart = KxPackageParts::RelationshipsOf(slidePart);
    const auto rels = KxPackageParts::Relationships(zip, slidePart);
    QXmlStreamReader reader(*xml);
    while (!reader.atEnd()) {
        reader.readNext();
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
    QByteArray out;
    QXmlStreamReader reader(xml);
    QXmlStreamWriter writer(&out);
    writer.writeStartDocument(QStringLiteral("1.0"), true);
    writer.writeDefaultNamespace(
        QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships"));
    writer.writeStartElement(QStringLiteral("Relationships"));
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement() || reader.name() != QLatin1String("Relationship"))
            continue;
        const auto attrs = reader.attributes();
        const QString id = attrs.value(QLatin1String("Id")).toString();
        const bool hyperlink =
            attrs.value(QLatin1String("Type")).endsWith(QLatin1String("/hyperlink"));
        QString target = attrs.value(QLatin1String("Target")).toString();
        QString newTarget = target;
        if (hyperlink && byId.contains(id))
            newTarget = byId.value(id);
        else if (hyperlink && mapper &&
                 attrs.value(QLatin1String("TargetMode")) == QLatin1String("External"))
            newTarget = mapper(target);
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
    return out;
}

void Put16(QByteArray& b, quint16 v)
{
    b.append(char(v & 0xFF)).append(char(v >> 8));
}

void Put32(QByteArray& b, quint32 v)
{
    Put16(b, quint16(v & 0xFFFF));
    Put16(b, quint16(v >> 16));
}

TkxZipReader::TRaw Deflate(const QByteArray& data)
{
    TkxZipReader::TRaw raw;
    raw.Method = Z_DEFLATED;
    raw.Size = quint32(data.size());
    raw.Crc =
        quint32(crc32(0, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size())));
    z_stream zs{};
    deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    raw.Data.resize(qsizetype(deflateBound(&zs, uLong(data.size()))));
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(raw.Data.data());
    zs.avail_out = uInt(raw.Data.size());
    deflate(&zs, Z_FINISH);
    raw.Data.resize(qsizetype(zs.total_out));
    deflateEnd(&zs);
    return raw;
}

// Writes a package of the reader's entries, replacing those in replaced.
void WritePackage(const TkxZipReader& zip, const QString& target,
                  const QHash<QString, QByteArray>& replaced)
{
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        throw EKxError(KxEngineText::CouldNotWrite(file.errorString()));
    QByteArray directory;
    quint32 offset = 0;
    int count = 0;
    for (const QString& name : zip.Order()) {
        const auto raw = replaced.contains(name) ? std::optional(Deflate(replaced.value(name)))
                                                 : zip.ReadRaw(name);
        if (!raw)
            throw EKxError(KxEngineText::CouldNotWrite(QStringLiteral("cannot copy %1").arg(name)));
        const QByteArray utf8 = name.toUtf8();
        QByteArray header;
        Put32(header, 0x04034b50);
        Put16(header, 20);
        Put16(header, 0x0800);
        Put16(header, raw->Method);
        Put16(header, 0);
        Put16(header, 0x21);
        Put32(header, raw->Crc);
        Put32(header, quint32(raw->Data.size()));
        Put32(header, raw->Size);
        Put16(header, quint16(utf8.size()));
        Put16(header, 0);
        file.write(header + utf8);
        file.write(raw->Data);
        Put32(directory, 0x02014b50);
        Put16(directory, 20);
        directory.append(header.mid(4, 26));
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0);
        Put32(directory, 0);
        Put32(directory, offset);
        directory.append(utf8);
        offset += quint32(header.size() + utf8.size() + raw->Data.size());
        ++count;
    }
    QByteArray end;
    Put32(end, 0x06054b50);
    Put16(end, 0);
    Put16(end, 0);
    Put16(end, quint16(count));
    Put16(end, quint16(count));
    Put32(end, quint32(directory.size()));
    Put32(end, offset);
    Put16(end, 0);
    file.write(directory + end);
    if (!file.commit())
        throw EKxError(KxEngineText::CouldNotWrite(file.errorString()));
}

QHash<QString, QByteArray> Rewritten(const TkxZipReader& zip, const TkxTargetChanges& changes,
                                     const std::function<QString(const QString&)>& mapper)
{
    QHash<QString, QByteArray> replaced;
    for (const QString& name : zip.Order()) {
        if (!name.endsWith(QLatin1String(".rels")) || (!mapper && !changes.contains(name)))
            continue;
        const auto xml = zip.Read(name, PartLimit);
        if (!xml)
            continue;
        bool changed = false;
        const QByteArray out = RewriteRelationships(*xml, changes.value(name), mapper, changed);
        if (changed)
            replaced.insert(name, out);
    }
    return replaced;
}
} // namespace

namespace KxPackageLinks {
QList<QList<TkxPackageLink>> Read(const QString& path)
{
    QList<QList<TkxPackageLink>> slides;
    const TkxZipReader zip(path);
    if (zip.IsLarge())
        return slides;
    for (const QString& part : KxPackageParts::SlideParts(zip, KxPackageParts::MainPart(zip)))
        slides << SlideLinks(zip, part);
    return slides;
}

void WriteCopy(const QString& source, const QString& target, const TkxTargetChanges& changes)
{
    const TkxZipReader zip(source);
    WritePackage(zip, target, Rewritten(zip, changes, nullptr));
}

void WriteWithEntries(const QString& source, const QString& target,
                      const QHash<QString, QByteArray>& entries)
{
    WritePackage(TkxZipReader(source), target, entries);
}

bool MapTargets(const QString& path, const std::function<QString(const QString&)>& mapper)
{
    const TkxZipReader zip(path);
    const auto replaced = Rewritten(zip, {}, mapper);
    if (replaced.isEmpty())
        return false;
    WritePackage(zip, path, replaced);
    return true;
}
} // namespace KxPackageLinks
