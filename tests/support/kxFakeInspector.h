#pragma once

// A scripted stand-in for the engine's deck inspector ("Corvo.DeckInspector"), registered
// through the automation factory. By default it answers that the target holds everything; a
// test may give it a rule that answers per source and target, or make it fail.

#include "kxAutoFactory.h"
#include "kxAutoObject.h"
#include "kxConvertor.h"
#include "kxError.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>

namespace KxFake {

class Inspector : public IKxAutoObject {
public:
    // What the target lost (empty: nothing); may raise EKxError as a reader that fails does.
    using Rule = std::function<QString(const QString& source, const QString& target)>;

    // Registers the inspector with rule (nothing lost when empty) and forgets earlier calls.
    static void Install(Rule rule = {})
    {
        {
            std::lock_guard guard(Lock());
            CurrentRule() = std::move(rule);
            Calls().clear();
        }
        TkxAutoFactory::Instance().Register(KxConvertorText::InspectorProgId,
                                            [] { return std::make_shared<Inspector>(); });
    }
    // As on a machine whose engine has no inspector.
    static void Uninstall()
    {
        TkxAutoFactory::Instance().Unregister(KxConvertorText::InspectorProgId);
    }
    // "source|target" per question, in order.
    static QStringList Asked()
    {
        std::lock_guard guard(Lock());
        return Calls();
    }

    TkxVariant Get(const QString& member) override
    {
        throw EKxError(KxAutoError::NotSupported(member));
    }
    void Put(const QString& member, const TkxVariant&) override
    {
        throw EKxError(KxAutoError::NotSupported(member));
    }
    TkxVariant Call(const QString& member, const TkxVariantList& args) override
    {
        if (member != QLatin1String("WhatTheTargetLost") || args.size() != 2)
            throw EKxError(KxAutoError::NotSupported(member));
        const QString source = args[0].ToText();
        const QString target = args[1].ToText();
        Rule rule;
        {
            std::lock_guard guard(Lock());
            Calls().append(source + u'|' + target);
            rule = CurrentRule();
        }
        return rule ? rule(source, target) : QString();
    }

private:
    static std::mutex& Lock()
    {
        static std::mutex lock;
        return lock;
    }
    static Rule& CurrentRule()
    {
        static Rule rule;
        return rule;
    }
    static QStringList& Calls()
    {
        static QStringList calls;
        return calls;
    }
};

} // namespace KxFake
