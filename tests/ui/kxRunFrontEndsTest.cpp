// One run, two front ends: the console run and the window drive the same run and must agree on
// every record, the counters and the error report (the window opens it, the console names the
// same failures on standard error); and a run keeps the options it started with whatever the
// window does to the project meanwhile.

#include "kxWindowFixture.h"

#include "kxBatch.h"
#include "kxFrmCfg.h"
#include "kxMain.h"
#include "kxNode.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include <algorithm>

namespace {

class RunFrontEndsTest : public WindowTest {
protected:
    void SetOptions(const QStringList& lines)
    {
        Project->Options.SetText(lines.join(QStringLiteral("\r\n")));
    }

    struct Outcome {
        QStringList Lines; // "<state> => <file> => <result>", sorted
        int Files = 0, Successes = 0, Failures = 0;
        QStringList Links;
    };

    // links: the error reports' links.
    Outcome Delta(const Outcome& before, QStringList lines, const QStringList& links) const
    {
        Outcome o;
        std::sort(lines.begin(), lines.end());
        o.Lines = lines;
        o.Files = CounterNow("A") - before.Files;
        o.Successes = CounterNow("S") - before.Successes;
        o.Failures = CounterNow("F") - before.Failures;
        // The error report's text; the rest of the link carries the usage counters.
        for (const QString& link : links)
            o.Links << link.section(QStringLiteral("&e="), 1).section(QStringLiteral("&p="), 0, 0);
        return o;
    }

    Outcome Now() const { return {{}, CounterNow("A"), CounterNow("S"), CounterNow("F"), {}}; }
    int CounterNow(const char* key) const { return Info->UsageStore.Value(key).toInt(); }
};

TEST_F(RunFrontEndsTest, ConsoleAndWindowRecordTheSameRun)
{
    // Four good decks, two that claim one target, in a target folder whose name puts a
    // character outside ASCII into the failure message.
    const QString out = Temp.Path() + QStringLiteral("out ü/");
    for (const char* name : {"a.pptx", "b.pptx", "sub/c.pptx", "x/d.pptx", "y/d.pptx"})
        Source(QString::fromLatin1(name));
    Source(QStringLiteral("notes.txt"));
    TestConvertor::BeforeConvert = nullptr;
    SetOptions({QStringLiteral("Source=") + In + QStringLiteral("*.pptx"),
                QStringLiteral("Target=") + out, QStringLiteral("Subdir=True"),
                QStringLiteral("KeepTargetSubdirs=False"), QStringLiteral("ThreadsCount=1")});

    Outcome start = Now();
    TkxMain console;
    console.RunConsole();
    // The link the window would open for the console run's failures.
    const QString consoleLink = Info->BuildLink(
        QString(), TkxMain::ErrorReportAction(console.Batch->Failures()), QString());
    const Outcome fromConsole = Delta(start, console.LogLines.AllLines(), {consoleLink});
    EXPECT_EQ(KxTest::WaitForLines(Opened, 1, 1500), QStringList())
        << "a console run opens no link";

    QDir(out).removeRecursively();
    start = Now();
    TkxFrmMain& w = Window();
    w.aConvert->trigger();
    ASSERT_TRUE(WaitForRunsEnded(1));
    w.Model->DrainReports();
    QStringList windowLines;
    for (QString line : w.Model->LogLines()) {
        // The window writes the state in brackets; otherwise the line is the console's.
        ASSERT_TRUE(line.startsWith(u'[')) << line.toStdString();
        line.remove(0, 1);
        line.remove(line.indexOf(u']'), 1);
        windowLines << line;
    }
    const Outcome fromWindow = Delta(start, windowLines, KxTest::WaitForLines(Opened, 1));

    ASSERT_EQ(fromConsole.Lines.size(), 5);
    EXPECT_EQ(fromConsole.Lines.filter(QStringLiteral("Success => ")).size(), 4);
    EXPECT_EQ(fromConsole.Lines.filter(QStringLiteral("Failure => ")).size(), 1);
    EXPECT_EQ(fromWindow.Lines.join(u'\n').toStdString(),
              fromConsole.Lines.join(u'\n').toStdString());
    EXPECT_EQ(fromConsole.Files, 5);
    EXPECT_EQ(fromConsole.Successes, 4);
    EXPECT_EQ(fromConsole.Failures, 1);
    EXPECT_EQ(fromWindow.Files, fromConsole.Files);
    EXPECT_EQ(fromWindow.Successes, fromConsole.Successes);
    EXPECT_EQ(fromWindow.Failures, fromConsole.Failures);
    ASSERT_EQ(fromConsole.Links.size(), 1);
    ASSERT_EQ(fromWindow.Links.size(), 1);
    EXPECT_EQ(fromWindow.Links.join(u'\n').toStdString(),
              fromConsole.Links.join(u'\n').toStdString());
    EXPECT_TRUE(fromConsole.Links[0].contains(QStringLiteral("out %C3%BC/d.ppt")))
        << fromConsole.Links[0].toStdString();
}

TEST_F(RunFrontEndsTest, WhatTheWindowDoesDuringARunLeavesTheRunItsOptions)
{
    // The run starts with IsOverwrite=False and keeps every source; the project the window
    // turns to meanwhile would write over the targets and delete the sources.
    const QString other = ProjectFile(
        QStringLiteral("other.quade-corvo"),
        {QStringLiteral("Source=") + In + QStringLiteral("*.pptx"), QStringLiteral("Target=") + Out,
         QStringLiteral("IsOverwrite=True"), QStringLiteral("DeleteSource=True")});
    const QString otherText = QString::fromUtf8(KxTest::ReadBytes(other));
    const struct {
        const char* Action;
        std::function<void(TkxFrmMain&)> Do;
    } cases[] = {
        {"New", [](TkxFrmMain& w) { w.aNew->trigger(); }},
        {"Open",
         [&](TkxFrmMain& w) {
             Answers.push_back(QStringList{other});
             w.aOpen->trigger();
         }},
        {"recent entry", [&](TkxFrmMain& w) { w.RecentProjectClick(other); }},
        {"dropped project", [&](TkxFrmMain& w) { Drop(w.lViewer->viewport(), {other}); }},
        {"Config Ok",
         [&](TkxFrmMain& w) {
             QTimer::singleShot(0, [&w, &otherText] {
                 w.ConfigDialog()->txtCfg->setPlainText(otherText);
                 w.ConfigDialog()->btnOk->click();
             });
             w.aConfig->trigger();
         }},
    };
    const QStringList names = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Action);
        QDir(In).removeRecursively();
        QDir(Out).removeRecursively();
        for (const QString& name : names) {
            Source(name + QStringLiteral(".pptx"), name.toUtf8());
            KxTest::WriteBytes(Out + name + QStringLiteral(".ppt"), "kept " + name.toUtf8());
        }
        SetOptions({QStringLiteral("Source=") + In + QStringLiteral("*.pptx"),
                    QStringLiteral("Target=") + Out, QStringLiteral("IsOverwrite=False"),
                    QStringLiteral("ThreadsCount=1")});
        Frm.reset();
        // The next window loads no project of an earlier case.
        Project->FileName.clear();
        RunsEnded = 0;
        TkxFrmMain& w = Window();
        ASSERT_TRUE(StartHeldRun(w));
        c.Do(w);
        Hold.Open();
        ASSERT_TRUE(WaitForRunsEnded(1));

        for (const QString& name : names) {
            EXPECT_EQ(KxTest::ReadBytes(Out + name + QStringLiteral(".ppt")), "kept " + name)
                << "an existing target was written over: " << name.toStdString();
            EXPECT_EQ(
                KxTest::ReadBytes(Out + QStringLiteral("-corvo-") + name + QStringLiteral(".ppt")),
                "converted:" + name.toUtf8());
            EXPECT_TRUE(KxTest::Exists(In + name + QStringLiteral(".pptx")))
                << "a source was deleted: " << name.toStdString();
        }
    }
}

} // namespace
