/*
 * Walks a compound file's structure with fixed-size reads before any library parses it. Problem
 * runs one TChecker, and Run keeps a fixed order. The header gives the sector size and count; the
 * header and index sectors give the table sectors; the table is read; the directory chain is
 * gathered; then CheckDirectory walks the entry tree and each stream's chain. UsedSectors is
 * shared by these steps so that no sector serves two chains. The first fault throws a TDamage, and
 * Problem turns it into its text.
 */
#include "kxCompoundCheck.h"

#include <QIODevice>
#include <QList>

#include <vector>

namespace {
constexpr quint32 MaxRegular = 0xFFFFFFFA;
constexpr quint32 EndOfChain = 0xFFFFFFFE;
constexpr quint32 FreeSector = 0xFFFFFFFF;
constexpr quint32 NoStream = 0xFFFFFFFF;
constexpr int HeaderSize = 512;
constexpr int HeaderDifatSlots = 109;
constexpr int DirectoryEntrySize = 128;
constexpr int MiniSectorSize = 64;
const QByteArray Signature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);

// Little-endian reads with no bounds check. Callers keep at + 3 inside b, which holds for offsets
// within the header or within one sector.
quint16 U16(const QByteArray& b, qsizetype at)
{
    return quint16(quint8(b[at]) | (quint8(b[at + 1]) << 8));
}

quint32 U32(const QByteArray& b, qsizetype at)
{
    return quint32(quint8(b[at])) | (quint32(quint8(b[at + 1])) << 8) |
           (quint32(quint8(b[at + 2])) << 16) | (quint32(quint8(b[at + 3])) << 24);
}

struct TDamage {
    QString Detail;
};

[[noreturn]] void Damaged(const char* detail)
{
    throw TDamage{QString::fromLatin1(detail)};
}

class TChecker {
public:
    explicit TChecker(QIODevice& device) : Device(device) {}
    void Run();

private:
    QByteArray Sector(quint32 index);
    void ReadHeader();
    QList<quint32> FatSectors();
    void ReadFat(const QList<quint32>& fatSectors);
    // Follows a chain through table and returns its sectors; every sector may belong to one
    // chain only, which rules out loops and chains that run into each other.
    QList<quint32> Walk(quint32 start, const std::vector<quint32>& table, std::vector<bool>& used,
                        const char* what);
    void CheckDirectory(const QByteArray& directory);

    QIODevice& Device;
    QByteArray Header;
    int SectorSize = 512;
    quint32 SectorCount = 0;
    const quint32 MiniCutoff = 4096;
    std::vector<quint32> Fat;
    std::vector<bool> UsedSectors;
};

// Sector n starts at (n + 1) * SectorSize because the first SectorSize bytes belong to the header.
// With 4096-byte sectors, sector 0 starts at byte 4096.
QByteArray TChecker::Sector(quint32 index)
{
    if (index >= SectorCount || !Device.seek((qint64(index) + 1) * SectorSize))
        Damaged("a sector lies outside the file");
    QByteArray s = Device.read(SectorSize);
    // The last sector of a file may be cut short; what is missing reads as zeroes.
    s.resize(SectorSize, '\0');
    return s;
}

void TChecker::ReadHeader()
{
    Device.seek(0);
    Header = Device.read(HeaderSize);
    if (Header.size() < HeaderSize || !Header.startsWith(Signature))
        Damaged("the compound file header is cut short");
    // The only header values accepted are byte order 0xFFFE, sector shift 9 or 12 (512 or 4096
    // bytes), mini shift 6 (64 bytes) and a mini cutoff of 4096.
    if (U16(Header, 28) != 0xFFFE)
        Damaged("the compound file header is not valid");
    const int shift = U16(Header, 30);
    if ((shift != 9 && shift != 12) || U16(Header, 32) != 6)
        Damaged("the compound file has an unknown sector size");
    SectorSize = 1 << shift;
    const qint64 size = Device.size();
    // Counts whole and partial sectors after the header, capped at MaxRegular. A 2000-byte file
    // with 512-byte sectors gives (2000 - 512 + 511) / 512 = 3 sectors, the last of them cut
    // short.
    SectorCount = quint32(
        qMin<qint64>((size - SectorSize + SectorSize - 1) / SectorSize, qint64(MaxRegular)));
    if (size < SectorSize)
        SectorCount = 0;
    if (U32(Header, 56) != MiniCutoff)
        Damaged("the compound file header is not valid");
    UsedSectors.assign(SectorCount, false);
}

QList<quint32> TChecker::FatSectors()
{
    const quint32 fatCount = U32(Header, 44);
    const quint32 difatCount = U32(Header, 72);
    if (fatCount > SectorCount)
        Damaged("the allocation table is larger than the file");
    if (difatCount > SectorCount)
        Damaged("the allocation table index is larger than the file");
    const quint32 perSector = quint32(SectorSize / 4);
    // The header names 109 table sectors, and each index sector names perSector - 1 more, its last
    // slot linking to the next. With 512-byte sectors and two index sectors, at most 109 + 2 * 127
    // = 363 can be named. The product is taken in 64 bits so it cannot wrap.
    if (fatCount > HeaderDifatSlots + quint64(difatCount) * (perSector - 1))
        Damaged("the allocation table index is too short");
    QList<quint32> fatSectors;
    for (quint32 i = 0; i < qMin<quint32>(fatCount, HeaderDifatSlots); ++i)
        fatSectors << U32(Header, 76 + i * 4);
    quint32 next = U32(Header, 68);
    // n counts the index sectors followed, so the walk stops after difatCount of them even if the
    // links go on. Each one is marked used, so a link back to an earlier one fails.
    for (quint32 n = 0; quint32(fatSectors.size()) < fatCount; ++n) {
        if (n >= difatCount || next >= SectorCount || UsedSectors[next])
            Damaged("the allocation table index loops or leaves the file");
        UsedSectors[next] = true;
        const QByteArray s = Sector(next);
        for (quint32 i = 0; i < perSector - 1 && quint32(fatSectors.size()) < fatCount; ++i)
            fatSectors << U32(s, i * 4);
        next = U32(s, (perSector - 1) * 4);
    }
    return fatSectors;
}

void TChecker::ReadFat(const QList<quint32>& fatSectors)
{
    Fat.reserve(size_t(fatSectors.size()) * (SectorSize / 4));
    for (quint32 f : fatSectors) {
        // Index sectors are still marked at this point, so a table sector that is also an index
        // sector, or one listed twice, fails.
        if (f >= SectorCount || UsedSectors[f])
            Damaged("the allocation table lists a sector twice or outside the file");
        UsedSectors[f] = true;
        const QByteArray s = Sector(f);
        for (int i = 0; i < SectorSize / 4; ++i)
            Fat.push_back(U32(s, i * 4));
    }
    // Sectors holding the tables themselves belong to no chain.
    std::fill(UsedSectors.begin(), UsedSectors.end(), false);
    for (quint32 f : fatSectors)
        UsedSectors[f] = true;
}

QList<quint32> TChecker::Walk(quint32 start, const std::vector<quint32>& table,
                              std::vector<bool>& used, const char* what)
{
    QList<quint32> chain;
    // Each step must name an unused sector inside both table and used, so the walk ends within
    // used.size() steps. A start of EndOfChain gives an empty chain.
    for (quint32 s = start; s != EndOfChain;) {
        if (s >= table.size() || s >= used.size() || used[s])
            Damaged(what);
        used[s] = true;
        chain << s;
        s = table[s];
    }
    return chain;
}

void TChecker::Run()
{
    ReadHeader();
    ReadFat(FatSectors());
    QByteArray directory;
    for (quint32 s : Walk(U32(Header, 48), Fat, UsedSectors, "the directory chain is broken"))
        directory += Sector(s);
    CheckDirectory(directory);
}

void TChecker::CheckDirectory(const QByteArray& directory)
{
    const quint32 entries = quint32(directory.size() / DirectoryEntrySize);
    // Entry 0 must be the root, type 5 at byte 66. The entry count is tested first so that byte 66
    // exists.
    if (entries == 0 || quint8(directory[66]) != 5)
        Damaged("the compound file has no root entry");
    // The mini stream lives in the root entry's chain; small streams are chains of it.
    const auto entryStart = [&](quint32 e) {
        return U32(directory, qsizetype(e) * DirectoryEntrySize + 116);
    };
    const auto entrySize = [&](quint32 e) {
        const qsizetype at = qsizetype(e) * DirectoryEntrySize;
        // Files of 512-byte sectors keep only the low half of a stream's size.
        const quint64 high = SectorSize == 512 ? 0 : U32(directory, at + 124);
        return (high << 32) | U32(directory, at + 120);
    };
    const QList<quint32> rootChain = entrySize(0) == 0 ? QList<quint32>()
                                                       : Walk(entryStart(0), Fat, UsedSectors,
                                                              "the mini stream chain is broken");
    // A chain may run longer than its size needs; only a chain that is too short fails. With
    // 512-byte sectors, 1000 bytes need two sectors.
    if (quint64(rootChain.size()) * SectorSize < entrySize(0))
        Damaged("the mini stream is cut short");
    std::vector<quint32> miniFat;
    const quint32 miniFatStart = U32(Header, 60);
    // The mini table starts at header offset 60. It is read only when the count at offset 64 is
    // above zero and a start is given.
    if (U32(Header, 64) > 0 && miniFatStart != EndOfChain)
        for (quint32 s :
             Walk(miniFatStart, Fat, UsedSectors, "the mini allocation table is broken")) {
            const QByteArray bytes = Sector(s);
            for (int i = 0; i < SectorSize / 4; ++i)
                miniFat.push_back(U32(bytes, i * 4));
        }
    const quint64 miniSectors = entrySize(0) / MiniSectorSize;
    // Mini table entries beyond the mini stream are dropped, so no mini chain can point past it. A
    // root size of 8192 bytes keeps 128 entries, and a partial last mini sector is not counted.
    miniFat.resize(qMin<quint64>(miniFat.size(), miniSectors));
    std::vector<bool> usedMini(miniFat.size(), false);

    // The entries form a tree; each may be reached once, from the root.
    std::vector<bool> reached(entries, false);
    std::vector<quint32> pending{0};
    reached[0] = true;
    while (!pending.empty()) {
        const quint32 e = pending.back();
        pending.pop_back();
        const qsizetype at = qsizetype(e) * DirectoryEntrySize;
        const int type = quint8(directory[at + 66]);
        if (type != 1 && type != 2 && type != 5)
            Damaged("the directory names an empty entry");
        // Each target of the three links is marked reached before it is pushed, so a second link
        // to it fails. Every entry is therefore visited at most once.
        for (int link : {68, 72, 76}) {
            const quint32 to = U32(directory, at + link);
            if (to == NoStream)
                continue;
            if (to >= entries || reached[to])
                Damaged("the directory tree loops or leaves the directory");
            reached[to] = true;
            pending.push_back(to);
        }
        // Only streams (type 2) that hold data own chains. Storages and the root pass once their
        // links are queued.
        if (type != 2 || entrySize(e) == 0)
            continue;
        // Streams under the 4096-byte cutoff live in 64-byte mini sectors and have their own used
        // set. A 100-byte stream needs two mini sectors; a 5000-byte stream needs ten 512-byte
        // sectors.
        const bool mini = entrySize(e) < MiniCutoff;
        const QList<quint32> chain =
            mini ? Walk(entryStart(e), miniFat, usedMini, "a stream's chain is broken")
                 : Walk(entryStart(e), Fat, UsedSectors, "a stream's chain is broken");
        if (quint64(chain.size()) * (mini ? MiniSectorSize : SectorSize) < entrySize(e))
            Damaged("a stream is cut short");
    }
}
} // namespace

namespace KxCompoundCheck {
bool HasSignature(QIODevice& device)
{
    // Peeks instead of reading, so the device stays at position 0 for the next reader.
    return device.seek(0) && device.peek(Signature.size()) == Signature;
}

QString Problem(QIODevice& device)
{
    // Only TDamage is caught. An empty result means every check passed.
    try {
        TChecker(device).Run();
        return {};
    } catch (const TDamage& damage) {
        return damage.Detail;
    }
}
} // namespace KxCompoundCheck
