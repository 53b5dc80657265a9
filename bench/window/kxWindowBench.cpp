// How the main window copes with a flood of records: a thread feeds the window's batch through
// AddFile and ends its search, as a search does, then two threads report every record done, as
// convertors do, at a pace that keeps the run going long enough for the status bar to count it
// several times. A heartbeat timer on the window's thread measures the longest stall of the
// event loop and samples the status bar's text.
// Usage: window_bench [records] [pause ms]   (offscreen platform unless QT_QPA_PLATFORM says
// otherwise); a pause of 0 reports every record done in one flood.

#include "kxApp.h"
#include "kxApplication.h"
#include "kxBatch.h"
#include "kxFrmMain.h"
#include "kxInfo.h"
#include "kxMatch.h"
#include "kxProject.h"
#include "kxReportQueue.h"
#include "kxResultModel.h"
#include "kxRunStatus.h"

#include <QAction>

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QSet>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

// Done reports go out in steps of this many per convertor, with a pause between steps (12 ms
// unless told): about 40,000 files a second, far more than real convertors finish, yet a run
// of 100,000 files lasts long enough for the status bar to refresh a few times a second.
constexpr int StepFiles = 250;

struct Heartbeat {
    QElapsedTimer Clock;
    qint64 Last = 0;
    qint64 LongestGap = 0;
    QTimer Timer;
    QLabel* Watched = nullptr; // the status bar's text, sampled on every beat
    QSet<QString> TextsSeen;
    Heartbeat()
    {
        Timer.setTimerType(Qt::PreciseTimer);
        Timer.setInterval(5);
        QObject::connect(&Timer, &QTimer::timeout, [this] {
            const qint64 now = Clock.elapsed();
            LongestGap = std::max(LongestGap, now - Last);
            Last = now;
            if (Watched)
                TextsSeen.insert(Watched->text());
        });
        Clock.start();
        Timer.start();
    }
    void Reset()
    {
        Last = Clock.elapsed();
        LongestGap = 0;
        TextsSeen.clear();
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TkxApplication application(argc, argv);
    const int records = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int stepPauseMs = argc > 2 ? std::atoi(argv[2]) : 12;
    QTemporaryDir temp;
    // A portable copy's folder: the window's remembered size stays there, away from the user's.
    QFile(temp.path() + QStringLiteral("/libcorvo_engine.so")).open(QIODevice::WriteOnly);
    qputenv("CORVO_OPENER", "/bin/true");
    TkxApp app(temp.path() + QStringLiteral("/corvo"), QString());
    App = &app;
    TkxInfo info;
    Info = &info;
    TkxProject project;
    Project = &project;
    project.Title = QStringLiteral("Quade PPT & PPTX Converter");
    TkxMatch match;
    Match = &match;

    int exitCode = 0;
    {
        TkxFrmMain window;
        window.show();
        QTest::qWait(100);
        window.NewBatch();
        const std::shared_ptr<TkxBatch> batch = window.CurrentBatch();
        TkxResultModel& model = *window.Model;
        Heartbeat beat;
        beat.Watched = window.Status->findChild<QLabel*>(QStringLiteral("lStatus"));

        // Phase 1: the search reports every record.
        std::atomic<bool> fed{false};
        qint64 lastReport = 0;
        QElapsedTimer clock;
        clock.start();
        std::thread feeder([&] {
            for (int i = 0; i < records; ++i)
                batch->AddFile(QStringLiteral("/srv/decks/folder %1/presentation %2.pptx")
                                   .arg(i / 100)
                                   .arg(i));
            lastReport = clock.elapsed();
            batch->MarkSearchDone();
            fed = true;
        });
        (void)QTest::qWaitFor(
            [&] { return fed && model.rowCount() == records && model.SearchDone(); }, 600000);
        const qint64 allShown = clock.elapsed();
        feeder.join();
        const qint64 addStall = beat.LongestGap;
        std::printf("records: %d; done reports paced %d ms every %d per convertor\n", records,
                    stepPauseMs, StepFiles);
        std::printf("search reports: last after %lld ms; all rows shown %lld ms after it\n",
                    static_cast<long long>(lastReport),
                    static_cast<long long>(allShown - lastReport));
        std::printf("longest event-loop stall while rows arrived: %lld ms\n",
                    static_cast<long long>(addStall));
        std::printf("status bar texts while rows arrived: %lld; at the search's end: %s\n",
                    static_cast<long long>(beat.TextsSeen.size()),
                    qPrintable(window.Status->Text()));

        // Phase 2: two convertors report every record done, the status bar showing the run.
        window.Status->RunStarted(0);
        beat.Reset();
        std::atomic<int> finished{0};
        clock.restart();
        auto report = [&](int first) {
            for (int i = first; i < records; i += 2) {
                TkxNode* node = batch->NodeAt(i);
                node->State = i % 10 ? TkxNode::Success : TkxNode::Failure;
                node->Result = node->FileName + QStringLiteral(".ppt");
                TkxRowReport done;
                done.ReportKind = TkxRowReport::Done;
                done.Generation = model.Generation();
                done.Index = node->Index;
                done.State = node->State;
                done.FileName = node->FileName;
                done.Result = node->Result;
                model.Queue()->Post(std::move(done));
                if (stepPauseMs > 0 && (i / 2 + 1) % StepFiles == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(stepPauseMs));
            }
            ++finished;
        };
        std::thread even(report, 0), odd(report, 1);
        qint64 lastDone = 0;
        (void)QTest::qWaitFor(
            [&] {
                if (finished < 2)
                    return false;
                if (!lastDone)
                    lastDone = clock.elapsed();
                return model.rowCount() > 0 && model.RowState(records - 1) != 0 &&
                       model.RowState(records - 2) != 0;
            },
            600000);
        model.DrainReports();
        const qint64 allDone = clock.elapsed();
        even.join();
        odd.join();
        std::printf("done reports: last after %lld ms; all rows final %lld ms after it\n",
                    static_cast<long long>(lastDone), static_cast<long long>(allDone - lastDone));
        std::printf("longest event-loop stall while results arrived: %lld ms\n",
                    static_cast<long long>(beat.LongestGap));
        std::printf("status bar texts during the run: %lld, such as: %s\n",
                    static_cast<long long>(beat.TextsSeen.size()),
                    qPrintable(beat.TextsSeen.isEmpty() ? QString() : *beat.TextsSeen.begin()));
        window.Status->RunEnded();
        std::printf("status bar at the end: %s\n", qPrintable(window.Status->Text()));

        // Phase 3: the end's command shows only the failed rows, and every row again.
        QElapsedTimer filterClock;
        filterClock.start();
        window.Status->aShowFailed->trigger();
        const int failedShown = window.lViewer->model()->rowCount();
        QTest::qWait(50);
        window.Status->aShowFailed->trigger();
        QTest::qWait(50);
        std::printf("only the failed rows (%d) and back: %lld ms in all, of it 100 ms waiting\n",
                    failedShown, static_cast<long long>(filterClock.elapsed()));
        const bool ok = allShown - lastReport <= 2000 && addStall <= 100 &&
                        allDone - lastDone <= 2000 && beat.LongestGap <= 100;
        std::printf("goals (all rows within 2 s, no stall over 100 ms): %s\n",
                    ok ? "met" : "NOT met");
        exitCode = ok ? 0 : 1;
        window.NewBatch();
    }
    Match = nullptr;
    Project = nullptr;
    Info = nullptr;
    App = nullptr;
    return exitCode;
}
