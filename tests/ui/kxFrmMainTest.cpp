// The main window's controls, project commands, caption, drops, list menu and export.

#include "kxWindowFixture.h"

#include "kxActionButton.h"
#include "kxBatch.h"

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTableView>
#include <QToolButton>

namespace {

// The fixed caption prefix; the checks below append " - " and either the project file or "None".
const QString Title = QStringLiteral("Quade PPT & PPTX Converter");

TEST_F(WindowTest, ControlsCarryTheirCaptionsHintsAndBindings)
{
    TkxFrmMain& w = Window();
    struct ActionCase {
        QAction* Action;
        QString Caption, Hint;
    };
    // Each action's caption, with its "&" access key, and its tool tip. An empty hint means the
    // tip is not checked.
    const ActionCase actions[] = {
        {w.aConvert, "&Convert", "Convert the file(s) instantly"},
        {w.aOpen, "&Open", "Open a batch project"},
        {w.aNew, "&New", "New a batch project"},
        {w.aConfig, "Config", "Config the options of the batch project"},
        {w.aSave, "Sa&ve", "Save the batch project"},
        {w.aSaveAs, "Save &As", "Save the batch project as ..."},
        {w.aSupports, "Support", "Send us e-mail for support"},
        {w.aSearch, "Search", "Search files from the source folder"},
        {w.aView, "View", "View the convert result"},
        {w.aStop, "Sto&p", ""},
        {w.aUpdate, "Check &Update", ""},
        {w.aHelp, "&Help", ""},
        {w.aHomePage, "Home", ""},
        {w.aAbout, "About", ""},
        {w.aSearchConvert, "Start", ""},
        {w.aPause, "Pause", ""},
    };
    for (const ActionCase& c : actions) {
        EXPECT_EQ(c.Action->text(), c.Caption);
        if (!c.Hint.isEmpty()) {
            EXPECT_EQ(c.Action->toolTip(), c.Hint) << c.Caption.toStdString();
        }
    }
    // The Start action stays hidden while idle.
    EXPECT_FALSE(w.aSearchConvert->isVisible());

    // The tool bar in its order, each button showing its action with its access key.
    QStringList order;
    // The tool buttons are read in layout order and compared against the expected captions in that
    // order.
    for (QToolButton* b : {w.tbOpen, w.tbNew, w.tbConfig, w.tbSave, w.tbSaveAs, w.tbUpdate,
                           w.tbHelp, w.tbHomePage, w.tbSupports, w.tbAbout})
        order.append(b->text());
    EXPECT_EQ(order, QStringList({"&Open", "&New", "Config", "Sa&ve", "Save &As", "Check &Update",
                                  "&Help", "Home", "Support", "About"}));
    // The Open button's drop-down is pm2, the recent-project menu that pm2Popup fills.
    EXPECT_EQ(w.tbOpen->menu(), w.pm2);
    EXPECT_FALSE(w.tbSave->icon().isNull());

    EXPECT_EQ(w.eSourceLabel->text(), QStringLiteral("&Source"));
    // The buddy makes the label's access key move the focus to the source box.
    EXPECT_EQ(w.eSourceLabel->buddy(), w.eSource);
    EXPECT_EQ(w.eTargetLabel->text(), QStringLiteral("&Target"));
    EXPECT_EQ(w.cSubdir->text(), QStringLiteral("Su&b folders"));
    EXPECT_EQ(w.bSource->toolTip(),
              QStringLiteral("Choose a folder and click \"Search\" to list files"));
    EXPECT_EQ(w.pSource->toolTip(),
              QStringLiteral("Choose or drag & drop source folder or file(s)"));
    EXPECT_EQ(w.lViewer->toolTip(),
              QStringLiteral("Drag & drop file(s) here and click \"Convert\" to convert them"));
    EXPECT_EQ(w.bCreate->text(), QStringLiteral("&Convert"));
    EXPECT_EQ(w.bSearch->text(), QStringLiteral("Search"));
    EXPECT_FALSE(w.bSearchConvert->isVisible());
    // Each row in the order of its controls from left to right, the buttons at least as wide
    // as they were drawn.
    const auto leftToRight = [](const QList<QWidget*>& row) {
        for (qsizetype i = 1; i < row.size(); ++i)
            EXPECT_LT(row[i - 1]->geometry().right(), row[i]->geometry().left())
                << row[i]->objectName().toStdString();
    };
    leftToRight({w.eSourceLabel, w.eSource, w.bSource, w.bSourceFile, w.cSubdir, w.bSearch});
    leftToRight({w.eTargetLabel, w.eTarget, w.bTarget, w.bView, w.bSearchConvert, w.bCreate});
    EXPECT_GE(w.bSource->width(), 38);
    EXPECT_GE(w.bCreate->width(), 76);
    EXPECT_GE(w.eSource->height(), 21);

    QHeaderView* header = w.lViewer->horizontalHeader();
    EXPECT_EQ(header->sectionSize(0), 30);
    EXPECT_EQ(header->sectionResizeMode(0), QHeaderView::Fixed);
    EXPECT_EQ(header->sectionSize(1), 370);
    // The first two columns take 30 and 370 pixels, so the Result column gets the viewport width
    // minus 400.
    EXPECT_EQ(header->sectionSize(2), w.lViewer->viewport()->width() - 400)
        << "the Result column takes the rest";

    // The bound controls carry their values into the options and back.
    EXPECT_EQ(w.eSource->property("hint").toString(), QStringLiteral("text"));
    // StoreOptions(false) copies the bound controls into the options, and ApplyToControls copies
    // them back, shown here with Target.
    w.eSource->setText(In + QStringLiteral("*.pptx"));
    w.cSubdir->setChecked(true);
    Project->StoreOptions(false);
    EXPECT_EQ(Project->GetSource(), In + QStringLiteral("*.pptx"));
    EXPECT_TRUE(Project->GetSubdir());
    Project->Options.SetValue(KxOpt::Target, Out);
    Project->ApplyToControls();
    EXPECT_EQ(w.eTarget->text(), Out);
}

TEST_F(WindowTest, TheStartupProjectFillsTheBoxesAndNamesTheCaption)
{
    const QString defaultProject = Project->DefaultProjectFile();
    // The default project file is written before the window opens, with CRLF line ends, so
    // start-up loads it into the boxes and names it in the caption.
    KxTest::WriteBytes(
        defaultProject,
        QStringLiteral("Source=%1*.ppt\r\nSubdir=True\r\nTarget=%2\r\n").arg(In, Out).toUtf8());
    TkxFrmMain& w = Window();
    EXPECT_EQ(w.eSource->text(), In + QStringLiteral("*.ppt"));
    EXPECT_TRUE(w.cSubdir->isChecked());
    EXPECT_EQ(w.eTarget->text(), Out);
    EXPECT_EQ(w.windowTitle(), Title + QStringLiteral(" - ") + defaultProject);
}

TEST_F(WindowTest, CaptionFollowsNewOpenAndSave)
{
    TkxFrmMain& w = Window();
    w.eSource->setText(In + QStringLiteral("*.ppt"));
    // New leaves no file name, so the caption ends in " - None".
    w.aNew->trigger();
    EXPECT_EQ(w.windowTitle(), Title + QStringLiteral(" - None"));
    EXPECT_TRUE(w.eSource->text().isEmpty()) << "New empties the bound controls";

    const QString opened =
        ProjectFile(QStringLiteral("a.quade-corvo"), {QStringLiteral("Source=/x/*.pptx")});
    // Answers feeds the open dialog, whose first name filter is the project filter.
    Answers.push_back(QStringList{opened});
    w.aOpen->trigger();
    EXPECT_EQ(w.windowTitle(), Title + QStringLiteral(" - ") + opened);
    EXPECT_EQ(w.eSource->text(), QStringLiteral("/x/*.pptx"));
    EXPECT_EQ(Requests.back().NameFilters.first(),
              QStringLiteral("Quade PPT & PPTX Project (*.quade-corvo)"));

    // Save writes the open file without asking; Save As asks and renames.
    const size_t asked = Requests.size();
    w.eTarget->setText(Out);
    w.aSave->trigger();
    // Save with a known file name asks nothing, so the request count is unchanged, and the file
    // receives the Target line ending in CRLF.
    EXPECT_EQ(Requests.size(), asked);
    EXPECT_TRUE(QString::fromUtf8(KxTest::ReadBytes(opened)).contains("Target=" + Out + "\r\n"));

    const QString renamed = Temp.Path() + QStringLiteral("b.quade-corvo");
    // Save As asks for a name, writes the file there and moves the caption to it.
    Answers.push_back(QStringList{renamed});
    w.aSaveAs->trigger();
    EXPECT_EQ(w.windowTitle(), Title + QStringLiteral(" - ") + renamed);
    EXPECT_TRUE(KxTest::Exists(renamed));

    // A recent entry reopens its project without a dialog.
    w.aNew->trigger();
    // pm2Popup rebuilds the recent list. Each "&" in a path is doubled so the menu shows it
    // literally instead of taking it as an access key.
    w.pm2Popup();
    QStringList entries;
    for (QAction* entry : w.pm2->actions())
        entries.append(entry->text());
    EXPECT_TRUE(entries.contains(QString(opened).replace(u'&', QStringLiteral("&&"))));
    // RecentProjectClick opens the given path directly, without a dialog.
    w.RecentProjectClick(opened);
    EXPECT_EQ(w.windowTitle(), Title + QStringLiteral(" - ") + opened);
}

TEST_F(WindowTest, RecentEntriesOfMissingFilesAreDisabledAndAmpersandsShowAsThemselves)
{
    const QString present = ProjectFile(QStringLiteral("R&D.quade-corvo"), {});
    // Two recent entries are added: one file that exists and one that does not.
    Project->RecentFiles.Add(present);
    Project->RecentFiles.Add(Temp.Path() + QStringLiteral("gone.quade-corvo"));
    TkxFrmMain& w = Window();
    w.pm2Popup();
    // Two popups still give two entries, so the menu is rebuilt each time rather than appended to.
    w.pm2Popup(); // filled afresh, not appended
    const QList<QAction*> entries = w.pm2->actions();
    ASSERT_EQ(entries.size(), 2);
    // Every "&" of the path shows as itself, the temporary folder's too.
    EXPECT_EQ(entries[0]->text(), QString(present).replace(u'&', QStringLiteral("&&")));
    EXPECT_TRUE(entries[0]->isEnabled());
    // The entry for the missing file is disabled.
    EXPECT_FALSE(entries[1]->isEnabled());
}

TEST_F(WindowTest, DroppingOneProjectFileOpensIt)
{
    const QString file = ProjectFile(QStringLiteral("drop.quade-corvo"),
                                     {QStringLiteral("Source=/d/*.ppt"), "Target=" + Out});
    TkxFrmMain& w = Window();
    // A single dropped project file is opened both from the list's viewport and from the target
    // box. New runs before each drop, so any caption change comes from the drop.
    for (QWidget* control :
         {static_cast<QWidget*>(w.lViewer->viewport()), static_cast<QWidget*>(w.eTarget)}) {
        w.aNew->trigger();
        Drop(control, {file});
        EXPECT_EQ(w.windowTitle(), Title + QStringLiteral(" - ") + file);
        EXPECT_EQ(w.eSource->text(), QStringLiteral("/d/*.ppt"));
        EXPECT_EQ(w.eTarget->text(), Out);
        // Opening a project leaves the list empty.
        EXPECT_EQ(w.Model->rowCount(), 0);
    }
}

TEST_F(WindowTest, FilesDroppedOnTheListBecomeItsRowsAndSetAMissingTarget)
{
    const QString a = Source(QStringLiteral("a.pptx")), b = Source(QStringLiteral("b.ppt"));
    const QString p1 = ProjectFile(QStringLiteral("one.quade-corvo"), {});
    const QString p2 = ProjectFile(QStringLiteral("two.quade-corvo"), {});
    TkxFrmMain& w = Window();
    Drop(w.lViewer->viewport(), {a, b});
    EXPECT_EQ(RowNames(), QStringList({a, b}));
    // With no target set, the dropped files set it to their folder.
    EXPECT_EQ(w.eTarget->text(), In);
    ASSERT_TRUE(w.CurrentBatch());
    // Dropped files form a batch whose search is already marked done, since nothing remains to
    // search.
    EXPECT_TRUE(w.CurrentBatch()->SearchDone);

    // Two project files are no project to open: they are two files for a new batch.
    Drop(w.lViewer->viewport(), {p1, p2});
    // Two project files are listed as rows. The caption stays on the default project, so neither
    // file was opened.
    EXPECT_EQ(RowNames(), QStringList({p1, p2}));
    EXPECT_EQ(w.windowTitle(), Title + QStringLiteral(" - ") + Project->DefaultProjectFile());
}

TEST_F(WindowTest, FilesDroppedOnAnEditBoxPutOnlyTheFirstThere)
{
    const QString a = Source(QStringLiteral("x/a.ppt")), b = Source(QStringLiteral("b.ppt")),
                  c = Source(QStringLiteral("c.ppt"));
    TkxFrmMain& w = Window();
    Drop(w.eTarget, {a, b, c});
    // Only the first dropped file goes into the box, and no rows are made.
    EXPECT_EQ(w.eTarget->text(), a);
    Drop(w.eSource, {b, c});
    EXPECT_EQ(w.eSource->text(), b);
    EXPECT_EQ(w.eTarget->text(), a) << "a target that is there stays";
    EXPECT_EQ(w.Model->rowCount(), 0);

    w.eTarget->clear();
    Drop(w.eSource, {a});
    // With the target empty, a file dropped on the source sets the target to that file's folder,
    // here x/.
    EXPECT_EQ(w.eTarget->text(), In + QStringLiteral("x/"));
}

TEST_F(WindowTest, ListMenuEntriesNeedASelectedRowAndOpenItsSourceOrFolder)
{
    const QString a = Source(QStringLiteral("a.ppt")), b = Source(QStringLiteral("sub/b.ppt"));
    TkxFrmMain& w = Window();
    Drop(w.lViewer->viewport(), {a, b});
    ASSERT_TRUE(WaitForRows(2));
    // With no row selected, the two entries that act on a row are disabled and the others stay
    // enabled.
    w.pm1Popup();
    EXPECT_FALSE(w.ViewSource1->isEnabled());
    EXPECT_FALSE(w.OpenSource1->isEnabled());
    EXPECT_TRUE(w.BrowseFiles1->isEnabled());
    EXPECT_TRUE(w.ExportList1->isEnabled());
    EXPECT_TRUE(w.ViewOutput1->isEnabled());
    QStringList captions;
    for (QAction* entry : w.pm1->actions())
        captions.append(entry->isSeparator() ? QStringLiteral("-") : entry->text());
    // Separators appear as "-" in this list. The double spaces in "View  Source" and "View
    // Output" are part of the captions.
    EXPECT_EQ(captions, QStringList({"Browse Files", "-", "View  Source", "Open Source", "-",
                                     "View  Output", "-", "Export the List"}));

    w.lViewer->selectionModel()->select(w.Model->index(1, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    w.pm1Popup();
    EXPECT_TRUE(w.ViewSource1->isEnabled());
    EXPECT_TRUE(w.OpenSource1->isEnabled());
    w.ViewSource1->trigger();
    w.OpenSource1->trigger();
    // ViewSource opens the selected file and OpenSource opens its folder. Shell opens can land in
    // any order, so the lines are sorted first.
    QStringList opened = KxTest::WaitForLines(Opened, 2);
    opened.sort();
    EXPECT_EQ(opened, QStringList({In + QStringLiteral("sub/"), b}));
}

TEST_F(WindowTest, ExportWritesOneExactLogLinePerRow)
{
    TkxFrmMain& w = Window();
    w.NewBatch();
    // Reports are stamped with the model's current Generation so they count as rows of this
    // batch's list.
    const uint64_t generation = w.Model->Generation();
    auto& queue = *w.Model->Queue();
    TkxRowReport row;
    row.Generation = generation;
    const auto post = [&](TkxRowReport::Kind kind, int index, int state, const QString& name,
                          const QString& result) {
        row.ReportKind = kind;
        row.Index = index;
        row.State = state;
        row.FileName = name;
        row.Result = result;
        queue.Post(row);
    };
    // Four rows are added and then three finish, which leaves c.ppt in state 0.
    post(TkxRowReport::Added, 0, 0, QStringLiteral("/in/a.pptx"), {});
    post(TkxRowReport::Added, 1, 0, QStringLiteral("/in/b.ppt"), {});
    post(TkxRowReport::Added, 2, 0, QStringLiteral("/in/c.ppt"), {});
    post(TkxRowReport::Added, 3, 0, QStringLiteral("/in/skipped.ppt"), {});
    post(TkxRowReport::Done, 0, 1, QStringLiteral("/in/a.pptx"), QStringLiteral("/out/a.ppt"));
    post(TkxRowReport::Done, 1, 2, QStringLiteral("/in/b.ppt"),
         QStringLiteral("Not a presentation\nat line 2"));
    post(TkxRowReport::Done, 3, 1, QStringLiteral("/in/skipped.ppt"), QString());

    const QString log = Temp.Path() + QStringLiteral("list.log");
    Answers.push_back(QStringList{log});
    w.ExportList1->trigger();
    EXPECT_EQ(Requests.back().DialogKind, TkxDialogRequest::Save);
    EXPECT_EQ(Requests.back().NameFilters, QStringList{QStringLiteral("Log File (*.log)")});
    EXPECT_EQ(Requests.back().DefaultSuffix, QStringLiteral("log"));
    EXPECT_TRUE(Requests.back().InitialName.isEmpty());
    // Each row gives "[State] => source => result" ending in CRLF, with state 1 as Success, 2 as
    // Failure and 0 as Running. Only the first line of a multi-line result is kept, and an empty
    // result leaves nothing after the last arrow.
    EXPECT_EQ(KxTest::ReadBytes(log), QByteArray("[Success] => /in/a.pptx => /out/a.ppt\r\n"
                                                 "[Failure] => /in/b.ppt => Not a presentation\r\n"
                                                 "[Running] => /in/c.ppt => \r\n"
                                                 "[Success] => /in/skipped.ppt => \r\n"));

    // An empty list gives an empty file, replacing the old one.
    w.NewBatch();
    // SaveList on a new, empty batch writes an empty file over the old one.
    w.SaveList(log);
    EXPECT_TRUE(KxTest::Exists(log));
    EXPECT_TRUE(KxTest::ReadBytes(log).isEmpty());
}

TEST_F(WindowTest, ErrorsEscapingACommandGoToTheErrorReport)
{
    TkxFrmMain& w = Window();
    // A project path inside a folder that cannot be created makes Save fail.
    Project->FileName = QStringLiteral("/proc/no-such-folder/p.quade-corvo");
    const int errors = Counter(QStringLiteral("E"));
    w.aSave->trigger();
    // The failed Save raises counter "E" by one and opens one error report through the shell.
    EXPECT_EQ(Counter(QStringLiteral("E")), errors + 1);
    const QStringList opened = KxTest::WaitForLines(Opened, 1);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].contains(QStringLiteral("/net/?a=err&e="))) << opened[0].toStdString();

    // Any handler that lets an error escape is caught at the event dispatch.
    class Throwing : public QObject {
    public:
        // This handler throws EKxError on a User event. sendEvent delivers it synchronously, and
        // the error is caught during dispatch and counted under "E".
        bool event(QEvent* e) override
        {
            if (e->type() == QEvent::User)
                throw EKxError(QStringLiteral("escaped"));
            return QObject::event(e);
        }
    } target;
    QEvent event(QEvent::User);
    QCoreApplication::sendEvent(&target, &event);
    EXPECT_EQ(Counter(QStringLiteral("E")), errors + 2);
}

TEST_F(WindowTest, LinksOpenThroughTheShellAndHelpIsCounted)
{
    TkxFrmMain& w = Window();
    const int helps = Counter(QStringLiteral("H"));
    // Of these three commands, only Help raises counter "H".
    w.aHelp->trigger();
    w.aUpdate->trigger();
    w.aSupports->trigger();
    EXPECT_EQ(Counter(QStringLiteral("H")), helps + 1);
    // Shell opens are detached processes: their records may land in any order.
    const QStringList opened = KxTest::WaitForLines(Opened, 3);
    ASSERT_EQ(opened.size(), 3);
    const auto any = [&](const std::function<bool(const QString&)>& test) {
        return std::any_of(opened.begin(), opened.end(), test);
    };
    // One open ends in the manual's PDF name, one is the download page and one is a mailto:
    // address.
    EXPECT_TRUE(any([](const QString& l) { return l.endsWith(QStringLiteral("corvo.pdf")); }));
    EXPECT_TRUE(any([](const QString& l) { return l.contains("/en/corvo/download.htm?"); }));
    EXPECT_TRUE(any([](const QString& l) { return l.startsWith(QStringLiteral("mailto:")); }));

    // View opens the target folder.
    w.eTarget->setText(Out);
    // View opens the target folder, which is the fourth line recorded.
    w.aView->trigger();
    EXPECT_TRUE(KxTest::WaitForLines(Opened, 4).contains(Out));
}

} // namespace
