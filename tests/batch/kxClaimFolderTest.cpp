// Claims of targets shared by runs ("ClaimFolder").

#include "kxClaimFolder.h"
#include "kxBatchFixture.h"

#include <QCryptographicHash>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Fixture for the claim folder tests. Entries lists the plain files of Root()/claims, hidden ones
// included, so dot-named attempt files left behind would be counted as well.
class ClaimFolderTest : public BatchTest {
protected:
    QStringList Entries() const
    {
        return QDir(Root() + QStringLiteral("claims")).entryList(QDir::Files | QDir::Hidden);
    }
};

TEST_F(ClaimFolderTest, FirstOwnerHoldsTheClaimForGoodAndNothingElseIsLeft)
{
    // The test makes no folder first, so the entries checked below can only come from the Claim
    // calls.
    const TkxClaimFolder claims(Root() + QStringLiteral("claims/deeper"));
    const QString name = QStringLiteral("sub/deck.ppt");
    EXPECT_TRUE(claims.Claim(name, "/in/a/deck.pptx"));
    // A second source asking for a name already claimed is refused, while the first owner keeps
    // it.
    EXPECT_FALSE(claims.Claim(name, "/in/b/deck.pptx"));
    // The same source claiming again (a share started again) holds it still.
    EXPECT_TRUE(claims.Claim(name, "/in/a/deck.pptx"));
    // Claims are per target name, so one source can also hold another name.
    EXPECT_TRUE(claims.Claim(QStringLiteral("sub/other.ppt"), "/in/b/deck.pptx"));

    // Each claim file is named by the hex SHA-256 of the target name's bytes, so a name with
    // slashes such as "sub/deck.ppt" becomes one flat file in the claim folder.
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash("sub/deck.ppt", QCryptographicHash::Sha256).toHex());
    const QStringList left =
        QDir(Root() + QStringLiteral("claims/deeper")).entryList(QDir::Files | QDir::Hidden);
    // Exactly two entries: one per claimed name, and no attempt file is left.
    EXPECT_EQ(left.size(), 2) << left.join(u' ').toStdString();
    EXPECT_TRUE(left.contains(hash));
    // The claim file's content is the source text of the run that won it.
    EXPECT_EQ(KxTest::ReadBytes(Root() + QStringLiteral("claims/deeper/") + hash),
              "/in/a/deck.pptx");
}

TEST_F(ClaimFolderTest, OfManyClaimingAtOnceExactlyOneHoldsIt)
{
    const TkxClaimFolder claims(Root() + QStringLiteral("claims"));
    // Each round races 8 threads for a fresh name "t<round>.ppt", so the rounds do not share a
    // claim.
    for (int round = 0; round < 20; ++round) {
        std::atomic<int> held{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i)
            threads.emplace_back([&, i] {
                if (claims.Claim(QStringLiteral("t%1.ppt").arg(round),
                                 "/in/source-" + QByteArray::number(i)))
                    ++held;
            });
        for (std::thread& t : threads)
            t.join();
        // The atomic counter counts winners; any count other than one means the claim was not
        // exclusive.
        EXPECT_EQ(held.load(), 1) << "round " << round;
    }
    // Twenty rounds should leave twenty claim files: one per round, with no hidden attempt files.
    EXPECT_EQ(Entries().size(), 20) << "attempt files were left behind";
}

TEST_F(ClaimFolderTest, RetransmittedLinkThatAlreadyWentThroughIsOurs)
{
    // A first link whose reply was lost: the claim is already a second name of our attempt
    // file, and the link sent again answers EEXIST.
    MakeDir(QStringLiteral("claims"));
    const QByteArray attempt = QFile::encodeName(Root() + QStringLiteral("claims/.attempt"));
    const QByteArray claim = QFile::encodeName(Root() + QStringLiteral("claims/c"));
    KxTest::WriteBytes(QFile::decodeName(attempt), "/in/mine.pptx");
    // After the link, the claim and the attempt are two names of one file, as if the first link
    // had succeeded before its reply was lost.
    ASSERT_EQ(::link(attempt.constData(), claim.constData()), 0);
    // LinkHeld is given the attempt path, the claim path and the owner text.
    EXPECT_TRUE(TkxClaimFolder::LinkHeld(attempt, claim, "/in/mine.pptx"));
    // The same EEXIST for a claim made by another run is not ours, even with the same owner
    // text missing from it.
    const QByteArray other = QFile::encodeName(Root() + QStringLiteral("claims/.other"));
    KxTest::WriteBytes(QFile::decodeName(other), "/in/theirs.pptx");
    // ".other" carries the owner text passed in, but the claim is not a name of ".other", so the
    // claim is not held.
    EXPECT_FALSE(TkxClaimFolder::LinkHeld(other, claim, "/in/theirs.pptx"));
}

TEST_F(ClaimFolderTest, AFolderThatCannotBeUsedFailsWithAMessage)
{
    Touch(QStringLiteral("a-file"));
    // A path below a regular file cannot be made into a folder, so the first Claim has to throw.
    const TkxClaimFolder claims(Root() + QStringLiteral("a-file/claims"));
    try {
        claims.Claim(QStringLiteral("x.ppt"), "/in/x.pptx");
        ADD_FAILURE() << "a claim was made below a file";
    } catch (const EKxError& e) {
        // The EKxError message has to begin with the claim folder wording; reaching the line after
        // Claim counts as a failure.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("The claim folder "))) << e.what();
    }
}

TEST_F(ClaimFolderTest, BatchClaimsTargetsBelowTheTargetFolderForTheNodesSource)
{
    // With the ClaimFolder option set, runs share claims across batches.
    SetOption(KxOpt::ClaimFolder, Root() + QStringLiteral("claims"));
    Touch(QStringLiteral("in1/deck.pptx"));
    Touch(QStringLiteral("in2/deck.pptx"));
    TkxBatch first;
    first.StartSearch(Root() + QStringLiteral("in1/*.pptx"), Root() + QStringLiteral("out"), false);
    first.WaitForSearch();
    TkxBatch second;
    // The same target folder reached through another name, as another machine mounts it.
    Link(Root() + QStringLiteral("out"), QStringLiteral("out-elsewhere"));
    second.StartSearch(Root() + QStringLiteral("in2/*.pptx"),
                       Root() + QStringLiteral("out-elsewhere"), false);
    second.WaitForSearch();
    ASSERT_EQ(first.GetCount(), 1);
    ASSERT_EQ(second.GetCount(), 1);
    // The first run takes out/deck.ppt for its node.
    EXPECT_TRUE(first.ClaimShared(Root() + QStringLiteral("out/deck.ppt"), first.NodeAt(0)));
    // The second run asks for the same target through the "out-elsewhere" link and is refused. The
    // claim therefore cannot depend on the path by which the target folder is reached.
    EXPECT_FALSE(
        second.ClaimShared(Root() + QStringLiteral("out-elsewhere/deck.ppt"), second.NodeAt(0)));
    // Another name in the same target folder is still free.
    EXPECT_TRUE(
        second.ClaimShared(Root() + QStringLiteral("out-elsewhere/deck2.ppt"), second.NodeAt(0)));
    // Without a claim folder nothing is claimed across runs.
    SetOption(KxOpt::ClaimFolder, QString());
    TkxBatch third;
    third.StartSearch(Root() + QStringLiteral("in2/*.pptx"), Root() + QStringLiteral("out"), false);
    third.WaitForSearch();
    // With the option cleared, a third run gets the target the first run holds.
    EXPECT_TRUE(third.ClaimShared(Root() + QStringLiteral("out/deck.ppt"), third.NodeAt(0)));
}

} // namespace
