#include "kxOfficeLauncher.h"

#include "kxEngineText.h"
#include "kxError.h"

#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {
struct TCommand {
    std::vector<std::string> Strings;
    std::vector<char*> Argv;
    std::vector<std::string> EnvStrings;
    std::vector<char*> Envp;
    // The maps that make this user the same user inside a new user namespace.
    std::string UidMap;
    std::string GidMap;
};

TCommand MakeCommand(const QString& program, const QStringList& args, const QStringList& extraEnv)
{
    TCommand c;
    c.Strings.push_back(program.toStdString());
    for (const QString& a : args)
        c.Strings.push_back(a.toStdString());
    for (std::string& s : c.Strings)
        c.Argv.push_back(s.data());
    c.Argv.push_back(nullptr);
    std::vector<std::string> names;
    for (const QString& e : extraEnv) {
        c.EnvStrings.push_back(e.toStdString());
        names.push_back(c.EnvStrings.back().substr(0, c.EnvStrings.back().find('=') + 1));
    }
    for (char** e = environ; e && *e; ++e) {
        const std::string entry(*e);
        bool replaced = false;
        for (const std::string& n : names)
            replaced = replaced || entry.compare(0, n.size(), n) == 0;
        if (!replaced)
            c.EnvStrings.push_back(entry);
    }
    for (std::string& s : c.EnvStrings)
        c.Envp.push_back(s.data());
    c.Envp.push_back(nullptr);
    c.UidMap = std::to_string(getuid()) + ' ' + std::to_string(getuid()) + " 1\n";
    c.GidMap = std::to_string(getgid()) + ' ' + std::to_string(getgid()) + " 1\n";
    return c;
}

// Async-signal-safe: open, write, close.
bool WriteFile(const char* path, const std::string& text)
{
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = write(fd, text.data(), text.size()) == ssize_t(text.size());
    close(fd);
    return ok;
}

// A network namespace of its own holds only a loopback interface that is down: the process
// can reach no address at all, not even this machine's. A user who may not make one directly
// usually may inside a user namespace of their own, mapped to themselves. Where neither is
// permitted the process runs in the common namespace (the profile's settings still hold).
void LeaveTheNetwork(const TCommand& c)
{
    if (unshare(CLONE_NEWNET) == 0)
        return;
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
        return;
    WriteFile("/proc/self/setgroups", "deny");
    WriteFile("/proc/self/uid_map", c.UidMap);
    WriteFile("/proc/self/gid_map", c.GidMap);
}

void CloseFrom(int first, int keep)
{
    // close_range is one call; the loop is for kernels that lack it.
    if (syscall(SYS_close_range, first, keep - 1, 0) == 0 &&
        syscall(SYS_close_range, keep + 1, ~0U, 0) == 0)
        return;
    const long max = sysconf(_SC_OPEN_MAX);
    for (int fd = first; fd < (max > 0 ? max : 1024); ++fd)
        if (fd != keep)
            close(fd);
}

// Runs in the child between fork and exec: async-signal-safe calls only.
[[noreturn]] void ExecChild(const TCommand& c, pid_t parent, int errorPipe)
{
    LeaveTheNetwork(c);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        _exit(127);
    setpgid(0, 0);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, SIG_DFL);
    const int devNull = open("/dev/null", O_RDWR);
    if (devNull >= 0) {
        dup2(devNull, 0);
        dup2(devNull, 1);
        dup2(devNull, 2);
    }
    CloseFrom(3, errorPipe);
    execve(c.Argv[0], c.Argv.data(), c.Envp.data());
    const int error = errno;
    [[maybe_unused]] auto n = write(errorPipe, &error, sizeof error);
    _exit(127);
}

pid_t ForkExec(const TCommand& c)
{
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        throw EKxError(KxEngineText::CouldNotStart(QString::fromLocal8Bit(strerror(errno))));
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0)
        ExecChild(c, parent, pipeFds[1]);
    const int forkError = errno;
    close(pipeFds[1]);
    if (pid < 0) {
        close(pipeFds[0]);
        throw EKxError(KxEngineText::CouldNotStart(QString::fromLocal8Bit(strerror(forkError))));
    }
    int execError = 0;
    ssize_t n;
    do
        n = read(pipeFds[0], &execError, sizeof execError);
    while (n < 0 && errno == EINTR);
    close(pipeFds[0]);
    if (n == sizeof execError) {
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        throw EKxError(KxEngineText::CouldNotStart(QString::fromLocal8Bit(c.Argv[0]) +
                                                   QStringLiteral(": ") +
                                                   QString::fromLocal8Bit(strerror(execError))));
    }
    return pid;
}

// The thread that forks. It is never joined: it must outlive every office process.
class TLauncherThread {
public:
    TLauncherThread() : Thread([this] { Loop(); }) { Thread.detach(); }

    pid_t Run(const TCommand& command)
    {
        std::packaged_task<pid_t()> task([&command] { return ForkExec(command); });
        auto result = task.get_future();
        {
            std::lock_guard lock(Mutex);
            Queue.push_back(std::move(task));
        }
        Wake.notify_one();
        return result.get();
    }

private:
    void Loop()
    {
        for (;;) {
            std::packaged_task<pid_t()> task;
            {
                std::unique_lock lock(Mutex);
                Wake.wait(lock, [this] { return !Queue.empty(); });
                task = std::move(Queue.front());
                Queue.pop_front();
            }
            task();
        }
    }

    std::mutex Mutex;
    std::condition_variable Wake;
    std::deque<std::packaged_task<pid_t()>> Queue;
    std::thread Thread;
};

TLauncherThread& Launcher()
{
    // Deliberately never destroyed: at exit the thread may still wait on its queue.
    static auto* launcher = new TLauncherThread;
    return *launcher;
}
} // namespace

namespace KxOfficeLauncher {
pid_t Spawn(const QString& program, const QStringList& args, const QStringList& extraEnv)
{
    const TCommand command = MakeCommand(program, args, extraEnv);
    return Launcher().Run(command);
}
} // namespace KxOfficeLauncher
