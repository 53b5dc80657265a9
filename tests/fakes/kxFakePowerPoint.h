#pragma once

// A scripted stand-in for the "PowerPoint.Application" automation server, registered through
// the automation factory. A test installs a script (which version answers, which call fails
// with which text, what the decks hold) and reads back the journal of every call the program
// made, in order, from all threads.

#include "kxVariant.h"

#include <QString>
#include <QStringList>

#include <map>
#include <vector>

namespace KxFake {

struct Link {
    QString Address;
    bool ReadFails = false; // reading "Address" raises
};

struct Deck {
    bool HasMacros = false;
    bool MacroQueryFails = false; // reading "HasVBProject" raises
    std::vector<std::vector<Link>> Slides;
};

struct PowerPointScript {
    TkxVariant Version = QStringLiteral("16.0");
    bool VersionFails = false;
    bool KnowsFileTimeout = true; // older servers do not know the engine's time limit
    QString CreateError;          // not empty: creating the application fails with it
    QString OpenError;            // not empty: "Open" fails with it
    QString SaveAsError;          // not empty: "SaveAs" fails with it
    QString Path = QStringLiteral("/opt/fake-office/program");
    std::map<QString, Deck> Decks; // by file name (no folder); other files open as empty decks
};

// A script for a server of the given major version (9, 11, 16, ...).
PowerPointScript ScriptForVersion(int version);

class FakePowerPoint {
public:
    // Registers the script's server under "PowerPoint.Application" and clears the journal.
    static void Install(const PowerPointScript& script);
    // Removes the registration: creation then fails as on a machine without the server.
    static void Uninstall();

    // Every call in order, for example "Create", "Put Visible=True", "Open /in/a.ppt ro=False",
    // "Get Address x.pptx", "Put Address x.pptx -> x.ppt", "SaveAs /out/a.pptx 24",
    // "Close /in/a.ppt", "Quit".
    static QStringList Journal();
    static bool JournalHas(const QString& prefix);
    // The journal entries that begin with prefix.
    static QStringList JournalWith(const QString& prefix);
    // Presentations opened and not yet closed.
    static int OpenPresentations();
    // Application objects that still exist (a convertor that lets go of its server leaves 0).
    static int LiveApplications();
};

} // namespace KxFake
