// What the engine learns from a file before the office sees it, and how link addresses are shown
// and written back. No office needed.

#include "kxPackageProbe.h"
#include "kxEngineTestSupport.h"
#include "kxEngineText.h"
#include "kxError.h"
#include "kxLinkAddress.h"
#include "kxPackageLinks.h"

#include <functional>

using namespace KxEngineTest;

namespace {
// Empty when the probe returns normally, otherwise the message of the EKxError it throws.
QString ProbeMessage(const QString& path)
{
    try {
        KxPackageProbe::Probe(path);
        return {};
    } catch (const EKxError& e) {
        return e.message();
    }
}

// An empty Expected means the file must pass the probe.
struct TProbeCase {
    const char* Name;
    std::function<QString(const KxTest::TempDir&)> Make;
    QString Expected;
};

// The slide and its common data are opened but never closed, so the XML is not well-formed.
const QByteArray BrokenSlide("<?xml version=\"1.0\"?><p:sld xmlns:p=\"urn:x\"><p:cSld>");
} // namespace

TEST(PackageProbe, RefusesWhatWouldLoadAsABlankOrEmptiedDeck)
{
    const std::vector<TProbeCase> cases = {
        {"zero bytes",
         [](const KxTest::TempDir& d) {
             // A zero-byte file gets its own text, not the one for a file that is not a
             // presentation.
             KxTest::WriteBytes(d.File("empty.pptx"), {});
             return d.File("empty.pptx");
         },
         KxEngineText::FileEmpty()},
        {"text named as a deck",
         [](const KxTest::TempDir& d) {
             // Plain text named .ppt must be refused by content, whatever its extension.
             KxTest::WriteBytes(d.File("notes.ppt"), "just some notes\n");
             return d.File("notes.ppt");
         },
         KxEngineText::NotPresentation()},
        {"package cut short",
         [](const KxTest::TempDir& d) {
             // Keeps only the first 4000 bytes of the sample.
             KxTest::WriteBytes(d.File("cut.pptx"),
                                KxTest::ReadBytes(Sample("intro.pptx")).left(4000));
             return d.File("cut.pptx");
         },
         KxEngineText::CouldNotRead(QStringLiteral("the package is damaged"))},
        {"slide that is not well-formed",
         [](const KxTest::TempDir& d) {
             // The message names the slide by its number, 2, not by its part path.
             return PackageWith(d, "broken.pptx", "intro.pptx",
                                {{QStringLiteral("ppt/slides/slide2.xml"), BrokenSlide}});
         },
         KxEngineText::CouldNotRead(QStringLiteral("slide 2 is damaged"))},
        {"presentation that lists a slide the package lacks",
         [](const KxTest::TempDir& d) {
             // With the presentation's relationships emptied, the slides it lists no longer
             // resolve, and the first of them is reported.
             return PackageWith(
                 d, "missing.pptx", "intro.pptx",
                 {{QStringLiteral("ppt/_rels/presentation.xml.rels"),
                   "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats."
                   "org/package/2006/relationships\"/>"}});
         },
         KxEngineText::CouldNotRead(QStringLiteral("slide 1 is missing"))},
        {"package of another kind of document",
         [](const KxTest::TempDir& d) {
             // The package's main document points at a word-processing part, so the probe refuses
             // the file as not a presentation.
             return PackageWith(
                 d, "letter.pptx", "intro.pptx",
                 {{QStringLiteral("_rels/.rels"),
                   "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats."
                   "org/package/2006/relationships\"><Relationship Id=\"r1\" Type=\"http://"
                   "schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument"
                   "\" Target=\"word/document.xml\"/></Relationships>"}});
         },
         KxEngineText::NotPresentation()},
        {"missing file",
         [](const KxTest::TempDir& d) { return d.Path() + QStringLiteral("absent.pptx"); },
         KxEngineText::CouldNotRead(QStringLiteral("the file does not exist"))},
        {"sample deck", [](const KxTest::TempDir&) { return Sample("intro.pptx"); }, QString()},
        {"sample 97-2003 deck", [](const KxTest::TempDir&) { return Sample("intro.ppt"); },
         QString()},
    };
    for (const TProbeCase& c : cases) {
        KxTest::TempDir dir;
        EXPECT_EQ(ProbeMessage(c.Make(dir)), c.Expected) << c.Name;
    }
}

// ExpectedSlides is the number of slides the package lists, as the probe counts them.
TEST(PackageProbe, CountsTheSlidesAPackageLists)
{
    EXPECT_EQ(KxPackageProbe::Probe(Sample("intro.pptx")).ExpectedSlides, 3);
    EXPECT_EQ(KxPackageProbe::Probe(Sample("notes.pptx")).ExpectedSlides, 4);
    // A 97-2003 deck lists its slides in its records.
    EXPECT_EQ(KxPackageProbe::Probe(Sample("notes.ppt")).ExpectedSlides, 4);
}

// CORVO_CORPUS_DIR is printed so a skipped run shows where it looked.
TEST(PackageProbe, RealDecksFromTheCorpus)
{
    if (!KxTest::Exists(Corpus("README.md")))
        GTEST_SKIP() << "no corpus at " << CORVO_CORPUS_DIR;
    // A password-protected 97-2003 deck gets its own text before any reading of slides.
    EXPECT_EQ(ProbeMessage(Corpus("Password_Protected-hello.ppt")),
              KxEngineText::PasswordProtected());
    EXPECT_EQ(ProbeMessage(Corpus("corrupt-fuzzed.pptx")),
              KxEngineText::CouldNotRead(QStringLiteral("the package is damaged")));
    // Macros alone do not make a deck fail.
    EXPECT_EQ(ProbeMessage(Corpus("WithMacros.ppt")), QString());
    for (const char* deck : {"SampleShow.ppt", "WithLinks.ppt", "WithMacros.ppt"})
        EXPECT_GT(KxPackageProbe::Probe(Corpus(deck)).ExpectedSlides, 0) << deck;
    // A macro-enabled package is counted like any other package.
    EXPECT_EQ(KxPackageProbe::Probe(Corpus("SimpleMacro.pptm")).ExpectedSlides, 1);
}

TEST(LinkAddress, ShownAsAUserWroteItAndBack)
{
    const QString folder = QStringLiteral("/decks/q3");
    struct TCase {
        QString Url;
        QString Shown;
    };
    // A file URL inside the deck's folder is shown relative, with %20 decoded and the #fragment
    // dropped. One outside the folder is shown as its absolute path, and web addresses are kept
    // whole. A fragment-only link shows nothing.
    const std::vector<TCase> shown = {
        {QStringLiteral("file:///decks/q3/other.pptx"), QStringLiteral("other.pptx")},
        {QStringLiteral("file:///decks/q3/sub/my%20deck.pptx#Slide 2"),
         QStringLiteral("sub/my deck.pptx")},
        {QStringLiteral("file:///srv/share/other.pptx"), QStringLiteral("/srv/share/other.pptx")},
        // How the office reads a relative link of a 97-2003 deck.
        {QStringLiteral("file:///other.ppt"), QStringLiteral("other.ppt")},
        // And of one that climbs out of the deck's folder.
        {QStringLiteral("file:///../../up%20there/other.ppt#4"),
         QStringLiteral("../../up there/other.ppt")},
        {QStringLiteral("https://example.org/a.pptx"),
         QStringLiteral("https://example.org/a.pptx")},
        {QStringLiteral("#Slide 3"), QString()},
    };
    for (const TCase& c : shown)
        EXPECT_EQ(KxLinkAddress::Display(c.Url, folder), c.Shown) << c.Url.toStdString();

    // The relative path is joined to the folder, its space encoded as %20, and the slide appended
    // after "#" as written.
    EXPECT_EQ(
        KxLinkAddress::ToUrl(QStringLiteral("sub/my deck.ppt"), QStringLiteral("Slide 2"), folder),
        QStringLiteral("file:///decks/q3/sub/my%20deck.ppt#Slide 2"));
    EXPECT_EQ(
        KxLinkAddress::ToUrl(QStringLiteral("../../up there/x.ppt"), QStringLiteral("2"), folder),
        QStringLiteral("file:///../../up%20there/x.ppt#2"));
    // An empty slide adds no "#".
    EXPECT_EQ(KxLinkAddress::ToUrl(QStringLiteral("/srv/x.ppt"), {}, folder),
              QStringLiteral("file:///srv/x.ppt"));
    EXPECT_EQ(KxLinkAddress::ToUrl(QStringLiteral("https://example.org/a.ppt"), {}, folder),
              QStringLiteral("https://example.org/a.ppt"));
}

TEST(LinkAddress, PackageTargetsStayRelativeToTheDeck)
{
    // The deck-relative target is decoded and its "#3" dropped. The empty second argument leaves
    // it relative.
    EXPECT_EQ(KxLinkAddress::DisplayTarget(QStringLiteral("my%20deck.pptx#3"), {}),
              QStringLiteral("my deck.pptx"));
    // The reverse direction encodes the space and appends the slide after "#".
    EXPECT_EQ(KxLinkAddress::ToTarget(QStringLiteral("my deck.ppt"), QStringLiteral("3")),
              QStringLiteral("my%20deck.ppt#3"));

    // A file URL under either folder becomes relative to that folder.
    const QStringList folders = {QStringLiteral("/out"), QStringLiteral("/decks")};
    struct TCase {
        QString Written;
        QString Kept;
    };
    const std::vector<TCase> cases = {
        {QStringLiteral("file:///out/appendix.pptx"), QStringLiteral("appendix.pptx")},
        {QStringLiteral("file:///decks/sub/a%20b.pptx#2"), QStringLiteral("sub/a%20b.pptx#2")},
        {QStringLiteral("file:///appendix.pptx"), QStringLiteral("appendix.pptx")},
        {QStringLiteral("file:///../../up%20there/x.pptx#2"),
         QStringLiteral("../../up%20there/x.pptx#2")},
        {QStringLiteral("file:///srv/share/x.pptx"), QStringLiteral("file:///srv/share/x.pptx")},
        {QStringLiteral("https://example.org/x"), QStringLiteral("https://example.org/x")},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(KxLinkAddress::RelativeTarget(c.Written, folders), c.Kept)
            << c.Written.toStdString();
}

TEST(PackageLinks, ReadsEverySlidesLinksAndWritesChangedTargets)
{
    // One list per slide, each holding that slide's links in order.
    const auto links = KxPackageLinks::Read(Sample("intro.pptx"));
    ASSERT_EQ(links.size(), 3);
    ASSERT_EQ(links[0].size(), 2);
    EXPECT_EQ(links[0][0].Target, QStringLiteral("appendix.pptx"));
    EXPECT_EQ(links[0][1].Target, QStringLiteral("https://example.org/corvo"));
    // The link in a table cell.
    ASSERT_EQ(links[1].size(), 1);
    EXPECT_EQ(links[1][0].Target, QStringLiteral("appendix.pptx"));

    KxTest::TempDir dir;
    const QString copy = dir.File("copy.pptx");
    // Only the first link of the first slide is retargeted; the three checks after the read show
    // the other links stay as they were.
    KxPackageLinks::WriteCopy(
        Sample("intro.pptx"), copy,
        {{links[0][0].RelsPart, {{links[0][0].RelId, QStringLiteral("appendix.ppt")}}}});
    const auto changed = KxPackageLinks::Read(copy);
    ASSERT_EQ(changed.size(), 3);
    EXPECT_EQ(changed[0][0].Target, QStringLiteral("appendix.ppt"));
    EXPECT_EQ(changed[0][1].Target, QStringLiteral("https://example.org/corvo"));
    EXPECT_EQ(changed[1][0].Target, QStringLiteral("appendix.pptx"));
    // The copy is still a sound package with every slide.
    EXPECT_EQ(KxPackageProbe::Probe(copy).ExpectedSlides, 3);
}
