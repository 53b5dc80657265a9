// Shares of a run ("Shard") and lists of files as the source ("Source=@list", "SourceBase").

#include "kxShard.h"
#include "kxBatchFixture.h"
#include "kxNames.h"
#include "kxSourceList.h"

#include <QSet>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Parse reads the one-based text "K/N" into a zero-based Index and a Count; for example, "3/8"
// gives Index 2 and Count 8. Blank or empty text gives 0 and 0. Outer blanks and leading zeros are
// accepted, but not blanks inside, signs, hex, full-width digits, a third part, zero or K above N,
// or a count too large for 64 bits.
TEST(Shard, ParsesKOfNAndRefusesEverythingElse)
{
    struct Case {
        const char* Text;
        bool Valid;
        uint64_t Index;
        uint64_t Count;
    };
    const Case cases[] = {
        {"", true, 0, 0},
        {"   ", true, 0, 0},
        {"1/1", true, 0, 1},
        {"3/8", true, 2, 8},
        {" 8/8 ", true, 7, 8},
        {"01/08", true, 0, 8},
        {"18446744073/18446744073", true, 18446744072ULL, 18446744073ULL},
        {"0/3", false, 0, 0},
        {"4/3", false, 0, 0},
        {"1/0", false, 0, 0},
        {"0/0", false, 0, 0},
        {"1", false, 0, 0},
        {"1/", false, 0, 0},
        {"/3", false, 0, 0},
        {"1/3/5", false, 0, 0},
        {"-1/3", false, 0, 0},
        {"+1/3", false, 0, 0},
        {"1 /3", false, 0, 0},
        {"0x1/3", false, 0, 0},
        {"a/b", false, 0, 0},
        {"1/99999999999999999999999", false, 0, 0},
        {"１/３", false, 0, 0}, // full-width digits are not digits here
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.Text);
        // A refused text must throw EKxError, and the message must quote the text it refused.
        if (!c.Valid) {
            try {
                TkxShard::Parse(text);
                ADD_FAILURE() << "accepted " << c.Text;
            } catch (const EKxError& e) {
                EXPECT_TRUE(e.message().contains(text)) << e.message().toStdString();
            }
            continue;
        }
        const TkxShard shard = TkxShard::Parse(text);
        EXPECT_EQ(shard.Index, c.Index) << c.Text;
        EXPECT_EQ(shard.Count, c.Count) << c.Text;
    }
}

TEST(Shard, HashIsFnv1a64OfTheBytes)
{
    // Published test vectors of the 64-bit FNV-1a hash.
    EXPECT_EQ(TkxShard::Fnv1a64(""), 0xcbf29ce484222325ULL);
    // The expected values come from the published FNV-1a 64-bit vectors.
    EXPECT_EQ(TkxShard::Fnv1a64("a"), 0xaf63dc4c8601ec8cULL);
    EXPECT_EQ(TkxShard::Fnv1a64("foobar"), 0x85944171f73967e8ULL);
    // Bytes above 0x7F count as unsigned (a signed char would give another hash).
    EXPECT_NE(TkxShard::Fnv1a64("\xff"), TkxShard::Fnv1a64("\x7f"));
    // "2/3" parses to Index 1 and Count 3. Keeps is compared with the hash modulo the count
    // equalling that index.
    TkxShard shard = TkxShard::Parse(QStringLiteral("2/3"));
    EXPECT_EQ(shard.Keeps("foobar"), 0x85944171f73967e8ULL % 3 == 1);
}

class ShareTest : public BatchTest {
protected:
    // Files spread over folders, with names that are not plain ASCII.
    QStringList MakeTree()
    {
        // The 60 names are spread by i modulo 3 over three folders, and every seventh one takes a
        // "ß" suffix. For example, i = 7 gives "top/ünter/deck 7ß.pptx". The names are returned
        // relative to "in/".
        QStringList all;
        for (int i = 0; i < 60; ++i) {
            const QString name = QStringLiteral("%1/deck %2%3.pptx")
                                     .arg(i % 3 == 0   ? QStringLiteral("top")
                                          : i % 3 == 1 ? QStringLiteral("top/ünter")
                                                       : QStringLiteral("top/a/b"))
                                     .arg(i)
                                     .arg(i % 7 == 0 ? QStringLiteral("ß") : QString());
            Touch(QStringLiteral("in/") + name);
            all.append(name);
        }
        return all;
    }

    // The files one share's scan queues, relative to the source folder.
    QStringList ScanShare(const QString& sourceDir, const QString& shard)
    {
        // The option is set before the batch is built and the scan starts, so each call scans one
        // share.
        SetOption(KxOpt::Shard, shard);
        TkxBatch batch;
        batch.StartSearch(sourceDir + QStringLiteral("*.pptx"), QString(), true);
        batch.WaitForSearch();
        QStringList names;
        for (int i = 0; i < batch.GetCount(); ++i)
            names.append(batch.NodeAt(i)->FileName.mid(sourceDir.size()));
        return names;
    }
};

TEST_F(ShareTest, SharesAreDisjointCompleteAndFollowTheHashOfTheRelativePath)
{
    const QStringList all = MakeTree();
    const QString source = Root() + QStringLiteral("in/");
    QSet<QString> seen;
    for (int k = 1; k <= 3; ++k) {
        const QStringList share = ScanShare(source, QStringLiteral("%1/3").arg(k));
        // With 60 files and 3 shares, an empty share would point to a broken spread rather than to
        // chance.
        EXPECT_FALSE(share.isEmpty()) << "share " << k << " of 60 files is empty";
        for (const QString& name : share) {
            EXPECT_FALSE(seen.contains(name)) << "in two shares: " << name.toStdString();
            seen.insert(name);
            // Share k keeps exactly the names whose FNV-1a hash of the UTF-8 relative path, modulo
            // 3, is k - 1.
            EXPECT_EQ(TkxShard::Fnv1a64(name.toUtf8()) % 3, uint64_t(k - 1)) << name.toStdString();
        }
    }
    // Together with the no-duplicate check, this equality shows the shares partition all 60 files.
    EXPECT_EQ(seen, QSet<QString>(all.begin(), all.end()));
}

TEST_F(ShareTest, ShareDoesNotDependOnHowTheSourceFolderIsReached)
{
    MakeTree();
    // Another machine mounts the tree elsewhere: the shares stay the same.
    Link(Root() + QStringLiteral("in"), QStringLiteral("mounted-elsewhere"));
    for (int k = 1; k <= 4; ++k) {
        const QString shard = QStringLiteral("%1/4").arg(k);
        // Both lists are relative to their own source folder. Equal lists show the hash covers
        // only the path below the source, not the link's name.
        EXPECT_EQ(ScanShare(Root() + QStringLiteral("in/"), shard),
                  ScanShare(Root() + QStringLiteral("mounted-elsewhere/"), shard));
    }
}

TEST_F(ShareTest, MalformedShardRefusesTheRunBeforeAnythingIsMade)
{
    Touch(QStringLiteral("in/a.pptx"));
    for (const char* bad : {"0/2", "3/2", "half", "1/2/"}) {
        SetOption(KxOpt::Shard, QString::fromLatin1(bad));
        // The target takes the bad text's first character ("out-0", "out-3", "out-h", "out-1"), so
        // each case checks a folder of its own.
        const QString target = Root() + QStringLiteral("out-") + QString::fromLatin1(bad).left(1);
        TkxBatch batch;
        EXPECT_THROW(batch.StartSearch(Root() + QStringLiteral("in/*.pptx"), target, false),
                     EKxError)
            << bad;
        // StartSearch must refuse the run before creating the target folder or queueing any node.
        EXPECT_FALSE(KxTest::Exists(target)) << "the target folder was made for " << bad;
        EXPECT_EQ(batch.GetCount(), 0);
    }
}

class ListSourceTest : public BatchTest {
protected:
    QStringList Queue(const QString& listFile)
    {
        TkxBatch batch;
        // A source starting with "@" names a list file instead of a mask.
        batch.StartSearch(QStringLiteral("@") + listFile, QString(), true);
        batch.WaitForSearch();
        // A list that was read but failed part-way would show up here as a scan error.
        EXPECT_TRUE(batch.ScanError().isEmpty()) << batch.ScanError().toStdString();
        QStringList names;
        for (int i = 0; i < batch.GetCount(); ++i)
            names.append(batch.NodeAt(i)->FileName);
        return names;
    }
};

TEST_F(ListSourceTest, QueuesExactlyTheListedFilesInListOrder)
{
    const QString a = Touch(QStringLiteral("in/sub/a.pptx"));
    const QString back = Touch(QStringLiteral("in/back\\slash.ppt"));
    const QString arrow = Touch(QStringLiteral("in/x => y.ppt"));
    const QString newline = Touch(QStringLiteral("in/two\nlines.ppt"));
    const QString hidden = Touch(QStringLiteral("in/.hidden.ppt"));
    const QString lock = Touch(QStringLiteral("in/~$lock.ppt"));
    const QString text = Touch(QStringLiteral("in/notes.txt"));
    MakeDir(QStringLiteral("in/folder.ppt"));
    Fifo(QStringLiteral("in/pipe.ppt"));
    // These filters would drop every file in a scan; listed files are queued regardless of them.
    SetOption(KxOpt::RegExt, QStringLiteral("nothing-matches-this"));
    SetOption(KxOpt::SkipHidden, QStringLiteral("True"));
    // Relative entries resolve against the list's own folder "lists/", so "../in/sub/a.pptx" names
    // Root()/in/sub/a.pptx.
    const QString list = Root() + QStringLiteral("lists/list.txt");
    KxTest::WriteBytes(list, "\xEF\xBB\xBF# made by hand\r\n"
                             "../in/sub/a.pptx\r\n"
                             "\n"
                             "   \n" +
                                 Root().toUtf8() +
                                 "in/back\\\\slash.ppt\n"
                                 "../in//./x =\\x3E y.ppt\n"
                                 "../in/two\\x0Alines.ppt\n"
                                 "../in/.hidden.ppt\n"
                                 "  # not a comment: a name beginning with blanks\n"
                                 "../in/~$lock.ppt\n"
                                 "../in/notes.txt\n"
                                 "../in/folder.ppt\n"
                                 "../in/pipe.ppt\n"
                                 "../in/missing.pptx\n"
                                 "../in/sub/a.pptx");
    // The FIFO and the folder are never queued; everything else is, filters or not, and a
    // file listed twice is converted twice as it was asked (the second fails on its target).
    const QString lists = Root() + QStringLiteral("lists/");
    // The first line, led by the UTF-8 byte-order mark and starting with "#", gives no entry, and
    // neither do the empty and blank lines. An entry beginning with blanks is a name under
    // "lists/". "\\x3E" reads as ">", "\\x0A" as a newline and "//./" is collapsed.
    EXPECT_EQ(Queue(list), (QStringList{a, back, arrow, newline, hidden,
                                        lists + "  # not a comment: a name beginning with blanks",
                                        lock, text, Root() + "in/missing.pptx", a}));
}

TEST_F(ListSourceTest, EscapesReadBackAsRawBytes)
{
    struct Case {
        QByteArray Escaped;
        QByteArray Raw;
    };
    // A doubled backslash gives one backslash, and "\\x" followed by two hex digits in either case
    // gives that byte. Incomplete or non-hex escapes and a trailing lone backslash stay as
    // written. In "\\\\x41" the doubled backslash is read first, so "x41" is no escape.
    const Case cases[] = {
        {"plain.ppt", "plain.ppt"},
        {"a\\\\b", "a\\b"},
        {"\\xff\\xFEname", "\xff\xfename"},
        {"x =\\x3E y", "x => y"},
        {"tab\\x09", "tab\t"},
        {"lone\\", "lone\\"},
        {"\\x4", "\\x4"},
        {"\\xzz", "\\xzz"},
        {"\\\\x41", "\\x41"},
        {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TkxSourceList::Unescape(c.Escaped), c.Raw) << c.Escaped.toStdString();
}

TEST_F(ListSourceTest, ListThatCannotBeReadRefusesTheRun)
{
    MakeDir(QStringLiteral("a-folder"));
    Fifo(QStringLiteral("a-fifo"));
    // A single 20000-byte line is refused along with the missing, folder and FIFO cases.
    KxTest::WriteBytes(Root() + QStringLiteral("long.txt"), QByteArray(20000, 'x') + "\n");
    for (const char* name : {"missing.txt", "a-folder", "a-fifo", "long.txt"}) {
        const QString target = Root() + QStringLiteral("out");
        TkxBatch batch;
        try {
            batch.StartSearch(QStringLiteral("@") + Root() + QString::fromLatin1(name), target,
                              false);
            ADD_FAILURE() << "a list " << name << " was accepted";
        } catch (const EKxError& e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("The list "))) << name;
        }
        // A refused list must also leave the target folder uncreated.
        EXPECT_FALSE(KxTest::Exists(target)) << name;
    }
}

TEST_F(ListSourceTest, SourceBaseGivesTheSharesOfAScanOfThatFolder)
{
    // Some names are not UTF-8: listed in the log's escaped form, they must name the very
    // files a scan finds, and be shared out by their bytes.
    QByteArray list;
    for (int i = 0; i < 30; ++i) {
        // Every third name (i = 0, 3, 6 and so on) gets two bytes that are not valid UTF-8.
        const QByteArray name = QStringLiteral("sub%1/d%2").arg(i % 4).arg(i).toUtf8() +
                                (i % 3 == 0 ? "\xFE\xE9" : "") + ".pptx";
        MakeDir(QStringLiteral("in/sub%1").arg(i % 4));
        const QByteArray raw = KxNames::EncodeName(Root()) + "in/" + name;
        // The file is created through open with the raw bytes, so exactly those bytes name it on
        // disk.
        const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0) << raw.toStdString();
        ::close(fd);
        // The list holds each name in its escaped form, relative to the list's folder Root().
        list += "in/" + TkxSourceList::Escape(name) + "\n";
    }
    KxTest::WriteBytes(Root() + QStringLiteral("list.txt"), list);
    const QString source = Root() + QStringLiteral("in/");
    for (int k = 1; k <= 3; ++k) {
        SetOption(KxOpt::Shard, QStringLiteral("%1/3").arg(k));
        // SourceBase is set again on every round, because the end of each round clears it.
        SetOption(KxOpt::SourceBase, source);
        QStringList fromList = Queue(Root() + QStringLiteral("list.txt"));
        TkxBatch scan;
        scan.StartSearch(source + QStringLiteral("*.pptx"), QString(), true);
        scan.WaitForSearch();
        QStringList scanned;
        for (int i = 0; i < scan.GetCount(); ++i)
            scanned.append(scan.NodeAt(i)->FileName);
        // The list keeps its own order while the scan walks folders, so both are sorted before
        // they are compared.
        fromList.sort();
        scanned.sort();
        EXPECT_EQ(fromList, scanned) << "share " << k;
        // Without a base only the file names count: another partition of the same files.
        SetOption(KxOpt::SourceBase, QString());
        // Without a base, each queued file's share follows the hash of its encoded file name
        // alone.
        for (const QString& path : Queue(Root() + QStringLiteral("list.txt")))
            EXPECT_EQ(TkxShard::Fnv1a64(KxNames::EncodeName(KxPaths::ExtractFileName(path))) % 3,
                      uint64_t(k - 1));
    }
}

} // namespace
