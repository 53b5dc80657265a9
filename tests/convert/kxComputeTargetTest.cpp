// The target path rules: relative name, extension, folder creation, existing targets, and the
// names a run must never write.

#include "kxConvertorFixture.h"

#include "kxNode.h"
#include "kxPaths.h"

#include <map>
#include <vector>

namespace {

// One row of the rules table: a source, the options and files around it, and the target and node
// state expected.
struct TargetCase {
    const char* Name;
    QString Source; // below the source folder, or absolute / an address when it starts so
    std::map<QString, QString> Options;
    // Answer the test convertor gives when asked whether the deck has macros.
    bool HasMacros;
    std::vector<QString> Existing; // files already in the target folder
    QString Expected;              // below the target folder; empty for a skip
    // State the node must hold afterwards; only the skip row differs from the others.
    int32_t State;
};

class ComputeTargetTest : public ConvertorTest {
protected:
    // A batch whose source folder is In and target folder Out, holding one node for source.
    TkxNode* Queue(const QString& source)
    {
        // The batch is made on first use so that several Queue calls share it; tests reset Batch
        // to start a new one.
        if (!Batch) {
            Batch = std::make_shared<TkxBatch>();
            Batch->SourceDir = In;
            Batch->TargetDir = Out;
        }
        Batch->AddFile(source);
        // The node just added is the last one of the batch.
        return Batch->NodeAt(Batch->GetCount() - 1);
    }

    QString Compute(TkxNode* node)
    {
        // A new convertor for every call, so a refusal seen across calls cannot come from one
        // convertor object's own state.
        auto convertor = TestConvertor::Create(Batch, 1, nullptr);
        return convertor->ComputeTarget(Batch.get(), node);
    }

    std::shared_ptr<TkxBatch> Batch;
};

QString Absolute(const QString& in, const QString& source)
{
    return source.startsWith(u'/') || source.contains(QStringLiteral("://")) ? source : in + source;
}

TEST_F(ComputeTargetTest, RulesTable)
{
    const QString keep = KxOpt::KeepTargetSubdirs;
    const QString macro = KxOpt::MacroEnabled;
    const QString over = KxOpt::IsOverwrite;
    const std::vector<TargetCase> cases = {
        {"subfolder kept", "sub/deep/a.pptx", {}, false, {}, "sub/deep/a.ppt", 0},
        {"subfolder dropped", "sub/a.pptx", {{keep, "False"}}, false, {}, "a.ppt", 0},
        {"extension case ignored", "x.PPTX", {}, false, {}, "x.ppt", 0},
        {"macro deck to old format", "m.pptm", {}, true, {}, "m.ppt", 0},
        {"old format to open XML", "y.ppt", {}, false, {}, "y.pptx", 0},
        {"macros kept when enabled", "y.ppt", {{macro, "True"}}, true, {}, "y.pptm", 0},
        {"no macros, open XML", "y.ppt", {{macro, "True"}}, false, {}, "y.pptx", 0},
        {"macros ignored when disabled", "y.ppt", {{macro, "False"}}, true, {}, "y.pptx", 0},
        {"other extension", "z.odp", {}, false, {}, "z.pptx", 0},
        {"no extension", "noext", {}, false, {}, "noext.pptx", 0},
        {"only the last dot counts", "v1.2.final.pptx", {}, false, {}, "v1.2.final.ppt", 0},
        {"dot in a folder name only", "d.v2/plain", {}, false, {}, "d.v2/plain.pptx", 0},
        {"colon and blank kept below the source", "a:b c.pptx", {}, false, {}, "a:b c.ppt", 0},
        {"existing target skipped", "a.pptx", {{over, "skip"}}, false, {"a.ppt"}, "", 1},
        {"existing target replaced", "a.pptx", {{over, "True"}}, false, {"a.ppt"}, "a.ppt", 0},
        {"existing target kept", "a.pptx", {{over, "False"}}, false, {"a.ppt"}, "-corvo-a.ppt", 0},
        {"older aside name replaced",
         "s/a.pptx",
         {{over, "False"}},
         false,
         {"s/a.ppt", "s/-corvo-a.ppt"},
         "s/-corvo-a.ppt",
         0},
        {"foreign path flattened",
         "/elsewhere/q:r/b.pptx",
         {},
         false,
         {},
         "_elsewhere_q_r_b.ppt",
         0},
        {"address flattened", "http://host/d/c.pptx", {}, false, {}, "http___host_d_c.ppt", 0},
        {"foreign path, subfolders off",
         "/elsewhere/b.pptx",
         {{keep, "False"}},
         false,
         {},
         "b.ppt",
         0},
    };
    for (const TargetCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each row starts from a new batch, cleared options and an empty Out, so targets claimed
        // or files written by one row cannot change the next.
        Batch.reset();
        Project->Options.Clear();
        for (const auto& [key, value] : c.Options)
            Set(key, value);
        TestConvertor::MacroAnswer = c.HasMacros;
        // With Out gone, ComputeTarget has to create the target's folder itself, which the check
        // below confirms.
        QDir(Out).removeRecursively();
        for (const QString& existing : c.Existing)
            KxTest::WriteBytes(Out + existing, "old");

        TkxNode* node = Queue(Absolute(In, c.Source));
        const QString target = Compute(node);

        // An empty Expected marks a skip, for which ComputeTarget returns a null string.
        EXPECT_EQ(target, c.Expected.isEmpty() ? QString() : Out + c.Expected);
        EXPECT_EQ(node->State, c.State);
        // Computing a target never sets a result or records a failure, in any row.
        EXPECT_TRUE(node->Result.isEmpty());
        EXPECT_EQ(Batch->FailureCount(), 0);
        if (!target.isEmpty()) {
            EXPECT_TRUE(KxPaths::DirectoryExists(KxPaths::ExtractFilePath(target)));
        }
        // Existing files keep their "old" bytes: deciding a target never writes into the target
        // folder.
        for (const QString& existing : c.Existing)
            EXPECT_EQ(KxTest::ReadBytes(Out + existing), QByteArray("old")) << "nothing written";
    }
}

TEST_F(ComputeTargetTest, NamesClimbingOutOfTheSourceStayInTheTargetFolder)
{
    // "../escape.pptx" below In climbs out of the source folder; its target must be one flat name
    // directly in Out, ending "_.._escape.ppt".
    const QString target = Compute(Queue(In + "../escape.pptx"));
    EXPECT_TRUE(target.startsWith(Out));
    EXPECT_FALSE(target.mid(Out.size()).contains(u'/')) << target.toStdString();
    EXPECT_TRUE(target.endsWith("_.._escape.ppt")) << target.toStdString();
}

TEST_F(ComputeTargetTest, SingleFilesWithoutSourceFolderUseTheirFileName)
{
    // Without a source folder there is nothing to be relative to, so the address's last part
    // "c.pptx" gives "c.ppt".
    Batch = std::make_shared<TkxBatch>();
    Batch->TargetDir = Out;
    Batch->AddFileAndFinish("http://host/d/c.pptx");
    EXPECT_EQ(Compute(Batch->NodeAt(0)), Out + "c.ppt");
}

TEST_F(ComputeTargetTest, ProjectExtensionsDecideTheNewExtension)
{
    struct ExtCase {
        QString TargetExt, OpenXmlExt, Source, Expected;
    };
    const std::vector<ExtCase> cases = {
        {"", ".pptx", "a.pptx", "a.pptx"}, // no target extension: name unchanged
        {".ppt", "", "a.odp", "a.ppt"},    // no open-XML extension: always the target one
        {".ppt", "", "noext", "noext.ppt"},
    };
    for (const ExtCase& c : cases) {
        SCOPED_TRACE(c.Source.toStdString());
        // A new batch per row, so the first row's claimed target cannot refuse the next one.
        Batch.reset();
        Project->TargetExt = c.TargetExt;
        Project->OpenXmlExt = c.OpenXmlExt;
        EXPECT_EQ(Compute(Queue(In + c.Source)), Out + c.Expected);
    }
}

class RenamingConvertor : public TestConvertor {
public:
    using TestConvertor::TestConvertor;
    // Any extension becomes ".new.ppt", so "b.ppt" and "b.pptx" both end as "b.new.ppt".
    QString AdjustTargetName(const QString& path) override
    {
        return KxPaths::ChangeFileExt(path, QStringLiteral(".new.ppt"));
    }
};

TEST_F(ComputeTargetTest, AdjustedNameIsTheOneTestedAndClaimed)
{
    Set(KxOpt::IsOverwrite, "skip");
    KxTest::WriteBytes(Out + "b.new.ppt", "old");
    Batch = std::make_shared<TkxBatch>();
    Batch->SourceDir = In;
    Batch->TargetDir = Out;
    Batch->AddFile(In + "b.ppt");
    Batch->AddFile(In + "b.pptx");
    auto convertor = std::make_shared<RenamingConvertor>(Batch, 1, nullptr);
    // The adjusted name exists, so both nodes are skipped: a skip writes nothing and so claims
    // nothing.
    EXPECT_EQ(convertor->ComputeTarget(Batch.get(), Batch->NodeAt(0)), QString());
    EXPECT_EQ(Batch->NodeAt(0)->State, TkxNode::Success);
    EXPECT_EQ(convertor->ComputeTarget(Batch.get(), Batch->NodeAt(1)), QString());
    EXPECT_EQ(Batch->NodeAt(1)->State, TkxNode::Success);
    // Written, the adjusted name is claimed: the second node is refused, though the unadjusted
    // names differ.
    Set(KxOpt::IsOverwrite, "True");
    // With the old file gone and overwrite on, nothing is skipped and the first node claims the
    // adjusted name.
    QFile::remove(Out + "b.new.ppt");
    // A new batch, so nothing from the skipped half above is carried over.
    Batch = std::make_shared<TkxBatch>();
    Batch->SourceDir = In;
    Batch->TargetDir = Out;
    Batch->AddFile(In + "b.ppt");
    Batch->AddFile(In + "b.pptx");
    EXPECT_EQ(convertor->ComputeTarget(Batch.get(), Batch->NodeAt(0)), Out + "b.new.ppt");
    EXPECT_THROW(convertor->ComputeTarget(Batch.get(), Batch->NodeAt(1)), EKxError);
}

TEST_F(ComputeTargetTest, FolderThatCannotBeMadeIsReportedAndTheNodeGoesOn)
{
    // A plain file where the target folder should be, so the folder Out/sub/ below it can never be
    // made.
    const QString blocker = Temp.Path() + "blocker";
    KxTest::WriteBytes(blocker, "a file where a folder should be");
    Batch = std::make_shared<TkxBatch>();
    Batch->SourceDir = In;
    Batch->TargetDir = blocker + "/";
    Batch->AddFile(In + "sub/a.pptx");

    const QString target = Compute(Batch->NodeAt(0));

    // The target is still returned; the folder failure is recorded in the batch and not thrown.
    EXPECT_EQ(target, blocker + "/sub/a.ppt");
    EXPECT_EQ(Batch->FailureCount(), 1);
    // One line: the CreateDirFailed text followed by the folder path with its trailing slash.
    EXPECT_EQ(Batch->Failures().AllLines(),
              QStringList{KxConvertorText::CreateDirFailed + blocker + "/sub/"});
}

TEST_F(ComputeTargetTest, RefusedTargetsRaiseTheirOwnMessage)
{
    // With subfolders dropped, one/a.pptx and two/a.pptx both map to Out + "a.ppt".
    Set(KxOpt::KeepTargetSubdirs, "False");
    TkxNode* first = Queue(In + "one/a.pptx");
    TkxNode* second = Queue(In + "two/a.pptx");
    TkxNode* besideSource = Queue(In + "a.pptx");
    // a.ppt is queued as a source of the run, so when the target folder becomes In it is the file
    // besideSource would write.
    Queue(In + "a.ppt");
    EXPECT_EQ(Compute(first), Out + "a.ppt");
    EXPECT_EQ(Compute(first), Out + "a.ppt") << "a node may compute its own target again";

    try {
        Compute(second);
        ADD_FAILURE() << "a second node reached the same target";
    } catch (const EKxError& e) {
        EXPECT_EQ(e.message(), KxConvertorText::TargetAlreadyUsed + Out + "a.ppt");
    }
    // Converting into the source folder: the other deck's file is the target.
    Batch->TargetDir = In;
    try {
        Compute(besideSource);
        ADD_FAILURE() << "a source of the run became a target";
    } catch (const EKxError& e) {
        EXPECT_EQ(e.message(), KxConvertorText::TargetAlreadyUsed + In + "a.ppt");
    }
    // The refused node is left Running; ComputeTarget only throws.
    EXPECT_EQ(second->State, TkxNode::Running);
    EXPECT_EQ(Batch->FailureCount(), 0) << "recording the failure is Convert's part";
}

TEST_F(ComputeTargetTest, NoTargetFolderWritesNowhere)
{
    // SourceDir is set but TargetDir is left empty.
    Batch = std::make_shared<TkxBatch>();
    Batch->SourceDir = In;
    Batch->AddFile(In + "a.pptx");
    try {
        Compute(Batch->NodeAt(0));
        ADD_FAILURE() << "a target without a target folder";
    } catch (const EKxError& e) {
        EXPECT_EQ(e.message(), KxConvertorText::NoTargetFolder);
    }
}

} // namespace
