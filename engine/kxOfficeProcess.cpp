/*
 * Keeps one child's process id and a Reaped flag under one mutex, so no signal is sent once
 * waitpid has collected the child and its id could be reused. ReapLocked does the collecting,
 * IsRunning polls it without blocking, WaitFor repeats that poll every 5 ms until its deadline,
 * and Stop sends SIGTERM, waits the grace period, then sends SIGKILL and reaps with a blocking
 * wait.
 */
#include "kxOfficeProcess.h"

#include <chrono>
#include <thread>

#include <cerrno>
#include <csignal>
#include <sys/wait.h>

TkxOfficeProcess::~TkxOfficeProcess()
{
    Stop(0);
}

bool TkxOfficeProcess::ReapLocked(bool block)
{
    if (Reaped)
        return true;
    for (;;) {
        const pid_t rc = waitpid(Pid, nullptr, block ? 0 : WNOHANG);
        // ECHILD means there is no such child left to wait for, so it counts as reaped as well.
        if (rc == Pid || (rc < 0 && errno == ECHILD)) {
            Reaped = true;
            return true;
        }
        if (rc < 0 && errno == EINTR)
            continue;
        return false;
    }
}

bool TkxOfficeProcess::IsRunning()
{
    std::lock_guard lock(Mutex);
    return !ReapLocked(false);
}

void TkxOfficeProcess::Kill()
{
    std::lock_guard lock(Mutex);
    if (!Reaped)
        ::kill(Pid, SIGKILL);
}

bool TkxOfficeProcess::WaitFor(int milliseconds)
{
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        if (!IsRunning())
            return true;
        if (steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void TkxOfficeProcess::Stop(int graceMilliseconds)
{
    if (graceMilliseconds > 0 && IsRunning()) {
        {
            std::lock_guard lock(Mutex);
            if (!Reaped)
                ::kill(Pid, SIGTERM);
        }
        WaitFor(graceMilliseconds);
    }
    std::lock_guard lock(Mutex);
    if (!Reaped) {
        ::kill(Pid, SIGKILL);
        ReapLocked(true);
    }
}
