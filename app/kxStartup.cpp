#include "kxStartup.h"

#include "kxApp.h"
#include "kxBatch.h"
#include "kxCorvo.h"
#include "kxDisplay.h"
#include "kxError.h"
#include "kxFailedList.h"
#include "kxGlobalObject.h"
#include "kxInfo.h"
#include "kxMain.h"
#include "kxMatch.h"
#include "kxPaths.h"
#include "kxPowerPointOle.h"
#include "kxProductIdentity.h"
#include "kxProject.h"
#include "kxRunWindow.h"
#include "kxUsage.h"

#include <QCoreApplication>

#include <cstdio>
#include <memory>

namespace {

// The compatibility converter's command lives from its start-up step to the end.
class TkxMocPathScope {
public:
    explicit TkxMocPathScope(const QString& appDir) { PrepareCompatibilityConverter(appDir); }
    ~TkxMocPathScope() { MocPath.clear(); }
    TkxMocPathScope(const TkxMocPathScope&) = delete;
    TkxMocPathScope& operator=(const TkxMocPathScope&) = delete;
};

// The console run is chosen by the project. An address source takes the window where there is
// one; without a display the console run fetches it itself.
bool IsConsoleRun(const TkxProject& project)
{
    return project.GetPureConsole() &&
           (!KxPaths::IsAddress(project.GetSource()) || !KxDisplay::Missing().isEmpty());
}

// Exit codes of a run that could not start; a run that ends by itself gives 0.
constexpr int ExitCannotStart = 2;

void SayError(const QString& text)
{
    std::fprintf(stderr, "corvo: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

int RunMainBlock(int argc, char** argv)
{
    if (IsConsoleRun(*Project)) {
        // Queued calls of the console run need an event loop object, never a display.
        QCoreApplication application(argc, argv);
        try {
            return MainRunner->RunConsole();
        } catch (const std::exception& e) {
            // Counted as every unhandled error is, but said where the person who started the
            // run looks: a console run opens no link.
            Info->AddToCounter(QStringLiteral("E"), 1);
            const auto* error = dynamic_cast<const EKxError*>(&e);
            SayError(QStringLiteral("error: ") +
                     (error ? error->message() : QString::fromLocal8Bit(e.what())));
            return Project->GetBoolOption(KxOpt::ExitCodeOnFailure) ? 1 : 0;
        }
    }
    // Without a display the toolkit would end the process with an abort.
    const QString missing = KxDisplay::Missing();
    if (!missing.isEmpty()) {
        SayError(QStringLiteral("no display (%1); set DISPLAY, or run a project with "
                                "PureConsole=True")
                     .arg(missing));
        return ExitCannotStart;
    }
    RunMainWindow(argc, argv);
    return 0;
}

int RunStarted(int argc, char** argv)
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
        return 0;
    if (!Project->CommandLineError.isEmpty()) {
        SayError(Project->CommandLineError);
        return ExitCannotStart;
    }

    TkxGlobalObject match(Match, std::make_unique<TkxMatch>());
    try {
        return RunMainBlock(argc, argv);
    } catch (const std::exception& e) {
        // What escapes a run goes where every unhandled error goes: counted and reported.
        Info->HandleException(e);
    }
    return 0;
}

// --help, -h and --version answer on standard output before anything else starts: no display,
// no project, no per-user file is touched. True when the argument was one of them.
bool AnswerInformationSwitch(int argc, char** argv)
{
    if (argc < 2)
        return false;
    const QByteArray argument(argv[1]);
    QString text;
    if (argument == "--help" || argument == "-h")
        text = KxUsage::HelpText();
    else if (argument == "--version")
        text = KxUsage::VersionLine() + u'\n';
    else
        return false;
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
    return true;
}

} // namespace

int RunProgram(int argc, char** argv)
{
    if (AnswerInformationSwitch(argc, argv))
        return 0;
    // Prints a list and ends: no project, no per-user file, no window is touched.
    if (argc > 1) {
        if (const auto log = KxFailedList::LogOf(QString::fromLocal8Bit(argv[1])))
            return KxFailedList::Print(*log);
    }
    try {
        return RunStarted(argc, argv);
    } catch (...) {
        // Nothing is left to report to.
    }
    return 0;
}
