#pragma once

#include "kxRunListener.h"

#include <cstdint>
#include <memory>

class TkxReportQueue;

// The window's ear on a batch and its runs: each report becomes a row report in the window's
// queue, tagged with the list generation it belongs to. Holds the queue, never the window, so
// that a thread that outlives the window reports into nothing.
class TkxWindowListener : public TkxRunListener {
public:
    TkxWindowListener(std::shared_ptr<TkxReportQueue> reports, uint64_t generation)
        : Reports(std::move(reports)), Generation(generation)
    {
    }

    void FileAdded(const TkxNode& node, int32_t count) override;
    void FileStarted(const TkxNode& node) override;
    void FileFinished(const TkxNode& node) override;
    void ScanDone(int32_t count) override;
    void RunEnded(const TkxRun& run) override;

private:
    std::shared_ptr<TkxReportQueue> Reports;
    uint64_t Generation;
};
