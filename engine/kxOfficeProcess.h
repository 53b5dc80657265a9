#pragma once

#include <mutex>

#include <sys/types.h>

// One started office process, reaped by its owner. Kill may come from another thread (the
// watchdog); the process id is never signalled after it has been reaped, so a reused id is
// never hit.
class TkxOfficeProcess {
public:
    explicit TkxOfficeProcess(pid_t pid) : Pid(pid) {}
    ~TkxOfficeProcess();
    TkxOfficeProcess(const TkxOfficeProcess&) = delete;
    TkxOfficeProcess& operator=(const TkxOfficeProcess&) = delete;

    pid_t ProcessId() const { return Pid; }
    bool IsRunning();
    void Kill();
    // Waits up to milliseconds for the process to end; true when it has ended.
    bool WaitFor(int milliseconds);
    // Asks the process to end, kills it after the grace period, and reaps it.
    void Stop(int graceMilliseconds);

private:
    bool ReapLocked(bool block);

    std::mutex Mutex;
    pid_t Pid;
    bool Reaped = false;
};
