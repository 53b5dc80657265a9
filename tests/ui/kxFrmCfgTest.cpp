// The configuration dialog edits the project's options as text.

#include "kxWindowFixture.h"

#include "kxFrmCfg.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

namespace {

TEST_F(WindowTest, ConfigShowsWhatTheWindowShowsAndOkTakesTheTextBack)
{
    TkxFrmMain& w = Window();
    w.eSource->setText(In + QStringLiteral("*.pptx"));
    w.eTarget->setText(Out);
    Project->Options.SetValue(KxOpt::LogFile, QStringLiteral("/tmp/x.log"));
    TkxFrmCfg cfg;
    EXPECT_EQ(cfg.windowTitle(), QStringLiteral("Config"));
    EXPECT_EQ(cfg.btnOk->text(), QStringLiteral("&Ok"));
    cfg.show();
    EXPECT_EQ(cfg.size(), QSize(292, 273));
    EXPECT_EQ(cfg.txtCfg->geometry(), QRect(16, 16, 256, 200));
    EXPECT_EQ(cfg.btnOk->geometry(), QRect(120, 233, 72, 25));
    const QStringList lines = cfg.txtCfg->toPlainText().split(u'\n', Qt::SkipEmptyParts);
    EXPECT_TRUE(lines.contains(QStringLiteral("Source=") + In + QStringLiteral("*.pptx")));
    EXPECT_TRUE(lines.contains(QStringLiteral("LogFile=/tmp/x.log")));

    // Deleting the target line empties the box; a new line is a new option.
    QStringList edited;
    for (const QString& line : lines)
        if (!line.startsWith(QStringLiteral("Target=")))
            edited.append(line);
    edited.append(QStringLiteral("ThreadsCount=4"));
    cfg.txtCfg->setPlainText(edited.join(u'\n'));
    cfg.btnOk->click();
    EXPECT_FALSE(cfg.isVisible());
    EXPECT_TRUE(w.eTarget->text().isEmpty());
    EXPECT_EQ(Project->GetThreadsCount(), 4);
    EXPECT_EQ(Project->Options.AllLines(), edited);
}

TEST_F(WindowTest, ConfigCancelLeavesTheOptionsAsTheyWere)
{
    TkxFrmMain& w = Window();
    w.eSource->setText(In + QStringLiteral("*.ppt"));
    TkxFrmCfg cfg;
    cfg.show();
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
    const QStringList opened = KxTest::WaitForLines(Opened, 1);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].endsWith(QStringLiteral("corvo.pdf")));
    EXPECT_EQ(Counter(QStringLiteral("H")), 0) << "the dialog's Help is not counted";
}

} // namespace
