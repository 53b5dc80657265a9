/*
 * Keeps the result list's rows on the window's thread, fed from a TkxReportQueue that worker
 * threads post to. customEvent only arms a single-shot timer, so reports that arrive within
 * CoalesceMs are applied together by ApplyReports. ApplyReports pulls them in batches into Backlog
 * and applies them in order, within a time slice. Apply puts new rows into Incoming and widens the
 * ChangedFirst..ChangedLast range for settled rows; Flush turns both into one dataChanged and one
 * range insert. Tally keeps Done, Failed and Skipped current as states change, and Reset discards
 * everything for a new generation.
 */
#include "kxResultModel.h"

#include "kxImages.h"
#include "kxNames.h"
#include "kxNode.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QRegularExpression>

namespace {
QString FirstLine(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] == u'\r' || text[i] == u'\n')
            return text.left(i);
    return text;
}
} // namespace

TkxResultModel::TkxResultModel(QObject* parent)
    : QAbstractTableModel(parent), Reports(std::make_shared<TkxReportQueue>(this))
{
    // The pictures are fetched once here rather than on every data() call; states 0 to 2 index
    // StatePictures.
    for (int state = 0; state < 3; ++state)
        StatePictures[state] = KxImages::Image(state);
    WaitingPicture = KxImages::Image(KxImages::Waiting);
    DrainTimer.setSingleShot(true);
    DrainTimer.setInterval(CoalesceMs);
    // A timer drain has a budget so the window stays responsive; DrainReports drains with no
    // budget.
    connect(&DrainTimer, &QTimer::timeout, this, [this] { ApplyReports(SliceMs); });
}

TkxResultModel::~TkxResultModel()
{
    // After Detach, Post calls from worker threads reach no model and drop their reports. The
    // queue itself lives on for as long as other owners of its shared pointer hold it.
    Reports->Detach();
}

int TkxResultModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(Rows.size());
}

int TkxResultModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TkxResultModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(Rows.size()))
        return QVariant();
    const Row& row = Rows[index.row()];
    if (role == Qt::ToolTipRole)
        return ToolTip(row);
    switch (index.column()) {
    case StateColumn:
        if (role == StateRole)
            return row.State;
        // State 0 shows the waiting picture until a convertor has taken the row. States outside 0
        // to 2 show no picture.
        if (role == Qt::DecorationRole && row.State >= 0 && row.State < 3)
            return row.State == 0 && !row.InHand ? WaitingPicture : StatePictures[row.State];
        break;
    case FileNameColumn:
        if (role == Qt::DisplayRole)
            return row.FileName;
        break;
    case ResultColumn:
        if (role == Qt::DisplayRole)
            return FirstLine(row.Result);
        break;
    }
    return QVariant();
}

QString TkxResultModel::ToolTip(const Row& row) const
{
    // The whole result, within reason: a message may be as long as whatever produced it.
    constexpr qsizetype MaxLines = 30, MaxChars = 3000;
    if (row.Result.isEmpty())
        return row.FileName;
    // \r\n is tried first, so it counts as one break and not as a line break followed by an empty
    // line.
    QStringList lines = row.Result.split(QRegularExpression(QStringLiteral("\\r\\n|\\r|\\n")));
    if (lines.size() > MaxLines) {
        lines.resize(MaxLines);
        lines.append(QStringLiteral("\u2026"));
    }
    // The character cap applies after the line cap: 30 lines of 200 characters make about 6,000,
    // so the tip keeps the first 3,000 and adds an ellipsis.
    QString tip = row.FileName + u'\n' + lines.join(u'\n');
    if (tip.size() > MaxChars)
        tip = tip.left(MaxChars) + QStringLiteral("\u2026");
    return tip;
}

QString TkxResultModel::RowResult(int row) const
{
    return FirstLine(Rows.at(row).Result);
}

QVariant TkxResultModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case StateColumn:
        return QStringLiteral("@");
    case FileNameColumn:
        return tr("File Name");
    case ResultColumn:
        return tr("Result");
    }
    return QVariant();
}

void TkxResultModel::Reset(uint64_t generation)
{
    beginResetModel();
    Rows.clear();
    Incoming.clear();
    EarlyDone.clear();
    EarlyStarted.clear();
    Done = Failed = Skipped = 0;
    SearchEnded = false;
    // Waiting reports belong to the old list; the generation check drops them.
    ChangedFirst = ChangedLast = -1;
    CurrentGeneration = generation;
    endResetModel();
}

QStringList TkxResultModel::LogLines() const
{
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(Rows.size()));
    // Escaped as the run's own log lines are, so that every row stays one line that splits into
    // its three fields whatever its name holds.
    for (const Row& row : Rows)
        lines.append(QStringLiteral("[%1] => %2 => %3")
                         .arg(TkxNode::StateWord(row.State), KxNames::ForLog(row.FileName),
                              KxNames::ForLog(FirstLine(row.Result))));
    return lines;
}

void TkxResultModel::customEvent(QEvent* event)
{
    if (event->type() == TkxReportQueue::EventType()) {
        // Reports that arrive while the timer is pending join the same drain instead of restarting
        // the wait.
        if (!DrainTimer.isActive())
            DrainTimer.start();
        return;
    }
    QAbstractTableModel::customEvent(event);
}

void TkxResultModel::ApplyReports(qint64 budgetMs)
{
    // Guards against re-entry, because OnFinished, OnScanDone or the signals sent by Flush may
    // call DrainReports while a drain is running.
    if (Draining)
        return;
    Draining = true;
    // This drain covers whatever the timer was waiting for.
    DrainTimer.stop();
    QElapsedTimer clock;
    clock.start();
    try {
        bool sliceOver = false;
        while (!sliceOver) {
            // Takes a new batch from the queue only once the previous one is used up. A batch left
            // over from an earlier slice is finished first, so report order is kept.
            if (BacklogNext >= Backlog.size()) {
                Backlog = Reports->Take();
                BacklogNext = 0;
                if (Backlog.empty())
                    break;
            }
            while (BacklogNext < Backlog.size()) {
                TkxRowReport& report = Backlog[BacklogNext++];
                if (report.ReportKind == TkxRowReport::Finished) {
                    // The end of a run looks at the rows: everything reported before it shows.
                    Flush();
                    if (OnFinished)
                        OnFinished();
                } else if (report.Generation == CurrentGeneration) {
                    Apply(report);
                }
                // The clock is read only every 1024 reports. With a 20 ms budget, a backlog of
                // 100,000 is applied over several slices, and the remainder waits in Backlog.
                if (budgetMs >= 0 && BacklogNext % 1024 == 0 && clock.elapsed() >= budgetMs) {
                    sliceOver = true;
                    break;
                }
            }
        }
        Flush();
    } catch (...) {
        // The rows applied so far are still announced and the guard is cleared before rethrowing,
        // so the views match Rows and later drains can still run.
        Flush();
        Draining = false;
        throw;
    }
    if (BacklogNext >= Backlog.size()) {
        Backlog.clear();
        BacklogNext = 0;
    } else {
        DrainTimer.start(0); // the rest, once the window has had its turn
    }
    Draining = false;
}

TkxResultModel::Row* TkxResultModel::RowAt(int32_t index)
{
    if (index < 0)
        return nullptr;
    const auto settled = static_cast<int32_t>(Rows.size());
    // Indexes below Rows.size() are rows the views already show, and changing one widens the range
    // that Flush reports. Higher indexes fall into Incoming, which is not yet inserted. Example:
    // with 10 rows and 3 incoming, index 12 is Incoming[2] and 13 returns null.
    if (index < settled) {
        if (ChangedFirst < 0 || index < ChangedFirst)
            ChangedFirst = index;
        if (index > ChangedLast)
            ChangedLast = index;
        return &Rows[index];
    }
    const auto incoming = static_cast<size_t>(index - settled);
    return incoming < Incoming.size() ? &Incoming[incoming] : nullptr;
}

void TkxResultModel::Tally(const Row& row, int sign)
{
    // State 0 has no outcome and is not counted. ApplyDone calls this with -1 before a change and
    // +1 after it, so a row finished twice is still counted once.
    if (row.State == 0)
        return;
    Done += sign;
    if (row.State == 2)
        Failed += sign;
    else if (row.State == 1 && row.Result.isEmpty())
        Skipped += sign; // a success without a target: the file was left out
}

void TkxResultModel::ApplyDone(Row& row, const TkxRowReport& report)
{
    Tally(row, -1);
    row.State = report.State;
    row.InHand = false;
    row.Result = report.Result;
    Tally(row, +1);
}

void TkxResultModel::Apply(TkxRowReport& report)
{
    const auto next = static_cast<int32_t>(Rows.size() + Incoming.size());
    if (report.ReportKind == TkxRowReport::Started) {
        // A convertor may take a record before the search thread's report of it arrives.
        if (Row* row = RowAt(report.Index))
            row->InHand = true;
        else
            EarlyStarted.insert(report.Index);
        return;
    }
    if (report.ReportKind == TkxRowReport::Done) {
        if (Row* row = RowAt(report.Index))
            ApplyDone(*row, report);
        else
            EarlyDone[report.Index] = std::move(report);
        return;
    }
    if (report.ReportKind == TkxRowReport::ScanDone) {
        SearchEnded = true;
        // Whoever counts the rows at the search's end sees every row it found.
        Flush();
        if (OnScanDone)
            OnScanDone();
        return;
    }
    // An Added report for an index that is already in Rows or Incoming is ignored.
    if (report.Index < next)
        return; // the row is there already
    // Records are reported in Index order by the one thread that adds them, so a new record is
    // the next row.
    Row row;
    row.FileName = report.FileName;
    // A Started or Done report that arrived earlier is taken over here and removed from the
    // waiting sets.
    row.InHand = EarlyStarted.erase(report.Index) > 0;
    const auto early = EarlyDone.find(report.Index);
    if (early != EarlyDone.end()) {
        ApplyDone(row, early->second);
        EarlyDone.erase(early);
    }
    Incoming.push_back(std::move(row));
}

void TkxResultModel::Flush()
{
    if (ChangedFirst >= 0) {
        // One signal covers the whole range, including any unchanged rows that lie between the
        // changed ones.
        emit dataChanged(index(ChangedFirst, 0), index(ChangedLast, ColumnCount - 1));
        ChangedFirst = ChangedLast = -1;
    }
    if (!Incoming.empty()) {
        const int first = static_cast<int>(Rows.size());
        // Incoming always follows Rows, so it goes in as one range at the end. Example: 10 rows
        // and 5 incoming give rows 10 to 14.
        beginInsertRows(QModelIndex(), first, first + static_cast<int>(Incoming.size()) - 1);
        Rows.insert(Rows.end(), std::make_move_iterator(Incoming.begin()),
                    std::make_move_iterator(Incoming.end()));
        Incoming.clear();
        endInsertRows();
    }
}
