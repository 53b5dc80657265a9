#pragma once

#include <functional>
#include <thread>

// SIGTERM, SIGINT and SIGHUP turned into calls on a thread of their own, while an object of
// this class lives: the signal handler only writes the signal's number into a pipe, and the
// thread reads it and calls the receiver, where any work is allowed. Programs started meanwhile
// get the default handling back when they are executed. One object at a time; the previous
// handling comes back when it goes.
class TkxStopSignals {
public:
    // receiver(signal) runs on the watching thread, once per signal received.
    explicit TkxStopSignals(std::function<void(int signal)> receiver);
    ~TkxStopSignals();
    TkxStopSignals(const TkxStopSignals&) = delete;
    TkxStopSignals& operator=(const TkxStopSignals&) = delete;

private:
    void Watch();

    std::function<void(int)> Receiver;
    int ReadEnd = -1;
    std::thread Thread;
};
