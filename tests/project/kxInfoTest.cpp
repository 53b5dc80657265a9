/*
 * Tests TkxInfo, the product information that builds web, mail and help addresses, keeps usage
 * counters in a store file and derives an install number. The fixture installs global TkxApp,
 * TkxProject and TkxInfo objects through TkxGlobalObject holders, with the XDG folders inside a
 * temporary folder and the program folder marked portable, so the store is corvo.ext beside the
 * program. Info is made after the project's identity is set and is destroyed before the other two.
 * StopInfo and StartInfo rebuild only the info object, which acts as a fresh program start on the
 * same store.
 */
#include "kxInfo.h"
#include "kxApp.h"
#include "kxError.h"
#include "kxGlobalObject.h"
#include "kxProject.h"
#include "kxTestSupport.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

const QString Version = "2022.14.112.3470";

// Product information for a program in a temporary folder, with the product identity set.
class InfoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("XDG_CONFIG_HOME", (Dir.Path() + "config").toUtf8());
        qputenv("XDG_STATE_HOME", (Dir.Path() + "state").toUtf8());
        StartProgram(Dir.Path() + "bin/");
    }
    void TearDown() override { EndProgram(); }

    void StartProgram(const QString& programDir)
    {
        // Ends any program still running, so that a test can start a second one in another folder.
        EndProgram();
        QDir().mkpath(programDir);
        // A portable folder keeps the store beside the program rather than in the XDG state
        // folder.
        KxTest::MarkPortable(programDir);
        OwnedApp.emplace(App, std::make_unique<TkxApp>(programDir + "corvo", QString()));
        OwnedProject.emplace(Project, std::make_unique<TkxProject>());
        Project->ProgramId = "corvo";
        Project->Title = "Quade PPT & PPTX Converter";
        Project->Version = Version;
        // Info comes last, once the app's folder and the project's identity exist.
        StartInfo();
    }
    // The old product information writes its store as it goes.
    void StopInfo() { OwnedInfo.reset(); }
    void StartInfo()
    {
        StopInfo();
        OwnedInfo.emplace(Info, std::make_unique<TkxInfo>());
    }
    void EndProgram()
    {
        // Destroyed in reverse order of creation: info first, while the app and project it uses
        // still exist.
        OwnedInfo.reset();
        OwnedProject.reset();
        OwnedApp.reset();
    }
    QString StorePath() const { return App->AppDir + "corvo.ext"; }

    KxTest::TempDir Dir;
    std::optional<TkxGlobalObject<TkxApp>> OwnedApp;
    std::optional<TkxGlobalObject<TkxProject>> OwnedProject;
    std::optional<TkxGlobalObject<TkxInfo>> OwnedInfo;
};

TEST_F(InfoTest, WebLinksCarryTheQueryInItsFixedOrder)
{
    const QString home = TkxInfo::HomeAddress;
    // The query order is fixed: product, version, usage code, install number. The usage code comes
    // from the store, where R=3, C=2 and H=1 give r3c2h1, while v, the unknown key x and the line
    // without '=' are left out.
    const QString query = "p=corvo&v=" + Version + "&c=r3c2h1&i=123456";
    Info->UsageStore.SetText("v=2\r\nR=3\r\nx=9\r\nC=2\r\nloose\r\nH=1\r\n");
    Info->InstallNumber = 123456;
    const struct {
        QString Page, Action, Extra, Link;
    } cases[] = {
        {"", "", "", home + "?" + query},
        {"download", "", "", home + "/en/corvo/download.htm?" + query},
        {"Supports", "", "", home + "/en/corvo/Supports.htm?" + query},
        {"", "err&e=Access denied", "", home + "/net/?a=err&e=Access denied&" + query},
        {"", "ins", "from-setup", home + "/net/?a=ins&" + query + "&from-setup"},
        {"", "uni", "", home + "/net/?a=uni&" + query},
        {"", "err&e=say \"no\"", "x=\"1\"", home + "/net/?a=err&e=say no&" + query + "&x=\"1\""},
        {"page", "act", "", home + "/en/corvo/page.htm?a=act&" + query},
    };
    // An action goes under /net/?a=, a page with an action uses the page with a= in front of the
    // query, and Extra follows the query; double quotes are removed from the action but kept in
    // Extra.
    for (const auto& c : cases)
        EXPECT_EQ(Info->BuildLink(c.Page, c.Action, c.Extra), c.Link) << c.Link.toStdString();

    // Empty values leave their parameter out; the install number is always there.
    Info->UsageStore.Clear();
    // With an empty version and an empty store, the v= and c= parameters are dropped, while i
    // stays even at -1.
    Info->InstallNumber = -1;
    Project->Version.clear();
    EXPECT_EQ(Info->BuildLink("", "", ""), home + "?p=corvo&i=-1");
}

TEST_F(InfoTest, SupportMailNamesTheProductWithItsFirstAmpersandSpelledOut)
{
    // The supports page becomes a mail address; action and extra are ignored, and the subject ends
    // with the version and the install number.
    Info->InstallNumber = 987;
    EXPECT_EQ(Info->BuildLink("supports", "ignored", "ignored"),
              "mailto:" + TkxInfo::SupportAddress + "?subject=Support required for " +
                  "Quade PPT And PPTX Converter " + Version + " - 987");
    // Only the first ampersand becomes And, so 'A & B & C' gives 'A And B & C'.
    Project->Title = "A & B & C";
    Info->InstallNumber = -1;
    EXPECT_EQ(Info->BuildLink("supports", "", ""), "mailto:" + TkxInfo::SupportAddress +
                                                       "?subject=Support required for " +
                                                       "A And B & C " + Version + " - -1");
}

TEST_F(InfoTest, HelpPrefersTheChmBesideTheProgramThenThePdfThenTheInstalledFolder)
{
    const QString programDir = Dir.Path() + "prefix/bin/";
    const QString docDir = Dir.Path() + "prefix/share/corvo/";
    StartProgram(programDir);
    // With no help file anywhere, the pdf path beside the program is still returned, although the
    // file does not exist.
    EXPECT_EQ(Info->BuildLink("h", "", ""), programDir + "corvo.pdf");

    // Each added file takes over, from lowest to highest: pdf in the shared folder, chm in the
    // shared folder, pdf beside the program, chm beside the program.
    KxTest::WriteBytes(docDir + "corvo.pdf", "%PDF");
    EXPECT_EQ(Info->BuildLink("h", "", ""), docDir + "corvo.pdf");
    KxTest::WriteBytes(docDir + "corvo.chm", "chm");
    EXPECT_EQ(Info->BuildLink("h", "", ""), docDir + "corvo.chm");
    KxTest::WriteBytes(programDir + "corvo.pdf", "%PDF");
    EXPECT_EQ(Info->BuildLink("h", "", ""), programDir + "corvo.pdf");
    KxTest::WriteBytes(programDir + "corvo.chm", "chm");
    EXPECT_EQ(Info->BuildLink("h", "", ""), programDir + "corvo.chm");
}

TEST_F(InfoTest, CountersChangeOnlyWhenTheirTextChanges)
{
    // Each case resets the store, stores F (or nothing) and adds: a leading space still parses, so
    // ' 7' + 1 gives 8; 'abc' counts as 0; a sum above 2147483647 leaves the value as it was; -2 +
    // 2 gives 0 and 5 - 6 gives -1.
    const struct {
        QString Stored; // empty: no entry
        int Amount;
        QString Expected;
    } cases[] = {
        {"", 0, "0"},    {"", 3, "3"},    {"5", 3, "8"},
        {"abc", 2, "2"}, {" 7", 1, "8"},  {"2147483647", 1, "2147483647"},
        {"-2", 2, "0"},  {"5", -6, "-1"},
    };
    for (const auto& c : cases) {
        Info->UsageStore.SetText("v=2");
        Info->UsageStore.SetValue("F", c.Stored);
        Info->AddToCounter("F", c.Amount);
        EXPECT_EQ(Info->UsageStore.Value("F"), c.Expected)
            << c.Stored.toStdString() << " + " << c.Amount;
    }

    // An unchanged counter does not touch the file; a changed one writes it at once.
    ASSERT_TRUE(QFile::remove(StorePath()));
    // F still holds -1 from the last case, so adding 0 changes no text, nothing is written and the
    // removed file stays gone.
    Info->AddToCounter("F", 0);
    EXPECT_FALSE(KxTest::Exists(StorePath()));
    // S is new, so adding 0 creates S=0, which is a change, and the whole store is written with
    // CRLF lines.
    Info->AddToCounter("S", 0);
    EXPECT_EQ(KxTest::ReadBytes(StorePath()), "v=2\r\nF=-1\r\nS=0\r\n");
}

TEST_F(InfoTest, StoreSurvivesTheProcessAndCountsEveryStart)
{
    // SetUp has started the program once.
    EXPECT_EQ(Info->UsageStore.AllLines(), QStringList({"v=2", "R=1"}));
    // Each TkxInfo made adds one to R: one from SetUp and two restarts give R=3, and C survives
    // because each start reads the store again.
    Info->AddToCounter("C", 1);
    StartInfo();
    StartInfo();
    EXPECT_EQ(Info->UsageStore.AllLines(), QStringList({"v=2", "R=3", "C=1"}));

    // An older store gets the current version mark, kept in its place.
    StopInfo();
    // The v=1 line is replaced by v=2 where it stands, A stays first, and R starts at 1 because
    // the old store has no R.
    KxTest::WriteBytes(StorePath(), "A=4\r\nv=1\r\n");
    StartInfo();
    EXPECT_EQ(Info->UsageStore.AllLines(), QStringList({"A=4", "v=2", "R=1"}));
    EndProgram();
    // After EndProgram the store on disk holds the same lines, each ending in CRLF.
    EXPECT_EQ(KxTest::ReadBytes(Dir.Path() + "bin/corvo.ext"), "A=4\r\nv=2\r\nR=1\r\n");
}

TEST_F(InfoTest, DamagedOrUnwritableStoreNeverStopsTheProgram)
{
    // 4096 bytes cycling through every byte value, which is no valid store.
    QByteArray binary;
    for (int i = 0; i < 4096; ++i)
        binary.append(char(i * 31 & 0xFF));
    StopInfo();
    KxTest::WriteBytes(StorePath(), binary);
    StartInfo();
    // Unreadable content still leaves a working store that carries the version mark.
    EXPECT_EQ(Info->UsageStore.Value("v"), "2");

    // A folder where the store file should be: it can be neither read nor written.
    EndProgram();
    const QString programDir = Dir.Path() + "blocked/";
    // A folder with the store's name blocks both reading and writing the store file.
    QDir().mkpath(programDir + "corvo.ext");
    EXPECT_NO_THROW(StartProgram(programDir));
    EXPECT_NO_THROW(Info->AddToCounter("E", 1));
    // Counters still work in memory while the file cannot be written.
    EXPECT_EQ(Info->UsageStore.Value("E"), "1");
    EXPECT_NO_THROW(EndProgram());
}

TEST_F(InfoTest, InstallNumberIsTheProgramFolderBirthPackedOrMinusOne)
{
    // A folder just made was born today (UTC); the packed date says so.
    const int32_t number = Info->InstallNumber;
    ASSERT_NE(number, -1);
    // The high 16 bits hold the date: years since 1980 in bits 9 to 15, the month in bits 5 to 8
    // and the day in bits 0 to 4.
    const uint32_t date = uint32_t(number) >> 16;
    const QDate today = QDateTime::currentDateTimeUtc().date();
    const QDate packed(int(date >> 9) + 1980, int(date >> 5 & 15), int(date & 31));
    EXPECT_LE(std::abs(packed.daysTo(today)), 1) << packed.toString().toStdString();

    // A missing program folder has no birth time, so a new info object gets -1.
    App->AppDir = Dir.Path() + "gone/";
    StartInfo();
    EXPECT_EQ(Info->InstallNumber, -1);
}

TEST(TkxInfoPacking, MsDosDateAndTime)
{
    // The date goes in the high half and the time in the low half with seconds halved, so 59
    // seconds is stored as 29; the earliest case has day 1 and month 1, which gives 0x21 in the
    // high half, 0x00210000. Times outside the packable years, and invalid times, give -1.
    auto utc = [](int y, int mo, int d, int h, int mi, int s) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
    };
    const struct {
        QDateTime Time;
        int32_t Packed;
    } cases[] = {
        {utc(1980, 1, 1, 0, 0, 0), 0x00210000},
        {utc(2022, 6, 15, 13, 45, 59),
         int32_t((42u << 9 | 6u << 5 | 15u) << 16 | (13u << 11 | 45u << 5 | 29u))},
        {utc(2107, 12, 31, 23, 59, 58), int32_t(0xFF9FBF7Du)},
        {utc(1979, 12, 31, 23, 59, 59), -1},
        {utc(2108, 1, 1, 0, 0, 0), -1},
        {QDateTime(), -1},
        // Local times are packed as the UTC time they stand for.
        {QDateTime(QDate(1980, 1, 1), QTime(2, 0, 0), QTimeZone(7200)), 0x00210000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TkxInfo::PackDosDateTime(c.Time), c.Packed) << c.Time.toString().toStdString();
}

TEST_F(InfoTest, HandledExceptionIsCountedAndReportedThroughTheShell)
{
    const QString record = Dir.Path() + "opened.txt";
    // MakeOpenerRecorder makes an opener that writes each text it is given into the record file.
    qputenv("CORVO_OPENER", KxTest::MakeOpenerRecorder(Dir.Path(), record).toUtf8());
    Info->InstallNumber = 5;
    // Each handled exception adds 1 to E before its error address is built, so the two carry
    // c=r1e1 and c=r1e2; the EKxError message goes in as it stands, with its '?' and '&'.
    Info->HandleException(EKxError("Disk full? yes & no"));
    Info->HandleException(std::runtime_error("plain"));
    // Unset once both opens have started; the openers run detached, so their output is waited for
    // below.
    qunsetenv("CORVO_OPENER");

    EXPECT_EQ(Info->UsageStore.Value("E"), "2");
    const QString query = "&p=corvo&v=" + Version + "&c=r1e";
    QStringList opened = KxTest::WaitForLines(record, 2);
    opened.sort(); // detached openers may finish in either order
    EXPECT_EQ(
        opened,
        QStringList({TkxInfo::HomeAddress + "/net/?a=err&e=Disk full? yes & no" + query + "1&i=5",
                     TkxInfo::HomeAddress + "/net/?a=err&e=plain" + query + "2&i=5"}));
}

} // namespace
