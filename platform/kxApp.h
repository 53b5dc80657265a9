#pragma once

#include <QString>
#include <QStringList>

// The application context: where the running program lives and its first argument.
// Filled once at creation, read-only afterwards.
class TkxApp {
public:
    // argv as the process received it; ExeName comes from /proc/self/exe, not from argv[0].
    TkxApp(int argc, char** argv);
    // For tests: an explicit program path and first argument.
    TkxApp(QString exeName, QString firstParam);

    QString ExeName;    // absolute, resolved path of the running binary
    QString AppDir;     // folder of ExeName, ending in "/"
    QString FirstParam; // the first argument after the program name, or empty

    // The first argument after the program name of a whole command line split the Windows way:
    // characters 1..32 separate, double quotes group blanks and are dropped. On Linux the
    // system hands over argv already split, so FirstParam is argv[1] as given.
    static QString FirstArgument(const QString& commandLine);
};

// The process-wide application context; set by start-up, null before.
extern TkxApp* App;
