/*
 * Forwards get, put and call requests on a variant to the automation object it holds; Target
 * raises EKxError first when the variant holds none.
 */
#include "kxAutoObject.h"

#include "kxError.h"

namespace {
IKxAutoObject& Target(const TkxVariant& object)
{
    // Raised before any member name is used.
    if (!object.IsObject())
        throw EKxError(QStringLiteral("Object variable not set"));
    return *object.ToObject();
}
} // namespace

TkxVariant AutoGet(const TkxVariant& object, const QString& member)
{
    return Target(object).Get(member);
}

void AutoPut(const TkxVariant& object, const QString& member, const TkxVariant& value)
{
    Target(object).Put(member, value);
}

TkxVariant AutoCall(const TkxVariant& object, const QString& member, const TkxVariantList& args)
{
    return Target(object).Call(member, args);
}
