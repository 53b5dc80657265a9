/*
 * Checks TkxWildcard name matching the Windows way. Case is ignored, "*.*" also takes names
 * without a dot, an empty mask takes nothing, and brackets are literal. A run of "?" at the end of
 * the mask or before "." may match fewer characters. Each case builds a fresh matcher from its
 * mask.
 */
#include "kxWildcard.h"

#include <gtest/gtest.h>

#include <vector>

TEST(Wildcard, NamesMatchTheWindowsWay)
{
    struct Case {
        QString Mask;
        QString Name;
        bool Expected;
    };
    // In "*\U0001F600?", the "?" takes U+1F601 whole, even though QString holds it as two code
    // units.
    const std::vector<Case> cases = {
        {"*.pptx", "a.PPTX", true},
        {"*.pptx", "a.pptx.bak", false},
        {"*.ppt", "b.pptx", false},
        {"*.ppt*", "b.pptm", true},
        {"*.*", "noext", true},
        {"*.*", ".hidden", true},
        {"*", "anything at all", true},
        {"", "a", false},
        // "?" is one character; a run before "." or at the end may also take fewer.
        {"?", "a", true},
        {"?", "ab", false},
        {"?", ".", false},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"a?c", "a.c", true},
        {"a??.txt", "a.txt", true},
        {"a??.txt", "ab.txt", true},
        {"a??.txt", "abcd.txt", false},
        {"a??", "a", true},
        {"a?", "a.", false},
        {"report?.ppt*", "report1.pptx", true},
        {"report?.ppt*", "report.ppt", true},
        {"report?.ppt*", "report12.ppt", false},
        {"*a*b", "xxaYYB", true},
        {"*a*b", "xxbYYa", false},
        {"\u00c4*.ppt", "\u00e4x.PPT", true},
        {"*.pptx", "line\nbreak.pptx", true},
        {"*\U0001F600?", "x\U0001F600\U0001F601", true},
        {"a+b (1).ppt", "A+B (1).PPT", true},
        {"[a].ppt", "a.ppt", false},
        {"[a].ppt", "[A].ppt", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TkxWildcard(c.Mask).Matches(c.Name), c.Expected)
            << c.Mask.toStdString() << " ~ " << c.Name.toStdString();
}
