#include "kxMain.h"

#include "kxBatch.h"
#include "kxConvertor.h"
#include "kxError.h"
#include "kxInfo.h"
#include "kxLogFile.h"
#include "kxNames.h"
#include "kxNode.h"
#include "kxPaths.h"
#include "kxProject.h"

#include <QByteArray>

#include <cstdio>
#include <thread>

TkxMain* MainRunner = nullptr;

namespace {

const QString Separator = QStringLiteral(" => ");
const QString NoTargetText =
    QStringLiteral("corvo: No target folder: the options give no Target, so nothing is written");
const QString ErrorAction = QStringLiteral("err&e=");

// Usage counters of a console run.
namespace Counter {
const QString Runs = QStringLiteral("C");
const QString Files = QStringLiteral("A");
const QString Successes = QStringLiteral("S");
const QString Failures = QStringLiteral("F");
} // namespace Counter

// True once no thread holds a convertor of the chain any more: each is then owned by its
// predecessor alone, the first one by the runner.
bool ChainReleased(const std::shared_ptr<TkxConvertor>& first)
{
    if (first.use_count() > 1)
        return false;
    for (TkxConvertor* c = first.get(); c && c->Next; c = c->Next.get())
        if (c->Next.use_count() > 1)
            return false;
    return true;
}

// A target the options only got by deriving it from "Source" is no target here: a misspelled
// "Target" key must not send the converted files into the source folder.
bool HasTarget()
{
    return !Project->TargetDerived && !Project->GetTarget().trimmed().isEmpty();
}

// A console run has no other place to say what went wrong before or after its files.
void SayOnStandardError(const QString& text)
{
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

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

} // namespace

void TkxMain::RunConsole()
{
    LogLines.Clear();
    StartError.clear();
    Batch = std::make_shared<TkxBatch>();
    const QString logFile = Project->GetOption(KxOpt::LogFile);
    if (!logFile.isEmpty()) {
        const QString reason = KxLogFile::RefusalReason(logFile, *Project);
        if (!reason.isEmpty()) {
            // Nothing is converted and the file is left as it is.
            SayOnStandardError(KxLogFile::RefusalMessage(logFile, reason));
            LogRefused = true;
            return;
        }
    }
    const bool started = StartSearch();
    Info->AddToCounter(Counter::Runs, 1);
    if (!started) {
        SayOnStandardError(QStringLiteral("corvo: the run could not start: %1").arg(StartError));
        return;
    }
    if (HasTarget()) {
        RunConvertors();
    } else {
        SayOnStandardError(NoTargetText);
        FailEveryFile(KxConvertorText::NoTargetFolder);
    }
    FinishConsole();
}

// False when the search could not start; StartError then says why.
bool TkxMain::StartSearch()
{
    const bool recurse = Project->GetSubdir();
    // Without a target the search still runs, so that every file it finds can be reported;
    // no folder is made and nothing is written. The batch makes the folder only once it has
    // accepted the run.
    const QString target =
        HasTarget() ? KxPaths::IncludeTrailingDelimiter(Project->GetTarget()) : QString();
    const QString source = Project->GetSource();
    try {
        // An address is one file; the convertor fetches it.
        if (KxPaths::IsAddress(source))
            Batch->AddFileAndFinish(source);
        else
            Batch->StartSearch(source, target, recurse);
        return true;
    } catch (const std::exception& e) {
        const auto* error = dynamic_cast<const EKxError*>(&e);
        StartError = error ? error->message() : QString::fromLocal8Bit(e.what());
        if (StartError.isEmpty())
            StartError = QStringLiteral("unknown error");
        return false;
    }
}

void TkxMain::RunConvertors()
{
    Convertor = CreateConvertors(Batch, Project->GetTargetDir(),
                                 [this](TkxBatch* batch, TkxNode* node) { LogNode(batch, node); });
    // The real number of threads, also when "ThreadsCount" is 0 or below and the chain still
    // holds one convertor.
    LiveConvertors = Convertor->ChainLength();
    Convertor->StartAll();
    WaitForLiveConvertors();
    // Each thread lowers the count just before it lets its own object go. Waiting for that
    // too means the chain is only ever destroyed here, never by a thread that is still ending
    // while the process shuts down.
    for (TkxConvertor* c = Convertor.get(); c; c = c->Next.get())
        c->WaitForEnd();
    while (!ChainReleased(Convertor))
        std::this_thread::yield();
}

void TkxMain::FailEveryFile(const QString& message)
{
    while (TkxNode* node = Batch->NextNode()) {
        node->State = TkxNode::Failure;
        node->Result = message;
        Batch->AddFailure(message);
        LogNode(Batch.get(), node);
    }
}

QString TkxMain::LogLine(const TkxNode& node)
{
    // Names may hold anything a file system allows, " => " and line breaks included; written
    // escaped, every file keeps one line that splits into its three fields.
    return TkxNode::StateWord(node.State) + Separator + KxNames::ForLog(node.FileName) + Separator +
           KxNames::ForLog(node.Result);
}

void TkxMain::LogNode(TkxBatch*, TkxNode* node)
{
    const QString line = LogLine(*node);
    std::lock_guard<std::mutex> guard(LogMutex);
    LogLines.Add(line);
}

QString TkxMain::ErrorReportAction(const OptionList& failures)
{
    QString text = failures.CommaText();
    text.replace(u'?', QStringLiteral("%3F"));
    return ErrorAction + PercentEncodeNonAscii(text);
}

void TkxMain::FinishConsole()
{
    Info->AddToCounter(Counter::Files, Batch->GetCount());
    Info->AddToCounter(Counter::Successes, Batch->SuccessCount());
    Info->AddToCounter(Counter::Failures, Batch->FailureCount());
    if (Batch->FailureCount() > 0)
        Info->OpenLink(QString(), ErrorReportAction(Batch->Failures()), QString());
    const QString logFile = Project->GetOption(KxOpt::LogFile);
    if (logFile.isEmpty())
        return;
    try {
        LogLines.SaveToFile(logFile);
    } catch (const std::exception& e) {
        // Every conversion is over; a log that cannot be written must not keep the process
        // from ending, but it must not go unsaid either.
        const auto* error = dynamic_cast<const EKxError*>(&e);
        SayOnStandardError(
            QStringLiteral("corvo: LogFile %1 could not be written: %2")
                .arg(logFile, error ? error->message() : QString::fromLocal8Bit(e.what())));
    }
}
