/*
 * Builds a TkxDialogRequest from the caller's current text and filter, runs it through
 * KxDialogs::Run and writes the choice back into the caller's variable. Run asks the Answer hook
 * when one is set; otherwise it shows a QFileDialog over the active window, set up by Prepare.
 * Filters arrive as "|"-separated pairs and are turned into Qt's name-filter form. BrowseForFolder
 * records its start folder in a file-level variable that RememberedFolder returns.
 */
#include "kxDialogs.h"

#include "kxPaths.h"
#include "kxProject.h"

#include <QApplication>
#include <QFileDialog>

namespace {
QString RememberedStart;

// "*.ppt;*.pptx" -> "*.ppt *.pptx"
QString QtPatterns(const QString& pattern)
{
    QStringList parts = pattern.split(u';', Qt::SkipEmptyParts);
    for (QString& part : parts)
        part = part.trimmed();
    return parts.join(u' ');
}

// Example: ("PowerPoint (*.ppt;*.pptx)", "*.ppt;*.pptx") is trimmed to "PowerPoint" and returns
// "PowerPoint (*.ppt *.pptx)". An empty description returns the patterns alone.
QString QtNameFilter(QString description, const QString& pattern)
{
    const QString patterns = QtPatterns(pattern);
    // A description that already names its patterns in parentheses would show them twice.
    const QString shown = QStringLiteral("(") + pattern + QStringLiteral(")");
    if (description.endsWith(shown))
        description.chop(shown.size());
    description = description.trimmed();
    if (description.isEmpty())
        return patterns;
    return description + QStringLiteral(" (") + patterns + QStringLiteral(")");
}

void Prepare(QFileDialog& dialog, const TkxDialogRequest& request)
{
    switch (request.DialogKind) {
    case TkxDialogRequest::Folder:
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        break;
    case TkxDialogRequest::Open:
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(request.Several ? QFileDialog::ExistingFiles
                                           : QFileDialog::ExistingFile);
        break;
    case TkxDialogRequest::Save:
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(request.DefaultSuffix);
        break;
    }
    if (!request.NameFilters.isEmpty())
        dialog.setNameFilters(request.NameFilters);
    if (!request.InitialFolder.isEmpty())
        dialog.setDirectory(request.InitialFolder);
    if (!request.InitialName.isEmpty())
        dialog.selectFile(request.InitialName);
}
} // namespace

namespace KxDialogs {

AnswerHook Answer;

QStringList NameFilters(const QString& filter)
{
    QStringList result;
    const QStringList parts = filter.split(u'|');
    // Entries are taken two at a time, and a trailing description without a pattern is dropped:
    // "A|*.a|B" gives one filter.
    for (int i = 0; i + 1 < parts.size(); i += 2)
        result.append(QtNameFilter(parts.at(i), parts.at(i + 1)));
    return result;
}

std::optional<QStringList> Run(const TkxDialogRequest& request)
{
    // The hook's answer is returned as it is, and no dialog is built.
    if (Answer)
        return Answer(request);
    QFileDialog dialog(QApplication::activeWindow());
    Prepare(dialog, request);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    // An accepted dialog with nothing selected is treated as a cancel.
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen;
}

QString RememberedFolder()
{
    return RememberedStart;
}

void ClearRememberedFolder()
{
    RememberedStart.clear();
}

void InstallProjectDialogs()
{
    if (!Project)
        return;
    Project->OpenDialog = [](const QString& filter, QString& fileName) {
        return OpenFileDialog(filter, fileName, false);
    };
    Project->SaveDialog = [](const QString& filter, const QString& defaultExt, QString& fileName) {
        return SaveFileDialog(filter, defaultExt, fileName);
    };
}

} // namespace KxDialogs

void BrowseForFolder(const QString& start, QString& folder)
{
    // folder starts out as start, so every early return leaves the start in place.
    folder = start;
    TkxDialogRequest request;
    request.DialogKind = TkxDialogRequest::Folder;
    if (!start.isEmpty()) {
        RememberedStart = start;
        request.InitialFolder = start;
    }
    const auto chosen = KxDialogs::Run(request);
    if (!chosen || chosen->isEmpty() || chosen->first().isEmpty())
        return;
    QString path = chosen->first();
    // Only a path longer than one character loses its trailing delimiter, so a root "/" stays as
    // it is.
    if (path.size() > 1)
        path = KxPaths::ExcludeTrailingDelimiter(path);
    folder = path;
}

bool OpenFileDialog(const QString& filter, QString& fileName, bool several)
{
    TkxDialogRequest request;
    request.DialogKind = TkxDialogRequest::Open;
    request.NameFilters = KxDialogs::NameFilters(filter);
    QString initial = fileName;
    // '?' wildcards become '*' in the name box only; the initial folder is taken from the
    // unchanged name.
    initial.replace(u'?', u'*');
    if (!fileName.isEmpty())
        request.InitialFolder = KxPaths::ExtractFilePath(fileName);
    request.InitialName = KxPaths::ExtractFileName(initial);
    request.Several = several;
    const auto chosen = KxDialogs::Run(request);
    if (!chosen || chosen->isEmpty())
        return false;
    if (several) {
        QString lines;
        for (const QString& path : *chosen)
            lines += path + QStringLiteral("\r\n");
        fileName = lines;
    } else {
        fileName = chosen->first();
    }
    return true;
}

bool SaveFileDialog(const QString& filter, const QString& defaultExt, QString& fileName)
{
    TkxDialogRequest request;
    request.DialogKind = TkxDialogRequest::Save;
    request.NameFilters = KxDialogs::NameFilters(filter);
    if (!fileName.isEmpty())
        request.InitialFolder = KxPaths::ExtractFilePath(fileName);
    request.InitialName = KxPaths::ExtractFileName(fileName);
    // setDefaultSuffix takes the suffix without a dot, so ".log" becomes "log".
    request.DefaultSuffix = defaultExt.startsWith(u'.') ? defaultExt.mid(1) : defaultExt;
    const auto chosen = KxDialogs::Run(request);
    if (!chosen || chosen->isEmpty())
        return false;
    fileName = chosen->first();
    return true;
}
