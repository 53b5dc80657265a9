// Decks with bytes changed at random (a fixed seed, made at test time) through the built program
// and the real engine: corvo never crashes or hangs, every file gets exactly one line with a
// reason, and a file called converted holds the slides and the text that corvo's own readers
// find in the changed source.

#include "kxDeckComparison.h"
#include "kxEngineTestSupport.h"
#include "kxError.h"
#include "kxPackageContent.h"
#include "kxPptContent.h"

#include <QDir>

#include <iostream>
#include <random>

using namespace KxEngineTest;

namespace {
// Changes count bytes of the file at places the generator picks.
QByteArray Mutated(QByteArray bytes, int count, std::mt19937& random)
{
    std::uniform_int_distribution<qsizetype> place(0, bytes.size() - 1);
    std::uniform_int_distribution<int> value(0, 255);
    for (int i = 0; i < count; ++i)
        bytes[place(random)] = char(value(random));
    return bytes;
}

std::optional<TkxDeckContent> Content(const QString& path)
{
    try {
        return path.endsWith(QLatin1String(".ppt")) ? ReadPptContent(path)
                                                    : ReadPackageContent(path);
    } catch (const EKxError&) {
        return std::nullopt;
    }
}
} // namespace

TEST(Mutation, ChangedDecksEachGetOneTruthfulLineAndNeverCrashOrHangTheRun)
{
    if (!OfficeInstalled())
        GTEST_SKIP() << "LibreOffice or the engine plugin is not installed";
    KxTest::TempDir dir;
    const QString program = ProgramWithEngine(dir, dir.Path());

    // A few bytes, then many, anywhere in the file.
    std::mt19937 random(20261213);
    QDir().mkpath(dir.File("in"));
    int made = 0;
    for (const char* name : {"intro.pptx", "notes.ppt", "appendix.ppt", "appendix.pptx"}) {
        const QByteArray original = KxTest::ReadBytes(Sample(QString::fromLatin1(name)));
        for (int count : {1, 2, 8, 64}) {
            const QString file = dir.File(QStringLiteral("in/m%1-%2").arg(++made).arg(name));
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(Mutated(original, count, random));
        }
    }

    // Inside a package every entry's checksum is checked, so bytes changed in the file itself
    // are caught before the office sees them; a slide changed before it is packed passes that
    // check and reaches the office whenever it is still well-formed.
    std::uniform_int_distribution<int> printable(0x20, 0x7e);
    for (const char* name : {"intro.pptx", "appendix.pptx"}) {
        const TkxPackageReader zip(Sample(QString::fromLatin1(name)));
        const QByteArray slide =
            zip.Read(QStringLiteral("ppt/slides/slide1.xml"), 1 << 20).value_or(QByteArray());
        ASSERT_FALSE(slide.isEmpty());
        for (int count : {1, 4, 16, 64}) {
            QByteArray changed = slide;
            std::uniform_int_distribution<qsizetype> place(0, changed.size() - 1);
            for (int i = 0; i < count; ++i)
                changed[place(random)] = char(printable(random));
            PackageWith(dir, QStringLiteral("in/m%1-%2").arg(++made).arg(name),
                        QString::fromLatin1(name),
                        {{QStringLiteral("ppt/slides/slide1.xml"), changed}});
        }
    }

    const KxTest::RunResult run =
        KxTest::Run(program,
                    {QStringLiteral("-PSource=%1*.ppt*,Target=%2,PureConsole=True,ThreadsCount=2,"
                                    "FileTimeout=60,LogFile=%3")
                         .arg(dir.File("in/"), dir.File("out/"), dir.File("run.log"))},
                    {}, {}, 600000);
    ASSERT_TRUE(run.Finished) << "the run crashed or hung";
    EXPECT_EQ(run.ExitCode, 0) << run.StdErr.toStdString();

    const QStringList lines = QString::fromUtf8(KxTest::ReadBytes(dir.File("run.log")))
                                  .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), made);
    QStringList sources;
    int converted = 0;
    for (const QString& line : lines) {
        SCOPED_TRACE(line.toStdString());
        const QStringList parts = line.split(QStringLiteral(" => "));
        ASSERT_EQ(parts.size(), 3);
        sources << parts[1];
        EXPECT_FALSE(parts[2].trimmed().isEmpty());
        if (parts[0] == QLatin1String("Failure"))
            continue;
        ASSERT_EQ(parts[0], QLatin1String("Success"));
        ++converted;
        const auto source = Content(parts[1]);
        const auto target = Content(parts[2].section(u';', 0, 0));
        ASSERT_TRUE(target) << "a converted file corvo cannot read back";
        if (!source)
            continue; // nothing corvo could read in the source is there to be missed
        EXPECT_EQ(target->SlideCount, source->SlideCount);
        EXPECT_EQ(WhatTheTargetLost(*source, *target), QString());
    }
    std::cout << "[ INFO ] " << converted << " of " << made << " changed decks converted\n";
    sources.removeDuplicates();
    EXPECT_EQ(sources.size(), made);
}
