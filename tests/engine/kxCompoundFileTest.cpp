// Compound files made at test time, sound and crafted: a crafted file is refused with its reason,
// fast and within a small amount of memory, before any library walks its chains.

#include "kxCompoundFile.h"
#include "kxEngineTestSupport.h"
#include "kxEngineText.h"
#include "kxError.h"
#include "kxPackageProbe.h"

#include <QElapsedTimer>
#include <QtEndian>

#include <functional>

using namespace KxEngineTest;

namespace {
// Allocation table values that the cases write: the end of a chain, an unused sector, and the
// marks for a sector that holds the allocation table itself or its index.
constexpr quint32 EndOfChain = 0xFFFFFFFE;
constexpr quint32 FreeSector = 0xFFFFFFFF;
constexpr quint32 FatMark = 0xFFFFFFFD;
constexpr quint32 DifatMark = 0xFFFFFFFC;
// This matches the sector shift of 9 written into the header, since 2^9 = 512 bytes.
constexpr int Sector = 512;

// A small compound file of 512-byte sectors: the allocation table in sector 0, the directory in
// sector 1 and one stream in the sectors after them. Cases change it before it is written.
struct TCompoundImage {
    QByteArray Header = QByteArray(Sector, '\0');
    // There is one entry per sector, counted from sector 0. Bytes writes only the first 128
    // entries, one sector's worth, and fills the rest of that sector with FreeSector.
    QList<quint32> Fat;
    // Four directory entries of 128 bytes each fill exactly one sector.
    QByteArray Directory = QByteArray(4 * 128, '\0');
    // Data holds the stream's sectors, which begin at sector 2 because sector 0 is the allocation
    // table and sector 1 the directory.
    QByteArray Data;

    explicit TCompoundImage(const QString& streamName, int streamSectors)
    {
        Header.replace(0, 8, QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
        // Version 3 of the compound file format uses 512-byte sectors. Offset 28 holds the
        // byte-order mark, and offsets 30 and 32 hold the sector and mini sector shifts (9 and 6).
        Put16(Header, 24, 0x3E);
        Put16(Header, 26, 3);
        Put16(Header, 28, 0xFFFE);
        Put16(Header, 30, 9);
        Put16(Header, 32, 6);
        // One allocation table sector, and the directory starts at sector 1.
        Put32(Header, 44, 1);
        Put32(Header, 48, 1);
        // The mini stream cutoff is 4096 bytes. The sound test uses 9 sectors (4608 bytes), which
        // puts its stream above the cutoff and in ordinary sectors.
        Put32(Header, 56, 4096);
        Put32(Header, 60, EndOfChain);
        Put32(Header, 68, EndOfChain);
        // The header has room for 109 allocation table sectors. Only the first is used, and it
        // names sector 0.
        for (int i = 0; i < 109; ++i)
            Put32(Header, 76 + i * 4, i == 0 ? 0 : FreeSector);
        Fat = {FatMark, EndOfChain};
        // Stream sectors chain forward from sector 2. With 3 sectors, Fat becomes {FatMark,
        // EndOfChain, 3, 4, EndOfChain}.
        for (int i = 0; i < streamSectors; ++i)
            Fat << (i + 1 == streamSectors ? EndOfChain : quint32(Fat.size() + 1));
        // Each entry starts with no left, right or child link, so the unused entries 2 and 3 stay
        // empty.
        for (int e = 0; e < 4; ++e)
            for (int link : {68, 72, 76})
                Put32(Directory, e * 128 + link, FreeSector);
        Entry(0, QStringLiteral("Root Entry"), 5, EndOfChain, 0);
        Put32(Directory, 76, 1);
        // The stream is entry 1, of type 2, starting at sector 2. Its size covers its sectors
        // exactly, so 2 sectors give 1024 bytes.
        Entry(1, streamName, 2, 2, quint32(streamSectors * Sector));
        Data = QByteArray(streamSectors * Sector, 'x');
    }
    // The name is written as UTF-16 units, followed by its length in bytes including the
    // terminator ("Root Entry" gives 22), then the type, colour 1, start sector and size.
    void Entry(int e, const QString& name, int type, quint32 start, quint32 size)
    {
        const qsizetype at = e * 128;
        for (int i = 0; i < name.size(); ++i)
            Put16(Directory, at + i * 2, name[i].unicode());
        Put16(Directory, at + 64, quint16((name.size() + 1) * 2));
        Directory[at + 66] = char(type);
        Directory[at + 67] = 1;
        Put32(Directory, at + 116, start);
        Put32(Directory, at + 120, size);
    }
    static void Put16(QByteArray& b, qsizetype at, quint16 v) { qToLittleEndian(v, b.data() + at); }
    static void Put32(QByteArray& b, qsizetype at, quint32 v) { qToLittleEndian(v, b.data() + at); }
    // Every part is a whole number of sectors, so sector n begins at file offset 512 * (n + 1),
    // just after the header.
    QByteArray Bytes() const
    {
        QByteArray fat(Sector, '\xFF');
        for (int i = 0; i < Fat.size() && i < Sector / 4; ++i)
            Put32(fat, i * 4, Fat[i]);
        return Header + fat + Directory + Data;
    }
};

// Make builds the file's bytes on each call. Detail is the problem text the reader must report for
// that file.
struct THostileCase {
    const char* Name;
    std::function<QByteArray()> Make;
    const char* Detail;
};

// Returns an empty string when the probe succeeds. Any exception other than EKxError passes
// through and fails the test.
QString ProbeMessage(const QString& path)
{
    try {
        KxPackageProbe::Probe(path);
        return {};
    } catch (const EKxError& e) {
        return e.message();
    }
}

// VmHWM is the peak resident size in kB. A line "VmHWM:   2048 kB" yields 2048. The function
// returns -1 if the line is absent.
qint64 PeakResidentKb()
{
    const QByteArray status = KxTest::ReadBytes(QStringLiteral("/proc/self/status"));
    for (const QByteArray& line : status.split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

const std::vector<THostileCase>& HostileCases()
{
    static const std::vector<THostileCase> cases = {
        {"allocation table count of 0xFFFFFFFF",
         [] {
             TCompoundImage image(QStringLiteral("PowerPoint Document"), 2);
             TCompoundImage::Put32(image.Header, 44, 0xFFFFFFFF);
             return image.Bytes();
         },
         "the allocation table is larger than the file"},
        {"index sector that points to itself",
         [] {
             // Enough sectors for an index of two sectors, the first naming itself as the next.
             TCompoundImage image(QStringLiteral("PowerPoint Document"), 300);
             // The count is 237. The header holds 109 entries, which leaves 128, one more than the
             // 127 an index sector holds beside its next link, so two index sectors are needed.
             TCompoundImage::Put32(image.Header, 44, 109 + 127 + 1);
             TCompoundImage::Put32(image.Header, 68, 2);
             TCompoundImage::Put32(image.Header, 72, 2);
             // The last four bytes of sector 2 are its next-index link, and here they name sector
             // 2 again.
             TCompoundImage::Put32(image.Data, Sector - 4, 2);
             image.Fat[2] = DifatMark;
             return image.Bytes();
         },
         "the allocation table index loops or leaves the file"},
        {"index count of 0xFFFFFFFF",
         [] {
             TCompoundImage image(QStringLiteral("PowerPoint Document"), 2);
             TCompoundImage::Put32(image.Header, 72, 0xFFFFFFFF);
             TCompoundImage::Put32(image.Header, 68, 0);
             return image.Bytes();
         },
         "the allocation table index is larger than the file"},
        {"directory chain that loops",
         [] {
             TCompoundImage image(QStringLiteral("PowerPoint Document"), 2);
             // The directory's one sector links to itself instead of ending its chain.
             image.Fat[1] = 1;
             return image.Bytes();
         },
         "the directory chain is broken"},
        {"directory tree that loops",
         [] {
             TCompoundImage image(QStringLiteral("PowerPoint Document"), 2);
             // Entry 1's right sibling points back to the root entry, so walking the tree returns
             // to its start.
             TCompoundImage::Put32(image.Directory, 128 + 72, 0);
             return image.Bytes();
         },
         "the directory tree loops or leaves the directory"},
        {"stream chain that loops",
         [] {
             TCompoundImage image(QStringLiteral("PowerPoint Document"), 8);
             // With 8 sectors, the last stream sector links back to sector 2, the first.
             image.Fat.last() = 2;
             return image.Bytes();
         },
         "a stream's chain is broken"},
        {"stream larger than its chain",
         [] {
             TCompoundImage image(QStringLiteral("PowerPoint Document"), 8);
             // The declared size is far beyond the 8 * 512 = 4096 bytes the chain actually holds.
             TCompoundImage::Put32(image.Directory, 128 + 120, 0x7FFFFFFF);
             return image.Bytes();
         },
         "a stream is cut short"},
        {"allocation table sector outside the file",
         [] {
             TCompoundImage image(QStringLiteral("PowerPoint Document"), 2);
             // The first listed allocation table sector lies far past the end of the file.
             TCompoundImage::Put32(image.Header, 76, 0x00FFFFFF);
             return image.Bytes();
         },
         "the allocation table lists a sector twice or outside the file"},
        {"unknown sector size",
         [] {
             TCompoundImage image(QStringLiteral("PowerPoint Document"), 2);
             // A sector shift of 20 is neither 9 nor 12.
             TCompoundImage::Put16(image.Header, 30, 20);
             return image.Bytes();
         },
         "the compound file has an unknown sector size"},
        {"header cut short",
         [] { return TCompoundImage(QStringLiteral("x"), 1).Bytes().left(300); },
         "the compound file header is cut short"},
    };
    return cases;
}
} // namespace

TEST(CompoundFile, ASoundFileIsReadThroughAndWrittenAgain)
{
    KxTest::TempDir dir;
    TCompoundImage image(QStringLiteral("Notes"), 9);
    image.Data = QByteArray(9 * Sector, 'n');
    KxTest::WriteBytes(dir.File("sound.bin"), image.Bytes());
    const TkxCompoundFile file(dir.File("sound.bin"));
    ASSERT_TRUE(file.IsValid()) << file.Problem().toStdString();
    EXPECT_TRUE(file.HasStream(QStringLiteral("NOTES")));
    // Names are matched regardless of case: "NOTES" and "notes" both find "Notes".
    EXPECT_EQ(file.Read(QStringLiteral("notes"), 1 << 20), image.Data);
    // A limit of 100 bytes is below the stream's 4608, so Read returns nothing rather than a
    // partial stream.
    EXPECT_EQ(file.Read(QStringLiteral("notes"), 100), std::nullopt);
    // Well built, but no deck.
    EXPECT_EQ(ProbeMessage(dir.File("sound.bin")), KxEngineText::NotPresentation());

    file.WriteCopy(dir.File("copy.bin"), {{QStringLiteral("Added"), "abc"}});
    const TkxCompoundFile copy(dir.File("copy.bin"));
    ASSERT_TRUE(copy.IsValid()) << copy.Problem().toStdString();
    EXPECT_EQ(copy.Read(QStringLiteral("Notes"), 1 << 20), image.Data);
    EXPECT_EQ(copy.Read(QStringLiteral("Added"), 1 << 20), QByteArray("abc"));
}

TEST(CompoundFile, CraftedFilesFailFastWithTheirReasonAndLittleMemory)
{
    for (const THostileCase& c : HostileCases()) {
        KxTest::TempDir dir;
        const QString path = dir.File("crafted.ppt");
        KxTest::WriteBytes(path, c.Make());
        QElapsedTimer timer;
        timer.start();
        // The probe wraps the detail in the damaged-file text. The timer measures only this probe.
        EXPECT_EQ(ProbeMessage(path), KxEngineText::Damaged(QString::fromLatin1(c.Detail)))
            << c.Name;
        EXPECT_LT(timer.elapsed(), 5000) << c.Name;
        // Reading from memory reports the bare detail, without the wrapping text.
        const TkxCompoundFile inMemory(KxTest::ReadBytes(path));
        EXPECT_EQ(inMemory.Problem(), QString::fromLatin1(c.Detail)) << c.Name;
    }
    // The peak covers the whole process so far, so the 256 MiB bound holds across every case
    // together.
    const qint64 peak = PeakResidentKb();
    ASSERT_GT(peak, 0);
    EXPECT_LT(peak, 256 * 1024) << "peak resident size " << peak << " kB";
}
