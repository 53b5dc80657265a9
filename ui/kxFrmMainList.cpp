// The main window's result list: its menu and the export.
#include "kxFrmMain.h"

#include "kxDialogs.h"
#include "kxOptionList.h"
#include "kxPaths.h"
#include "kxResultModel.h"
#include "kxShell.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QTableView>

// The source entries need a selected row to act on; the output entry is enabled exactly when the
// View command is.
void TkxFrmMain::pm1Popup()
{
    const bool selected = lViewer->selectionModel()->hasSelection();
    OpenSource1->setEnabled(selected);
    ViewSource1->setEnabled(selected);
    ViewOutput1->setEnabled(aView->isEnabled());
}

void TkxFrmMain::OpenSelected(bool folderOnly)
{
    const QModelIndexList rows = lViewer->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    // The view may show only failed rows, so each selected row is mapped back to its row in the
    // list, and the smallest wins: with list rows 5 and 2 selected, row 2's file is opened.
    int first = ListRow(rows.first());
    for (const QModelIndex& row : rows)
        first = std::min(first, ListRow(row));
    QString path = Model->RowFileName(first);
    if (folderOnly)
        path = KxPaths::ExtractFilePath(path);
    KxShell::Open(path);
}

void TkxFrmMain::ViewSource1Click()
{
    OpenSelected(true);
}

void TkxFrmMain::OpenSource1Click()
{
    OpenSelected(false);
}

void TkxFrmMain::ExportList1Click()
{
    QString fileName;
    // The list is written only when the dialog returns true with a file name.
    if (SaveFileDialog(tr("Log File") + QStringLiteral("|*.log"), QStringLiteral(".log"), fileName))
        SaveList(fileName);
}

void TkxFrmMain::SaveList(const QString& fileName)
{
    // Drained before the lines are read, so the export is taken after the model has taken what was
    // drained.
    Model->DrainReports();
    OptionList lines;
    for (const QString& line : Model->LogLines())
        lines.Add(line);
    lines.SaveToFile(fileName);
}
