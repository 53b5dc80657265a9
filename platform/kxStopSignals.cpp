#include "kxStopSignals.h"

#include <atomic>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int StopSignals[] = {SIGTERM, SIGINT, SIGHUP};
// Written by the destructor to end the watching thread; no signal has the number 0.
constexpr unsigned char EndWatching = 0;

std::atomic<int> WriteEnd{-1};
struct sigaction Previous[sizeof(StopSignals) / sizeof(StopSignals[0])];

void OnSignal(int signal)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    const int fd = WriteEnd.load();
    if (fd >= 0) [[maybe_unused]]
        const ssize_t written = ::write(fd, &byte, 1);
    errno = saved;
}

} // namespace

TkxStopSignals::TkxStopSignals(std::function<void(int signal)> receiver)
    : Receiver(std::move(receiver))
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return;
    ReadEnd = fds[0];
    WriteEnd = fds[1];
    // A full pipe must never block a handler: a signal more or less changes nothing then.
    ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
    Thread = std::thread([this] { Watch(); });
    for (size_t i = 0; i < std::size(StopSignals); ++i) {
        struct sigaction action {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(StopSignals[i], &action, &Previous[i]);
    }
}

TkxStopSignals::~TkxStopSignals()
{
    if (ReadEnd < 0)
        return;
    for (size_t i = 0; i < std::size(StopSignals); ++i)
        ::sigaction(StopSignals[i], &Previous[i], nullptr);
    const int fd = WriteEnd.exchange(-1);
    // Blocking now, so that the end marker cannot be lost to a full pipe.
    ::fcntl(fd, F_SETFL, 0);
    while (::write(fd, &EndWatching, 1) < 0 && errno == EINTR) {
    }
    Thread.join();
    ::close(fd);
    ::close(ReadEnd);
}

void TkxStopSignals::Watch()
{
    for (;;) {
        unsigned char byte = 0;
        const ssize_t got = ::read(ReadEnd, &byte, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || byte == EndWatching)
            return;
        try {
            if (Receiver)
                Receiver(byte);
        } catch (...) {
        }
    }
}
