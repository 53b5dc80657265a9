#pragma once

#include <QString>

#include <cstdint>
#include <mutex>
#include <vector>

class QObject;

// What a search or convertor thread tells the window about one record, the end of a batch's
// search, or the end of a run. Carries copies, so the window never reads a record another
// thread may be writing.
struct TkxRowReport {
    enum Kind : uint8_t { Added, Started, Done, ScanDone, Finished };
    Kind ReportKind = Added;
    uint64_t Generation = 0; // the batch the record belongs to; not used by Finished
    int32_t Index = 0;
    int32_t State = 0;
    QString FileName;
    QString Result;
};

// Hands reports from any thread to the window's thread without ever waiting for the window:
// a report is appended under a short lock, and only the first report after a drain posts an
// event, so a flood of reports costs the window one event per drain, not one per report.
// Shared by the window and every callback that may still run on a worker after the window has
// gone; Detach makes later reports vanish.
class TkxReportQueue {
public:
    // Posted to the receiver when reports are waiting.
    static int EventType();

    explicit TkxReportQueue(QObject* receiver) : Receiver(receiver) {}

    void Post(TkxRowReport report);
    std::vector<TkxRowReport> Take();
    void Detach();

private:
    std::mutex Mutex;
    std::vector<TkxRowReport> Pending;
    bool Scheduled = false;
    QObject* Receiver;
};
