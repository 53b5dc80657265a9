// Shares of one archive converted by separate processes at once, each with its own office, into
// one target folder: every file is taken by exactly one of them, every target is written once,
// and a target that two shares would both write is refused in one of them.

#include "kxEngineTestSupport.h"

#include <QDir>
#include <QHash>
#include <QProcess>
#include <QSet>

#include <memory>
#include <vector>

using namespace KxEngineTest;

namespace {

constexpr int Shares = 3;

uint64_t Fnv1a64(const QByteArray& bytes)
{
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : bytes)
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
    return hash;
}

int ShareOf(const QString& relative)
{
    return static_cast<int>(Fnv1a64(relative.toUtf8()) % Shares) + 1;
}

struct LogLine {
    QString Word, Source, Result;
};

QList<LogLine> ReadLog(const QString& path)
{
    QList<LogLine> lines;
    const QStringList text = QString::fromUtf8(KxTest::ReadBytes(path))
                                 .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    for (const QString& line : text) {
        const QStringList parts = line.split(QStringLiteral(" => "));
        lines.append({parts.value(0), parts.value(1), parts.value(2)});
    }
    return lines;
}

TEST(ShardedRuns, ThreeSharesAtOnceTakeEveryFileOnceAndWriteEveryTargetOnce)
{
    if (!OfficeInstalled())
        GTEST_SKIP() << "LibreOffice or the engine plugin is not installed";
    KxTest::TempDir dir;
    const QString in = dir.File("in/");
    const QString out = dir.File("out/");
    const QString claims = dir.Path() + "claims";
    const QString program = KxTest::CopyProgram(dir.Path());

    // Nine decks in three folders, flat in the target (KeepTargetSubdirs=False)...
    QSet<QString> sources;
    const char* const samples[] = {"intro.pptx", "notes.ppt", "appendix.pptx"};
    for (int i = 0; i < 9; ++i) {
        const QString name =
            QStringLiteral("f%1/deck%2%3")
                .arg(i % 3)
                .arg(i)
                .arg(QFileInfo(QString::fromLatin1(samples[i % 3])).suffix().prepend(u'.'));
        ASSERT_TRUE(
            QFile::copy(Sample(QString::fromLatin1(samples[i % 3])), dir.File("in/" + name)));
        sources.insert(in + name);
    }
    // ...and two sources of different shares that both make "same.ppt".
    QStringList pair;
    for (int i = 0; pair.size() < 2; ++i) {
        const QString name = QStringLiteral("dup%1/same.pptx").arg(i);
        if (pair.isEmpty() || ShareOf(pair.front()) != ShareOf(name))
            pair.append(name);
    }
    for (const QString& name : pair) {
        ASSERT_TRUE(QFile::copy(Sample("intro.pptx"), dir.File("in/" + name)));
        sources.insert(in + name);
    }

    std::vector<std::unique_ptr<QProcess>> runs;
    for (int k = 1; k <= Shares; ++k) {
        auto run = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("CORVO_ENGINE_PLUGIN", EnginePlugin());
        env.insert("CORVO_ENGINE_DIR", dir.File(QStringLiteral("engine%1").arg(k)));
        env.insert("HOME", dir.File(QStringLiteral("home%1").arg(k)));
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        run->setProcessEnvironment(env);
        run->start(program, {QStringLiteral("-PSource=%1*.ppt*,Subdir=True,Target=%2,"
                                            "KeepTargetSubdirs=False,PureConsole=True,"
                                            "Shard=%3/%4,ClaimFolder=%5,LogFile=%6")
                                 .arg(in, out)
                                 .arg(k)
                                 .arg(Shares)
                                 .arg(claims, dir.Path() + QStringLiteral("log%1.txt").arg(k))});
        runs.push_back(std::move(run));
    }
    for (auto& run : runs) {
        ASSERT_TRUE(run->waitForFinished(240000));
        EXPECT_EQ(run->exitCode(), 0) << run->readAllStandardError().toStdString();
    }

    QHash<QString, int> seen;        // source -> share that logged it
    QHash<QString, QString> written; // target -> source
    int refused = 0;
    for (int k = 1; k <= Shares; ++k) {
        for (const LogLine& line : ReadLog(dir.Path() + QStringLiteral("log%1.txt").arg(k))) {
            SCOPED_TRACE(line.Source.toStdString());
            EXPECT_FALSE(seen.contains(line.Source)) << "logged by two shares";
            seen.insert(line.Source, k);
            EXPECT_EQ(ShareOf(line.Source.mid(in.size())), k) << "logged by the wrong share";
            if (line.Word == QLatin1String("Success")) {
                EXPECT_FALSE(written.contains(line.Result)) << "a target written twice";
                written.insert(line.Result, line.Source);
                EXPECT_GT(QFileInfo(line.Result).size(), 0);
            } else {
                ++refused;
                EXPECT_EQ(line.Result,
                          "Target already claimed by another run: " + out + "same.ppt");
                EXPECT_TRUE(line.Source.endsWith("/same.pptx"));
            }
        }
    }
    EXPECT_EQ(QSet<QString>(seen.keyBegin(), seen.keyEnd()), sources)
        << "the shares together are not the whole set";
    EXPECT_EQ(refused, 1) << "the collision must be refused in exactly one share";
    EXPECT_EQ(written.size(), 10);
    EXPECT_TRUE(written.contains(out + "same.ppt"));
    // One claim per target written or refused, nothing else left in the claim folder.
    EXPECT_EQ(QDir(claims).entryList(QDir::Files | QDir::Hidden).size(), 10);
    // Nothing but the targets in the target folder: no part file of any share is left.
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 10)
        << QDir(out).entryList(QDir::Files | QDir::Hidden | QDir::System).join(' ').toStdString();
}

} // namespace
