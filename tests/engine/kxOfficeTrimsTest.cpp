// The cuts in the office's work per file must not change what it writes: the same decks are
// converted both ways by an office with every cut and by one with none, and the files compared
// part by part and by what corvo's own readers find in them.

#include "kxCompoundFile.h"
#include "kxEngineTestSupport.h"
#include "kxPackageContent.h"
#include "kxPptContent.h"

#include <QDir>
#include <QRegularExpression>

#include <iostream>

using namespace KxEngineTest;

namespace {
// Every stream of a compound file by its path. The summary streams hold the save time and the
// preview picture, which is what one of the cuts leaves out.
QMap<QString, QByteArray> CompoundStreams(const TkxCompoundFile& file, const QString& storage = {})
{
    QMap<QString, QByteArray> streams;
    const QStringList children = file.Children(storage);
    const QStringList leaves = file.Streams(storage);
    for (const QString& child : children) {
        const QString path = storage.isEmpty() ? child : storage + u'/' + child;
        if (!leaves.contains(child))
            streams.insert(CompoundStreams(file, path));
        else if (!child.endsWith(QLatin1String("SummaryInformation")))
            streams.insert(path, file.Read(path, 256 << 20).value_or("<unreadable>"));
    }
    return streams;
}

// Every part of a package but the document properties (save time, statistics). Text fields
// carry an id made afresh at each save.
QMap<QString, QByteArray> PackageParts(const QString& path)
{
    static const QRegularExpression fieldId(QStringLiteral("<a:fld id=\"\\{[0-9A-Fa-f-]+\\}\""));
    QMap<QString, QByteArray> parts;
    const TkxPackageReader zip(path);
    for (const QString& name : zip.Names()) {
        if (name.startsWith(QLatin1String("docProps/")))
            continue;
        QString text = QString::fromLatin1(zip.Read(name, 256 << 20).value_or("<unreadable>"));
        text.replace(fieldId, QStringLiteral("<a:fld id=\"{}\""));
        parts.insert(name, text.toLatin1());
    }
    return parts;
}

QMap<QString, QByteArray> Parts(const QString& path)
{
    if (path.endsWith(QLatin1String(".ppt")))
        return CompoundStreams(TkxCompoundFile(path));
    return PackageParts(path);
}

TkxDeckContent Content(const QString& path)
{
    return path.endsWith(QLatin1String(".ppt")) ? ReadPptContent(path) : ReadPackageContent(path);
}

class OfficeTrimsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!OfficeInstalled())
            GTEST_SKIP() << "LibreOffice or the engine plugin is not installed";
        Program = ProgramWithEngine(Dir, Dir.Path());
    }

    // Converts in/ into out/ with the cuts named, then keeps the results under their own name:
    // both offices write into the same folder, so relative links come out alike.
    QString ConvertWith(const QString& trims)
    {
        const KxTest::RunResult run = KxTest::Run(
            Program,
            {QStringLiteral("-PSource=%1*.ppt*,Target=%2,PureConsole=True,ThreadsCount=2")
                 .arg(Dir.File("in/"), Dir.File("out/"))},
            {{QStringLiteral("CORVO_ENGINE_TRIMS"), trims}}, {}, 600000);
        EXPECT_TRUE(run.Finished);
        EXPECT_EQ(run.ExitCode, 0) << run.StdErr.toStdString();
        const QString kept = Dir.File("out-" + trims);
        EXPECT_TRUE(QDir().rename(Dir.File("out"), kept));
        return kept + u'/';
    }

    KxTest::TempDir Dir;
    QString Program;
};
} // namespace

TEST_F(OfficeTrimsTest, TheTrimmedOfficeWritesWhatTheUntrimmedOneWrites)
{
    QStringList names = {"intro.pptx", "notes.ppt", "appendix.pptx", "appendix.ppt"};
    for (const QString& name : names)
        ASSERT_TRUE(QFile::copy(Sample(name),
                                Dir.File("in/" + name.section(u'.', 0, 0) + "-" +
                                         name.section(u'.', 1) + "." + name.section(u'.', 1))));
    if (QFileInfo::exists(Corpus("SampleShow.pptx"))) {
        for (const char* name : {"SampleShow.pptx", "SampleShow.ppt", "WithLinks.ppt",
                                 "with_japanese.pptx", "ext-rels.pptx", "WithMacros.ppt"})
            ASSERT_TRUE(QFile::copy(Corpus(name), Dir.File("in/corpus-" + QLatin1String(name))));
    } else {
        std::cout << "[ INFO ] the corpus is absent; only the project's own decks are compared\n";
    }

    const QString plain = ConvertWith(QStringLiteral("none"));
    const QString trimmed = ConvertWith(QStringLiteral("all"));
    const QStringList written = QDir(plain).entryList(QDir::Files);
    EXPECT_EQ(written, QDir(trimmed).entryList(QDir::Files));
    EXPECT_EQ(written.size(), QDir(Dir.File("in/")).entryList(QDir::Files).size());
    for (const QString& name : written) {
        SCOPED_TRACE(name.toStdString());
        const auto before = Parts(plain + name);
        const auto after = Parts(trimmed + name);
        EXPECT_FALSE(before.isEmpty());
        EXPECT_EQ(before.keys(), after.keys());
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            EXPECT_TRUE(after.value(it.key()) == it.value())
                << "differs: " << it.key().toStdString();
        const TkxDeckContent a = Content(plain + name);
        const TkxDeckContent b = Content(trimmed + name);
        EXPECT_GT(a.SlideCount, 0);
        EXPECT_EQ(a.SlideCount, b.SlideCount);
        EXPECT_EQ(a.SlideTexts, b.SlideTexts);
        EXPECT_EQ(a.PictureCount, b.PictureCount);
        EXPECT_EQ(a.HyperlinkCount, b.HyperlinkCount);
        EXPECT_EQ(a.MacroModules, b.MacroModules);
    }
}
