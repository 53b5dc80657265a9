// The record structure of 97-2003 decks, checked before the office sees them: a deck with a
// damaged record fails with its reason instead of loading with slides or text missing.

#include "kxPptRecords.h"
#include "kxCompoundFile.h"
#include "kxEngineTestSupport.h"
#include "kxEngineText.h"
#include "kxError.h"
#include "kxPackageProbe.h"
#include "kxPptContent.h"

#include <QtEndian>

#include <functional>

using namespace KxEngineTest;

namespace {
// Returns an empty string when Probe succeeds and the EKxError message otherwise, so each case
// compares a single string for both outcomes.
QString ProbeMessage(const QString& path)
{
    try {
        KxPackageProbe::Probe(path);
        return {};
    } catch (const EKxError& e) {
        return e.message();
    }
}

// Overwrites 4 bytes at offset at with v in little-endian order; the array must already hold at+4
// bytes.
void Put32(QByteArray& b, qsizetype at, quint32 v)
{
    qToLittleEndian(v, b.data() + at);
}

// The deck's two streams, to be changed by a case and written into a copy of the deck.
struct TStreams {
    // Parsed from the undamaged file; the changes use it only to locate records, while they edit
    // the two copies below.
    TkxPptDocument Doc;
    QByteArray Stream;
    QByteArray User;
};

struct TDamageCase {
    const char* Name;
    std::function<void(TStreams&)> Change;
    // May hold the placeholders %1, %2 and %3, which the test replaces with the deck's own
    // numbers.
    QString Detail;
};

// Reads the source, applies change to copies of both streams, and writes them into dir as
// damaged.ppt. The name is fixed, so each case needs its own dir.
QString DamagedCopy(const KxTest::TempDir& dir, const QString& source,
                    const std::function<void(TStreams&)>& change)
{
    const TkxCompoundFile file(source);
    TStreams s{TkxPptDocument::Read(file), {}, {}};
    s.Stream = s.Doc.Stream;
    s.User = s.Doc.CurrentUser;
    change(s);
    const QString path = dir.File("damaged.ppt");
    file.WriteCopy(path, {{QStringLiteral("PowerPoint Document"), s.Stream},
                          {QStringLiteral("Current User"), s.User}});
    return path;
}

qsizetype FirstSlide(const TStreams& s)
{
    // The offset of the persist object behind the first slide id; the deck must have at least one
    // slide.
    return s.Doc.Object(s.Doc.SlideIds.first()).Offset;
}
} // namespace

TEST(PptRecords, DamagedRecordsFailTheDeckWithTheirReason)
{
    const std::vector<TDamageCase> cases = {
        {"slide record length of 0xFFFFFFFF",
         [](TStreams& s) { Put32(s.Stream, FirstSlide(s) + 4, 0xFFFFFFFF); },
         QStringLiteral("the persist object %1 lies outside the stream")},
        {"first record of the document as long as the document",
         [](TStreams& s) { Put32(s.Stream, s.Doc.Document.Body() + 4, s.Doc.Document.Length); },
         QStringLiteral("a record at byte %2 runs past its parent")},
        {"current edit beyond the stream",
         [](TStreams& s) { Put32(s.User, 16, quint32(s.Stream.size() + 100)); },
         QStringLiteral("the user edit at byte %3 is missing")},
        {"user edit that names itself as the one before",
         [](TStreams& s) { Put32(s.Stream, s.Doc.EditOffset + 8 + 8, quint32(s.Doc.EditOffset)); },
         QStringLiteral("the user edits loop")},
        {"slide list naming a persist object that does not exist",
         [](TStreams& s) {
             const auto list = s.Doc.Child(s.Doc.Document, KxPptType::SlideListWithText, 0).value();
             for (const TkxPptRecord& r : s.Doc.Children(list))
                 if (r.Type == KxPptType::SlidePersistAtom) {
                     // Overwrites the first SlidePersistAtom's body start with 0xFFFFF, which the
                     // expected message shows as 1048575.
                     Put32(s.Stream, r.Body(), 0xFFFFF);
                     break;
                 }
         },
         QStringLiteral("the persist object 1048575 is missing")},
        {"current user record of another kind", [](TStreams& s) { s.User[2] = 0x11; },
         QStringLiteral("the current user record is missing")},
    };
    // A deck that is not present is skipped, so the test still passes without the corpus.
    for (const QString& deck : {Sample("intro.ppt"), Corpus("SampleShow.ppt")}) {
        if (!KxTest::Exists(deck))
            continue;
        const TkxCompoundFile file(deck);
        const TkxPptDocument doc = TkxPptDocument::Read(file);
        // The offset of the document's first child record, which fills %2 and is the record the
        // second case damages.
        const qsizetype firstChild = doc.Document.Body();
        for (const TDamageCase& c : cases) {
            // A fresh folder per case keeps one case from reading another case's copy.
            KxTest::TempDir dir;
            // The expected values come from the undamaged deck. For example, %3 is the stream size
            // plus 100, the same value the third case writes into the current user stream.
            const QString expected = KxEngineText::Damaged(
                QString(c.Detail)
                    .replace(QStringLiteral("%1"), QString::number(doc.SlideIds.first()))
                    .replace(QStringLiteral("%2"), QString::number(firstChild))
                    .replace(QStringLiteral("%3"), QString::number(doc.Stream.size() + 100)));
            EXPECT_EQ(ProbeMessage(DamagedCopy(dir, deck, c.Change)), expected)
                << c.Name << " in " << deck.toStdString();
        }
    }
}

TEST(PptRecords, AnUnchangedCopyStillPasses)
{
    KxTest::TempDir dir;
    // The change does nothing, so only the round trip through WriteCopy is tested: the copy must
    // probe clean with 4 slides.
    const QString copy = DamagedCopy(dir, Sample("notes.ppt"), [](TStreams&) {});
    EXPECT_EQ(ProbeMessage(copy), QString());
    EXPECT_EQ(KxPackageProbe::Probe(copy).ExpectedSlides, 4);
}

TEST(PptContent, RealDecksReadWithoutTheOffice)
{
    struct TCase {
        QString Path;
        int Slides;
        int Links;
        QString FirstText;
        QStringList Modules;
    };
    const std::vector<TCase> cases = {
        {Sample("intro.ppt"),
         3,
         3,
         QStringLiteral("Quarterly review Sales grew in every region See Details in the appendix "
                        "See Our web site"),
         {}},
        {Sample("notes.ppt"),
         4,
         0,
         QStringLiteral("Meeting notes Plain text only No links in this deck"),
         {}},
        {Corpus("SampleShow.ppt"),
         2,
         0,
         QStringLiteral("Title of the first slide Subtitle of the first slide This bit is in "
                        "italic green"),
         {}},
        {Corpus("WithLinks.ppt"),
         2,
         // Four links, one of them on a notes page: the slides use three.
         3,
         QStringLiteral("I am the title of the first page This page has two links: "
                        "http://jakarta.apache.org/poi/ http://slashdot.org/ In addition, its "
                        "notes has one link"),
         {}},
        {Corpus("WithMacros.ppt"), 1, 0, QString(), {QStringLiteral("Module1")}},
    };
    for (const TCase& c : cases) {
        if (!KxTest::Exists(c.Path))
            continue;
        const TkxDeckContent content = ReadPptContent(c.Path);
        EXPECT_EQ(content.SlideCount, c.Slides) << c.Path.toStdString();
        // Stops the case on a count mismatch before first() is called on the list.
        ASSERT_EQ(content.SlideTexts.size(), c.Slides) << c.Path.toStdString();
        EXPECT_EQ(content.SlideTexts.first(), c.FirstText) << c.Path.toStdString();
        EXPECT_EQ(content.HyperlinkCount, c.Links) << c.Path.toStdString();
        EXPECT_EQ(content.MacroModules.keys(), c.Modules) << c.Path.toStdString();
        // Each listed macro module must carry some bytes.
        for (const QByteArray& module : content.MacroModules)
            EXPECT_GT(module.size(), 0);
    }
    // A pptx file is not a 97-2003 deck, so the reader must raise instead of returning empty
    // content.
    EXPECT_THROW(ReadPptContent(Sample("intro.pptx")), EKxError);
}
