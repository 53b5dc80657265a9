/*
 * Rewrites an ECMAScript-style pattern as two expressions for Qt's PCRE2-based QRegularExpression,
 * called Fast and Exact, and throws ERegexException with the component's codes when the pattern
 * breaks the grammar. Translate builds one Translator per pattern. Run first counts the capturing
 * groups, then reads the pattern once from left to right. Term dispatches on each character to the
 * reading methods, and those append through Emit to both outputs. Only "." is written differently
 * in the two outputs. Two pieces of state run through the walk: the Groups stack of open groups,
 * and CanQuantify, which says whether a quantifier may follow what was just emitted.
 */
#include "kxRegexDialect.h"

#include "kxChars.h"
#include "kxRegex.h"

#include <optional>
#include <vector>

namespace {

using KxChars::HexValue;
using KxChars::IsAsciiDigit;
using KxChars::IsAsciiLetter;

// The engine bounds counted repeats; larger bounds are refused rather than silently changed.
constexpr uint32_t MaxRepeat = 65535;
// The largest Unicode code point; a class range whose upper end lies above it is refused.
constexpr uint32_t MaxCodePoint = 0x10FFFF;

// Line feed, carriage return, U+2028 and U+2029, written as class members. Exact uses them for
// ".", and multiline mode uses them for "^" and "$".
const QString LineEnds = QStringLiteral("\\x{A}\\x{D}\\x{2028}\\x{2029}");
// ECMAScript white space and line terminators; the engine's "\s" knows only the ASCII ones.
const QString WhiteSpace = QStringLiteral(
    "\\x{9}-\\x{D}\\x{20}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}"
    "\\x{205F}\\x{3000}\\x{FEFF}");

// The facility is ORed in, so 5018 becomes the full result 0x800A0000 | 5018 and FromResult still
// finds the table text by its low 16 bits.
[[noreturn]] void Fail(uint32_t code)
{
    throw ERegexException::FromResult(KxRegexError::Facility | code);
}

// Writes any code point in hex escape form, so it is taken literally wherever it lands, e.g. 45
// ("-") gives "\x{2d}".
QString CodePoint(uint32_t code)
{
    return QStringLiteral("\\x{") + QString::number(code, 16) + u'}';
}

bool IsOctal(QChar c)
{
    return c >= u'0' && c <= u'7';
}

// One member of a character class: a single code point or a set escape.
struct ClassAtom {
    // When set, SetText (or IsNonSpace) describes the member and Code is unused.
    bool IsSet = false;
    bool IsNonSpace = false; // "\S": not expressible inside the engine's class
    uint32_t Code = 0;
    // White-space members for "\s", "\d" style escapes for the others; left empty for "\S".
    QString SetText;
};

// CloseGroup needs the kind of the innermost open group to decide whether a quantifier may follow
// it.
enum class GroupKind { Capture, NonCapture, Lookahead, Lookbehind };

// One instance per pattern. It holds a reference to the caller's text, so it is built and run in
// one expression.
class Translator {
public:
    Translator(const QString& pattern, bool multiline) : P(pattern), Multiline(multiline) {}

    // Any group still open at the end fails with ExpectedParen, e.g. "(a".
    TkxRegexDialect Run()
    {
        CountGroups();
        while (Pos < P.size())
            Term();
        if (!Groups.empty())
            Fail(KxRegexError::ExpectedParen);
        // A pattern that backtracks without end is given up after a bounded amount of work
        // (the engine's own bound is ten times higher and costs seconds on a long path).
        const QString limit = QStringLiteral("(*LIMIT_MATCH=1000000)");
        // (*ANYCRLF) makes Fast's plain "." stop at CR and LF; Exact spells out all four line ends
        // itself and needs no convention.
        return {limit + QStringLiteral("(*ANYCRLF)") + Fast, limit + Exact};
    }

private:
    const QString& P;
    const bool Multiline;
    qsizetype Pos = 0;
    // Fast and Exact receive the same text except for ".".
    QString Fast;
    QString Exact;
    // Counted over the whole pattern before the walk, so "\2" is a back reference whenever two
    // groups exist anywhere, even after it.
    uint32_t CaptureCount = 0;
    // Without any named group, "\k" is read as a plain "k".
    bool HasNamedGroups = false;
    std::vector<GroupKind> Groups;
    // True right after an atom; anchors, "|", "(" and each quantifier clear it, so "a**" fails
    // with UnexpectedQuantifier.
    bool CanQuantify = false;

    // Past the end this returns a null QChar, which equals none of the characters tested, so
    // look-ahead needs no bounds checks.
    QChar At(qsizetype i) const { return i < P.size() ? P[i] : QChar(); }
    bool Has(qsizetype i) const { return i < P.size(); }
    void Emit(const QString& s)
    {
        Fast += s;
        Exact += s;
    }
    void EmitLiteral(uint32_t code)
    {
        // ASCII letters and digits go out unchanged; everything else becomes "\x{..}", so a
        // metacharacter like "." (46) becomes the literal "\x{2e}".
        const bool plain = code < 128 && (IsAsciiLetter(QChar(code)) || IsAsciiDigit(QChar(code)));
        Emit(plain ? QString(QChar(code)) : CodePoint(code));
        CanQuantify = true;
    }

    // Back references need the number of capturing groups before the first one is read.
    void CountGroups()
    {
        // Escaped characters and class contents are skipped, so "\(" and "[(]" are not counted.
        // "(?<name>" counts as a group, but "(?<=" and "(?<!" do not.
        for (qsizetype i = 0; i < P.size(); ++i) {
            if (P[i] == u'\\') {
                ++i;
            } else if (P[i] == u'[') {
                for (++i; i < P.size() && P[i] != u']'; ++i)
                    if (P[i] == u'\\')
                        ++i;
            } else if (P[i] == u'(') {
                if (At(i + 1) != u'?') {
                    ++CaptureCount;
                } else if (At(i + 2) == u'<' && At(i + 3) != u'=' && At(i + 3) != u'!') {
                    ++CaptureCount;
                    HasNamedGroups = true;
                }
            }
        }
    }

    // A code point at Pos (a surrogate pair counts as one), Pos moved past it.
    uint32_t ReadChar()
    {
        const QChar c = P[Pos++];
        if (c.isHighSurrogate() && Has(Pos) && P[Pos].isLowSurrogate())
            return QChar::surrogateToUcs4(c, P[Pos++]);
        return c.unicode();
    }

    void Term()
    {
        const QChar c = P[Pos];
        switch (c.unicode()) {
        case u'|':
            Emit(QStringLiteral("|"));
            ++Pos;
            CanQuantify = false;
            return;
        case u'(':
            OpenGroup();
            return;
        case u')':
            CloseGroup();
            return;
        case u'*':
        case u'+':
        case u'?':
            SimpleQuantifier();
            return;
        case u'{':
            // A "{" that does not start a valid quantifier stays literal, e.g. "a{x}".
            if (!BracedQuantifier()) {
                ++Pos;
                EmitLiteral(u'{');
            }
            return;
        case u'^':
            // In multiline mode this matches where the previous character is not a non-line-end,
            // that is at the start or right after a line end.
            Emit(Multiline ? QStringLiteral("(?<![^%1])").arg(LineEnds) : QStringLiteral("\\A"));
            ++Pos;
            CanQuantify = false;
            return;
        case u'$':
            // The mirror of "^": at the end, or right before a line end.
            Emit(Multiline ? QStringLiteral("(?![^%1])").arg(LineEnds) : QStringLiteral("\\z"));
            ++Pos;
            CanQuantify = false;
            return;
        case u'.':
            Fast += u'.';
            // Exact excludes all four line ends.
            Exact += QStringLiteral("[^%1]").arg(LineEnds);
            ++Pos;
            CanQuantify = true;
            return;
        case u'[':
            CharacterClass();
            return;
        case u'\\':
            AtomEscape();
            return;
        default:
            EmitLiteral(ReadChar());
        }
    }

    void OpenGroup()
    {
        ++Pos;
        CanQuantify = false;
        if (At(Pos) != u'?') {
            Groups.push_back(GroupKind::Capture);
            Emit(QStringLiteral("("));
            return;
        }
        const QChar k = At(Pos + 1);
        const QChar k2 = At(Pos + 2);
        // "(?:", "(?=" and "(?!" pass through unchanged.
        if (k == u':' || k == u'=' || k == u'!') {
            Groups.push_back(k == u':' ? GroupKind::NonCapture : GroupKind::Lookahead);
            Emit(QStringLiteral("(?") + k);
            Pos += 2;
        } else if (k == u'<' && (k2 == u'=' || k2 == u'!')) {
            Groups.push_back(GroupKind::Lookbehind);
            Emit(QStringLiteral("(?<") + k2);
            Pos += 3;
        } else if (k == u'<') {
            Pos += 2;
            const QString name = GroupName();
            Groups.push_back(GroupKind::Capture);
            Emit(QStringLiteral("(?<%1>").arg(name));
        } else {
            // Any other "(?" form, e.g. "(?i)", is a syntax error.
            Fail(KxRegexError::Syntax);
        }
    }

    // A group name up to ">", limited to what both dialects accept.
    QString GroupName()
    {
        QString name;
        while (Has(Pos) && P[Pos] != u'>') {
            const QChar c = P[Pos++];
            // The first character must be a letter or "_"; digits are allowed after it, up to 32
            // characters in all.
            const bool ok = IsAsciiLetter(c) || c == u'_' || (!name.isEmpty() && IsAsciiDigit(c));
            if (!ok || name.size() >= 32)
                Fail(KxRegexError::Syntax);
            name += c;
        }
        // A missing ">" or an empty name fails.
        if (!Has(Pos) || name.isEmpty())
            Fail(KxRegexError::Syntax);
        ++Pos;
        return name;
    }

    void CloseGroup()
    {
        // A ")" with no open group fails.
        if (Groups.empty())
            Fail(KxRegexError::Syntax);
        const GroupKind kind = Groups.back();
        Groups.pop_back();
        Emit(QStringLiteral(")"));
        ++Pos;
        // The legacy grammar lets a lookahead take a quantifier, never a lookbehind.
        CanQuantify = kind != GroupKind::Lookbehind;
    }

    void SimpleQuantifier()
    {
        // A quantifier with nothing to repeat fails, e.g. "*a" or "a|*".
        if (!CanQuantify)
            Fail(KxRegexError::UnexpectedQuantifier);
        Emit(QString(P[Pos++]));
        FinishQuantifier();
    }

    void FinishQuantifier()
    {
        // A trailing "?" makes the quantifier lazy.
        if (At(Pos) == u'?') {
            Emit(QStringLiteral("?"));
            ++Pos;
        }
        CanQuantify = false;
    }

    std::optional<uint32_t> ReadNumber(qsizetype& i) const
    {
        if (!IsAsciiDigit(At(i)))
            return std::nullopt;
        uint64_t value = 0;
        while (IsAsciiDigit(At(i))) {
            // Capping each step at 2^40 keeps the sum from overflowing. The final clamp gives,
            // e.g., "99999999999" as 4294967295, which is above MaxRepeat and so refused.
            value = std::min<uint64_t>(value * 10 + (P[i].unicode() - u'0'), uint64_t(1) << 40);
            ++i;
        }
        return static_cast<uint32_t>(std::min<uint64_t>(value, UINT32_MAX));
    }

    // "{n}", "{n,}" or "{n,m}"; anything else leaves "{" a plain character (false).
    bool BracedQuantifier()
    {
        // The look-ahead uses the local i; Pos moves only once a whole quantifier has been found.
        qsizetype i = Pos + 1;
        const auto min = ReadNumber(i);
        if (!min)
            return false;
        std::optional<uint32_t> max = min;
        bool open = false;
        if (At(i) == u',') {
            ++i;
            max = ReadNumber(i);
            // "{2,}" has no upper bound; "{2,3}" has an upper bound of 3.
            open = !max;
        }
        if (At(i) != u'}')
            return false;
        // A well-formed quantifier is checked strictly, e.g. "a{3,2}", "a{70000}" and "^{2}" all
        // fail.
        if (!CanQuantify || (!open && *max < *min) || *min > MaxRepeat ||
            (!open && *max > MaxRepeat))
            Fail(KxRegexError::UnexpectedQuantifier);
        Pos = i + 1;
        // "{n}" goes out as "{n,n}".
        if (open)
            Emit(QStringLiteral("{%1,}").arg(*min));
        else
            Emit(QStringLiteral("{%1,%2}").arg(*min).arg(*max));
        FinishQuantifier();
        return true;
    }

    // "\x" + 2 hex digits or "\u" + 4; Pos is on the letter. Nothing read when they are absent.
    std::optional<uint32_t> HexEscape()
    {
        const int digits = P[Pos] == u'x' ? 2 : 4;
        uint32_t value = 0;
        for (int d = 1; d <= digits; ++d) {
            const int h = HexValue(At(Pos + d));
            if (h < 0)
                return std::nullopt;
            value = value * 16 + h;
        }
        Pos += digits + 1;
        return value;
    }

    // "\u" escapes of a surrogate pair name one character.
    uint32_t JoinSurrogates(uint32_t high)
    {
        if (!QChar::isHighSurrogate(high) || At(Pos) != u'\\' || At(Pos + 1) != u'u')
            return high;
        const qsizetype save = Pos;
        ++Pos;
        const auto low = HexEscape();
        if (low && QChar::isLowSurrogate(*low))
            return QChar::surrogateToUcs4(char16_t(high), char16_t(*low));
        Pos = save;
        return high;
    }

    // Up to three octal digits, at most 0377 (the legacy escape); Pos is on the first digit.
    uint32_t LegacyOctal()
    {
        const uint32_t first = P[Pos++].unicode() - u'0';
        uint32_t value = first;
        if (IsOctal(At(Pos))) {
            value = value * 8 + (P[Pos++].unicode() - u'0');
            // A third digit is taken only after a first digit of 0 to 3, so the value stays at
            // most 0377. "\477" reads "\47" = 39 and leaves the "7".
            if (first <= 3 && IsOctal(At(Pos)))
                value = value * 8 + (P[Pos++].unicode() - u'0');
        }
        return value;
    }

    // A control letter after "\c", or none (then "\" stands for itself and "c" follows).
    std::optional<uint32_t> ControlEscape(bool inClass)
    {
        const QChar c = At(Pos + 1);
        const bool ok = IsAsciiLetter(c) || (inClass && (IsAsciiDigit(c) || c == u'_'));
        if (!ok)
            return std::nullopt;
        Pos += 2;
        // The letter's code modulo 32, e.g. "\cJ" = 74 % 32 = 10. Inside a class "\c1" also works:
        // 49 % 32 = 17.
        return c.unicode() % 32;
    }

    std::optional<uint32_t> SingleCharEscape()
    {
        switch (P[Pos].unicode()) {
        case u't':
            return 9;
        case u'n':
            return 10;
        case u'v':
            return 11;
        case u'f':
            return 12;
        case u'r':
            return 13;
        default:
            return std::nullopt;
        }
    }

    void AtomEscape()
    {
        ++Pos;
        if (!Has(Pos))
            Fail(KxRegexError::Syntax);
        const QChar e = P[Pos];
        // Nearly every escape is an atom; only "\b" and "\B" clear the flag again below.
        CanQuantify = true;
        switch (e.unicode()) {
        case u'b':
        case u'B':
            Emit(QStringLiteral("\\") + e);
            ++Pos;
            CanQuantify = false;
            return;
        case u'd':
        case u'D':
        case u'w':
        case u'W':
            Emit(QStringLiteral("\\") + e);
            ++Pos;
            return;
        case u's':
        case u'S':
            Emit((e == u's' ? QStringLiteral("[%1]") : QStringLiteral("[^%1]")).arg(WhiteSpace));
            ++Pos;
            return;
        case u'c':
            if (const auto code = ControlEscape(false))
                EmitLiteral(*code);
            else
                EmitLiteral(u'\\');
            return;
        case u'x':
        case u'u':
            if (const auto code = HexEscape())
                EmitLiteral(JoinSurrogates(*code));
            else
                EmitLiteral(P[Pos++].unicode());
            return;
        case u'k':
            NamedReference();
            return;
        default:
            break;
        }
        if (IsAsciiDigit(e)) {
            DecimalEscape();
        } else if (const auto code = SingleCharEscape()) {
            ++Pos;
            EmitLiteral(*code);
        } else {
            // Any other escaped character stands for itself, e.g. "\." gives "\x{2e}".
            EmitLiteral(ReadChar());
        }
    }

    void NamedReference()
    {
        ++Pos;
        if (!HasNamedGroups) {
            EmitLiteral(u'k');
            return;
        }
        if (At(Pos) != u'<')
            Fail(KxRegexError::Syntax);
        ++Pos;
        Emit(QStringLiteral("\\k<%1>").arg(GroupName()));
    }

    void DecimalEscape()
    {
        const QChar first = P[Pos];
        // "\0" never refers to a group. With two groups "\2" becomes "\g{2}"; the braces keep a
        // following digit out of the number.
        if (first != u'0') {
            qsizetype i = Pos;
            const uint32_t n = *ReadNumber(i);
            if (n <= CaptureCount) {
                Pos = i;
                Emit(QStringLiteral("\\g{%1}").arg(n));
                return;
            }
        }
        // A number above CaptureCount falls through to here. "\8" or "\9" is then the digit
        // itself, and "\12" with one group is octal 10.
        if (first == u'8' || first == u'9') {
            EmitLiteral(P[Pos++].unicode());
            return;
        }
        EmitLiteral(LegacyOctal());
    }

    ClassAtom ReadClassAtom()
    {
        ClassAtom atom;
        if (P[Pos] != u'\\') {
            atom.Code = ReadChar();
            return atom;
        }
        ++Pos;
        if (!Has(Pos))
            Fail(KxRegexError::Syntax);
        const QChar e = P[Pos];
        switch (e.unicode()) {
        case u'b':
            ++Pos;
            // Inside a class "\b" is backspace, code 8.
            atom.Code = 8;
            return atom;
        case u'd':
        case u'D':
        case u'w':
        case u'W':
            ++Pos;
            atom.IsSet = true;
            atom.SetText = QStringLiteral("\\") + e;
            return atom;
        case u's':
        case u'S':
            ++Pos;
            atom.IsSet = true;
            // "\S" cannot be written inside a class, so it is only flagged; ClassText builds it
            // around the class.
            atom.IsNonSpace = e == u'S';
            if (e == u's')
                atom.SetText = WhiteSpace;
            return atom;
        case u'c':
            if (const auto code = ControlEscape(true))
                atom.Code = *code;
            else
                atom.Code = u'\\';
            return atom;
        case u'x':
        case u'u':
            if (const auto code = HexEscape())
                atom.Code = JoinSurrogates(*code);
            else
                atom.Code = P[Pos++].unicode();
            return atom;
        default:
            break;
        }
        if (e == u'8' || e == u'9') {
            atom.Code = P[Pos++].unicode();
        } else if (IsOctal(e)) {
            atom.Code = LegacyOctal();
        } else if (const auto code = SingleCharEscape()) {
            ++Pos;
            atom.Code = *code;
        } else {
            atom.Code = ReadChar();
        }
        return atom;
    }

    static void AddAtom(const ClassAtom& atom, QString& items, bool& nonSpace)
    {
        if (atom.IsNonSpace)
            nonSpace = true;
        else if (atom.IsSet)
            items += atom.SetText;
        else
            items += CodePoint(atom.Code);
    }

    void CharacterClass()
    {
        ++Pos;
        CanQuantify = true;
        const bool negate = At(Pos) == u'^';
        if (negate)
            ++Pos;
        // Handles "[]" and "[^]" before the loop; the items loop never sees them.
        if (At(Pos) == u']' && Has(Pos)) {
            ++Pos;
            // "[]" matches nothing and "[^]" any character; the engine reads both differently.
            Emit(negate ? QStringLiteral("[\\x{0}-\\x{10FFFF}]") : QStringLiteral("(?!)"));
            return;
        }
        QString items;
        bool nonSpace = false;
        for (;;) {
            if (!Has(Pos))
                Fail(KxRegexError::ExpectedBracket);
            if (P[Pos] == u']') {
                ++Pos;
                break;
            }
            const ClassAtom from = ReadClassAtom();
            // "-" makes a range only when something other than "]" follows, so "[a-]" keeps "-" as
            // a member.
            if (At(Pos) == u'-' && Has(Pos + 1) && P[Pos + 1] != u']') {
                ++Pos;
                const ClassAtom to = ReadClassAtom();
                if (from.IsSet || to.IsSet) {
                    // The legacy grammar reads a range with a set at either end as three members.
                    AddAtom(from, items, nonSpace);
                    items += CodePoint(u'-');
                    AddAtom(to, items, nonSpace);
                } else if (from.Code > to.Code || to.Code > MaxCodePoint) {
                    Fail(KxRegexError::InvalidRange);
                } else {
                    // E.g. "[a-c]" gives "\x{61}-\x{63}".
                    items += CodePoint(from.Code) + u'-' + CodePoint(to.Code);
                }
            } else {
                AddAtom(from, items, nonSpace);
            }
        }
        Emit(ClassText(negate, items, nonSpace));
    }

    static QString ClassText(bool negate, const QString& items, bool nonSpace)
    {
        const QString hat = negate ? QStringLiteral("^") : QString();
        if (!nonSpace)
            return QStringLiteral("[%1%2]").arg(hat, items);
        // "\S" as a member: not-white-space joined to (or, negated, cut from) the other members.
        if (items.isEmpty())
            return (negate ? QStringLiteral("[%1]") : QStringLiteral("[^%1]")).arg(WhiteSpace);
        if (negate)
            return QStringLiteral("(?:(?![%1])[%2])").arg(items, WhiteSpace);
        return QStringLiteral("(?:[%1]|[^%2])").arg(items, WhiteSpace);
    }
};

} // namespace

// Throws ERegexException on the first grammar error; nothing partial is returned.
TkxRegexDialect TkxRegexDialect::Translate(const QString& pattern, bool multiline)
{
    return Translator(pattern, multiline).Run();
}
