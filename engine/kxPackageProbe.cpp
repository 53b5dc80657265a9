#include "kxPackageProbe.h"

#include "kxCompoundFile.h"
#include "kxEngineText.h"
#include "kxError.h"

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <zlib.h>

#include <cstring>

namespace {
constexpr quint32 EndOfDirectorySignature = 0x06054b50;
constexpr quint32 DirectoryEntrySignature = 0x02014b50;
constexpr quint32 LocalHeaderSignature = 0x04034b50;
constexpr int EndOfDirectorySize = 22;
constexpr int LocalHeaderSize = 30;
constexpr int DirectoryEntrySize = 46;
// Parts of a presentation's skeleton are small; anything larger is read by the office only.
constexpr qint64 PartLimit = 64 * 1024 * 1024;

quint16 U16(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return quint16(b[0] | (b[1] << 8));
}

quint32 U32(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return quint32(b[0]) | (quint32(b[1]) << 8) | (quint32(b[2]) << 16) | (quint32(b[3]) << 24);
}

[[noreturn]] void Damaged(const QString& detail)
{
    throw EKxError(KxEngineText::CouldNotRead(detail));
}

std::optional<QByteArray> Inflate(const QByteArray& data, qint64 size)
{
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    z_stream zs{};
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK)
        return std::nullopt;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    const int rc = inflate(&zs, Z_FINISH);
    const auto produced = qint64(zs.total_out);
    inflateEnd(&zs);
    if (rc != Z_STREAM_END || produced != size)
        return std::nullopt;
    return out;
}

bool WellFormed(const QByteArray& xml)
{
    QXmlStreamReader reader(xml);
    while (!reader.atEnd())
        reader.readNext();
    return !reader.hasError();
}

// Resolves a relationship target against the folder of the part that holds the relationship.
QString ResolvePart(const QString& baseFolder, const QString& target)
{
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

QString FolderOf(const QString& part)
{
    const int slash = part.lastIndexOf(u'/');
    return slash < 0 ? QString() : part.left(slash);
}

QString RelationshipsOfPart(const QString& part)
{
    const QString folder = FolderOf(part);
    const QString name = part.mid(folder.isEmpty() ? 0 : folder.size() + 1);
    return (folder.isEmpty() ? QString() : folder + u'/') + QStringLiteral("_rels/") + name +
           QStringLiteral(".rels");
}

QHash<QString, TkxRelationship> ReadRelationships(const TkxZipReader& zip, const QString& part)
{
    QHash<QString, TkxRelationship> result;
    const QString relsName = KxPackageParts::RelationshipsOf(part);
    if (!zip.Contains(relsName))
        return result;
    const auto xml = zip.Read(relsName, PartLimit);
    if (!xml || !WellFormed(*xml))
        Damaged(QStringLiteral("the package is damaged (%1)").arg(relsName));
    QXmlStreamReader reader(*xml);
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement() || reader.name() != QLatin1String("Relationship"))
            continue;
        const auto attrs = reader.attributes();
        const bool external = attrs.value(QLatin1String("TargetMode")) == QLatin1String("External");
        const QString target = attrs.value(QLatin1String("Target")).toString();
        result.insert(attrs.value(QLatin1String("Id")).toString(),
                      {attrs.value(QLatin1String("Type")).toString(),
                       external ? target : ResolvePart(FolderOf(part), target), external});
    }
    return result;
}

QStringList SlideIds(const QByteArray& presentationXml)
{
    QStringList ids;
    QXmlStreamReader reader(presentationXml);
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement() || reader.name() != QLatin1String("sldId"))
            continue;
        for (const QXmlStreamAttribute& attr : reader.attributes())
            if (attr.name() == QLatin1String("id") && !attr.namespaceUri().isEmpty())
                ids << attr.value().toString();
    }
    return ids;
}

// An Open XML presentation: every slide the presentation lists must be there and readable.
int CheckPresentation(const TkxZipReader& zip, const QString& mainPart)
{
    const auto xml = zip.Read(mainPart, PartLimit);
    if (!xml || !WellFormed(*xml))
        Damaged(QStringLiteral("the package is damaged (%1)").arg(mainPart));
    const QStringList ids = SlideIds(*xml);
    const auto rels = ReadRelationships(zip, mainPart);
    for (int i = 0; i < ids.size(); ++i) {
        const QString part = rels.value(ids[i]).Target;
        if (part.isEmpty() || rels.value(ids[i]).External || !zip.Contains(part))
            Damaged(QStringLiteral("slide %1 is missing").arg(i + 1));
        const auto slide = zip.Read(part, PartLimit);
        if (!slide || !WellFormed(*slide))
            Damaged(QStringLiteral("slide %1 is damaged").arg(i + 1));
    }
    return int(ids.size());
}

TkxDeckFacts ProbeCompound(const QString& path)
{
    TkxDeckFacts facts;
    const TkxCompoundFile file(path);
    // A compound file too damaged to read here is left to the office, which knows more forms.
    if (!file.IsValid())
        return facts;
    if (file.HasStream(QStringLiteral("EncryptedPackage")) ||
        file.HasStream(QStringLiteral("EncryptedSummary")))
        throw EKxError(KxEngineText::PasswordProtected());
    if (!file.HasStream(QStringLiteral("PowerPoint Document")))
        throw EKxError(KxEngineText::NotPresentation());
    return facts;
}

TkxDeckFacts ProbePackage(const QString& path)
{
    const TkxZipReader zip(path);
    TkxDeckFacts facts;
    facts.IsPackage = true;
    if (zip.IsLarge())
        return facts;
    for (const QString& name : zip.Names())
        facts.HasMacros =
            facts.HasMacros || name.endsWith(QLatin1String("/vbaProject.bin"), Qt::CaseInsensitive);
    const QString mainPart = KxPackageParts::MainPart(zip);
    if (mainPart.isEmpty()) {
        // An OpenDocument package names its type itself; the office checks what it holds.
        if (zip.Contains(QStringLiteral("mimetype")))
            return facts;
        throw EKxError(KxEngineText::NotPresentation());
    }
    if (!mainPart.endsWith(QLatin1String("/presentation.xml")))
        throw EKxError(KxEngineText::NotPresentation());
    if (!zip.Contains(mainPart))
        Damaged(QStringLiteral("the package is damaged (%1 is missing)").arg(mainPart));
    facts.ExpectedSlides = CheckPresentation(zip, mainPart);
    return facts;
}
} // namespace

TkxZipReader::TkxZipReader(const QString& path) : Path(path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EKxError(KxEngineText::CouldNotRead(file.errorString()));
    const qint64 size = file.size();
    const qint64 tailSize = qMin<qint64>(size, EndOfDirectorySize + 0xFFFF);
    file.seek(size - tailSize);
    const QByteArray tail = file.read(tailSize);
    qsizetype end = -1;
    for (qsizetype i = tail.size() - EndOfDirectorySize; i >= 0; --i)
        if (U32(tail.constData() + i) == EndOfDirectorySignature) {
            end = i;
            break;
        }
    if (end < 0)
        Damaged(QStringLiteral("the package is damaged"));
    const char* eocd = tail.constData() + end;
    const quint16 count = U16(eocd + 10);
    const quint32 directorySize = U32(eocd + 12);
    const quint32 directoryOffset = U32(eocd + 16);
    if (count == 0xFFFF || directoryOffset == 0xFFFFFFFF) {
        // A 64-bit package: too large to check here, the office reads it alone.
        Large = true;
        return;
    }
    if (qint64(directoryOffset) + directorySize > size)
        Damaged(QStringLiteral("the package is damaged"));
    file.seek(directoryOffset);
    const QByteArray directory = file.read(directorySize);
    qsizetype pos = 0;
    for (int i = 0; i < count; ++i) {
        if (pos + DirectoryEntrySize > directory.size() ||
            U32(directory.constData() + pos) != DirectoryEntrySignature)
            Damaged(QStringLiteral("the package is damaged"));
        const char* e = directory.constData() + pos;
        const quint16 nameLength = U16(e + 28);
        const quint16 extraLength = U16(e + 30);
        const quint16 commentLength = U16(e + 32);
        if (pos + DirectoryEntrySize + nameLength > directory.size())
            Damaged(QStringLiteral("the package is damaged"));
        TEntry entry{U16(e + 10), U32(e + 16), U32(e + 20), U32(e + 24), U32(e + 42)};
        const QString name = QString::fromUtf8(e + DirectoryEntrySize, nameLength);
        Entries.insert(name, entry);
        EntryOrder << name;
        pos += DirectoryEntrySize + nameLength + extraLength + commentLength;
    }
}

std::optional<TkxZipReader::TRaw> TkxZipReader::ReadRaw(const QString& name) const
{
    const auto it = Entries.constFind(name);
    if (it == Entries.cend())
        return std::nullopt;
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(it->LocalOffset))
        return std::nullopt;
    const QByteArray header = file.read(LocalHeaderSize);
    if (header.size() != LocalHeaderSize || U32(header.constData()) != LocalHeaderSignature)
        return std::nullopt;
    const qint64 skip = U16(header.constData() + 26) + U16(header.constData() + 28);
    if (!file.seek(it->LocalOffset + LocalHeaderSize + skip))
        return std::nullopt;
    const QByteArray data = file.read(it->CompressedSize);
    if (data.size() != qsizetype(it->CompressedSize))
        return std::nullopt;
    return TRaw{it->Method, it->Crc, it->Size, data};
}

std::optional<QByteArray> TkxZipReader::Read(const QString& name, qint64 limit) const
{
    const auto it = Entries.constFind(name);
    if (it == Entries.cend() || it->Size > limit)
        return std::nullopt;
    const auto raw = ReadRaw(name);
    if (!raw)
        return std::nullopt;
    if (raw->Method == 0)
        return raw->Data.size() == qsizetype(raw->Size) ? std::optional(raw->Data) : std::nullopt;
    if (raw->Method == Z_DEFLATED)
        return Inflate(raw->Data, raw->Size);
    return std::nullopt;
}

namespace KxPackageParts {
QString RelationshipsOf(const QString& part)
{
    return RelationshipsOfPart(part);
}

QHash<QString, TkxRelationship> Relationships(const TkxZipReader& zip, const QString& part)
{
    return ReadRelationships(zip, part);
}

QString MainPart(const TkxZipReader& zip)
{
    for (const TkxRelationship& rel : ReadRelationships(zip, QString()))
        if (rel.Type.endsWith(QLatin1String("/officeDocument")) && !rel.External)
            return rel.Target;
    return {};
}

QStringList SlideParts(const TkxZipReader& zip, const QString& mainPart)
{
    QStringList parts;
    const auto xml = zip.Read(mainPart, PartLimit);
    if (!xml)
        return parts;
    const auto rels = ReadRelationships(zip, mainPart);
    for (const QString& id : SlideIds(*xml))
        parts << rels.value(id).Target;
    return parts;
}
} // namespace KxPackageParts

namespace KxPackageProbe {
TkxDeckFacts Probe(const QString& path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile())
        throw EKxError(KxEngineText::CouldNotRead(QStringLiteral("the file does not exist")));
    if (!file.open(QIODevice::ReadOnly))
        throw EKxError(KxEngineText::CouldNotRead(file.errorString()));
    const QByteArray head = file.read(8);
    if (head.isEmpty())
        throw EKxError(KxEngineText::FileEmpty());
    static const QByteArray zipMagic("PK\x03\x04", 4);
    static const QByteArray compoundMagic("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    if (head.startsWith(zipMagic))
        return ProbePackage(path);
    if (head == compoundMagic)
        return ProbeCompound(path);
    throw EKxError(KxEngineText::NotPresentation());
}
} // namespace KxPackageProbe
