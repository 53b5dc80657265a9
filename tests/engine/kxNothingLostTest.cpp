// Runs of the built program through the real engine over trees made for each case: what every
// file's line says, and which files must still be there afterwards with the same bytes. Nothing
// the user had may be gone after a run unless it was converted faithfully.

#include "kxEngineTestSupport.h"
#include "kxNames.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>

#include <functional>
#include <map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace KxEngineTest;

namespace {

// "{in}", "{out}", "{outside}" and "{root}" in a text stand for the case's folders.
struct Tree {
    // The test builds Root from Dir.File("tree/"), so each placeholder becomes a folder under it.
    // For example, with Root "/t/tree/", "{in}a.pptx" becomes "/t/tree/in/a.pptx".
    QString Root;
    // "{out}" includes its closing brace, so it never matches inside "{outside}", and the order of
    // the replacements does not matter. Expand is also applied to the Result patterns and to the
    // Kept and Gone lists.
    QString Expand(QString text) const
    {
        text.replace("{in}", Root + "in/");
        text.replace("{out}", Root + "out/");
        text.replace("{outside}", Root + "outside/");
        text.replace("{root}", Root);
        return text;
    }
};

// One expected line of the log. The test finds the logged line by its expanded Source, so the
// order of Lines need not match the order of the log.
struct Verdict {
    const char* Source; // as logged, in tree notation
    const char* Word;   // "Success" / "Failure"
    // The pattern is anchored before matching, so it must cover the whole Result. "" therefore
    // demands an empty Result, as the skip case expects, and ".+" demands only some reason.
    const char* Result; // a regular expression over the Result, in tree notation
};

// The entries in Cases() fill these fields by position, so a field added or moved here changes the
// meaning of every entry there.
struct Case {
    const char* Name;
    std::function<void(const Tree&)> Arrange;
    const char* Options; // after -P, in tree notation; PureConsole and LogFile come from Log
    const char* Log;     // the LogFile, in tree notation
    std::vector<Verdict> Lines;
    // When true, no log is read. The test looks for the refusal on stderr instead, and Lines stays
    // empty.
    bool LogRefused;               // the run must not start at all
    // Each of these is hashed before the run and compared after it.
    std::vector<const char*> Kept; // files that must keep their bytes
    // Checked with lstat, so a link left behind still counts as existing even when its target is
    // gone.
    std::vector<const char*> Gone; // files that must not exist afterwards
};

// Makes the parent folders first, since QFile::copy does not. QFile::copy also refuses an existing
// destination. A failed ASSERT here only leaves this helper; the test body stops through
// HasFatalFailure.
void Copy(const QString& from, const QString& to)
{
    QDir().mkpath(QFileInfo(to).path());
    ASSERT_TRUE(QFile::copy(from, to)) << from.toStdString() << " -> " << to.toStdString();
}

void Link(const QString& target, const QString& link)
{
    QDir().mkpath(QFileInfo(link).path());
    ASSERT_TRUE(QFile::link(target, link)) << link.toStdString();
}

// A copy under a name that is not UTF-8: written through the bytes of the name, as a file system
// holds it.
void CopyToBytes(const QString& from, const QString& to)
{
    // O_EXCL makes the write fail rather than overwrite an existing file. The name goes to open()
    // as the bytes from KxNames::EncodeName, not through QFile.
    QDir().mkpath(QFileInfo(to).path());
    const QByteArray bytes = KxTest::ReadBytes(from);
    const int fd = ::open(KxNames::EncodeName(to).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0) << KxNames::ForLog(to).toStdString();
    ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
    ::close(fd);
}

// lstat does not follow a link, unlike QFileInfo::exists, so a dangling link or a link to
// something gone still reports true.
bool ExistsByBytes(const QString& path)
{
    struct stat st;
    return ::lstat(KxNames::EncodeName(path).constData(), &st) == 0;
}

// SHA-256 of the whole content. Kept files are compared by this digest, not by size or time.
QByteArray Digest(const QString& path)
{
    return QCryptographicHash::hash(KxTest::ReadBytes(path), QCryptographicHash::Sha256);
}

struct LogLine {
    QString Word, Source, Result;
};

// Log lines end in CRLF and split on " => ". Parts after the second are joined back, so a Result
// that itself holds " => " stays whole. For example, "Success => /t/in/a.pptx => /t/out/a.ppt"
// gives Word "Success", Source "/t/in/a.pptx" and Result "/t/out/a.ppt". A line without the
// separator gives empty Source and Result.
QList<LogLine> ReadLog(const QString& path)
{
    QList<LogLine> lines;
    const QStringList text = QString::fromUtf8(KxTest::ReadBytes(path))
                                 .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    for (const QString& line : text) {
        const QStringList parts = line.split(QStringLiteral(" => "));
        lines.append({parts.value(0), parts.value(1), parts.mid(2).join(" => ")});
    }
    return lines;
}

// A copy of intro.pptx whose second slide holds a text box in content of a kind the office does
// not know, with an empty fallback, as newer decks carry: a reader that knows the kind shows the
// text, the office takes the fallback, and the converted deck lacks that text.
void DeckThatLosesText(const QString& path)
{
    // Reads the slide with a limit of 1 << 20 bytes (1 MiB). The Choice requires the "later"
    // prefix, bound to a test namespace, and the Fallback is empty, so only a reader that takes
    // the Choice sees the text.
    const TkxPackageReader zip(Sample("intro.pptx"));
    const auto slide = zip.Read(QStringLiteral("ppt/slides/slide2.xml"), 1 << 20);
    ASSERT_TRUE(slide);
    QByteArray changed = *slide;
    changed.replace(
        "</p:spTree>",
        "<mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/"
        "2006\" xmlns:later=\"urn:corvo:test:later\"><mc:Choice Requires=\"later\"><p:sp>"
        "<p:nvSpPr><p:cNvPr id=\"90\" name=\"later\"/><p:cNvSpPr txBox=\"1\"/><p:nvPr/>"
        "</p:nvSpPr><p:spPr><a:xfrm><a:off x=\"720000\" y=\"4000000\"/><a:ext cx=\"4000000\" "
        "cy=\"540000\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr>"
        "<p:txBody><a:bodyPr/><a:p><a:r><a:t>Quarterly forecast kept elsewhere</a:t></a:r></a:p>"
        "</p:txBody></p:sp></mc:Choice><mc:Fallback/></mc:AlternateContent></p:spTree>");
    // WriteWithEntries copies the sample with slide2.xml swapped and every other entry unchanged.
    QDir().mkpath(QFileInfo(path).path());
    KxPackageLinks::WriteWithEntries(Sample("intro.pptx"), path,
                                     {{QStringLiteral("ppt/slides/slide2.xml"), changed}});
}

// A 97-2003 deck whose first slide shows a picture linked to an address instead of held, made by
// the office from a package: the office reads such a picture back without its link, so the
// converted deck has lost it.
void PptWithLinkedPicture(const Tree& t, const QString& path)
{
    // The picture refers by r:link to an external relationship, so the package holds no image
    // bytes for it.
    const TkxPackageReader zip(Sample("intro.pptx"));
    const auto slide = zip.Read(QStringLiteral("ppt/slides/slide1.xml"), 1 << 20);
    const auto rels = zip.Read(QStringLiteral("ppt/slides/_rels/slide1.xml.rels"), 1 << 20);
    ASSERT_TRUE(slide && rels);
    QByteArray drawn = *slide, related = *rels;
    drawn.replace("</p:spTree>",
                  "<p:pic><p:nvPicPr><p:cNvPr id=\"77\" name=\"linked\"/><p:cNvPicPr/><p:nvPr/>"
                  "</p:nvPicPr><p:blipFill><a:blip r:link=\"rIdLinked\"/><a:stretch><a:fillRect/>"
                  "</a:stretch></p:blipFill><p:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext "
                  "cx=\"1000000\" cy=\"1000000\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/>"
                  "</a:prstGeom></p:spPr></p:pic></p:spTree>");
    related.replace("</Relationships>",
                    "<Relationship Id=\"rIdLinked\" Type=\"http://schemas.openxmlformats.org/"
                    "officeDocument/2006/relationships/image\" Target=\"http://127.0.0.1:9/"
                    "picture.png\" TargetMode=\"External\"/></Relationships>");
    // The intermediate package and its converted copy sit in {root}made/, outside {in}, so the run
    // under test never sees them as sources.
    const QString made = t.Expand("{root}made/");
    QDir().mkpath(made);
    KxPackageLinks::WriteWithEntries(
        Sample("intro.pptx"), made + "linked.pptx",
        {{QStringLiteral("ppt/slides/slide1.xml"), drawn},
         {QStringLiteral("ppt/slides/_rels/slide1.xml.rels"), related}});
    // Runs the build's corvo directly, not the fixture's copy. SetUp has already set this
    // process's environment, so this run also uses the build's engine plugin. It converts
    // linked.pptx into linked.ppt beside it.
    const KxTest::RunResult run =
        KxTest::Run(QStringLiteral(CORVO_BIN_DIR "/corvo"),
                    {"-PSource=" + made + "linked.pptx,Target=" + made + ",PureConsole=True"});
    // Only finishing is checked here. If linked.ppt was not made, the Copy below fails its
    // assertion instead.
    ASSERT_TRUE(run.Finished);
    Copy(made + "linked.ppt", path);
}

// Builds a fresh list on each call: the test body, the Range and the name generator all call it,
// and each call yields the same order, so an index names the same case everywhere.
std::vector<Case> Cases()
{
    const QString intro = Sample("intro.pptx");
    const QString notes = Sample("notes.ppt");
    return {
        {"ExistingTargetKeptAfterAFailure",
         [=](const Tree& t) {
             // Target is {in}, so report.ppt is the would-be target of the empty report.pptx, and
             // broken.pptx only starts like a zip. Both fail, and all four files must keep their
             // bytes.
             Copy(notes, t.Expand("{in}report.ppt"));
             KxTest::WriteBytes(t.Expand("{in}report.pptx"), "");
             Copy(notes, t.Expand("{out}broken.ppt"));
             KxTest::WriteBytes(t.Expand("{in}broken.pptx"), "PK\x03\x04 not a package");
         },
         "Source={in}*.pptx,Target={in}",
         "{root}run.log",
         {{"{in}broken.pptx", "Failure", ".+"}, {"{in}report.pptx", "Failure", ".+"}},
         false,
         {"{in}report.ppt", "{in}report.pptx", "{in}broken.pptx", "{out}broken.ppt"},
         {}},
        {"ExistingTargetInAnotherFolderKept",
         [=](const Tree& t) {
             // A failing source must not touch an existing file in the Target folder that has its
             // target's name.
             Copy(notes, t.Expand("{out}broken.ppt"));
             KxTest::WriteBytes(t.Expand("{in}broken.pptx"), "PK\x03\x04 not a package");
         },
         "Source={in}*.pptx,Target={out}",
         "{root}run.log",
         {{"{in}broken.pptx", "Failure", ".+"}},
         false,
         {"{in}broken.pptx", "{out}broken.ppt"},
         {}},
        {"LogFileNamingADeckIsRefused",
         [=](const Tree& t) {
             // The LogFile names an existing deck. The whole run is refused, so a.pptx is not
             // converted and keep.ppt keeps its bytes.
             Copy(intro, t.Expand("{in}a.pptx"));
             Copy(notes, t.Expand("{out}keep.ppt"));
         },
         "Source={in}*.pptx,Target={out}",
         "{out}keep.ppt",
         {},
         true,
         {"{in}a.pptx", "{out}keep.ppt"},
         {"{out}a.ppt"}},
        {"LogFileLinkedToADeckIsRefused",
         [=](const Tree& t) {
             // The LogFile is a link to a deck outside the tree. It is refused just as a deck
             // named directly is.
             Copy(intro, t.Expand("{in}a.pptx"));
             Copy(notes, t.Expand("{outside}keep.ppt"));
             Link(t.Expand("{outside}keep.ppt"), t.Expand("{root}run.log"));
         },
         "Source={in}*.pptx,Target={out}",
         "{root}run.log",
         {},
         true,
         {"{in}a.pptx", "{outside}keep.ppt"},
         {"{out}a.ppt"}},
        {"LogFileLinkedToATargetFailsThatFile",
         [=](const Tree& t) {
             // The link points at the future target of a.pptx, so that target is the log file:
             // a.pptx fails with that reason while b.pptx converts.
             Copy(intro, t.Expand("{in}a.pptx"));
             Copy(intro, t.Expand("{in}b.pptx"));
             QDir().mkpath(t.Expand("{out}"));
             Link(t.Expand("{out}a.ppt"), t.Expand("{root}run.log"));
         },
         "Source={in}*.pptx,Target={out}",
         "{root}run.log",
         {{"{in}a.pptx", "Failure", "The target is the log file"},
          {"{in}b.pptx", "Success", "{out}b\\.ppt"}},
         false,
         {"{in}a.pptx", "{in}b.pptx"},
         {}},
        {"FolderLinkOutOfTheTreeIsNotFollowed",
         [=](const Tree& t) {
             // {in}away links to a folder outside the tree. Subdir must not enter it, so deck.pptx
             // neither converts nor is deleted. KeepTargetSubdirs=False flattens sub/a.pptx into
             // {out}a.ppt, and DeleteSource removes it.
             Copy(intro, t.Expand("{in}sub/a.pptx"));
             Copy(intro, t.Expand("{outside}deck.pptx"));
             Link(t.Expand("{outside}"), t.Expand("{in}away"));
         },
         "Source={in}*.pptx,Target={out},Subdir=True,KeepTargetSubdirs=False,DeleteSource=True",
         "{root}run.log",
         {{"{in}sub/a.pptx", "Success", "{out}a\\.ppt"}},
         false,
         {"{outside}deck.pptx"},
         {"{in}sub/a.pptx", "{out}deck.ppt", "{out}away"}},
        {"FileLinkConvertsItsFileAndOnlyTheLinkGoes",
         [=](const Tree& t) {
             // The link is converted through the file it points to. DeleteSource then removes only
             // the link, and the outside file keeps its bytes.
             Copy(intro, t.Expand("{outside}deck.pptx"));
             Link(t.Expand("{outside}deck.pptx"), t.Expand("{in}a.pptx"));
         },
         "Source={in}*.pptx,Target={out},DeleteSource=True",
         "{root}run.log",
         {{"{in}a.pptx", "Success", "{out}a\\.ppt"}},
         false,
         {"{outside}deck.pptx"},
         {"{in}a.pptx"}},
        {"PairSideBySideSkip",
         [=](const Tree& t) {
             // intro.ppt and intro.pptx in one folder are each other's target. With skip, both
             // report Success with an empty Result, and no "-corvo-" name is made.
             Copy(notes, t.Expand("{in}intro.ppt"));
             Copy(intro, t.Expand("{in}intro.pptx"));
         },
         "Source={in}*.ppt*,Target={in},IsOverwrite=skip",
         "{root}run.log",
         {{"{in}intro.ppt", "Success", ""}, {"{in}intro.pptx", "Success", ""}},
         false,
         {"{in}intro.ppt", "{in}intro.pptx"},
         {"{in}-corvo-intro.ppt", "{in}-corvo-intro.pptx"}},
        {"PairSideBySideFalse",
         [=](const Tree& t) {
             // With False, each target gets the "-corvo-" prefix instead of replacing the other
             // source.
             Copy(notes, t.Expand("{in}intro.ppt"));
             Copy(intro, t.Expand("{in}intro.pptx"));
         },
         "Source={in}*.ppt*,Target={in},IsOverwrite=False,ThreadsCount=2",
         "{root}run.log",
         {{"{in}intro.ppt", "Success", "{in}-corvo-intro\\.pptx"},
          {"{in}intro.pptx", "Success", "{in}-corvo-intro\\.ppt"}},
         false,
         {"{in}intro.ppt", "{in}intro.pptx"},
         {}},
        {"PairSideBySideTrue",
         [=](const Tree& t) {
             // With True, each one fails because the other source already holds its target in this
             // run.
             Copy(notes, t.Expand("{in}intro.ppt"));
             Copy(intro, t.Expand("{in}intro.pptx"));
         },
         "Source={in}*.ppt*,Target={in},IsOverwrite=True",
         "{root}run.log",
         {{"{in}intro.ppt", "Failure", "Target already used in this run: {in}intro\\.pptx"},
          {"{in}intro.pptx", "Failure", "Target already used in this run: {in}intro\\.ppt"}},
         false,
         {"{in}intro.ppt", "{in}intro.pptx"},
         {}},
        {"FaithfulDeckWithDeleteSourceIsDeleted",
         [=](const Tree& t) {
             // Both decks convert faithfully, so DeleteSource=1 removes both sources.
             Copy(intro, t.Expand("{in}a.pptx"));
             Copy(notes, t.Expand("{in}b.ppt"));
         },
         "Source={in}*.ppt*,Target={out},DeleteSource=1",
         "{root}run.log",
         {{"{in}a.pptx", "Success", "{out}a\\.ppt"}, {"{in}b.ppt", "Success", "{out}b\\.pptx"}},
         false,
         {},
         {"{in}a.pptx", "{in}b.ppt"}},
        {"DeckWhoseTargetLostTextKeepsItsSource",
         [=](const Tree& t) { DeckThatLosesText(t.Expand("{in}a.pptx")); },
         "Source={in}*.pptx,Target={out},DeleteSource=1",
         "{root}run.log",
         {{"{in}a.pptx", "Success",
           "{out}a\\.ppt; the source was kept: slide 2 lost some of its text"}},
         false,
         {"{in}a.pptx"},
         {}},
        {"DeckWhoseLinkedPictureWasDroppedKeepsItsSource",
         [=](const Tree& t) { PptWithLinkedPicture(t, t.Expand("{in}a.ppt")); },
         "Source={in}*.ppt,Target={out},DeleteSource=1",
         "{root}run.log",
         {{"{in}a.ppt", "Success", "{out}a\\.pptx; the source was kept: a picture was lost"}},
         false,
         {"{in}a.ppt"},
         {}},
        {"DeckWithANameThatIsNotUtf8WithDeleteSourceIsDeleted",
         [=](const Tree& t) {
             // The name holds the byte 0xFF. The log writes it as the text "\xFF", and the target
             // name carries that text with a literal backslash, hence the doubled escaping in the
             // Result pattern.
             CopyToBytes(intro, t.Expand(KxNames::DecodeName("{in}bad\xFFname.pptx")));
         },
         "Source={in}*.pptx,Target={out},DeleteSource=True",
         "{root}run.log",
         {{"{in}bad\\xFFname.pptx", "Success", "{out}bad\\\\xFFname\\.ppt"}},
         false,
         {},
         {"{in}bad\xFFname.pptx"}},
        // The engine carries a macro project into the 97-2003 deck, so the source may go; into
        // a plain .pptx it is not carried, so the source stays.
        {"MacroDeckCarriedOverWithDeleteSourceIsDeleted",
         [=](const Tree& t) {
             // When the corpus file is absent nothing is copied, and the test body skips.
             if (const QString macro = Corpus("SimpleMacro.pptm"); QFileInfo::exists(macro))
                 Copy(macro, t.Expand("{in}m.pptm"));
         },
         "Source={in}*.pptm,Target={out},DeleteSource=True",
         "{root}run.log",
         {{"{in}m.pptm", "Success", "{out}m\\.ppt"}},
         false,
         {},
         {"{in}m.pptm"}},
        {"MacroDeckNotCarriedOverWithDeleteSourceKeepsItsSource",
         [=](const Tree& t) {
             // MacroEnabled=False makes the target a plain .pptx, so the macro project is not
             // carried and the source stays.
             if (const QString macro = Corpus("WithMacros.ppt"); QFileInfo::exists(macro))
                 Copy(macro, t.Expand("{in}m.ppt"));
         },
         "Source={in}*.ppt,Target={out},DeleteSource=True,MacroEnabled=False",
         "{root}run.log",
         {{"{in}m.ppt", "Success",
           "{out}m\\.pptx; the source was kept: the macro project was not carried over"}},
         false,
         {"{in}m.ppt"},
         {}},
    };
}

// Each test gets its own TempDir with a program copy in prog/. A skip in SetUp keeps the body from
// running.
class NothingLost : public ::testing::TestWithParam<size_t> {
protected:
    void SetUp() override
    {
        if (!OfficeInstalled())
            GTEST_SKIP() << "LibreOffice or the engine plugin is not installed";
        Program = ProgramWithEngine(Dir, Dir.File("prog"));
    }

    KxTest::TempDir Dir;
    QString Program;
};

TEST_P(NothingLost, EveryFileHasItsVerdictAndNothingIsGone)
{
    // The case is copied by index from a fresh list.
    const Case c = Cases()[GetParam()];
    const Tree tree{Dir.File("tree/")};
    // Makes {in} before Arrange. {out} is made only where a case's Arrange needs it.
    QDir().mkpath(tree.Root + "in");
    c.Arrange(tree);
    // A failed ASSERT inside an Arrange helper only returns from that helper, so the failure is
    // caught here.
    if (HasFatalFailure())
        return;
    // The macro cases arrange nothing without the corpus. They are skipped, not failed.
    if (QString::fromLatin1(c.Name).startsWith("Macro") &&
        !QFileInfo::exists(tree.Expand("{in}m.pptm")) &&
        !QFileInfo::exists(tree.Expand("{in}m.ppt")))
        GTEST_SKIP() << "the corpus is absent";
    // Digests are taken before the run, keyed by the expanded path.
    std::map<QString, QByteArray> before;
    for (const char* kept : c.Kept)
        before[tree.Expand(kept)] = Digest(tree.Expand(kept));
    const QString log = tree.Expand(c.Log);
    // PureConsole and LogFile are appended, so a case's Options must not set them.
    const QString options = tree.Expand(c.Options) + ",PureConsole=True,LogFile=" + log;

    const KxTest::RunResult run = KxTest::Run(Program, {"-P" + options});

    ASSERT_TRUE(run.Finished);
    // The exit code is 0 even when files fail or the LogFile is refused.
    EXPECT_EQ(run.ExitCode, 0);
    const QString stderrText = QString::fromUtf8(run.StdErr);
    if (c.LogRefused) {
        // The message names the expanded log path, followed by a reason.
        EXPECT_TRUE(stderrText.contains("corvo: LogFile " + log + " refused: "))
            << stderrText.toStdString();
    } else {
        QList<LogLine> lines = ReadLog(log);
        // Exactly one line per expected verdict: an extra or missing file's line fails here.
        ASSERT_EQ(lines.size(), static_cast<qsizetype>(c.Lines.size()))
            << KxTest::ReadBytes(log).toStdString();
        for (const Verdict& v : c.Lines) {
            const QString source = tree.Expand(v.Source);
            SCOPED_TRACE(source.toStdString());
            // Lines are matched by exact Source text, so a Source logged in another form is
            // reported as missing.
            const auto line = std::find_if(lines.begin(), lines.end(),
                                           [&](const LogLine& l) { return l.Source == source; });
            ASSERT_NE(line, lines.end()) << "no line";
            EXPECT_EQ(line->Word, v.Word) << line->Result.toStdString();
            // Expand inserts the tree's paths into the pattern unescaped.
            const QRegularExpression result(
                QRegularExpression::anchoredPattern(tree.Expand(v.Result)));
            EXPECT_TRUE(result.match(line->Result).hasMatch()) << line->Result.toStdString();
            // Whenever the line says the source was kept, that source must still be a file or a
            // link.
            if (line->Result.contains("; the source was kept: ")) {
                EXPECT_TRUE(QFileInfo(source).isFile() || QFileInfo(source).isSymLink());
            }
        }
    }
    // Every Kept file must still exist and have its earlier digest.
    for (const auto& [path, digest] : before) {
        EXPECT_TRUE(QFileInfo::exists(path)) << "gone: " << path.toStdString();
        EXPECT_EQ(Digest(path), digest) << "changed: " << path.toStdString();
    }
    // Each name is decoded before expanding, so a name with a byte that is not UTF-8 is checked by
    // its bytes.
    for (const char* gone : c.Gone)
        EXPECT_FALSE(ExistsByBytes(tree.Expand(KxNames::DecodeName(gone)))) << gone;
    // No part file is left anywhere in the tree.
    QStringList parts;
    // Hidden files are included. Any file whose path contains "corvo-part" counts as left over.
    QDirIterator it(tree.Root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        if (const QString f = it.next(); f.contains("corvo-part"))
            parts << f;
    EXPECT_TRUE(parts.isEmpty()) << parts.join(' ').toStdString();
}

// One test per case, named by its Name, which gtest requires to hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Runs, NothingLost, ::testing::Range<size_t>(0, Cases().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             return std::string(Cases()[info.param].Name);
                         });

} // namespace
