// The main window's result list: its menu, the export and the totals of a run.
#include "kxFrmMain.h"

#include "kxBatch.h"
#include "kxDialogs.h"
#include "kxInfo.h"
#include "kxOptionList.h"
#include "kxPaths.h"
#include "kxResultModel.h"
#include "kxShell.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QTableView>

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
    if (SaveFileDialog(tr("Log File") + QStringLiteral("|*.log"), QStringLiteral(".log"), fileName))
        SaveList(fileName);
}

void TkxFrmMain::SaveList(const QString& fileName)
{
    Model->DrainReports();
    OptionList lines;
    for (const QString& line : Model->LogLines())
        lines.Add(line);
    lines.SaveToFile(fileName);
}

void TkxFrmMain::RecordTotals(TkxBatch& batch)
{
    const int32_t failures = batch.FailureCount();
    Info->AddToCounter(QStringLiteral("A"), batch.GetCount());
    Info->AddToCounter(QStringLiteral("S"), batch.SuccessCount());
    Info->AddToCounter(QStringLiteral("F"), failures);
    if (failures > 0) {
        QString text = batch.Failures().CommaText();
        text.replace(u'?', QStringLiteral("%3F"));
        Info->OpenLink(QString(), QStringLiteral("err&e=") + text, QString());
    }
}
