#pragma once

#include <cstdint>

class TkxNode;
class TkxRun;

// What a run tells its owner (the console run, the window, a progress line, a status bar).
// Every report may arrive on another thread than the owner's: each call says where it runs. A
// receiver copies what it needs and returns quickly; it must never wait for the owner's thread,
// nor call back into the run except for its read-only queries. The defaults do nothing, so a
// receiver overrides only the reports it wants.
class TkxRunListener {
public:
    virtual ~TkxRunListener() = default;

    // A file was queued; count is the number of files queued so far (the node's Index + 1).
    // Runs on the thread that queued it (the scan thread, or the owner's for picked files);
    // only the node's Index and FileName may be read. A worker may take the file at once, so
    // its started and finished reports can come before this one.
    virtual void FileAdded(const TkxNode& /*node*/, int32_t /*count*/) {}
    // A worker took the file and starts on it. Runs on the worker's thread.
    virtual void FileStarted(const TkxNode& /*node*/) {}
    // The file's State and Result are final (and its log line is written when the run keeps a
    // journal). Runs on the worker's thread.
    virtual void FileFinished(const TkxNode& /*node*/) {}
    // No file will be queued any more; count is the number of files queued. At most once per
    // run, always before RunEnded; not at all when a Pause ended the run while the scan still
    // went on (the run that continues the batch reports it). Runs on the scan thread, or on
    // the owner's thread when the scan was over before the run started.
    virtual void ScanDone(int32_t /*count*/) {}
    // Every worker has ended and been joined; the run's totals are final. Once per run, on the
    // run's own end thread.
    virtual void RunEnded(const TkxRun& /*run*/) {}
};
