// The engine's object model against a real office process: conversions both ways checked by
// reading the output again, links, failures with their own texts, and the process model (kill,
// time limit, recycling, nothing left behind).

#include "kxAutoFactory.h"
#include "kxAutoObject.h"
#include "kxCompoundFile.h"
#include "kxDeckComparison.h"
#include "kxEngineTestSupport.h"
#include "kxEngineText.h"
#include "kxError.h"
#include "kxMacroProject.h"
#include "kxNames.h"
#include "kxOfficeWorkspace.h"
#include "kxPackageContent.h"
#include "kxPackageProject.h"
#include "kxPackageReader.h"
#include "kxPackageWriter.h"
#include "kxPptContent.h"
#include "kxVbaStreams.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <QElapsedTimer>

#include <atomic>
#include <cerrno>
#include <iostream>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace KxEngineTest;

namespace {
// ProgID that the automation factory turns into the engine's application object, in every test
// here.
const QString AppId = QStringLiteral("PowerPoint.Application");
const QString Plugin = QStringLiteral(CORVO_BIN_DIR "/libcorvo_engine.so");

// cleanPath resolves the ".." so the folder is given as a plain path. SetUp exports it as
// CORVO_ENGINE_DIR, so run and office folders of the tests are made under it.
QString EngineRoot()
{
    return QDir::cleanPath(QStringLiteral(CORVO_BIN_DIR "/../engine-tests"));
}

// Asks the factory anew on each call. The tests set options through one such object and expect
// later ones to follow them, for example the memory limit reset through App() further on.
TkxVariant App()
{
    return TkxVariant(TkxAutoFactory::Instance().Create(AppId));
}

// Passes the file and true to Presentations.Open on a fresh application object.
TkxVariant Open(const QString& file)
{
    return AutoCall(AutoGet(App(), QStringLiteral("Presentations")), QStringLiteral("Open"),
                    {file, true});
}

// The office processes this test started.
QList<pid_t> OfficeProcesses()
{
    // Keeps only processes named soffice.bin whose parent is this test process. The match includes
    // the newline on both sides of the pid, so parent 123 does not also match 1234. Entries such
    // as self or sys give no status with these lines and are skipped.
    QList<pid_t> pids;
    const auto entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        const QByteArray status = KxTest::ReadBytes(QStringLiteral("/proc/%1/status").arg(entry));
        if (status.contains("Name:\tsoffice.bin") &&
            status.contains(QByteArray("\nPPid:\t") + QByteArray::number(getpid()) + '\n'))
            pids << entry.toInt();
    }
    return pids;
}

// What this test process keeps under the engine's root: its run folder.
QStringList OwnRunFolders()
{
    // Run folders are named run-<pid>-<something>, so only this process's folders are matched. The
    // list is empty after a Quit that tidied up.
    return QDir(EngineRoot())
        .entryList({QStringLiteral("run-%1-*").arg(getpid())}, QDir::Dirs | QDir::NoDotAndDotDot);
}

// The folder of the one office process this test runs.
QString OwnOfficeFolder()
{
    // Returns an empty string unless there is exactly one run folder holding exactly one office-*
    // folder, so a leftover second office makes the callers' assertions fail.
    const QStringList runs = OwnRunFolders();
    if (runs.size() != 1)
        return {};
    const QString run = EngineRoot() + u'/' + runs[0];
    const QStringList offices =
        QDir(run).entryList({QStringLiteral("office-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    return offices.size() == 1 ? run + u'/' + offices[0] : QString();
}

int SlideCount(const QString& file)
{
    const TkxVariant deck = Open(file);
    const int n = AutoGet(AutoGet(deck, QStringLiteral("Slides")), QStringLiteral("Count")).ToInt();
    AutoCall(deck, QStringLiteral("Close"));
    return n;
}

QStringList Addresses(const QString& file)
{
    QStringList result;
    const TkxVariant deck = Open(file);
    const TkxVariant slides = AutoGet(deck, QStringLiteral("Slides"));
    const int n = AutoGet(slides, QStringLiteral("Count")).ToInt();
    // Slides and their Hyperlinks are numbered from 1. Addresses are gathered slide by slide, in
    // the order the object model gives them.
    for (int i = 1; i <= n; ++i) {
        const TkxVariant links = AutoGet(AutoCall(slides, QStringLiteral("Item"), {int32_t(i)}),
                                         QStringLiteral("Hyperlinks"));
        const int m = AutoGet(links, QStringLiteral("Count")).ToInt();
        for (int j = 1; j <= m; ++j)
            result << AutoGet(AutoCall(links, QStringLiteral("Item"), {int32_t(j)}),
                              QStringLiteral("Address"))
                          .ToText();
    }
    AutoCall(deck, QStringLiteral("Close"));
    return result;
}

// Rewrites the links as the convertor does with "ConvertLinks": every address that ends in
// from gets to instead.
void RewriteLinks(const TkxVariant& deck, const QString& from, const QString& to)
{
    const TkxVariant slides = AutoGet(deck, QStringLiteral("Slides"));
    const int n = AutoGet(slides, QStringLiteral("Count")).ToInt();
    for (int i = 1; i <= n; ++i) {
        const TkxVariant slide = AutoCall(slides, QStringLiteral("Item"), {int32_t(i)});
        const int m =
            AutoGet(AutoGet(slide, QStringLiteral("Hyperlinks")), QStringLiteral("Count")).ToInt();
        for (int j = 1; j <= m; ++j) {
            // Hyperlinks is fetched again for each link rather than kept from the count above.
            const TkxVariant link = AutoCall(AutoGet(slide, QStringLiteral("Hyperlinks")),
                                             QStringLiteral("Item"), {int32_t(j)});
            const QString a = AutoGet(link, QStringLiteral("Address")).ToText();
            if (a.endsWith(from))
                AutoPut(link, QStringLiteral("Address"), a.left(a.size() - from.size()) + to);
        }
    }
}

// Converts as a convertor thread does; returns the failure text, empty on success.
QString Convert(const QString& source, const QString& target, int format, bool links = false)
{
    // Only EKxError becomes a returned text; any other exception leaves the test. When SaveAs
    // throws, Close is not reached.
    try {
        const TkxVariant deck = Open(source);
        if (links)
            RewriteLinks(deck, u'.' + QFileInfo(source).suffix(),
                         u'.' + QFileInfo(target).suffix());
        AutoCall(deck, QStringLiteral("SaveAs"), {target, int32_t(format)});
        AutoCall(deck, QStringLiteral("Close"));
        return {};
    } catch (const EKxError& e) {
        return e.message();
    }
}

// What a conversion must never leave in a user's folder: part files, the office's temporary
// files, lock files.
QStringList Leftovers(const QString& folder)
{
    // Hidden and System are included because lock files start with a dot, and the other entries
    // may be of kinds that a plain Files filter leaves out.
    return QDir(folder).entryList(
        {QStringLiteral("*.corvo-part*"), QStringLiteral("lu*.tmp"), QStringLiteral(".~lock*")},
        QDir::Files | QDir::Hidden | QDir::System);
}

class EngineTest : public ::testing::Test {
protected:
    // Skips when no office binary is executable. The plugin and engine folder are exported again
    // for each test, before any object is created.
    void SetUp() override
    {
        if (!QFileInfo(TkxOfficeWorkspace::OfficeBinary()).isExecutable())
            GTEST_SKIP() << "no office at " << TkxOfficeWorkspace::OfficeBinary().toStdString();
        ASSERT_TRUE(QFileInfo(Plugin).isFile()) << "engine plugin not built";
        qputenv("CORVO_ENGINE_PLUGIN", Plugin.toUtf8());
        qputenv("CORVO_ENGINE_DIR", EngineRoot().toUtf8());
    }

    void TearDown() override
    {
        // Quits the office this test left, so the next test begins with no office of its own. The
        // assertions that count exactly one office depend on that. An EKxError on Quit is ignored.
        if (IsSkipped())
            return;
        try {
            AutoCall(App(), QStringLiteral("Quit"));
        } catch (const EKxError&) {
        }
    }

    KxTest::TempDir Dir;
};
} // namespace

TEST_F(EngineTest, ConvertsSampleDecksBothWaysWithEverySlide)
{
    struct TCase {
        QString Source;
        QString Target;
        int Format;
    };
    // Format 1 goes with .ppt targets, 24 with .pptx and 25 with .pptm, in this test and in all
    // the others.
    const std::vector<TCase> cases = {
        {Sample("intro.pptx"), Dir.File("intro.ppt"), 1},
        {Sample("notes.pptx"), Dir.File("notes.ppt"), 1},
        {Sample("notes.ppt"), Dir.File("notes.pptx"), 24},
        {Sample("intro.ppt"), Dir.File("intro.pptm"), 25},
    };
    for (const TCase& c : cases) {
        ASSERT_EQ(Convert(c.Source, c.Target, c.Format), QString()) << c.Source.toStdString();
        EXPECT_EQ(SlideCount(c.Target), SlideCount(c.Source)) << c.Target.toStdString();
    }
    // Converted back, the deck is whole again.
    ASSERT_EQ(Convert(Dir.File("intro.ppt"), Dir.File("again.pptx"), 24), QString());
    // intro.ppt was made from intro.pptx, and read back the deck has 3 slides.
    EXPECT_EQ(SlideCount(Dir.File("again.pptx")), 3);
    EXPECT_TRUE(Leftovers(Dir.Path()).isEmpty());
}

TEST_F(EngineTest, ConvertsTheCorpusDecks)
{
    if (!KxTest::Exists(Corpus("README.md")))
        GTEST_SKIP() << "no corpus at " << CORVO_CORPUS_DIR;
    const QStringList decks = {"SampleShow.pptx",  "ext-rels.pptx",  "with_japanese.pptx",
                               "SimpleMacro.pptm", "SampleShow.ppt", "WithLinks.ppt",
                               "WithMacros.ppt"};
    for (const QString& name : decks) {
        const QString source = Corpus(name);
        // The format follows from the extension: a .ppt source goes to .pptx with 24, and anything
        // else goes to .ppt with 1. completeBaseName keeps names with hyphens whole, so
        // ext-rels.pptx gives ext-rels.ppt.
        const bool binary = name.endsWith(QLatin1String(".ppt"));
        const QString target =
            Dir.File(QFileInfo(name).completeBaseName() + (binary ? ".pptx" : ".ppt"));
        ASSERT_EQ(Convert(source, target, binary ? 24 : 1), QString()) << name.toStdString();
        EXPECT_EQ(SlideCount(target), SlideCount(source)) << name.toStdString();
    }
}

TEST_F(EngineTest, DamagedEmptyAndProtectedFilesFailWithTheirOwnText)
{
    KxTest::WriteBytes(Dir.File("empty.pptx"), {});
    KxTest::WriteBytes(Dir.File("text.ppt"), "not a deck");
    // broken.pptx is intro.pptx with slide 1 replaced by an unclosed XML fragment.
    const QString broken =
        PackageWith(Dir, "broken.pptx", "intro.pptx",
                    {{QStringLiteral("ppt/slides/slide1.xml"), QByteArray("<p:sld><p:cSld>")}});
    struct TCase {
        QString Source;
        QString Expected;
    };
    std::vector<TCase> cases = {
        {Dir.File("empty.pptx"), KxEngineText::FileEmpty()},
        {Dir.File("text.ppt"), KxEngineText::NotPresentation()},
        {broken, KxEngineText::CouldNotRead(QStringLiteral("slide 1 is damaged"))},
    };
    if (KxTest::Exists(Corpus("README.md"))) {
        cases.push_back(
            {Corpus("Password_Protected-hello.ppt"), KxEngineText::PasswordProtected()});
        cases.push_back({Corpus("corrupt-fuzzed.pptx"),
                         KxEngineText::CouldNotRead(QStringLiteral("the package is damaged"))});
    }
    for (const TCase& c : cases) {
        // Each target is named <base>.out.ppt. A failed conversion must not leave it behind.
        const QString target = Dir.File(QFileInfo(c.Source).completeBaseName() + ".out.ppt");
        EXPECT_EQ(Convert(c.Source, target, 1), c.Expected) << c.Source.toStdString();
        EXPECT_FALSE(KxTest::Exists(target)) << target.toStdString();
    }
}

TEST_F(EngineTest, RewrittenLinksSurviveAndStayRelative)
{
    // The two decks side by side in a source folder, converted into another folder.
    for (const char* name : {"intro.pptx", "appendix.pptx"})
        QFile::copy(Sample(name), Dir.File(QStringLiteral("src/") + name));
    ASSERT_EQ(Convert(Dir.File("src/intro.pptx"), Dir.File("out/intro.ppt"), 1, true), QString());
    // The link of the title slide's text, the web link, and the link in a table cell.
    EXPECT_EQ(Addresses(Dir.File("out/intro.ppt")),
              QStringList({"appendix.ppt", "https://example.org/corvo", "appendix.ppt"}));

    // And back: the rewritten link of the 97-2003 deck is written relative into the package.
    ASSERT_EQ(Convert(Dir.File("out/intro.ppt"), Dir.File("back/intro.pptx"), 24, true), QString());
    // KxPackageLinks::Read gives three groups. The first must hold two links and the second one;
    // their first entries are the two rewritten links.
    const auto links = KxPackageLinks::Read(Dir.File("back/intro.pptx"));
    ASSERT_EQ(links.size(), 3);
    ASSERT_EQ(links[0].size(), 2);
    ASSERT_EQ(links[1].size(), 1);
    EXPECT_EQ(links[0][0].Target, QStringLiteral("appendix.pptx"));
    EXPECT_EQ(links[1][0].Target, QStringLiteral("appendix.pptx"));

    // Without rewriting, a relative link stays what it was.
    ASSERT_EQ(Convert(Dir.File("src/intro.pptx"), Dir.File("plain/intro.ppt"), 1), QString());
    // With links off, the first address keeps the source's .pptx suffix although the deck itself
    // is now .ppt.
    EXPECT_EQ(Addresses(Dir.File("plain/intro.ppt")).value(0), QStringLiteral("appendix.pptx"));
}

TEST_F(EngineTest, ObjectModelAnswersAndRefusesAsAnAutomationServer)
{
    const TkxVariant app = App();
    // The application reports 16.0 as its version, and as its path the workspace's program folder.
    EXPECT_EQ(AutoGet(app, QStringLiteral("Version")).ToText(), QStringLiteral("16.0"));
    EXPECT_EQ(AutoGet(app, QStringLiteral("Path")).ToText(), TkxOfficeWorkspace::ProgramFolder());
    // Visible, WindowState and DisplayAlerts must be accepted without error. Only FileTimeout is
    // read back.
    AutoPut(app, QStringLiteral("Visible"), true);
    AutoPut(app, QStringLiteral("WindowState"), int32_t(2));
    AutoPut(app, QStringLiteral("DisplayAlerts"), int32_t(1));
    AutoPut(app, QStringLiteral("FileTimeout"), int32_t(60));
    EXPECT_EQ(AutoGet(app, QStringLiteral("FileTimeout")).ToInt(), 60);
    try {
        AutoGet(app, QStringLiteral("ActivePresentation"));
        ADD_FAILURE() << "an unknown member was answered";
    } catch (const EKxError& e) {
        EXPECT_EQ(e.message(), KxAutoError::NotSupported(QStringLiteral("ActivePresentation")));
    }

    const TkxVariant deck = Open(Sample("intro.pptx"));
    EXPECT_FALSE(AutoGet(deck, QStringLiteral("HasVBProject")).ToBool());
    // intro.pptx has 3 slides, so item 4 is out of range and must throw.
    EXPECT_THROW(
        AutoCall(AutoGet(deck, QStringLiteral("Slides")), QStringLiteral("Item"), {int32_t(4)}),
        EKxError);
    try {
        AutoCall(deck, QStringLiteral("SaveAs"), {Dir.File("x.pdf"), int32_t(32)});
        ADD_FAILURE() << "an unknown format was saved";
    } catch (const EKxError& e) {
        EXPECT_EQ(e.message(), KxEngineText::UnknownFormat(32));
    }
    try {
        // Saving into a folder that does not exist must fail with the engine's own text, and
        // e.what() is printed with it if the text differs.
        AutoCall(deck, QStringLiteral("SaveAs"), {Dir.Path() + "no/such/folder/x.ppt", int32_t(1)});
        ADD_FAILURE() << "a save into a missing folder succeeded";
    } catch (const EKxError& e) {
        EXPECT_EQ(e.message(), KxEngineText::TargetFolderMissing()) << e.what();
    }
    // A name longer than the file system holds is said in the engine's words too.
    try {
        // 300 characters plus ".ppt" make a 304-byte name, above the 255 bytes that common Linux
        // file systems allow for one name.
        AutoCall(deck, QStringLiteral("SaveAs"),
                 {Dir.Path() + QString(300, u'n') + ".ppt", int32_t(1)});
        ADD_FAILURE() << "a save under a 300-byte name succeeded";
    } catch (const EKxError& e) {
        EXPECT_EQ(e.message(), KxEngineText::NameTooLong()) << e.what();
    }
    EXPECT_TRUE(Leftovers(Dir.Path()).isEmpty());
    AutoCall(deck, QStringLiteral("Close"));
    // After Close the deck object stays a variant, but any further call on it must throw.
    EXPECT_THROW(AutoGet(deck, QStringLiteral("Slides")), EKxError);
}

TEST_F(EngineTest, EveryDeckWithAMacroProjectSaysSo)
{
    if (!KxTest::Exists(Corpus("README.md")))
        GTEST_SKIP() << "no corpus at " << CORVO_CORPUS_DIR;
    struct TCase {
        const char* Name;
        bool Expected;
    };
    // The project of a 97-2003 deck is read from its records; the office keeps it only as an
    // opaque block, and the engine carries it itself.
    for (const TCase& c : {TCase{"SimpleMacro.pptm", true}, TCase{"WithMacros.ppt", true},
                           TCase{"SampleShow.ppt", false}}) {
        const TkxVariant deck = Open(Corpus(c.Name));
        EXPECT_EQ(AutoGet(deck, QStringLiteral("HasVBProject")).ToBool(), c.Expected) << c.Name;
        AutoCall(deck, QStringLiteral("Close"));
    }
    // A macro-enabled deck saved as 97-2003 converts (its macros go along, see below).
    ASSERT_EQ(Convert(Corpus("SimpleMacro.pptm"), Dir.File("SimpleMacro.ppt"), 1), QString());
    EXPECT_EQ(SlideCount(Dir.File("SimpleMacro.ppt")), 1);
}

namespace {
// A macro project made here: the project streams and a "VBA" storage with two modules and the
// streams the editor keeps for itself.
QByteArray MadeProject(const KxTest::TempDir& dir)
{
    const QString path = dir.File("made-project.bin");
    // The byte array for PROJECTwm is built with an explicit length of 11, so its embedded NUL
    // bytes stay in the stream; a plain C string would stop at the first one.
    TkxCompoundFile::Write(path, {{QStringLiteral("PROJECT"), "ID=\"{0}\"\r\nModule=Module1\r\n"},
                                  {QStringLiteral("PROJECTwm"), QByteArray("Module1\0M\0\0", 11)},
                                  {QStringLiteral("VBA/dir"), QByteArray(40, '\x01')},
                                  {QStringLiteral("VBA/_VBA_PROJECT"), QByteArray(7, '\xCC')},
                                  {QStringLiteral("VBA/Module1"), QByteArray(5000, 'm')},
                                  {QStringLiteral("VBA/Helpers"), "Attribute VB_Name\r\n"}});
    return KxTest::ReadBytes(path);
}

QMap<QString, QByteArray> PackageModules(const QString& package)
{
    const auto project = KxPackageProject::Read(package);
    // Gives an empty map when the package has no project, so callers can tell a deck without
    // macros by an empty result.
    return project ? KxVbaStreams::ModuleStreams(*project) : QMap<QString, QByteArray>();
}
} // namespace

TEST_F(EngineTest, MacroProjectsCrossBothWaysByteForByte)
{
    // A deck made here with a project of its own, and the corpus decks with macros.
    const QString made = Dir.File("made.pptm");
    QFile::copy(Sample("intro.pptx"), made);
    // The copy is made writable by its owner before Put changes it, since it may carry the
    // sample's permissions.
    QFile::setPermissions(made, QFile::ReadOwner | QFile::WriteOwner);
    KxPackageProject::Put(made, MadeProject(Dir));
    // Of the six streams written, only Helpers and Module1 count as modules. QMap keys come out
    // sorted, which is why Helpers comes first.
    ASSERT_EQ(PackageModules(made).keys(),
              (QStringList{QStringLiteral("Helpers"), QStringLiteral("Module1")}));

    struct TCase {
        QString Package;
        int Slides;
    };
    std::vector<TCase> cases = {{made, 3}};
    if (KxTest::Exists(Corpus("SimpleMacro.pptm")))
        cases.push_back({Corpus("SimpleMacro.pptm"), 1});
    // Each package goes to .ppt with format 1 and then back to .pptm with 25. The modules must
    // survive both steps, and the project read again must equal the one first put in.
    for (const TCase& c : cases) {
        const QString name = QFileInfo(c.Package).completeBaseName();
        const QMap<QString, QByteArray> modules = PackageModules(c.Package);
        ASSERT_FALSE(modules.isEmpty()) << name.toStdString();
        const QString ppt = Dir.File(name + "-back.ppt");
        ASSERT_EQ(Convert(c.Package, ppt, 1), QString()) << name.toStdString();
        EXPECT_EQ(ReadPptContent(ppt).MacroModules, modules) << name.toStdString();
        EXPECT_EQ(SlideCount(ppt), c.Slides) << name.toStdString();
        const TkxVariant deck = Open(ppt);
        EXPECT_TRUE(AutoGet(deck, QStringLiteral("HasVBProject")).ToBool()) << name.toStdString();
        AutoCall(deck, QStringLiteral("Close"));

        const QString again = Dir.File(name + "-again.pptm");
        ASSERT_EQ(Convert(ppt, again, 25), QString()) << name.toStdString();
        EXPECT_EQ(PackageModules(again), modules) << name.toStdString();
        EXPECT_EQ(KxPackageProject::Read(again), KxPackageProject::Read(c.Package));
        EXPECT_EQ(SlideCount(again), c.Slides) << name.toStdString();
    }
    EXPECT_TRUE(Leftovers(Dir.Path()).isEmpty());
}

TEST_F(EngineTest, AMacroDeckOfTheOldFormatGivesAMacroEnabledDeck)
{
    if (!KxTest::Exists(Corpus("WithMacros.ppt")))
        GTEST_SKIP() << "no corpus at " << CORVO_CORPUS_DIR;
    // The modules of the original .ppt are the reference for both the .pptm and the .ppt made back
    // from it.
    const QMap<QString, QByteArray> modules = ReadPptContent(Corpus("WithMacros.ppt")).MacroModules;
    ASSERT_FALSE(modules.isEmpty());
    ASSERT_EQ(Convert(Corpus("WithMacros.ppt"), Dir.File("WithMacros.pptm"), 25), QString());
    EXPECT_EQ(PackageModules(Dir.File("WithMacros.pptm")), modules);
    EXPECT_EQ(SlideCount(Dir.File("WithMacros.pptm")), 1);
    // The package declares what it holds: a macro-enabled presentation with its project.
    const TkxVariant deck = Open(Dir.File("WithMacros.pptm"));
    EXPECT_TRUE(AutoGet(deck, QStringLiteral("HasVBProject")).ToBool());
    AutoCall(deck, QStringLiteral("Close"));
    // Back to the old format, the same modules again.
    ASSERT_EQ(Convert(Dir.File("WithMacros.pptm"), Dir.File("WithMacros-back.ppt"), 1), QString());
    EXPECT_EQ(ReadPptContent(Dir.File("WithMacros-back.ppt")).MacroModules, modules);
    EXPECT_EQ(SlideCount(Dir.File("WithMacros-back.ppt")), 1);
}

TEST_F(EngineTest, FaithfulConversionsOfOldFormatDecksCompareEqual)
{
    // Read with the project's own readers, a faithful conversion lost nothing, either way.
    QStringList decks = {Sample("intro.ppt"), Sample("notes.ppt"), Sample("appendix.ppt")};
    for (const char* name : {"SampleShow.ppt", "WithLinks.ppt", "WithMacros.ppt"})
        if (KxTest::Exists(Corpus(name)))
            decks << Corpus(name);
    // Each deck goes to <base>.pptm and then back to back/<base>.ppt. Each step is judged against
    // its own source, and an empty text means nothing was lost.
    for (const QString& deck : decks) {
        const QString base = QFileInfo(deck).completeBaseName();
        const TkxDeckContent source = ReadPptContent(deck);
        const QString pptm = Dir.File(base + ".pptm");
        ASSERT_EQ(Convert(deck, pptm, 25), QString()) << base.toStdString();
        EXPECT_EQ(WhatTheTargetLost(source, ReadPackageContent(pptm)), QString())
            << base.toStdString();
        const QString back = Dir.File("back/" + base + ".ppt");
        ASSERT_EQ(Convert(pptm, back, 1), QString()) << base.toStdString();
        EXPECT_EQ(WhatTheTargetLost(ReadPackageContent(pptm), ReadPptContent(back)), QString())
            << base.toStdString();
    }
}

TEST_F(EngineTest, PicturesOfADeckAreCountedInTheOldFormat)
{
    // A deck with a different picture on each of its first two slides, made here.
    const QString deck = Dir.File("pics.pptx");
    QFile::copy(Sample("intro.pptx"), deck);
    QFile::setPermissions(deck, QFile::ReadOwner | QFile::WriteOwner);
    const QByteArray pictures[] = {
        QByteArray::fromHex(
            "89504e470d0a1a0a0000000d4948445200000001000000010802000000907753de000"
            "0000c49444154789c63f8cfc0000003010100c9fe92ef0000000049454e44ae426082"),
        QByteArray::fromHex(
            "89504e470d0a1a0a0000000d4948445200000001000000010802000000907753de000"
            "0000c49444154789c636060f80f00010301000889c2ec0000000049454e44ae426082")};
    QHash<QString, QByteArray> parts;
    {
        // The reader is scoped so that it is closed before zip and KxPackageWriter change the same
        // file.
        const TkxPackageReader package(deck);
        const auto read = [&](const QString& name) {
            // Reads at most 1 << 20 = 1,048,576 bytes of a part. A part that cannot be read
            // becomes empty text.
            return QString::fromUtf8(package.Read(name, 1 << 20).value_or(QByteArray()));
        };
        // QString::replace inserts the png content type in front of every "<Default " in
        // [Content_Types].xml.
        parts[QStringLiteral("[Content_Types].xml")] =
            read(QStringLiteral("[Content_Types].xml"))
                .replace(QStringLiteral("<Default "),
                         QStringLiteral("<Default Extension=\"png\" ContentType=\"image/png\"/>"
                                        "<Default "))
                .toUtf8();
        for (int i = 1; i <= 2; ++i) {
            const QString slide = QStringLiteral("ppt/slides/slide%1.xml").arg(i);
            const QString rels = QStringLiteral("ppt/slides/_rels/slide%1.xml.rels").arg(i);
            // Each of slides 1 and 2 gets a relationship rIdPic to its own ../media/picN.png,
            // placed just before </Relationships>.
            parts[rels] =
                read(rels)
                    .replace(QStringLiteral("</Relationships>"),
                             QStringLiteral("<Relationship Id=\"rIdPic\" Type=\"http://schemas."
                                            "openxmlformats.org/officeDocument/2006/relationships/"
                                            "image\" Target=\"../media/pic%1.png\"/>"
                                            "</Relationships>")
                                 .arg(i))
                    .toUtf8();
            // The picture shape goes in as the last child of the shape tree, pointing at rIdPic
            // through r:embed.
            parts[slide] =
                read(slide)
                    .replace(QStringLiteral("</p:spTree>"),
                             QStringLiteral(
                                 "<p:pic><p:nvPicPr><p:cNvPr id=\"99\" name=\"Picture\"/>"
                                 "<p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill><a:blip "
                                 "r:embed=\"rIdPic\"/><a:stretch><a:fillRect/></a:stretch>"
                                 "</p:blipFill><p:spPr><a:xfrm><a:off x=\"100000\" y=\"100000\"/>"
                                 "<a:ext cx=\"1000000\" cy=\"1000000\"/></a:xfrm><a:prstGeom "
                                 "prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr></p:pic>"
                                 "</p:spTree>"))
                    .toUtf8();
        }
    }
    // The pictures themselves are new entries, added by the zip program.
    for (int i = 1; i <= 2; ++i) {
        const QString name = QStringLiteral("ppt/media/pic%1.png").arg(i);
        KxTest::WriteBytes(Dir.File(name), pictures[i - 1]);
        QProcess zip;
        // zip runs in the test folder with the relative name ppt/media/picN.png, so the entry is
        // stored under exactly that path in the package. If zip fails or is missing, the test is
        // skipped.
        zip.setWorkingDirectory(Dir.Path());
        zip.start(QStringLiteral("zip"), {QStringLiteral("-q"), deck, name});
        if (!zip.waitForFinished(10000) || zip.exitCode() != 0)
            GTEST_SKIP() << "the zip program is needed to make the deck";
    }
    // Source and target are the same file. The parts edited above replace their entries, and the
    // entries zip added are expected to stay.
    KxPackageWriter::Write(deck, deck, parts);

    ASSERT_EQ(Convert(deck, Dir.File("pics.ppt"), 1), QString());
    const TkxDeckContent content = ReadPptContent(Dir.File("pics.ppt"));
    EXPECT_EQ(content.PictureCount, 2);
    EXPECT_EQ(content.SlideCount, 3);
    // intro.ppt serves as a control: with no picture in it, a count of 0 shows that PictureCount
    // does not count other objects.
    EXPECT_EQ(ReadPptContent(Sample("intro.ppt")).PictureCount, 0);
}

TEST_F(EngineTest, AKilledOfficeFailsOneFileAndTheNextGetsAFreshOne)
{
    // A 97-2003 deck is in the office from "Open" on.
    const TkxVariant deck = Open(Sample("notes.ppt"));
    const QList<pid_t> before = OfficeProcesses();
    ASSERT_EQ(before.size(), 1);
    ::kill(before[0], SIGKILL);
    try {
        AutoCall(deck, QStringLiteral("SaveAs"), {Dir.File("notes.pptx"), int32_t(24)});
        ADD_FAILURE() << "a save on a killed office succeeded";
    } catch (const EKxError& e) {
        EXPECT_EQ(e.message(), KxEngineText::ProcessEnded());
    }
    EXPECT_FALSE(KxTest::Exists(Dir.File("notes.pptx")));
    // Close must still work on a deck whose office is gone, so a batch can drop that deck and go
    // on.
    AutoCall(deck, QStringLiteral("Close"));

    // The batch goes on: each of the next files converts on a new process.
    for (const char* name : {"intro.pptx", "appendix.pptx"})
        EXPECT_EQ(Convert(Sample(name), Dir.File(QFileInfo(name).completeBaseName() + ".ppt"), 1),
                  QString())
            << name;
    const QList<pid_t> after = OfficeProcesses();
    ASSERT_EQ(after.size(), 1);
    // After the two conversions exactly one office remains, and its pid differs from the killed
    // one.
    EXPECT_NE(after[0], before[0]);
}

TEST_F(EngineTest, TheTimeLimitStopsAHungOfficeAndLeavesNoPartialFile)
{
    const TkxVariant app = App();
    // A 97-2003 deck is in the office from "Open" on; the start and the load may take their
    // time on a busy machine, the save may not.
    const TkxVariant deck = Open(Sample("notes.ppt"));
    // The limit is set only after Open, so it applies to the SaveAs alone.
    AutoPut(app, QStringLiteral("FileTimeout"), int32_t(1));
    const QList<pid_t> hung = OfficeProcesses();
    ASSERT_EQ(hung.size(), 1);
    // A stopped process answers nothing, like an office stuck in a document.
    ::kill(hung[0], SIGSTOP);
    try {
        AutoCall(deck, QStringLiteral("SaveAs"), {Dir.File("notes.pptx"), int32_t(24)});
        ADD_FAILURE() << "a save on a hung office succeeded";
    } catch (const EKxError& e) {
        EXPECT_EQ(e.message(), KxEngineText::TimedOut(1));
    }
    EXPECT_FALSE(KxTest::Exists(Dir.File("notes.pptx")));
    EXPECT_TRUE(Leftovers(Dir.Path()).isEmpty());
    // The stopped office must not be listed as a child any more, so the engine has to end it.
    EXPECT_FALSE(OfficeProcesses().contains(hung[0]));

    // FileTimeout goes back to 0 before the next conversion. It must then convert on a new office
    // and read back with the 4 slides of notes.
    AutoPut(App(), QStringLiteral("FileTimeout"), int32_t(0));
    EXPECT_EQ(Convert(Sample("notes.pptx"), Dir.File("notes.ppt"), 1), QString());
    EXPECT_EQ(SlideCount(Dir.File("notes.ppt")), 4);
}

TEST_F(EngineTest, OneProcessPerThreadReusedUntilItHasServedItsShare)
{
    // With 2 documents per process, conversions one and two share an office and conversion three
    // starts a new one. The variable is unset afterwards, so later tests keep the engine's own
    // share.
    qputenv("CORVO_ENGINE_DOCUMENTS_PER_PROCESS", "2");
    QList<pid_t> seen;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(Convert(Sample("notes.pptx"), Dir.File("notes.ppt"), 1), QString());
        const QList<pid_t> now = OfficeProcesses();
        ASSERT_EQ(now.size(), 1);
        seen << now[0];
    }
    qunsetenv("CORVO_ENGINE_DOCUMENTS_PER_PROCESS");
    // The first two documents share a process; the third gets a new one.
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_NE(seen[1], seen[2]);

    // Another thread has an office of its own.
    pid_t other = 0;
    // The thread converts on its own office and takes as other any office that is not the main
    // thread's seen[2]. After its Quit, that office must have gone while the main thread's keeps
    // running.
    std::thread([&] {
        EXPECT_EQ(Convert(Sample("notes.pptx"), Dir.File("other.ppt"), 1), QString());
        for (pid_t p : OfficeProcesses())
            if (p != seen[2])
                other = p;
        AutoCall(App(), QStringLiteral("Quit"));
    }).join();
    EXPECT_NE(other, 0);
    EXPECT_FALSE(OfficeProcesses().contains(other));
}

TEST_F(EngineTest, AKilledOfficeLeavesNoPipeBehind)
{
    ASSERT_EQ(Convert(Sample("notes.pptx"), Dir.File("notes.ppt"), 1), QString());
    const QString office = OwnOfficeFolder();
    ASSERT_FALSE(office.isEmpty());
    // The pipe file in the office folder holds the pipe name, from which the socket path is
    // derived; the profile gives the second socket. Both paths are taken before the kill, so they
    // name the old office's sockets.
    const QStringList pipes = {
        TkxOfficeWorkspace::PipeSocketPath(KxTest::ReadBytes(office + QStringLiteral("/pipe"))),
        TkxOfficeWorkspace::ProfilePipeSocketPath(office + QStringLiteral("/profile"))};
    for (const QString& pipe : pipes)
        EXPECT_TRUE(KxTest::Exists(pipe)) << pipe.toStdString();

    // Killed in the middle of a batch: the next file finds the process gone.
    for (pid_t pid : OfficeProcesses())
        ::kill(pid, SIGKILL);
    // The next conversion finds the office dead, starts a new one and must remove the dead
    // office's sockets on the way.
    ASSERT_EQ(Convert(Sample("notes.pptx"), Dir.File("notes.ppt"), 1), QString());
    for (const QString& pipe : pipes)
        EXPECT_FALSE(KxTest::Exists(pipe)) << pipe.toStdString();
}

TEST_F(EngineTest, QuitLeavesNoProcessProfileOrPipe)
{
    ASSERT_EQ(Convert(Sample("intro.pptx"), Dir.File("intro.ppt"), 1), QString());
    ASSERT_EQ(OfficeProcesses().size(), 1);
    const QString office = OwnOfficeFolder();
    ASSERT_FALSE(office.isEmpty());
    // trimmed drops any line end from the pipe file, so only the name is passed to PipeSocketPath.
    const QString pipe = KxTest::ReadBytes(office + QStringLiteral("/pipe")).trimmed();
    ASSERT_FALSE(pipe.isEmpty());
    EXPECT_TRUE(KxTest::Exists(TkxOfficeWorkspace::PipeSocketPath(pipe)));

    AutoCall(App(), QStringLiteral("Quit"));
    EXPECT_TRUE(OfficeProcesses().isEmpty());
    EXPECT_TRUE(OwnRunFolders().isEmpty());
    EXPECT_FALSE(KxTest::Exists(TkxOfficeWorkspace::PipeSocketPath(pipe)));
}

TEST_F(EngineTest, WhatAKilledRunLeftIsCleanedAtTheNextStart)
{
    // A run that died: its folder names a program that is gone, and an office it started
    // still runs (here a stand-in process that records the same way).
    const pid_t orphan = fork();
    // The child runs sleep 60 as a process that outlives its run. If exec fails, it exits with
    // 127, which WIFSIGNALED below would not accept.
    if (orphan == 0) {
        execl("/bin/sleep", "sleep", "60", nullptr);
        _exit(127);
    }
    ASSERT_GT(orphan, 0);
    const QString run = EngineRoot() + QStringLiteral("/run-999999999-1");
    // The pid file holds "<pid> <start time>", so the cleaner can tell this process from a later
    // one given the same pid.
    KxTest::WriteBytes(run + QStringLiteral("/office-1/pid"),
                       QByteArray::number(orphan) + ' ' +
                           QByteArray::number(TkxOfficeWorkspace::ProcessStartTime(orphan)));
    KxTest::WriteBytes(run + QStringLiteral("/office-1/profile/user/registrymodifications.xcu"),
                       "x");

    // CleanStale returns how many it cleaned. It must remove this run folder and end the sleeping
    // child, which waitpid then shows was ended by a signal.
    EXPECT_GE(TkxOfficeWorkspace::CleanStale(EngineRoot()), 1);
    EXPECT_FALSE(KxTest::Exists(run));
    int status = 0;
    ASSERT_EQ(waitpid(orphan, &status, 0), orphan);
    EXPECT_TRUE(WIFSIGNALED(status));
}

TEST_F(EngineTest, LinksThatClimbFoldersStayRelative)
{
    // A 97-2003 deck two folders down whose links climb to decks above it, made by the office.
    const auto links = KxPackageLinks::Read(Sample("intro.pptx"));
    ASSERT_EQ(links.size(), 3);
    ASSERT_EQ(links[1].size(), 1);
    // Writes a copy two folders down, with the first link of group 0 changed to ../../appendix.ppt
    // and the link of group 1 to ../up/my%20appendix.ppt.
    KxPackageLinks::WriteCopy(
        Sample("intro.pptx"), Dir.File("a/b/made.pptx"),
        {{links[0][0].RelsPart, {{links[0][0].RelId, QStringLiteral("../../appendix.ppt")}}},
         {links[1][0].RelsPart, {{links[1][0].RelId, QStringLiteral("../up/my%20appendix.ppt")}}}});
    ASSERT_EQ(Convert(Dir.File("a/b/made.pptx"), Dir.File("a/b/intro.ppt"), 1), QString());
    // In the .ppt, %20 comes out as a space in the address, while the web link between the two
    // stays as it was.
    EXPECT_EQ(
        Addresses(Dir.File("a/b/intro.ppt")),
        QStringList({"../../appendix.ppt", "https://example.org/corvo", "../up/my appendix.ppt"}));

    // Converted with its links, beside itself and into a folder of the same depth, and without.
    struct TCase {
        const char* Target;
        bool Links;
        QStringList Expected;
    };
    // a/b/ and a/c/ are at the same depth as the source, so the relative paths stay the same; only
    // the suffix changes when links are rewritten. a/d/ converts without rewriting, so the .ppt
    // suffixes stay. In the package the space is written as %20 again.
    const std::vector<TCase> cases = {
        {"a/b/intro.pptx", true, {"../../appendix.pptx", "../up/my%20appendix.pptx"}},
        {"a/c/intro.pptx", true, {"../../appendix.pptx", "../up/my%20appendix.pptx"}},
        {"a/d/intro.pptx", false, {"../../appendix.ppt", "../up/my%20appendix.ppt"}},
    };
    for (const TCase& c : cases) {
        ASSERT_EQ(Convert(Dir.File("a/b/intro.ppt"), Dir.File(c.Target), 24, c.Links), QString())
            << c.Target;
        const auto saved = KxPackageLinks::Read(Dir.File(c.Target));
        ASSERT_EQ(saved.size(), 3) << c.Target;
        ASSERT_EQ(saved[0].size(), 2) << c.Target;
        ASSERT_EQ(saved[1].size(), 1) << c.Target;
        EXPECT_EQ(QStringList({saved[0][0].Target, saved[1][0].Target}), c.Expected) << c.Target;
        EXPECT_EQ(saved[0][1].Target, QStringLiteral("https://example.org/corvo")) << c.Target;
    }
}

TEST_F(EngineTest, WhatFaithfulConversionsKeepComparesEqual)
{
    QStringList decks = {Sample("intro.pptx"), Sample("notes.pptx"), Sample("appendix.pptx"),
                         PackageWithPicture(Dir, "src/picture.pptx", "intro.pptx")};
    if (KxTest::Exists(Corpus("README.md")))
        for (const char* name :
             {"SampleShow.pptx", "ext-rels.pptx", "with_japanese.pptx", "SimpleMacro.pptm"})
            decks << Corpus(name);
    for (const QString& deck : decks) {
        const QString base = QFileInfo(deck).completeBaseName();
        const TkxDeckContent source = ReadPackageContent(deck);
        // To 97-2003 and back, and straight into a macro-enabled deck.
        ASSERT_EQ(Convert(deck, Dir.File(base + ".ppt"), 1), QString()) << base.toStdString();
        ASSERT_EQ(Convert(Dir.File(base + ".ppt"), Dir.File("back/" + base + ".pptx"), 24),
                  QString())
            << base.toStdString();
        ASSERT_EQ(Convert(deck, Dir.File("same/" + base + ".pptm"), 25), QString())
            << base.toStdString();
        // The office's 97-2003 writer drops macro projects.
        const std::string dropped =
            source.MacroModules.isEmpty() ? "" : "the macro project was not carried over";
        EXPECT_EQ(WhatTheTargetLost(source, ReadPackageContent(Dir.File("back/" + base + ".pptx")))
                      .toStdString(),
                  dropped)
            << base.toStdString();
        EXPECT_EQ(WhatTheTargetLost(source, ReadPackageContent(Dir.File("same/" + base + ".pptm")))
                      .toStdString(),
                  "")
            << base.toStdString();
    }
    // PackageWithPicture makes src/picture.pptx, and its one picture must survive the trip through
    // .ppt and back.
    EXPECT_EQ(ReadPackageContent(Dir.File("back/picture.pptx")).PictureCount, 1);
}

namespace {
// An HTTP server on 127.0.0.1 that counts the connections it is offered and answers each with
// "not found".
class CountingServer {
public:
    CountingServer()
    {
        // Binds to the loopback address with port 0 from the zeroed address, so the kernel picks a
        // free port and getsockname reads it back. On any failure Port stays 0 and no thread
        // starts, which the test checks with ASSERT_GT.
        Fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (Fd < 0 || bind(Fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            listen(Fd, 16) != 0 ||
            getsockname(Fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        Port = ntohs(address.sin_port);
        Thread = std::thread([this] { Serve(); });
    }
    ~CountingServer()
    {
        // Serve polls with a 50 ms timeout, so after Ending is set the thread sees it within about
        // 50 ms and can be joined.
        Ending = true;
        if (Thread.joinable())
            Thread.join();
        if (Fd >= 0)
            close(Fd);
    }

    // Whether a connection from here is counted: the server works.
    bool Counts()
    {
        // Makes one connection of its own and waits up to 200 × 10 ms = 2 s for the count to rise.
        // It is true only if exactly one connection was added.
        const int before = Requests;
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(quint16(Port));
        const bool connected =
            connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        for (int i = 0; connected && i < 200 && Requests == before; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return Requests == before + 1;
    }

    int Port = 0;
    // Atomic because the server thread adds to it while the test thread reads it and resets it to
    // 0.
    std::atomic<int> Requests{0};

private:
    void Serve()
    {
        // sizeof reply - 1 leaves out the trailing NUL of the literal, so only the HTTP text is
        // sent.
        static const char reply[] = "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n";
        while (!Ending) {
            pollfd wait{Fd, POLLIN, 0};
            // A poll timeout or error loops back to check Ending, so accept4 is only called when a
            // connection is waiting.
            if (poll(&wait, 1, 50) <= 0)
                continue;
            const int client = accept4(Fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            ++Requests;
            [[maybe_unused]] auto n = write(client, reply, sizeof reply - 1);
            close(client);
        }
    }

    int Fd = -1;
    std::atomic<bool> Ending{false};
    std::thread Thread;
};

// The opening of a slide up to the group shape's properties. Shapes go between SlideHead and
// SlideTail, and the group takes id 1.
const QByteArray SlideHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<p:sld xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/>"
    "</p:nvGrpSpPr><p:grpSpPr/>";
const QByteArray SlideTail = "</p:spTree></p:cSld></p:sld>";

// A deck whose first slide shows a picture linked from address.
QString DeckWithLinkedPicture(const KxTest::TempDir& dir, const QString& name,
                              const QByteArray& address)
{
    // The picture is joined by r:link, not r:embed, so the slide refers to the address instead of
    // holding the image.
    const QByteArray picture =
        "<p:pic><p:nvPicPr><p:cNvPr id=\"90\" name=\"linked\"/><p:cNvPicPr/><p:nvPr/>"
        "</p:nvPicPr><p:blipFill><a:blip "
        "r:link=\"rIdNet\"/><a:stretch><a:fillRect/></a:stretch>"
        "</p:blipFill><p:spPr><a:xfrm><a:off x=\"720000\" y=\"720000\"/>"
        "<a:ext cx=\"1440000\" cy=\"1080000\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/>"
        "</a:prstGeom></p:spPr></p:pic>";
    // rIdNet is marked TargetMode="External". rId3 keeps the slide tied to slideLayout2 once its
    // rels part is replaced.
    const QByteArray rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rIdNet\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
        "Target=\"" +
        address +
        "\" TargetMode=\"External\"/><Relationship Id=\"rId3\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "slideLayout\" "
        "Target=\"../slideLayouts/slideLayout2.xml\"/></Relationships>";
    return PackageWith(dir, name, "intro.pptx",
                       {{QStringLiteral("ppt/slides/slide1.xml"), SlideHead + picture + SlideTail},
                        {QStringLiteral("ppt/slides/_rels/slide1.xml.rels"), rels}});
}

// A small deck whose first slide holds count text boxes: the office's memory grows with them
// (150,000 in a 500 KB deck grew it by about 300 MB/s). Nesting as deep is refused before the
// office sees it.
QString DeckWithManyShapes(const KxTest::TempDir& dir, const QString& name, int count)
{
    QByteArray slide = SlideHead;
    for (int i = 0; i < count; ++i)
        slide += "<p:sp><p:nvSpPr><p:cNvPr id=\"" + QByteArray::number(i + 2) +
                 "\" name=\"s\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm>"
                 "<a:off x=\"0\" y=\"0\"/><a:ext cx=\"10\" cy=\"10\"/></a:xfrm>"
                 "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr><p:txBody><a:bodyPr/>"
                 "<a:p><a:r><a:t>x</a:t></a:r></a:p></p:txBody></p:sp>";
    return PackageWith(dir, name, "intro.pptx",
                       {{QStringLiteral("ppt/slides/slide1.xml"), slide + SlideTail}});
}

qint64 ResidentMb(pid_t pid)
{
    const QByteArray status = KxTest::ReadBytes(QStringLiteral("/proc/%1/status").arg(pid));
    const qsizetype at = status.indexOf("VmRSS:");
    // Skips the 6 characters of "VmRSS:", trims the tabs and spaces, and takes the first word in
    // kB, then divides by 1024. For example, "VmRSS:\t  204800 kB" gives 200 MB. It gives 0 when
    // the line is missing, such as for a process that has gone.
    return at < 0 ? 0 : status.mid(at + 6, 20).trimmed().split(' ').value(0).toLongLong() / 1024;
}

// The highest resident size of this test's office processes while it runs.
class PeakWatcher {
public:
    PeakWatcher()
        : Thread([this] {
              while (!Ending) {
                  for (pid_t pid : OfficeProcesses())
                      Peak = std::max<qint64>(Peak, ResidentMb(pid));
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              }
          })
    {
    }
    ~PeakWatcher() { Stop(); }
    // May be called more than once: after the first join the thread is no longer joinable, and
    // Peak is returned again.
    qint64 Stop()
    {
        Ending = true;
        if (Thread.joinable())
            Thread.join();
        return Peak;
    }

private:
    std::atomic<bool> Ending{false};
    std::atomic<qint64> Peak{0};
    std::thread Thread;
};
} // namespace

TEST_F(EngineTest, TheOfficeNeverReachesTheNetworkAndLinkedPicturesStayLinks)
{
    CountingServer server;
    ASSERT_GT(server.Port, 0);
    const QByteArray address = "http://127.0.0.1:" + QByteArray::number(server.Port) + "/p.png";
    const QString deck = DeckWithLinkedPicture(Dir, "linked.pptx", address);
    // Checks that the server counts a connection before relying on a count of zero, then resets
    // the count so only the office's connections are counted.
    ASSERT_TRUE(server.Counts());
    server.Requests = 0;

    ASSERT_EQ(Convert(deck, Dir.File("linked.ppt"), 1), QString());
    ASSERT_EQ(Convert(Dir.File("linked.ppt"), Dir.File("back.pptx"), 24), QString());
    EXPECT_EQ(server.Requests, 0);

    // The 97-2003 deck names the picture by its address. (Its way back into an Open XML deck is
    // converted for the requests it must not make only: the office's writer drops a linked
    // picture it has not loaded, with or without a network.)
    const QByteArray utf16(reinterpret_cast<const char*>(QString::fromLatin1(address).utf16()),
                           address.size() * 2);
    EXPECT_TRUE(KxTest::ReadBytes(Dir.File("linked.ppt")).contains(utf16));

    // Where the system permits, the office has no network at all.
    const QList<pid_t> offices = OfficeProcesses();
    ASSERT_EQ(offices.size(), 1);
    // Comparing the two network namespace links shows whether the office has its own namespace.
    // The result is only printed, because it depends on what the system permits.
    const QString own = QFile::symLinkTarget(QStringLiteral("/proc/self/ns/net"));
    const QString office = QFile::symLinkTarget(QStringLiteral("/proc/%1/ns/net").arg(offices[0]));
    std::cout << "[ INFO ] office network namespace: "
              << (office != own ? "its own" : "shared (not permitted here)") << '\n';
}

TEST_F(EngineTest, AnOfficeAboveItsMemoryLimitIsStoppedAndTheNextFileGetsAFreshOne)
{
    const TkxVariant app = App();
    // The limit in MB starts at 2048 before any is set.
    EXPECT_EQ(AutoGet(app, QStringLiteral("OfficeMemoryLimit")).ToInt(), 2048);
    // Below what an idle office needs: the first look at the working process stops it.
    AutoPut(app, QStringLiteral("OfficeMemoryLimit"), int32_t(64));
    EXPECT_EQ(Convert(Sample("notes.pptx"), Dir.File("notes.ppt"), 1),
              KxEngineText::MemoryExceeded(64));
    EXPECT_FALSE(KxTest::Exists(Dir.File("notes.ppt")));
    EXPECT_TRUE(Leftovers(Dir.Path()).isEmpty());
    // The office over the limit is ended, and no other is left running. The 0 set afterwards lets
    // the next conversion go through on a new office.
    EXPECT_TRUE(OfficeProcesses().isEmpty());

    AutoPut(App(), QStringLiteral("OfficeMemoryLimit"), int32_t(0));
    ASSERT_EQ(Convert(Sample("notes.pptx"), Dir.File("notes.ppt"), 1), QString());
    EXPECT_EQ(SlideCount(Dir.File("notes.ppt")), 4);
}

TEST_F(EngineTest, AHostileDeckIsStoppedAtTheMemoryLimit)
{
    const int limit = 600;
    const QString deck = DeckWithManyShapes(Dir, "shapes.pptx", 150000);
    // 150,000 shapes must still make a package under 1 MiB, which shows that the file's size alone
    // would not stop it.
    EXPECT_LT(QFileInfo(deck).size(), 1024 * 1024);
    AutoPut(App(), QStringLiteral("OfficeMemoryLimit"), int32_t(limit));
    PeakWatcher watcher;
    QElapsedTimer clock;
    clock.start();
    const QString failure = Convert(deck, Dir.File("shapes.ppt"), 1);
    const qint64 peak = watcher.Stop();
    std::cout << "[ INFO ] 150,000 shapes: " << clock.elapsed() << " ms, office peak " << peak
              << " MB, " << failure.toStdString() << '\n';
    EXPECT_EQ(failure, KxEngineText::MemoryExceeded(limit));
    // Sampled every 200 ms: the process is stopped well before it can double the limit.
    EXPECT_LT(peak, limit + 450);
    EXPECT_FALSE(KxTest::Exists(Dir.File("shapes.ppt")));
}

TEST_F(EngineTest, TheInspectorFindsNothingLostInFaithfulConversionsEitherWay)
{
    // The inspector is a second automation object made by the same factory. Its WhatTheTargetLost
    // takes two paths and returns empty text when nothing was lost.
    const TkxVariant inspector(
        TkxAutoFactory::Instance().Create(QStringLiteral("Corvo.DeckInspector")));
    const auto lost = [&](const QString& source, const QString& target) {
        return AutoCall(inspector, QStringLiteral("WhatTheTargetLost"), {source, target})
            .ToText()
            .toStdString();
    };
    QStringList decks = {Sample("intro.pptx"),
                         Sample("notes.pptx"),
                         Sample("appendix.pptx"),
                         Sample("intro.ppt"),
                         Sample("notes.ppt"),
                         Sample("appendix.ppt"),
                         PackageWithPicture(Dir, "src/picture.pptx", "intro.pptx")};
    if (KxTest::Exists(Corpus("README.md")))
        for (const char* name :
             {"SampleShow.pptx", "ext-rels.pptx", "with_japanese.pptx", "SimpleMacro.pptm",
              "SampleShow.ppt", "WithLinks.ppt", "WithMacros.ppt"})
            decks << Corpus(name);
    for (const QString& deck : decks) {
        // .ppt sources go to .pptm with 25 and all others to .ppt with 1, into out/.
        const bool binary = deck.endsWith(QLatin1String(".ppt"));
        const QString target =
            Dir.File("out/" + QFileInfo(deck).completeBaseName() + (binary ? ".pptm" : ".ppt"));
        ASSERT_EQ(Convert(deck, target, binary ? 25 : 1), QString()) << deck.toStdString();
        EXPECT_EQ(lost(deck, target), "") << deck.toStdString();
    }
    // What it says when something is lost or cannot be read.
    EXPECT_EQ(lost(Sample("intro.pptx"), Sample("appendix.ppt")), "the target has 2 of 3 slides");
    const QString broken =
        PackageWith(Dir, "broken.pptx", "intro.pptx",
                    {{QStringLiteral("ppt/slides/slide2.xml"), QByteArray("<p:sld><p:cSld>")}});
    EXPECT_EQ(lost(Sample("intro.pptx"), broken),
              "the target could not be read again (The presentation could not be read: slide 2 "
              "is damaged)");
    EXPECT_EQ(lost(Sample("intro.ppt"), Dir.File("absent.pptx")),
              "the target could not be read again (The presentation could not be read: the file "
              "does not exist)");
}

namespace {
// What the office's private folders of this test hold now.
QStringList PrivateFiles()
{
    QStringList files;
    for (const QString& run : OwnRunFolders()) {
        // Without the Subdirectories flag, the iterator lists only work-* folders directly inside
        // each run folder. Their files, hidden ones included, are taken without going deeper.
        QDirIterator it(EngineRoot() + u'/' + run, {QStringLiteral("work-*")},
                        QDir::Dirs | QDir::NoDotAndDotDot);
        while (it.hasNext())
            files += QDir(it.next()).entryList(QDir::Files | QDir::Hidden);
    }
    return files;
}

void WriteRaw(const QByteArray& path, const QByteArray& bytes)
{
    // Takes the path as raw bytes so names that are not UTF-8 reach open unchanged, and truncates
    // any file already there.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path.toHex().toStdString();
    ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
    ::close(fd);
}

qint64 RawSize(const QByteArray& path)
{
    struct stat st {};
    // Gives -1 when stat fails, so a missing target fails the > 0 check.
    return ::stat(path.constData(), &st) == 0 ? st.st_size : -1;
}

// The names in a folder as the file system holds them.
QList<QByteArray> RawNames(const QByteArray& folder)
{
    QList<QByteArray> names;
    // Skips "." and "..". Gives an empty list when the folder cannot be opened.
    if (DIR* dir = ::opendir(folder.constData())) {
        while (const dirent* e = ::readdir(dir))
            if (qstrcmp(e->d_name, ".") != 0 && qstrcmp(e->d_name, "..") != 0)
                names << QByteArray(e->d_name);
        ::closedir(dir);
    }
    return names;
}
} // namespace

TEST_F(EngineTest, AnOfficeKilledWhileItWritesLeavesTheTargetFolderAsItWas)
{
    // A deck the office takes a while to write, over the target of an earlier run.
    const QString source = DeckWithManyShapes(Dir, QStringLiteral("big.pptx"), 3000);
    const QString target = Dir.File("out/big.ppt");
    KxTest::WriteBytes(target, "the target of an earlier run");
    // The office is killed as soon as it starts writing (in its private folder).
    std::atomic<bool> done{false};
    std::atomic<bool> killed{false};
    std::thread killer([&] {
        while (!done && !killed) {
            const QStringList files = PrivateFiles();
            // Any file in a private folder starting with lu or saved counts as the office having
            // started to write. All this test's offices are then killed once, and the loop ends.
            for (const QString& file : files)
                if (file.startsWith(QLatin1String("lu")) ||
                    file.startsWith(QLatin1String("saved"))) {
                    for (pid_t pid : OfficeProcesses())
                        ::kill(pid, SIGKILL);
                    killed = true;
                    break;
                }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const QString failure = Convert(source, target, 1);
    done = true;
    killer.join();
    // If the office finished before it could be killed, the test cannot show anything and stops
    // with the conversion's result.
    ASSERT_TRUE(killed) << "the office wrote the deck before it could be killed: "
                        << failure.toStdString();
    EXPECT_EQ(failure, KxEngineText::ProcessEnded());
    EXPECT_EQ(KxTest::ReadBytes(target), QByteArray("the target of an earlier run"));
    EXPECT_TRUE(Leftovers(Dir.File("out/")).isEmpty())
        << Leftovers(Dir.File("out/")).join(u' ').toStdString();
    // What it wrote in its private folder goes with the session.
    AutoCall(App(), QStringLiteral("Quit"));
    EXPECT_TRUE(OwnRunFolders().isEmpty());
}

TEST_F(EngineTest, OnlyFinishedFilesReachTheTargetAlsoOnAnotherFileSystem)
{
    // On another file system the finished file cannot be moved: it is copied to a part file
    // beside the target and renamed.
    QTemporaryDir shm(QStringLiteral("/dev/shm/corvo-engine-test-XXXXXX"));
    const QString other = shm.isValid() ? shm.path() + u'/' : Dir.File("other/");
    // Nothing of the office's ever appears beside a target, not even while it writes.
    std::atomic<bool> running{true};
    QStringList seen;
    std::mutex seenMutex;
    // Names that are not part files are collected as soon as they appear beside a target, so even
    // a short-lived one counts. Part files may show up while a copy is in progress but must be
    // gone by the end.
    std::thread watcher([&] {
        while (running) {
            for (const QString& folder : {Dir.Path(), other}) {
                const QStringList found = Leftovers(folder);
                // seen is shared with the test thread, so it is locked here; the test thread reads
                // it only after join.
                std::lock_guard lock(seenMutex);
                for (const QString& name : found)
                    if (!name.contains(QLatin1String(".corvo-part")) && !seen.contains(name))
                        seen << name;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    for (const char* name : {"intro.pptx", "appendix.pptx"})
        QFile::copy(Sample(name), Dir.File(QStringLiteral("src/") + name));
    EXPECT_EQ(Convert(Dir.File("src/intro.pptx"), Dir.File("intro.ppt"), 1, true), QString());
    EXPECT_EQ(Convert(Sample("notes.ppt"), other + "notes.pptx", 24), QString());
    running = false;
    watcher.join();
    EXPECT_TRUE(seen.isEmpty()) << seen.join(u' ').toStdString();
    EXPECT_TRUE(Leftovers(Dir.Path()).isEmpty());
    EXPECT_TRUE(Leftovers(other).isEmpty());
    EXPECT_EQ(SlideCount(other + "notes.pptx"), 4);
    // Written elsewhere, the links still come out relative to where the deck now is.
    EXPECT_EQ(Addresses(Dir.File("intro.ppt")).value(0), QStringLiteral("appendix.ppt"));
}

TEST_F(EngineTest, AnyNameTheFileSystemHoldsConverts)
{
    struct TCase {
        const char* What;
        QByteArray Source;
        QByteArray Target;
        int Format;
    };
    // 241 bytes plus ".ppt" make a 245-byte source name, and plus ".pptx" a 246-byte target, both
    // within the 255-byte limit for one name.
    const QByteArray longName(241, 'n');
    const std::vector<TCase> cases = {
        {"bytes that are not UTF-8",
         "d\xe9\xff"
         "ck.pptx",
         "d\xe9\xff"
         "ck.ppt",
         1},
        {"a 245-byte name", longName + ".ppt", longName + ".pptx", 24},
        {"a line break", "new\nline.pptx", "new\nline.ppt", 1},
        {"an arrow", "a => b.ppt", "a => b.pptx", 24},
    };
    const QByteArray in = KxNames::EncodeName(Dir.File("in/"));
    const QByteArray out = KxNames::EncodeName(Dir.File("out/"));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // The source's content is picked by its extension: notes.ppt for .ppt names and notes.pptx
        // for the others. Every target must then read back with notes' 4 slides.
        WriteRaw(in + c.Source,
                 KxTest::ReadBytes(Sample(c.Source.endsWith(".ppt") ? "notes.ppt" : "notes.pptx")));
        EXPECT_EQ(Convert(KxNames::DecodeName(in + c.Source), KxNames::DecodeName(out + c.Target),
                          c.Format),
                  QString());
        EXPECT_GT(RawSize(out + c.Target), 0);
        EXPECT_EQ(SlideCount(KxNames::DecodeName(out + c.Target)), 4);
    }
    QList<QByteArray> targets;
    for (const TCase& c : cases)
        targets << c.Target;
    std::sort(targets.begin(), targets.end());
    QList<QByteArray> written = RawNames(out);
    std::sort(written.begin(), written.end());
    // Sorted, the raw names in out/ must equal the targets exactly, so no escaped, shortened or
    // extra name was written.
    EXPECT_EQ(written, targets);
    // The deck answers to the name it was opened by, not to the link the office reads.
    const TkxVariant deck = Open(KxNames::DecodeName(in + cases[0].Source));
    // FullName must return the decoded form of the raw non-UTF-8 name that Open was given.
    EXPECT_EQ(AutoGet(deck, QStringLiteral("FullName")).ToText(),
              KxNames::DecodeName(in + cases[0].Source));
    AutoCall(deck, QStringLiteral("Close"));
    // The temporary folder cannot remove names that are not UTF-8 itself.
    for (const TCase& c : cases) {
        ::unlink((in + c.Source).constData());
        ::unlink((out + c.Target).constData());
    }
}

TEST(EngineText, OfficeAndSystemFailuresAreTheEnginesSentences)
{
    struct TCase {
        QString Got;
        QString Expected;
    };
    const QString store = QStringLiteral("SfxBaseModel::impl_store <file:///out/x.ppt> failed: ");
    const QString space = store + QStringLiteral("0x903(Error Area:Io Class:Space Code:3)");
    const QString write = store + QStringLiteral("0xc10(Error Area:Io Class:Write Code:16)");
    // Errno values are turned into the engine's sentences. EROFS and EACCES both read as a
    // read-only target, ENOSPC and EDQUOT as a full disk, and an errno without its own sentence,
    // such as EIO, gives CouldNotWrite with the system's text.
    const std::vector<TCase> cases = {
        {KxEngineText::WriteFailure(EROFS), KxEngineText::TargetReadOnly()},
        {KxEngineText::WriteFailure(EACCES), KxEngineText::TargetReadOnly()},
        {KxEngineText::WriteFailure(ENOSPC), KxEngineText::DiskFull()},
        {KxEngineText::WriteFailure(EDQUOT), KxEngineText::DiskFull()},
        {KxEngineText::WriteFailure(ENAMETOOLONG), KxEngineText::NameTooLong()},
        {KxEngineText::WriteFailure(ENOENT), KxEngineText::TargetFolderMissing()},
        {KxEngineText::WriteFailure(EIO), KxEngineText::CouldNotWrite(strerror(EIO))},
        {KxEngineText::OfficeReadFailure("std::bad_alloc"),
         KxEngineText::OutOfMemory("std::bad_alloc")},
        {KxEngineText::OfficeCallFailure("std::bad_alloc"),
         KxEngineText::OutOfMemory("std::bad_alloc")},
        {KxEngineText::OfficeWriteFailure(space), KxEngineText::DiskFull(space)},
        {KxEngineText::OfficeWriteFailure(write), KxEngineText::CouldNotWrite(write)},
        {KxEngineText::OfficeReadFailure(QString()), KxEngineText::CouldNotRead()},
        {KxEngineText::OfficeCallFailure(QString()), KxEngineText::CallFailed()},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(c.Got, c.Expected);
        // The office's own text is never the whole reason, and no reason is empty.
        EXPECT_FALSE(c.Got.isEmpty() || c.Got.startsWith(QLatin1String("std::")) ||
                     c.Got.startsWith(store));
    }
}
