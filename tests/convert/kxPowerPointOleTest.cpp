// The automation side of a convertor (starting the server, version, opening, links, macros) and
// the runs of the external converters, each on its own.

#include "kxRoutesFixture.h"

#include "kxError.h"

using KxFake::FakePowerPoint;
using namespace KxRoutes;

namespace {

// Each test gets a fresh batch and a fresh automation object on it, with count 1 and an empty node
// event.
class PowerPointOleTest : public RoutesTest {
protected:
    void SetUp() override
    {
        RoutesTest::SetUp();
        Batch = std::make_shared<TkxBatch>();
        Ole = std::make_shared<TkxPowerPointOle>(Batch, 1, TkxNodeEvent{});
    }
    void TearDown() override
    {
        // The object is dropped before the base TearDown uninstalls the fake server and the
        // project, so it ends while both are still in place.
        Ole.reset();
        RoutesTest::TearDown();
    }

    std::shared_ptr<TkxPowerPointOle> Ole;
};

// Version picks the fake server's script, VersionFails makes reading the version fail, and
// AppVersion and Journal are what StartApp must leave behind: the version read and the server
// calls in order.
struct StartCase {
    const char* Name;
    int Version;
    bool VersionFails;
    int32_t AppVersion;
    QStringList Journal;
};

class StartApp : public PowerPointOleTest, public ::testing::WithParamInterface<StartCase> {};

// The first block stops at its failing step; the later blocks are tried anyway.
TEST_P(StartApp, PreparesTheServerInIndependentBlocks)
{
    const StartCase& c = GetParam();
    KxFake::PowerPointScript script = KxFake::ScriptForVersion(c.Version);
    script.VersionFails = c.VersionFails;
    FakePowerPoint::Install(script);
    // Matches the "Put FileTimeout=45" entry the journals below expect.
    SetOption(KxOpt::FileTimeout, QStringLiteral("45"));

    ASSERT_NO_THROW(Ole->StartApp());

    EXPECT_TRUE(Ole->App.IsObject());
    EXPECT_EQ(Ole->AppVersion, c.AppVersion);
    // The journal is compared whole and in order, so a call that is missing, added or moved fails
    // the case.
    EXPECT_EQ(FakePowerPoint::Journal(), c.Journal);
}

const QString Create = QStringLiteral("Create");
const QString GetVersion = QStringLiteral("Get Version");
const QString Visible = QStringLiteral("Put Visible=True");
const QString Minimized = QStringLiteral("Put WindowState=2");
const QString NoAlerts = QStringLiteral("Put DisplayAlerts=1");
// Each constant is one journal entry as the fake server records it.
const QString Timeout = QStringLiteral("Put FileTimeout=45");

// Version 16 gets every step and version 11 gets all but the timeout. With an unreadable version,
// AppVersion stays 0 and Visible and Minimized are skipped, but alerts and timeout still go out,
// so one failed block holds back no other.
INSTANTIATE_TEST_SUITE_P(
    Servers, StartApp,
    ::testing::Values(
        StartCase{
            "Current", 16, false, 16, {Create, GetVersion, Visible, Minimized, NoAlerts, Timeout}},
        StartCase{
            "WithoutTimeLimit", 11, false, 11, {Create, GetVersion, Visible, Minimized, NoAlerts}},
        StartCase{"VersionUnreadable", 16, true, 0, {Create, GetVersion, NoAlerts, Timeout}}),
    [](const auto& info) { return std::string(info.param.Name); });

// A second StartApp that fails to create a server must leave the first start's server and version
// untouched.
TEST_F(PowerPointOleTest, FailedCreationKeepsTheServerAndVersionItHad)
{
    FakePowerPoint::Install(KxFake::ScriptForVersion(11));
    Ole->StartApp();
    KxFake::PowerPointScript broken = KxFake::ScriptForVersion(16);
    broken.CreateError = QStringLiteral("Server busy");
    FakePowerPoint::Install(broken);

    try {
        Ole->StartApp();
        FAIL() << "creation failure not raised";
    } catch (const EKxError& e) {
        // The failure text carries the server's own message followed by the ProgID it tried.
        EXPECT_EQ(e.message(), QStringLiteral("Server busy, ProgID: \"PowerPoint.Application\""));
    }
    EXPECT_EQ(Ole->AppVersion, 11);
    EXPECT_TRUE(Ole->App.IsObject());
}

// No fake is installed and the real engine plugin path points nowhere, so creation fails.
TEST_F(PowerPointOleTest, NoServerAtAllLeavesVersionZero)
{
    EXPECT_THROW(Ole->StartApp(), EKxError);
    EXPECT_EQ(Ole->AppVersion, 0);
    EXPECT_FALSE(Ole->App.IsObject());
}

// Text versions give their major part ("16.0" to 16), numbers give theirs (15.0 to 15, 160 to 16),
// and anything unreadable gives 0 rather than a failure.
TEST(VersionNumber, TakesTheMajorVersionOnEitherRoad)
{
    const std::pair<TkxVariant, int32_t> cases[] = {
        {TkxVariant(QStringLiteral("16.0")), 16},
        {TkxVariant(QStringLiteral("11.0")), 11},
        {TkxVariant(QStringLiteral("9.0")), 9},
        {TkxVariant(int32_t(12)), 12},
        {TkxVariant(15.0), 15},
        {TkxVariant(int32_t(160)), 16},
        // Not a number: the text road, without its first dot.
        {TkxVariant(QStringLiteral("16.0.1")), 0},
        {TkxVariant(QStringLiteral("1.60x")), 0},
        {TkxVariant(QStringLiteral("beta")), 0},
        {TkxVariant(), 0},
    };
    // The value's text is printed with a failure, as the variants themselves have no printer.
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(TkxPowerPointOle::VersionNumber(value), expected) << value.ToText().toStdString();
}

// While one presentation is open, another open is ignored, and a close with nothing open does
// nothing. So the journal holds two opens, both not read-only, one close, and the second deck is
// the only one open at the end.
TEST_F(PowerPointOleTest, OpenPresentationKeepsTheFirstUntilClosed)
{
    FakePowerPoint::Install(KxFake::ScriptForVersion(16));
    const QString first = MakeSource(QStringLiteral("first.pptx"));
    const QString second = MakeSource(QStringLiteral("second.pptx"));

    Ole->OpenPresentation(first); // starts the server itself
    Ole->OpenPresentation(second);
    Ole->ClosePresentation();
    Ole->ClosePresentation();
    Ole->OpenPresentation(second);

    EXPECT_EQ(FakePowerPoint::JournalWith(QStringLiteral("Open ")),
              (QStringList{QStringLiteral("Open %1 ro=False").arg(first),
                           QStringLiteral("Open %1 ro=False").arg(second)}));
    EXPECT_EQ(FakePowerPoint::JournalWith(QStringLiteral("Close ")).size(), 1);
    EXPECT_EQ(FakePowerPoint::OpenPresentations(), 1);
}

// Only version 16 with an open deck asks the deck. A failing query, a closed deck or an older
// server all answer true, the cautious answer. The false answer comes only from a deck that was
// asked and has no macros.
TEST_F(PowerPointOleTest, HasMacrosAsksOnlyACurrentServer)
{
    struct Case {
        int Version;
        bool Open;
        bool DeckHasMacros;
        bool QueryFails;
        bool Expected;
        bool Asked;
    };
    const Case cases[] = {
        {16, true, true, false, true, true},   {16, true, false, false, false, true},
        {16, true, false, true, true, true},   {16, false, false, false, true, false},
        {11, true, false, false, true, false}, {9, true, false, false, true, false},
    };
    const QString source = MakeSource(QStringLiteral("deck.ppt"));
    for (const Case& c : cases) {
        KxFake::PowerPointScript script = KxFake::ScriptForVersion(c.Version);
        // The deck entry sets macro presence and query failure, with no slides.
        script.Decks[QStringLiteral("deck.ppt")] = {c.DeckHasMacros, c.QueryFails, {}};
        FakePowerPoint::Install(script);
        // A fresh object per case, so no open deck or server carries over from the case before.
        auto ole = std::make_shared<TkxPowerPointOle>(Batch, 1, TkxNodeEvent{});
        ole->StartApp();
        if (c.Open)
            ole->OpenPresentation(source);

        EXPECT_EQ(ole->HasMacros(), c.Expected) << "version " << c.Version;
        EXPECT_EQ(FakePowerPoint::JournalHas(QStringLiteral("Get HasVBProject")), c.Asked);
        // Also called for the case that never opened a deck, so closing with nothing open must be
        // tolerated.
        ole->ClosePresentation();
    }
}

TEST_F(PowerPointOleTest, AppPathNamesTheProgramFileInTheServersFolder)
{
    FakePowerPoint::Install(KxFake::ScriptForVersion(16));
    Ole->StartApp();
    // The path is the server's program folder from the fake script, plus the program file name.
    EXPECT_EQ(Ole->GetAppPath(), QStringLiteral("/opt/fake-office/program/POWERPNT.EXE"));
}

TEST_F(PowerPointOleTest, EndingLetsTheServerGoWithQuit)
{
    FakePowerPoint::Install(KxFake::ScriptForVersion(16));
    Ole->StartApp();
    // Dropping the only reference ends the object, and that alone must quit the server and release
    // it.
    Ole.reset();
    EXPECT_EQ(FakePowerPoint::Journal().last(), QStringLiteral("Quit"));
    EXPECT_EQ(FakePowerPoint::LiveApplications(), 0);
}

// Open installs a version-16 script whose talk.pptx slides hold the given links, then opens that
// deck; Reads and Writes pick the address reads and writes out of the journal.
class RetargetLinks : public PowerPointOleTest {
protected:
    void Open(std::vector<std::vector<KxFake::Link>> slides)
    {
        KxFake::PowerPointScript script = KxFake::ScriptForVersion(16);
        script.Decks[QStringLiteral("talk.pptx")].Slides = std::move(slides);
        FakePowerPoint::Install(script);
        Ole->OpenPresentation(MakeSource(QStringLiteral("talk.pptx")));
    }
    static QStringList Reads()
    {
        return FakePowerPoint::JournalWith(QStringLiteral("Get Address"));
    }
    static QStringList Writes()
    {
        return FakePowerPoint::JournalWith(QStringLiteral("Put Address"));
    }
};

// Six links are read, the empty one too, but only names ending in exactly ".pptx" change:
// "OTHER.PPTX" and "notes.Pptx" differ in case, and "backup.pptx.bak" does not end in the
// extension.
TEST_F(RetargetLinks, RewritesOnlyExactCaseMatchesOfTheSourceExtension)
{
    SetOption(KxOpt::ConvertLinks, QStringLiteral("True"));
    Open({{{QStringLiteral("other.pptx")}, {QStringLiteral("OTHER.PPTX")}},
          {{QStringLiteral("backup.pptx.bak")}, {QStringLiteral("https://host/talk.pptx")}},
          {{QStringLiteral("notes.Pptx")}, {QString()}}});

    Ole->RetargetLinks(QStringLiteral(".pptx"), QStringLiteral(".ppt"));

    EXPECT_EQ(Reads().size(), 6);
    EXPECT_EQ(Writes(),
              (QStringList{
                  QStringLiteral("Put Address other.pptx -> other.ppt"),
                  QStringLiteral("Put Address https://host/talk.pptx -> https://host/talk.ppt")}));
}

TEST_F(RetargetLinks, DoesNothingUnlessAsked)
{
    // ConvertLinks is left unset, so not even one address may be read.
    Open({{{QStringLiteral("other.pptx")}}});
    Ole->RetargetLinks(QStringLiteral(".pptx"), QStringLiteral(".ppt"));
    EXPECT_TRUE(Reads().isEmpty());
}

TEST_F(RetargetLinks, AnUnreadableLinkEndsTheRewritingKeepingEarlierChanges)
{
    SetOption(KxOpt::ConvertLinks, QStringLiteral("True"));
    // The true flag makes "broken.pptx" unreadable; reading stops there, so "b.pptx" on the same
    // slide and "c.pptx" after it stay as they are, while the earlier change to "a.pptx" is kept
    // and nothing is thrown.
    Open({{{QStringLiteral("a.pptx")}},
          {{QStringLiteral("broken.pptx"), true}, {QStringLiteral("b.pptx")}},
          {{QStringLiteral("c.pptx")}}});

    EXPECT_NO_THROW(Ole->RetargetLinks(QStringLiteral(".pptx"), QStringLiteral(".ppt")));

    EXPECT_EQ(Writes(), QStringList{QStringLiteral("Put Address a.pptx -> a.ppt")});
}

// A source without an extension would otherwise "match" every link without one and give web
// pages a presentation's extension.
TEST_F(RetargetLinks, ASourceWithoutExtensionRewritesNothing)
{
    SetOption(KxOpt::ConvertLinks, QStringLiteral("True"));
    Open({{{QStringLiteral("https://example.org/page")}, {QStringLiteral("README")}}});
    // An empty source extension with a real target extension: neither an extensionless URL nor
    // "README" may be rewritten.
    Ole->RetargetLinks(QString(), QStringLiteral(".pptx"));
    EXPECT_TRUE(Writes().isEmpty());
}

// SetUp clears MocPath, so no converter is known and RunMoc must fail before the target file's
// earlier bytes are touched.
TEST_F(PowerPointOleTest, CompatibilityConverterMissingFailsBeforeTouchingTheTarget)
{
    const QString target = Out + QStringLiteral("a.ppt");
    KxTest::WriteBytes(target, "earlier");
    try {
        TkxPowerPointOle::RunMoc(MakeSource(QStringLiteral("a.pptx")), target);
        FAIL() << "no failure without a converter";
    } catch (const EKxError& e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("Mocnv Failed! Have you installed the software completely?"));
    }
    EXPECT_EQ(KxTest::ReadBytes(target), "earlier");
}

TEST_F(PowerPointOleTest, ExternalRunsNameTheirOwnFailures)
{
    // With behaviour "none" both fakes start but write nothing, and each run must fail with its
    // own tool's message.
    InstallMoc("none");
    InstallTovex("none");
    const QString source = MakeSource(QStringLiteral("a.pptx"));
    const QString target = Out + QStringLiteral("a.ppt");
    try {
        TkxPowerPointOle::RunMoc(source, target);
        FAIL();
    } catch (const EKxError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Convert Failed!"));
    }
    try {
        TkxPowerPointOle::RunTovex(source, target);
        FAIL();
    } catch (const EKxError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Cnv2x Failed! Did you install .NET 2.0?"));
    }
    // Two recorded starts show the failures came from runs that did happen, not from tools that
    // were never found.
    EXPECT_EQ(ConverterRuns().size(), 2u);
}

// Start-up finds the compatibility converter in the registry stand-in and puts a copy of the
// program's own Moc0.exe where the registered one lives.
struct RegistryCase {
    const char* Name;
    const char* Line;    // nullptr: no registry file; "%D" stands for the office folder
    const char* MocPath; // expected, "%D" as above
    // Whether an executable Moc0.exe must appear in the office folder.
    bool CopyExpected;
};

class PrepareCompatibilityConverterTest : public RoutesTest,
                                          public ::testing::WithParamInterface<RegistryCase> {};

TEST_P(PrepareCompatibilityConverterTest, DerivesMocPathAndCopiesWithoutOverwriting)
{
    const RegistryCase& c = GetParam();
    // The office folder name holds a space, so the unquoted command path must be taken up to the
    // program name, not up to the first space.
    const QString office = Tmp.Path() + QStringLiteral("office 12");
    QDir().mkpath(office);
    // The program's own Moc0.exe, which start-up copies next to the registered converter.
    InstallFake(::App->AppDir + QStringLiteral("Moc0.exe"));
    const auto expand = [&](const char* text) {
        return QString::fromUtf8(text).replace(QStringLiteral("%D"), office);
    };
    // An unrelated Excel line comes first, so the lookup must pick the Word "Save As" line out of
    // several.
    if (c.Line)
        KxTest::WriteBytes(
            ::App->AppDir + QStringLiteral("registry"),
            (QStringLiteral("HKEY_CLASSES_ROOT\\Excel.Sheet.12\\shell\\Open\\command=x\r\n") +
             expand(c.Line) + QStringLiteral("\r\n"))
                .toUtf8());

    PrepareCompatibilityConverter(::App->AppDir);

    EXPECT_EQ(MocPath, expand(c.MocPath));
    // Executable, not just present, since the copy must be runnable as the converter.
    EXPECT_EQ(QFileInfo(office + QStringLiteral("/Moc0.exe")).isExecutable(), c.CopyExpected);
}

// The registry line that names the registered converter, in the case used by the cases below.
const char* const Key = "HKEY_CLASSES_ROOT\\Word.Document.12\\shell\\Save As\\command=";

// clang-format off
INSTANTIATE_TEST_SUITE_P(Registry, PrepareCompatibilityConverterTest, ::testing::Values(
    RegistryCase{"Registered",       "HKEY_CLASSES_ROOT\\Word.Document.12\\shell\\Save As\\command=%D/Moc.exe -f \"%1\"", "%D/Moc0.exe", true},
    RegistryCase{"KeyInOtherCase",   "hkey_classes_root\\word.document.12\\SHELL\\Save As\\command=%D/Moc.exe -f \"%1\"", "%D/Moc0.exe", true},
    RegistryCase{"WithoutArguments", "HKEY_CLASSES_ROOT\\Word.Document.12\\shell\\Save As\\command=%D/Moc.exe",          "%D/Moc0.exe", true},
    RegistryCase{"OtherProgramName", "HKEY_CLASSES_ROOT\\Word.Document.12\\shell\\Save As\\command=%D/moc.exe -f \"%1\"", "%D/moc.exe",  false},
    RegistryCase{"Quoted",           "HKEY_CLASSES_ROOT\\Word.Document.12\\shell\\Save As\\command=\"%D/Moc.exe\" -f \"%1\"", "\"%D/Moc0.exe\"", false},
    RegistryCase{"EmptyValue",       "HKEY_CLASSES_ROOT\\Word.Document.12\\shell\\Save As\\command=",                     "",            false},
    RegistryCase{"NoLine",           "HKEY_CLASSES_ROOT\\Word.Document.8\\shell\\Save As\\command=%D/Moc.exe",          "",            false},
    RegistryCase{"NoRegistry",       nullptr,                                                                            "",            false}),
    [](const auto& info) { return std::string(info.param.Name); });
// clang-format on

TEST_F(RoutesTest, PrepareCompatibilityConverterNeverReplacesAnExistingCopy)
{
    // The trailing slash lets the program names be appended directly.
    const QString office = Tmp.Path() + QStringLiteral("office/");
    KxTest::WriteBytes(office + QStringLiteral("Moc0.exe"), "the copy already there");
    InstallFake(::App->AppDir + QStringLiteral("Moc0.exe"));
    KxTest::WriteBytes(
        ::App->AppDir + QStringLiteral("registry"),
        (QString::fromUtf8(Key) + office + QStringLiteral("Moc.exe -f \"%1\"")).toUtf8());

    PrepareCompatibilityConverter(::App->AppDir);

    // The registered line still gives MocPath as the Moc0.exe beside it.
    EXPECT_EQ(MocPath, office + QStringLiteral("Moc0.exe"));
    // The copy already in place keeps its bytes; the program's own Moc0.exe is not copied over it.
    EXPECT_EQ(KxTest::ReadBytes(MocPath), "the copy already there");
}

} // namespace
