/*
 * Claims a target name in a shared folder by writing the owner into an attempt file of its own,
 * then hard-linking that file onto a name made from the SHA-256 hex of the encoded target name.
 * Claim makes the folder when needed, writes the attempt, asks LinkHeld whether the claim is now
 * held, and unlinks the attempt before it reports, so only the claim's name remains. Folder, write
 * and link errors are all raised as EKxError naming the folder.
 */
#include "kxClaimFolder.h"

#include "kxError.h"
#include "kxNames.h"
#include "kxPaths.h"

#include <QCryptographicHash>
#include <QSysInfo>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Shared by every claim of this process, so two claims of one name from different threads still
// get distinct attempt names.
std::atomic<uint64_t> NextAttempt{0};

// The owner bytes of one claim; bounded, since another run wrote it.
constexpr qint64 MaxOwnerBytes = 64 * 1024;

QString SystemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// A claim that cannot be opened reads as empty bytes. Reads stop at MaxOwnerBytes, and are retried
// when interrupted by a signal.
QByteArray ReadOwner(const QByteArray& path)
{
    // By its bytes: a claim folder's name need not be UTF-8.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray owner(MaxOwnerBytes, Qt::Uninitialized);
    qsizetype done = 0;
    while (done < owner.size()) {
        const ssize_t n = ::read(fd, owner.data() + done, owner.size() - done);
        if (n > 0)
            done += n;
        else if (n == 0 || errno != EINTR)
            break;
    }
    ::close(fd);
    // Shrinks the buffer to the bytes actually read, including after a read error.
    owner.truncate(done);
    return owner;
}

// A file of this process and attempt only, holding owner, beside the claim it is linked to.
// 0, or the error number.
int WriteAttempt(const QByteArray& path, const QByteArray& owner)
{
    // O_EXCL makes the open fail rather than reuse an existing file under that name.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno;
    int code = 0;
    // Loops because a write may be partial. A write that returns zero becomes EIO so the loop
    // cannot spin.
    for (qsizetype done = 0; done < owner.size() && code == 0;) {
        const ssize_t n = ::write(fd, owner.constData() + done, owner.size() - done);
        if (n > 0)
            done += n;
        else if (n == 0 || errno != EINTR)
            code = n == 0 ? EIO : errno;
    }
    // Close can report a write error that was deferred, so its failure counts as well.
    if (::close(fd) != 0 && code == 0)
        code = errno;
    // Removes a partly written attempt so it is never linked as a claim.
    if (code != 0)
        ::unlink(path.constData());
    return code;
}

} // namespace

TkxClaimFolder::TkxClaimFolder(QString folder)
    : Path(KxPaths::IncludeTrailingDelimiter(std::move(folder)))
{
}

QString TkxClaimFolder::ClaimName(const QString& name)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(KxNames::EncodeName(name), QCryptographicHash::Sha256).toHex());
}

bool TkxClaimFolder::LinkHeld(const QByteArray& attempt, const QByteArray& claim,
                              const QByteArray& owner)
{
    // The link succeeds only when no file has the claim's name yet.
    if (::link(attempt.constData(), claim.constData()) == 0)
        return true;
    const int code = errno;
    if (code != EEXIST)
        throw EKxError(SystemError(code));
    // Our own link made on an earlier, unanswered try: the file has two names.
    struct stat own {};
    // Two links mean the attempt and the claim are one file, so the claim is ours.
    if (::stat(attempt.constData(), &own) == 0 && own.st_nlink == 2)
        return true;
    // Otherwise the claim is held only when it stores the same owner, as when the same source is
    // converted again.
    return ReadOwner(claim) == owner;
}

bool TkxClaimFolder::Claim(const QString& name, const QByteArray& owner) const
{
    const auto fail = [this](const QString& reason) {
        return EKxError(QStringLiteral("The claim folder %1 cannot be used: %2")
                            .arg(KxPaths::ExcludeTrailingDelimiter(Path), reason));
    };
    bool folder = KxPaths::DirectoryExists(Path);
    try {
        folder = folder || KxPaths::ForceDirectories(Path);
    } catch (const std::exception&) {
    }
    if (!folder)
        throw fail(QStringLiteral("it cannot be made"));
    const QString hash = ClaimName(name);
    const QByteArray claim = KxNames::EncodeName(Path + hash);
    const QByteArray attempt =
        KxNames::EncodeName(Path + u'.' + hash + u'.' + QSysInfo::machineHostName() + u'.' +
                            QString::number(::getpid()) + u'.' +
                            QString::number(NextAttempt.fetch_add(1)) + QStringLiteral(".tmp"));
    if (const int code = WriteAttempt(attempt, owner))
        throw fail(SystemError(code));
    bool held = false;
    QString reason;
    // The error is caught so the attempt is still unlinked before it is raised again with the
    // folder named.
    try {
        held = LinkHeld(attempt, claim, owner);
    } catch (const EKxError& e) {
        reason = e.message();
    }
    ::unlink(attempt.constData());
    if (!reason.isEmpty())
        throw fail(reason);
    return held;
}
