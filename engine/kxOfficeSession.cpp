/*
 * Runs one office process per session and reaches it over a named pipe through a UNO bridge.
 * EnsureRunning calls Start, which takes an instance from the workspace, spawns the office through
 * the launcher and connects, all under one deadline. Shutdown undoes those steps and moves to a
 * new generation. Each office call goes through Arm, which lets the watchdog kill the process on
 * the time or memory limit, and Fail, which turns what happened into the matching error.
 * AbortMutex guards the Process pointer, so Abort from another thread never reaches a process that
 * is being replaced or destroyed.
 */
#include "kxOfficeSession.h"

#include "kxOfficeLauncher.h"
#include "kxOfficeTrims.h"

#include <QFile>
#include <QUrl>

#include <com/sun/star/bridge/BridgeFactory.hpp>
#include <com/sun/star/connection/Connector.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/lang/XComponent.hpp>

#include <chrono>
#include <csignal>
#include <mutex>
#include <thread>

using namespace css;
using KxUnoRuntime::ToQ;
using KxUnoRuntime::ToU;

namespace {
// How long a start may take when the file has no time limit of its own.
constexpr int UnlimitedStartMs = 60000;
constexpr int ConnectPauseMs = 10;
constexpr int QuitLimitMs = 5000;
constexpr int QuitGraceMs = 3000;
// A process that has loaded this many documents, or has grown this large, is replaced before
// the next one: whatever the office leaks stays bounded over a long batch.
constexpr int DefaultDocumentsPerProcess = 200;
// This is 1536 MB expressed in kB, the unit /proc reports VmRSS in.
constexpr qint64 ProcessMemoryLimitKb = 1536 * 1024;

// Each thread holds its own session. The shared_ptr keeps a session alive for callers still
// holding it after the thread has moved to a new one.
thread_local std::shared_ptr<TkxOfficeSession> ThreadSession;

int DocumentsPerProcess()
{
    bool ok = false;
    const int fromEnv = qEnvironmentVariableIntValue("CORVO_ENGINE_DOCUMENTS_PER_PROCESS", &ok);
    // An unset, non-numeric, zero or negative value falls back to the default of 200.
    return ok && fromEnv > 0 ? fromEnv : DefaultDocumentsPerProcess;
}

qint64 ResidentKb(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // For a line such as "VmRSS:   12345 kB", mid(6) drops the label, trimmed drops the spaces,
    // and the first space-separated field "12345" is parsed. An unreadable file or a missing line
    // gives 0, so a process that has gone never counts as too large.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

QString FileUrl(const QString& path)
{
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}
} // namespace

TkxOfficeSession::TkxOfficeSession() = default;

TkxOfficeSession::~TkxOfficeSession()
{
    Shutdown(true);
    if (!Work.isEmpty())
        TkxOfficeWorkspace::Instance().RemoveWorkFolder(Work);
}

QString TkxOfficeSession::WorkFolder()
{
    if (Work.isEmpty())
        Work = TkxOfficeWorkspace::Instance().NewWorkFolder();
    return Work;
}

std::shared_ptr<TkxOfficeSession> TkxOfficeSession::ForThisThread()
{
    // After Quit a session is spent, so it is replaced rather than reused.
    if (!ThreadSession || ThreadSession->Spent)
        ThreadSession = std::make_shared<TkxOfficeSession>();
    return ThreadSession;
}

void TkxOfficeSession::EnsureRunning()
{
    if (Spent)
        throw EKxError(KxEngineText::ProcessEnded());
    // All three conditions must hold. A process that is still alive but has no desktop reference,
    // such as one left by a failed connect, is shut down and started again.
    if (Process && Process->IsRunning() && DesktopRef.is())
        return;
    // The shutdown is not graceful: the state of this process is unknown, so it is not asked to
    // terminate.
    if (Process)
        Shutdown(false);
    const auto began = std::chrono::steady_clock::now();
    try {
        Start();
    } catch (const EKxError&) {
        // The count goes up before the error is rethrown, and it is reset only after a start that
        // succeeds.
        ++StartFailuresInRow;
        throw;
    }
    StartFailuresInRow = 0;
    StartSpent = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - began);
}

void TkxOfficeSession::PrepareForDocument()
{
    // Recycling waits until no document is open, so no document in use loses its process. With the
    // default of 200, the first prepare after the 200th DocumentOpened, once every document is
    // closed, ends the process.
    if (Process && OpenDocuments == 0 &&
        (DocumentsServed >= DocumentsPerProcess() || ProcessTooLarge()))
        Shutdown(true);
    EnsureRunning();
}

bool TkxOfficeSession::ProcessTooLarge() const
{
    // Process must be non-null here; PrepareForDocument checks it before calling.
    return ResidentKb(Process->ProcessId()) > ProcessMemoryLimitKb;
}

void TkxOfficeSession::Quit()
{
    Shutdown(true);
    if (!Work.isEmpty())
        TkxOfficeWorkspace::Instance().RemoveWorkFolder(Work);
    Work.clear();
    // From now on EnsureRunning raises ProcessEnded, and ForThisThread hands out a new session
    // instead of this one.
    Spent = true;
}

void TkxOfficeSession::Abort()
{
    std::lock_guard guard(AbortMutex);
    // The flag is never cleared, so Start also kills any process it spawns after this point.
    AbortRequested = true;
    if (Process)
        Process->Kill();
}

namespace {
// A write to the pipe of an office that was just killed raises SIGPIPE, which would end this
// program; the write's error is all the engine needs.
void IgnoreBrokenPipes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Only the default disposition is replaced; a handler already installed by the host
        // program is left alone.
        struct sigaction current {};
        if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
            signal(SIGPIPE, SIG_IGN);
    });
}
} // namespace

void TkxOfficeSession::Start()
{
    IgnoreBrokenPipes();
    // With TimeoutSeconds at 30 the whole start has 30 s; with 0 it has the 60 s of
    // UnlimitedStartMs.
    const auto deadline =
        std::chrono::steady_clock::now() +
        std::chrono::milliseconds(TimeoutSeconds > 0 ? TimeoutSeconds * 1000 : UnlimitedStartMs);
    TkxOfficeWorkspace& workspace = TkxOfficeWorkspace::Instance();
    Instance = workspace.NewInstance(deadline);
    // The generation moves on before the spawn, so documents from the previous process count as
    // gone even when this start fails.
    ++CurrentGeneration;
    DocumentsServed = 0;
    OpenDocuments = 0;
    try {
        auto process = std::make_unique<TkxOfficeProcess>(KxOfficeLauncher::Spawn(
            TkxOfficeWorkspace::OfficeBinary(),
            {QStringLiteral("--headless"), QStringLiteral("--invisible"),
             QStringLiteral("--norestore"), QStringLiteral("--nolockcheck"),
             QStringLiteral("--accept=pipe,name=%1;urp;StarOffice.ComponentContext")
                 .arg(Instance->PipeName),
             QStringLiteral("-env:UserInstallation=") + FileUrl(Instance->ProfileFolder)},
            QStringList{QStringLiteral("TMPDIR=") + Instance->TempFolder} +
                TkxOfficeWorkspace::NoNetworkEnvironment() +
                TkxOfficeTrims::FromEnvironment().Environment()));
        {
            std::lock_guard guard(AbortMutex);
            Process = std::move(process);
            // This is checked under the same mutex that Abort takes, so an Abort that arrives
            // between the spawn and this assignment still kills the new process.
            if (AbortRequested)
                Process->Kill();
        }
        workspace.RecordProcess(*Instance, Process->ProcessId());
        Connect(deadline);
    } catch (const uno::Exception& e) {
        Shutdown(false);
        throw EKxError(KxEngineText::CouldNotStart(ToQ(e.Message)));
    } catch (...) {
        Shutdown(false);
        throw;
    }
}

void TkxOfficeSession::Connect(std::chrono::steady_clock::time_point deadline)
{
    using namespace std::chrono;
    const auto local = KxUnoRuntime::LocalContext();
    const auto connector = connection::Connector::create(local);
    uno::Reference<connection::XConnection> pipe;
    const auto limitText = [&] {
        return QStringLiteral("the office process did not answer within %1 s")
            .arg(TimeoutSeconds > 0 ? TimeoutSeconds : UnlimitedStartMs / 1000);
    };
    while (!pipe.is()) {
        try {
            // The pipe exists only once the office is up, so NoConnectException is retried every
            // 10 ms until the process ends or the deadline passes.
            pipe = connector->connect(rtl::OUString("pipe,name=") + ToU(Instance->PipeName));
        } catch (const connection::NoConnectException&) {
            if (!Process->IsRunning())
                throw EKxError(KxEngineText::CouldNotStart(
                    QStringLiteral("the office process ended during start-up")));
            if (steady_clock::now() > deadline)
                throw EKxError(KxEngineText::CouldNotStart(limitText()));
            std::this_thread::sleep_for(milliseconds(ConnectPauseMs));
        }
    }
    // An office that took the connection may still never answer: the rest of the start runs
    // under what is left of the limit.
    const auto left = duration_cast<milliseconds>(deadline - steady_clock::now());
    TkxOfficeProcess* process = Process.get();
    // The limit is at least 1 ms, so the watchdog is armed even when the deadline has already
    // passed.
    Watchdog.Arm(std::max(left, milliseconds(1)), [process] { process->Kill(); });
    try {
        Bridge = bridge::BridgeFactory::create(local)->createBridge(
            rtl::OUString(), rtl::OUString("urp"), pipe, nullptr);
        uno::Reference<uno::XComponentContext> remote(
            Bridge->getInstance(rtl::OUString("StarOffice.ComponentContext")),
            uno::UNO_QUERY_THROW);
        DesktopRef = frame::Desktop::create(remote);
        ContextRef = remote;
    } catch (const uno::Exception&) {
        // When the watchdog has killed the process, the failed call is reported as the time limit
        // rather than as the UNO error it caused.
        if (Watchdog.Disarm() != TkxWatchdog::TFired::No)
            throw EKxError(KxEngineText::CouldNotStart(limitText()));
        throw;
    }
    if (Watchdog.Disarm() != TkxWatchdog::TFired::No)
        throw EKxError(KxEngineText::CouldNotStart(limitText()));
}

void TkxOfficeSession::Shutdown(bool graceful)
{
    // Any limit still armed is dropped before the watchdog is reused for the quit.
    Watchdog.Disarm();
    if (graceful && DesktopRef.is() && Process && Process->IsRunning()) {
        // The office ends cleanly when asked; the watchdog ends it when it will not.
        Watchdog.Arm(std::chrono::milliseconds(QuitLimitMs), [p = Process.get()] { p->Kill(); });
        try {
            DesktopRef->terminate();
        } catch (const uno::Exception&) {
            // A terminating office drops the connection before it answers.
        }
        Watchdog.Disarm();
    }
    DesktopRef.clear();
    ContextRef.clear();
    // Errors from dispose are ignored, because the bridge may already be dead along with the
    // process.
    if (uno::Reference<lang::XComponent> bridge{Bridge, uno::UNO_QUERY}; bridge.is()) {
        try {
            bridge->dispose();
        } catch (const uno::Exception&) {
        }
    }
    Bridge.clear();
    if (Process) {
        // The process gets 3000 / 3 = 1000 ms to exit on its own after terminate. After that, Stop
        // sends SIGTERM, waits up to 3000 ms more, then sends SIGKILL.
        if (graceful)
            Process->WaitFor(QuitGraceMs / 3);
        Process->Stop(graceful ? QuitGraceMs : 0);
        // The pointer is reset under AbortMutex, so Abort never calls Kill on a process object
        // that has been destroyed.
        std::lock_guard guard(AbortMutex);
        Process.reset();
    }
    if (Instance) {
        TkxOfficeWorkspace::Instance().Remove(*Instance);
        Instance.reset();
        // Whatever the ended process held is gone for its holders.
        ++CurrentGeneration;
    }
    OpenDocuments = 0;
}

void TkxOfficeSession::Arm()
{
    using namespace std::chrono;
    TkxOfficeProcess* process = Process.get();
    // A start counts against the limit of the call that needed it.
    milliseconds limit = seconds(TimeoutSeconds);
    if (TimeoutSeconds > 0)
        limit = std::max(limit - StartSpent, milliseconds(1));
    StartSpent = milliseconds(0);
    std::function<bool()> overMemory;
    // Memory is checked only when a limit is set. Megabytes are multiplied by 1024 to compare with
    // VmRSS in kB.
    if (MemoryLimitMb > 0)
        overMemory = [pid = process->ProcessId(), kb = qint64(MemoryLimitMb) * 1024] {
            return ResidentKb(pid) > kb;
        };
    Watchdog.Arm(
        limit, [process] { process->Kill(); }, overMemory);
}

void TkxOfficeSession::Fail(TkxWatchdog::TFired fired, bool disposed, const QString& message,
                            const std::function<QString(const QString&)>& failureText)
{
    // The watchdog's reasons are checked first, because the kill they cause would otherwise look
    // like ProcessEnded. Each of the first three cases shuts the session down so the next file
    // starts fresh; only a plain office error leaves the process running.
    if (fired == TkxWatchdog::TFired::TimedOut) {
        Shutdown(false);
        throw EKxError(KxEngineText::TimedOut(TimeoutSeconds));
    }
    if (fired == TkxWatchdog::TFired::CheckFailed) {
        Shutdown(false);
        throw EKxError(KxEngineText::MemoryExceeded(MemoryLimitMb));
    }
    if (disposed || !Process || !Process->IsRunning()) {
        Shutdown(false);
        throw EKxError(KxEngineText::ProcessEnded());
    }
    throw EKxError(failureText(message));
}
