// What happens to a source after its conversion succeeded: file times, deletion, renaming, and
// the cases in which the source must stay because it is the only copy.

#include "kxConvertorFixture.h"

#include "kxNode.h"

#include <QDateTime>

#include <cstdlib>

namespace {

// Where the converted file stands when FinishSource runs: written at Out/a.ppt, never written, or
// at the very path of the source.
enum class TargetIs { Written, Missing, TheSource };

struct FinishCase {
    const char* Name;
    std::map<QString, QString> Options;
    TargetIs Target;
    // A file already sits at the rename destination, the source path plus .done.
    bool RenameDestinationExists;
    bool SourceStays;
    bool Renamed;
    // The target's modification time must equal the source's old time afterwards.
    bool TimesCopied;
    const char* ResultTail = ""; // what follows the target in the Result
};

// Each case sets the options, builds a fresh source with an old modification time and a target,
// and calls FinishSource directly on a one-file batch. It then checks the Result, the source, the
// .done file and the target's time. The cases show delete winning over rename, a rename that never
// replaces an existing file, and the source kept when the target is missing or is the source.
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
        {"rename never replaces",
         {{ren, ".done"}},
         W,
         true,
         true,
         false,
         false,
         "; the source could not be renamed: File exists"},
        {"rename to a name too long",
         {{ren, "." + QString(300, u'x')}},
         W,
         false,
         true,
         false,
         false,
         "; the source could not be renamed: File name too long"},
        {"delete wins over rename", {{del, "True"}, {ren, ".done"}}, W, false, false, false, false},
        {"all three", {{keep, "1"}, {del, "True"}, {ren, ".done"}}, W, false, false, false, true},
        {"no converted file, no deletion",
         {{del, "True"}},
         TargetIs::Missing,
         false,
         true,
         false,
         false,
         "; the source was kept: the converted file is not where it was written"},
        {"no converted file, no rename",
         {{ren, ".done"}},
         TargetIs::Missing,
         false,
         true,
         false,
         false,
         "; the source was kept: the converted file is not where it was written"},
        {"target is the source",
         {{del, "True"}},
         TargetIs::TheSource,
         false,
         true,
         false,
         false,
         "; the source was kept: the converted file is the source itself"},
    };
    const QDateTime old = QDateTime::fromString("2001-02-03T04:05:06Z", Qt::ISODate);
    for (const FinishCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Options and both folders are cleared for each case, so no file or setting carries over
        // from the case before.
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
        // The converted file is then the source itself, which must not be deleted.
        if (c.Target == TargetIs::TheSource)
            target = source;
        auto batch = std::make_shared<TkxBatch>();
        batch->AddFileAndFinish(source);
        auto convertor = TestConvertor::Create(batch, 1, nullptr);

        const QString result = convertor->FinishSource(batch.get(), batch->NodeAt(0), target);

        EXPECT_EQ(result, target + QString::fromUtf8(c.ResultTail));
        EXPECT_EQ(KxTest::Exists(source), c.SourceStays);
        if (c.SourceStays) {
            EXPECT_EQ(KxTest::ReadBytes(source), "deck");
        }
        // The .done file holds the deck when the source was renamed and the earlier bytes when a
        // rename was refused; otherwise the expected bytes are empty.
        const QByteArray renamed = c.Renamed ? "deck" : c.RenameDestinationExists ? "older" : "";
        EXPECT_EQ(KxTest::ReadBytes(source + ".done"), renamed);
        if (c.Target == TargetIs::Written) {
            // Only a written target has a time to compare.
            EXPECT_EQ(QFileInfo(target).lastModified() == old, c.TimesCopied);
        }
    }
}

// A source is deleted or renamed only on the inspector's word that the converted file holds all
// of it; otherwise it stays and the Result says why.
TEST_F(ConvertorTest, SourceIsRemovedOnlyWhenTheInspectorFindsNothingLost)
{
    // The plugin must not answer for an inspector that is not registered.
    qputenv("CORVO_ENGINE_PLUGIN", "/nonexistent/corvo-tests/libcorvo_engine.so");
    // Nothing installs the fake with its default answer, Lost answers with a reason, Fails throws,
    // and Missing unregisters the inspector.
    enum class Answer { Nothing, Lost, Fails, Missing };
    struct Case {
        const char* Name;
        const char* Option; // DeleteSource or RenameSource value
        Answer Inspector;
        bool SourceGoneBefore; // something else removed the source meanwhile
        bool SourceStays;
        const char* ResultTail;
    };
    const QString kept = KxConvertorText::SourceKept;
    const std::vector<Case> cases = {
        {"delete, nothing lost", "delete", Answer::Nothing, false, false, ""},
        {"rename, nothing lost", ".done", Answer::Nothing, false, false, ""},
        {"delete, macros lost", "delete", Answer::Lost, false, true,
         "; the source was kept: the macro project was not carried over"},
        {"rename, macros lost", ".done", Answer::Lost, false, true,
         "; the source was kept: the macro project was not carried over"},
        {"inspector cannot read", "delete", Answer::Fails, false, true,
         "; the source was kept: the converted file could not be checked (The file could not be "
         "read)"},
        {"no inspector", "delete", Answer::Missing, false, true,
         "; the source was kept: the converted file could not be checked (Invalid class string, "
         "ProgID: \"Corvo.DeckInspector\")"},
        {"source gone", "delete", Answer::Nothing, true, false,
         "; the source could not be deleted: No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Project->Options.Clear();
        // The value delete stands for DeleteSource=True; any other value is the rename suffix.
        const bool remove = QLatin1String(c.Option) == QLatin1String("delete");
        Set(remove ? KxOpt::DeleteSource : KxOpt::RenameSource,
            remove ? QStringLiteral("True") : QString::fromLatin1(c.Option));
        switch (c.Inspector) {
        case Answer::Nothing:
            KxFake::Inspector::Install();
            break;
        case Answer::Lost:
            KxFake::Inspector::Install([](const QString&, const QString&) {
                return QStringLiteral("the macro project was not carried over");
            });
            break;
        case Answer::Fails:
            KxFake::Inspector::Install([](const QString&, const QString&) -> QString {
                throw EKxError(QStringLiteral("The file could not be read"));
            });
            break;
        case Answer::Missing:
            KxFake::Inspector::Uninstall();
            break;
        }
        QDir(In).removeRecursively();
        const QString source = Source("m.pptm", "macro deck");
        const QString target = Out + "m.ppt";
        KxTest::WriteBytes(target, "converted");
        auto batch = std::make_shared<TkxBatch>();
        batch->AddFileAndFinish(source);
        auto convertor = TestConvertor::Create(batch, 1, nullptr);
        // The source is removed after the batch was built, so FinishSource finds it gone and the
        // Result carries the system's error text.
        if (c.SourceGoneBefore)
            QFile::remove(source);

        const QString result = convertor->FinishSource(batch.get(), batch->NodeAt(0), target);

        EXPECT_EQ(result, target + QString::fromUtf8(c.ResultTail));
        if (!c.SourceGoneBefore) {
            EXPECT_EQ(KxTest::Exists(source), c.SourceStays);
            // .done exists only when renaming and the inspector found nothing lost.
            EXPECT_EQ(KxTest::Exists(source + ".done"), !remove && !c.SourceStays);
        }
        if (c.Inspector != Answer::Missing) {
            // The inspector is asked once, with source and target joined by a bar, even when the
            // source is already gone.
            EXPECT_EQ(KxFake::Inspector::Asked(), QStringList{source + u'|' + target});
        }
        // The converted file is never touched, whatever the inspector says.
        EXPECT_EQ(KxTest::ReadBytes(target), "converted");
    }
    // Nothing to remove: nobody is asked.
    Project->Options.Clear();
    // With neither DeleteSource nor RenameSource set, FinishSource must not consult the inspector
    // at all.
    KxFake::Inspector::Install();
    const QString source = Source("plain.pptx");
    KxTest::WriteBytes(Out + "plain.ppt", "converted");
    auto batch = std::make_shared<TkxBatch>();
    batch->AddFileAndFinish(source);
    TestConvertor::Create(batch, 1, nullptr)
        ->FinishSource(batch.get(), batch->NodeAt(0), Out + "plain.ppt");
    EXPECT_TRUE(KxFake::Inspector::Asked().isEmpty());
}

// CopyFileTime and DeleteTarget return without throwing on missing paths, and DeleteTarget removes
// a file that exists.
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
