#include "kxRunWindow.h"

#include "kxApplication.h"
#include "kxDialogs.h"
#include "kxFrmAbout.h"
#include "kxFrmMain.h"
#include "kxImages.h"
#include "kxProject.h"
#include "kxStopSignals.h"
#include "kxTranslation.h"

#include <QPointer>

int RunMainWindow(int argc, char** argv)
{
    TkxApplication application(argc, argv);
    application.setWindowIcon(KxImages::ProgramIcon());
    // Desktops match the window to its menu entry (and its icon) by this name.
    application.setDesktopFileName(QStringLiteral("com.example.corvo"));
    KxTranslation::Install(QLocale::system());
    KxDialogs::InstallProjectDialogs();
    {
        TkxFrmMain main;
        TkxFrmCorvoAbout about(&main);
        main.AboutBox = &about;
        about.MainForm = &main;
        about.ShowAbout();
        main.show();
        // A stop signal closes the window as the user's close does: during a run, the files
        // in hand finish and the window closes after the run's end.
        QPointer<TkxFrmMain> window(&main);
        TkxStopSignals stopSignals([window](int) {
            QMetaObject::invokeMethod(
                window,
                [window] {
                    if (window)
                        window->close();
                },
                Qt::QueuedConnection);
        });
        application.exec();
    }
    if (Project) {
        Project->OpenDialog = nullptr;
        Project->SaveDialog = nullptr;
    }
    KxDialogs::ClearRememberedFolder();
    KxTranslation::Remove();
    return 0;
}
