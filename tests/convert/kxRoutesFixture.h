#pragma once

// The world one conversion test needs: a program folder, the project with the identity
// start-up gives it, a scripted presentation server and fake external converters that record
// how they were run.

#include "kxApp.h"
#include "kxBatch.h"
#include "kxCorvo.h"
#include "kxFakeInspector.h"
#include "kxFakePowerPoint.h"
#include "kxGlobalObject.h"
#include "kxNode.h"
#include "kxProject.h"
#include "kxTestSupport.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <vector>

// Texts in failure messages as text, not as a dump of UTF-16 units.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace KxRoutes {

// The real engine must never answer in these tests: with nothing registered, creating the
// server fails as on a machine without one. Set before any test asks the factory.
inline const bool NoEnginePlugin = [] {
    qputenv("CORVO_ENGINE_PLUGIN", "/nonexistent/corvo-tests/libcorvo_engine.so");
    return true;
}();

inline QString FakeConverterBinary()
{
    return KxTest::BuiltBinary(QStringLiteral("corvo_fake_converter"));
}

// An external converter writes a hidden part file beside the target, named for the target's
// format, that is gone once the run is over (renamed over the target or removed).
inline bool IsPartFileFor(const QString& written, const QString& target)
{
    const QString name = QFileInfo(written).fileName();
    return QFileInfo(written).path() == QFileInfo(target).path() && name.startsWith(u'.') &&
           name.endsWith(QStringLiteral(".corvo-part.") + QFileInfo(target).suffix()) &&
           !QFileInfo::exists(written);
}

// One recorded run of a fake converter.
struct ConverterRun {
    QString Name; // "Moc0" or "tovex"
    QStringList Args;
};

class RoutesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseProgramAt(Tmp.Path() + QStringLiteral("bin/corvo"));
        QDir().mkpath(::App->AppDir);
        // A portable copy's folder: the registry file and the counters stay in the test's folder.
        KxTest::MarkPortable(::App->AppDir);
        ProjectObject.emplace(Project, std::make_unique<TkxProject>());
        Project->ConvertorClass = TkxCorvo::Create;
        Project->ProgramId = QStringLiteral("corvo");
        Project->TargetExt = QStringLiteral(".ppt");
        Project->OpenXmlExt = QStringLiteral(".pptx");
        Project->MacroExt = QStringLiteral(".pptm");
        In = Tmp.Path() + QStringLiteral("in/");
        Out = Tmp.Path() + QStringLiteral("out/");
        QDir().mkpath(In);
        QDir().mkpath(Out);
        RecordFile = Tmp.Path() + QStringLiteral("record.txt");
        qputenv("CORVO_FAKE_RECORD", RecordFile.toUtf8());
        qunsetenv("CORVO_FAKE_MOC0");
        qunsetenv("CORVO_FAKE_TOVEX");
        MocPath.clear();
        KxFake::FakePowerPoint::Uninstall();
        KxFake::Inspector::Install();
    }

    void TearDown() override
    {
        KxFake::Inspector::Uninstall();
        Batch.reset();
        EarlierBatches.clear();
        KxFake::FakePowerPoint::Uninstall();
        MocPath.clear();
        ProjectObject.reset();
        AppContext.reset();
    }

    // The program's context as for a program at path (its folder holds the registry file and
    // the fallback converters).
    void UseProgramAt(const QString& path)
    {
        AppContext.reset();
        AppContext.emplace(::App, std::make_unique<TkxApp>(path, QString()));
    }

    void SetOption(const QString& key, const QString& value)
    {
        Project->Options.SetValue(key, value);
    }

    // Copies the fake converter to path (made executable) and returns path.
    static QString InstallFake(const QString& path)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(FakeConverterBinary(), path)) << path.toStdString();
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
        return path;
    }

    // The compatibility converter copy, with its behaviour ("write", "none", "sleep=50", ...).
    QString InstallMoc(const QByteArray& behaviour = "write")
    {
        MocPath = InstallFake(Tmp.Path() + QStringLiteral("office/Moc0.exe"));
        qputenv("CORVO_FAKE_MOC0", behaviour);
        return MocPath;
    }

    // The tool in its subfolder of the program folder.
    QString InstallTovex(const QByteArray& behaviour = "write")
    {
        qputenv("CORVO_FAKE_TOVEX", behaviour);
        return InstallFake(::App->AppDir + QStringLiteral("tovex/tovex.exe"));
    }

    QString MakeSource(const QString& name, const QByteArray& content = "a presentation")
    {
        const QString path = In + name;
        KxTest::WriteBytes(path, content);
        return path;
    }

    // A fresh batch holding files (no scan: every file passes) and the run's target folder.
    // Earlier batches are kept, so that their nodes stay readable to the end of the test.
    void MakeBatch(const QStringList& files)
    {
        if (Batch)
            EarlierBatches.push_back(Batch);
        Batch = std::make_shared<TkxBatch>();
        Batch->TargetDir = Out;
        for (qsizetype i = 0; i < files.size(); ++i) {
            if (i + 1 < files.size())
                Batch->AddFile(files[i]);
            else
                Batch->AddFileAndFinish(files[i]);
        }
    }

    // Converts every file of a fresh batch, one after the other on one convertor, the way one
    // worker thread does; the convertor is gone afterwards (its server has quit).
    std::vector<TkxNode*> ConvertAll(const QStringList& files)
    {
        MakeBatch(files);
        std::vector<TkxNode*> nodes;
        {
            auto convertor = TkxCorvo::Create(Batch, 1, {});
            auto* corvo = dynamic_cast<TkxCorvo*>(convertor.get());
            EXPECT_NE(corvo, nullptr);
            while (TkxNode* node = Batch->NextNode()) {
                corvo->Convert(Batch.get(), node);
                nodes.push_back(node);
            }
        }
        return nodes;
    }

    TkxNode* ConvertOne(const QString& file) { return ConvertAll({file}).front(); }

    std::vector<ConverterRun> ConverterRuns() const
    {
        std::vector<ConverterRun> runs;
        const QStringList lines =
            QString::fromUtf8(KxTest::ReadBytes(RecordFile)).split(u'\n', Qt::SkipEmptyParts);
        for (const QString& line : lines) {
            QStringList fields = line.split(u'\t');
            if (fields.size() < 2 || fields.front() != QLatin1String("start"))
                continue;
            runs.push_back({fields[1], fields.mid(2)});
        }
        return runs;
    }

    std::vector<ConverterRun> RunsOf(const QString& name) const
    {
        std::vector<ConverterRun> runs;
        for (const ConverterRun& run : ConverterRuns())
            if (run.Name == name)
                runs.push_back(run);
        return runs;
    }

    KxTest::TempDir Tmp;
    QString In;
    QString Out;
    QString RecordFile;
    std::shared_ptr<TkxBatch> Batch;

private:
    std::vector<std::shared_ptr<TkxBatch>> EarlierBatches;
    std::optional<TkxGlobalObject<TkxApp>> AppContext;
    std::optional<TkxGlobalObject<TkxProject>> ProjectObject;
};

} // namespace KxRoutes
