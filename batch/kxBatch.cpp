#include "kxBatch.h"

#include "kxError.h"
#include "kxFolderListing.h"
#include "kxMatch.h"
#include "kxNames.h"
#include "kxPaths.h"
#include "kxProject.h"
#include "kxRegex.h"
#include "kxSourceList.h"
#include "kxWildcard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unordered_set>
#include <utility>

std::atomic<bool> SkipLockFiles{false};

namespace {

const QString LockFilePrefix = QStringLiteral("~$");
// The office engine marks a document it has open with ".~lock.<name>#" beside it.
const QString OfficeLockPrefix = QStringLiteral(".~lock.");

bool IsLockFileName(const QString& name)
{
    return name.startsWith(LockFilePrefix) ||
           (name.startsWith(OfficeLockPrefix) && name.endsWith(u'#'));
}
// Nodes the scan queues before waking waiting workers, when a folder holds many.
constexpr int AnnounceEvery = 32;

bool IsHiddenName(const QString& name)
{
    return name.startsWith(u'.');
}

} // namespace

TkxBatch::TkxBatch() = default;

TkxBatch::~TkxBatch()
{
    RequestTerminate();
    WaitForSearch();
    Clear();
}

QString TkxBatch::NormalizePath(const QString& text)
{
    return KxPaths::NormalizeFileAddress(text);
}

QString TkxBatch::PathKey(const QString& path)
{
    const qsizetype cut = path.lastIndexOf(u'/') + 1;
    const QString name = path.mid(cut);
    if (!name.isEmpty() && name != u"." && name != u"..") {
        const QString folder = path.left(cut);
        const QString canonical =
            QFileInfo(folder.isEmpty() ? QStringLiteral(".") : folder).canonicalFilePath();
        if (!canonical.isEmpty())
            return KxPaths::IncludeTrailingDelimiter(canonical) + name;
    }
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

namespace {

// "SourceBase" as a folder text ending in "/", absolute; empty when not set.
QString SourceBaseDir()
{
    const QString base = Project ? Project->GetOption(KxOpt::SourceBase).trimmed() : QString();
    if (base.isEmpty())
        return QString();
    const QString absolute = QDir::isRelativePath(base) ? QDir::currentPath() + u'/' + base : base;
    return KxPaths::IncludeTrailingDelimiter(
        KxNames::DecodeName(TkxSourceList::Tidy(KxNames::EncodeName(absolute))));
}

} // namespace

void TkxBatch::StartSearch(const QString& source, const QString& target, bool recurse)
{
    // What can refuse the run is read first, so that a refused run has made nothing.
    const TkxShard shard = TkxShard::Parse(Project ? Project->GetOption(KxOpt::Shard) : QString());
    const bool fromList = TkxSourceList::IsListSource(source);
    QStringList listed;
    if (fromList && !Started && !SearchDone)
        listed = TkxSourceList::Read(NormalizePath(TkxSourceList::ListFileOf(source)));
    const QString normalSource = fromList ? SourceBaseDir() : NormalizePath(source);
    const QString normalTarget = NormalizePath(target);
    // An empty target names no folder; the owner decides what a run without one does.
    if (!normalTarget.isEmpty() && !KxPaths::DirectoryExists(normalTarget))
        KxPaths::ForceDirectories(normalTarget);
    const qsizetype cut = normalSource.lastIndexOf(u'/') + 1;

    std::lock_guard lock(Mutex);
    TargetDir = normalTarget;
    Mask = fromList ? QString() : normalSource.mid(cut);
    SourceDir = normalSource.left(cut);
    Recurse = recurse && !fromList;
    if (Started || SearchDone)
        return;
    Started = true;
    Shard = shard;
    FromList = fromList;
    const QString claims = Project ? Project->GetOption(KxOpt::ClaimFolder).trimmed() : QString();
    if (!claims.isEmpty())
        SharedClaims = std::make_shared<const TkxClaimFolder>(NormalizePath(claims));
    ListedFiles = std::move(listed);
    RegExtFilter = Project ? Project->GetOption(KxOpt::RegExt) : QString();
    SkipHidden = Project ? Project->GetBoolOption(KxOpt::SkipHidden) : false;
    const QString root =
        QFileInfo(SourceDir.isEmpty() ? QStringLiteral(".") : SourceDir).canonicalFilePath();
    SourceDirKey = root.isEmpty() ? QString() : KxPaths::IncludeTrailingDelimiter(root);
    try {
        SearchThread = std::thread([this] { Execute(); });
    } catch (...) {
        // Without a scan thread nothing will be added: workers must not wait for it.
        MarkSearchDone();
        throw;
    }
}

void TkxBatch::Execute()
{
    QString folder, mask;
    bool recurse = false;
    uint32_t accept = 0;
    {
        std::lock_guard lock(Mutex);
        folder = SourceDir;
        mask = Mask;
        recurse = Recurse;
        accept = SkipHidden ? KxAccept::WithoutHidden : KxAccept::WithHidden;
    }
    try {
        if (FromList)
            QueueList();
        else
            SearchFolder(folder, mask, recurse, accept);
    } catch (const EKxError& e) {
        std::lock_guard lock(Mutex);
        Error = e.message();
    } catch (const std::exception& e) {
        std::lock_guard lock(Mutex);
        Error = QString::fromLocal8Bit(e.what());
    } catch (...) {
        std::lock_guard lock(Mutex);
        Error = QStringLiteral("Unknown error");
    }
    MarkSearchDone();
}

void TkxBatch::SearchFolder(const QString& folder, const QString& mask, bool recurse,
                            uint32_t accept)
{
    // An empty mask names no file, here or below (the listing of "folder" + "" finds nothing).
    if (mask.isEmpty())
        return;
    const TkxWildcard wildcard(mask);
    // The scan filters with what it was started with, without taking the lock per file.
    const FilterTexts filter = CurrentFilter();
    const bool withHidden = (accept & KxAccept::Hidden) != 0;

    struct Level {
        QString Folder;
        QString Key; // the folder resolved, for recognising sources and targets
        QStringList Subfolders;
        qsizetype Next = 0;
    };
    std::unordered_set<TkxFolderId, TkxFolderIdHash> entered;
    std::vector<Level> pending; // the folders whose subfolders are still to be walked
    TkxFolderListing listing;

    // Queues the files of one folder, then leaves its subfolders to be walked next.
    const auto enter = [&](const QString& dir, const QString& key) {
        if (TerminateRequested || !listing.Read(dir) || !entered.insert(listing.Id).second)
            return;
        QStringList files;
        QStringList folders;
        for (const TkxFolderEntry& e : listing.Entries) {
            if (e.Type == TkxFolderEntry::File && wildcard.Matches(e.Name) &&
                (withHidden || !IsHiddenName(e.Name)) && !(SkipLockFiles && IsLockFileName(e.Name)))
                files.append(e.Name);
            // A link to a folder is not followed (as find and rsync do not): it may lead out of
            // the tree, where DeleteSource must never reach, or to a folder walked already.
            else if (recurse && e.Type == TkxFolderEntry::Folder && !e.ViaLink &&
                     !IsHiddenName(e.Name))
                folders.append(e.Name);
        }
        SortNamesCaseInsensitively(files);
        const bool resolved = key == dir;
        for (const QString& name : files) {
            const QString path = dir + name;
            AddKeyedFile(path, resolved ? path : key + name, filter, false);
            if (TerminateRequested)
                break;
        }
        Announce();
        if (TerminateRequested)
            return;
        if (!recurse)
            return;
        SortNamesCaseInsensitively(folders);
        Level level{dir, key, std::move(folders), 0};
        pending.push_back(std::move(level));
    };

    enter(folder, SourceDirKey.isEmpty() ? folder : SourceDirKey);
    while (!pending.empty() && !TerminateRequested) {
        Level& top = pending.back();
        if (top.Next == top.Subfolders.size()) {
            pending.pop_back();
            continue;
        }
        const QString& name = top.Subfolders[top.Next++];
        const QString dir = top.Folder + name + u'/';
        const QString key = top.Key + name + u'/';
        enter(dir, key);
    }
}

void TkxBatch::QueueList()
{
    // Exactly the files listed: no mask, no expression, no hidden or lock-file rule. Only what
    // is there and is not a file is left out, as the scan leaves it out: a FIFO would block a
    // worker for ever, a folder converts to nothing.
    const FilterTexts everything;
    const QStringList files = std::exchange(ListedFiles, {});
    for (const QString& path : files) {
        if (TerminateRequested)
            break;
        const QFileInfo info(path);
        if (info.exists() && !info.isFile())
            continue;
        AddKeyedFile(path, PathKey(path), everything, false);
    }
    Announce();
}

QString TkxBatch::ShareName(const QString& path) const
{
    if (!SourceDir.isEmpty() && path.startsWith(SourceDir))
        return path.mid(SourceDir.size());
    return FromList && SourceDir.isEmpty() ? KxPaths::ExtractFileName(path) : path;
}

TkxBatch::FilterTexts TkxBatch::CurrentFilter() const
{
    std::lock_guard lock(Mutex);
    if (FilterMaskExpression.isEmpty() || FilterMask != Mask) {
        FilterMask = Mask;
        FilterMaskExpression = MaskToRegex(Mask);
    }
    return {FilterMaskExpression, RegExtFilter};
}

bool TkxBatch::Passes(const QString& path, const FilterTexts& filter)
{
    if (filter.MaskExpression.isEmpty() && filter.RegExt.isEmpty())
        return true;
    TkxMatchBase* const matcher = Match;
    if (!matcher)
        return true;
    if (!matcher->Matches(path, filter.MaskExpression))
        return false;
    return filter.RegExt.isEmpty() || matcher->Matches(path, filter.RegExt);
}

bool TkxBatch::MatchesFilter(const QString& path) const
{
    return Passes(path, CurrentFilter());
}

void TkxBatch::AddFile(const QString& path)
{
    AddKeyedFile(path, PathKey(path), CurrentFilter(), true);
}

void TkxBatch::AddKeyedFile(const QString& path, const QString& key, const FilterTexts& filter,
                            bool announce)
{
    if (!Passes(path, filter))
        return;
    if (!Shard.IsWhole() && !Shard.Keeps(KxNames::EncodeName(ShareName(path))))
        return;
    TkxNode* node = nullptr;
    bool wake = false;
    {
        std::lock_guard lock(Mutex);
        // A file this run has written is an output, never a source.
        if (ClaimedTargets.contains(key))
            return;
        const qsizetype index = static_cast<qsizetype>(Nodes.size());
        Nodes.push_back(std::make_unique<TkxNode>(path, static_cast<int32_t>(index)));
        node = Nodes.back().get();
        if (key != path)
            KeyOverrides.insert(index, key);
        // A callback may wait for a worker (the window's row insert does not, but nothing
        // says so): the node is announced before it runs.
        wake = announce || OnNodeAdded || ++Unannounced >= AnnounceEvery;
        if (wake)
            Unannounced = 0;
    }
    if (wake)
        NodeAvailable.notify_all();
    if (OnNodeAdded)
        OnNodeAdded(this, node);
}

void TkxBatch::Announce()
{
    {
        std::lock_guard lock(Mutex);
        if (Unannounced == 0)
            return;
        Unannounced = 0;
    }
    NodeAvailable.notify_all();
}

void TkxBatch::IndexSourceKeys() const
{
    for (; KeysIndexed < static_cast<qsizetype>(Nodes.size()); ++KeysIndexed)
        SourceKeys.insert(KeyOverrides.value(KeysIndexed, Nodes[KeysIndexed]->FileName));
}

void TkxBatch::AddFileAndFinish(const QString& path)
{
    try {
        AddFile(path);
    } catch (...) {
        MarkSearchDone();
        throw;
    }
    MarkSearchDone();
}

void TkxBatch::MarkSearchDone()
{
    SearchDoneEvent handler;
    {
        std::lock_guard lock(Mutex);
        SearchDone = true;
        Unannounced = 0;
        handler = std::move(OnSearchDone);
        OnSearchDone = nullptr;
    }
    NodeAvailable.notify_all();
    if (handler)
        handler(this);
}

void TkxBatch::SetOnSearchDone(SearchDoneEvent handler)
{
    {
        std::lock_guard lock(Mutex);
        if (!SearchDone) {
            OnSearchDone = std::move(handler);
            return;
        }
    }
    if (handler)
        handler(this);
}

TkxNode* TkxBatch::NextNode()
{
    std::unique_lock lock(Mutex);
    for (;;) {
        if (Cursor < static_cast<int32_t>(Nodes.size())) {
            Unclaimed.insert(Cursor);
            return Nodes[Cursor++].get();
        }
        // SearchDone is written under this lock, so a node appended before it is seen above.
        if (SearchDone) {
            Exhausted = true;
            return nullptr;
        }
        NodeAvailable.wait(lock);
    }
}

int TkxBatch::GetCount() const
{
    std::lock_guard lock(Mutex);
    return static_cast<int>(Nodes.size());
}

void TkxBatch::AddSuccess()
{
    std::lock_guard lock(Mutex);
    ++Successes;
}

void TkxBatch::AddFailure(const QString& message)
{
    std::lock_guard lock(Mutex);
    ++FailuresCount;
    RememberFailure(message);
}

void TkxBatch::AddFailureMessage(const QString& message)
{
    std::lock_guard lock(Mutex);
    RememberFailure(message);
}

void TkxBatch::RememberFailure(const QString& message)
{
    const qsizetype detail = message.indexOf(QLatin1String(": "));
    const QString key = (detail < 0 ? message : message.left(detail)).toCaseFolded();
    if (FailureKeys.contains(key))
        return;
    FailureKeys.insert(key);
    FailureList.Add(message);
}

int32_t TkxBatch::SuccessCount() const
{
    std::lock_guard lock(Mutex);
    return Successes;
}

int32_t TkxBatch::FailureCount() const
{
    std::lock_guard lock(Mutex);
    return FailuresCount;
}

OptionList TkxBatch::Failures() const
{
    std::lock_guard lock(Mutex);
    return FailureList;
}

TkxNode* TkxBatch::NodeAt(int index) const
{
    std::lock_guard lock(Mutex);
    return index >= 0 && index < static_cast<int>(Nodes.size()) ? Nodes[index].get() : nullptr;
}

QString TkxBatch::ScanError() const
{
    std::lock_guard lock(Mutex);
    return Error;
}

void TkxBatch::Clear()
{
    std::lock_guard lock(Mutex);
    Nodes.clear();
    SourceKeys.clear();
    KeysIndexed = 0;
    KeyOverrides.clear();
    Unannounced = 0;
    ClaimedTargets.clear();
    Unclaimed.clear();
    Cursor = 0;
    Successes = 0;
    FailuresCount = 0;
    SearchDone = false;
    Exhausted = false;
}

void TkxBatch::RequestTerminate()
{
    TerminateRequested = true;
}

void TkxBatch::WaitForSearch()
{
    std::lock_guard lock(JoinMutex);
    if (!SearchThread.joinable())
        return;
    if (SearchThread.get_id() == std::this_thread::get_id())
        SearchThread.detach(); // released from its own OnNodeAdded: it cannot wait for itself
    else
        SearchThread.join();
}

bool TkxBatch::ScanWouldQueue(const QString& key) const
{
    if (!Started || SourceDirKey.isEmpty() || !KxPaths::FileExists(key))
        return false;
    const QString folder = KxPaths::ExtractFilePath(key);
    const QString name = KxPaths::ExtractFileName(key);
    if (folder != SourceDirKey) {
        if (!Recurse || !folder.startsWith(SourceDirKey))
            return false;
        // Hidden folders are never entered.
        const QString below = folder.mid(SourceDirKey.size());
        for (const QString& part : below.split(u'/', Qt::SkipEmptyParts))
            if (IsHiddenName(part))
                return false;
    }
    if (!TkxWildcard(Mask).Matches(name) || (SkipHidden && IsHiddenName(name)) ||
        (SkipLockFiles && IsLockFileName(name)))
        return false;
    // The filter sees the path the way the scan builds it.
    return MatchesFilter(SourceDir + key.mid(SourceDirKey.size()));
}

TkxBatch::TargetUse TkxBatch::UseOfKey(const QString& key, const TkxNode* node) const
{
    IndexSourceKeys();
    const auto claimed = ClaimedTargets.constFind(key);
    if (claimed != ClaimedTargets.constEnd())
        return claimed.value() == node ? TargetUse::Free : TargetUse::Claimed;
    if (SourceKeys.contains(key) || ScanWouldQueue(key))
        return TargetUse::Source;
    return TargetUse::Free;
}

TkxBatch::TargetUse TkxBatch::UseOfTarget(const QString& target, const TkxNode* node) const
{
    if (target.isEmpty())
        return TargetUse::Claimed;
    const QString key = PathKey(target);
    std::lock_guard lock(Mutex);
    return UseOfKey(key, node);
}

bool TkxBatch::ClaimShared(const QString& target, const TkxNode* node) const
{
    if (!SharedClaims || target.isEmpty())
        return true;
    // Below the target folder, so that machines that mount the tree elsewhere claim alike.
    const QString folder = KxPaths::IncludeTrailingDelimiter(TargetDir);
    const QString name = target.startsWith(folder) ? target.mid(folder.size()) : target;
    return SharedClaims->Claim(name, KxNames::EncodeName(node->FileName));
}

bool TkxBatch::ClaimTarget(const QString& target, const TkxNode* node)
{
    if (target.isEmpty())
        return false;
    const QString key = PathKey(target);
    std::lock_guard lock(Mutex);
    if (UseOfKey(key, node) != TargetUse::Free)
        return false;
    ClaimedTargets.insert(key, node);
    return true;
}

void TkxBatch::WaitForClaimTurn(const TkxNode* node,
                                const std::function<bool(const TkxNode*)>& collides)
{
    std::unique_lock lock(Mutex);
    const auto earlierCollides = [&] {
        for (const int32_t index : Unclaimed) {
            if (index >= node->Index)
                return false;
            if (collides(Nodes[index].get()))
                return true;
        }
        return false;
    };
    ClaimTurnEnded.wait(lock, [&] { return !earlierCollides(); });
}

void TkxBatch::EndClaimTurn(const TkxNode* node)
{
    {
        std::lock_guard lock(Mutex);
        if (Unclaimed.erase(node->Index) == 0)
            return;
    }
    ClaimTurnEnded.notify_all();
}
