/*
 * Reports a console run's progress and outcome on one stream, and every public call and the ticker
 * thread serialize on one mutex. On a terminal, a background thread redraws a single progress line
 * every half second. WriteLocked clears that line, prints its message, then redraws it, so
 * failures appear as they happen. Off a terminal, failure lines are held until RunEnded, which
 * writes nothing when nothing failed, nothing was said and every file found was done. Ended ends
 * the ticker's loop and stops further redraws.
 */
#include "kxConsoleReport.h"

#include "kxNames.h"

#include <chrono>

#include <unistd.h>

namespace {
const QString Dot = QStringLiteral(" \u00b7 ");
// The elapsed time moves on while one long file converts.
constexpr std::chrono::milliseconds TickInterval(500);
} // namespace

TkxConsoleReport::TkxConsoleReport(std::FILE* stream, bool terminal)
    : Stream(stream), Terminal(terminal)
{
    Clock.start();
    // Only a terminal gets the ticker thread; elsewhere nothing is ever drawn, so Ticker stays
    // unjoinable.
    if (Terminal)
        Ticker = std::thread([this] { Tick(); });
}

TkxConsoleReport::~TkxConsoleReport()
{
    {
        std::lock_guard guard(Lock);
        // Set under the lock so the ticker, after notify_all wakes it, sees it and leaves its
        // loop; otherwise the join below would block forever.
        Ended = true;
    }
    Wake.notify_all();
    if (Ticker.joinable())
        Ticker.join();
}

bool TkxConsoleReport::IsTerminal(std::FILE* stream)
{
    // isatty gives 1 only for a terminal; a null stream counts as no terminal.
    return stream && ::isatty(::fileno(stream)) == 1;
}

void TkxConsoleReport::Tick()
{
    std::unique_lock guard(Lock);
    while (!Ended) {
        DrawLocked();
        // wait_for releases the lock while it sleeps, so report calls go on between redraws;
        // notify_all from RunEnded, RunNotStarted or the destructor cuts the wait short.
        Wake.wait_for(guard, TickInterval);
    }
}

void TkxConsoleReport::FileAdded(int total)
{
    std::lock_guard guard(Lock);
    Total = std::max(Total, total);
}

void TkxConsoleReport::ScanDone()
{
    std::lock_guard guard(Lock);
    Scanned = true;
}

void TkxConsoleReport::FileFinished(const QString& path, bool failed, const QString& reason)
{
    std::lock_guard guard(Lock);
    ++Done;
    // Keeps the line from reading more done than total, such as "5/4", when a file finishes before
    // its FileAdded count arrives.
    Total = std::max(Total, Done);
    if (!failed)
        return;
    ++Failed;
    // One line, whatever the name or the reason holds, in the log's escaped form: a name that
    // is not UTF-8 reads as the log names it, and can be listed to run again.
    const QString line = QStringLiteral("failed: ") + KxNames::ForLog(path) + QStringLiteral(": ") +
                         KxNames::ForLog(reason);
    if (Terminal)
        WriteLocked(line);
    else
        FailureLines.append(line);
}

void TkxConsoleReport::Say(const QString& text)
{
    std::lock_guard guard(Lock);
    Problems = true;
    WriteLocked(text);
}

void TkxConsoleReport::RunEnded(const QString& logFile)
{
    std::lock_guard guard(Lock);
    // A second call finds Ended set and writes nothing, so the summary appears once.
    if (Ended)
        return;
    Ended = true;
    Wake.notify_all();
    ClearLocked();
    // Off a terminal, a clean run that found every file stays silent.
    if (!Terminal && Failed == 0 && !Problems && Done == Total)
        return;
    for (const QString& line : FailureLines)
        WriteLocked(line);
    WriteLocked(Summary(Total, Done, Failed, Clock.elapsed(), logFile));
}

void TkxConsoleReport::RunNotStarted()
{
    std::lock_guard guard(Lock);
    Ended = true;
    Wake.notify_all();
    ClearLocked();
    std::fflush(Stream);
}

void TkxConsoleReport::DrawLocked()
{
    const QString line = ProgressLine(Done, Total, Failed, Clock.elapsed(), Scanned);
    // Back to the line's start, the line, and the rest of the old line cleared.
    std::fprintf(Stream, "\r%s\x1b[K", line.toLocal8Bit().constData());
    std::fflush(Stream);
    LineShown = true;
}

void TkxConsoleReport::ClearLocked()
{
    if (!LineShown)
        return;
    std::fputs("\r\x1b[K", Stream);
    LineShown = false;
}

void TkxConsoleReport::WriteLocked(const QString& text)
{
    // Read before ClearLocked resets it; after Ended the line is not redrawn, so the summary stays
    // last.
    const bool redraw = LineShown;
    ClearLocked();
    std::fprintf(Stream, "corvo: %s\n", text.toLocal8Bit().constData());
    if (redraw && !Ended)
        DrawLocked();
    std::fflush(Stream);
}

QString TkxConsoleReport::Duration(qint64 ms)
{
    // Negative times clamp to zero; 42000 ms gives "00:42", and 3725000 ms (3725 s, past an hour)
    // gives "1:02:05".
    const qint64 seconds = std::max<qint64>(ms, 0) / 1000;
    const auto two = [](qint64 n) { return QString::number(n).rightJustified(2, u'0'); };
    if (seconds < 3600)
        return two(seconds / 60) + u':' + two(seconds % 60);
    return QString::number(seconds / 3600) + u':' + two(seconds / 60 % 60) + u':' +
           two(seconds % 60);
}

QString TkxConsoleReport::ProgressLine(int done, int total, int failed, qint64 elapsedMs,
                                       bool scanDone)
{
    QString line = QString::number(done) + u'/' + QString::number(total);
    if (failed > 0)
        line += Dot + QString::number(failed) + QStringLiteral(" failed");
    line += Dot + Duration(elapsedMs);
    // Only once the scan is done, since total may still grow; done > 0 keeps the division below
    // from dividing by zero.
    if (scanDone && done > 0 && done < total) {
        // Average time per file times files left: 42000 ms with 12 of 64 done gives 42000 × 52 /
        // 12 = 182000 ms, shown as "03:02".
        const qint64 left = elapsedMs * (total - done) / done;
        line += Dot + QStringLiteral("about ") + Duration(left) + QStringLiteral(" left");
    }
    return line;
}

QString TkxConsoleReport::Summary(int total, int done, int failed, qint64 elapsedMs,
                                  const QString& logFile)
{
    QString text = QStringLiteral("%1 %2: %3 converted, %4 failed, ")
                       .arg(total)
                       .arg(total == 1 ? QStringLiteral("file") : QStringLiteral("files"))
                       .arg(done - failed)
                       .arg(failed);
    // A stopped run never reached these; counting them as converted would claim what was not done.
    if (done < total)
        text += QStringLiteral("%1 not started, ").arg(total - done);
    text += Duration(elapsedMs);
    if (!logFile.isEmpty())
        text += QStringLiteral("; log: ") + logFile;
    return text;
}
