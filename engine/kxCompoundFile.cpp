#include "kxCompoundFile.h"

#include <QFile>

namespace {
constexpr quint32 EndOfChain = 0xFFFFFFFE;
constexpr quint32 FreeSector = 0xFFFFFFFF;
constexpr int DirectoryEntrySize = 128;

quint16 U16(const QByteArray& b, qsizetype at)
{
    return quint16(quint8(b[at]) | (quint8(b[at + 1]) << 8));
}

quint32 U32(const QByteArray& b, qsizetype at)
{
    return quint32(quint8(b[at])) | (quint32(quint8(b[at + 1])) << 8) |
           (quint32(quint8(b[at + 2])) << 16) | (quint32(quint8(b[at + 3])) << 24);
}
} // namespace

TkxCompoundFile::~TkxCompoundFile() = default;

TkxCompoundFile::TkxCompoundFile(const QString& path) : File(std::make_unique<QFile>(path))
{
    if (!File->open(QIODevice::ReadOnly) || File->size() < 512)
        return;
    // Mapped, not read: only the few sectors looked at are ever touched.
    const uchar* mapped = File->map(0, File->size());
    if (!mapped)
        return;
    Data = QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), File->size());
    if (!Data.startsWith(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)))
        return;
    SectorShift = U16(Data, 30);
    if (SectorShift != 9 && SectorShift != 12)
        return;
    MiniCutoff = U32(Data, 56);
    const quint32 fatSectors = U32(Data, 44);
    // The first 109 sectors of the allocation table are listed in the header; decks that need
    // more continue the list in sectors of their own.
    QList<quint32> fatList;
    for (quint32 i = 0; i < qMin<quint32>(fatSectors, 109); ++i)
        fatList << U32(Data, 76 + i * 4);
    quint32 next = U32(Data, 68);
    const int perSector = (1 << SectorShift) / 4;
    for (int guard = 0; next != EndOfChain && next != FreeSector && guard < 100000; ++guard) {
        const QByteArray s = Sector(next);
        if (s.isEmpty())
            return;
        for (int i = 0; i < perSector - 1 && quint32(fatList.size()) < fatSectors; ++i)
            fatList << U32(s, i * 4);
        next = U32(s, (perSector - 1) * 4);
    }
    for (quint32 f : fatList) {
        const QByteArray s = Sector(f);
        if (s.isEmpty())
            return;
        for (int i = 0; i < perSector; ++i)
            Fat << U32(s, i * 4);
    }
    const auto directory = Chain(U32(Data, 48), 0, false);
    if (!directory)
        return;
    if (const auto miniFat = Chain(U32(Data, 60), 0, false))
        for (qsizetype i = 0; i + 4 <= miniFat->size(); i += 4)
            MiniFat << U32(*miniFat, i);
    for (qsizetype at = 0; at + DirectoryEntrySize <= directory->size(); at += DirectoryEntrySize) {
        const int nameBytes = U16(*directory, at + 64);
        const int type = quint8((*directory)[at + 66]);
        if (nameBytes < 2 || nameBytes > 64)
            continue;
        const QString name = QString::fromUtf16(
            reinterpret_cast<const char16_t*>(directory->constData() + at), nameBytes / 2 - 1);
        const TStream stream{U32(*directory, at + 116), U32(*directory, at + 120)};
        if (type == 5) {
            if (const auto mini = Chain(stream.Start, stream.Size, false))
                MiniStream = *mini;
        } else if (type == 2)
            Streams.insert(name.toLower(), stream);
    }
    Valid = true;
}

QByteArray TkxCompoundFile::Sector(quint32 index) const
{
    const qint64 size = qint64(1) << SectorShift;
    const qint64 at = (qint64(index) + 1) * size;
    if (index >= 0xFFFFFFFA || at + size > Data.size())
        return {};
    return Data.mid(at, size);
}

std::optional<QByteArray> TkxCompoundFile::Chain(quint32 start, quint64 size, bool mini) const
{
    QByteArray out;
    const QList<quint32>& table = mini ? MiniFat : Fat;
    const qsizetype unit = mini ? 64 : (qsizetype(1) << SectorShift);
    quint32 sector = start;
    for (qsizetype guard = 0; sector != EndOfChain; ++guard) {
        if (sector >= quint32(table.size()) || guard > table.size())
            return size == 0 && sector == FreeSector ? std::optional(out) : std::nullopt;
        const QByteArray piece = mini ? MiniStream.mid(qsizetype(sector) * 64, 64) : Sector(sector);
        if (piece.size() != unit)
            return std::nullopt;
        out += piece;
        sector = table[sector];
        if (size != 0 && quint64(out.size()) >= size)
            break;
    }
    if (size != 0) {
        if (quint64(out.size()) < size)
            return std::nullopt;
        out.truncate(qsizetype(size));
    }
    return out;
}

std::optional<QByteArray> TkxCompoundFile::Read(const QString& name, qint64 limit) const
{
    const auto it = Streams.constFind(name.toLower());
    if (it == Streams.cend() || qint64(it->Size) > limit)
        return std::nullopt;
    if (it->Size == 0)
        return QByteArray();
    return Chain(it->Start, it->Size, it->Size < MiniCutoff);
}
