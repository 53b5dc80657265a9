// What happens to a source after its conversion succeeded: file times, deletion, renaming, and
// the cases in which the source must stay because it is the only copy.

#include "kxConvertorFixture.h"

#include "kxNode.h"

#include <QDateTime>

namespace {

enum class TargetIs { Written, Missing, TheSource };

struct FinishCase {
    const char* Name;
    std::map<QString, QString> Options;
    TargetIs Target;
    bool RenameDestinationExists;
    bool SourceStays;
    bool Renamed;
    bool TimesCopied;
};

TEST_F(ConvertorTest, FinishSourceOptions)
{
    const QString keep = KxOpt::KeepFileTime;
    const QString del = KxOpt::DeleteSource;
    const QString ren = KxOpt::RenameSource;
    const auto W = TargetIs::Written;
    const std::vector<FinishCase> cases = {
        {"nothing asked", {}, W, false, true, false, false},
        {"file times", {{keep, "True"}}, W, false, true, false, true},
        {"delete", {{del, "True"}}, W, false, false, false, false},
        {"rename", {{ren, ".done"}}, W, false, false, true, false},
        {"rename never replaces", {{ren, ".done"}}, W, true, true, false, false},
        {"delete wins over rename", {{del, "True"}, {ren, ".done"}}, W, false, false, false, false},
        {"all three", {{keep, "1"}, {del, "True"}, {ren, ".done"}}, W, false, false, false, true},
        {"no converted file, no deletion",
         {{del, "True"}},
         TargetIs::Missing,
         false,
         true,
         false,
         false},
        {"no converted file, no rename",
         {{ren, ".done"}},
         TargetIs::Missing,
         false,
         true,
         false,
         false},
        {"target is the source", {{del, "True"}}, TargetIs::TheSource, false, true, false, false},
    };
    const QDateTime old = QDateTime::fromString("2001-02-03T04:05:06Z", Qt::ISODate);
    for (const FinishCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Project->Options.Clear();
        for (const auto& [key, value] : c.Options)
            Set(key, value);
        QDir(In).removeRecursively();
        QDir(Out).removeRecursively();
        const QString source = Source("a.pptx", "deck");
        {
            QFile file(source);
            file.open(QIODevice::ReadWrite);
            file.setFileTime(old, QFileDevice::FileModificationTime);
        }
        if (c.RenameDestinationExists)
            KxTest::WriteBytes(source + ".done", "older");
        QString target = Out + "a.ppt";
        if (c.Target == TargetIs::Written)
            KxTest::WriteBytes(target, "converted");
        if (c.Target == TargetIs::TheSource)
            target = source;
        auto batch = std::make_shared<TkxBatch>();
        batch->AddFileAndFinish(source);
        auto convertor = TestConvertor::Create(batch, 1, nullptr);

        convertor->FinishSource(batch.get(), batch->NodeAt(0), target);

        EXPECT_EQ(KxTest::Exists(source), c.SourceStays);
        if (c.SourceStays) {
            EXPECT_EQ(KxTest::ReadBytes(source), "deck");
        }
        const QByteArray renamed = c.Renamed ? "deck" : c.RenameDestinationExists ? "older" : "";
        EXPECT_EQ(KxTest::ReadBytes(source + ".done"), renamed);
        if (c.Target == TargetIs::Written) {
            EXPECT_EQ(QFileInfo(target).lastModified() == old, c.TimesCopied);
        }
    }
}

TEST_F(ConvertorTest, CopyFileTimeAndDeleteTargetIgnoreFailures)
{
    const QString missing = Temp.Path() + "missing.ppt";
    TkxConvertor::CopyFileTime(missing, Temp.Path() + "also-missing.ppt");
    TkxConvertor::DeleteTarget(missing);
    const QString target = Source("t.ppt");
    TkxConvertor::DeleteTarget(target);
    EXPECT_FALSE(KxTest::Exists(target));
}

} // namespace
