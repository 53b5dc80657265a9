#pragma once

#include <QString>

// Rewrites an ECMAScript pattern (the dialect the filters are written in, with the lenient
// legacy rules for "{", "}", "]", "\c", octal and identity escapes) into the engine's own
// syntax, so that no construct of the engine beyond the dialect can be reached from a pattern.
//
// Two forms come out. They differ only in ".": Fast uses the engine's own dot with CR and LF
// as line ends, which lets the engine anchor a leading ".*" and keeps long paths cheap; Exact
// also stops at U+2028 and U+2029 and is used for inputs that hold one of those.
//
// Raises ERegexException with the component's codes: 5020 for a missing ")", 5019 for a missing
// "]", 5021 for a range out of order, 5018 for a quantifier with nothing to repeat (or bounds
// out of order or beyond the engine's limit), 5017 for anything else that is not a pattern.
struct TkxRegexDialect {
    QString Fast;
    QString Exact;

    static TkxRegexDialect Translate(const QString& pattern, bool multiline);
};
