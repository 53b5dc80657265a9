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

void TkxWatchdog::Arm(std::chrono::milliseconds limit, std::function<void()> action)
{
    {
        std::lock_guard lock(Mutex);
        Fired = false;
        Armed = limit.count() > 0;
        Deadline = std::chrono::steady_clock::now() + limit;
        Action = std::move(action);
    }
    Wake.notify_all();
}

bool TkxWatchdog::Disarm()
{
    std::lock_guard lock(Mutex);
    Armed = false;
    Action = nullptr;
    return Fired;
}

void TkxWatchdog::Loop()
{
    std::unique_lock lock(Mutex);
    while (!Ending) {
        if (!Armed) {
            Wake.wait(lock);
            continue;
        }
        if (Wake.wait_until(lock, Deadline) == std::cv_status::timeout && Armed &&
            std::chrono::steady_clock::now() >= Deadline) {
            Armed = false;
            Fired = true;
            // The action only signals a process; it never calls back into its owner.
            if (Action)
                Action();
        }
    }
}
