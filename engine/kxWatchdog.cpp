#include "kxWatchdog.h"

TkxWatchdog::TkxWatchdog() : Thread([this] { Loop(); }) {}

TkxWatchdog::~TkxWatchdog()
{
    {
        std::lock_guard lock(Mutex);
        Ending = true;
    }
    Wake.notify_all();
    Thread.join();
}

void TkxWatchdog::Arm(std::chrono::milliseconds limit, std::function<void()> action,
                      std::function<bool()> check)
{
    {
        std::lock_guard lock(Mutex);
        const auto now = std::chrono::steady_clock::now();
        Fired = TFired::No;
        Limited = limit.count() > 0;
        Armed = Limited || check;
        Deadline = now + limit;
        // Checks keep their pace across calls: calls shorter than the period are still
        // covered, and the first call after a pause is checked at once.
        if (NextCheck > now + CheckPeriod)
            NextCheck = now + CheckPeriod;
        Action = std::move(action);
        Check = std::move(check);
    }
    Wake.notify_all();
}

TkxWatchdog::TFired TkxWatchdog::Disarm()
{
    std::lock_guard lock(Mutex);
    Armed = false;
    Action = nullptr;
    Check = nullptr;
    return Fired;
}

void TkxWatchdog::Fire(TFired why)
{
    Armed = false;
    Fired = why;
    // The action only signals a process; it never calls back into its owner.
    if (Action)
        Action();
}

void TkxWatchdog::Loop()
{
    std::unique_lock lock(Mutex);
    while (!Ending) {
        if (!Armed) {
            Wake.wait(lock);
            continue;
        }
        auto wakeAt = Check ? NextCheck : Deadline;
        if (Limited && Deadline < wakeAt)
            wakeAt = Deadline;
        Wake.wait_until(lock, wakeAt);
        if (!Armed || Ending)
            continue;
        const auto now = std::chrono::steady_clock::now();
        if (Limited && now >= Deadline) {
            Fire(TFired::TimedOut);
        } else if (Check && now >= NextCheck) {
            NextCheck = now + CheckPeriod;
            // A check is a quick read (a file under /proc); it runs under the lock so that
            // Disarm never returns while one is deciding.
            if (Check())
                Fire(TFired::CheckFailed);
        }
    }
}
