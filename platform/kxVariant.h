/*
 * A value type that holds one of six alternatives in a std::variant. The constructors choose the
 * alternative, the Is tests read it, and the To conversions turn it into the requested type. A
 * default-constructed value is empty.
 */
#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

class IKxAutoObject;

// A late-bound automation value: empty, boolean, 32-bit integer, double, text or object.
class TkxVariant {
public:
    using Object = std::shared_ptr<IKxAutoObject>;

    TkxVariant() = default;
    TkxVariant(bool value) : Value(value) {}
    TkxVariant(int32_t value) : Value(value) {}
    TkxVariant(double value) : Value(value) {}
    TkxVariant(const QString& value) : Value(value) {}
    // Without this overload, a string literal would pick the bool constructor, since
    // pointer-to-bool is a standard conversion and beats the user-defined conversion to QString.
    TkxVariant(const char* value) : Value(QString::fromUtf8(value)) {}
    TkxVariant(Object value) : Value(std::move(value)) {}

    bool IsEmpty() const { return std::holds_alternative<std::monostate>(Value); }
    bool IsBool() const { return std::holds_alternative<bool>(Value); }
    bool IsInt() const { return std::holds_alternative<int32_t>(Value); }
    bool IsDouble() const { return std::holds_alternative<double>(Value); }
    bool IsText() const { return std::holds_alternative<QString>(Value); }
    bool IsObject() const
    {
        // A null pointer stored as Object holds that alternative but is not counted as an object.
        return std::holds_alternative<Object>(Value) && std::get<Object>(Value);
    }

    // Conversions follow automation rules; each raises EKxError("Type mismatch") when the
    // value cannot be converted.
    bool ToBool() const;
    int32_t ToInt() const;
    double ToDouble() const;
    QString ToText() const;
    Object ToObject() const;

private:
    // monostate comes first, so a default-constructed value is empty.
    std::variant<std::monostate, bool, int32_t, double, QString, Object> Value;
};

using TkxVariantList = std::vector<TkxVariant>;
