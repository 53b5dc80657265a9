// One application object for the whole test program, made before the first test runs.
#include "kxApplication.h"

#include <QtGlobal>

#include <gtest/gtest.h>

namespace {
class ApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
#ifdef CORVO_OFFSCREEN_SCREEN
        // A screen large enough for the whole window at every scale factor.
        const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
        if (platform.isEmpty() || platform == "offscreen")
            qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" CORVO_OFFSCREEN_SCREEN);
#endif
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // The test plays the user through the widget dialogs, never a desktop's own.
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        Application = new TkxApplication(Argc, Argv);
    }
    void TearDown() override
    {
        delete Application;
        Application = nullptr;
    }

private:
    int Argc = 1;
    char Name[16] = "corvo_ui_tests";
    char* Argv[2] = {Name, nullptr};
    TkxApplication* Application = nullptr;
};

[[maybe_unused]] ::testing::Environment* const Registered =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);
} // namespace
