#pragma once

#include "kxReportQueue.h"

#include <QAbstractTableModel>
#include <QPixmap>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// The rows of the result list: one per record of the window's current batch, row i for the
// record whose Index is i. Rows change only on the window's thread, from the reports that the
// search and the convertors post to Queue(); reports are applied in batches, so a search that
// finds 100,000 files costs a few range inserts instead of 100,000 single ones.
class TkxResultModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { StateColumn = 0, FileNameColumn = 1, ResultColumn = 2, ColumnCount = 3 };

    explicit TkxResultModel(QObject* parent = nullptr);
    ~TkxResultModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // Empties the list for the batch of this generation; reports of any other are dropped.
    void Reset(uint64_t generation);
    uint64_t Generation() const { return CurrentGeneration; }
    const std::shared_ptr<TkxReportQueue>& Queue() const { return Reports; }

    // Runs on the window's thread for every Finished report, after the rows reported before it.
    std::function<void()> OnFinished;
    // Runs on the window's thread when the current batch's search has ended, with every row it
    // found in the list.
    std::function<void()> OnScanDone;
    // The current batch's search has reported its end: no row will be added any more.
    bool SearchDone() const { return SearchEnded; }

    // Applies every waiting report now. Does nothing when called from inside a drain.
    void DrainReports() { ApplyReports(-1); }

    int32_t RowState(int row) const { return Rows.at(row).State; }
    // A row whose file a convertor has taken and not yet finished.
    bool RowInHand(int row) const { return Rows.at(row).InHand && Rows.at(row).State == 0; }
    QString RowFileName(int row) const { return Rows.at(row).FileName; }
    // The first line of the row's result: all that the list and the log show.
    QString RowResult(int row) const;
    // Rows with an outcome, rows that failed, and rows left out because their target exists.
    int32_t DoneCount() const { return Done; }
    int32_t FailedCount() const { return Failed; }
    int32_t SkippedCount() const { return Skipped; }
    // Qt::UserRole of the state column: the row's State, for filters.
    static constexpr int StateRole = Qt::UserRole;

    // "[Word] => file => result", one per row, in row order.
    QStringList LogLines() const;

    // How long reports may wait before they are applied together.
    static constexpr int CoalesceMs = 15;
    // How long one timed drain may keep the event loop; the rest follows after other events.
    static constexpr int SliceMs = 20;

protected:
    void customEvent(QEvent* event) override;

private:
    struct Row {
        int32_t State = 0;
        bool InHand = false;
        QString FileName;
        QString Result; // every line: the list shows the first, the row's tooltip all
    };
    QString ToolTip(const Row& row) const;
    void Tally(const Row& row, int sign);
    // budgetMs < 0: everything waiting; else stop after about that long.
    void ApplyReports(qint64 budgetMs);
    void Apply(TkxRowReport& report);
    void ApplyDone(Row& row, const TkxRowReport& report);
    Row* RowAt(int32_t index);
    void Flush();

    std::vector<Row> Rows;
    std::vector<Row> Incoming; // rows reported in this drain, inserted at its end as one range
    int ChangedFirst = -1, ChangedLast = -1;
    // A record can be finished before the search thread's report of it arrives.
    std::unordered_map<int32_t, TkxRowReport> EarlyDone;
    std::unordered_set<int32_t> EarlyStarted;
    std::vector<TkxRowReport> Backlog; // taken from the queue, not yet applied
    size_t BacklogNext = 0;
    uint64_t CurrentGeneration = 0;
    int32_t Done = 0, Failed = 0, Skipped = 0;
    bool SearchEnded = false;
    bool Draining = false;
    std::shared_ptr<TkxReportQueue> Reports;
    QTimer DrainTimer;
    QPixmap StatePictures[3];
    QPixmap WaitingPicture;
};
