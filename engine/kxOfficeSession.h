#pragma once

#include "kxAutoPlugin.h"
#include "kxEngineText.h"
#include "kxError.h"
#include "kxOfficeProcess.h"
#include "kxOfficeWorkspace.h"
#include "kxUnoRuntime.h"
#include "kxWatchdog.h"

#include <com/sun/star/bridge/XBridge.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

// One office process with its private profile, as a convertor thread sees it. A thread keeps
// its session from one file to the next (creating the application again reaches the running
// process) until "Quit" or the end of the thread. A session whose process was killed or died
// starts a fresh one for the next file.
class TkxOfficeSession {
public:
    TkxOfficeSession();
    ~TkxOfficeSession();
    TkxOfficeSession(const TkxOfficeSession&) = delete;
    TkxOfficeSession& operator=(const TkxOfficeSession&) = delete;

    // The session of the calling thread; a new one when the thread has none or quit it.
    static std::shared_ptr<TkxOfficeSession> ForThisThread();

    // Starts the office process when none runs. The start counts against the time limit of the
    // call that needs it. Raises EKxError(CouldNotStart).
    void EnsureRunning();
    // Before a document is loaded: recycles a process that has served its share of documents or
    // grown too large, and starts one when none runs.
    void PrepareForDocument();
    // Ends the process and removes its profile; the session is spent.
    void Quit();
    // From any thread: kills the process now, and any process the session starts later, so
    // that the call in hand fails at once. The session's own thread cleans up as after a
    // killed office.
    void Abort();
    // The session's private folder (see TkxOfficeWorkspace::NewWorkFolder), made on first use.
    QString WorkFolder();

    int FileTimeout() const { return TimeoutSeconds; }
    void SetFileTimeout(int seconds) { TimeoutSeconds = seconds < 0 ? 0 : seconds; }
    // Megabytes of resident memory the process may use while it works; 0 for no limit.
    int MemoryLimit() const { return MemoryLimitMb; }
    void SetMemoryLimit(int megabytes) { MemoryLimitMb = megabytes < 0 ? 0 : megabytes; }
    // How many starts of the office have failed since the last one that succeeded.
    int StartFailures() const { return StartFailuresInRow; }
    // Each start of a process begins a new generation; documents of an older one are gone.
    unsigned Generation() const { return CurrentGeneration; }
    // Whether the process of that generation still runs.
    bool Holds(unsigned generation) const
    {
        return generation == CurrentGeneration && Process && Process->IsRunning();
    }
    pid_t ProcessId() const { return Process ? Process->ProcessId() : 0; }
    css::uno::Reference<css::frame::XDesktop2> Desktop() const { return DesktopRef; }
    // The office's own component context, for its services beyond the desktop.
    css::uno::Reference<css::uno::XComponentContext> Context() const { return ContextRef; }

    void DocumentOpened() { ++OpenDocuments, ++DocumentsServed; }
    void DocumentClosed() { OpenDocuments > 0 ? --OpenDocuments : 0; }

    // Runs a call to the office under the time limit. A failure becomes an EKxError: "timed
    // out" when the limit killed the process, "office process ended" when it died, else the
    // text that failureText makes of the office's own message.
    template <class F>
    auto Run(F&& call, const std::function<QString(const QString&)>& failureText)
        -> std::invoke_result_t<F>;

private:
    void Start();
    void Connect(std::chrono::steady_clock::time_point deadline);
    void Shutdown(bool graceful);
    void Arm();
    [[noreturn]] void Fail(TkxWatchdog::TFired fired, bool disposed, const QString& message,
                           const std::function<QString(const QString&)>& failureText);
    bool ProcessTooLarge() const;

    std::optional<TkxOfficeInstance> Instance;
    std::unique_ptr<TkxOfficeProcess> Process; // changed under AbortMutex
    std::mutex AbortMutex;
    bool AbortRequested = false;
    css::uno::Reference<css::bridge::XBridge> Bridge;
    css::uno::Reference<css::frame::XDesktop2> DesktopRef;
    css::uno::Reference<css::uno::XComponentContext> ContextRef;
    TkxWatchdog Watchdog;
    int TimeoutSeconds = KxDefaultFileTimeoutSeconds;
    int MemoryLimitMb = KxDefaultOfficeMemoryLimitMb;
    int StartFailuresInRow = 0;
    QString Work;
    // What the last start took of the time limit of the call that needed it.
    std::chrono::milliseconds StartSpent{0};
    int OpenDocuments = 0;
    int DocumentsServed = 0;
    unsigned CurrentGeneration = 0;
    bool Spent = false;
};

template <class F>
auto TkxOfficeSession::Run(F&& call, const std::function<QString(const QString&)>& failureText)
    -> std::invoke_result_t<F>
{
    EnsureRunning();
    Arm();
    try {
        // A process stopped just as the call returned is gone all the same: the file fails
        // with the reason it was stopped for.
        if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
            call();
            if (const auto fired = Watchdog.Disarm(); fired != TkxWatchdog::TFired::No)
                Fail(fired, false, {}, failureText);
        } else {
            auto result = call();
            if (const auto fired = Watchdog.Disarm(); fired != TkxWatchdog::TFired::No)
                Fail(fired, false, {}, failureText);
            return result;
        }
    } catch (const css::lang::DisposedException& e) {
        Fail(Watchdog.Disarm(), true, KxUnoRuntime::ToQ(e.Message), failureText);
    } catch (const css::uno::Exception& e) {
        Fail(Watchdog.Disarm(), false, KxUnoRuntime::ToQ(e.Message), failureText);
    } catch (...) {
        Watchdog.Disarm();
        throw;
    }
}
