// The configuration dialog edits the project's options as text.

#include "kxWindowFixture.h"

#include "kxFrmCfg.h"
#include "kxOptionTable.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTimer>
#include <QTreeWidget>

namespace {

TEST_F(WindowTest, ConfigShowsWhatTheWindowShowsAndOkTakesTheTextBack)
{
    // WindowOn puts the test's input folder plus this mask into the source box, so the dialog's
    // text is expected to carry a Source line built from In and the same mask.
    TkxFrmMain& w = WindowOn(QStringLiteral("*.pptx"));
    // LogFile is set straight in the options, not through a control, so this checks that the
    // dialog reads the options and not only the window's boxes.
    Project->Options.SetValue(KxOpt::LogFile, QStringLiteral("/tmp/x.log"));
    TkxFrmCfg cfg;
    EXPECT_EQ(cfg.windowTitle(), QStringLiteral("Config"));
    EXPECT_EQ(cfg.btnOk->text(), QStringLiteral("&Ok"));
    cfg.show();
    // The text at its place, at least as large as drawn, the reference beside it; Help at the
    // bottom left, Ok then Cancel at the bottom right.
    EXPECT_EQ(cfg.txtCfg->geometry().topLeft(), QPoint(16, 16));
    EXPECT_GE(cfg.txtCfg->width(), 256);
    EXPECT_GE(cfg.txtCfg->height(), 200);
    EXPECT_GT(cfg.lOptions->geometry().left(), cfg.txtCfg->geometry().right());
    EXPECT_EQ(cfg.btnHelp->geometry().left(), 16);
    // Cancel's right edge sits 21 pixels in from the dialog's width, while Help sits 16 from the
    // left, so the two margins are checked separately.
    EXPECT_EQ(cfg.btnCancel->geometry().right(), cfg.width() - 21);
    EXPECT_LT(cfg.btnOk->geometry().right(), cfg.btnCancel->geometry().left());
    EXPECT_EQ(cfg.btnOk->geometry().bottom(), cfg.height() - 16);
    EXPECT_GE(cfg.btnOk->width(), 72);
    EXPECT_GE(cfg.btnOk->height(), 25);
    // SkipEmptyParts drops blank lines, so the membership checks below do not depend on trailing
    // newlines.
    const QStringList lines = cfg.txtCfg->toPlainText().split(u'\n', Qt::SkipEmptyParts);
    EXPECT_TRUE(lines.contains(QStringLiteral("Source=") + In + QStringLiteral("*.pptx")));
    EXPECT_TRUE(lines.contains(QStringLiteral("LogFile=/tmp/x.log")));

    // Deleting the target line empties the box; a new line is a new option.
    QStringList edited;
    // The Target line is removed rather than blanked, which checks that an option missing from the
    // text clears its bound control on Ok.
    for (const QString& line : lines)
        if (!line.startsWith(QStringLiteral("Target=")))
            edited.append(line);
    edited.append(QStringLiteral("ThreadsCount=4"));
    cfg.txtCfg->setPlainText(edited.join(u'\n'));
    cfg.btnOk->click();
    EXPECT_FALSE(cfg.isVisible());
    EXPECT_TRUE(w.eTarget->text().isEmpty());
    EXPECT_EQ(Project->GetThreadsCount(), 4);
    // The stored lines must equal the edited list in the same order, so Ok keeps the text's order
    // and adds nothing of its own.
    EXPECT_EQ(Project->Options.AllLines(), edited);
}

TEST_F(WindowTest, ConfigCancelLeavesTheOptionsAsTheyWere)
{
    TkxFrmMain& w = Window();
    w.eSource->setText(In + QStringLiteral("*.ppt"));
    TkxFrmCfg cfg;
    cfg.show();
    // The options are captured before editing, and Cancel must leave both them and the source box
    // exactly as they were.
    const QStringList before = Project->Options.AllLines();
    cfg.txtCfg->setPlainText(QStringLiteral("Source=/elsewhere\nIsOverwrite=skip"));
    cfg.btnCancel->click();
    EXPECT_FALSE(cfg.isVisible());
    EXPECT_EQ(Project->Options.AllLines(), before);
    EXPECT_EQ(w.eSource->text(), In + QStringLiteral("*.ppt"));
}

TEST_F(WindowTest, TheConfigCommandShowsTheDialogModallyAndHelpKeepsItOpen)
{
    TkxFrmMain& w = Window();
    bool helpKeptOpen = false;
    // The config command runs the dialog modally inside trigger, so these checks are queued on a
    // zero-delay timer that fires inside that modal loop; trigger returns only after Ok closes the
    // dialog.
    QTimer::singleShot(0, [&] {
        TkxFrmCfg* cfg = w.ConfigDialog();
        ASSERT_NE(cfg, nullptr);
        EXPECT_EQ(QApplication::activeModalWidget(), cfg);
        cfg->btnHelp->click();
        helpKeptOpen = cfg->isVisible();
        cfg->txtCfg->setPlainText(QStringLiteral("Source=/from/config/*.ppt"));
        cfg->btnOk->click();
    });
    w.aConfig->trigger();
    EXPECT_TRUE(helpKeptOpen);
    EXPECT_EQ(w.eSource->text(), QStringLiteral("/from/config/*.ppt"));
    // The dialog's Help opens the manual through the shell, which is recorded as a line in Opened,
    // but it leaves counter "H" at zero.
    const QStringList opened = KxTest::WaitForLines(Opened, 1);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].endsWith(QStringLiteral("corvo.pdf")));
    EXPECT_EQ(Counter(QStringLiteral("H")), 0) << "the dialog's Help is not counted";
}

TEST_F(WindowTest, TheReferenceListsEveryOptionAndADoubleClickAddsItsLine)
{
    Window();
    TkxFrmCfg cfg;
    cfg.show();
    // The reference holds exactly one top-level row for each entry of KxOptionTable::All().
    ASSERT_EQ(cfg.lOptions->topLevelItemCount(), static_cast<int>(KxOptionTable::All().size()));
    QTreeWidgetItem* keep = nullptr;
    for (int i = 0; i < cfg.lOptions->topLevelItemCount(); ++i)
        if (cfg.lOptions->topLevelItem(i)->text(0) == KxOpt::KeepFileTime)
            keep = cfg.lOptions->topLevelItem(i);
    ASSERT_NE(keep, nullptr);
    // Column 1 shows the option's default as text, and column 2 shows its description.
    EXPECT_EQ(keep->text(1), QStringLiteral("False"));
    EXPECT_FALSE(keep->text(2).isEmpty()) << "each option says what it does";

    // The cursor is placed at the document's start, on the Source line, and the double-click
    // inserts the option's line after that line, before Target.
    cfg.txtCfg->setPlainText(QStringLiteral("Source=/in/*.ppt\nTarget=/out/"));
    QTextCursor first(cfg.txtCfg->document());
    cfg.txtCfg->setTextCursor(first);
    const QRect place = cfg.lOptions->visualItemRect(keep);
    // As a person double-clicks: a click, then the second press that makes it double.
    QTest::mouseClick(cfg.lOptions->viewport(), Qt::LeftButton, {}, place.center());
    QTest::mouseDClick(cfg.lOptions->viewport(), Qt::LeftButton, {}, place.center());
    EXPECT_EQ(cfg.txtCfg->toPlainText(),
              QStringLiteral("Source=/in/*.ppt\nKeepFileTime=False\nTarget=/out/"));
    // Asked again, the line that is there is shown, not doubled.
    QTest::mouseClick(cfg.lOptions->viewport(), Qt::LeftButton, {}, place.center());
    QTest::mouseDClick(cfg.lOptions->viewport(), Qt::LeftButton, {}, place.center());
    // A second double-click on an option that is already present does not insert it again; it
    // moves the cursor to that option's line.
    EXPECT_EQ(cfg.txtCfg->toPlainText().count(QStringLiteral("KeepFileTime")), 1);
    EXPECT_EQ(cfg.txtCfg->textCursor().block().text(), QStringLiteral("KeepFileTime=False"));
    cfg.btnOk->click();
    // Ok stores the value of the inserted line.
    EXPECT_EQ(Project->Options.Value(KxOpt::KeepFileTime), QStringLiteral("False"));
}

TEST_F(WindowTest, LinesTheProgramWouldNotReadAsWrittenAreMarkedWhileTyping)
{
    Window();
    TkxFrmCfg cfg;
    cfg.show();
    struct Case {
        QString Line;
        bool Marked;
    };
    // Accepted are hex numbers, any case of key, True or 1 for a flag, an empty value, the
    // eSource.Text key and a blank line. Marked are a word or an oversized number for a count, yes
    // or maybe as values, a misspelt key, a line with no "=", and an empty key.
    const Case cases[] = {
        {"ThreadsCount=4", false},
        {"threadscount=0x10", false},
        {"ThreadsCount=four", true},
        {"ThreadsCount=99999999999", true},
        {"Subdir=True", false},
        {"Subdir=1", false},
        {"Subdir=yes", true},
        {"IsOverwrite=SKIP", false},
        {"IsOverwrite=maybe", true},
        {"Daemon=", false},
        {"RenameSource=.old", false},
        {"ThreadCount=2", true},
        {"just words", true},
        {"eSource.Text=/legacy/*.ppt", false},
        {"", false},
        {"=True", true},
    };
    // Typed, not set: the marks follow each keystroke.
    cfg.txtCfg->clear();
    // Each line is typed key by key, with Return between lines, so the marks must follow edits as
    // they happen and not only a setPlainText.
    cfg.txtCfg->setFocus();
    for (size_t i = 0; i < std::size(cases); ++i) {
        if (i > 0)
            QTest::keyClick(cfg.txtCfg, Qt::Key_Return);
        QTest::keyClicks(cfg.txtCfg, cases[i].Line);
    }
    QTextBlock block = cfg.txtCfg->document()->begin();
    for (const Case& c : cases) {
        ASSERT_TRUE(block.isValid());
        ASSERT_EQ(block.text(), c.Line);
        bool marked = false;
        // A line counts as marked when any format range of its layout uses a wavy underline.
        for (const QTextLayout::FormatRange& range : block.layout()->formats())
            marked = marked || range.format.underlineStyle() == QTextCharFormat::WaveUnderline;
        EXPECT_EQ(marked, c.Marked) << c.Line.toStdString();
        block = block.next();
    }
    // Seven cases are marked: four, the eleven-digit count, yes, maybe, ThreadCount, just words
    // and =True. So Problems holds seven entries and the check label names seven lines.
    EXPECT_EQ(cfg.Problems().size(), 7);
    EXPECT_TRUE(cfg.Problems().contains(QStringLiteral("\"ThreadCount\" is not an option")));
    EXPECT_TRUE(cfg.lblCheck->text().contains(QStringLiteral("7 lines")))
        << cfg.lblCheck->text().toStdString();

    // Marked lines are kept as they stand: a project keeps what it does not know.
    cfg.btnOk->click();
    // Ok keeps the unknown key ThreadCount with its value instead of dropping it.
    EXPECT_EQ(Project->Options.Value(QStringLiteral("ThreadCount")), QStringLiteral("2"));
}

} // namespace
