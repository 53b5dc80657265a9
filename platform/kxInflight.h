#pragma once

#include <QString>

#include <chrono>

#include <sys/types.h>

// The part files a run has in flight, recorded outside the folders they lie in, so that a run
// that starts can remove what a killed run left beside its targets. Each process keeps its
// record in <RecordFolder>/<host>-<pid>/: "start" holds the process's start time (with the id it
// names one process for good, across id reuse), and each part file has an entry of its own that
// holds the part's path. One entry a file means that every copy of this code in the process (the
// program and its engine plugin) adds and removes entries without rewriting anyone else's.
namespace KxInflight {
// $XDG_STATE_HOME/corvo/inflight/ (default ~/.local/state/corvo/inflight/): per user and
// machine, whichever copy of the program runs.
QString RecordFolder();
// Notes a part file before it is created, and forgets it once it has been renamed or removed.
void Add(const QString& part);
void Remove(const QString& part);

// Removes the part files of records whose process on this host is gone (no such process, or
// the id now names a process that started at another time) and those records; the records of
// live runs are left alone. Records of other hosts (a home folder shared between machines) lose
// only part files unchanged for StaleAge. Returns how many part files were removed.
int CleanStale();
// Removes part files in folder that have been unchanged for at least age, whichever host wrote
// them: a part file in flight is being written, so one that has not changed for a day belongs
// to a run that ended without removing it. Returns how many were removed.
int SweepFolder(const QString& folder, std::chrono::seconds age);
inline constexpr std::chrono::hours StaleAge{24};

// The start time of a process as the kernel counts it, 0 when there is no such process.
quint64 ProcessStartTime(pid_t pid);
} // namespace KxInflight
