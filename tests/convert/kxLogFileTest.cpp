// The log file of a run never takes the place of a deck, a project or anything else.

#include "kxConvertorFixture.h"

#include "kxLogFile.h"

#include <sys/stat.h>

namespace {

TEST_F(ConvertorTest, LogFilesThatMustNotBeWritten)
{
    // The project's own extension is a made-up one, so the "other.quade-corvo" case below can only
    // be refused because it matches the project extension.
    Project->ProjectExt = QStringLiteral(".quade-corvo");
    Project->FileName = Temp.Path() + "my.project";
    // A project file must exist on disk for "my.project" and the link to it to count as the
    // project file itself.
    KxTest::WriteBytes(Project->FileName, "Source=/in\r\n");
    // Existing logs come in two line forms, plain and bracketed, and both must be accepted as
    // writable.
    KxTest::WriteBytes(Temp.Path() + "old.log", "Success => /in/a.pptx => /out/a.ppt\r\n");
    KxTest::WriteBytes(Temp.Path() + "window.log", "[Failure] => /in/b.pptx => Damaged\r\n");
    KxTest::WriteBytes(Temp.Path() + "empty.log", "");
    KxTest::WriteBytes(Temp.Path() + "notes.txt", "Dear diary\r\nSuccess => x => y\r\n");
    // A short binary file whose content is not a log line, so it must be refused by content even
    // though its name is harmless.
    KxTest::WriteBytes(Temp.Path() + "deck.bin", QByteArray("\xD0\xCF\x11\xE0\0\0", 6));
    QDir().mkpath(Temp.Path() + "folder");
    // The fifo case needs a real non-regular file; without it the rest of the table would test
    // nothing about file types.
    ASSERT_EQ(mkfifo(QFile::encodeName(Temp.Path() + "fifo.log").constData(), 0600), 0);
    // Links are judged by what they point at: "link.log" has a log name but leads to notes.txt,
    // whose content is not a log.
    QFile::link(Temp.Path() + "notes.txt", Temp.Path() + "link.log");
    // A log-named link to the project file must be refused as the project file itself.
    QFile::link(Project->FileName, Temp.Path() + "project-link.log");

    struct Case {
        QString Path;
        // Otherwise the exact text that RefusalReason must return for that path.
        QString Reason; // empty: may be written
    };
    // A name that does not exist yet, even inside missing folders, may be written. Presentation
    // extensions are refused whatever their case, e.g. "a.PPTX".
    const std::vector<Case> cases = {
        {"new.log", ""},
        {"old.log", ""},
        {"window.log", ""},
        {"empty.log", ""},
        {"missing/folder/run.log", ""},
        {"a.ppt", "it names a presentation"},
        {"a.PPTX", "it names a presentation"},
        {"a.pptm", "it names a presentation"},
        {"other.quade-corvo", "it names a project file"},
        {"my.project", "it is the project file"},
        {"project-link.log", "it is the project file"},
        {"folder", "it is a folder"},
        {"fifo.log", "it is not a regular file"},
        {"notes.txt", "it holds something other than a corvo log"},
        {"link.log", "it holds something other than a corvo log"},
        {"deck.bin", "it holds something other than a corvo log"},
    };
    for (const Case& c : cases) {
        // Names the failing path in each report, since all cases share one assertion.
        SCOPED_TRACE(c.Path.toStdString());
        EXPECT_EQ(KxLogFile::RefusalReason(Temp.Path() + c.Path, *Project), c.Reason);
    }
    // The message puts the program id, the path and the reason into one line.
    EXPECT_EQ(KxLogFile::RefusalMessage("/tmp/a.ppt", "it names a presentation"),
              "corvo: LogFile /tmp/a.ppt refused: it names a presentation");
}

TEST_F(ConvertorTest, ATargetThatIsTheLogFile)
{
    const QString log = Temp.Path() + "run.log";
    QDir().mkpath(Out);
    // The link is dangling here, so IsLogFile must follow where the link points rather than
    // require an existing file.
    QFile::link(Out + "a.ppt", log); // points at a target that is not written yet
    EXPECT_TRUE(KxLogFile::IsLogFile(Out + "a.ppt", log));
    // A "./" in the target path must not hide the match.
    EXPECT_TRUE(KxLogFile::IsLogFile(Out + "./a.ppt", log));
    EXPECT_FALSE(KxLogFile::IsLogFile(Out + "b.ppt", log));
    EXPECT_TRUE(KxLogFile::IsLogFile(log, log));
    // An empty log path means there is no log file, so no target can match it.
    EXPECT_FALSE(KxLogFile::IsLogFile(Out + "a.ppt", QString()));

    // Through the target rules: the file fails, nothing else does.
    Set(KxOpt::LogFile, log);
    auto batch = std::make_shared<TkxBatch>();
    batch->SourceDir = In;
    batch->TargetDir = Out;
    batch->AddFile(In + "a.pptx");
    batch->AddFileAndFinish(In + "b.pptx");
    auto convertor = TestConvertor::Create(batch, 1, nullptr);
    try {
        // Node 0's target is out/a.ppt, which the log link points at, so computing it must throw.
        convertor->ComputeTarget(batch.get(), batch->NodeAt(0));
        ADD_FAILURE() << "the log file became a target";
    } catch (const EKxError& e) {
        EXPECT_EQ(e.message(), KxLogFile::TargetIsLogFile);
    }
    // The refusal is per file: node 1 still gets its normal target.
    EXPECT_EQ(convertor->ComputeTarget(batch.get(), batch->NodeAt(1)), Out + "b.ppt");
}

} // namespace
