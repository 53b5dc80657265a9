#include "kxMain.h"

#include "kxBatch.h"
#include "kxConsoleReport.h"
#include "kxConvertor.h"
#include "kxError.h"
#include "kxInfo.h"
#include "kxLogFile.h"
#include "kxNames.h"
#include "kxNode.h"
#include "kxOptionTable.h"
#include "kxPaths.h"
#include "kxProject.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <cstdio>
#include <thread>

#include <unistd.h>

TkxMain* MainRunner = nullptr;

namespace {

const QString Separator = QStringLiteral(" => ");
const QString NoTargetText =
    QStringLiteral("No target folder: the options give no Target, so nothing is written");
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

// The report puts the program's name before every line itself.
QString WithoutProgramName(const QString& message)
{
    const QString name = QStringLiteral("corvo: ");
    return message.startsWith(name) ? message.mid(name.size()) : message;
}

QString LogNotWritten(const QString& logFile, const QString& reason)
{
    return QStringLiteral("LogFile %1 could not be written: %2").arg(logFile, reason);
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

// Why the log file could not be written at the end of the run; empty when it can. Nothing is
// created: a run that ends early must not leave an empty log behind.
QString LogFileProblem(const QString& path)
{
    const QFileInfo info(path);
    if (info.exists()) {
        if (!info.isFile())
            return QStringLiteral("it is not a regular file");
        return ::access(QFile::encodeName(path).constData(), W_OK) == 0
                   ? QString()
                   : QString::fromLocal8Bit(std::strerror(errno));
    }
    const QFileInfo folder(info.absolutePath());
    if (!folder.isDir())
        return QStringLiteral("its folder does not exist");
    return ::access(QFile::encodeName(folder.absoluteFilePath()).constData(), W_OK | X_OK) == 0
               ? QString()
               : QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

int TkxMain::RunConsole()
{
    TkxConsoleReport report(ReportStream, TkxConsoleReport::IsTerminal(ReportStream));
    Report = &report;
    LogLines.Clear();
    LogRefused = false;
    LogUnwritable = false;
    LogWriteFailed = false;
    StartError.clear();
    StartProblem = !CheckStart();
    Batch = std::make_shared<TkxBatch>();
    if (LogRefused) {
        // Nothing is converted and the file is left as it is.
        Report->RunNotStarted();
        Report = nullptr;
        return ExitCode();
    }
    Info->AddToCounter(Counter::Runs, 1);
    // A run whose log is refused converts nothing when its exit code is to tell: with
    // DeleteSource or RenameSource it would otherwise change sources without any record.
    const bool strict = Project->GetBoolOption(KxOpt::ExitCodeOnFailure);
    if (!(strict && LogUnwritable)) {
        if (!StartSearch()) {
            // Refused before anything started: nothing is made, converted or logged.
            Report->Say(QStringLiteral("the run could not start: %1").arg(StartError));
            Report->RunNotStarted();
            Report = nullptr;
            return ExitCode();
        }
        if (HasTarget())
            RunConvertors();
        else
            FailEveryFile(KxConvertorText::NoTargetFolder);
    }
    FinishConsole();
    Report = nullptr;
    return ExitCode();
}

// Says what keeps the run from starting as asked; false when something does.
bool TkxMain::CheckStart()
{
    NameUnknownOptions();
    bool fine = true;
    if (!HasTarget()) {
        Report->Say(NoTargetText);
        fine = false;
    }
    const QString logFile = Project->GetOption(KxOpt::LogFile);
    if (logFile.isEmpty())
        return fine;
    // A log file that would take the place of a deck, a project or another file is refused
    // outright; one that merely cannot be written is named, and the run goes on as designed.
    const QString reason = KxLogFile::RefusalReason(logFile, *Project);
    if (!reason.isEmpty()) {
        Report->Say(WithoutProgramName(KxLogFile::RefusalMessage(logFile, reason)));
        LogRefused = true;
        return false;
    }
    const QString problem = LogFileProblem(logFile);
    if (!problem.isEmpty()) {
        Report->Say(LogNotWritten(logFile, problem));
        LogUnwritable = true;
        fine = false;
    }
    return fine;
}

// A mistyped key ("Traget") would otherwise leave its option at the default without a word.
// The key stays in the project file: another version may know it.
void TkxMain::NameUnknownOptions()
{
    QStringList named;
    for (int i = 0; i < Project->Options.Count(); ++i) {
        const QString key = Project->Options.Name(i);
        if (key.trimmed().isEmpty() || KxOptionTable::Find(key) ||
            named.contains(key, Qt::CaseInsensitive))
            continue;
        named.append(key);
        Report->Say(QStringLiteral("unknown option '%1' ignored").arg(key));
    }
}

int TkxMain::ExitCode() const
{
    if (!Project->GetBoolOption(KxOpt::ExitCodeOnFailure))
        return 0;
    if (StartProblem || CouldNotStart())
        return 2;
    return Batch->FailureCount() > 0 || LogWriteFailed ? 1 : 0;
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
    // Searching "" would look at the current folder, which nobody asked for.
    if (source.trimmed().isEmpty()) {
        StartError = QStringLiteral("the option Source is empty");
        return false;
    }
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

void TkxMain::LogNode(TkxBatch* batch, TkxNode* node)
{
    const QString line = LogLine(*node);
    {
        std::lock_guard<std::mutex> guard(LogMutex);
        LogLines.Add(line);
    }
    if (!Report)
        return;
    if (batch) {
        Report->FileAdded(batch->GetCount());
        if (batch->SearchDone)
            Report->ScanDone();
    }
    Report->FileFinished(node->FileName, node->State == TkxNode::Failure, node->Result);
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
    // Where the window would open the error report, a console run has named every failure on
    // standard error already: nobody is there to look at a browser.
    const QString logFile = Project->GetOption(KxOpt::LogFile);
    if (!logFile.isEmpty() && !(LogUnwritable && Project->GetBoolOption(KxOpt::ExitCodeOnFailure)))
        SaveLog(logFile);
    if (Report)
        Report->RunEnded(LogUnwritable || LogWriteFailed ? QString() : logFile);
}

void TkxMain::SaveLog(const QString& logFile)
{
    try {
        LogLines.SaveToFile(logFile);
    } catch (const std::exception& e) {
        // Every conversion is over; a log that cannot be written must not keep the process
        // from ending, but it must not go unsaid either (once: a log named at the start was
        // named then).
        const auto* error = dynamic_cast<const EKxError*>(&e);
        if (Report && !LogUnwritable)
            Report->Say(LogNotWritten(logFile,
                                      error ? error->message() : QString::fromLocal8Bit(e.what())));
        LogWriteFailed = true;
    }
}
