#pragma once

#include <QString>

// What the program's first argument asks for. Only the first argument is read; anything it
// does not name (no argument, "-", an unknown switch) asks for the default project.
class TkxCommandLine {
public:
    enum class TKind {
        Default,   // the default project
        Install,   // "-I[text]": the installer's link, then the end
        Uninstall, // "-U": the uninstaller's link, then the end
        Options,   // "-P[:]key=value,...": the options themselves
        File,      // a presentation, a folder or a project file
    };

    // The kind and its text: for Install what follows the switch, for Options one option a
    // line ("," and ";" both separate), for File the path made absolute.
    static TkxCommandLine Read(const QString& argument);
    // Why a project file named on the command line cannot be read; empty when it can. Only a
    // regular file is opened: a FIFO would block the start for good.
    static QString ProjectFileProblem(const QString& name);

    TKind Kind = TKind::Default;
    QString Text;
};
