#include "kxMatch.h"

#include "kxRegex.h"

#include <array>
#include <utility>

TkxMatchBase* Match = nullptr;

QString MaskToRegex(const QString& mask)
{
    // The order matters: "." is escaped first so that the dots "*" and "?" bring in stay
    // wildcards.
    static const std::array<std::pair<QString, QString>, 12> replacements = {{
        {QStringLiteral("."), QStringLiteral("\\.")},
        {QStringLiteral("*"), QStringLiteral(".*")},
        {QStringLiteral("?"), QStringLiteral(".?")},
        {QStringLiteral("+"), QStringLiteral("\\+")},
        {QStringLiteral("^"), QStringLiteral("\\^")},
        {QStringLiteral("$"), QStringLiteral("\\$")},
        {QStringLiteral("("), QStringLiteral("\\(")},
        {QStringLiteral(")"), QStringLiteral("\\)")},
        {QStringLiteral("["), QStringLiteral("\\[")},
        {QStringLiteral("]"), QStringLiteral("\\]")},
        {QStringLiteral("{"), QStringLiteral("\\{")},
        {QStringLiteral("}"), QStringLiteral("\\}")},
    }};
    QString expression = mask;
    for (const auto& [from, to] : replacements)
        expression.replace(from, to);
    return expression + u'$';
}

bool TkxMatch::Matches(const QString& text, const QString& pattern)
{
    // A filter that cannot be evaluated lets the file through: a broken "RegExt" must never
    // silently empty a run.
    try {
        return Regex::IsMatch(pattern, RegexIgnoreCase, text);
    } catch (...) {
        return true;
    }
}
