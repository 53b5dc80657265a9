#include "kxWindowListener.h"

#include "kxNode.h"
#include "kxReportQueue.h"

void TkxWindowListener::FileAdded(const TkxNode& node, int32_t)
{
    // Only the record's fixed fields are read here.
    TkxRowReport report;
    report.ReportKind = TkxRowReport::Added;
    report.Generation = Generation;
    report.Index = node.Index;
    report.FileName = node.FileName;
    Reports->Post(std::move(report));
}

void TkxWindowListener::FileStarted(const TkxNode& node)
{
    TkxRowReport report;
    report.ReportKind = TkxRowReport::Started;
    report.Generation = Generation;
    report.Index = node.Index;
    Reports->Post(std::move(report));
}

void TkxWindowListener::FileFinished(const TkxNode& node)
{
    TkxRowReport report;
    report.ReportKind = TkxRowReport::Done;
    report.Generation = Generation;
    report.Index = node.Index;
    report.State = node.State;
    report.FileName = node.FileName;
    report.Result = node.Result;
    Reports->Post(std::move(report));
}

void TkxWindowListener::ScanDone(int32_t)
{
    // Posted by the thread that added the batch's last record, so it follows every row report.
    TkxRowReport report;
    report.ReportKind = TkxRowReport::ScanDone;
    report.Generation = Generation;
    Reports->Post(std::move(report));
}

void TkxWindowListener::RunEnded(const TkxRun&)
{
    // Queued behind the rows the run reported, so the end of the run sees every row final.
    TkxRowReport report;
    report.ReportKind = TkxRowReport::Finished;
    Reports->Post(std::move(report));
}
