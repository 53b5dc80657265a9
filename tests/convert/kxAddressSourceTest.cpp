// Sources given as addresses: corvo fetches them itself from a server this test runs on
// 127.0.0.1, converts the copy, and names each way a download can fail.

#include "kxDownload.h"
#include "kxRoutesFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

using KxFake::FakePowerPoint;
using namespace KxRoutes;

namespace {

// Served for /deck.pptx and /dl?id=7; the first test expects the office to be handed a local copy
// of it whose name ends in ".pptx".
const QByteArray Zip = QByteArrayLiteral("PK\x03\x04 a presentation package");
// Served for /old.ppt; ContentDecidesWhatTheCopyIs expects the copy made from it to be opened
// under a ".ppt" name and converted to old.pptx.
const QByteArray Compound = QByteArrayLiteral("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 an old deck");

// A small HTTP server answering by path; it lives on the test's thread, whose events the
// download's own loop runs while it waits.
class TkxTestServer : public QObject {
public:
    // Listening without a port lets the system pick a free one, which Address reads back. The loop
    // takes every pending connection, because one newConnection signal can stand for more than
    // one.
    TkxTestServer()
    {
        EXPECT_TRUE(Server.listen(QHostAddress::LocalHost));
        QObject::connect(&Server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = Server.nextPendingConnection())
                Serve(socket);
        });
    }
    QString Address(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(Server.serverPort()).arg(path);
    }
    // Counts request heads that were complete, one per answered or ignored request.
    int Requests = 0;

private:
    void Serve(QTcpSocket* socket)
    {
        // Parenting the socket to the server deletes it with the server at the end of each test,
        // whether or not it was closed.
        socket->setParent(this);
        // A request head can arrive in several reads, so the bytes are gathered until the blank
        // line that ends the head is seen.
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            Request += socket->readAll();
            if (!Request.contains("\r\n\r\n"))
                return;
            ++Requests;
            // Takes the second space-separated word of the request line, so "GET /dl?id=7
            // HTTP/1.1" gives "/dl?id=7"; a head without spaces gives an empty path and the 404
            // answer.
            const QByteArray path = Request.split(' ').value(1);
            // Cleared before answering so that the next request is read from its first byte.
            Request.clear();
            Answer(socket, path);
        });
    }

    // A negative length leaves Content-Length out, so the body ends only when the connection
    // closes.
    static QByteArray Head(const QByteArray& status, qint64 length)
    {
        QByteArray head = "HTTP/1.1 " + status + "\r\nConnection: close\r\n";
        if (length >= 0)
            head += "Content-Length: " + QByteArray::number(length) + "\r\n";
        return head + "\r\n";
    }

    void Answer(QTcpSocket* socket, const QByteArray& path)
    {
        // With no answer, only the download's own timeout can end this case.
        if (path == "/slow.pptx")
            return; // never answers
        if (path == "/endless.pptx") {
            // No length announced: the cap has to hold on what arrives.
            socket->write(Head("200 OK", -1));
            const QByteArray chunk(1 << 20, 'x');
            socket->write("PK\x03\x04");
            // Each time data leaves, the server tops up while fewer than 4 MiB are waiting, one 1
            // MiB chunk at a time, so the stream has no end and the download must stop itself at
            // its cap.
            QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [socket, chunk] {
                if (socket->bytesToWrite() < (4 << 20))
                    socket->write(chunk);
            });
            socket->write(chunk);
            return;
        }
        QByteArray body;
        QByteArray status = "200 OK";
        // -2 marks an answer that announces its real body size and closes after it; huge.pptx
        // overrides it with a length it never sends.
        qint64 announced = -2;
        if (path == "/deck.pptx" || path == "/dl?id=7")
            body = Zip;
        else if (path == "/old.ppt")
            body = Compound;
        else if (path == "/page.pptx")
            body = "<html><body>Please log in</body></html>";
        else if (path == "/huge.pptx")
            body = Zip, announced = 300LL * 1024 * 1024;
        else if (path == "/moved.pptx")
            status = "302 Found\r\nLocation: /deck.pptx";
        else
            status = "404 Not Found", body = "gone";
        socket->write(Head(status, announced == -2 ? body.size() : announced) + body);
        // Only answers that sent their announced length are closed; huge.pptx is left open.
        if (announced == -2)
            socket->disconnectFromHost();
    }

    QTcpServer Server;
    QByteArray Request;
};

class AddressSourceTest : public RoutesTest {
protected:
    // The static locals keep argc and argv alive for the application object's whole life, and the
    // instance check creates it once per process.
    static void SetUpTestSuite()
    {
        // The download runs a Qt event loop, which needs the application object a run has.
        static int argc = 1;
        static char name[] = "convert_routes_tests";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            static QCoreApplication application(argc, argv);
    }
    void SetUp() override
    {
        RoutesTest::SetUp();
        FakePowerPoint::Install(KxFake::ScriptForVersion(16));
        // A short per-file timeout keeps the /slow.pptx case well inside the 30000 ms bound
        // checked below.
        SetOption(KxOpt::FileTimeout, QStringLiteral("3"));
    }
    TkxTestServer Server;
};

TEST_F(AddressSourceTest, FetchedCopyIsConvertedAndTheTargetNamedByTheAddress)
{
    // /moved.pptx is redirected to /deck.pptx, yet its target must still be named from the address
    // the node was given.
    for (const char* path : {"/deck.pptx", "/moved.pptx"}) {
        const QString address = Server.Address(QString::fromLatin1(path));
        const TkxNode* node = ConvertOne(address);
        EXPECT_EQ(node->State, TkxNode::Success) << node->Result.toStdString();
        // E.g. "/moved.pptx" gives Out + "moved.ppt": the base name of the address path with the
        // old-format extension.
        const QString target =
            Out + QFileInfo(QString::fromLatin1(path)).completeBaseName() + QStringLiteral(".ppt");
        EXPECT_EQ(node->Result, target);
        EXPECT_EQ(node->FileName, address);
        // The office saw a local copy, never the address, and the copy went with the run.
        const QStringList opens = FakePowerPoint::JournalWith(QStringLiteral("Open "));
        ASSERT_FALSE(opens.isEmpty());
        // The second space-separated word of the last "Open " journal line is the path the office
        // was given.
        const QString copy = opens.back().section(u' ', 1, 1);
        EXPECT_FALSE(copy.contains(QStringLiteral("http"))) << copy.toStdString();
        EXPECT_TRUE(copy.endsWith(QStringLiteral(".pptx"))) << copy.toStdString();
        EXPECT_FALSE(KxTest::Exists(copy)) << "the downloaded copy was left behind";
        // Removing the target keeps Out empty for the next address.
        QFile::remove(target);
    }
}

TEST_F(AddressSourceTest, ContentDecidesWhatTheCopyIs)
{
    const TkxNode* node = ConvertOne(Server.Address(QStringLiteral("/old.ppt")));
    EXPECT_EQ(node->State, TkxNode::Success) << node->Result.toStdString();
    EXPECT_EQ(node->Result, Out + QStringLiteral("old.pptx"));
    EXPECT_TRUE(FakePowerPoint::JournalWith(QStringLiteral("Open ")).back().contains(".ppt "));
}

TEST_F(AddressSourceTest, EveryWayADownloadFailsHasItsMessage)
{
    // Listening and then closing yields a port on this host where nothing listens, so the
    // connection is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString refused = QStringLiteral("http://127.0.0.1:%1/x.pptx").arg(closed.serverPort());
    closed.close();
    struct Case {
        QString Address;
        QString Message;
    };
    const Case cases[] = {
        {Server.Address(QStringLiteral("/missing.pptx")), "The address was not found (404)"},
        {refused, "The server refused the connection"},
        {Server.Address(QStringLiteral("/slow.pptx")), "The download timed out"},
        {Server.Address(QStringLiteral("/huge.pptx")), "The download is larger than 256 MB"},
        {Server.Address(QStringLiteral("/endless.pptx")), "The download is larger than 256 MB"},
        {Server.Address(QStringLiteral("/page.pptx")), "The file is not a presentation"},
    };
    for (const Case& c : cases) {
        QElapsedTimer timer;
        timer.start();
        const TkxNode* node = ConvertOne(c.Address);
        EXPECT_EQ(node->State, TkxNode::Failure) << c.Address.toStdString();
        EXPECT_EQ(node->Result, c.Message) << c.Address.toStdString();
        // Every failure, including the endless and the unanswered download, must be reported well
        // inside 30 seconds.
        EXPECT_LT(timer.elapsed(), 30000) << c.Address.toStdString();
    }
    EXPECT_TRUE(FakePowerPoint::JournalWith(QStringLiteral("Open ")).isEmpty())
        << "the office was handed a failed download";
    // Hidden files are counted too, so a partial copy with a leading dot in Out would fail the
    // check.
    EXPECT_EQ(QDir(Out).entryList(QDir::Files | QDir::Hidden).size(), 0);
}

} // namespace
