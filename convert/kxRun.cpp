#include "kxRun.h"

#include "kxBatch.h"
#include "kxConvertor.h"
#include "kxError.h"
#include "kxInfo.h"
#include "kxNames.h"
#include "kxNode.h"
#include "kxOptions.h"
#include "kxPaths.h"
#include "kxProject.h"
#include "kxRunListener.h"

#include <QByteArray>

namespace {

const QString Separator = QStringLiteral(" => ");
const QString ErrorAction = QStringLiteral("err&e=");
// The error report travels as a link; its failures are cut so that it stays a link any
// browser and command line can carry.
constexpr qsizetype ErrorReportLimit = 2000;
const QString Ellipsis = QStringLiteral("...");

// Usage counters of a run.
namespace Counter {
const QString Runs = QStringLiteral("C");
const QString Files = QStringLiteral("A");
const QString Successes = QStringLiteral("S");
const QString Failures = QStringLiteral("F");
} // namespace Counter

// ASCII stays as it is; every other character travels as its UTF-8 bytes, percent-encoded.
QString PercentEncodeNonAscii(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const char byte : text.toUtf8()) {
        const auto b = static_cast<unsigned char>(byte);
        if (b < 0x80)
            out += QChar(b);
        else
            out += u'%' + QString::number(b, 16).toUpper().rightJustified(2, u'0');
    }
    return out;
}

QString Capped(const QString& text)
{
    if (text.size() <= ErrorReportLimit)
        return text;
    qsizetype cut = ErrorReportLimit;
    // Never half a character.
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut) + Ellipsis;
}

QString FirstLine(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text.at(i) == u'\r' || text.at(i) == u'\n')
            return text.left(i);
    return text;
}

std::shared_ptr<const TkxOptions> ProjectOptions()
{
    if (Project)
        return std::make_shared<const TkxOptions>(static_cast<const TkxOptions&>(*Project));
    return std::make_shared<const TkxOptions>();
}

} // namespace

TkxRun::TkxRun(std::shared_ptr<TkxRunListener> listener)
    : Listener(listener ? std::move(listener) : std::make_shared<TkxRunListener>()),
      RunOptions(ProjectOptions())
{
}

TkxRun::~TkxRun()
{
    RequestStop();
    Wait();
}

void TkxRun::KeepJournal(const QString& path, TLogForm form, bool append)
{
    JournalPath = path;
    JournalForm = form;
    JournalAppend = append;
}

void TkxRun::StartSearch(const QString& source, const QString& target, bool recurse)
{
    // Searching "" would look at the current folder, which nobody asked for.
    if (source.trimmed().isEmpty())
        throw EKxError(QStringLiteral("the option Source is empty"));
    auto batch = std::make_shared<TkxBatch>();
    ReportAdds(*batch, Listener);
    SetBatch(batch);
    // An address is one file; the convertor fetches it. A search that cannot start raises its
    // error here, before the run has made, started or logged anything.
    if (KxPaths::IsAddress(source))
        batch->AddFileAndFinish(source);
    else
        batch->StartSearch(source, target, recurse);
    if (target.trimmed().isEmpty())
        StartEndThread(false);
    else
        StartChain(target);
}

void TkxRun::Start(std::shared_ptr<TkxBatch> batch, const QString& targetDir)
{
    SetBatch(std::move(batch));
    StartChain(targetDir);
}

void TkxRun::SetBatch(std::shared_ptr<TkxBatch> batch)
{
    std::lock_guard guard(ChainMutex);
    RunBatch = std::move(batch);
    // An abort that came first: the scan stops at once.
    if (Aborted)
        RunBatch->RequestTerminate();
}

void TkxRun::StartChain(const QString& targetDir)
{
    auto chain = CreateConvertors(
        RunBatch, targetDir, [this](TkxBatch*, TkxNode* node) { NodeDone(node); }, RunOptions);
    for (TkxConvertor* c = chain.get(); c; c = c->Next.get())
        c->OnNodeStarted = [this](TkxBatch*, TkxNode* node) { NodeStarted(node); };
    {
        std::lock_guard guard(ChainMutex);
        Chain = std::move(chain);
        if (Aborted)
            Chain->AbortAll();
    }
    StartEndThread(true);
}

void TkxRun::StartEndThread(bool withChain)
{
    if (!JournalPath.isEmpty())
        Journal.Open(JournalPath, JournalAppend);
    if (Info)
        Info->AddToCounter(Counter::Runs, 1);
    WatchScan();
    {
        std::lock_guard guard(EndMutex);
        Started = true;
    }
    if (withChain)
        Chain->StartAll();
    EndThread = std::thread([this, withChain] { EndRun(withChain); });
}

void TkxRun::WatchScan()
{
    // The batch may keep the handler beyond this run (a paused batch): it holds only what it
    // shares with the run.
    RunBatch->SetOnSearchDone([watch = Scan, listener = Listener](TkxBatch* batch) {
        try {
            listener->ScanDone(batch->GetCount());
        } catch (...) {
        }
        {
            std::lock_guard guard(watch->Mutex);
            watch->Reported = true;
        }
        watch->Signal.notify_all();
    });
}

void TkxRun::WaitForScanReport()
{
    // Workers end on their own only once the scan is done, so its report is out or on its way;
    // a run ended by Pause or Stop may end with the scan still going.
    if (!RunBatch->SearchDone)
        return;
    std::unique_lock lock(Scan->Mutex);
    Scan->Signal.wait(lock, [this] { return Scan->Reported; });
}

void TkxRun::EndRun(bool withChain)
{
    if (withChain) {
        for (TkxConvertor* c = Chain.get(); c; c = c->Next.get())
            c->Join();
    } else if (!RunBatch->Terminated()) {
        FailEveryFile(KxConvertorText::NoTargetFolder);
    }
    WaitForScanReport();
    Journal.Close();
    try {
        Listener->RunEnded(*this);
    } catch (...) {
        // A report is a notification; the end below must come whatever it did.
    }
    {
        std::lock_guard guard(EndMutex);
        Ended = true;
    }
    EndSignal.notify_all();
}

void TkxRun::FailEveryFile(const QString& message)
{
    while (TkxNode* node = RunBatch->NextNode()) {
        if (Aborted)
            break;
        NodeStarted(node);
        node->State = TkxNode::Failure;
        node->Result = message;
        RunBatch->AddFailure(message);
        NodeDone(node);
    }
}

void TkxRun::NodeStarted(TkxNode* node)
{
    Listener->FileStarted(*node);
}

void TkxRun::NodeDone(TkxNode* node)
{
    Finished.fetch_add(1);
    Journal.Append(LogLine(*node, JournalForm));
    Listener->FileFinished(*node);
}

void TkxRun::RequestPause()
{
    std::lock_guard guard(ChainMutex);
    if (Chain)
        Chain->TerminateAll();
}

void TkxRun::RequestStop()
{
    std::lock_guard guard(ChainMutex);
    if (RunBatch)
        RunBatch->RequestTerminate();
    if (Chain)
        Chain->TerminateAll();
}

void TkxRun::Abort()
{
    std::lock_guard guard(ChainMutex);
    Aborted = true;
    if (RunBatch)
        RunBatch->RequestTerminate();
    if (Chain)
        Chain->AbortAll();
}

void TkxRun::Wait()
{
    {
        std::unique_lock lock(EndMutex);
        if (!Started)
            return;
        EndSignal.wait(lock, [this] { return Ended; });
    }
    if (EndThread.joinable() && EndThread.get_id() != std::this_thread::get_id())
        EndThread.join();
}

bool TkxRun::HasEnded() const
{
    std::lock_guard guard(EndMutex);
    return Ended;
}

void TkxRun::RecordTotals() const
{
    if (!Info || !RunBatch)
        return;
    Info->AddToCounter(Counter::Files, RunBatch->GetCount());
    Info->AddToCounter(Counter::Successes, RunBatch->SuccessCount());
    Info->AddToCounter(Counter::Failures, RunBatch->FailureCount());
}

void TkxRun::OpenErrorReport() const
{
    if (Info && RunBatch && RunBatch->FailureCount() > 0)
        Info->OpenLink(QString(), ErrorReportAction(RunBatch->Failures()), QString());
}

QString TkxRun::ErrorReportAction(const OptionList& failures)
{
    QString text = Capped(failures.CommaText());
    text.replace(u'?', QStringLiteral("%3F"));
    return ErrorAction + PercentEncodeNonAscii(text);
}

QString TkxRun::LogLine(const TkxNode& node, TLogForm form)
{
    // Names may hold anything a file system allows, " => " and line breaks included; written
    // escaped, every file keeps one line that splits into its three fields.
    const QString file = KxNames::ForLog(node.FileName);
    if (form == TLogForm::Console)
        return TkxNode::StateWord(node.State) + Separator + file + Separator +
               KxNames::ForLog(node.Result);
    return u'[' + TkxNode::StateWord(node.State) + u']' + Separator + file + Separator +
           KxNames::ForLog(FirstLine(node.Result));
}

void TkxRun::ReportAdds(TkxBatch& batch, const std::shared_ptr<TkxRunListener>& listener)
{
    batch.OnNodeAdded = [listener](TkxBatch*, TkxNode* node) {
        listener->FileAdded(*node, node->Index + 1);
    };
}

void TkxRun::ReportSearch(TkxBatch& batch, std::shared_ptr<TkxRunListener> listener)
{
    ReportAdds(batch, listener);
    batch.SetOnSearchDone([listener = std::move(listener)](TkxBatch* searched) {
        try {
            listener->ScanDone(searched->GetCount());
        } catch (...) {
            // A report is a notification; the search's end must come whatever it did.
        }
    });
}
