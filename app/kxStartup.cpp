#include "kxStartup.h"

#include "kxApp.h"
#include "kxBatch.h"
#include "kxCorvo.h"
#include "kxFailedList.h"
#include "kxInfo.h"
#include "kxMain.h"
#include "kxMatch.h"
#include "kxPaths.h"
#include "kxPowerPointOle.h"
#include "kxProductIdentity.h"
#include "kxProject.h"
#include "kxRunWindow.h"

#include <QCoreApplication>

#include <memory>

namespace {

// One process-wide object: published through its global while it lives, unpublished before it
// is freed, so that nothing reaches a freed object during the end of the process.
template <class Global, class Object> class TkxGlobalObject {
public:
    TkxGlobalObject(Global*& slot, std::unique_ptr<Object> object)
        : Slot(slot), Owned(std::move(object))
    {
        Slot = Owned.get();
    }
    ~TkxGlobalObject()
    {
        Slot = nullptr;
        Owned.reset();
    }
    TkxGlobalObject(const TkxGlobalObject&) = delete;
    TkxGlobalObject& operator=(const TkxGlobalObject&) = delete;

private:
    Global*& Slot;
    std::unique_ptr<Object> Owned;
};

// The compatibility converter's command lives from its start-up step to the end.
class TkxMocPathScope {
public:
    explicit TkxMocPathScope(const QString& appDir) { PrepareCompatibilityConverter(appDir); }
    ~TkxMocPathScope() { MocPath.clear(); }
    TkxMocPathScope(const TkxMocPathScope&) = delete;
    TkxMocPathScope& operator=(const TkxMocPathScope&) = delete;
};

// Somewhere a window could be shown: a display, or a Qt platform chosen on purpose.
bool HasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

// The console run is chosen by the project. An address source takes the window where there is
// one; without a display the console run fetches it itself.
bool IsConsoleRun(const TkxProject& project)
{
    return project.GetPureConsole() && (!KxPaths::IsAddress(project.GetSource()) || !HasDisplay());
}

void RunMainBlock(int argc, char** argv)
{
    if (IsConsoleRun(*Project)) {
        // Queued calls of the console run need an event loop object, never a display.
        QCoreApplication application(argc, argv);
        MainRunner->RunConsole();
        return;
    }
    RunMainWindow(argc, argv);
}

void RunStarted(int argc, char** argv)
{
    TkxGlobalObject app(App, std::make_unique<TkxApp>(argc, argv));
    TkxGlobalObject info(Info, std::make_unique<TkxInfo>());
    TkxGlobalObject project(Project, std::make_unique<TkxProject>());
    TkxGlobalObject runner(MainRunner, std::make_unique<TkxMain>());
    TkxMocPathScope moc(App->AppDir);

    SetProductIdentity(*Project, &TkxCorvo::Create);
    SkipLockFiles = true;
    Project->ParseCommandLine();
    if (Project->EndRequested)
        return;

    TkxGlobalObject match(Match, std::make_unique<TkxMatch>());
    try {
        RunMainBlock(argc, argv);
    } catch (const std::exception& e) {
        // What escapes a run goes where every unhandled error goes: counted and reported.
        Info->HandleException(e);
    }
}

} // namespace

int RunProgram(int argc, char** argv)
{
    // Prints a list and ends: no project, no per-user file, no window is touched.
    if (argc > 1) {
        if (const auto log = KxFailedList::LogOf(QString::fromLocal8Bit(argv[1])))
            return KxFailedList::Print(*log);
    }
    try {
        RunStarted(argc, argv);
    } catch (...) {
        // The exit code is 0 on every path; nothing is left to report to.
    }
    return 0;
}
