/*
 * Main window with a tool bar of project commands, a panel with the source and target rows, a
 * result list backed by TkxResultModel, and a run status bar. The order of construction matters:
 * actions come before the buttons that show them, the list before its context menu, and the model
 * before the status figures. FormCreate then binds the source, subfolder and target controls to
 * the project and loads the start-up project. Drops and double-clicks on the two edit boxes and
 * the list arrive through eventFilter. Closing during a run only asks the run to stop and puts the
 * close off until it ends.
 */
#include "kxFrmMain.h"

#include "kxActionButton.h"
#include "kxBatch.h"
#include "kxFrmAbout.h"
#include "kxFrmCfg.h"
#include "kxGuard.h"
#include "kxImages.h"
#include "kxInfo.h"
#include "kxPaths.h"
#include "kxProject.h"
#include "kxResultModel.h"
#include "kxRun.h"
#include "kxRunStatus.h"
#include "kxShell.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

using KxGuard::Guarded;

namespace {
// Only a sunken panel gets a visible frame; the others are plain containers, named so they can be
// found by name.
QFrame* MakePanel(const char* name, QWidget* parent, bool sunken)
{
    auto* panel = new QFrame(parent);
    panel->setObjectName(QString::fromLatin1(name));
    if (sunken)
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    return panel;
}

// Returns the same pointer it was given, so a widget can be created and named in one expression.
template <class W> W* Named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// A labelled edit box: the label sits to the left of the box with a gap of 4 pixels.
QLineEdit* MakeLabelledEdit(const char* name, const QString& label, QWidget* parent,
                            QLabel*& labelOut)
{
    auto* edit = Named(new QLineEdit(parent), name);
    edit->setMinimumWidth(160); // room for a path's last folder even in the smallest window
    // The label's name is the edit's name plus "Label", so "eSource" gives "eSourceLabel". As the
    // buddy, the edit takes the focus when the label's access key is pressed.
    labelOut = Named(new QLabel(label, parent), (QByteArray(name) + "Label").constData());
    labelOut->setBuddy(edit);
    labelOut->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return edit;
}

// One row of the action panel: label, the box that takes the spare width, then its buttons.
void LayOutRow(QWidget* panel, QLabel* label, QLineEdit* edit,
               std::initializer_list<QWidget*> buttons, int top)
{
    // The row layout is installed on the panel itself, so each panel holds exactly one row.
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(6, top, 8, 2);
    row->setSpacing(4);
    row->addWidget(label);
    // Only the edit box has a stretch factor, so the buttons keep their widths and the edit takes
    // all spare width.
    row->addWidget(edit, 1);
    for (QWidget* button : buttons)
        row->addWidget(button);
}

// The width a button needs to show caption whole: its text and the style's margins and frame.
int ButtonWidth(const QWidget* button, const QString& caption)
{
    QString text = caption;
    text.remove(u'&');
    const QStyle* style = button->style();
    // The padding is twice the button margin plus twice the frame width. With text 30 px wide, a
    // margin of 6 and a frame of 2, the result is 30 + 12 + 4 + 4 = 50.
    const int padding = 2 * style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button) +
                        2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
    return button->fontMetrics().horizontalAdvance(text) + padding + 4;
}
} // namespace

QString TkxFrmMain::SourceHint()
{
    return tr("Choose or drag & drop source folder or file(s)");
}

QString TkxFrmMain::TargetHint()
{
    return tr("Choose or drag & drop target folder");
}

QString TkxFrmMain::ViewerHint()
{
    return tr("Drag & drop file(s) here and click \"Convert\" to convert them");
}

void TkxFrmMain::FitActionPanel()
{
    // The two rows share their columns: each pair of controls one above the other gets the
    // width the wider of them needs, never less than the width it was drawn for.
    const auto widest = [](const QList<int>& widths) {
        return *std::max_element(widths.begin(), widths.end());
    };
    // Both labels get the wider label's width, so the two edit boxes start at the same x.
    const int labels = widest({eSourceLabel->sizeHint().width(), eTargetLabel->sizeHint().width()});
    eSourceLabel->setFixedWidth(labels);
    eTargetLabel->setFixedWidth(labels);
    const auto pair = [&](QWidget* upper, QWidget* lower, const QList<int>& needs) {
        const int width = widest(needs);
        upper->setFixedWidth(width);
        lower->setFixedWidth(width);
    };
    // Every list holds a floor (38 or 76) and the width of each caption the lower button is
    // measured for. For bSearchConvert and bCreate, that includes aStop's and aPause's captions,
    // so those captions fit without the button changing size.
    pair(bSource, bTarget,
         {38, ButtonWidth(bSource, bSource->text()), ButtonWidth(bTarget, bTarget->text())});
    pair(bSourceFile, bView,
         {38, ButtonWidth(bSourceFile, bSourceFile->text()), ButtonWidth(bView, aView->text())});
    pair(cSubdir, bSearchConvert,
         {76, cSubdir->sizeHint().width(), ButtonWidth(bSearchConvert, aSearchConvert->text()),
          ButtonWidth(bSearchConvert, aStop->text())});
    pair(bSearch, bCreate,
         {76, ButtonWidth(bSearch, aSearch->text()), ButtonWidth(bCreate, aConvert->text()),
          ButtonWidth(bCreate, aPause->text())});

    // All tool buttons that carry an action get one shared width: the widest size hint, and at
    // least 101. Separators have no default action, so they keep their 8 px.
    int tools = 101;
    for (QToolButton* tool : ToolBar->findChildren<QToolButton*>())
        if (tool->defaultAction())
            tools = std::max(tools, tool->sizeHint().width());
    for (QToolButton* tool : ToolBar->findChildren<QToolButton*>())
        if (tool->defaultAction())
            tool->setFixedWidth(tools);
    if (lViewer) {
        // A row is at least 18 px tall, or the font height plus 4. With a 16 px font, rows are 20
        // px, and a 24 px header gives a minimum list height of 24 + 100 = 124.
        const int rowHeight = std::max(18, lViewer->fontMetrics().height() + 4);
        lViewer->verticalHeader()->setDefaultSectionSize(rowHeight);
        lViewer->setMinimumHeight(lViewer->horizontalHeader()->sizeHint().height() + 5 * rowHeight);
    }
    // Never smaller than the controls need, nor so small that the list is a slit.
    if (QLayout* whole = layout()) {
        // The old minimum is cleared first so the layout computes its minimum afresh rather than
        // reporting the size already imposed on it.
        setMinimumSize(0, 0);
        whole->activate();
        setMinimumSize(whole->minimumSize().expandedTo(QSize(560, 320)));
    }
}

void TkxFrmMain::changeEvent(QEvent* event)
{
    TkxFrmBase::changeEvent(event);
    // A font or style change alters every measured width, so the panel is fitted again.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        FitActionPanel();
}

TkxFrmMain::TkxFrmMain(QWidget* parent) : TkxFrmBase(parent)
{
    setObjectName(QStringLiteral("FrmMain"));
    setWindowIcon(KxImages::ProgramIcon());
    Model = new TkxResultModel(this);
    // The report queue is kept so FormDestroy can detach it before the window goes away.
    Reports = Model->Queue();
    Model->OnFinished = [this] { OnFinish(); };
    DaemonTimer.setSingleShot(true);
    // The timer only restarts an unattended run when the user has not stopped one, no close is
    // waiting, and nothing is running.
    connect(&DaemonTimer, &QTimer::timeout, this, [this] {
        Guarded([this] {
            if (!StoppedByUser && !CloseWhenEnded && RunState() == TRunState::Idle)
                AutoRun();
        });
    });

    // Actions come first because the tool bar and the panel buttons take them when they are
    // created.
    CreateActions();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    CreateToolBar();
    layout->addWidget(ToolBar);
    CreateActionPanel();
    layout->addWidget(pAction);
    pSpacer = MakePanel("pSpacer", this, false);
    pSpacer->setFixedHeight(2);
    layout->addWidget(pSpacer);
    CreateViewer();
    // The viewer gets stretch 1, so all spare height goes to the list.
    layout->addWidget(pViewer, 1);
    // The list menu attaches to lViewer, so it must follow CreateViewer; the status then reads
    // counts from Model.
    CreateListMenu();
    CreateStatus();
    layout->addWidget(Status);
    // Fits again now that the tool bar and the list exist; the call inside CreateActionPanel ran
    // before the list was made.
    FitActionPanel();
    // The project is bound and loaded before the saved window state is restored.
    FormCreate();
    RestoreWindowState();
}

TkxFrmMain::~TkxFrmMain()
{
    FormDestroy();
}

QAction* TkxFrmMain::MakeAction(const char* name, const QString& caption, const QString& hint,
                                int image)
{
    auto* action = Named(new QAction(caption, this), name);
    if (!hint.isEmpty())
        action->setToolTip(hint);
    // A negative image index leaves the action without an icon.
    if (image >= 0)
        action->setIcon(KxImages::Icon(image));
    // Tool bar buttons take their caption from the icon text; keeping the "&" keeps the key.
    action->setIconText(caption);
    return action;
}

void TkxFrmMain::CreateActions()
{
    aConvert = MakeAction("aConvert", tr("&Convert"), tr("Convert the file(s) instantly"));
    aStop = MakeAction("aStop", tr("Sto&p"), QString());
    aOpen = MakeAction("aOpen", tr("&Open"), tr("Open a batch project"), KxImages::Open);
    aNew = MakeAction("aNew", tr("&New"), tr("New a batch project"), KxImages::New);
    aConfig = MakeAction("aConfig", tr("Config"), tr("Config the options of the batch project"),
                         KxImages::Config);
    aSave = MakeAction("aSave", tr("Sa&ve"), tr("Save the batch project"), KxImages::Save);
    aSaveAs = MakeAction("aSaveAs", tr("Save &As"), tr("Save the batch project as ..."),
                         KxImages::SaveAs);
    aUpdate = MakeAction("aUpdate", tr("Check &Update"), QString(), KxImages::Update);
    aHelp = MakeAction("aHelp", tr("&Help"), QString(), KxImages::Help);
    aHomePage = MakeAction("aHomePage", tr("Home"), QString(), KxImages::Home);
    aSupports =
        MakeAction("aSupports", tr("Support"), tr("Send us e-mail for support"), KxImages::Mail);
    aAbout = MakeAction("aAbout", tr("About"), QString(), KxImages::About);
    aSearch = MakeAction("aSearch", tr("Search"), tr("Search files from the source folder"));
    aView = MakeAction("aView", tr("View"), tr("View the convert result"));
    aSearchConvert = MakeAction("aSearchConvert", tr("Start"), QString());
    // Hidden at start; its button keeps its place because of the size policy set in
    // CreateActionPanel.
    aSearchConvert->setVisible(false);
    aPause = MakeAction("aPause", tr("Pause"), QString());

    // Each handler is a member-function pointer called inside Guarded, so every command shares one
    // wrapper.
    const auto bind = [this](QAction* action, void (TkxFrmMain::*handler)()) {
        connect(action, &QAction::triggered, this,
                [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
    };
    bind(aConvert, &TkxFrmMain::aConvertExecute);
    bind(aStop, &TkxFrmMain::aStopExecute);
    bind(aOpen, &TkxFrmMain::aOpenExecute);
    bind(aNew, &TkxFrmMain::aNewExecute);
    bind(aConfig, &TkxFrmMain::aConfigExecute);
    bind(aSave, &TkxFrmMain::aSaveExecute);
    bind(aSaveAs, &TkxFrmMain::aSaveAsExecute);
    bind(aUpdate, &TkxFrmMain::aUpdateExecute);
    bind(aHelp, &TkxFrmMain::aHelpExecute);
    bind(aHomePage, &TkxFrmMain::aHomePageExecute);
    bind(aSupports, &TkxFrmMain::aSupportsExecute);
    bind(aAbout, &TkxFrmMain::aAboutExecute);
    connect(aSearch, &QAction::triggered, this, [this] { Guarded([this] { aSearchExecute(); }); });
    bind(aView, &TkxFrmMain::aViewExecute);
    bind(aSearchConvert, &TkxFrmMain::aSearchConvertExecute);
    bind(aPause, &TkxFrmMain::aPauseExecute);
}

void TkxFrmMain::CreateToolBar()
{
    ToolBar = Named(new QToolBar(this), "ToolBar");
    ToolBar->setIconSize(QSize(16, 16));
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ToolBar->setMovable(false);
    ToolBar->setFloatable(false);
    const auto button = [this](QAction* action, const char* name) {
        auto* tool = Named(new QToolButton(ToolBar), name);
        tool->setDefaultAction(action);
        tool->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        tool->setAutoRaise(true);
        ToolBar->addWidget(tool);
        return tool;
    };
    const auto separator = [this](const char* name) {
        QAction* gap = ToolBar->addSeparator();
        gap->setObjectName(QString::fromLatin1(name));
        if (QWidget* line = ToolBar->widgetForAction(gap)) {
            line->setObjectName(QString::fromLatin1(name));
            // A fixed 8 px keeps separators narrow; they are skipped when the common tool width is
            // set because they carry no action.
            line->setFixedWidth(8);
        }
    };
    tbOpen = button(aOpen, "tbOpen");
    // The recent-projects menu hangs off the Open button's arrow and is rebuilt by pm2Popup each
    // time it opens.
    pm2 = Named(new QMenu(this), "pm2");
    tbOpen->setMenu(pm2);
    // The main part of the button runs aOpen; only the arrow opens the menu.
    tbOpen->setPopupMode(QToolButton::MenuButtonPopup);
    connect(pm2, &QMenu::aboutToShow, this, [this] { Guarded([this] { pm2Popup(); }); });
    tbNew = button(aNew, "tbNew");
    tbConfig = button(aConfig, "tbConfig");
    tbSave = button(aSave, "tbSave");
    tbSaveAs = button(aSaveAs, "tbSaveAs");
    separator("tb1");
    tbUpdate = button(aUpdate, "tbUpdate");
    separator("tb2");
    tbHelp = button(aHelp, "tbHelp");
    tbHomePage = button(aHomePage, "tbHomePage");
    tbSupports = button(aSupports, "tbSupports");
    tbAbout = button(aAbout, "tbAbout");
}

void TkxFrmMain::CreateActionPanel()
{
    pAction = MakePanel("pAction", this, true);
    pAction->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* rows = new QVBoxLayout(pAction);
    const int edge = pAction->frameWidth();
    // Margins equal to the frame width keep the rows inside the sunken border.
    rows->setContentsMargins(edge, edge, edge, edge);
    rows->setSpacing(0);

    pSource = MakePanel("pSource", pAction, false);
    pSource->setToolTip(SourceHint());
    eSource = MakeLabelledEdit("eSource", tr("&Source"), pSource, eSourceLabel);
    eSource->setPlaceholderText(tr("A folder and a mask (/talks/*.ppt), a file, or an http:// "
                                   "address"));
    bSource = Named(new QPushButton(tr("Folder"), pSource), "bSource");
    bSource->setToolTip(tr("Choose a folder and click \"Search\" to list files"));
    bSourceFile = Named(new QPushButton(tr("Files"), pSource), "bSourceFile");
    bSourceFile->setToolTip(tr("Choose file(s) and click \"Convert\" to convert them"));
    cSubdir = Named(new QCheckBox(tr("Su&b folders"), pSource), "cSubdir");
    // Right-to-left direction puts the box to the right of its caption, next to the Search button.
    cSubdir->setLayoutDirection(Qt::RightToLeft);
    bSearch = Named(new TkxActionButton(pSource), "bSearch");
    bSearch->SetAction(aSearch);
    // The source row has a 10 px top margin and the target row 6 px, which sets the gap above each
    // row.
    LayOutRow(pSource, eSourceLabel, eSource, {bSource, bSourceFile, cSubdir, bSearch}, 10);
    rows->addWidget(pSource);

    pTarget = MakePanel("pTarget", pAction, false);
    pTarget->setToolTip(TargetHint());
    eTarget = MakeLabelledEdit("eTarget", tr("&Target"), pTarget, eTargetLabel);
    eTarget->setPlaceholderText(tr("The folder that receives the converted files (/talks/out/)"));
    bTarget = Named(new QPushButton(tr("Folder"), pTarget), "bTarget");
    bTarget->setToolTip(tr("Choose a target folder to save the converted file(s)"));
    bView = Named(new TkxActionButton(pTarget), "bView");
    bView->SetAction(aView);
    bSearchConvert = Named(new TkxActionButton(pTarget), "bSearchConvert");
    bSearchConvert->SetAction(aSearchConvert);
    // Hidden while idle, it keeps its place, so nothing moves when a run starts.
    QSizePolicy keepPlace = bSearchConvert->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    bSearchConvert->setSizePolicy(keepPlace);
    bCreate = Named(new TkxActionButton(pTarget), "bCreate");
    bCreate->SetAction(aConvert);
    LayOutRow(pTarget, eTargetLabel, eTarget, {bTarget, bView, bSearchConvert, bCreate}, 6);
    // The tab order differs from the visual order: Target, Folder, Start, Convert, then View.
    setTabOrder(eTarget, bTarget);
    setTabOrder(bTarget, bSearchConvert);
    setTabOrder(bSearchConvert, bCreate);
    setTabOrder(bCreate, bView);
    rows->addWidget(pTarget);

    pOthers = MakePanel("pOthers", pAction, false);
    rows->addWidget(pOthers, 1);
    FitActionPanel();

    connect(bSource, &QPushButton::clicked, this, [this] { Guarded([this] { bSourceClick(); }); });
    connect(bSourceFile, &QPushButton::clicked, this,
            [this] { Guarded([this] { bSourceFileClick(); }); });
    connect(bTarget, &QPushButton::clicked, this, [this] { Guarded([this] { bTargetClick(); }); });
    // Both edits accept drops, and their drag, drop and double-click events go through
    // eventFilter.
    for (QLineEdit* edit : {eSource, eTarget}) {
        edit->setAcceptDrops(true);
        edit->installEventFilter(this);
    }
}

void TkxFrmMain::CreateViewer()
{
    pViewer = MakePanel("pViewer", this, true);
    auto* inner = new QVBoxLayout(pViewer);
    const int edge = pViewer->frameWidth();
    inner->setContentsMargins(edge, edge, edge, edge);
    lViewer = Named(new QTableView(pViewer), "lViewer");
    lViewer->setModel(Model);
    lViewer->setFrameShape(QFrame::NoFrame);
    lViewer->setToolTip(ViewerHint());
    lViewer->setSelectionBehavior(QAbstractItemView::SelectRows);
    lViewer->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lViewer->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lViewer->setShowGrid(false);
    lViewer->setWordWrap(false);
    lViewer->setIconSize(QSize(16, 16));
    lViewer->verticalHeader()->hide();
    lViewer->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    lViewer->verticalHeader()->setDefaultSectionSize(18);
    lViewer->setTextElideMode(Qt::ElideMiddle); // a path's file name is its telling end
    QHeaderView* header = lViewer->horizontalHeader();
    header->setHighlightSections(false);
    // The state column keeps its width; the result takes whatever the file names leave.
    header->setMinimumSectionSize(30);
    header->setSectionResizeMode(TkxResultModel::StateColumn, QHeaderView::Fixed);
    header->resizeSection(TkxResultModel::StateColumn, 30);
    // The file name column starts at 370 px; the last column stretches over the rest.
    header->resizeSection(TkxResultModel::FileNameColumn, 370);
    header->setStretchLastSection(true);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lViewer->setAcceptDrops(true);
    // A table view's drag events reach its viewport, so the filter is installed there and mapped
    // back to lViewer in eventFilter.
    lViewer->viewport()->setAcceptDrops(true);
    lViewer->viewport()->installEventFilter(this);
    inner->addWidget(lViewer);
}

void TkxFrmMain::CreateListMenu()
{
    pm1 = Named(new QMenu(this), "pm1");
    const auto entry = [this](const char* name, const QString& caption,
                              void (TkxFrmMain::*handler)()) {
        QAction* action = Named(pm1->addAction(caption), name);
        connect(action, &QAction::triggered, this,
                [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
        return action;
    };
    BrowseFiles1 = entry("BrowseFiles1", tr("Browse Files"), &TkxFrmMain::bSourceFileClick);
    pm1->addSeparator()->setObjectName(QStringLiteral("N1"));
    ViewSource1 = entry("ViewSource1", tr("View  Source"), &TkxFrmMain::ViewSource1Click);
    OpenSource1 = entry("OpenSource1", tr("Open Source"), &TkxFrmMain::OpenSource1Click);
    pm1->addSeparator()->setObjectName(QStringLiteral("N2"));
    ViewOutput1 = entry("ViewOutput1", tr("View  Output"), &TkxFrmMain::aViewExecute);
    pm1->addSeparator()->setObjectName(QStringLiteral("N3"));
    ExportList1 = entry("ExportList1", tr("Export the List"), &TkxFrmMain::ExportList1Click);
    lViewer->setContextMenuPolicy(Qt::CustomContextMenu);
    // pm1Popup runs before the menu opens; the menu then opens at the click point mapped from
    // viewport to screen coordinates.
    connect(lViewer, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        Guarded([this] { pm1Popup(); });
        pm1->popup(lViewer->viewport()->mapToGlobal(at));
    });
}

void TkxFrmMain::CreateStatus()
{
    Status = new TkxRunStatus(this);
    // The status bar reads its figures from the model each time it refreshes.
    Status->Figures = [this] {
        TkxRunFigures figures;
        figures.Files = Model->rowCount();
        figures.Done = Model->DoneCount();
        figures.Failed = Model->FailedCount();
        figures.Skipped = Model->SkippedCount();
        figures.SearchDone = Model->SearchDone();
        return figures;
    };
    Model->OnScanDone = [this] { Status->Refresh(); };
    FailedRows = new QSortFilterProxyModel(this);
    // The proxy keeps rows whose state column StateRole value matches the number of
    // TkxNode::Failure.
    FailedRows->setFilterKeyColumn(TkxResultModel::StateColumn);
    FailedRows->setFilterRole(TkxResultModel::StateRole);
    FailedRows->setFilterFixedString(QString::number(TkxNode::Failure));
    connect(Status->aShowFailed, &QAction::toggled, this,
            [this](bool only) { Guarded([this, only] { ShowOnlyFailed(only); }); });
    connect(Status->aOpenTarget, &QAction::triggered, this,
            [this] { Guarded([this] { aViewExecute(); }); });
}

void TkxFrmMain::ShowOnlyFailed(bool only)
{
    // Switching to the same model again does nothing.
    QAbstractItemModel* wanted = only ? static_cast<QAbstractItemModel*>(FailedRows) : Model;
    if (lViewer->model() == wanted)
        return;
    // The filter follows the list only while it is shown: filtering every row a search or a
    // run reports, for a view nobody looks at, would cost the window its pace.
    if (only)
        FailedRows->setSourceModel(Model);
    // A new model gives the header new sections: the widths the user set stay.
    QHeaderView* header = lViewer->horizontalHeader();
    const int fileNames = header->sectionSize(TkxResultModel::FileNameColumn);
    lViewer->setModel(wanted);
    // The state column is fixed again at 30 px, as in CreateViewer, and the file name width saved
    // above is put back.
    header->setSectionResizeMode(TkxResultModel::StateColumn, QHeaderView::Fixed);
    header->resizeSection(TkxResultModel::StateColumn, 30);
    header->resizeSection(TkxResultModel::FileNameColumn, fileNames);
    // After switching back, the proxy is detached so it stops following the model's changes.
    if (!only)
        FailedRows->setSourceModel(nullptr);
}

int TkxFrmMain::ListRow(const QModelIndex& index) const
{
    // A row in the failed-only view is mapped to the model's row; for example, failed row 0 may be
    // model row 7.
    if (index.model() == FailedRows)
        return FailedRows->mapToSource(index).row();
    return index.row();
}

void TkxFrmMain::FormCreate()
{
    // Binding comes first, so the start-up project is loaded with the three controls already
    // registered.
    BindControls();
    Project->LoadStartupProject();
    UpdateTitle();
}

void TkxFrmMain::FormDestroy()
{
    SaveWindowState();
    // Nothing a worker reports from here on may reach a window that is going away.
    Reports->Detach();
    // The order matters: the timer is stopped so it cannot start a run, WaitForRunEnd returns, and
    // only then are Run and Batch reset and the project's controls released.
    DaemonTimer.stop();
    WaitForRunEnd();
    Run.reset();
    Batch.reset();
    if (Project)
        Project->ReleaseControls();
}

void TkxFrmMain::BindControls()
{
    // Each control is tagged with the Qt property that holds its value: "text" for the edits and
    // "checked" for the box.
    eSource->setProperty("hint", QStringLiteral("text"));
    cSubdir->setProperty("hint", QStringLiteral("checked"));
    eTarget->setProperty("hint", QStringLiteral("text"));
    Project->BindControl(eSource, KxOpt::Source);
    Project->BindControl(cSubdir, KxOpt::Subdir);
    Project->BindControl(eTarget, KxOpt::Target);
}

void TkxFrmMain::UpdateTitle()
{
    // With no project file the title reads the project title, " - ", then "None".
    const QString file = Project->FileName.isEmpty() ? tr("None") : Project->FileName;
    setWindowTitle(Project->Title + QStringLiteral(" - ") + file);
}

void TkxFrmMain::showEvent(QShowEvent* event)
{
    TkxFrmBase::showEvent(event);
    // Shown makes this happen on the first show only; restores and later shows start nothing.
    if (!Shown) {
        Shown = true;
        // The unattended run starts once the window is on screen and its events flow.
        QTimer::singleShot(0, this, [this] { Guarded([this] { AutoRun(); }); });
    }
}

void TkxFrmMain::closeEvent(QCloseEvent* event)
{
    DaemonTimer.stop();
    // StoppedByUser also stops DaemonTimer from starting another unattended run later.
    StoppedByUser = true;
    if (Running) {
        // The convertors still use the batch: stop them and close once the last has ended.
        CloseWhenEnded = true;
        // While the close waits, Pause and Stop are disabled and the close event is ignored, so
        // the window stays open.
        aPause->setEnabled(false);
        aStop->setEnabled(false);
        if (Run)
            Run->RequestStop();
        event->ignore();
        return;
    }
    event->accept();
}

// ---- project commands and links ----

void TkxFrmMain::aOpenExecute()
{
    Project->OpenProject(false);
    UpdateTitle();
}

void TkxFrmMain::aNewExecute()
{
    Project->NewProject();
    UpdateTitle();
}

void TkxFrmMain::aSaveExecute()
{
    Project->SaveProject();
    UpdateTitle();
}

void TkxFrmMain::aSaveAsExecute()
{
    Project->SaveProjectAs();
    UpdateTitle();
}

void TkxFrmMain::aConfigExecute()
{
    // The config dialog is created once, owned by this window, and reused. ShowModal returns after
    // the dialog is hidden, and the title is refreshed then.
    if (!FrmCfg)
        FrmCfg = new TkxFrmCfg(this);
    FrmCfg->ShowModal();
    UpdateTitle();
}

void TkxFrmMain::pm2Popup()
{
    // The menu is rebuilt from the recent-file list each time it opens. Paths that are no longer
    // files stay listed but are disabled.
    pm2->clear();
    for (const QString& file : Project->RecentFiles.AllLines()) {
        // The caption is the path itself: an "&" in it must not become an access key.
        QString caption = file;
        // For example, "a&b.prj" becomes "a&&b.prj", which the menu draws as "a&b.prj".
        caption.replace(u'&', QStringLiteral("&&"));
        QAction* entry = pm2->addAction(caption);
        entry->setEnabled(QFileInfo(file).isFile());
        // The path is captured by value, so each entry opens its own file after the loop ends.
        connect(entry, &QAction::triggered, this,
                [this, file] { Guarded([this, file] { RecentProjectClick(file); }); });
    }
}

void TkxFrmMain::RecentProjectClick(const QString& fileName)
{
    // This is the same path a drop of one project file takes: set the file name, then open with
    // true.
    Project->FileName = fileName;
    Project->OpenProject(true);
    UpdateTitle();
}

void TkxFrmMain::aUpdateExecute()
{
    Info->OpenLink(QStringLiteral("download"), QString(), QString());
}

void TkxFrmMain::aHomePageExecute()
{
    Info->OpenLink(QString(), QString(), QString());
}

void TkxFrmMain::aSupportsExecute()
{
    Info->OpenLink(QStringLiteral("supports"), QString(), QString());
}

void TkxFrmMain::aHelpExecute()
{
    Info->OpenLink(QStringLiteral("h"), QString(), QString());
    // Help also adds 1 to the "H" counter; the Config dialog's Help button does not.
    Info->AddToCounter(QStringLiteral("H"), 1);
}

void TkxFrmMain::aAboutExecute()
{
    // With no about box set, the command does nothing.
    if (AboutBox)
        AboutBox->ShowAbout();
}

// ---- dropped files ----

bool TkxFrmMain::eventFilter(QObject* watched, QEvent* event)
{
    QWidget* control = nullptr;
    // Events from the list's viewport are treated as the list's own; any other object falls
    // through to the base filter.
    if (watched == eSource || watched == eTarget)
        control = static_cast<QWidget*>(watched);
    else if (watched == lViewer->viewport())
        control = lViewer;
    if (!control)
        return TkxFrmBase::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonDblClick:
        // A double-click on the source edit opens the file chooser and one on the target edit
        // opens the folder chooser. On the list it returns false, so the view handles it as usual.
        if (control == eSource)
            Guarded([this] { bSourceFileClick(); });
        else if (control == eTarget)
            Guarded([this] { bTargetClick(); });
        else
            return false;
        return true;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        // Only drags that carry URLs are accepted; any other drag is left to the control.
        if (!drag->mimeData()->hasUrls())
            return false;
        drag->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (!drop->mimeData()->hasUrls())
            return false;
        QStringList names;
        // Only local files are kept. A drop of nothing but web addresses is still accepted, but
        // DropFiles then returns at once.
        for (const QUrl& url : drop->mimeData()->urls())
            if (url.isLocalFile())
                names.append(url.toLocalFile());
        drop->acceptProposedAction();
        Guarded([this, control, &names] { DropFiles(control, names); });
        return true;
    }
    default:
        return TkxFrmBase::eventFilter(watched, event);
    }
}

void TkxFrmMain::DropFiles(QWidget* control, const QStringList& names)
{
    if (names.isEmpty())
        return;
    // One dropped project file opens the project, whichever control it was dropped on.
    if (names.size() == 1 && Project->IsProjectFile(names.first())) {
        Project->FileName = names.first();
        Project->OpenProject(true);
        UpdateTitle();
        return;
    }
    // On an edit box only the first name is used. Its folder part is offered to SetDefaultTarget,
    // so dropping "/talks/a.ppt" sets the text to that path and passes the "/talks" folder.
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->setText(names.first());
        SetDefaultTarget(KxPaths::ExtractFilePath(names.first()));
        return;
    }
    // A drop on the list starts a new batch and adds every dropped file in drop order.
    NewBatch();
    for (const QString& name : names)
        AddSourceFile(name);
}
