#include "kxBatchFixture.h"

#include <QThread>

#include <condition_variable>
#include <mutex>
#include <sys/wait.h>

namespace {

class SearchTest : public BatchTest {
protected:
    // The tree most cases walk. Links to folders are never followed: "link-to-sub" leads to a
    // folder walked under its own name, "loop" back to the top, "ping"/"pong" to each other. A
    // link to a file is queued as a file.
    void MakeTree()
    {
        for (const char* f :
             {"a.ppt", "B.ppt", "c.PPT", "b.pptx", "~$a.ppt", ".hid.ppt", "notes.txt", "Old/c.ppt",
              "sub/z.ppt", "sub/deeper/y.ppt", "Sub2/x.ppt", ".hiddir/x.ppt", "Sub2/.hid2/w.ppt",
              "Sub2/~$lock.ppt", ".~lock.b.pptx#"})
            Touch(QString::fromLatin1(f));
        Fifo("pipe.ppt");
        Fifo("Old/pipe2.ppt");
        Link(Root() + "sub", "link-to-sub");
        Link(Root(), "loop");
        Link(Root() + "ping", "pong");
        Link(Root() + "pong", "ping");
        Link(Root() + "a.ppt", "alias.ppt");
        Link(Root() + "gone.ppt", "dangling.ppt");
    }
};

} // namespace

TEST_F(SearchTest, WalkOrderAndWhatIsQueued)
{
    MakeTree();
    struct Case {
        QString Mask;
        bool Recurse;
        bool SkipHidden;
        bool SkipLock;
        QStringList Expected;
    };
    const std::vector<Case> cases = {
        {"*.ppt", false, false, true, {".hid.ppt", "a.ppt", "alias.ppt", "B.ppt", "c.PPT"}},
        {"*.ppt", false, true, true, {"a.ppt", "alias.ppt", "B.ppt", "c.PPT"}},
        {"*.ppt",
         false,
         false,
         false,
         {".hid.ppt", "a.ppt", "alias.ppt", "B.ppt", "c.PPT", "~$a.ppt"}},
        {"*.ppt",
         true,
         false,
         true,
         {".hid.ppt", "a.ppt", "alias.ppt", "B.ppt", "c.PPT", "Old/c.ppt", "sub/z.ppt",
          "sub/deeper/y.ppt", "Sub2/x.ppt"}},
        {"*.pptx", true, false, true, {"b.pptx"}},
        {"*.ppt*", false, true, true, {"a.ppt", "alias.ppt", "B.ppt", "b.pptx", "c.PPT"}},
        // The office engine's lock beside an open deck is a lock file like "~$".
        {"*.ppt*",
         false,
         false,
         true,
         {".hid.ppt", "a.ppt", "alias.ppt", "B.ppt", "b.pptx", "c.PPT"}},
        {"*.ppt*",
         false,
         false,
         false,
         {".hid.ppt", ".~lock.b.pptx#", "a.ppt", "alias.ppt", "B.ppt", "b.pptx", "c.PPT",
          "~$a.ppt"}},
        {"?.ppt",
         true,
         true,
         true,
         {"a.ppt", "B.ppt", "c.PPT", "Old/c.ppt", "sub/z.ppt", "sub/deeper/y.ppt", "Sub2/x.ppt"}},
        {"*.*", false, true, true, {"a.ppt", "alias.ppt", "B.ppt", "b.pptx", "c.PPT", "notes.txt"}},
        {"pipe.ppt", true, false, true, {}},
        {"dangling.ppt", false, false, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Mask.toStdString() + (c.Recurse ? " recursive" : "") +
                     (c.SkipHidden ? " skip-hidden" : "") + (c.SkipLock ? "" : " with-locks"));
        SetOption(KxOpt::SkipHidden, c.SkipHidden ? "True" : "False");
        SkipLockFiles = c.SkipLock;
        EXPECT_EQ(Scan(Root() + c.Mask, c.Recurse), c.Expected);
    }
}

TEST_F(SearchTest, RegExtNarrowsAndAnInvalidOneLetsAllThrough)
{
    MakeTree();
    SetOption(KxOpt::RegExt, "SUB.?/");
    EXPECT_EQ(Scan(Root() + "*.ppt", true),
              QStringList({"sub/z.ppt", "sub/deeper/y.ppt", "Sub2/x.ppt"}));
    SetOption(KxOpt::RegExt, "(");
    EXPECT_EQ(Scan(Root() + "*.pptx", true), QStringList({"b.pptx"}));
}

TEST_F(SearchTest, SourceForms)
{
    Touch("in/a.ppt");
    Touch("in/b.ppt");
    Touch("in/sub/c.ppt");
    Touch("in/deep/er/in");
    Touch("in/x");
    Fifo("in/fifo");
    struct Case {
        QString Source;
        bool Recurse;
        QStringList Expected;
    };
    const std::vector<Case> cases = {
        // A file as the source: its name is the mask.
        {"in/b.ppt", false, {"in/b.ppt"}},
        // A folder without a mask: only entries of that name, here files named "in" below.
        {"in", false, {}},
        {"in", true, {"in/deep/er/in"}},
        // An empty mask finds nothing, below either.
        {"in/", true, {}},
        {"missing/*.ppt", true, {}},
        {"in/a.ppt/*.ppt", true, {}},
        {"in/fifo/*", true, {}},
        {"in/?", true, {"in/x"}},
        {"in/??", true, {"in/x", "in/deep/er/in"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Scan(Root() + c.Source, c.Recurse), c.Expected) << c.Source.toStdString();

    // A source without a folder is looked up in the current folder and queued as given.
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(Root() + "in"));
    const QStringList relative = Scan("*.ppt", false);
    QDir::setCurrent(saved);
    EXPECT_EQ(relative, QStringList({"a.ppt", "b.ppt"}));
}

TEST_F(SearchTest, HostileNames)
{
    const QString longName = QString(251, u'x') + ".ppt"; // the longest name the file system takes
    const QString longFolder = QString(200, u'f');
    const QStringList names = {"with blank.ppt",
                               "  lead.ppt",
                               "quote\"d.ppt",
                               "it's.ppt",
                               "line\nbreak.ppt",
                               "tab\t.ppt",
                               "na\u00efve \u00e9\u20ac\U0001F600.ppt",
                               "back\\slash.ppt",
                               "star*q?.ppt",
                               "$(id).ppt",
                               "-rf.ppt",
                               "a+b (1) [2] {3}.ppt",
                               longName,
                               longFolder + "/" + longFolder + "/" + longFolder + "/deep.ppt"};
    for (const QString& n : names)
        Touch("t/" + n);
    QStringList expected;
    for (const QString& n : names)
        expected.append("t/" + n);
    // Files of a folder first, in name order without regard to case, then its subfolders.
    const QStringList got = Scan(Root() + "t/*.ppt", true);
    EXPECT_EQ(got.size(), names.size());
    for (const QString& n : expected) {
        EXPECT_TRUE(got.contains(n)) << n.toStdString();
        EXPECT_TRUE(KxPaths::FileExists(Root() + n)) << n.toStdString();
    }
    EXPECT_EQ(got.last(), expected.last());
    QStringList files = got.mid(0, got.size() - 1);
    QStringList sorted = files;
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
        return a.toCaseFolded() < b.toCaseFolded();
    });
    EXPECT_EQ(files, sorted);
}

// A folder that vanishes or cannot be read is skipped; the walk goes on with the next one.
TEST_F(SearchTest, FoldersThatCannotBeListed)
{
    Touch("w/a/1.ppt");
    Touch("w/b/gone/2.ppt");
    Touch("w/c/3.ppt");
    TkxBatch batch;
    batch.OnNodeAdded = [this](TkxBatch*, TkxNode* node) {
        if (node->FileName.endsWith("1.ppt"))
            QDir(Root() + "w/b/gone").removeRecursively();
    };
    batch.StartSearch(Root() + "w/*.ppt", QString(), true);
    batch.WaitForSearch();
    EXPECT_EQ(Names(batch), QStringList({"w/a/1.ppt", "w/c/3.ppt"}));
}

TEST_F(SearchTest, UnreadableFoldersDeepInTheTree)
{
    Touch("u/a/1.ppt");
    Touch("u/a/closed/x/2.ppt");
    Touch("u/a/closed2/3.ppt");
    Touch("u/b/4.ppt");
    ASSERT_EQ(::chmod(QFile::encodeName(Root() + "u/a/closed").constData(), 0), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(Root() + "u/a/closed2").constData(), 0311), 0);
    const QStringList expected = {"u/a/1.ppt", "u/b/4.ppt"};
    const auto reopen = [this] {
        for (const char* d : {"u/a/closed", "u/a/closed2"})
            ::chmod(QFile::encodeName(Root() + d).constData(), 0755);
    };
    if (::geteuid() != 0) {
        EXPECT_EQ(Scan(Root() + "u/*.ppt", true), expected);
        reopen();
        return;
    }
    // Permissions do not hold for the superuser: the walk runs in a child without them.
    for (const QString& d : {Root(), Root() + "u", Root() + "u/a", Root() + "u/b"})
        ::chmod(QFile::encodeName(d).constData(), 0755);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        const QByteArray out = Scan(Root() + "u/*.ppt", true).join(u'|').toUtf8();
        const bool ok = ::write(fds[1], out.constData(), out.size()) == out.size();
        ::_exit(ok ? 0 : 3);
    }
    ::close(fds[1]);
    QByteArray got;
    char buffer[512];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        got.append(buffer, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    reopen();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(QString::fromUtf8(got), expected.join(u'|'));
}

// A terminate request stops the walk right after the entry at hand, however deep it is.
TEST_F(SearchTest, TerminateMidWalk)
{
    for (int i = 0; i < 30; ++i)
        Touch(QStringLiteral("d%1/e/f%2.ppt").arg(i, 2, 10, QChar(u'0')).arg(i));
    TkxBatch batch;
    batch.OnNodeAdded = [](TkxBatch* b, TkxNode* node) {
        if (node->Index == 4)
            b->RequestTerminate();
    };
    batch.StartSearch(Root() + "*.ppt", QString(), true);
    batch.WaitForSearch();
    EXPECT_TRUE(batch.SearchDone);
    EXPECT_EQ(batch.GetCount(), 5);
    EXPECT_EQ(batch.NextNode()->Index, 0);
}

// An error raised by OnNodeAdded ends the scan; the batch is still done, so no worker waits.
TEST_F(SearchTest, ErrorInCallbackEndsTheScan)
{
    Touch("1.ppt");
    Touch("2.ppt");
    Touch("3.ppt");
    TkxBatch batch;
    batch.OnNodeAdded = [](TkxBatch*, TkxNode* node) {
        if (node->Index == 1)
            throw EKxError(QStringLiteral("row insert failed"));
    };
    batch.StartSearch(Root() + "*.ppt", QString(), false);
    int handed = 0;
    while (batch.NextNode())
        ++handed;
    EXPECT_EQ(handed, 2);
    EXPECT_TRUE(batch.SearchDone);
    EXPECT_TRUE(batch.IsExhausted());
    EXPECT_EQ(batch.ScanError(), QStringLiteral("row insert failed"));
}

// Workers get the first file while the walk is still going: the scan waits inside its first
// report until a worker has taken that node.
TEST_F(SearchTest, FilesAreQueuedWhileTheWalkGoesOn)
{
    for (int i = 0; i < 5; ++i)
        Touch(QStringLiteral("s%1/f.ppt").arg(i));
    std::mutex m;
    std::condition_variable cv;
    bool taken = false;
    bool timedOut = false;
    TkxBatch batch;
    batch.OnNodeAdded = [&](TkxBatch*, TkxNode* node) {
        if (node->Index != 0)
            return;
        std::unique_lock lock(m);
        timedOut = !cv.wait_for(lock, std::chrono::seconds(30), [&] { return taken; });
    };
    batch.StartSearch(Root() + "*.ppt", QString(), true);
    TkxNode* first = batch.NextNode();
    {
        std::lock_guard lock(m);
        taken = true;
    }
    cv.notify_all();
    batch.WaitForSearch();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->FileName, Root() + "s0/f.ppt");
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(batch.GetCount(), 5);
}
