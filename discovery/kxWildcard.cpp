/*
 * Matches file names against a mask with a small automaton. The constructor turns the mask into
 * tokens once, with each literal case-folded, and Matches walks the name one code point at a time
 * while keeping the set of token positions that are still alive. An empty mask, "*" and "*.*"
 * never reach the automaton, and neither does a mask that is only a suffix after one leading "*".
 */
#include "kxWildcard.h"

namespace {

char32_t Fold(char32_t c)
{
    return QChar::toCaseFolded(c);
}

} // namespace

TkxWildcard::TkxWildcard(const QString& mask)
{
    if (mask.isEmpty()) {
        MatchNone = true;
        return;
    }
    if (mask == u"*" || mask == u"*.*") {
        MatchAll = true;
        return;
    }
    const QList<uint> chars = mask.toUcs4();
    for (qsizetype i = 0; i < chars.size(); ++i) {
        const char32_t c = chars[i];
        if (c == U'*') {
            Tokens.push_back({Kind::Star, 0});
        } else if (c == U'?') {
            qsizetype end = i;
            while (end < chars.size() && chars[end] == U'?')
                ++end;
            const bool lenient = end == chars.size() || chars[end] == U'.';
            for (; i < end; ++i)
                Tokens.push_back({lenient ? Kind::UpToOne : Kind::One, 0});
            // Steps back so the loop's own increment lands on the first character after the run.
            --i;
        } else {
            Tokens.push_back({Kind::Literal, Fold(c)});
        }
    }
    SuffixOnly = !mask.mid(1).contains(u'*') && !mask.contains(u'?') && mask.startsWith(u'*');
    if (SuffixOnly)
        Suffix = mask.mid(1);
}

bool TkxWildcard::Matches(QStringView name) const
{
    if (MatchNone)
        return false;
    if (MatchAll)
        return true;
    if (SuffixOnly)
        return name.endsWith(Suffix, Qt::CaseInsensitive);

    // The set of mask positions reachable after each character of the name.
    const size_t m = Tokens.size();
    std::vector<char> current(m + 1, 0);
    std::vector<char> next(m + 1, 0);
    // Star and UpToOne may match nothing, so a live position before one also makes the next
    // position live. Going upward lets a row of them open in a single pass.
    const auto closeOver = [&](std::vector<char>& states) {
        for (size_t i = 0; i < m; ++i)
            if (states[i] && (Tokens[i].Type == Kind::Star || Tokens[i].Type == Kind::UpToOne))
                states[i + 1] = 1;
    };
    current[0] = 1;
    closeOver(current);
    for (const char32_t raw : name.toUcs4()) {
        const char32_t c = Fold(raw);
        std::fill(next.begin(), next.end(), 0);
        bool any = false;
        for (size_t i = 0; i < m; ++i) {
            if (!current[i])
                continue;
            const Token& t = Tokens[i];
            const bool stay = t.Type == Kind::Star;
            const bool advance = t.Type == Kind::One || (t.Type == Kind::UpToOne && c != U'.') ||
                                 (t.Type == Kind::Literal && t.Char == c);
            if (stay)
                next[i] = 1;
            if (advance)
                next[i + 1] = 1;
            any |= stay || advance;
        }
        // With no live position left, no later character can revive one, so the rest of the name
        // is not read.
        if (!any)
            return false;
        closeOver(next);
        current.swap(next);
    }
    return current[m] != 0;
}
