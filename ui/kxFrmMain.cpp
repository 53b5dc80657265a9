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
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

using KxGuard::Guarded;

namespace {
const QString SourceHint = QStringLiteral("Choose or drag & drop source folder or file(s)");
const QString TargetHint = QStringLiteral("Choose or drag & drop target folder");
const QString ViewerHint =
    QStringLiteral("Drag & drop file(s) here and click \"Convert\" to convert them");

QFrame* MakePanel(const char* name, QWidget* parent, bool sunken)
{
    auto* panel = new QFrame(parent);
    panel->setObjectName(QString::fromLatin1(name));
    if (sunken)
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    return panel;
}

template <class W> W* Named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// A labelled edit box: the label sits to the left of the box with a gap of 4 pixels.
QLineEdit* MakeLabelledEdit(const char* name, const QString& label, const QRect& place,
                            QWidget* parent, QLabel*& labelOut)
{
    auto* edit = Named(new QLineEdit(parent), name);
    edit->setGeometry(place);
    labelOut = Named(new QLabel(label, parent), (QByteArray(name) + "Label").constData());
    labelOut->setBuddy(edit);
    labelOut->adjustSize();
    const int width = labelOut->sizeHint().width();
    labelOut->setGeometry(place.left() - 4 - width, place.top(), width, place.height());
    labelOut->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return edit;
}
} // namespace

TkxFrmMain::TkxFrmMain(QWidget* parent) : TkxFrmBase(parent)
{
    setObjectName(QStringLiteral("FrmMain"));
    setWindowIcon(KxImages::ProgramIcon());
    Model = new TkxResultModel(this);
    Reports = Model->Queue();
    Model->OnFinished = [this] { OnFinish(); };
    DaemonTimer.setSingleShot(true);
    connect(&DaemonTimer, &QTimer::timeout, this, [this] {
        Guarded([this] {
            if (!StoppedByUser && !CloseWhenEnded && RunState() == TRunState::Idle)
                AutoRun();
        });
    });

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
    layout->addWidget(pViewer, 1);
    CreateListMenu();
    FormCreate();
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
    if (image >= 0)
        action->setIcon(KxImages::Icon(image));
    // Tool bar buttons take their caption from the icon text; keeping the "&" keeps the key.
    action->setIconText(caption);
    return action;
}

void TkxFrmMain::CreateActions()
{
    aConvert = MakeAction("aConvert", QStringLiteral("&Convert"),
                          QStringLiteral("Convert the file(s) instantly"));
    aStop = MakeAction("aStop", QStringLiteral("Sto&p"), QString());
    aOpen = MakeAction("aOpen", QStringLiteral("&Open"), QStringLiteral("Open a batch project"),
                       KxImages::Open);
    aNew = MakeAction("aNew", QStringLiteral("&New"), QStringLiteral("New a batch project"),
                      KxImages::New);
    aConfig =
        MakeAction("aConfig", QStringLiteral("Config"),
                   QStringLiteral("Config the options of the batch project"), KxImages::Config);
    aSave = MakeAction("aSave", QStringLiteral("Sa&ve"), QStringLiteral("Save the batch project"),
                       KxImages::Save);
    aSaveAs = MakeAction("aSaveAs", QStringLiteral("Save &As"),
                         QStringLiteral("Save the batch project as ..."), KxImages::SaveAs);
    aUpdate = MakeAction("aUpdate", QStringLiteral("Check &Update"), QString(), KxImages::Update);
    aHelp = MakeAction("aHelp", QStringLiteral("&Help"), QString(), KxImages::Help);
    aHomePage = MakeAction("aHomePage", QStringLiteral("Home"), QString(), KxImages::Home);
    aSupports = MakeAction("aSupports", QStringLiteral("Support"),
                           QStringLiteral("Send us e-mail for support"), KxImages::Mail);
    aAbout = MakeAction("aAbout", QStringLiteral("About"), QString(), KxImages::About);
    aSearch = MakeAction("aSearch", QStringLiteral("Search"),
                         QStringLiteral("Search files from the source folder"));
    aView = MakeAction("aView", QStringLiteral("View"), QStringLiteral("View the convert result"));
    aSearchConvert = MakeAction("aSearchConvert", QStringLiteral("Start"), QString());
    aSearchConvert->setVisible(false);
    aPause = MakeAction("aPause", QStringLiteral("Pause"), QString());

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
        tool->setFixedWidth(101);
        ToolBar->addWidget(tool);
        return tool;
    };
    const auto separator = [this](const char* name) {
        QAction* gap = ToolBar->addSeparator();
        gap->setObjectName(QString::fromLatin1(name));
        if (QWidget* line = ToolBar->widgetForAction(gap)) {
            line->setObjectName(QString::fromLatin1(name));
            line->setFixedWidth(8);
        }
    };
    tbOpen = button(aOpen, "tbOpen");
    pm2 = Named(new QMenu(this), "pm2");
    tbOpen->setMenu(pm2);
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
    pAction->setFixedHeight(70);
    auto* rows = new QVBoxLayout(pAction);
    rows->setContentsMargins(pAction->frameWidth(), pAction->frameWidth(), pAction->frameWidth(),
                             pAction->frameWidth());
    rows->setSpacing(0);

    pSource = MakePanel("pSource", pAction, false);
    pSource->setFixedHeight(32);
    pSource->setToolTip(SourceHint);
    eSource = MakeLabelledEdit("eSource", QStringLiteral("&Source"), QRect(50, 10, 500, 21),
                               pSource, eSourceLabel);
    bSource = Named(new QPushButton(QStringLiteral("Folder"), pSource), "bSource");
    bSource->setGeometry(550, 10, 38, 21);
    bSource->setToolTip(QStringLiteral("Choose a folder and click \"Search\" to list files"));
    bSourceFile = Named(new QPushButton(QStringLiteral("Files"), pSource), "bSourceFile");
    bSourceFile->setGeometry(588, 10, 38, 21);
    bSourceFile->setToolTip(QStringLiteral("Choose file(s) and click \"Convert\" to convert them"));
    cSubdir = Named(new QCheckBox(QStringLiteral("Su&b folders"), pSource), "cSubdir");
    cSubdir->setLayoutDirection(Qt::RightToLeft);
    // The box keeps its right edge. A face wider than the one it was laid out for takes room
    // from the gap after "Files", then a condensed cut, rather than cutting the caption.
    constexpr int SubdirRight = 706, SubdirRoom = 78;
    if (cSubdir->sizeHint().width() > SubdirRoom) {
        QFont condensed = cSubdir->font();
        condensed.setStretch(QFont::SemiCondensed);
        cSubdir->setFont(condensed);
    }
    const int subdirWidth = std::clamp(cSubdir->sizeHint().width(), 72, SubdirRoom);
    cSubdir->setGeometry(SubdirRight - subdirWidth, 12, subdirWidth, 17);
    bSearch = Named(new TkxActionButton(pSource), "bSearch");
    bSearch->setGeometry(710, 10, 76, 21);
    bSearch->SetAction(aSearch);
    rows->addWidget(pSource);

    pTarget = MakePanel("pTarget", pAction, false);
    pTarget->setFixedHeight(30);
    pTarget->setToolTip(TargetHint);
    eTarget = MakeLabelledEdit("eTarget", QStringLiteral("&Target"), QRect(50, 6, 500, 21), pTarget,
                               eTargetLabel);
    bTarget = Named(new QPushButton(QStringLiteral("Folder"), pTarget), "bTarget");
    bTarget->setGeometry(550, 6, 38, 21);
    bTarget->setToolTip(QStringLiteral("Choose a target folder to save the converted file(s)"));
    bView = Named(new TkxActionButton(pTarget), "bView");
    bView->setGeometry(588, 6, 38, 21);
    bView->SetAction(aView);
    bSearchConvert = Named(new TkxActionButton(pTarget), "bSearchConvert");
    bSearchConvert->setGeometry(630, 6, 76, 21);
    bSearchConvert->SetAction(aSearchConvert);
    bCreate = Named(new TkxActionButton(pTarget), "bCreate");
    bCreate->setGeometry(710, 6, 76, 21);
    bCreate->SetAction(aConvert);
    setTabOrder(eTarget, bTarget);
    setTabOrder(bTarget, bSearchConvert);
    setTabOrder(bSearchConvert, bCreate);
    setTabOrder(bCreate, bView);
    rows->addWidget(pTarget);

    pOthers = MakePanel("pOthers", pAction, false);
    rows->addWidget(pOthers, 1);

    connect(bSource, &QPushButton::clicked, this, [this] { Guarded([this] { bSourceClick(); }); });
    connect(bSourceFile, &QPushButton::clicked, this,
            [this] { Guarded([this] { bSourceFileClick(); }); });
    connect(bTarget, &QPushButton::clicked, this, [this] { Guarded([this] { bTargetClick(); }); });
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
    lViewer->setToolTip(ViewerHint);
    lViewer->setSelectionBehavior(QAbstractItemView::SelectRows);
    lViewer->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lViewer->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lViewer->setShowGrid(false);
    lViewer->setWordWrap(false);
    lViewer->setIconSize(QSize(16, 16));
    lViewer->verticalHeader()->hide();
    lViewer->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    lViewer->verticalHeader()->setDefaultSectionSize(18);
    QHeaderView* header = lViewer->horizontalHeader();
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    header->setSectionResizeMode(TkxResultModel::StateColumn, QHeaderView::Fixed);
    header->resizeSection(TkxResultModel::StateColumn, 30);
    header->resizeSection(TkxResultModel::FileNameColumn, 370);
    header->resizeSection(TkxResultModel::ResultColumn, 370);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lViewer->setAcceptDrops(true);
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
    BrowseFiles1 =
        entry("BrowseFiles1", QStringLiteral("Browse Files"), &TkxFrmMain::bSourceFileClick);
    pm1->addSeparator()->setObjectName(QStringLiteral("N1"));
    ViewSource1 =
        entry("ViewSource1", QStringLiteral("View  Source"), &TkxFrmMain::ViewSource1Click);
    OpenSource1 =
        entry("OpenSource1", QStringLiteral("Open Source"), &TkxFrmMain::OpenSource1Click);
    pm1->addSeparator()->setObjectName(QStringLiteral("N2"));
    ViewOutput1 = entry("ViewOutput1", QStringLiteral("View  Output"), &TkxFrmMain::aViewExecute);
    pm1->addSeparator()->setObjectName(QStringLiteral("N3"));
    ExportList1 =
        entry("ExportList1", QStringLiteral("Export the List"), &TkxFrmMain::ExportList1Click);
    lViewer->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lViewer, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        Guarded([this] { pm1Popup(); });
        pm1->popup(lViewer->viewport()->mapToGlobal(at));
    });
}

void TkxFrmMain::FormCreate()
{
    BindControls();
    Project->LoadStartupProject();
    UpdateTitle();
}

void TkxFrmMain::FormDestroy()
{
    // Nothing a worker reports from here on may reach a window that is going away.
    Reports->Detach();
    DaemonTimer.stop();
    WaitForChainEnd();
    Convertor.reset();
    RunBatch.reset();
    Batch.reset();
    if (Project)
        Project->ReleaseControls();
}

void TkxFrmMain::BindControls()
{
    eSource->setProperty("hint", QStringLiteral("text"));
    cSubdir->setProperty("hint", QStringLiteral("checked"));
    eTarget->setProperty("hint", QStringLiteral("text"));
    Project->BindControl(eSource);
    Project->BindControl(cSubdir);
    Project->BindControl(eTarget);
}

void TkxFrmMain::UpdateTitle()
{
    const QString file = Project->FileName.isEmpty() ? QStringLiteral("None") : Project->FileName;
    setWindowTitle(Project->Title + QStringLiteral(" - ") + file);
}

void TkxFrmMain::showEvent(QShowEvent* event)
{
    TkxFrmBase::showEvent(event);
    if (!Shown) {
        Shown = true;
        // The unattended run starts once the window is on screen and its events flow.
        QTimer::singleShot(0, this, [this] { Guarded([this] { AutoRun(); }); });
    }
}

void TkxFrmMain::closeEvent(QCloseEvent* event)
{
    DaemonTimer.stop();
    StoppedByUser = true;
    if (RunningCount > 0) {
        // The convertors still use the batch: stop them and close once the last has ended.
        CloseWhenEnded = true;
        aPause->setEnabled(false);
        aStop->setEnabled(false);
        if (RunBatch)
            RunBatch->RequestTerminate();
        StopChain();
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
    if (!FrmCfg)
        FrmCfg = new TkxFrmCfg(this);
    FrmCfg->ShowModal();
    UpdateTitle();
}

void TkxFrmMain::pm2Popup()
{
    pm2->clear();
    for (const QString& file : Project->RecentFiles.AllLines()) {
        // The caption is the path itself: an "&" in it must not become an access key.
        QString caption = file;
        caption.replace(u'&', QStringLiteral("&&"));
        QAction* entry = pm2->addAction(caption);
        entry->setEnabled(QFileInfo(file).isFile());
        connect(entry, &QAction::triggered, this,
                [this, file] { Guarded([this, file] { RecentProjectClick(file); }); });
    }
}

void TkxFrmMain::RecentProjectClick(const QString& fileName)
{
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
    Info->AddToCounter(QStringLiteral("H"), 1);
}

void TkxFrmMain::aAboutExecute()
{
    if (AboutBox)
        AboutBox->ShowAbout();
}

// ---- dropped files ----

bool TkxFrmMain::eventFilter(QObject* watched, QEvent* event)
{
    QWidget* control = nullptr;
    if (watched == eSource || watched == eTarget)
        control = static_cast<QWidget*>(watched);
    else if (watched == lViewer->viewport())
        control = lViewer;
    if (!control)
        return TkxFrmBase::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonDblClick:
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
    if (names.size() == 1 && Project->IsProjectFile(names.first())) {
        Project->FileName = names.first();
        Project->OpenProject(true);
        UpdateTitle();
        return;
    }
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->setText(names.first());
        SetDefaultTarget(KxPaths::ExtractFilePath(names.first()));
        return;
    }
    NewBatch();
    for (const QString& name : names)
        AddSourceFile(name);
}
