/*
 * Checks each line of an option text against the option table and underlines, in the document it
 * highlights, every line whose Problem is not empty. Problem splits a line at its first '=', looks
 * the key up, lets legacy keys and empty values pass, and tests the value against the option's
 * type; TypeWords supplies the type's description for the message. highlightBlock is given one
 * block at a time, so each line is judged on its own.
 */
#include "kxOptionCheck.h"

#include "kxOptionList.h"
#include "kxOptionTable.h"

#include <QCoreApplication>

namespace {
// A value parses when the parser's answer does not depend on the default it falls back to.
bool ParsesAsBool(const QString& value)
{
    // ParseBool and ParseInt take a fallback. If the text does not parse, the two calls return
    // their two different fallbacks and the comparison fails.
    return ParseBool(value, false) == ParseBool(value, true);
}

bool ParsesAsInt(const QString& value)
{
    return ParseInt(value, 0) == ParseInt(value, 1);
}

// Older project files name a bound option by control and property, as in eSource.Text; they
// are read once and taken over.
bool IsLegacyKey(const QString& key)
{
    // The dot must lie past the second character. For eSource.Text the dot is at 7, so mid(1, 6)
    // gives Source, which must be an option key.
    const qsizetype dot = key.indexOf(u'.');
    return dot > 1 && KxOptionTable::Find(key.mid(1, dot - 1)) != nullptr;
}
} // namespace

QString TkxOptionCheck::TypeWords(TkxOptionType type)
{
    switch (type) {
    case TkxOptionType::Boolean:
        return tr("True or False");
    case TkxOptionType::Integer:
        return tr("a whole number");
    case TkxOptionType::Overwrite:
        return tr("skip, True or False");
    case TkxOptionType::Text:
        break;
    }
    return tr("any text");
}

TkxOptionCheck::TkxOptionCheck(QTextDocument* document) : QSyntaxHighlighter(document) {}

QString TkxOptionCheck::Problem(const QString& line)
{
    if (line.trimmed().isEmpty())
        return QString();
    // Only the first '=' splits the line, so a value may itself contain '='.
    const qsizetype equals = line.indexOf(u'=');
    if (equals < 0)
        return tr("\"%1\" is not of the form Key=value").arg(line);
    const QString key = line.left(equals), value = line.mid(equals + 1);
    const TkxOptionSpec* optionRow = KxOptionTable::Find(key);
    if (!optionRow)
        return IsLegacyKey(key) ? QString() : tr("\"%1\" is not an option").arg(key);
    if (value.isEmpty())
        return QString(); // an empty value reads as the default
    bool parses = true;
    switch (optionRow->Type) {
    case TkxOptionType::Boolean:
        parses = ParsesAsBool(value);
        break;
    case TkxOptionType::Integer:
        parses = ParsesAsInt(value);
        break;
    case TkxOptionType::Overwrite:
        parses =
            value.compare(QStringLiteral("skip"), Qt::CaseInsensitive) == 0 || ParsesAsBool(value);
        break;
    case TkxOptionType::Text:
        break;
    }
    if (parses)
        return QString();
    return tr("%1 takes %2, not \"%3\"").arg(optionRow->Key, TypeWords(optionRow->Type), value);
}

void TkxOptionCheck::highlightBlock(const QString& text)
{
    if (Problem(text).isEmpty())
        return;
    QTextCharFormat marked;
    marked.setUnderlineStyle(QTextCharFormat::WaveUnderline);
    marked.setUnderlineColor(QColor(0xd0, 0x20, 0x20));
    setFormat(0, static_cast<int>(text.size()), marked);
}
