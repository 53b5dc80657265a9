#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Runs an action when an armed operation outlives its time limit. The office cannot be asked to
// give up a call that hangs, so the action is to kill the office process: the pending call then
// fails at once.
class TkxWatchdog {
public:
    TkxWatchdog();
    ~TkxWatchdog();
    TkxWatchdog(const TkxWatchdog&) = delete;
    TkxWatchdog& operator=(const TkxWatchdog&) = delete;

    // Fires action after milliseconds unless Disarm comes first; 0 or less arms nothing.
    void Arm(std::chrono::milliseconds limit, std::function<void()> action);
    // Returns whether the action fired since the last Arm.
    bool Disarm();

private:
    void Loop();

    std::mutex Mutex;
    std::condition_variable Wake;
    std::function<void()> Action;
    std::chrono::steady_clock::time_point Deadline;
    bool Armed = false;
    bool Fired = false;
    bool Ending = false;
    std::thread Thread;
};
