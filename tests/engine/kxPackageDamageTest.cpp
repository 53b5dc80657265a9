// Damaged and hostile packages made at test time, each refused with its own text before the office
// sees it, and packages rewritten with every untouched entry as it was. No office needed.

#include "kxEngineTestSupport.h"
#include "kxEngineText.h"
#include "kxError.h"
#include "kxPackageLinks.h"
#include "kxPackageProbe.h"
#include "kxPackageReader.h"

#include <QElapsedTimer>
#include <QProcess>

#include <functional>

using namespace KxEngineTest;

namespace {
// Returns an empty string when Probe returns normally and the EKxError message when it throws, so
// each case compares one string, and an empty one means the file passed.
QString ProbeMessage(const QString& path)
{
    try {
        KxPackageProbe::Probe(path);
        return {};
    } catch (const EKxError& e) {
        return e.message();
    }
}

// Reads four bytes at the offset as a little-endian value, which is how ZIP headers store their
// numbers: the bytes 50 4B 01 02 give 0x02014B50. The caller keeps at + 3 inside b.
quint32 Get32(const QByteArray& b, qsizetype at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(b.constData() + at);
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

// Writes v lowest byte first, matching Get32: 300 << 20 = 0x12C00000 becomes 00 00 C0 12.
void Put32(QByteArray& b, qsizetype at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

// The fields of an entry's directory record and local header that a test changes.
enum class TField { Crc, Size };

// A copy of a sample with one field of the named entry changed in both of its headers, as a
// damaged copy or a crafted file would have it.
QString PatchedSample(const KxTest::TempDir& dir, const QString& sample, const QByteArray& name,
                      TField field, const std::function<quint32(quint32)>& change)
{
    QByteArray bytes = KxTest::ReadBytes(Sample(sample));
    // In a central directory record the CRC-32 sits at offset 16 and the uncompressed size at 24.
    // In a local header they sit at 14 and 22, so Size always means the uncompressed size.
    const int central = field == TField::Crc ? 16 : 24;
    const int local = field == TField::Crc ? 14 : 22;
    bool found = false;
    // Each match of the central directory signature is taken as a record. The next search starts
    // past its four signature bytes, and only a record whose name equals the entry is changed.
    for (qsizetype at = bytes.indexOf("PK\x01\x02"); at >= 0;
         at = bytes.indexOf("PK\x01\x02", at + 4)) {
        // The name length is the 16-bit field at 28. Masking the 32-bit read drops the extra-field
        // length that follows it.
        const quint32 nameLength = Get32(bytes, at + 28) & 0xFFFF;
        if (bytes.mid(at + 46, nameLength) != name)
            continue;
        // The local header's offset from the file start is stored at 42 of the directory record.
        // Both copies get the same new value, so the two headers agree and only the data itself
        // contradicts them.
        const quint32 header = Get32(bytes, at + 42);
        Put32(bytes, at + central, change(Get32(bytes, at + central)));
        Put32(bytes, header + local, change(Get32(bytes, header + local)));
        found = true;
    }
    // A sample without the entry fails here, rather than probing an unchanged copy.
    EXPECT_TRUE(found) << name.toStdString();
    // The copy is named after the entry's last path segment, so "ppt/theme/theme1.xml" becomes
    // theme1.xml.pptx inside dir.
    const QString path = dir.File(QString::fromUtf8(name).section(u'/', -1) + ".pptx");
    KxTest::WriteBytes(path, bytes);
    return path;
}

// Opens the theme and its first child and closes neither, so the part is not well-formed.
const QByteArray BrokenXml("<?xml version=\"1.0\"?><a:theme xmlns:a=\"urn:x\"><a:themeElements>");

// Entities that expand to a billion characters when a parser lets them.
QByteArray EntityBomb(const char* root)
{
    // e0 is three characters and each later entity is ten references to the one before. e1 is 30
    // characters, e2 is 300, and e9 is 3,000,000,000.
    QByteArray xml = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY e0 \"lol\">";
    for (int i = 1; i < 10; ++i)
        xml += QStringLiteral("<!ENTITY e%1 \"").arg(i).toUtf8() +
               QStringLiteral("&e%1;").arg(i - 1).toUtf8().repeated(10) + "\">";
    // The root element is named by the caller, so the part still has the kind of root its place
    // expects and only the entities make it hostile.
    return xml + "]><" + root + " xmlns=\"urn:x\">&e9;</" + root + ">";
}

const QString Rels = QStringLiteral("ppt/slides/_rels/slide1.xml.rels");

// Make builds the file inside the case's own temporary folder and returns its path. Expected is
// the exact text the probe must throw, and Name is printed when a check fails.
struct TCase {
    const char* Name;
    std::function<QString(const KxTest::TempDir&)> Make;
    QString Expected;
};
} // namespace

TEST(PackageDamage, EveryDamagedOrHostilePartFailsTheFileWithItsOwnText)
{
    // Wraps a detail in the engine's CouldNotRead text, so each expectation equals the whole
    // message the probe throws.
    const auto damaged = [](const char* detail) {
        return KxEngineText::CouldNotRead(QString::fromUtf8(detail));
    };
    const std::vector<TCase> cases = {
        {"checksum of the theme",
         [](const KxTest::TempDir& d) {
             // Flipping the lowest bit makes the stored CRC differ from the data's real checksum
             // while the data stays intact.
             return PatchedSample(d, "intro.pptx", "ppt/theme/theme1.xml", TField::Crc,
                                  [](quint32 v) { return v ^ 1; });
         },
         damaged("the theme is damaged (ppt/theme/theme1.xml)")},
        {"checksum of a slide",
         [](const KxTest::TempDir& d) {
             return PatchedSample(d, "intro.pptx", "ppt/slides/slide3.xml", TField::Crc,
                                  [](quint32 v) { return v + 7; });
         },
         damaged("slide 3 is damaged")},
        {"layout that holds less than it declares",
         [](const KxTest::TempDir& d) {
             // The headers now declare 100 bytes more than the entry inflates to.
             return PatchedSample(d, "intro.pptx", "ppt/slideLayouts/slideLayout1.xml",
                                  TField::Size, [](quint32 v) { return v + 100; });
         },
         damaged("the slide layout is damaged (ppt/slideLayouts/slideLayout1.xml)")},
        {"master that holds more than it declares",
         [](const KxTest::TempDir& d) {
             // Here the entry inflates to 100 bytes more than its headers declare.
             return PatchedSample(d, "intro.pptx", "ppt/slideMasters/slideMaster1.xml",
                                  TField::Size, [](quint32 v) { return v - 100; });
         },
         damaged("the slide master is damaged (ppt/slideMasters/slideMaster1.xml)")},
        {"theme that is not well-formed",
         [](const KxTest::TempDir& d) {
             return PackageWith(d, "theme.pptx", "intro.pptx",
                                {{QStringLiteral("ppt/theme/theme1.xml"), BrokenXml}});
         },
         damaged("the theme is damaged (ppt/theme/theme1.xml)")},
        {"master that is not well-formed",
         [](const KxTest::TempDir& d) {
             return PackageWith(d, "master.pptx", "notes.pptx",
                                {{QStringLiteral("ppt/slideMasters/slideMaster1.xml"), BrokenXml}});
         },
         damaged("the slide master is damaged (ppt/slideMasters/slideMaster1.xml)")},
        {"layout that is not well-formed",
         [](const KxTest::TempDir& d) {
             return PackageWith(d, "layout.pptx", "intro.pptx",
                                {{QStringLiteral("ppt/slideLayouts/slideLayout2.xml"), BrokenXml}});
         },
         damaged("the slide layout is damaged (ppt/slideLayouts/slideLayout2.xml)")},
        {"slide whose layout is missing",
         [](const KxTest::TempDir& d) {
             // The first slide's relationships are replaced by a single one pointing at
             // slideLayout99.xml, which the expected text names as missing.
             return PackageWith(
                 d, "nolayout.pptx", "intro.pptx",
                 {{Rels,
                   "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas."
                   "openxmlformats.org/package/2006/relationships\"><Relationship Id=\"r1\" "
                   "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                   "relationships/slideLayout\" Target=\"../slideLayouts/slideLayout99.xml\"/>"
                   "</Relationships>"}});
         },
         damaged("the slide layout is missing (ppt/slideLayouts/slideLayout99.xml)")},
        {"entities that expand in a layout",
         [](const KxTest::TempDir& d) {
             return PackageWith(
                 d, "lol.pptx", "intro.pptx",
                 {{QStringLiteral("ppt/slideLayouts/slideLayout1.xml"), EntityBomb("sldLayout")}});
         },
         damaged("the slide layout is damaged (ppt/slideLayouts/slideLayout1.xml)")},
        {"entities that expand in the package's relationships",
         [](const KxTest::TempDir& d) {
             // A hostile part at package level is reported as the package, not as a slide.
             return PackageWith(d, "lolrels.pptx", "intro.pptx",
                                {{QStringLiteral("_rels/.rels"), EntityBomb("Relationships")}});
         },
         damaged("the package is damaged (_rels/.rels)")},
        {"groups nested deeper than any deck",
         [](const KxTest::TempDir& d) {
             // 5000 groups are opened and then closed, so the XML is well-formed and only its
             // depth is refused.
             return PackageWith(
                 d, "deep.pptx", "intro.pptx",
                 {{QStringLiteral("ppt/slides/slide1.xml"),
                   "<p:sld xmlns:p=\"urn:x\">" + QByteArray("<p:grpSp>").repeated(5000) +
                       QByteArray("</p:grpSp>").repeated(5000) + "</p:sld>"}});
         },
         damaged("slide 1 is damaged")},
        {"part that declares 300 MB",
         [](const KxTest::TempDir& d) {
             // The old size is ignored and 300 << 20 = 314,572,800 bytes is declared, so the probe
             // must refuse the part from its header alone.
             return PatchedSample(d, "intro.pptx", "docProps/app.xml", TField::Size,
                                  [](quint32) { return 300u << 20; });
         },
         KxEngineText::PartTooLarge()},
        {"70 MB of zeros packed a thousandfold",
         [](const KxTest::TempDir& d) {
             // 70 << 20 = 73,400,320 zero bytes.
             return PackageWith(d, "bomb.pptx", "intro.pptx",
                                {{QStringLiteral("docProps/app.xml"), QByteArray(70 << 20, 0)}});
         },
         KxEngineText::PartTooLarge()},
    };
    for (const TCase& c : cases) {
        // A fresh folder per case, removed when the iteration ends, so the files of different
        // cases never meet.
        KxTest::TempDir dir;
        const QString path = c.Make(dir);
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(ProbeMessage(path).toStdString(), c.Expected.toStdString()) << c.Name;
        // Five seconds is the bound the bombs and oversized parts must be refused within, without
        // expanding or reading them whole.
        EXPECT_LT(clock.elapsed(), 5000) << c.Name;
    }
}

TEST(PackageDamage, ALargePackageWithASixtyFourBitDirectoryIsRead)
{
    KxTest::TempDir dir;
    // The entries are zipped again in the sample's own order and with only its names.
    const QStringList names = TkxPackageReader(Sample("intro.pptx")).Names();
    QProcess unzip;
    unzip.setWorkingDirectory(dir.File("parts/"));
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-q"), Sample("intro.pptx")});
    ASSERT_TRUE(unzip.waitForFinished(30000) && unzip.exitCode() == 0);
    // Info-ZIP's "-fz" writes the 64-bit records a package over 4 GB needs.
    QProcess zip;
    zip.setWorkingDirectory(dir.File("parts/"));
    // "-X" leaves out extra file attributes, so the entries carry no extra fields beyond the
    // 64-bit ones.
    zip.start(QStringLiteral("zip"), QStringList{QStringLiteral("-q"), QStringLiteral("-X"),
                                                 QStringLiteral("-fz"), dir.File("large.pptx")} +
                                         names);
    ASSERT_TRUE(zip.waitForFinished(30000) && zip.exitCode() == 0);
    // PK\x06\x06 is the signature of the 64-bit end-of-directory record; without it this test
    // would only read an ordinary package.
    ASSERT_TRUE(KxTest::ReadBytes(dir.File("large.pptx")).contains("PK\x06\x06"));

    EXPECT_EQ(KxPackageProbe::Probe(dir.File("large.pptx")).ExpectedSlides, 3);
    // Read returns one list of links per slide. value(0) yields an empty link list instead of
    // failing when the first slide has none.
    const auto links = KxPackageLinks::Read(dir.File("large.pptx"));
    ASSERT_EQ(links.size(), 3);
    EXPECT_EQ(links[0].value(0).Target, QStringLiteral("appendix.pptx"));
}

TEST(PackageDamage, ARewrittenPackageKeepsWhatItDidNotChange)
{
    KxTest::TempDir dir;
    const auto links = KxPackageLinks::Read(Sample("intro.pptx"));
    ASSERT_FALSE(links.value(0).isEmpty());
    const TkxPackageLink link = links[0][0];
    const QString copy = dir.File("out/copy.pptx");
    // The change map goes from a relationships part to its relationship ids and their new targets;
    // here only the first slide's first link is retargeted.
    KxPackageLinks::WriteCopy(Sample("intro.pptx"), copy,
                              {{link.RelsPart, {{link.RelId, QStringLiteral("other.ppt")}}}});

    const TkxPackageReader before(Sample("intro.pptx"));
    const TkxPackageReader after(copy);
    ASSERT_EQ(after.Names(), before.Names());
    // Comparing by index relies on the names, checked above, coming in the same order.
    for (qsizetype i = 0; i < before.Entries().size(); ++i) {
        const auto& b = before.Entries()[i];
        const auto& a = after.Entries()[i];
        // The entry's time is kept even for the rewritten part.
        EXPECT_EQ(a.Time, b.Time) << b.Name.toStdString();
        // Only the changed part must differ. Its compressed size is not compared because its text
        // is different.
        if (b.Name == link.RelsPart) {
            EXPECT_NE(a.Crc, b.Crc);
            continue;
        }
        // Every other entry must keep its CRC and its compressed size.
        EXPECT_EQ(a.Crc, b.Crc) << b.Name.toStdString();
        EXPECT_EQ(a.CompressedSize, b.CompressedSize) << b.Name.toStdString();
    }
    EXPECT_EQ(KxPackageLinks::Read(copy)[0][0].Target, QStringLiteral("other.ppt"));
    // Nothing but the package is left in its folder.
    EXPECT_EQ(QDir(dir.File("out/")).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("copy.pptx")});

    // Rewritten in place, the same holds, and a target that cannot be written leaves nothing.
    EXPECT_TRUE(KxPackageLinks::MapTargets(
        copy, [](const QString& t) { return t == QLatin1String("other.ppt") ? t + u'x' : t; }));
    // MapTargets changes only "other.ppt" and returns every other target unchanged.
    EXPECT_EQ(KxPackageLinks::Read(copy)[0][0].Target, QStringLiteral("other.pptx"));
    EXPECT_EQ(TkxPackageReader(copy).Names(), before.Names());
    // "no/such" does not exist under the folder, so the write must throw EKxError.
    EXPECT_THROW(KxPackageLinks::WriteCopy(Sample("intro.pptx"), dir.Path() + "no/such/x.pptx", {}),
                 EKxError);
    // QDir::Hidden makes dot files count too, so any file left beside the package would fail this.
    EXPECT_EQ(QDir(dir.File("out/")).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("copy.pptx")});
}

TEST(PackageDamage, EveryRealPackageStillPasses)
{
    QStringList decks = {Sample("intro.pptx"), Sample("notes.pptx"), Sample("appendix.pptx")};
    // The corpus decks join only when the corpus folder holds its README.
    if (KxTest::Exists(Corpus("README.md")))
        for (const char* name :
             {"SampleShow.pptx", "ext-rels.pptx", "with_japanese.pptx", "SimpleMacro.pptm"})
            decks << Corpus(name);
    for (const QString& deck : decks)
        EXPECT_EQ(ProbeMessage(deck).toStdString(), "") << deck.toStdString();
}
