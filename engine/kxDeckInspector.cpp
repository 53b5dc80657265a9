#include "kxDeckInspector.h"

#include "kxDeckComparison.h"
#include "kxEngineText.h"
#include "kxError.h"
#include "kxPackageContent.h"
#include "kxPptContent.h"

#include <QFile>
#include <QFileInfo>

#include <optional>

namespace {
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

TkxDeckContent TkxDeckInspector::ReadDeckContent(const QString& path)
{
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
