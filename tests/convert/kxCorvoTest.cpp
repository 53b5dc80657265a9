// The presentation convertor around its routes: skipped files, links, the batch lock around the
// compatibility converter, and converters that misbehave in every way a program can.

#include "kxRoutesFixture.h"

#include "kxConvertor.h"
#include "kxNames.h"
#include "kxPaths.h"

#include <QThread>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <unistd.h>

using KxFake::FakePowerPoint;
using namespace KxRoutes;

namespace {

// With overwrite set to skip and a file already at the target, the node still ends in Success with
// an empty Result. Nothing is written or deleted even though DeleteSource is on. The journal shows
// the source was opened in the server all the same, and the count of open presentations shows it
// was closed again.
TEST_F(RoutesTest, SkipClosesThePresentationOpenedForTheTargetAndTouchesNothing)
{
    FakePowerPoint::Install(KxFake::ScriptForVersion(16));
    SetOption(KxOpt::IsOverwrite, QStringLiteral("skip"));
    SetOption(KxOpt::DeleteSource, QStringLiteral("True"));
    const QString source = MakeSource(QStringLiteral("b.ppt"));
    KxTest::WriteBytes(Out + QStringLiteral("b.pptx"), "earlier result");

    const TkxNode* node = ConvertOne(source);

    EXPECT_EQ(node->State, TkxNode::Success);
    EXPECT_TRUE(node->Result.isEmpty());
    EXPECT_EQ(KxTest::ReadBytes(Out + QStringLiteral("b.pptx")), "earlier result");
    // DeleteSource is True above, so a surviving source shows that a skipped file is not treated
    // as converted.
    EXPECT_TRUE(QFileInfo::exists(source));
    EXPECT_FALSE(FakePowerPoint::JournalHas(QStringLiteral("SaveAs")));
    EXPECT_TRUE(FakePowerPoint::JournalHas(QStringLiteral("Open ") + source));
    EXPECT_EQ(FakePowerPoint::OpenPresentations(), 0);
}

TEST_F(RoutesTest, ReadOnlyReachesOpen)
{
    FakePowerPoint::Install(KxFake::ScriptForVersion(16));
    const QString first = MakeSource(QStringLiteral("a.pptx"));
    const QString second = MakeSource(QStringLiteral("b.pptx"));

    SetOption(KxOpt::ReadOnly, QStringLiteral("True"));
    ConvertOne(first);
    const QStringList readOnly = FakePowerPoint::JournalWith(QStringLiteral("Open "));
    // Clearing the option with an empty string must give ro=False on the next Open, so an empty
    // value reads as not read-only.
    SetOption(KxOpt::ReadOnly, QString());
    // Installing the fake again starts a fresh journal: the second list holds only the Open of the
    // second file, as the one-entry expectation below requires.
    FakePowerPoint::Install(KxFake::ScriptForVersion(16));
    ConvertOne(second);
    const QStringList writable = FakePowerPoint::JournalWith(QStringLiteral("Open "));

    EXPECT_EQ(readOnly, QStringList{QStringLiteral("Open %1 ro=True").arg(first)});
    EXPECT_EQ(writable, QStringList{QStringLiteral("Open %1 ro=False").arg(second)});
}

// With ConvertLinks on, each address ending in .ppt is rewritten to .pptx: next.ppt becomes
// next.pptx, and the URL ending deck.ppt becomes deck.pptx. NEXT.PPT in capitals and next.pptx,
// already of the target type, get no Put Address entry.
TEST_F(RoutesTest, ConvertLinksPointsLinksOfTheSourceTypeAtTheTargetType)
{
    KxFake::PowerPointScript script = KxFake::ScriptForVersion(16);
    script.Decks[QStringLiteral("b.ppt")].Slides = {
        {{QStringLiteral("next.ppt")}, {QStringLiteral("NEXT.PPT")}},
        {{QStringLiteral("next.pptx")}, {QStringLiteral("https://example.org/deck.ppt")}},
    };
    FakePowerPoint::Install(script);
    SetOption(KxOpt::ConvertLinks, QStringLiteral("True"));

    const TkxNode* node = ConvertOne(MakeSource(QStringLiteral("b.ppt")));

    EXPECT_EQ(node->State, TkxNode::Success);
    EXPECT_EQ(FakePowerPoint::JournalWith(QStringLiteral("Put Address")),
              (QStringList{QStringLiteral("Put Address next.ppt -> next.pptx"),
                           QStringLiteral("Put Address https://example.org/deck.ppt -> "
                                          "https://example.org/deck.pptx")}));
    // The links are rewritten before the save, so the saved file carries them.
    const QStringList journal = FakePowerPoint::Journal();
    // Searching from rbegin finds the last matching entry, and with reverse iterators the smaller
    // one lies later in the forward journal.
    const auto lastPut = std::find_if(journal.rbegin(), journal.rend(), [](const QString& e) {
        return e.startsWith(QLatin1String("Put Address"));
    });
    const auto save = std::find_if(journal.rbegin(), journal.rend(), [](const QString& e) {
        return e.startsWith(QLatin1String("SaveAs"));
    });
    // save < lastPut thus means the last SaveAs follows the last Put Address. A missing SaveAs
    // leaves save at rend, the largest value, and fails the check.
    EXPECT_TRUE(save < lastPut) << "links rewritten after the save";
}

// talk.pptx and talk.pptm both map to talk.ppt in Out. The first converts; the second fails with a
// Result that says why and keeps its source despite DeleteSource. The journal holds a single
// SaveAs.
TEST_F(RoutesTest, TwoFilesAimingAtOneTargetNeverOverwriteEachOther)
{
    FakePowerPoint::Install(KxFake::ScriptForVersion(16));
    SetOption(KxOpt::DeleteSource, QStringLiteral("True"));
    const QString first = MakeSource(QStringLiteral("talk.pptx"));
    const QString second = MakeSource(QStringLiteral("talk.pptm"));

    // The checks read the nodes in the order the sources were given.
    const std::vector<TkxNode*> nodes = ConvertAll({first, second});

    EXPECT_EQ(nodes[0]->State, TkxNode::Success);
    EXPECT_EQ(nodes[1]->State, TkxNode::Failure);
    EXPECT_FALSE(nodes[1]->Result.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(second));
    EXPECT_EQ(FakePowerPoint::JournalWith(QStringLiteral("SaveAs ")).size(), 1);
}

// Each thread converts through the compatibility converter; the fake records when each run
// starts and ends, so two runs at once would show as a second start before an end.
TEST_F(RoutesTest, CompatibilityConverterRunsOneAtATimeAcrossThreads)
{
    // With this fake server each file goes through the compatibility converter, which pauses
    // before writing its target. Runs started on the four threads would therefore overlap in the
    // record if the lock let them.
    FakePowerPoint::Install(KxFake::ScriptForVersion(11));
    InstallMoc("sleep=40,write");
    SetOption(KxOpt::ThreadsCount, QStringLiteral("4"));
    QStringList files;
    for (int i = 0; i < 8; ++i)
        files << MakeSource(QStringLiteral("deck%1.pptx").arg(i));
    MakeBatch(files);

    auto first = CreateConvertors(Batch, Out, {});
    // Four threads give a chain of four convertors sharing the batch of eight files.
    ASSERT_EQ(first->ChainLength(), 4);
    // The live count is taken from the chain before StartAll, so it is in place before any
    // convertor can end.
    LiveConvertors = first->ChainCount;
    first->StartAll();
    WaitForLiveConvertors();
    // The chain is released before the record and the server counts are read.
    first.reset();

    int running = 0;
    int mostAtOnce = 0;
    // Each line of the record that begins with start marks a run beginning; any other line counts
    // as an end.
    const QStringList lines =
        QString::fromUtf8(KxTest::ReadBytes(RecordFile)).split(u'\n', Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        // running is the number of runs in progress after each line. start, end, start, end gives
        // 1, 0, 1, 0 and a peak of 1, while two starts in a row would reach 2.
        running += line.startsWith(QLatin1String("start")) ? 1 : -1;
        mostAtOnce = std::max(mostAtOnce, running);
    }
    EXPECT_EQ(mostAtOnce, 1);
    // Eight runs of the compatibility converter, one per file, each leaving a non-empty .ppt named
    // after its source.
    EXPECT_EQ(RunsOf(QStringLiteral("Moc0")).size(), 8u);
    EXPECT_EQ(Batch->SuccessCount(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_GT(QFileInfo(Out + QStringLiteral("deck%1.ppt").arg(i)).size(), 0);
    // Every thread let its server go when it ended.
    EXPECT_TRUE(FakePowerPoint::JournalHas(QStringLiteral("Quit")));
    EXPECT_EQ(FakePowerPoint::LiveApplications(), 0);
}

// Converters that are missing, broken or slow: every file ends reported, with its source.
struct Misbehaviour {
    const char* Name;
    const char* Source; // ".pptx" goes to the compatibility converter, ".ppt" on to the tool
    // Passed as is to InstallMoc or InstallTovex, for the converter the row exercises.
    const char* Behaviour;
    // False leaves that converter absent from the path where it is expected.
    bool Install;
    // False strips the installed program down to owner read and write.
    bool Executable;
    bool StaleTarget; // a file from an earlier run waits at the target
    int State;
    const char* Result; // nullptr: the target path
};

// Without a presentation server, a failed file names why the server was not used, then what
// the converter tried after it said.
#define KX_NO_SERVER "Invalid class string, ProgID: \"PowerPoint.Application\"; "
const char* const MocFailed = KX_NO_SERVER "Convert Failed!";
const char* const ToolFailed = KX_NO_SERVER "Cnv2x Failed! Did you install .NET 2.0?";
// <program folder> is replaced by the application folder in the test before comparing, so the
// message names where tovex.exe was looked for.
const char* const NoTool =
    KX_NO_SERVER "No tovex converter is installed (expected <program folder>tovex/tovex.exe)";
#undef KX_NO_SERVER

// clang-format off
const Misbehaviour Misbehaviours[] = {
    {"MocMissing",           "a.pptx", "write",          false, true,  false, 2, MocFailed},
    {"MocNotExecutable",     "a.pptx", "write",          true,  false, false, 2, MocFailed},
    {"MocHangsAWhile",       "a.pptx", "sleep=300,write",true,  true,  false, 1, nullptr},
    {"MocExitsNonZero",      "a.pptx", "exit=3,none",    true,  true,  false, 2, MocFailed},
    {"MocFailsCodeButWrote", "a.pptx", "exit=3,write",   true,  true,  false, 1, nullptr},
    {"MocEmptyTarget",       "a.pptx", "empty",          true,  true,  false, 2, MocFailed},
    {"MocStaleTarget",       "a.pptx", "none",           true,  true,  true,  2, MocFailed},
    {"TovexMissing",         "b.ppt",  "write",          false, true,  false, 2, NoTool},
    {"TovexNotExecutable",   "b.ppt",  "write",          true,  false, false, 2, ToolFailed},
    {"TovexEmptyTarget",     "b.ppt",  "empty,exit=0",   true,  true,  false, 2, ToolFailed},
    {"TovexStaleTarget",     "b.ppt",  "exit=1,none",    true,  true,  true,  2, ToolFailed},
    {"TovexHangsAWhile",     "b.ppt",  "sleep=300",      true,  true,  false, 1, nullptr},
};
// clang-format on

class BrokenConverters : public RoutesTest, public ::testing::WithParamInterface<Misbehaviour> {};

// Each row sets up one converter misbehaviour and checks the node's State and Result. It also
// checks that the source survives any failure despite DeleteSource, that a stale target stays
// exactly as it was, that no new target remains after a failure, and that no hidden part file
// stays in Out.
TEST_P(BrokenConverters, EveryFileEndsReportedWithItsSource)
{
    const Misbehaviour& m = GetParam();
    SetOption(KxOpt::DeleteSource, QStringLiteral("True"));
    const QString source = MakeSource(QString::fromUtf8(m.Source));
    // The route is chosen by extension and the target takes the other one: b.ppt is expected at
    // Out/b.pptx, a.pptx at Out/a.ppt.
    const bool viaTool = source.endsWith(QLatin1String(".ppt"));
    const QString target = Out + QFileInfo(source).completeBaseName() +
                           (viaTool ? QStringLiteral(".pptx") : QStringLiteral(".ppt"));
    QString program;
    if (viaTool) {
        // On the tool route the compatibility converter is present but writes nothing, so the file
        // moves on to tovex and only tovex's behaviour decides.
        InstallMoc("none");
        if (m.Install)
            program = InstallTovex(m.Behaviour);
    } else if (m.Install) {
        program = InstallMoc(m.Behaviour);
    } else {
        // A missing compatibility converter is set up by pointing MocPath at a path where nothing
        // was installed.
        MocPath = Tmp.Path() + QStringLiteral("office/Moc0.exe");
    }
    // program is empty when nothing was installed, so permissions change only for an installed
    // converter.
    if (m.Install && !m.Executable)
        QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The stale file is written after the converter is set up and must come through a failure byte
    // for byte.
    if (m.StaleTarget)
        KxTest::WriteBytes(target, "from an earlier run");

    const TkxNode* node = ConvertOne(source);

    EXPECT_EQ(node->State, m.State);
    // A nullptr Result in the row means the target path is the expected Result.
    QString expected = m.Result ? QString::fromUtf8(m.Result) : target;
    expected.replace(QStringLiteral("<program folder>"), ::App->AppDir);
    EXPECT_EQ(node->Result, expected);
    // A success needs a non-empty target; a failure must leave the source and any earlier target
    // untouched.
    if (m.State == TkxNode::Success) {
        EXPECT_GT(QFileInfo(target).size(), 0);
    } else if (m.StaleTarget) {
        EXPECT_EQ(KxTest::ReadBytes(target), "from an earlier run")
            << "a failed file cost the file that was there before";
        EXPECT_EQ(KxTest::ReadBytes(source), "a presentation");
    } else {
        EXPECT_FALSE(QFileInfo::exists(target)) << "a failed file left a target behind";
        EXPECT_EQ(KxTest::ReadBytes(source), "a presentation");
    }
    // Hidden files are listed too, and any name containing corvo-part counts as a leftover part
    // file, whatever the outcome.
    EXPECT_EQ(QDir(Out).entryList(QDir::Hidden | QDir::Files).filter(QStringLiteral("corvo-part")),
              QStringList())
        << "a part file was left behind";
}

// Each row runs as its own test, named by its Name field.
INSTANTIATE_TEST_SUITE_P(Converters, BrokenConverters, ::testing::ValuesIn(Misbehaviours),
                         [](const ::testing::TestParamInfo<Misbehaviour>& info) {
                             return std::string(info.param.Name);
                         });

// Names the external command lines must carry whole: blanks, quotes, a backslash before a
// quote, characters outside ASCII, in the files and in the converters' own folders.
TEST_F(RoutesTest, AwkwardPathsReachTheConvertersWhole)
{
    // One folder name holding blanks, double quotes and a non-ASCII letter serves as the program
    // folder and holds both converters.
    const QString awkward = Tmp.Path() + QStringLiteral("my progs \"é\"/");
    UseProgramAt(awkward + QStringLiteral("corvo"));
    MocPath = InstallFake(awkward + QStringLiteral("office dir/Moc0.exe"));
    // tovex is installed where the program looks for it, tovex/tovex.exe below the program folder.
    InstallFake(awkward + QStringLiteral("tovex/tovex.exe"));
    qputenv("CORVO_FAKE_TOVEX", "write");
    // The names cover two blanks in a row, quotes, a backslash right before a quote, characters
    // outside ASCII and a name ending in two backslashes, each of which a command line must carry
    // unchanged.
    const QStringList toMoc = {
        QStringLiteral("two  blanks .pptx"),  QStringLiteral("say \"hi\".pptx"),
        QStringLiteral("back\\\"slash.pptx"), QStringLiteral("Präsentation €✓.pptx"),
        QStringLiteral("tail\\\\.pptx"),
    };
    const QString toTool = QStringLiteral("quote \" and \\ space.ppt");
    QStringList sources;
    for (const QString& name : toMoc)
        sources << MakeSource(name);
    const QString toolSource = MakeSource(toTool);

    // The fakes read their behaviour from the environment. The compatibility converter writes for
    // the batch of .pptx files, then writes nothing, so the .ppt file goes on to tovex.
    qputenv("CORVO_FAKE_MOC0", "write");
    std::vector<TkxNode*> nodes = ConvertAll(sources);
    qputenv("CORVO_FAKE_MOC0", "none");
    nodes.push_back(ConvertOne(toolSource));
    sources << toolSource;

    QStringList targets;
    // Each target swaps the extension: say "hi".pptx is expected at Out/say "hi".ppt, and the .ppt
    // source at Out with .pptx.
    for (const QString& source : sources)
        targets << Out + KxPaths::ChangeFileExt(QFileInfo(source).fileName(),
                                                source.endsWith(QLatin1String(".ppt"))
                                                    ? QStringLiteral(".pptx")
                                                    : QStringLiteral(".ppt"));
    for (size_t i = 0; i < nodes.size(); ++i) {
        SCOPED_TRACE(sources[i].toStdString());
        EXPECT_EQ(nodes[i]->State, TkxNode::Success) << nodes[i]->Result.toStdString();
        EXPECT_EQ(nodes[i]->Result, targets[i]);
        EXPECT_GT(QFileInfo(targets[i]).size(), 0);
    }
    const auto mocRuns = RunsOf(QStringLiteral("Moc0"));
    // There are six runs of the compatibility converter: one per .pptx file, and one for the .ppt
    // file, which is tried there before tovex.
    ASSERT_EQ(mocRuns.size(), static_cast<size_t>(sources.size()));
    for (qsizetype i = 0; i < sources.size(); ++i) {
        // The arguments are -f, the source exactly as given, and a part file for the target rather
        // than the target itself.
        ASSERT_EQ(mocRuns[i].Args.size(), 3);
        EXPECT_EQ(mocRuns[i].Args.mid(0, 2), (QStringList{QStringLiteral("-f"), sources[i]}));
        EXPECT_TRUE(IsPartFileFor(mocRuns[i].Args[2], targets[i]));
    }
    const auto toolRuns = RunsOf(QStringLiteral("tovex"));
    ASSERT_EQ(toolRuns.size(), 1u);
    // tovex gets the source, -v 0, -o and its own part file, five arguments in all.
    ASSERT_EQ(toolRuns[0].Args.size(), 5);
    EXPECT_EQ(toolRuns[0].Args.mid(0, 4), (QStringList{toolSource, QStringLiteral("-v"),
                                                       QStringLiteral("0"), QStringLiteral("-o")}));
    EXPECT_TRUE(IsPartFileFor(toolRuns[0].Args[4], targets.back()));
}

} // namespace

namespace {

// A file that fails by any route leaves the target that was there before exactly as it was;
// one that converts replaces it.
struct KeptTarget {
    const char* Name;
    int Version;        // 0: no server
    const char* Source; // ".pptx" to ".ppt", ".ppt" to ".pptx"
    const char* SaveAs; // the server's failure, or nullptr
    const char* Moc;    // behaviour, or nullptr when missing
    const char* Tovex;  // behaviour, or nullptr when missing
    // Whether the row expects Success with new bytes at the target, or Failure with the earlier
    // bytes kept.
    bool Converts;
};

// clang-format off
const KeptTarget KeptTargets[] = {
    {"ServerSaveFails",        16, "report.pptx", "The file is encrypted", "write", "write", false},
    {"ServerSaves",            16, "report.pptx", nullptr,                 "write", "write", true},
    {"CompatibilityFails",      0, "report.pptx", nullptr,                 "none",  "write", false},
    {"CompatibilityWritesEmpty",0, "report.pptx", nullptr,                 "empty", "write", false},
    {"CompatibilityMissing",    0, "report.pptx", nullptr,                 nullptr, "write", false},
    {"CompatibilityConverts",   0, "report.pptx", nullptr,                 "write", "write", true},
    {"ToolFails",               0, "report.ppt",  nullptr,                 "none",  "none",  false},
    {"ToolWritesEmpty",         0, "report.ppt",  nullptr,                 "none",  "empty", false},
    {"ToolConverts",            0, "report.ppt",  nullptr,                 "none",  "write", true},
};
// clang-format on

class ExistingTarget : public RoutesTest, public ::testing::WithParamInterface<KeptTarget> {};

// Each row puts earlier bytes at the target and runs one conversion. A failure must leave those
// bytes as they were, a success must replace them, and afterwards Out must hold nothing but the
// target.
TEST_P(ExistingTarget, StaysUntilANewFileTakesItsPlace)
{
    const KeptTarget& k = GetParam();
    // A Version of 0 still installs a version 16 script but makes creating the server fail, so the
    // file must take one of the other converters.
    KxFake::PowerPointScript script = KxFake::ScriptForVersion(k.Version ? k.Version : 16);
    if (!k.Version)
        script.CreateError = QStringLiteral("Class not registered");
    // The ServerSaveFails row installs both converters to write and still expects Failure, so a
    // save the server refused is not handed on to them.
    if (k.SaveAs)
        script.SaveAsError = QString::fromUtf8(k.SaveAs);
    FakePowerPoint::Install(script);
    if (k.Moc)
        InstallMoc(k.Moc);
    if (k.Tovex)
        InstallTovex(k.Tovex);
    const QString source = MakeSource(QString::fromUtf8(k.Source));
    const QString target =
        Out + (source.endsWith(QLatin1String(".ppt")) ? QStringLiteral("report.pptx")
                                                      : QStringLiteral("report.ppt"));
    KxTest::WriteBytes(target, "the good deck from before");

    const TkxNode* node = ConvertOne(source);

    if (k.Converts) {
        EXPECT_EQ(node->State, TkxNode::Success);
        EXPECT_NE(KxTest::ReadBytes(target), "the good deck from before");
        EXPECT_GT(QFileInfo(target).size(), 0);
    } else {
        EXPECT_EQ(node->State, TkxNode::Failure);
        EXPECT_EQ(KxTest::ReadBytes(target), "the good deck from before");
    }
    // Hidden files are included, so no part file or other leftover may remain beside the target on
    // either outcome.
    EXPECT_EQ(QDir(Out).entryList(QDir::Hidden | QDir::Files | QDir::NoDotAndDotDot),
              QStringList{QFileInfo(target).fileName()});
}

INSTANTIATE_TEST_SUITE_P(Routes, ExistingTarget, ::testing::ValuesIn(KeptTargets),
                         [](const ::testing::TestParamInfo<KeptTarget>& info) {
                             return std::string(info.param.Name);
                         });

} // namespace

namespace {

// The bytes of the entries of folder, as the file system holds them.
std::set<QByteArray> RawNames(const QString& folder)
{
    // Opens the folder by its encoded bytes and returns an empty set when it cannot be opened.
    std::set<QByteArray> names;
    DIR* dir = opendir(KxNames::EncodeName(folder).constData());
    if (!dir)
        return names;
    // Every name starting with a dot is left out, which drops . and .. as well as any hidden part
    // file.
    while (const dirent* e = readdir(dir))
        if (e->d_name[0] != '.')
            names.insert(QByteArray(e->d_name));
    closedir(dir);
    return names;
}

// Every name the file system can hold converts, to a target whose name keeps the same bytes:
// bytes that are not UTF-8, a line break, " => ", a backslash, a name of 245 bytes.
TEST_F(RoutesTest, EveryNameTheFileSystemHoldsConverts)
{
    KxFake::PowerPointScript script = KxFake::ScriptForVersion(11);
    FakePowerPoint::Install(script);
    InstallMoc("write");
    // The stems are raw bytes, not all of them valid UTF-8. The last is 240 bytes, which with
    // .pptx makes the 245-byte name the comment above speaks of.
    const std::vector<QByteArray> stems = {
        "latin1 \xE4\xF6\xFC",
        "cut \xE6\x97",
        "new\nline",
        "a => b",
        "back\\slash\\x41",
        "\xF0\x9F\x98\x80 emoji",
        QByteArray(240, '\xE9'),
    };
    QStringList sources;
    std::set<QByteArray> expected;
    for (const QByteArray& stem : stems) {
        // The source is created with POSIX open on the raw bytes so its name is exactly those
        // bytes; the path given to the convertor is decoded from them.
        const QByteArray bytes = KxNames::EncodeName(In) + stem + ".pptx";
        const int fd = ::open(bytes.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0) << stem.toHex().toStdString();
        ASSERT_EQ(::write(fd, "deck", 4), 4);
        ::close(fd);
        sources << KxNames::DecodeName(bytes);
        // Each target keeps the stem's bytes and ends in .ppt.
        expected.insert(stem + ".ppt");
    }

    const std::vector<TkxNode*> nodes = ConvertAll(sources);

    for (TkxNode* node : nodes) {
        SCOPED_TRACE(KxNames::ForLog(node->FileName).toStdString());
        EXPECT_EQ(node->State, TkxNode::Success) << KxNames::ForLog(node->Result).toStdString();
        // The Result must be Out plus the source's file name with .ppt in place of .pptx.
        EXPECT_EQ(node->Result,
                  KxPaths::ChangeFileExt(Out + KxPaths::ExtractFileName(node->FileName),
                                         QStringLiteral(".ppt")));
    }
    // Comparing bytes rather than decoded names proves each target name kept its stem byte for
    // byte.
    EXPECT_EQ(RawNames(Out), expected);
}

} // namespace
