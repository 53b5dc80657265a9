// Part files in flight: what a run that ended left is removed by the next one, what a live run
// or another machine has in flight stays, and part names fit the file system.

#include "kxInflight.h"
#include "kxNames.h"
#include "kxPartFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

namespace {

bool Exists(const QString& path)
{
    struct stat st;
    return ::lstat(KxNames::EncodeName(path).constData(), &st) == 0;
}

void Write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

void Age(const QString& path, std::chrono::hours age)
{
    const time_t then = std::time(nullptr) - std::chrono::seconds(age).count();
    const utimbuf times{then, then};
    ASSERT_EQ(::utime(KxNames::EncodeName(path).constData(), &times), 0);
}

// A process that is alive until the test ends it.
pid_t LiveProcess()
{
    const pid_t pid = fork();
    if (pid == 0) {
        ::pause();
        _exit(0);
    }
    return pid;
}

// The id of a process that has ended.
pid_t DeadProcess()
{
    const pid_t pid = fork();
    if (pid == 0)
        _exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

class Inflight : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        qputenv("XDG_STATE_HOME", (Dir.path() + QStringLiteral("/state")).toUtf8());
        Records = KxInflight::RecordFolder();
        Out = Dir.path() + QStringLiteral("/out/");
        QDir().mkpath(Out);
    }
    void TearDown() override { qunsetenv("XDG_STATE_HOME"); }

    // A record as a run of that host and process leaves it, naming part files.
    QString Record(const QString& host, pid_t pid, quint64 start, const QStringList& parts)
    {
        const QString record = Records + host + u'-' + QString::number(pid) + u'/';
        if (start != 0)
            Write(record + QStringLiteral("start"), QByteArray::number(start) + '\n');
        int n = 0;
        for (const QString& part : parts) {
            Write(record + QString::number(++n), KxNames::EncodeName(part));
            Write(part, "half a deck");
        }
        return record;
    }
    QString Part(const QString& name) const { return Out + name; }

    QTemporaryDir Dir;
    QString Records;
    QString Out;
};

TEST_F(Inflight, EndedRunsLoseTheirPartFilesAndLiveRunsKeepThem)
{
    const QString host = KxPartFile::HostLabel();
    const pid_t live = LiveProcess();
    const pid_t making = LiveProcess();
    const pid_t dead = DeadProcess();
    const quint64 liveStart = KxInflight::ProcessStartTime(live);
    ASSERT_NE(liveStart, 0u);
    ASSERT_EQ(KxInflight::ProcessStartTime(dead), 0u);

    const QString ended = Record(host, dead, 12345, {Part(".00000000000000a1.h.1.corvo-part")});
    const QString running =
        Record(host, live, liveStart, {Part(".00000000000000b2.h.2.corvo-part.pptx")});
    // The id now names another process than the one that wrote the record.
    const QString reused = Record(host, getpid(), KxInflight::ProcessStartTime(getpid()) + 1,
                                  {Part(".00000000000000c3.h.3.corvo-part")});
    // A record still being made has no start time yet: its live process keeps it.
    const QString starting = Record(host, making, 0, {Part(".00000000000000d4.h.4.corvo-part")});
    // A damaged record never removes a file that is no part file.
    const QString damaged = Record(host, DeadProcess(), 1, {Part("deck.pptx")});

    EXPECT_EQ(KxInflight::CleanStale(), 2);
    EXPECT_FALSE(Exists(Part(".00000000000000a1.h.1.corvo-part")));
    EXPECT_FALSE(Exists(ended));
    EXPECT_TRUE(Exists(Part(".00000000000000b2.h.2.corvo-part.pptx")));
    EXPECT_TRUE(Exists(running));
    EXPECT_FALSE(Exists(Part(".00000000000000c3.h.3.corvo-part")));
    EXPECT_FALSE(Exists(reused));
    EXPECT_TRUE(Exists(Part(".00000000000000d4.h.4.corvo-part")));
    EXPECT_TRUE(Exists(Part("deck.pptx")));
    EXPECT_FALSE(Exists(damaged));
    for (const pid_t pid : {live, making}) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    // Once their processes are gone, the live runs' records go the same way.
    EXPECT_EQ(KxInflight::CleanStale(), 2);
    EXPECT_FALSE(Exists(Part(".00000000000000b2.h.2.corvo-part.pptx")));
    EXPECT_FALSE(Exists(starting));
}

TEST_F(Inflight, AnotherHostsPartFilesGoOnlyAfterADayUnchanged)
{
    // Its process id means nothing here, dead or alive.
    const QString fresh = Part(".00000000000000e5.node7.4.corvo-part");
    const QString old = Part(".00000000000000f6.node7.4.corvo-part");
    const QString record = Record(QStringLiteral("node7"), DeadProcess(), 1, {fresh, old});
    Age(old, std::chrono::hours(25));
    Age(fresh, std::chrono::hours(23));

    EXPECT_EQ(KxInflight::CleanStale(), 1);
    EXPECT_TRUE(Exists(fresh));
    EXPECT_FALSE(Exists(old));
    EXPECT_TRUE(Exists(record));

    // Target folders are swept by the same rule, whoever wrote the part files.
    const QString ownOld = Part(".00000000000000a7." + KxPartFile::HostLabel() + ".1.corvo-part");
    const QString notPart = Part(".hidden-notes.pptx");
    Write(ownOld, "x");
    Write(notPart, "x");
    Age(ownOld, std::chrono::hours(25));
    Age(notPart, std::chrono::hours(25));
    EXPECT_EQ(KxInflight::SweepFolder(Out, KxInflight::StaleAge), 1);
    EXPECT_FALSE(Exists(ownOld));
    EXPECT_TRUE(Exists(notPart));
    EXPECT_TRUE(Exists(fresh));
}

TEST_F(Inflight, ARunRecordsWhatItHasInFlightUntilItIsDone)
{
    const QString part = KxPartFile::PlainNameFor(Out + QStringLiteral("deck.pptx"));
    KxInflight::Add(part);
    Write(part, "half");
    const QString record =
        Records + KxPartFile::HostLabel() + u'-' + QString::number(getpid()) + u'/';
    EXPECT_EQ(QDir(record).entryList(QDir::Files).size(), 2);
    // This run is alive: a run starting beside it leaves its part file alone.
    EXPECT_EQ(KxInflight::CleanStale(), 0);
    EXPECT_TRUE(Exists(part));
    EXPECT_TRUE(KxPartFile::Complete(part, Out + QStringLiteral("deck.pptx")));
    EXPECT_EQ(QDir(record).entryList(QDir::Files), QStringList{QStringLiteral("start")});
}

TEST(PartFile, NamesFitTheFileSystemWhateverTheTargetOrHostIsCalled)
{
    struct TCase {
        const char* What;
        QString Target;
        QString Extension;
    };
    const QString folder = QStringLiteral("/out/");
    const std::vector<TCase> cases = {
        {"plain", folder + QStringLiteral("deck.pptx"), QStringLiteral(".pptx")},
        {"a 250-byte name", folder + QString(245, u'n') + QStringLiteral(".pptx"),
         QStringLiteral(".pptx")},
        {"bytes that are not UTF-8", folder + KxNames::DecodeName(QByteArray(240, '\xE9') + ".ppt"),
         QStringLiteral(".ppt")},
        {"an extension that says nothing", folder + QStringLiteral("deck.") + QString(40, u'x'),
         QString()},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        for (const QString& name :
             {KxPartFile::NameFor(c.Target), KxPartFile::PlainNameFor(c.Target)}) {
            ASSERT_TRUE(name.startsWith(folder + u'.'));
            const QString file = name.mid(folder.size());
            EXPECT_LE(KxNames::EncodeName(file).size(), 255);
            EXPECT_TRUE(KxPartFile::IsPartName(file)) << file.toStdString();
        }
        EXPECT_TRUE(
            KxPartFile::NameFor(c.Target).endsWith(QStringLiteral(".corvo-part") + c.Extension));
        EXPECT_TRUE(KxPartFile::PlainNameFor(c.Target).endsWith(QStringLiteral(".corvo-part")));
        EXPECT_NE(KxPartFile::PlainNameFor(c.Target), KxPartFile::PlainNameFor(c.Target));
    }
    // A host name of any length and script becomes at most 64 bytes of plain characters.
    for (const QString& host :
         {QString(300, u'h'), QStringLiteral("knoten-\u00e4\u65e5.example.org"),
          QStringLiteral("a/b c"), QString()}) {
        const QString label = KxPartFile::HostLabel(host);
        EXPECT_FALSE(label.isEmpty());
        EXPECT_LE(label.toUtf8().size(), 64);
        EXPECT_TRUE(KxPartFile::IsPartName(QStringLiteral(".0123456789abcdef.") + label +
                                           QStringLiteral(".42.corvo-part")))
            << label.toStdString();
    }
    for (const char* notPart :
         {"deck.pptx", ".deck.pptx.corvo-part", ".0123456789abcdef.h.x.corvo-part",
          ".0123456789abcdef.h.1.corvo-partial"})
        EXPECT_FALSE(KxPartFile::IsPartName(QString::fromLatin1(notPart))) << notPart;
}

} // namespace
