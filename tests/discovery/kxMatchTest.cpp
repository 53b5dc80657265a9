#include "kxMatch.h"

#include <gtest/gtest.h>

#include <vector>

TEST(MaskToRegex, ReplacementsInTheirOrder)
{
    const std::vector<std::pair<QString, QString>> cases = {
        {"*.pptx", ".*\\.pptx$"},
        {"*.ppt", ".*\\.ppt$"},
        {"*.ppt*", ".*\\.ppt.*$"},
        {"report?.ppt*", "report.?\\.ppt.*$"},
        {"a+b (1).ppt", "a\\+b \\(1\\)\\.ppt$"},
        {"*.*", ".*\\..*$"},
        {"", "$"},
        {"?", ".?$"},
        {"^$[]{}", "\\^\\$\\[\\]\\{\\}$"},
        // No separators and no anchoring at the start; letter case is left alone.
        {"*.ppt;*.pptx|A", ".*\\.ppt;.*\\.pptx|A$"},
        {"~$x.PPT", "~\\$x\\.PPT$"},
        {"na\u00efve \"q\".ppt", "na\u00efve \"q\"\\.ppt$"},
    };
    for (const auto& [mask, expression] : cases)
        EXPECT_EQ(MaskToRegex(mask), expression) << mask.toStdString();
}

// The filter's test: mask expression and "RegExt" against full paths, case ignored.
TEST(Matcher, FilterCasesOnFullPaths)
{
    TkxMatch match;
    struct Case {
        QString Path;
        QString Pattern;
        bool Expected;
    };
    const std::vector<Case> cases = {
        {"/Slides/Deck.pptx", MaskToRegex("*.ppt"), false},
        {"/Slides/DECK.PPT", MaskToRegex("*.ppt"), true},
        {"/Slides/noext", MaskToRegex("*.*"), false},
        {"/a.b/noext", MaskToRegex("*.*"), true},
        {"/any/thing", MaskToRegex(""), true},
        // Not anchored at the start: the "a" of the folder satisfies "a*".
        {"/data/x.ppt", MaskToRegex("a*.ppt"), true},
        {"/data/report.PPTX", MaskToRegex("report?.ppt*"), true},
        {"/in/Quarterly/x.ppt", "quarterly", true},
        {"/in/yearly/x.ppt", "quarterly", false},
        {"/in/line\nbreak.ppt", MaskToRegex("*.ppt"), true},
        // A filter that cannot be evaluated lets every path through.
        {"/in/x.ppt", "(", true},
        {"/in/x.ppt", "[z-a]", true},
        {"/in/x.ppt", "a**", true},
        {"/in/x.ppt", "(a+)+$", false},
        {QString(QChar(0xD800)) + "/x.ppt", MaskToRegex("*.ppt"), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(match.Matches(c.Path, c.Pattern), c.Expected)
            << c.Path.toStdString() << " ~ " << c.Pattern.toStdString();

    TkxMatchBase base;
    EXPECT_TRUE(base.Matches("/x", "("));
    EXPECT_TRUE(base.Matches("/x", "y"));
}

TEST(Matcher, LongPathsNeverCrash)
{
    TkxMatch match;
    QString path;
    for (int i = 0; i < 500; ++i)
        path += QStringLiteral("/folder%1").arg(i);
    ASSERT_GT(path.size(), 4000);
    EXPECT_TRUE(match.Matches(path + "/deck.pptx", MaskToRegex("*.pptx")));
    EXPECT_FALSE(match.Matches(path + "/deck.ppt", MaskToRegex("*.pptx")));
    EXPECT_TRUE(match.Matches(path + "/deck.ppt", MaskToRegex("*f*o*l*d*e*r*.ppt")));
    // Backtracking without end is given up; the filter then lets the path through.
    match.Matches(path + "/deck.ppt", MaskToRegex("*f*o*l*d*e*r*.txt"));
    EXPECT_TRUE(match.Matches(QString(5000, u'a') + u'b', "(a|aa)+$"));
}
