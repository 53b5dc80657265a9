#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The standard folder and file dialogs behind one calling pattern: the current text goes in and
// the user's choice comes back in the same variable.

// What a dialog is asked to show; built before the dialog runs.
struct TkxDialogRequest {
    enum Kind { Folder, Open, Save };
    Kind DialogKind = Open;
    QStringList NameFilters; // Qt's form: "Description (*.a *.b)"
    QString InitialFolder;   // empty: the dialog's own choice
    QString InitialName;     // the text put into the name box
    bool Several = false;    // open: more than one file may be chosen
    QString DefaultSuffix;   // save: appended to a typed name without extension (no dot)
};

namespace KxDialogs {
// When set, answers a dialog instead of showing it: the chosen paths, or nothing for cancel.
// Tests use it to play the user; the program never sets it.
using AnswerHook = std::function<std::optional<QStringList>(const TkxDialogRequest& request)>;
extern AnswerHook Answer;

// "Desc|pattern|Desc|pattern" (patterns separated by ";") in Qt's name-filter form.
QStringList NameFilters(const QString& filter);
// Shows the dialog (or asks the hook); the chosen paths, or nothing on cancel.
std::optional<QStringList> Run(const TkxDialogRequest& request);
// The folder BrowseForFolder last started from; cleared at the end of the process.
QString RememberedFolder();
void ClearRememberedFolder();
// The project's Open and Save As ask through these dialogs from now on.
void InstallProjectDialogs();
} // namespace KxDialogs

// folder = the chosen folder (no trailing "/" except for the root); on cancel folder = start.
void BrowseForFolder(const QString& start, QString& folder);
// Chosen file(s) must exist. With several, fileName receives every chosen path followed by CR LF.
bool OpenFileDialog(const QString& filter, QString& fileName, bool several);
// Asks before overwriting; defaultExt (".log") is appended to a name typed without extension.
bool SaveFileDialog(const QString& filter, const QString& defaultExt, QString& fileName);
