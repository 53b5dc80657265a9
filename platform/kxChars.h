#pragma once

#include <QChar>

// Character tests of the program's parsers (options, expressions, addresses), which read ASCII
// digits and letters only, whatever the locale says about other scripts.
namespace KxChars {
inline bool IsAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

inline bool IsAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// 0..15 for a hexadecimal digit, -1 for anything else.
inline int HexValue(QChar c)
{
    if (IsAsciiDigit(c))
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}
} // namespace KxChars
