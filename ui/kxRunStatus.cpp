/*
 * Builds and updates the main window's status bar. The window sets the phase through
 * SearchStarted, RunStarted, RunEnded and Clear, and each of these calls Refresh. Refresh asks the
 * Figures callback for counts and sets the text, the progress bar and the end-of-run buttons for
 * the current phase; Ticker repeats it every RefreshMs while a search or run goes on. Clock times
 * a run from RunStarted, and RunEnded freezes that time in RunMs for the end text. FitMessage lets
 * the wrapped label grow the bar, and the window if needed, whenever the text or the width
 * changes.
 */
#include "kxRunStatus.h"

#include <QAction>
#include <QLabel>
#include <QLayout>
#include <QLocale>
#include <QProgressBar>
#include <QToolButton>

namespace {
constexpr int RefreshMs = 250;
// An estimate from fewer finished files than this would swing too much to help anyone.
constexpr int32_t FilesBeforeEstimate = 2;
const QString Dot = QStringLiteral(" \u00B7 ");

// An auto-raised, text-only button takes its text and checked state from the action, so it reads
// like a link.
QToolButton* MakeLink(QAction* action, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setDefaultAction(action);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return button;
}
} // namespace

TkxRunStatus::TkxRunStatus(QWidget* parent) : QStatusBar(parent)
{
    setObjectName(QStringLiteral("sbStatus"));
    setSizeGripEnabled(false);
    Message = new QLabel(this);
    Message->setObjectName(QStringLiteral("lStatus"));
    Message->setTextFormat(Qt::PlainText);
    // A narrow window or large fonts break the totals over lines instead of cutting them.
    Message->setWordWrap(true);
    Progress = new QProgressBar(this);
    Progress->setObjectName(QStringLiteral("pbProgress"));
    Progress->setTextVisible(false);
    Progress->setFixedWidth(160);
    Progress->hide();
    aShowFailed = new QAction(tr("Show only failed rows"), this);
    aShowFailed->setObjectName(QStringLiteral("aShowFailed"));
    aShowFailed->setCheckable(true);
    aOpenTarget = new QAction(tr("Open target folder"), this);
    aOpenTarget->setObjectName(QStringLiteral("aOpenTarget"));
    bShowFailed = MakeLink(aShowFailed, this);
    bShowFailed->setObjectName(QStringLiteral("bShowFailed"));
    bOpenTarget = MakeLink(aOpenTarget, this);
    bOpenTarget->setObjectName(QStringLiteral("bOpenTarget"));
    bShowFailed->hide();
    bOpenTarget->hide();
    addWidget(Progress);
    addWidget(Message, 1);
    addPermanentWidget(bShowFailed);
    addPermanentWidget(bOpenTarget);
    Ticker.setInterval(RefreshMs);
    connect(&Ticker, &QTimer::timeout, this, &TkxRunStatus::Refresh);
}

QString TkxRunStatus::Number(int64_t value)
{
    // The number's form follows the language of the window, not the machine's settings.
    //: The locale whose digit grouping the window's numbers use.
    const QLocale locale(tr("en_US"));
    // The locale name passes through tr, so a translation can supply its own. Untranslated it
    // stays en_US, which groups 1240 as 1,240.
    return locale.toString(static_cast<qlonglong>(value));
}

QString TkxRunStatus::Duration(int64_t ms)
{
    // Negative times show as 00:00. Example: 3,845,000 ms is 3845 s, which is one hour, four
    // minutes and five seconds, shown as 1:04:05; below an hour only 04:05 shows.
    const int64_t seconds = std::max<int64_t>(ms, 0) / 1000;
    const int64_t hours = seconds / 3600, minutes = seconds / 60 % 60, rest = seconds % 60;
    const auto two = [](int64_t n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    if (hours > 0)
        return QString::number(hours) + u':' + two(minutes) + u':' + two(rest);
    return two(minutes) + u':' + two(rest);
}

void TkxRunStatus::Clear()
{
    CurrentPhase = TPhase::Idle;
    Ticker.stop();
    // A new list starts with the failed-only filter off.
    aShowFailed->setChecked(false);
    Refresh();
}

void TkxRunStatus::SearchStarted()
{
    CurrentPhase = TPhase::Searching;
    aShowFailed->setChecked(false);
    Ticker.start();
    Refresh();
}

void TkxRunStatus::RunStarted(int32_t done)
{
    CurrentPhase = TPhase::Running;
    DoneAtStart = done;
    aShowFailed->setChecked(false);
    // Clock restarts for every run, and DoneAtStart keeps the outcomes from before the run out of
    // the time-left estimate.
    Clock.start();
    Ticker.start();
    Refresh();
}

void TkxRunStatus::RunEnded()
{
    // A run that ends without RunStarted has an invalid Clock and reports 0 ms.
    RunMs = Clock.isValid() ? Clock.elapsed() : 0;
    CurrentPhase = TPhase::Ended;
    Ticker.stop();
    Refresh();
}

void TkxRunStatus::resizeEvent(QResizeEvent* event)
{
    QStatusBar::resizeEvent(event);
    FitMessage();
}

void TkxRunStatus::FitMessage()
{
    // The bar keeps one line's height on its own; a text broken over lines asks for them.
    const int lines = Message->heightForWidth(std::max(Message->width(), 1));
    // The height comes from heightForWidth at the label's present width, at least 1 so that a
    // label not yet laid out still gives a value. Nothing is done when that height is unchanged.
    if (lines <= 0 || lines == Message->minimumHeight())
        return;
    Message->setMinimumHeight(lines);
    reformat(); // the bar takes its new height now, not at its next layout request
    // A window at its smallest grows to give the lines room rather than cut them.
    QWidget* top = window();
    // A status bar that is its own window, or a window without a layout, is left as it is.
    if (top == this || !top->layout())
        return;
    top->layout()->activate();
    // The window's minimum height only grows here; it is not lowered when the text later needs
    // less room.
    const int need = top->layout()->minimumSize().height();
    if (need > top->minimumHeight())
        top->setMinimumHeight(need);
}

QString TkxRunStatus::Text() const
{
    return Message->text();
}

void TkxRunStatus::Refresh()
{
    const TkxRunFigures figures = Figures ? Figures() : TkxRunFigures();
    QString text;
    switch (CurrentPhase) {
    case TPhase::Idle:
        break;
    case TPhase::Searching:
        text = SearchText(figures);
        // Once the search has ended the count no longer changes, so the ticking stops.
        if (figures.SearchDone)
            Ticker.stop();
        break;
    case TPhase::Running:
        text = RunText(figures);
        // The maximum is at least 1, because QProgressBar shows a range of 0 to 0 as a busy
        // indicator. The value is clamped so that it never exceeds Files.
        Progress->setRange(0, std::max(figures.Files, 1));
        Progress->setValue(std::min(figures.Done, figures.Files));
        break;
    case TPhase::Ended:
        text = EndText(figures);
        break;
    }
    Message->setText(text);
    FitMessage();
    Progress->setVisible(CurrentPhase == TPhase::Running);
    const bool ended = CurrentPhase == TPhase::Ended;
    bShowFailed->setVisible(ended && figures.Failed > 0);
    bOpenTarget->setVisible(ended);
}

QString TkxRunStatus::SearchText(const TkxRunFigures& figures) const
{
    if (figures.SearchDone)
        return tr("%1 files found").arg(Number(figures.Files));
    return tr("Searching... %1 files").arg(Number(figures.Files));
}

QString TkxRunStatus::RunText(const TkxRunFigures& figures) const
{
    const int64_t elapsed = Clock.elapsed();
    QString text = tr("%1 of %2").arg(Number(figures.Done), Number(figures.Files));
    if (figures.Failed > 0)
        text += Dot + tr("%1 failed").arg(Number(figures.Failed));
    text += Dot + Duration(elapsed);
    const int32_t doneNow = figures.Done - DoneAtStart;
    // Only files finished in this run give the speed. Example: Files 200, Done 100, DoneAtStart
    // 80, elapsed 40,000 ms gives doneNow 20 and left = 40,000 × 100 / 20 = 200,000 ms, shown as
    // 03:20.
    if (figures.SearchDone && doneNow >= FilesBeforeEstimate && figures.Done < figures.Files) {
        const int64_t left = elapsed * (figures.Files - figures.Done) / doneNow;
        text += Dot + tr("about %1 left").arg(Duration(left));
    }
    return text;
}

QString TkxRunStatus::EndText(const TkxRunFigures& figures) const
{
    // Every outcome that is neither a failure nor a skip counts as converted.
    const int32_t converted = figures.Done - figures.Failed - figures.Skipped;
    QString counts = tr("%1 converted, %2 skipped, %3 failed")
                         .arg(Number(converted), Number(figures.Skipped), Number(figures.Failed));
    // A run that was stopped leaves files it never reached; they are not among the converted.
    if (figures.Done < figures.Files)
        counts += tr(", %1 not converted").arg(Number(figures.Files - figures.Done));
    // Example: 200 files, 150 done with 10 failed and 5 skipped give "200 files: 135 converted, 5
    // skipped, 10 failed, 50 not converted in" followed by the duration.
    return tr("%1 files: %2 in %3").arg(Number(figures.Files), counts, Duration(RunMs));
}
