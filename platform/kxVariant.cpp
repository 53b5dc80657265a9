/*
 * Conversions of TkxVariant to each target type. Each one tests the alternatives in the same order
 * (empty, bool, int, double, text) and throws EKxError for the rest. Text is parsed by
 * TextToDouble, which trims it and parses in the C locale. Doubles become ints through RoundToInt,
 * which rounds and checks the range. True counts as -1 in numeric conversions.
 */
#include "kxVariant.h"

#include "kxError.h"

#include <cmath>
#include <limits>

namespace {
[[noreturn]] void TypeMismatch()
{
    throw EKxError(QStringLiteral("Type mismatch"));
}

// Automation converts text to numbers the way a user types them; the engine here speaks the
// C locale, so "16.0" is sixteen.
double TextToDouble(const QString& text)
{
    bool ok = false;
    // Leading and trailing blanks are ignored, so " 16.0 " gives 16; empty or non-numeric text
    // throws "Type mismatch".
    const double value = text.trimmed().toDouble(&ok);
    if (!ok)
        TypeMismatch();
    return value;
}

int32_t RoundToInt(double value)
{
    // In the default rounding mode, halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    const double rounded = std::nearbyint(value); // banker's rounding, as automation does
    // The check is on the rounded value: 2147483647.4 passes, while 2147483647.5 rounds to
    // 2147483648 and throws; NaN and infinities throw too.
    if (!std::isfinite(rounded) || rounded < std::numeric_limits<int32_t>::min() ||
        rounded > std::numeric_limits<int32_t>::max())
        throw EKxError(QStringLiteral("Overflow"));
    return static_cast<int32_t>(rounded);
}
} // namespace

bool TkxVariant::ToBool() const
{
    if (IsEmpty())
        return false;
    if (IsBool())
        return std::get<bool>(Value);
    if (IsInt())
        return std::get<int32_t>(Value) != 0;
    if (IsDouble())
        return std::get<double>(Value) != 0.0;
    if (IsText()) {
        const QString& text = std::get<QString>(Value);
        // "True" and "False" are matched in any letter case before numbers; "0" gives false, "2.5"
        // true, and "yes" throws.
        if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            return true;
        if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            return false;
        return TextToDouble(text) != 0.0;
    }
    // An object value, null or not, ends here.
    TypeMismatch();
}

int32_t TkxVariant::ToInt() const
{
    if (IsEmpty())
        return 0;
    if (IsBool())
        return std::get<bool>(Value) ? -1 : 0;
    if (IsInt())
        return std::get<int32_t>(Value);
    if (IsDouble())
        return RoundToInt(std::get<double>(Value));
    if (IsText())
        return RoundToInt(TextToDouble(std::get<QString>(Value)));
    TypeMismatch();
}

double TkxVariant::ToDouble() const
{
    if (IsEmpty())
        return 0.0;
    if (IsBool())
        return std::get<bool>(Value) ? -1.0 : 0.0;
    if (IsInt())
        return std::get<int32_t>(Value);
    if (IsDouble())
        return std::get<double>(Value);
    if (IsText())
        return TextToDouble(std::get<QString>(Value));
    TypeMismatch();
}

QString TkxVariant::ToText() const
{
    if (IsEmpty())
        return QString();
    if (IsBool())
        return std::get<bool>(Value) ? QStringLiteral("True") : QStringLiteral("False");
    if (IsInt())
        return QString::number(std::get<int32_t>(Value));
    // Fifteen significant digits in 'g' form: 0.1 + 0.2 shows as "0.3", and 1e20 as "1e+20".
    if (IsDouble())
        return QString::number(std::get<double>(Value), 'g', 15);
    if (IsText())
        return std::get<QString>(Value);
    TypeMismatch();
}

TkxVariant::Object TkxVariant::ToObject() const
{
    // IsObject rejects a null pointer, so a stored empty Object throws "Object required".
    if (IsObject())
        return std::get<Object>(Value);
    throw EKxError(QStringLiteral("Object required"));
}
