#include "kxEngineText.h"

namespace {
QString WithDetail(const QString& text, const QString& detail)
{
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
} // namespace KxEngineText
