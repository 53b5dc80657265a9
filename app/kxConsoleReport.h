#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

// What a console run says on standard error; standard output stays empty. On a terminal: one
// progress line that updates in place ("12/64 · 1 failed · 00:42 · about 01:10 left"), each
// failure as it happens, and a summary at the end. Elsewhere (cron, a pipe): nothing when every
// file converted, else one line per failed file and the summary, so that the mail says what
// went wrong. Called from the convertor threads; every call takes the report's own lock.
class TkxConsoleReport {
public:
    TkxConsoleReport(std::FILE* stream, bool terminal);
    ~TkxConsoleReport();
    TkxConsoleReport(const TkxConsoleReport&) = delete;
    TkxConsoleReport& operator=(const TkxConsoleReport&) = delete;

    // The stream's own decision: a terminal gets the progress line.
    static bool IsTerminal(std::FILE* stream);

    void FileAdded(int total);
    void ScanDone();
    void FileFinished(const QString& path, bool failed, const QString& reason);
    // A line of its own ("corvo: " + text), kept clear of the progress line; what is said this
    // way is a problem, so the summary follows at the end.
    void Say(const QString& text);
    // The summary; once.
    void RunEnded(const QString& logFile);
    // The end of a run refused before anything started: what was said stands alone, without a
    // summary of files that were never looked for.
    void RunNotStarted();

    // "12/64 · 1 failed · 00:42 · about 01:10 left": the failures only when there are some, the
    // estimate once a file is done and the search has found every file.
    static QString ProgressLine(int done, int total, int failed, qint64 elapsedMs, bool scanDone);
    // "00:42", "59:59", "1:00:00".
    static QString Duration(qint64 ms);
    // "64 files: 63 converted, 1 failed, 01:12" (+ "; log: <file>"), with ", 9 not started"
    // before the time when the run ended before every file found was done; every line the
    // report writes begins with "corvo: ".
    static QString Summary(int total, int done, int failed, qint64 elapsedMs,
                           const QString& logFile);

private:
    void Tick();
    void DrawLocked();
    void ClearLocked();
    void WriteLocked(const QString& text);

    std::FILE* Stream;
    const bool Terminal;
    QElapsedTimer Clock;
    std::mutex Lock;
    std::condition_variable Wake;
    std::thread Ticker;
    bool Ended = false;
    bool LineShown = false;
    bool Scanned = false;
    bool Problems = false; // something was said beside the files' outcomes
    int Total = 0;
    int Done = 0;
    int Failed = 0;
    QStringList FailureLines;
};
