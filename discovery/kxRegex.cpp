#include "kxRegex.h"

#include "kxRegexDialect.h"

#include <QHash>
#include <QRegularExpression>

#include <array>
#include <mutex>
#include <optional>

namespace {

struct ErrorRow {
    uint32_t Code;
    const char* Message;
};

// Searched from the top; the first equal code wins.
constexpr ErrorRow ErrorTable[] = {
    {429, "ActiveX component can't create object"},
    {507, "An exception occurred"},
    {449, "Argument not optional"},
    {17, "Can't perform requested operation"},
    {430, "Class doesn't support Automation"},
    {506, "Class not defined"},
    {11, "Division by zero"},
    {48, "Error in loading DLL"},
    {5020, "Expected ')' in regular expression"},
    {5019, "Expected ']' in regular expression"},
    {432, "File name or class name not found during Automation operation"},
    {92, "For loop not initialized"},
    {5008, "Illegal assignment"},
    {51, "Internal error"},
    {505, "Invalid or unqualified reference"},
    {481, "Invalid picture"},
    {5, "Invalid procedure call or argument"},
    {5021, "Invalid range in character set"},
    {94, "Invalid use of Null"},
    {448, "Named argument not found"},
    {447, "Object doesn't support current locale setting"},
    {445, "Object doesn't support this action"},
    {438, "Object doesn't support this property or method"},
    {451, "Object not a collection"},
    {504, "Object not safe for creating"},
    {503, "Object not safe for initializing"},
    {502, "Object not safe for scripting"},
    {424, "Object required"},
    {91, "Object variable not set"},
    {7, "Out of Memory"},
    {28, "Out of stack space"},
    {14, "Out of string space"},
    {6, "Overflow"},
    {35, "Sub or function not defined"},
    {9, "Subscript out of range"},
    {5017, "Syntax error in regular expression"},
    {462, "The remote server machine does not exist or is unavailable"},
    {10, "This array is fixed or temporarily locked"},
    {13, "Type mismatch"},
    {5018, "Unexpected quantifier"},
    {500, "Variable is undefined"},
    {458, "Variable uses an Automation type not supported in VBScript"},
    {450, "Wrong number of arguments or invalid property assignment"},
};

[[noreturn]] void Fail(uint32_t code)
{
    throw ERegexException::FromResult(KxRegexError::Facility | code);
}

// The engine refuses to look at text that is not valid UTF-16; a lone surrogate is matched as
// the replacement character instead.
QString ValidInput(const QString& input)
{
    if (input.isValidUtf16())
        return input;
    QString copy = input;
    for (qsizetype i = 0; i < copy.size(); ++i) {
        const QChar c = copy[i];
        if (c.isHighSurrogate() && i + 1 < copy.size() && copy[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            copy[i] = QChar::ReplacementCharacter;
    }
    return copy;
}

// The literal text a pattern of the form [".*"] literal "$" (without Multiline) must end with;
// none for any other pattern. Only ASCII letters, digits and plain punctuation count as
// literal, so that letter case is compared the same way the engine compares it.
std::optional<QString> LiteralTail(const QString& pattern, TkxRegexOptions options)
{
    if ((options & RegexMultiline) || !pattern.endsWith(u'$'))
        return std::nullopt;
    static const QString plain = QStringLiteral(" _-~!@#%&=,;:'\"<>`/");
    static const QString escapable = QStringLiteral("^$\\.*+?()[]{}|/");
    QString tail;
    qsizetype i = pattern.startsWith(QStringLiteral(".*")) ? 2 : 0;
    for (const qsizetype end = pattern.size() - 1; i < end; ++i) {
        const QChar c = pattern[i];
        if (c == u'\\' && i + 1 < end && escapable.contains(pattern[i + 1])) {
            tail += pattern[++i];
        } else if (c.unicode() < 128 && (c.isLetterOrNumber() || plain.contains(c))) {
            tail += c;
        } else {
            return std::nullopt;
        }
    }
    return tail;
}

} // namespace

struct TRegex::Compiled {
    QRegularExpression Fast;
    QRegularExpression Exact;
    // Set for a pattern that only asks for a plain ASCII ending ("\.pptx$", ".*\.ppt$"): the
    // mask expressions of nearly every run. Testing the ending gives the same answer as the
    // engine at a fraction of the cost, which matters once per file of a scan.
    std::optional<QString> Tail;
    Qt::CaseSensitivity Case = Qt::CaseSensitive;

    bool IsMatch(const QString& input) const
    {
        if (Tail)
            return input.endsWith(*Tail, Case);
        return FirstMatch(ValidInput(input)).hasMatch();
    }

    // The first match of input; raises when the engine gave up (its limits were reached).
    QRegularExpressionMatch FirstMatch(const QString& input) const
    {
        const bool lineSeparators = input.contains(QChar(0x2028)) || input.contains(QChar(0x2029));
        const QRegularExpressionMatch m = (lineSeparators ? Exact : Fast).match(input);
        if (!m.isValid())
            Fail(KxRegexError::OutOfStackSpace);
        return m;
    }
};

namespace {

// A pattern either compiles or fails with the same code every time: both outcomes are kept.
struct CacheEntry {
    std::shared_ptr<const TRegex::Compiled> Compiled;
    uint32_t ErrorCode = 0;
};

class PatternCache {
public:
    std::shared_ptr<const TRegex::Compiled> Get(const QString& pattern, TkxRegexOptions options)
    {
        const std::lock_guard lock(Mutex);
        const QPair<QString, uint32_t> key(pattern, options);
        auto it = Entries.constFind(key);
        if (it == Entries.constEnd()) {
            // Patterns come from masks and options, so few are distinct; this only bounds a
            // caller that makes up a new pattern for every call.
            if (Entries.size() >= MaxEntries)
                Entries.clear();
            it = Entries.insert(key, Compile(pattern, options));
        }
        if (!it->Compiled)
            throw ERegexException::FromResult(it->ErrorCode);
        return it->Compiled;
    }

private:
    static constexpr qsizetype MaxEntries = 4096;
    std::mutex Mutex;
    QHash<QPair<QString, uint32_t>, CacheEntry> Entries;

    static CacheEntry Compile(const QString& pattern, TkxRegexOptions options)
    {
        CacheEntry entry;
        try {
            const auto dialect =
                TkxRegexDialect::Translate(pattern, (options & RegexMultiline) != 0);
            const auto flags = (options & RegexIgnoreCase)
                                   ? QRegularExpression::CaseInsensitiveOption
                                   : QRegularExpression::NoPatternOption;
            auto compiled = std::make_shared<TRegex::Compiled>();
            compiled->Fast = QRegularExpression(dialect.Fast, flags);
            compiled->Exact = QRegularExpression(dialect.Exact, flags);
            // isValid compiles once, here, under the cache's lock.
            if (!compiled->Fast.isValid() || !compiled->Exact.isValid()) {
                entry.ErrorCode = KxRegexError::Facility | KxRegexError::Syntax;
            } else {
                compiled->Tail = LiteralTail(pattern, options);
                compiled->Case =
                    (options & RegexIgnoreCase) ? Qt::CaseInsensitive : Qt::CaseSensitive;
                entry.Compiled = std::move(compiled);
            }
        } catch (const ERegexException& e) {
            entry.ErrorCode = e.ErrorCode;
        }
        return entry;
    }
};

PatternCache& Cache()
{
    static PatternCache cache;
    return cache;
}

// A thread asks for the same few patterns again and again (the mask and "RegExt" of its scan):
// those are answered from the thread's own memo, without the shared lock.
std::shared_ptr<const TRegex::Compiled> CompiledFor(const QString& pattern, TkxRegexOptions options)
{
    struct Recent {
        QString Pattern;
        TkxRegexOptions Options = 0;
        std::shared_ptr<const TRegex::Compiled> Compiled;
    };
    thread_local std::array<Recent, 4> recent;
    thread_local size_t next = 0;
    for (const Recent& r : recent)
        if (r.Compiled && r.Options == options && r.Pattern == pattern)
            return r.Compiled;
    auto compiled = Cache().Get(pattern, options);
    recent[next] = {pattern, options, compiled};
    next = (next + 1) % recent.size();
    return compiled;
}

} // namespace

QString ERegexException::MessageOf(uint32_t code)
{
    const uint32_t low = code & 0xFFFFu;
    for (const ErrorRow& row : ErrorTable)
        if (row.Code == low)
            return QString::fromLatin1(row.Message);
    return QString();
}

ERegexException ERegexException::FromResult(uint32_t resultCode, const QString& fallback)
{
    const QString text = MessageOf(resultCode);
    return ERegexException(text.isEmpty() ? fallback : text, resultCode);
}

TRegexRef Regex::Create(const QString& pattern, TkxRegexOptions options)
{
    return std::make_shared<TRegex>(CompiledFor(pattern, options));
}

bool Regex::IsMatch(const QString& pattern, TkxRegexOptions options, const QString& input)
{
    return TRegex(CompiledFor(pattern, options)).IsMatch(input);
}

QString Regex::Replace(const QString& pattern, const QString& input, const QString& replacement)
{
    return Create(pattern, 0)->Replace(input, replacement);
}

bool TRegex::IsMatch(const QString& input) const
{
    return Impl->IsMatch(input);
}

QString TRegex::Replace(const QString& input, const QString& replacement) const
{
    const QString subject = ValidInput(input);
    const QRegularExpressionMatch m = Impl->FirstMatch(subject);
    if (!m.hasMatch())
        return subject;
    const int groups = Impl->Fast.captureCount();
    const qsizetype start = m.capturedStart(0);
    const qsizetype end = m.capturedEnd(0);

    QString out = subject.left(start);
    for (qsizetype i = 0; i < replacement.size(); ++i) {
        const QChar c = replacement[i];
        const QChar next = i + 1 < replacement.size() ? replacement[i + 1] : QChar();
        if (c != u'$' || next.isNull()) {
            out += c;
        } else if (next == u'$') {
            out += u'$';
            ++i;
        } else if (next == u'&') {
            out += m.captured(0);
            ++i;
        } else if (next == u'`') {
            out += subject.left(start);
            ++i;
        } else if (next == u'\'') {
            out += subject.mid(end);
            ++i;
        } else if (next >= u'0' && next <= u'9') {
            // "$nn" when that group exists, else "$n" when that one does, else plain text.
            const int one = next.unicode() - u'0';
            const QChar third = i + 2 < replacement.size() ? replacement[i + 2] : QChar();
            const int two =
                (third >= u'0' && third <= u'9') ? one * 10 + (third.unicode() - u'0') : -1;
            if (two >= 1 && two <= groups) {
                out += m.captured(two);
                i += 2;
            } else if (one >= 1 && one <= groups) {
                out += m.captured(one);
                ++i;
            } else {
                out += c;
            }
        } else {
            out += c;
        }
    }
    out += subject.mid(end);
    return out;
}
