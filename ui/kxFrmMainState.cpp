// The main window's place, size and column widths, remembered between sessions in a small file
// among the per-user files.
#include "kxFrmMain.h"

#include "kxApp.h"
#include "kxResultModel.h"
#include "kxUserFiles.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QSettings>
#include <QTableView>

#include <algorithm>

namespace {
const QString GeometryKey = QStringLiteral("Geometry");
const QString FileNameWidthKey = QStringLiteral("FileNameWidth");
// A state file is a few hundred bytes; anything far larger is not one and is not read.
constexpr qint64 MaxStateFileSize = 64 * 1024;
constexpr int MaxColumnWidth = 10000;
} // namespace

QString TkxFrmMain::WindowStateFile()
{
    if (!App)
        return QString();
    return KxUserFiles::LocateState(App->AppDir, App->ExeName + QStringLiteral(".window"));
}

void TkxFrmMain::RestoreWindowState()
{
    const QString file = WindowStateFile();
    const QFileInfo info(file);
    if (file.isEmpty() || !info.isFile() || info.size() > MaxStateFileSize)
        return;
    QSettings state(file, QSettings::IniFormat);
    // restoreGeometry keeps the window on a screen that exists now and within its limits.
    if (restoreGeometry(state.value(GeometryKey).toByteArray()))
        CentreAtShow = false;
    bool ok = false;
    const int width = state.value(FileNameWidthKey).toInt(&ok);
    if (ok) {
        QHeaderView* header = lViewer->horizontalHeader();
        header->resizeSection(TkxResultModel::FileNameColumn,
                              std::clamp(width, header->minimumSectionSize(), MaxColumnWidth));
    }
}

void TkxFrmMain::SaveWindowState()
{
    // A window that was never on screen has nothing of the user's to remember.
    const QString file = WindowStateFile();
    if (!Shown || file.isEmpty())
        return;
    QSettings state(file, QSettings::IniFormat);
    state.setValue(GeometryKey, saveGeometry());
    state.setValue(FileNameWidthKey,
                   lViewer->horizontalHeader()->sectionSize(TkxResultModel::FileNameColumn));
    state.sync(); // best effort: a state that cannot be written is simply not remembered
}
