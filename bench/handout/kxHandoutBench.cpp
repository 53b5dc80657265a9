// corvo_handout_bench [FILES] [THREADS] [RUNS]
//
// A chain of THREADS convertors (default 8) of the base class, which converts nothing, empties a
// batch of FILES queued files (default 10,000), RUNS times (default 5). Two ways:
//   queued:    every file is queued before the chain starts; the time runs from StartAll until
//              the live count has reached zero;
//   streaming: the chain starts on an empty batch and the owner queues the files while it
//              runs; the time runs from StartAll until the live count has reached zero.
// The files are names in a temporary folder; the convertor never opens them.

#include "kxBatch.h"
#include "kxConvertor.h"
#include "kxProject.h"

#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Outcome {
    double Ms = 0;
    long long Reported = 0;
};

Outcome RunChain(int files, bool streaming, const QString& folder)
{
    auto batch = std::make_shared<TkxBatch>();
    if (!streaming) {
        for (int i = 0; i < files; ++i)
            batch->AddFile(folder + QStringLiteral("deck%1.pptx").arg(i));
        batch->AddFileAndFinish(folder + QStringLiteral("last.pptx"));
    }
    std::atomic<long long> reported{0};
    auto first = CreateConvertors(batch, folder, [&reported](TkxBatch*, TkxNode*) { ++reported; });
    LiveConvertors = first->ChainLength();

    const auto start = Clock::now();
    first->StartAll();
    if (streaming) {
        for (int i = 0; i < files; ++i)
            batch->AddFile(folder + QStringLiteral("deck%1.pptx").arg(i));
        batch->AddFileAndFinish(folder + QStringLiteral("last.pptx"));
    }
    WaitForLiveConvertors();
    const auto end = Clock::now();
    for (TkxConvertor* c = first.get(); c; c = c->Next.get())
        c->WaitForEnd();
    return {Milliseconds(end - start), reported.load()};
}

void Report(const char* name, std::vector<double> ms, long long reported, int files)
{
    std::sort(ms.begin(), ms.end());
    std::printf("%-10s median %8.2f ms  min %8.2f ms  max %8.2f ms  (%lld of %d files reported)\n",
                name, ms[ms.size() / 2], ms.front(), ms.back(), reported, files + 1);
}

} // namespace

int main(int argc, char** argv)
{
    const int files = argc > 1 ? std::max(0, std::atoi(argv[1])) : 10000;
    const int threads = argc > 2 ? std::atoi(argv[2]) : 8;
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;

    TkxProject project;
    Project = &project;
    project.Options.SetValue(KxOpt::ThreadsCount, QString::number(threads));
    QTemporaryDir temp;
    const QString folder = temp.path() + QStringLiteral("/");

    std::printf("%d files + 1, ThreadsCount %d, %d runs\n", files, threads, runs);
    for (const bool streaming : {false, true}) {
        std::vector<double> ms;
        long long reported = 0;
        for (int r = 0; r < runs; ++r) {
            const Outcome o = RunChain(files, streaming, folder);
            ms.push_back(o.Ms);
            reported = o.Reported;
        }
        Report(streaming ? "streaming" : "queued", ms, reported, files);
    }
    Project = nullptr;
    return 0;
}
