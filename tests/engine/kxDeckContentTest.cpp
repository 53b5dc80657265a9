// What a deck holds, read from its package, and what a converted copy lost. No office needed.

#include "kxDeckComparison.h"
#include "kxEngineTestSupport.h"
#include "kxEngineText.h"
#include "kxError.h"
#include "kxPackageContent.h"

using namespace KxEngineTest;

namespace {
// Opens a slide with the a, r, p and mc prefixes declared, and leaves the shape tree open so that
// fragments can follow before SlideTail closes it.
const QByteArray SlideHead =
    "<?xml version=\"1.0\"?><p:sld xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/"
    "main\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" "
    "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"><p:cSld><p:spTree>";
const QByteArray SlideTail = "</p:spTree></p:cSld></p:sld>";

QByteArray Shape(const QByteArray& paragraphs)
{
    return "<p:sp><p:txBody>" + paragraphs + "</p:txBody></p:sp>";
}

// A picture refers to its image only by a relationship id, which is resolved through the slide's
// relationships part.
QByteArray Picture(const char* id)
{
    return QByteArray("<p:pic><p:blipFill><a:blip r:embed=\"") + id + "\"/></p:blipFill></p:pic>";
}

// Image relationships i1 and i2 both target presProps.xml, and i3 targets viewProps.xml, which
// lets one slide show the same image referenced twice. h1 is the external link the runs use.
const QByteArray SlideRels =
    "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/"
    "2006/relationships\"><Relationship Id=\"rL\" Type=\"http://schemas.openxmlformats.org/"
    "officeDocument/2006/relationships/slideLayout\" Target=\"../slideLayouts/slideLayout1.xml\"/>"
    "<Relationship Id=\"i1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
    "relationships/image\" Target=\"../presProps.xml\"/><Relationship Id=\"i2\" Type=\"http://"
    "schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
    "Target=\"../presProps.xml\"/><Relationship Id=\"i3\" Type=\"http://schemas."
    "openxmlformats.org/officeDocument/2006/relationships/image\" Target=\"../viewProps.xml\"/>"
    "<Relationship Id=\"h1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
    "relationships/hyperlink\" Target=\"https://example.org/\" TargetMode=\"External\"/>"
    "</Relationships>";

// Builds content directly, without a package. SlideCount follows the number of texts, and each
// macro module gets the body "x", because comparison works from the module names.
TkxDeckContent Deck(const QStringList& texts, int pictures = 0, int links = 0,
                    const QStringList& modules = {})
{
    TkxDeckContent content;
    content.SlideCount = int(texts.size());
    content.SlideTexts = texts;
    content.PictureCount = pictures;
    content.HyperlinkCount = links;
    for (const QString& m : modules)
        content.MacroModules.insert(m, "x");
    return content;
}
} // namespace

TEST(DeckContent, ReadsSlidesTextLinksOfASample)
{
    const TkxDeckContent intro = ReadPackageContent(Sample("intro.pptx"));
    EXPECT_EQ(intro.SlideCount, 3);
    ASSERT_EQ(intro.SlideTexts.size(), 3);
    // Runs and paragraphs are joined with single spaces into one string per slide.
    EXPECT_EQ(intro.SlideTexts[0].toStdString(), "Quarterly review Sales grew in every region See "
                                                 "Details in the appendix See Our web site");
    EXPECT_EQ(intro.SlideTexts[1].toStdString(), "Figures Region Growth North the appendix");
    EXPECT_EQ(intro.HyperlinkCount, 3);
    EXPECT_EQ(intro.PictureCount, 0);
    EXPECT_TRUE(intro.MacroModules.isEmpty());
}

TEST(DeckContent, FieldsFallbacksAndRepeatedPicturesCountOnce)
{
    KxTest::TempDir dir;
    // The slide has a line break inside a paragraph, a slide-number field, two runs linked to h1,
    // an alternate-content block whose choice and fallback repeat the text "math", and pictures
    // i1, i2 and i1 again.
    const QByteArray slide =
        SlideHead +
        Shape("<a:p><a:r><a:t>Line</a:t></a:r><a:br/><a:r><a:t>two</a:t></a:r></a:p>"
              "<a:p><a:fld type=\"slidenum\"><a:t>3</a:t></a:fld><a:r><a:t>end</a:t>"
              "<a:rPr><a:hlinkClick r:id=\"h1\"/></a:rPr></a:r>"
              "<a:r><a:rPr><a:hlinkClick r:id=\"h1\"/></a:rPr><a:t>!</a:t></a:r></a:p>") +
        "<mc:AlternateContent><mc:Choice Requires=\"x\">" +
        Shape("<a:p><a:r><a:t>math</a:t>"
              "</a:r></a:p>") +
        "</mc:Choice><mc:Fallback>" + Shape("<a:p><a:r><a:t>math</a:t></a:r></a:p>") +
        Picture("i3") + "</mc:Fallback></mc:AlternateContent>" + Picture("i1") + Picture("i2") +
        Picture("i1") + SlideTail;
    // The sample's slide 3 and its relationships are replaced by the crafted ones, so the slide
    // count stays at 3.
    const QString path =
        PackageWith(dir, "crafted.pptx", "intro.pptx",
                    {{QStringLiteral("ppt/slides/slide3.xml"), slide},
                     {QStringLiteral("ppt/slides/_rels/slide3.xml.rels"), SlideRels}});
    const TkxDeckContent content = ReadPackageContent(path);
    ASSERT_EQ(content.SlideCount, 3);
    // The break becomes a space, the field's "3" is left out, "end" and "!" join because they sit
    // in the same paragraph, and "math" appears only once, although both branches hold it.
    EXPECT_EQ(content.SlideTexts[2].toStdString(), "Line two end! math");
    // i1 and i2 name the same part; i3 is only in the fallback.
    EXPECT_EQ(content.PictureCount, 1);
    EXPECT_EQ(content.HyperlinkCount, 4);
}

TEST(DeckContent, DamagedAndForeignFilesAreRefusedWithTheirText)
{
    KxTest::TempDir dir;
    KxTest::WriteBytes(dir.File("text.pptx"), "not a deck");
    EXPECT_THROW(ReadPackageContent(dir.File("text.pptx")), EKxError);
    // The sample in the older binary format is also refused by the package reader.
    EXPECT_THROW(ReadPackageContent(Sample("intro.ppt")), EKxError);
    const QString broken =
        PackageWith(dir, "broken.pptx", "intro.pptx",
                    {{QStringLiteral("ppt/slides/slide2.xml"), QByteArray("<p:sld><p:cSld>")}});
    try {
        ReadPackageContent(broken);
        ADD_FAILURE() << "a damaged deck was read";
    } catch (const EKxError& e) {
        // The damaged part is named by its 1-based slide number, taken from slide2.xml.
        EXPECT_EQ(e.message(), KxEngineText::CouldNotRead(QStringLiteral("slide 2 is damaged")));
    }
}

TEST(DeckContent, TheMacroModulesOfAMacroEnabledDeck)
{
    if (!KxTest::Exists(Corpus("README.md")))
        GTEST_SKIP() << "no corpus at " << CORVO_CORPUS_DIR;
    const TkxDeckContent deck = ReadPackageContent(Corpus("SimpleMacro.pptm"));
    EXPECT_EQ(deck.SlideCount, 1);
    EXPECT_FALSE(deck.MacroModules.isEmpty());
    // Each module must carry a body, not just a name.
    for (auto it = deck.MacroModules.cbegin(); it != deck.MacroModules.cend(); ++it)
        EXPECT_FALSE(it.value().isEmpty()) << it.key().toStdString();
    EXPECT_TRUE(ReadPackageContent(Corpus("SampleShow.pptx")).MacroModules.isEmpty());
}

TEST(DeckComparison, SaysWhatTheTargetLostAndForgivesWhatAFaithfulCopyChanges)
{
    // The source has a bullet, punctuation, accented, CJK and full-width text, and an empty third
    // slide, against which each case changes one thing.
    const TkxDeckContent source =
        Deck({QStringLiteral("Quarterly review \u2022 Sales grew: 12 % in every region"),
              QStringLiteral("caf\u00e9 \u65e5\u672c\u8a9e \uff21\uff22\uff11"), QString()},
             2, 3, {QStringLiteral("Module1"), QStringLiteral("Sheet")});
    struct TCase {
        const char* Name;
        TkxDeckContent Target;
        const char* Expected;
    };
    const std::vector<TCase> cases = {
        {"the same", source, ""},
        {"breaks, bullets, case, order and extra text",
         Deck({QStringLiteral("1. in every region\vQUARTERLY\tREVIEW - Sales grew 12%"),
               QStringLiteral("CAFE\u0301 \u65e5\u672c \u8a9e ab1"), QStringLiteral("Slide 3")},
              3, 4, {QStringLiteral("module1"), QStringLiteral("Sheet")}),
         ""},
        {"a slide short",
         Deck({source.SlideTexts[0], source.SlideTexts[1]}, 2, 3,
              {QStringLiteral("Module1"), QStringLiteral("Sheet")}),
         "the target has 2 of 3 slides"},
        {"no macro project", Deck(source.SlideTexts, 2, 3),
         "the macro project was not carried over"},
        {"one module short", Deck(source.SlideTexts, 2, 3, {QStringLiteral("Module1")}),
         "the macro module Sheet was not carried over"},
        {"a slide without its text",
         Deck({source.SlideTexts[0], QString(), QString()}, 2, 3,
              {QStringLiteral("Module1"), QStringLiteral("Sheet")}),
         "slide 2 lost its text"},
        {"a word gone",
         Deck({QStringLiteral("Quarterly review Sales grew 12 % in every"), source.SlideTexts[1],
               QString()},
              2, 3, {QStringLiteral("Module1"), QStringLiteral("Sheet")}),
         "slide 1 lost some of its text"},
        {"pictures",
         Deck(source.SlideTexts, 0, 3, {QStringLiteral("Module1"), QStringLiteral("Sheet")}),
         "2 pictures were lost"},
        {"a link",
         Deck(source.SlideTexts, 2, 2, {QStringLiteral("Module1"), QStringLiteral("Sheet")}),
         "a hyperlink was lost"},
    };
    // An empty result means that nothing was lost.
    for (const TCase& c : cases)
        EXPECT_EQ(WhatTheTargetLost(source, c.Target).toStdString(), c.Expected) << c.Name;
}
