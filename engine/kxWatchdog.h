#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Runs an action when an armed operation outlives its time limit, or when a check made while it
// runs says it has gone too far. The office cannot be asked to give up a call that hangs or
// grows without end, so the action is to kill the office process: the pending call then fails
// at once.
class TkxWatchdog {
public:
    enum class TFired { No, TimedOut, CheckFailed };

    TkxWatchdog();
    ~TkxWatchdog();
    TkxWatchdog(const TkxWatchdog&) = delete;
    TkxWatchdog& operator=(const TkxWatchdog&) = delete;

    // Fires action after limit unless Disarm comes first (0 or less: no time limit). While
    // armed, check (when given) runs every CheckPeriod and fires the action when it answers
    // true. Nothing is armed without a limit or a check.
    void Arm(std::chrono::milliseconds limit, std::function<void()> action,
             std::function<bool()> check = {});
    // Whether, and why, the action fired since the last Arm.
    TFired Disarm();

    static constexpr std::chrono::milliseconds CheckPeriod{200};

private:
    void Loop();
    void Fire(TFired why);

    std::mutex Mutex;
    std::condition_variable Wake;
    std::function<void()> Action;
    std::function<bool()> Check;
    std::chrono::steady_clock::time_point Deadline;
    std::chrono::steady_clock::time_point NextCheck;
    bool Limited = false;
    bool Armed = false;
    TFired Fired = TFired::No;
    bool Ending = false;
    std::thread Thread;
};
