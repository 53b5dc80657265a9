/*
 * Converts a QObject's properties to and from text through Qt's meta-object system. Both
 * directions first find the property by a case-insensitive scan of its name. Then they choose a
 * conversion by the property's type: booleans as True/False, enumerations and flags by key name,
 * integer kinds as decimal numbers, and anything else through QVariant's string conversion. A
 * missing, unreadable or unwritable property gives empty text on read and no change on write.
 */
#include "kxPropList.h"

#include "kxOptionList.h"

#include <QMetaEnum>
#include <QMetaObject>
#include <QMetaProperty>
#include <QObject>
#include <QVariant>

#include <optional>

namespace {

// Property names compare ignoring case, as the hint of a bound control ("Text", "Checked")
// names a Qt property spelled in lower camel case.
std::optional<QMetaProperty> FindProperty(const QObject* instance, const QString& propName)
{
    // A null instance or an empty name finds nothing, so both accessors fall back to their empty
    // result.
    if (!instance || propName.isEmpty())
        return std::nullopt;
    const QMetaObject* meta = instance->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty prop = meta->property(i);
        // The scan follows metaObject order, so if two property names differ only in case, the
        // first one wins.
        if (propName.compare(QLatin1String(prop.name()), Qt::CaseInsensitive) == 0)
            return prop;
    }
    return std::nullopt;
}

bool IsBoolean(const QMetaProperty& prop)
{
    // Only bool counts here; every other type falls through to the enumeration, integer or
    // plain-text path.
    return prop.metaType().id() == QMetaType::Bool;
}

bool IsInteger(const QMetaProperty& prop)
{
    switch (prop.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

// The enumeration value whose key equals name ignoring case.
std::optional<int> EnumValueOf(const QMetaEnum& e, const QString& name)
{
    for (int i = 0; i < e.keyCount(); ++i) {
        if (name.compare(QLatin1String(e.key(i)), Qt::CaseInsensitive) == 0)
            return e.value(i);
    }
    return std::nullopt;
}

} // namespace

QString TkxPropList::GetPropText(const QString& propName) const
{
    const auto prop = FindProperty(Instance, propName);
    if (!prop || !prop->isReadable())
        return QString();
    const QVariant value = prop->read(Instance);
    if (!value.isValid())
        return QString();
    if (IsBoolean(*prop))
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    if (prop->isEnumType()) {
        const QMetaEnum e = prop->enumerator();
        const int raw = value.toInt();
        // A flag enumeration may hold several bits, so valueToKeys joins their names. A value that
        // has no key gives an empty array and so empty text.
        const QByteArray key = e.isFlag() ? e.valueToKeys(raw) : QByteArray(e.valueToKey(raw));
        return QString::fromLatin1(key);
    }
    if (IsInteger(*prop))
        return QString::number(value.toLongLong());
    return value.toString();
}

void TkxPropList::SetPropText(const QString& propName, const QString& value)
{
    const auto prop = FindProperty(Instance, propName);
    if (!prop || !prop->isWritable())
        return;
    // An empty value counts as False, so a cleared option unchecks a boolean property. For an
    // enumeration, an empty value only has an effect if some key is spelled False.
    const QString key = value.isEmpty() ? QStringLiteral("False") : value;
    if (IsBoolean(*prop)) {
        if (key.compare(u"True", Qt::CaseInsensitive) == 0)
            prop->write(Instance, true);
        else if (key.compare(u"False", Qt::CaseInsensitive) == 0)
            prop->write(Instance, false);
        return;
    }
    if (prop->isEnumType()) {
        if (const auto v = EnumValueOf(prop->enumerator(), key))
            prop->write(Instance, *v);
        return;
    }
    if (IsInteger(*prop)) {
        // Text that is no number leaves the property as it was, like an unknown key name: two
        // different defaults agree only when the text parsed.
        const int32_t parsed = ParseInt(value, 0);
        if (parsed == ParseInt(value, 1))
            prop->write(Instance, parsed);
        return;
    }
    // Every other kind takes the text as a QString variant, and any conversion is left to the
    // property's write.
    prop->write(Instance, value);
}
