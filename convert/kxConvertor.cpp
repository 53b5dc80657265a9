#include "kxConvertor.h"

#include "kxAutoFactory.h"
#include "kxAutoObject.h"
#include "kxBatch.h"
#include "kxError.h"
#include "kxFileOps.h"
#include "kxInflight.h"
#include "kxLogFile.h"
#include "kxPaths.h"
#include "kxProject.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>

std::atomic<int32_t> LiveConvertors{0};

namespace {

std::mutex LiveMutex;
std::condition_variable LiveSignal;

void NotifyLiveConvertors()
{
    std::lock_guard<std::mutex> guard(LiveMutex);
    LiveSignal.notify_all();
}

std::shared_ptr<TkxConvertor> MakeConvertor(std::shared_ptr<TkxBatch> batch, int count,
                                            const TkxNodeEvent& onNodeDone)
{
    if (Project && Project->ConvertorClass)
        return Project->ConvertorClass(std::move(batch), count, onNodeDone);
    return std::make_shared<TkxConvertor>(std::move(batch), count, onNodeDone);
}

// A name under the source folder that climbs out of it ("..") must not climb out of the
// target folder either.
bool ClimbsOut(const QString& relative)
{
    const QStringList parts = relative.split(KxPaths::PathDelimiter);
    return std::any_of(parts.begin(), parts.end(),
                       [](const QString& part) { return part == QStringLiteral(".."); });
}

// A name that does not lie under the source folder (an address, a foreign path) becomes one
// flat file name, so that it can neither reach another folder nor carry a scheme's ":".
QString Flattened(QString name)
{
    name.replace(u':', u'_');
    name.replace(KxPaths::PathDelimiter, u'_');
    return name;
}

QString SystemError(int code)
{
    return QString::fromLocal8Bit(strerror(code));
}

bool SameExtension(const QString& ext, const QString& known)
{
    return !known.isEmpty() && ext.compare(known, Qt::CaseInsensitive) == 0;
}

// Two texts that name one file (the same path, or links to one file).
bool SameFile(const QString& a, const QString& b)
{
    if (a == b)
        return true;
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

} // namespace

TkxConvertor::TkxConvertor(std::shared_ptr<TkxBatch> batch, int count, TkxNodeEvent onNodeDone)
    : TkxWorkBase(std::move(batch)), ChainCount(count), OnNodeDone(std::move(onNodeDone))
{
    // Each constructor makes the next one, so the chain is bounded to keep the recursion short.
    if (count > 1)
        Next = MakeConvertor(Batch, std::min(count, MaxConvertors) - 1, OnNodeDone);
    // Each constructor hands its share to the rest of the chain, so the first one's is kept.
    Share->Length = ChainLength();
    for (TkxConvertor* c = Next.get(); c; c = c->Next.get())
        c->Share = Share;
}

bool TkxConvertor::Retire()
{
    if (Retired)
        return false;
    Retired = true;
    if (Share->Retired.fetch_add(1) + 1 >= Share->Length)
        return true;
    Terminate();
    return false;
}

TkxConvertor::~TkxConvertor() = default;

void TkxConvertor::StartAll()
{
    for (TkxConvertor* c = this; c; c = c->Next.get()) {
        {
            std::lock_guard<std::mutex> guard(c->EndMutex);
            if (c->StartedChain)
                continue;
            c->StartedChain = true;
        }
        try {
            c->Resume();
        } catch (const std::exception&) {
            // A thread that could not start has ended at once: its end report and the live
            // count must still come, or the owner would wait for it for ever.
            c->OnThreadEnd();
        }
    }
}

void TkxConvertor::StopAll()
{
    try {
        bool calledFromChain = false;
        for (TkxConvertor* c = this; c; c = c->Next.get()) {
            c->Terminate();
            calledFromChain |= c->WorkerId.load() == std::this_thread::get_id();
        }
        // Two convertors of one chain stopping it at once would wait for each other; a worker
        // only asks, the owner's thread waits.
        if (calledFromChain)
            return;
        for (TkxConvertor* c = Next.get(); c; c = c->Next.get())
            c->WaitForEnd();
    } catch (...) {
    }
}

void TkxConvertor::TerminateAll()
{
    for (TkxConvertor* c = this; c; c = c->Next.get())
        c->Terminate();
}

void TkxConvertor::AbortAll()
{
    for (TkxConvertor* c = this; c; c = c->Next.get()) {
        c->Aborted = true;
        c->Terminate();
    }
    for (TkxConvertor* c = this; c; c = c->Next.get()) {
        try {
            c->AbortWork();
        } catch (...) {
        }
    }
}

const TkxOptions& TkxConvertor::Options() const
{
    static const TkxOptions none;
    if (RunOptions)
        return *RunOptions;
    return Project ? static_cast<const TkxOptions&>(*Project) : none;
}

void TkxConvertor::SetOnFinish(TkxEvent handler)
{
    for (TkxConvertor* c = this; c; c = c->Next.get()) {
        std::lock_guard<std::mutex> guard(c->EventMutex);
        c->OnFinish = handler;
    }
}

void TkxConvertor::WaitForEnd()
{
    std::unique_lock<std::mutex> lock(EndMutex);
    if (!StartedChain || WorkerId.load() == std::this_thread::get_id())
        return;
    EndSignal.wait(lock, [this] { return EndedChain; });
}

int TkxConvertor::ChainLength() const
{
    int n = 0;
    for (const TkxConvertor* c = this; c; c = c->Next.get())
        ++n;
    return n;
}

void TkxConvertor::Convert(TkxBatch*, TkxNode*) {}

void TkxConvertor::Execute()
{
    WorkerId = std::this_thread::get_id();
    if (!Aborted) {
        try {
            Prepare();
        } catch (...) {
        }
    }
    TkxWorkBase::Execute();
}

void TkxConvertor::Run()
{
    // A node whose conversion never reached its claims must not hold up the nodes after it.
    struct TurnEnd {
        TkxBatch* Batch;
        TkxNode* Node;
        ~TurnEnd() { Batch->EndClaimTurn(Node); }
    } turnEnd{Batch.get(), Node};
    // A node handed out after an abort is not started: it stays Running, untouched.
    if (Aborted) {
        Node = nullptr;
        return;
    }
    if (OnNodeStarted)
        OnNodeStarted(Batch.get(), Node);
    if (!RefuseSpecialSource(Batch.get(), Node))
        Convert(Batch.get(), Node);
    if (Aborted && Node->State == TkxNode::Failure) {
        // Whatever the stopped application said, the file failed because the run was stopped.
        Node->Result = KxConvertorText::RunStopped;
        Batch->AddFailureMessage(KxConvertorText::RunStopped);
    }
    if (OnNodeDone)
        OnNodeDone(Batch.get(), Node);
    Node = nullptr;
}

bool TkxConvertor::RefuseSpecialSource(TkxBatch* batch, TkxNode* node)
{
    // A dropped or chosen name may be anything; a search never queues these.
    const QFileInfo info(node->FileName);
    QString message;
    if (info.isDir())
        message = KxConvertorText::SourceIsFolder;
    else if (info.exists() && !info.isFile())
        message = KxConvertorText::SourceNotRegular;
    else
        return false;
    node->Result = message;
    node->State = TkxNode::Failure;
    batch->AddFailure(message);
    return true;
}

void TkxConvertor::OnThreadEnd()
{
    TkxEvent handler;
    {
        std::lock_guard<std::mutex> guard(EventMutex);
        handler = OnFinish;
    }
    try {
        if (handler)
            handler();
    } catch (...) {
        // The end report is a notification; the live count below must go down whatever it did.
    }
    if (Batch) {
        std::lock_guard<std::recursive_mutex> guard(Batch->LockObject());
        LiveConvertors.fetch_sub(1);
    } else {
        LiveConvertors.fetch_sub(1);
    }
    NotifyLiveConvertors();
    MarkEnded();
}

void TkxConvertor::MarkEnded()
{
    {
        std::lock_guard<std::mutex> guard(EndMutex);
        EndedChain = true;
    }
    EndSignal.notify_all();
}

// Under "KeepTargetSubdirs" the subfolders below the source folder stay part of the name.
QString TkxConvertor::RelativeTargetName(const TkxBatch* batch, const TkxNode* node) const
{
    const QString& file = node->FileName;
    const QString& sourceDir = batch->SourceDir;
    if (!Options().GetKeepTargetSubdirs() || sourceDir.isEmpty())
        return KxPaths::ExtractFileName(file);
    if (file.startsWith(sourceDir) && file.size() > sourceDir.size()) {
        const QString relative = file.mid(sourceDir.size());
        if (!ClimbsOut(relative))
            return relative;
    }
    return Flattened(file);
}

QString TkxConvertor::TargetWithExtension(const QString& path)
{
    const QString& targetExt = Project->TargetExt;
    const QString& openXmlExt = Project->OpenXmlExt;
    const QString& macroExt = Project->MacroExt;
    if (targetExt.isEmpty())
        return path;
    if (openXmlExt.isEmpty())
        return KxPaths::ChangeFileExt(path, targetExt);
    const QString ext = KxPaths::ExtractFileExt(path);
    if (SameExtension(ext, openXmlExt) || SameExtension(ext, macroExt))
        return KxPaths::ChangeFileExt(path, targetExt);
    if (!macroExt.isEmpty() && Options().GetMacroEnabled() && HasMacros())
        return KxPaths::ChangeFileExt(path, macroExt);
    return KxPaths::ChangeFileExt(path, openXmlExt);
}

void TkxConvertor::EnsureTargetFolder(TkxBatch* batch, const QString& folder)
{
    if (KxPaths::DirectoryExists(folder))
        return;
    try {
        KxPaths::ForceDirectories(folder);
    } catch (const std::exception&) {
    }
    if (!KxPaths::DirectoryExists(folder))
        batch->AddFailure(KxConvertorText::CreateDirFailed + folder);
}

void TkxConvertor::Claim(TkxBatch* batch, const TkxNode* node, const QString& target) const
{
    // The log is written while files are converted: a target that is the log file (through a
    // link, say) would be overwritten by it, or overwrite it.
    if (KxLogFile::IsLogFile(target, Options().GetOption(KxOpt::LogFile)))
        throw EKxError(KxLogFile::TargetIsLogFile);
    if (!batch->ClaimTarget(target, node))
        throw EKxError(KxConvertorText::TargetAlreadyUsed + target);
    if (!batch->ClaimShared(target, node))
        throw EKxError(KxConvertorText::TargetClaimedElsewhere + target);
}

// Two nodes can only aim at one file when their target names agree up to the first "." (the
// extension rules and AdjustTargetName change only what follows it) once the prefix that
// IsOverwrite=False puts in front is taken away. The folder is left out: links can make two
// folder texts one folder, and a key that is too coarse only costs a wait.
QString TkxConvertor::CollisionKey(const TkxBatch* batch, const TkxNode* node) const
{
    QString name = KxPaths::ExtractFileName(RelativeTargetName(batch, node)).toCaseFolded();
    const QString aside = (u'-' + Project->ProgramId + u'-').toCaseFolded();
    if (name.startsWith(aside))
        name.remove(0, aside.size());
    const qsizetype dot = name.indexOf(u'.');
    return dot < 0 ? name : name.left(dot);
}

// The claims of one node, made after those of every earlier node it might collide with.
class TkxClaimTurn {
public:
    TkxClaimTurn(const TkxConvertor& convertor, TkxBatch* batch, const TkxNode* node)
        : Batch(batch), Node(node)
    {
        const QString key = convertor.CollisionKey(batch, node);
        batch->WaitForClaimTurn(node, [&](const TkxNode* earlier) {
            return convertor.CollisionKey(batch, earlier) == key;
        });
    }
    ~TkxClaimTurn() { Batch->EndClaimTurn(Node); }
    TkxClaimTurn(const TkxClaimTurn&) = delete;
    TkxClaimTurn& operator=(const TkxClaimTurn&) = delete;

private:
    TkxBatch* Batch;
    const TkxNode* Node;
};

QString TkxConvertor::ComputeTarget(TkxBatch* batch, TkxNode* node)
{
    if (batch->TargetDir.isEmpty())
        throw EKxError(KxConvertorText::NoTargetFolder);
    const TkxClaimTurn turn(*this, batch, node);
    const QString targetDir = KxPaths::IncludeTrailingDelimiter(batch->TargetDir);
    QString path = TargetWithExtension(targetDir + RelativeTargetName(batch, node));
    path = AdjustTargetName(path);
    // Judged before any existence test: a file another node of this run writes is that node's,
    // whether or not it has been written yet.
    const TkxBatch::TargetUse use = batch->UseOfTarget(path, node);
    if (use == TkxBatch::TargetUse::Claimed)
        throw EKxError(KxConvertorText::TargetAlreadyUsed + path);
    const QString folder = KxPaths::ExtractFilePath(path);
    EnsureTargetFolder(batch, folder);
    // A source of this run is taken as an existing target, except that it is never replaced.
    const bool isSource = use == TkxBatch::TargetUse::Source;
    if (!isSource && !KxPaths::FileExists(path)) {
        Claim(batch, node, path);
        return path;
    }
    switch (Options().GetIsOverwrite()) {
    case TkxOverwrite::Skip:
        node->State = TkxNode::Success;
        return QString();
    case TkxOverwrite::No: {
        const QString aside =
            folder + u'-' + Project->ProgramId + u'-' + KxPaths::ExtractFileName(path);
        Claim(batch, node, aside);
        return aside;
    }
    case TkxOverwrite::Yes:
        break;
    }
    if (isSource)
        throw EKxError(KxConvertorText::TargetAlreadyUsed + path);
    Claim(batch, node, path);
    return path;
}

void TkxConvertor::DeleteTarget(const QString& path)
{
    KxFileOps::DeleteFile(path);
}

QString TkxConvertor::FinishSource(TkxBatch*, TkxNode* node, const QString& target)
{
    const QString& source = node->FileName;
    try {
        if (Options().GetKeepFileTime())
            CopyFileTime(source, target);
    } catch (const std::exception&) {
    }
    const bool deleteSource = Options().GetDeleteSource();
    const QString rename = Options().GetRenameSource();
    // Deleting or renaming the source is only safe while the converted file really is there
    // and really is another file.
    if ((!deleteSource && rename.isEmpty()) || target.isEmpty())
        return target;
    if (!KxPaths::FileExists(target))
        return target + KxConvertorText::SourceKept +
               QStringLiteral("the converted file is not where it was written");
    if (SameFile(source, target))
        return target + KxConvertorText::SourceKept +
               QStringLiteral("the converted file is the source itself");
    const QString lost = WhatTheTargetLost(source, target);
    if (!lost.isEmpty())
        return target + KxConvertorText::SourceKept + lost;
    if (deleteSource) {
        if (!KxFileOps::DeleteFile(source))
            return target + KxConvertorText::SourceNotDeleted + SystemError(errno);
        return target;
    }
    if (!KxFileOps::MoveFileNoReplace(source, source + rename))
        return target + KxConvertorText::SourceNotRenamed + SystemError(errno);
    return target;
}

QString TkxConvertor::WhatTheTargetLost(const QString& source, const QString& target)
{
    try {
        const TkxVariant inspector(
            TkxAutoFactory::Instance().Create(KxConvertorText::InspectorProgId));
        const QString lost =
            AutoCall(inspector, QStringLiteral("WhatTheTargetLost"), {source, target}).ToText();
        return lost.trimmed();
    } catch (const std::exception& e) {
        const auto* own = dynamic_cast<const EKxError*>(&e);
        const QString why = own ? own->message() : QString::fromLocal8Bit(e.what());
        return QStringLiteral("the converted file could not be checked (%1)")
            .arg(why.isEmpty() ? QStringLiteral("no reason given") : why);
    }
}

void TkxConvertor::CopyFileTime(const QString& source, const QString& target)
{
    KxFileOps::CopyFileTimes(source, target);
}

std::shared_ptr<TkxConvertor> CreateConvertors(std::shared_ptr<TkxBatch> batch,
                                               const QString& targetDir, TkxNodeEvent onNodeDone,
                                               std::shared_ptr<const TkxOptions> options)
{
    batch->TargetDir = TkxBatch::NormalizePath(targetDir);
    // Whatever part files a killed run of this user on this machine left beside its targets.
    KxInflight::CleanStale();
    const int32_t threads = options   ? options->GetThreadsCount()
                            : Project ? Project->GetThreadsCount()
                                      : 1;
    auto chain = MakeConvertor(std::move(batch), std::min(threads, MaxConvertors), onNodeDone);
    for (TkxConvertor* c = chain.get(); c; c = c->Next.get())
        c->RunOptions = options;
    return chain;
}

void WaitForLiveConvertors()
{
    std::unique_lock<std::mutex> lock(LiveMutex);
    LiveSignal.wait(lock, [] { return LiveConvertors.load() <= 0; });
}
