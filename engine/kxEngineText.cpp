/*
 * Builds the engine's failure sentences for users, and maps raw failure information to the most
 * specific sentence. That information is either a system error number or one of the office's own
 * failure texts. Each text that takes a detail appends it after a colon, and only when the detail
 * is not empty.
 */
#include "kxEngineText.h"

#include <QRegularExpression>

#include <cerrno>
#include <cstring>

namespace {
QString WithDetail(const QString& text, const QString& detail)
{
    // For example, Damaged("the macro project cannot be read") gives "The file is damaged: the
    // macro project cannot be read"; an empty detail leaves the bare sentence.
    return detail.isEmpty() ? text : text + QStringLiteral(": ") + detail;
}
} // namespace

namespace KxEngineText {
QString FileEmpty()
{
    return QStringLiteral("The file is empty");
}

QString NotPresentation()
{
    return QStringLiteral("The file is not a presentation");
}

QString PasswordProtected()
{
    return QStringLiteral("The presentation is password-protected");
}

QString Damaged(const QString& detail)
{
    return WithDetail(QStringLiteral("The file is damaged"), detail);
}

QString CouldNotRead(const QString& detail)
{
    return WithDetail(QStringLiteral("The presentation could not be read"), detail);
}

QString PartTooLarge()
{
    return QStringLiteral("The file is damaged: a part is too large");
}

QString CouldNotWrite(const QString& detail)
{
    return WithDetail(QStringLiteral("The presentation could not be written"), detail);
}

QString TimedOut(int seconds)
{
    return QStringLiteral("The office process timed out after %1 s and was stopped").arg(seconds);
}

QString ProcessEnded()
{
    return QStringLiteral("The office process ended unexpectedly");
}

QString CouldNotStart(const QString& detail)
{
    return WithDetail(QStringLiteral("The office could not be started"), detail);
}

QString NoEngine(const QString& detail)
{
    return WithDetail(QStringLiteral("No presentation engine"), detail);
}

QString MemoryExceeded(int megabytes)
{
    return QStringLiteral("The office process needed more than %1 MB and was stopped")
        .arg(megabytes);
}

QString NoPresentationOpen()
{
    return QStringLiteral("The presentation is closed");
}

QString UnknownFormat(int format)
{
    return QStringLiteral("The file format %1 is not supported").arg(format);
}

QString IndexOutOfRange(int index, int count)
{
    return QStringLiteral("The index %1 is out of range (1 to %2)").arg(index).arg(count);
}

QString CallFailed(const QString& detail)
{
    return WithDetail(QStringLiteral("The office call failed"), detail);
}

QString TargetReadOnly(const QString& detail)
{
    return WithDetail(QStringLiteral("The target folder is read-only"), detail);
}

QString DiskFull(const QString& detail)
{
    return WithDetail(QStringLiteral("The disk is full"), detail);
}

QString NameTooLong(const QString& detail)
{
    return WithDetail(QStringLiteral("The file name is too long"), detail);
}

QString TargetFolderMissing(const QString& detail)
{
    return WithDetail(QStringLiteral("The target folder does not exist"), detail);
}

QString OutOfMemory(const QString& detail)
{
    return WithDetail(QStringLiteral("The office ran out of memory"), detail);
}

QString WriteFailure(int error)
{
    // Permission and read-only errors read as a read-only target, and quota or file-size limits
    // read as a full disk. Any other number keeps the system's own text as the detail.
    switch (error) {
    case EROFS:
    case EACCES:
    case EPERM:
        // These sentences are built with no detail, so the system's text is dropped for the
        // numbers recognised here.
        return TargetReadOnly();
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return DiskFull();
    case ENAMETOOLONG:
        return NameTooLong();
    case ENOENT:
    case ENOTDIR:
        return TargetFolderMissing();
    default:
        return CouldNotWrite(QString::fromLocal8Bit(strerror(error)));
    }
}

// Each of these three functions keeps officeText as the detail of whichever sentence it picks.
// Memory exhaustion is tested first, because the office reports it inside texts that would
// otherwise fall to the generic sentence.
QString OfficeReadFailure(const QString& officeText)
{
    if (officeText.contains(QLatin1String("bad_alloc")))
        return OutOfMemory(officeText);
    return CouldNotRead(officeText);
}

QString OfficeWriteFailure(const QString& officeText)
{
    if (officeText.contains(QLatin1String("bad_alloc")))
        return OutOfMemory(officeText);
    // The office's error codes name a class: "0xc10(Error Area:Io Class:Write Code:16)". It
    // writes into its private folder, so only a full disk is worth a sentence of its own.
    static const QRegularExpression code(QStringLiteral("Class:(\\w+)"));
    // captured(1) is empty when nothing matches, so only a "Class:Space" code becomes DiskFull;
    // "Class:Write", for example, falls through to CouldNotWrite.
    if (code.match(officeText).captured(1) == QLatin1String("Space"))
        return DiskFull(officeText);
    return CouldNotWrite(officeText);
}

QString OfficeCallFailure(const QString& officeText)
{
    if (officeText.contains(QLatin1String("bad_alloc")))
        return OutOfMemory(officeText);
    return CallFailed(officeText);
}
} // namespace KxEngineText
