#include "kxDeckInspector.h"

#include "kxDeckComparison.h"
#include "kxEngineText.h"
#include "kxError.h"
#include "kxNames.h"
#include "kxPackageContent.h"
#include "kxPptContent.h"

#include <QFile>
#include <QFileInfo>

#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace {
// A deck opened by the bytes of its name and read through its descriptor's own name: the
// readers open files by text, which cannot carry a name that is not UTF-8.
class TOpenedByBytes {
public:
    explicit TOpenedByBytes(const QString& path)
        : Fd(::open(KxNames::EncodeName(path).constData(), O_RDONLY | O_CLOEXEC))
    {
    }
    ~TOpenedByBytes()
    {
        if (Fd >= 0)
            ::close(Fd);
    }
    TOpenedByBytes(const TOpenedByBytes&) = delete;
    TOpenedByBytes& operator=(const TOpenedByBytes&) = delete;

    // The name the readers can open, or the original path when the file could not be opened
    // (the readers then say why).
    QString Name(const QString& path) const
    {
        return Fd < 0 ? path : QStringLiteral("/proc/self/fd/%1").arg(Fd);
    }

private:
    int Fd;
};

std::optional<TkxDeckContent> ReadOrSay(const QString& path, const char* role, QString& reason)
{
    try {
        return TkxDeckInspector::ReadDeckContent(path);
    } catch (const EKxError& e) {
        reason = QStringLiteral("the %1 could not be read again (%2)")
                     .arg(QString::fromUtf8(role), e.message());
    }
    return std::nullopt;
}
} // namespace

TkxDeckContent TkxDeckInspector::ReadDeckContent(const QString& given)
{
    const TOpenedByBytes opened(given);
    const QString path = opened.Name(given);
    QFile file(path);
    if (!QFileInfo(path).isFile())
        throw EKxError(KxEngineText::CouldNotRead(QStringLiteral("the file does not exist")));
    if (!file.open(QIODevice::ReadOnly))
        throw EKxError(KxEngineText::CouldNotRead(file.errorString()));
    // By what the file is rather than by what it is called.
    const QByteArray head = file.read(4);
    if (head.isEmpty())
        throw EKxError(KxEngineText::FileEmpty());
    if (head == QByteArray("PK\x03\x04", 4))
        return ReadPackageContent(path);
    return ReadPptContent(path);
}

QString TkxDeckInspector::WhatTheTargetLost(const QString& source, const QString& target)
{
    QString reason;
    const auto had = ReadOrSay(source, "source", reason);
    if (!had)
        return reason;
    const auto has = ReadOrSay(target, "target", reason);
    if (!has)
        return reason;
    return ::WhatTheTargetLost(*had, *has);
}

TkxVariant TkxDeckInspector::Call(const QString& member, const TkxVariantList& args)
{
    if (KxIsMember(member, "WhatTheTargetLost"))
        return WhatTheTargetLost(Arg(args, 0, member).ToText(), Arg(args, 1, member).ToText());
    Unknown(member);
}
