#pragma once

// A project with the program's identity whose runs use TestConvertor, and helpers to run a
// whole chain over a scanned folder.

#include "kxFakeInspector.h"
#include "kxGlobalObject.h"
#include "kxMatch.h"
#include "kxProject.h"
#include "kxTestConvertor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

// What one run of a chain reported.
struct ChainRun {
    std::shared_ptr<TkxBatch> Batch;
    std::shared_ptr<TkxConvertor> First;
    std::vector<int> Reported; // node indexes given to OnNodeDone
    int Finishes = 0;          // OnFinish calls
};

// A project with the program's identity and the test convertor as its convertor class.
class ConvertorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OwnProject.emplace(Project, std::make_unique<TkxProject>());
        Project->ConvertorClass = &TestConvertor::Create;
        Project->TargetExt = QStringLiteral(".ppt");
        Project->OpenXmlExt = QStringLiteral(".pptx");
        Project->MacroExt = QStringLiteral(".pptm");
        Project->ProgramId = QStringLiteral("corvo");
        UseTestConvertor();
        KxFake::Inspector::Install();
        OwnMatch.emplace(Match, std::make_unique<TkxMatch>());
        LiveConvertors = 0;
        In = Temp.Path() + QStringLiteral("in/");
        Out = Temp.Path() + QStringLiteral("out/");
        QDir().mkpath(In);
    }

    void TearDown() override
    {
        TestConvertor::BeforeConvert = nullptr;
        KxFake::Inspector::Uninstall();
        OwnMatch.reset();
        OwnProject.reset();
    }

    void Set(const QString& key, const QString& value) { Project->Options.SetValue(key, value); }

    // A source file below In with the given bytes.
    QString Source(const QString& relative, const QByteArray& bytes = "deck")
    {
        const QString path = In + relative;
        KxTest::WriteBytes(path, bytes);
        return path;
    }

    // Runs a chain of the project's "ThreadsCount" over a batch that already has its source,
    // until every convertor has ended.
    ChainRun RunChain(std::shared_ptr<TkxBatch> batch, const QString& target)
    {
        struct Recorder {
            std::mutex Mutex;
            std::vector<int> Reported;
            int Finishes = 0;
        };
        auto recorder = std::make_shared<Recorder>();
        ChainRun run;
        run.Batch = batch;
        run.First = CreateConvertors(batch, target, [recorder](TkxBatch*, TkxNode* node) {
            std::lock_guard<std::mutex> guard(recorder->Mutex);
            recorder->Reported.push_back(node->Index);
        });
        run.First->SetOnFinish([recorder] {
            std::lock_guard<std::mutex> guard(recorder->Mutex);
            ++recorder->Finishes;
        });
        LiveConvertors = run.First->ChainLength();
        run.First->StartAll();
        WaitForLiveConvertors();
        std::lock_guard<std::mutex> guard(recorder->Mutex);
        run.Reported = recorder->Reported;
        run.Finishes = recorder->Finishes;
        return run;
    }

    // Scans In (mask, subfolders) into a fresh batch and runs a chain on it.
    ChainRun ScanAndRun(const QString& mask = QStringLiteral("*.ppt*"), const QString& target = {},
                        bool recurse = true)
    {
        const QString out = target.isEmpty() ? Out : target;
        auto batch = std::make_shared<TkxBatch>();
        batch->StartSearch(In + mask, out, recurse);
        return RunChain(batch, out);
    }

    KxTest::TempDir Temp;
    QString In;
    QString Out;
    std::optional<TkxGlobalObject<TkxProject>> OwnProject;
    std::optional<TkxGlobalObject<TkxMatchBase, TkxMatch>> OwnMatch;
};

inline std::vector<int> Sorted(std::vector<int> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

inline std::vector<int> Range(int n)
{
    std::vector<int> v(n);
    for (int i = 0; i < n; ++i)
        v[i] = i;
    return v;
}
