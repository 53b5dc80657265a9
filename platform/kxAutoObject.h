#pragma once

#include "kxVariant.h"

// An automation object reached by member name, the stand-in for a dispatch interface.
// Implementations raise EKxError with their own description when a call fails, and
// EKxAutoError::NotSupported(name) for a member they do not know.
class IKxAutoObject {
public:
    virtual ~IKxAutoObject() = default;
    virtual TkxVariant Get(const QString& member) = 0;
    virtual void Put(const QString& member, const TkxVariant& value) = 0;
    virtual TkxVariant Call(const QString& member, const TkxVariantList& args) = 0;
};

// Convenience calls on a variant that holds an object; an empty variant raises
// "Object variable not set".
TkxVariant AutoGet(const TkxVariant& object, const QString& member);
void AutoPut(const TkxVariant& object, const QString& member, const TkxVariant& value);
TkxVariant AutoCall(const TkxVariant& object, const QString& member,
                    const TkxVariantList& args = {});
