/*
 * Tests the regex component. Compile failures are raised as ERegexException: the ErrorCode holds
 * the component's facility in its high 16 bits and a component code in the low 16, and MessageOf
 * supplies the text for that code. IsMatch is checked against a scripting dialect's rules for
 * anchors, line terminators, classes and escapes. Replace substitutes only the first match.
 * Hostile patterns must either answer or raise the out-of-stack-space error. Compiled patterns are
 * cached and used from several threads at once.
 */
#include "kxRegex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

namespace {

// The code a pattern fails with, or none when it compiles.
std::optional<uint32_t> CompileError(const QString& pattern, TkxRegexOptions options = 0)
{
    try {
        // The compiled result is discarded; only whether Create throws matters here.
        Regex::Create(pattern, options);
        return std::nullopt;
    } catch (const ERegexException& e) {
        // Every compile failure must carry exactly the component facility in its high 16 bits,
        // whatever the pattern.
        EXPECT_EQ(e.ErrorCode & 0xFFFF0000u, KxRegexError::Facility);
        // The message must be the table text for its own code, so a compile error never carries
        // wording of its own.
        EXPECT_EQ(e.message(), ERegexException::MessageOf(e.ErrorCode));
        // Only the low 16 bits are returned, so the case tables can list plain codes such as 5020.
        return e.ErrorCode & 0xFFFFu;
    }
}

} // namespace

TEST(RegexErrors, TableTextsByLow16Bits)
{
    const std::vector<std::pair<uint32_t, const char*>> table = {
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
    // Each code is looked up both bare and combined with the facility. Both lookups must give the
    // same text, so MessageOf reads only the low 16 bits.
    for (const auto& [code, text] : table) {
        EXPECT_EQ(ERegexException::MessageOf(code), QString::fromLatin1(text)) << code;
        EXPECT_EQ(ERegexException::MessageOf(KxRegexError::Facility | code),
                  QString::fromLatin1(text));
    }
    // Codes not in the table give empty text; 5016 sits just below the regex codes 5017 to 5021.
    EXPECT_TRUE(ERegexException::MessageOf(0).isEmpty());
    EXPECT_TRUE(ERegexException::MessageOf(5016).isEmpty());

    // A full result code keeps all its bits; the text comes from the low 16.
    const ERegexException syntax = ERegexException::FromResult(0x800A1399u);
    EXPECT_EQ(syntax.message(), QStringLiteral("Syntax error in regular expression"));
    EXPECT_EQ(syntax.ErrorCode, 0x800A1399u);
    // A message passed to FromResult is used in place of the table text.
    EXPECT_EQ(ERegexException::FromResult(0x80004005u, QStringLiteral("own")).message(),
              QStringLiteral("own"));
}

TEST(RegexErrors, CompileErrorsMapOntoComponentCodes)
{
    // An unclosed group gives 5020, an unclosed class 5019 ("[\\]" is unclosed because the
    // backslash escapes the bracket), and a reversed range 5021. A quantifier with nothing to
    // repeat, or with bad bounds, gives 5018. Everything else gives 5017, including inline flags,
    // "(?P<", comments and duplicate or unknown group names.
    const std::vector<std::pair<QString, uint32_t>> cases = {
        {"(", 5020},
        {"a(b", 5020},
        {"(?:a", 5020},
        {"((a)", 5020},
        {"[a", 5019},
        {"[^", 5019},
        {"a[]b[", 5019},
        {"[\\]", 5019},
        {"[z-a]", 5021},
        {"[\\x7a-\\x61]", 5021},
        {"*a", 5018},
        {"a**", 5018},
        {"a{2,1}", 5018},
        {"|+", 5018},
        {"^*", 5018},
        {"$+", 5018},
        {"\\b*", 5018},
        {"(?<=a)+", 5018},
        {"(*ACCEPT)", 5018},
        {"a{70000}", 5018},
        {"a+++", 5018},
        {"x|?", 5018},
        {"a)", 5017},
        {"\\", 5017},
        {"(?i)a", 5017},
        {"(?<1a>x)", 5017},
        {"(?P<n>x)", 5017},
        {"(?#c)", 5017},
        {"(?<a>x)\\k<b>", 5017},
        {"(?<a>x)(?<a>y)", 5017},
    };
    for (const auto& [pattern, code] : cases)
        EXPECT_EQ(CompileError(pattern), code) << pattern.toStdString();
    // The same failure comes back from the cache the second time.
    EXPECT_EQ(CompileError(QStringLiteral("(")), 5020u);
}

TEST(RegexDialect, MatchesAsTheScriptingDialectDoes)
{
    // U+2028 counts as a line terminator for "$" under Multiline and for "."; the cases below show
    // that U+0085 does not.
    const QString nel = QString(QChar(0x2028));
    struct Case {
        QString Pattern;
        TkxRegexOptions Options;
        QString Input;
        bool Expected;
    };
    // IgnoreCase folds letters beyond ASCII, such as the Ä and ä case. \d and \w stay ASCII only,
    // while \s takes Unicode blanks such as U+00A0 and U+3000.
    const std::vector<Case> cases = {
        {"abc", 0, "xxabcxx", true},
        {"ABC", 0, "abc", false},
        {"ABC", RegexIgnoreCase, "abc", true},
        {"\u00c4BC", RegexIgnoreCase, "\u00e4bc", true},
        {"[a-z]+$", RegexIgnoreCase, "ABC", true},
        // "$" is the end of the input only; "^" its start, unless Multiline.
        {"^abc$", 0, "abc\n", false},
        {"^b", 0, "a\nb", false},
        {"^b", RegexMultiline, "a\nb", true},
        {"a$", RegexMultiline, "a\rb", true},
        {"a$", RegexMultiline, "a" + nel + "b", true},
        // "." stops at every line terminator of the dialect.
        {"a.c", 0, "abc", true},
        {"a.c", 0, "a\nc", false},
        {"a.c", 0, "a\rc", false},
        {"a.c", 0, "a" + nel + "c", false},
        {"a.c", 0, "a\u0085c", true},
        // Classes the other engine reads differently.
        {"[]", 0, "x", false},
        {"[^]", 0, "\n", true},
        {"[]a]", 0, "a]", false},
        {"[\\d-z]", 0, "-", true},
        {"[a-]", 0, "-", true},
        {"[\\b]", 0, "\b", true},
        {"[[:alpha:]]", 0, ":]", true},
        {"[[:alpha:]]", 0, "a", false},
        // White space is the dialect's, digits and word characters are ASCII only.
        {"\\s", 0, "\u00a0", true},
        {"\\S", 0, "\u00a0", false},
        {"[\\S]", 0, "\u00a0", false},
        {"[^\\S]", 0, "\u3000", true},
        {"[\\Sx]", 0, " ", false},
        {"[\\Sx]", 0, "y", true},
        {"[^\\Sx]", 0, " ", true},
        {"[^\\Sx]", 0, "x", false},
        {"\\d", 0, "\u0661", false},
        {"\\w", 0, "\u00e9", false},
        {"\\bfoo\\b", 0, "a foo b", true},
        {"\\bfoo\\b", 0, "afoob", false},
        // Escapes, with the lenient legacy rules.
        {"\\u0041", 0, "A", true},
        {"\\x41", 0, "A", true},
        {"\\x4", 0, "x4", true},
        {"\\u{3}", 0, "uuu", true},
        {"\\uD83D\\uDE00", 0, "\U0001F600", true},
        {"\\cJ", 0, "\n", true},
        {"\\c1", 0, "\\c1", true},
        {"\\0", 0, QString(QChar(0)), true},
        {"\\101", 0, "A", true},
        {"\\8", 0, "8", true},
        {"(a)\\1", 0, "aa", true},
        {"(a)\\1", 0, "ab", false},
        {"\\Q.\\E", 0, "Q.E", true},
        {"\\Q.\\E", 0, "QE", false},
        {"\\e\\A\\z\\K\\h\\R\\X\\p{L}", 0, "eAzKhRXp{L}", true},
        {"\\k", 0, "k", true},
        {"(?<year>\\d{4})-\\k<year>", 0, "2020-2020", true},
        {"(?<year>\\d{4})-\\k<year>", 0, "2020-2021", false},
        // Braces and brackets that are not syntax stand for themselves.
        {"a{", 0, "a{", true},
        {"a{1", 0, "a{1", true},
        {"a{,2}", 0, "a{,2}", true},
        {"x{2}", 0, "xx", true},
        {"x{2}", 0, "x", false},
        {"}]", 0, "}]", true},
        {"(?=a)*b", 0, "b", true},
        {"(?!a)b", 0, "ab", true},
        {"(?<=a)b", 0, "ab", true},
        {"(?<!a)b", 0, "ab", false},
        {"a*?b", 0, "aab", true},
        {"#x y", 0, "#x y", true},
        // Plain endings, the shape of nearly every mask expression.
        {".*\\.pptx$", RegexIgnoreCase, "/a/B.PPTX", true},
        {".*\\.pptx$", 0, "/a/B.PPTX", false},
        {".*\\.ppt$", RegexIgnoreCase, "/a/b.ppt\n", false},
        {".*\\.ppt$", RegexIgnoreCase, "/a\n/b.ppt", true},
        {"a\\+b \\(1\\)\\.ppt$", RegexIgnoreCase, "/x/A+B (1).PPT", true},
        {"\\.ppt$", RegexIgnoreCase, "/x/.ppt", true},
        {"\\.ppt$", RegexIgnoreCase, "/x/ppt", false},
        {".*$", 0, "", true},
        {"", 0, "", true},
    };
    for (const Case& c : cases) {
        // The trace names the pattern, because several inputs hold control characters that would
        // print badly.
        SCOPED_TRACE(c.Pattern.toStdString());
        EXPECT_EQ(Regex::IsMatch(c.Pattern, c.Options, c.Input), c.Expected);
    }
}

TEST(RegexReplace, FirstMatchWithSubstitutions)
{
    struct Case {
        QString Pattern, Input, Replacement, Expected;
    };
    const std::vector<Case> cases = {
        {"^file:/*", "file:///a/b", "", "a/b"},
        {"^file:/*", "FILE:///a", "", "FILE:///a"},
        {"a", "banana", "o", "bonana"},
        {"(\\w+) (\\w+)", "hello world", "$2 $1", "world hello"},
        {"n", "banana", "[$&]", "ba[n]ana"},
        {"n", "banana", "[$`|$']", "ba[ba|ana]ana"},
        {"n", "banana", "$$", "ba$ana"},
        {"(n)", "banana", "$2$0$", "ba$2$0$ana"},
        {"(n)", "banana", "$01$10", "bann0ana"},
        {"(x)?n", "banana", "<$1>", "ba<>ana"},
        {"z", "banana", "o", "banana"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Regex::Replace(c.Pattern, c.Input, c.Replacement), c.Expected)
            << c.Pattern.toStdString() << " / " << c.Replacement.toStdString();
}

// Patterns and inputs that would crash or hang a naive engine: each either answers or raises
// the component's error, and nothing else happens.
TEST(RegexRobustness, HostilePatternsAndInputs)
{
    // The path is over 4000 characters long, so a naive recursive matcher would be pushed deep
    // here.
    const QString longPath = QStringLiteral("/deep") + QString(4000, u'a') + QStringLiteral("/x");
    EXPECT_TRUE(Regex::IsMatch(".*\\.pptx$", RegexIgnoreCase, longPath + ".PPTX"));
    EXPECT_FALSE(Regex::IsMatch(".*\\.pptx$", RegexIgnoreCase, longPath + ".txt"));
    EXPECT_TRUE(Regex::IsMatch(".*a.*a.*x$", RegexIgnoreCase, longPath));
    // "." never takes "\n" and there is no "z", so the answer must be false, and it must come
    // without a hang.
    EXPECT_FALSE(Regex::IsMatch("(.*)*z$", 0, QString(4000, u'\n')));

    const QString bomb = QString(4000, u'a') + u'b';
    // These nested or alternated repeats backtrack without end on 4000 "a"s followed by "b". Each
    // must answer false or raise out-of-stack-space; any other exception escapes and fails the
    // test.
    for (const QString& pattern : {QStringLiteral("(a+)+$"), QStringLiteral("(a|a)*c"),
                                   QStringLiteral("(.*a){20}$"), QStringLiteral("((a*)*)*c")}) {
        try {
            EXPECT_FALSE(Regex::IsMatch(pattern, 0, bomb)) << pattern.toStdString();
        } catch (const ERegexException& e) {
            EXPECT_EQ(e.ErrorCode, KxRegexError::Facility | KxRegexError::OutOfStackSpace);
            EXPECT_EQ(e.message(), QStringLiteral("Out of stack space"));
        }
    }

    // 5000 nested groups must be refused with a syntax error instead of overflowing while the
    // pattern is parsed.
    EXPECT_EQ(CompileError(QString(5000, u'(') + QString(5000, u')')), 5017u);
    EXPECT_EQ(CompileError(QString(10000, u'a') + QStringLiteral("[b-c]{2,9}")), std::nullopt);
    // A lone surrogate in the input is looked at as a replacement character, not refused.
    EXPECT_TRUE(Regex::IsMatch("a", 0, QString(QChar(0xD800)) + u'a'));
    // A lone surrogate is refused in a pattern, unlike in the input above it.
    EXPECT_EQ(CompileError(QString(QChar(0xDC00))), 5017u);
}

// 8 threads run 500 iterations each over 7 patterns, and each pattern is used with and without
// IgnoreCase. The cache must therefore keep the same text under different options apart. For
// example, t=2 and i=10 give ".*\\.ppt3$" against "/d2/x.PPT3", which matches only when case is
// ignored.
TEST(RegexCache, SharedAcrossThreads)
{
    // The counter is atomic because all threads may increment it at the same time.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &wrong] {
            for (int i = 0; i < 500; ++i) {
                const QString pattern = QStringLiteral(".*\\.ppt%1$").arg(i % 7);
                const QString input = QStringLiteral("/d%1/x.PPT%2").arg(t).arg(i % 7);
                if (!Regex::IsMatch(pattern, RegexIgnoreCase, input) ||
                    Regex::IsMatch(pattern, 0, input))
                    ++wrong;
            }
        });
    }
    for (auto& t : threads)
        t.join();
    // The check runs only after every thread has joined, so all increments are counted.
    EXPECT_EQ(wrong, 0);
}
