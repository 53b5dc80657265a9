// Which route converts a file, and what the file's record says afterwards: every combination of
// server version, "PPT2003", "OldPPT" and "MacroEnabled" that picks a different route, with the
// automation failing or not and the external converters producing or not.

#include "kxRoutesFixture.h"

using KxFake::FakePowerPoint;
using namespace KxRoutes;

namespace {

// Used as a row's Version: Arrange still asks ScriptForVersion for this version, then adds
// CreateFailure as the create error, so the fake application cannot be started and such rows
// expect ServerCreated false.
constexpr int NoServer = 0;              // creating the application fails
// A null Moc or Tovex makes Arrange skip InstallMoc or InstallTovex, so that converter is absent
// for the row; any other text is handed to the fake as its behaviour, such as "write" or "none".
const char* const Missing = nullptr;     // converter not installed
// Result texts starting with "=" are codes that ExpectedResult turns into the full text; any other
// Result is compared with the node's record word for word.
const char* const AsTarget = "=target";  // the result is the target path
const char* const NoMoc = "=no-moc";     // the message naming the missing registry line
const char* const NoTovex = "=no-tovex"; // the message naming where tovex was looked for

// One table row: the server version, options, source deck and fake behaviours to arrange, followed
// by the outcome the node, the fake journal and the converter runs must show.
struct Route {
    const char* Name;
    int Version;
    bool Ppt2003;
    bool OldPpt;
    bool MacroEnabled;
    bool DeckHasMacros;
    // Name of the deck made in the input folder; it is also the key under which the fake script
    // records whether that deck has macros.
    const char* Source;
    // Null lets the fake open the deck; otherwise this text is the error the fake reports on open.
    const char* OpenError;
    const char* SaveAsError;
    const char* Moc;   // fake behaviour, or Missing
    const char* Tovex; // fake behaviour, or Missing
    // Expected:
    const char* Target; // file name in the target folder
    // Compared with the node's State; a row whose State equals TkxNode::Success takes the success
    // checks, any other the failure checks.
    int State;
    const char* Result;
    int SaveFormat; // format handed to "SaveAs", or 0 when it is never called
    // True expects exactly one run of Moc0, false expects none; TovexRuns works the same way for
    // tovex.
    bool MocRuns;
    bool TovexRuns;
    // Compared with whether the fake's journal holds a "Create" entry.
    bool ServerCreated;
};

// The error the fake gives on create; the record is expected to carry CreateMessage, which is this
// text followed by the ProgID.
const char* const CreateFailure = "Class not registered";
const char* const CreateMessage = "Class not registered, ProgID: \"PowerPoint.Application\"";
// Expected after the creation message when both converters run and write nothing, as in
// NoServerBothWriteNothing.
const char* const ToolMessage = "Cnv2x Failed! Did you install .NET 2.0?";
// Expected for the version 9 row whose Moc fake writes nothing.
const char* const TooOldThenMoc =
    "The presentation application (version 9) cannot convert this file; Convert Failed!";

// clang-format off
const Route Routes[] = {
    // name                          ver ppt03  old    macro  deckM  source    open        saveAs        moc      tovex    target       state result  fmt moc    tovex  created
    {"NewServerPptxToPpt",           16, false, false, false, false, "a.pptx", nullptr,    nullptr,      "write", "write", "a.ppt",      1, AsTarget,  1, false, false, true},
    {"NewServerPptmToPpt",           16, false, false, false, true,  "m.pptm", nullptr,    nullptr,      "write", "write", "m.ppt",      1, AsTarget,  1, false, false, true},
    {"NewServerPptToPptx",           16, false, false, false, false, "b.ppt",  nullptr,    nullptr,      "write", "write", "b.pptx",     1, AsTarget, 24, false, false, true},
    {"NewServerMacroDeckToPptm",     16, false, false, true,  true,  "b.ppt",  nullptr,    nullptr,      "write", "write", "b.pptm",     1, AsTarget, 25, false, false, true},
    {"NewServerPlainDeckToPptx",     16, false, false, true,  false, "b.ppt",  nullptr,    nullptr,      "write", "write", "b.pptx",     1, AsTarget, 24, false, false, true},
    {"NewServerOldPptGivesNewPpt",   16, false, true,  false, false, "b.ppt",  nullptr,    nullptr,      "write", "write", "b.new.ppt",  1, AsTarget,  1, false, false, true},
    {"NewServerSaveAsFailsAlone",    16, false, false, false, false, "a.pptx", nullptr,    "Disk full",  "write", "write", "a.ppt",      2, "Disk full", 1, false, false, true},
    {"NewServerOpenFailsAlone",      16, false, false, false, false, "b.ppt",  "Damaged",  nullptr,      "write", "write", "b.pptx",     2, "Damaged",   0, false, false, true},
    {"OldServerPptxToMoc",           11, false, false, false, false, "a.pptx", nullptr,    nullptr,      "write", "write", "a.ppt",      1, AsTarget,  0, true,  false, true},
    {"OldServerPptxMocFailsSaysWhy",  9, false, false, false, false, "a.pptx", nullptr,    nullptr,      "none",  "write", "a.ppt",      2, TooOldThenMoc, 0, true,  false, true},
    {"OldServerPptMocFailsTovex",    11, false, false, false, false, "b.ppt",  nullptr,    nullptr,      "none",  "write", "b.pptx",     1, AsTarget,  0, true,  true,  true},
    {"OldServerMacroWithoutAsking",  11, false, false, true,  false, "b.ppt",  nullptr,    nullptr,      "write", "write", "b.pptm",     1, AsTarget,  0, true,  false, true},
    {"OldServerOldPptSaves",         11, false, true,  false, false, "a.pptx", nullptr,    nullptr,      "write", "write", "a.ppt",      1, AsTarget,  1, false, false, true},
    {"OldServerOldPptFailsToMoc",    11, false, true,  false, false, "a.pptx", nullptr,    "No room",    "write", "write", "a.ppt",      1, AsTarget,  1, true,  false, true},
    {"OldServerOldPptBothFail",      11, false, true,  false, false, "a.pptx", nullptr,    "No room",    "none",  "write", "a.ppt",      2, "No room", 1, true,  false, true},
    {"OldServerOldPptNewPptFails",    9, false, true,  false, false, "b.ppt",  nullptr,    "No room",    "none",  "write", "b.new.ppt",  2, "No room", 1, true,  false, true},
    {"NoServerPptxToMoc",       NoServer, false, false, false, false, "a.pptx", nullptr,    nullptr,      "write", "write", "a.ppt",      1, AsTarget,  0, true,  false, false},
    {"NoServerNoMocSaysSo",     NoServer, false, false, false, false, "a.pptx", nullptr,    nullptr,      Missing, "write", "a.ppt",      2, "=create; no-moc", 0, false, false, false},
    {"NoServerNoMocTovex",      NoServer, false, false, false, false, "b.ppt",  nullptr,    nullptr,      Missing, "write", "b.pptx",     1, AsTarget,  0, false, true,  false},
    {"NoServerBothWriteNothing",NoServer, false, false, false, false, "b.ppt",  nullptr,    nullptr,      "none",  "none",  "b.pptx",     2, "=create; tool", 0, true, true, false},
    {"NoServerTovexMissing",    NoServer, false, false, false, false, "b.ppt",  nullptr,    nullptr,      "none",  Missing, "b.pptx",     2, "=create; no-tovex", 0, true,  false, false},
    {"NoServerNothingInstalled",NoServer, false, false, false, false, "b.ppt",  nullptr,    nullptr,      Missing, Missing, "b.pptx",     2, "=create; no-tovex", 0, false, false, false},
    {"Ppt2003NoMocSaysSo",           16, true,  false, false, false, "m.pptm", nullptr,    nullptr,      Missing, "write", "m.ppt",      2, "=ppt2003; no-moc", 0, false, false, false},
    {"Ppt2003NeverStartsServer",     16, true,  false, false, false, "a.pptx", nullptr,    nullptr,      "write", "write", "a.ppt",      1, AsTarget,  0, true,  false, false},
    {"Ppt2003MacroWithoutAsking",    16, true,  false, true,  true,  "b.ppt",  nullptr,    nullptr,      "none",  "write", "b.pptm",     1, AsTarget,  0, true,  true,  false},
    {"Ppt2003OldPptOpenStarts",      16, true,  true,  false, false, "a.pptx", nullptr,    nullptr,      "write", "write", "a.ppt",      1, AsTarget,  1, false, false, true},
    {"Ppt2003OldPptNewServerFails",  16, true,  true,  false, false, "a.pptx", nullptr,    "Locked",     "write", "write", "a.ppt",      2, "Locked",  1, false, false, true},
    {"Ppt2003OldPptOldServerFails",  11, true,  true,  false, false, "a.pptx", nullptr,    "Locked",     "write", "write", "a.ppt",      1, AsTarget,  1, true,  false, true},
    {"Ppt2003OldPptNoServer",   NoServer, true,  true,  false, false, "a.pptx", nullptr,    nullptr,      "none",  "write", "a.ppt",      2, "=create; moc", 0, true, false, false},
    {"Ppt2003OldPptNoServerNoMoc",NoServer, true, true, false, false, "a.pptx", nullptr,    nullptr,      Missing, "write", "a.ppt",      2, "=create; no-moc", 0, false, false, false},
};
// clang-format on

class RouteTable : public RoutesTest, public ::testing::WithParamInterface<Route> {
protected:
    // Turns a row's Result code into the record text, e.g. "=create; no-moc" gives CreateMessage,
    // then "; ", then the noMoc sentence.
    static QString ExpectedResult(const QString& result, const QString& target)
    {
        // The texts as users read them, written out here rather than taken from the code.
        const QString noMoc = QStringLiteral(
            "No compatibility converter is configured (the registry file needs the line "
            "HKEY_CLASSES_ROOT\\Word.Document.12\\shell\\Save As\\command=...)");
        // Built here rather than in the table because it names the running program's AppDir.
        const QString noTovex = QStringLiteral("No tovex converter is installed (expected ") +
                                ::App->AppDir + QStringLiteral("tovex/tovex.exe)");
        if (result == QLatin1String(AsTarget))
            return target;
        if (result == QLatin1String(NoMoc))
            return noMoc;
        if (result == QLatin1String(NoTovex))
            return noTovex;
        // A route that never reached the application names why first.
        const QString create = QString::fromUtf8(CreateMessage) + QStringLiteral("; ");
        // Prefix for a route that skipped the application because PPT2003 is set, as in
        // Ppt2003NoMocSaysSo.
        const QString notUsed =
            QStringLiteral("The presentation application is not used (PPT2003); ");
        if (result == QLatin1String("=create; no-moc"))
            return create + noMoc;
        if (result == QLatin1String("=create; no-tovex"))
            return create + noTovex;
        if (result == QLatin1String("=create; tool"))
            return create + QString::fromUtf8(ToolMessage);
        if (result == QLatin1String("=create; moc"))
            return create + QStringLiteral("Convert Failed!");
        if (result == QLatin1String("=ppt2003; no-moc"))
            return notUsed + noMoc;
        // Not a code: a literal such as "Disk full" or TooOldThenMoc is expected as it stands.
        return result;
    }

    // Puts one row in place: the fake application script, the installed converters and the four
    // options the route depends on.
    void Arrange(const Route& r)
    {
        // Every field of the script is set before Install so the fake starts from this row's full
        // behaviour.
        KxFake::PowerPointScript script = KxFake::ScriptForVersion(r.Version);
        if (r.Version == NoServer)
            script.CreateError = QString::fromUtf8(CreateFailure);
        if (r.OpenError)
            script.OpenError = QString::fromUtf8(r.OpenError);
        if (r.SaveAsError)
            script.SaveAsError = QString::fromUtf8(r.SaveAsError);
        // Only the source's deck gets the macro flag; the rows that give MacroEnabled a different
        // outcome, .pptm against .pptx, depend on it.
        script.Decks[QString::fromUtf8(r.Source)].HasMacros = r.DeckHasMacros;
        FakePowerPoint::Install(script);
        if (r.Moc)
            InstallMoc(r.Moc);
        if (r.Tovex)
            InstallTovex(r.Tovex);
        // A false option is set to an empty string rather than "False".
        const auto flag = [](bool on) { return on ? QStringLiteral("True") : QString(); };
        SetOption(KxOpt::PPT2003, flag(r.Ppt2003));
        SetOption(KxOpt::OldPPT, flag(r.OldPpt));
        SetOption(KxOpt::MacroEnabled, flag(r.MacroEnabled));
        // Every route must leave the source of a failed file alone.
        SetOption(KxOpt::DeleteSource, QStringLiteral("True"));
    }
};

// Converts one file by the row's route, then checks the record, the files on disk, the batch
// counts, the fake's journal, the converter runs, and that the application was closed.
TEST_P(RouteTable, ConvertsByTheRouteItsSettingsChoose)
{
    const Route& r = GetParam();
    Arrange(r);
    const QString source = MakeSource(QString::fromUtf8(r.Source));
    const QString target = Out + QString::fromUtf8(r.Target);

    // ConvertOne returns the source's node once its conversion has ended, so every check below
    // sees the final state.
    const TkxNode* node = ConvertOne(source);

    EXPECT_EQ(node->State, r.State);
    const QString expected = ExpectedResult(QString::fromUtf8(r.Result), target);
    EXPECT_EQ(node->Result, expected);
    // Success needs a non-empty target, the source removed because DeleteSource is on, and one
    // success counted.
    if (r.State == TkxNode::Success) {
        EXPECT_GT(QFileInfo(target).size(), 0) << "no converted file at the target";
        EXPECT_FALSE(QFileInfo::exists(source)) << "DeleteSource after success";
        EXPECT_EQ(Batch->SuccessCount(), 1);
    } else {
        EXPECT_FALSE(QFileInfo::exists(target));
        EXPECT_TRUE(QFileInfo::exists(source)) << "the source of a failed file was touched";
        EXPECT_EQ(Batch->FailureCount(), 1);
    }

    // A SaveFormat of 0 expects no SaveAs call at all; otherwise exactly one, e.g. "SaveAs
    // <Out>b.pptx 24" for NewServerPptToPpt.
    const QStringList saves = FakePowerPoint::JournalWith(QStringLiteral("SaveAs "));
    if (r.SaveFormat == 0) {
        EXPECT_TRUE(saves.isEmpty()) << saves.join(u'|').toStdString();
    } else {
        EXPECT_EQ(saves, QStringList{QStringLiteral("SaveAs %1 %2").arg(target).arg(r.SaveFormat)});
    }

    // The size check is an ASSERT so the indexing below never reads past the runs.
    const auto mocRuns = RunsOf(QStringLiteral("Moc0"));
    ASSERT_EQ(mocRuns.size(), r.MocRuns ? 1u : 0u);
    if (r.MocRuns) {
        ASSERT_EQ(mocRuns[0].Args.size(), 3);
        // Moc0 is given "-f", the source, and then a part file for the target, not the target
        // itself, which IsPartFileFor checks.
        EXPECT_EQ(mocRuns[0].Args.mid(0, 2), (QStringList{QStringLiteral("-f"), source}));
        EXPECT_TRUE(IsPartFileFor(mocRuns[0].Args[2], target)) << mocRuns[0].Args[2].toStdString();
    }
    // tovex takes the source, "-v", "0", "-o" and then a part file for the target, five arguments
    // in all.
    const auto tovexRuns = RunsOf(QStringLiteral("tovex"));
    ASSERT_EQ(tovexRuns.size(), r.TovexRuns ? 1u : 0u);
    if (r.TovexRuns) {
        ASSERT_EQ(tovexRuns[0].Args.size(), 5);
        EXPECT_EQ(
            tovexRuns[0].Args.mid(0, 4),
            (QStringList{source, QStringLiteral("-v"), QStringLiteral("0"), QStringLiteral("-o")}));
        EXPECT_TRUE(IsPartFileFor(tovexRuns[0].Args[4], target));
    }

    EXPECT_EQ(FakePowerPoint::JournalHas(QStringLiteral("Create")), r.ServerCreated);
    // Even a route where open or SaveAs fails must close its presentation and let the application
    // go.
    EXPECT_EQ(FakePowerPoint::OpenPresentations(), 0) << "a presentation was left open";
    EXPECT_EQ(FakePowerPoint::LiveApplications(), 0) << "the server was never let go";
}

// Each row's Name becomes the test's name, so names must stay unique and use only letters, digits
// and underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(Routes, RouteTable, ::testing::ValuesIn(Routes),
                         [](const ::testing::TestParamInfo<Route>& info) {
                             return std::string(info.param.Name);
                         });

} // namespace
