// corvo_scan_bench SOURCE [THREADS]
//
// Scans SOURCE (a folder followed by a mask, subfolders included) the way a run does: the
// shared matcher filters, THREADS consumers (default 1) take every node as it is queued and do
// nothing with it. Prints the files queued, the wall time from StartSearch until the last
// consumer has been told there is nothing left, and the peak resident memory before and after.

#include "kxBatch.h"
#include "kxMatch.h"

#include <QFile>
#include <QString>

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

// Peak resident set of this process so far, in KiB.
long PeakRssKib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s SOURCE [THREADS]\n", argv[0]);
        return 2;
    }
    const QString source = QString::fromLocal8Bit(argv[1]);
    const int threads = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;

    TkxMatch matcher;
    Match = &matcher;
    SkipLockFiles = true;
    const long rssBefore = PeakRssKib();

    const auto start = std::chrono::steady_clock::now();
    long long taken = 0;
    {
        TkxBatch batch;
        std::vector<std::thread> consumers;
        std::vector<long long> counts(threads, 0);
        for (int t = 0; t < threads; ++t)
            consumers.emplace_back([&batch, &counts, t] {
                while (batch.NextNode())
                    ++counts[t];
            });
        batch.StartSearch(source, QString(), true);
        for (auto& c : consumers)
            c.join();
        const auto end = std::chrono::steady_clock::now();
        for (long long c : counts)
            taken += c;
        const double ms = std::chrono::duration<double, std::milli>(end - start).count();
        std::printf("files=%lld queued=%d wall_ms=%.1f peak_rss_kib_before=%ld peak_rss_kib=%ld\n",
                    taken, batch.GetCount(), ms, rssBefore, PeakRssKib());
    }
    Match = nullptr;
    return 0;
}
