#pragma once

#include <QElapsedTimer>
#include <QStatusBar>
#include <QTimer>

#include <cstdint>
#include <functional>

class QAction;
class QLabel;
class QProgressBar;
class QToolButton;

// What the status bar shows of the list at one moment.
struct TkxRunFigures {
    int32_t Files = 0;      // rows of the list
    int32_t Done = 0;       // rows with an outcome
    int32_t Failed = 0;     // rows that failed
    int32_t Skipped = 0;    // rows left out because their target exists
    bool SearchDone = true; // no more rows will come
};

// The status bar of the main window: the search's count while it runs, a progress bar with
// counts, time taken and time left during a run, and the totals at its end with the commands
// that show only the failed rows and open the target folder. It looks at the figures a few
// times a second, never once per file, so that a flood of files costs it nothing.
class TkxRunStatus : public QStatusBar {
    Q_OBJECT
public:
    enum class TPhase { Idle, Searching, Running, Ended };

    explicit TkxRunStatus(QWidget* parent = nullptr);

    // Where the figures come from; asked on every refresh.
    std::function<TkxRunFigures()> Figures;

    void SearchStarted();
    // done: rows that already had an outcome when the run started (a paused run resumed).
    void RunStarted(int32_t done);
    void RunEnded();
    // Empties the status (a new list).
    void Clear();
    // Shows the figures now.
    void Refresh();

    TPhase Phase() const { return CurrentPhase; }
    QString Text() const;
    QProgressBar* Progress = nullptr;
    QAction* aShowFailed = nullptr; // checkable: the list shows only the failed rows
    QAction* aOpenTarget = nullptr;

    // "1,240" in the window's language; "04:12" or "1:04:12".
    static QString Number(int64_t value);
    static QString Duration(int64_t ms);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Gives the text the lines it needs at the width it has.
    void FitMessage();
    QString SearchText(const TkxRunFigures& figures) const;
    QString RunText(const TkxRunFigures& figures) const;
    QString EndText(const TkxRunFigures& figures) const;

    TPhase CurrentPhase = TPhase::Idle;
    QLabel* Message = nullptr;
    QToolButton *bShowFailed = nullptr, *bOpenTarget = nullptr;
    QTimer Ticker;
    QElapsedTimer Clock;
    int64_t RunMs = 0;
    int32_t DoneAtStart = 0;
};
