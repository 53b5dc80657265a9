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

    // Applies every waiting report now. Does nothing when called from inside a drain.
    void DrainReports() { ApplyReports(-1); }

    int32_t RowState(int row) const { return Rows.at(row).State; }
    QString RowFileName(int row) const { return Rows.at(row).FileName; }
    QString RowResult(int row) const { return Rows.at(row).Result; }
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
        QString FileName;
        QString Result; // first line only: the list shows nothing of the rest
    };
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
    std::vector<TkxRowReport> Backlog; // taken from the queue, not yet applied
    size_t BacklogNext = 0;
    uint64_t CurrentGeneration = 0;
    bool Draining = false;
    std::shared_ptr<TkxReportQueue> Reports;
    QTimer DrainTimer;
    QPixmap StatePictures[3];
};
