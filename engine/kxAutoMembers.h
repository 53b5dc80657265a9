#pragma once

#include "kxAutoFactory.h"
#include "kxAutoObject.h"
#include "kxError.h"

#include <QString>

// Member names are matched without regard to case, as dispatch names are.
inline bool KxIsMember(const QString& member, const char* name)
{
    return member.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// The answers of an object to members it does not have.
class TkxAutoBase : public IKxAutoObject {
public:
    TkxVariant Get(const QString& member) override { Unknown(member); }
    void Put(const QString& member, const TkxVariant&) override { Unknown(member); }
    TkxVariant Call(const QString& member, const TkxVariantList&) override { Unknown(member); }

protected:
    [[noreturn]] static void Unknown(const QString& member)
    {
        throw EKxError(KxAutoError::NotSupported(member));
    }
    static const TkxVariant& Arg(const TkxVariantList& args, size_t index, const QString& member)
    {
        if (index >= args.size())
            throw EKxError(QStringLiteral("Argument not optional: %1").arg(member));
        return args[index];
    }
};
