/*
 * Exercises OptionList, a list of text lines read as name=value pairs, together with the ParseBool
 * and ParseInt helpers. Each test builds a list through ListOf, which appends lines one by one
 * with Add. It then checks lookups, edits, the line and comma text forms, or round trips through
 * files. File tests work in a KxTest::TempDir and compare raw bytes with ReadBytes, so encoding,
 * line ends and truncation are checked exactly. The error tests expect EKxError for missing paths,
 * folders, FIFOs and devices, and check that a failed load leaves the list as it was.
 */
#include "kxOptionList.h"
#include "kxError.h"
#include "kxTestSupport.h"

#include <QStringEncoder>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Builds a list in the given order through Add only, so the tests see exactly what Add stores,
// blanks and empty lines included.
OptionList ListOf(const QStringList& lines)
{
    OptionList list;
    for (const QString& line : lines)
        list.Add(line);
    return list;
}

TEST(OptionList, KeyLookupTakesTheFirstNameIgnoringCaseAndNothingElse)
{
    // Six lines: two share the name Source in different case, one has a leading blank in its key,
    // one has a second '=' in its value, one has no '=', and one has an empty name.
    OptionList list =
        ListOf({"Source=a", "source=b", " Subdir=True", "Target=/a=b", "Loose", "=empty name"});
    // Lookup ignores case and stops at the first match, so index 0 wins over the lower-case line
    // at index 1.
    EXPECT_EQ(list.IndexOfName("SOURCE"), 0);
    EXPECT_EQ(list.Value("SOURCE"), "a");
    // Further "=" belong to the value; blanks are part of the key.
    EXPECT_EQ(list.Value("Target"), "/a=b");
    // The stored key is " Subdir" with its blank, so the bare name does not match; the next line
    // shows the blank must be given, while case still does not matter.
    EXPECT_EQ(list.IndexOfName("Subdir"), -1);
    EXPECT_EQ(list.Value(" subdir"), "True");
    // A line without "=" has no name, not even its own text.
    EXPECT_EQ(list.IndexOfName("Loose"), -1);
    EXPECT_EQ(list.Name(4), "");
    EXPECT_EQ(list.Name(3), "Target");
    EXPECT_EQ(list.Value("Missing"), "");
    // IndexOf compares whole lines ignoring case, unlike IndexOfName, and a prefix such as Loos is
    // no match.
    EXPECT_EQ(list.IndexOf("LOOSE"), 4);
    EXPECT_EQ(list.IndexOf("Loos"), -1);

    // Clearing the first line lets the later one of the same name be found.
    list.SetValue("Source", "");
    EXPECT_EQ(list.Value("Source"), "b");
    // The count drops from 6 to 5 because setting an empty value removed the first Source line
    // instead of leaving "Source=" behind.
    EXPECT_EQ(list.Count(), 5);
}

TEST(OptionList, SetValueReplacesInPlaceAppendsOrDeletes)
{
    // SetValue keeps the line's position but writes the name as the caller spelled it, so
    // subdir=False becomes Subdir=True at index 1.
    OptionList list = ListOf({"a=1", "subdir=False", "b=2"});
    list.SetValue("Subdir", "True");
    EXPECT_EQ(list.AllLines(), QStringList({"a=1", "Subdir=True", "b=2"}));
    // An unknown name is appended at the end, and the value's own '=' is kept.
    list.SetValue("New", "x=y");
    EXPECT_EQ(list.AllLines(), QStringList({"a=1", "Subdir=True", "b=2", "New=x=y"}));
    // An empty value for an absent name changes nothing, while for A it deletes a=1, matched
    // ignoring case.
    list.SetValue("Absent", "");
    list.SetValue("A", "");
    EXPECT_EQ(list.AllLines(), QStringList({"Subdir=True", "b=2", "New=x=y"}));
}

TEST(OptionList, SetTextCutsAtEveryKindOfLineBreak)
{
    // CR LF counts as one break and a lone CR or LF as one each, and a trailing break adds no
    // empty last line: "\r\r\n" is a CR followed by a CR LF, so it gives two empty lines.
    const struct {
        QString Text;
        QStringList Lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb\nc", {"a", "b", "c"}},
        {"a\n\nb", {"a", "", "b"}},
        {"\r\n", {""}},
        {"a\n\r", {"a", ""}},
        {"\r\r\n", {"", ""}},
        {" key = value \t", {" key = value \t"}},
    };
    for (const auto& c : cases) {
        // Each case starts from a list holding "old" to show that SetText replaces the lines
        // rather than appending to them.
        OptionList list = ListOf({"old"});
        list.SetText(c.Text);
        EXPECT_EQ(list.AllLines(), c.Lines) << c.Text.toStdString();
        // Text gives every line a CR LF, so it reads back as the same lines.
        OptionList again;
        again.SetText(list.Text());
        EXPECT_EQ(again.AllLines(), c.Lines) << c.Text.toStdString();
    }
    // Text ends every line with CR LF, the last one included, and an empty list gives an empty
    // string.
    EXPECT_EQ(ListOf({"a", "", "b"}).Text(), "a\r\n\r\nb\r\n");
    EXPECT_EQ(OptionList().Text(), "");
}

TEST(OptionList, CommaTextQuotesWhatWouldBreakIt)
{
    // The cases expect quotes around an empty line and around lines holding a blank, comma, quote,
    // tab or NUL, with inner quotes doubled. '?', '=' and non-ASCII letters stay bare. An empty
    // list gives an empty string, while a single empty line gives a pair of quotes, so the two
    // stay distinct.
    const struct {
        QStringList Lines;
        QString Comma;
    } cases[] = {
        {{}, ""},
        {{""}, "\"\""},
        {{"a", "b"}, "a,b"},
        {{"", "a"}, ",a"},
        {{"two words"}, "\"two words\""},
        {{"a,b"}, "\"a,b\""},
        {{"say \"hi\""}, "\"say \"\"hi\"\"\""},
        {{QString("tab\there")}, "\"tab\there\""},
        {{QString(QChar(0)) + "x"}, QString("\"") + QChar(0) + "x\""},
        {{"What?", "ü=é"}, "What?,ü=é"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ListOf(c.Lines).CommaText(), c.Comma) << c.Lines.join('|').toStdString();
}

TEST(OptionList, SavesUtf8WithCrLfAndNoByteOrderMarkAndLoadsItBack)
{
    KxTest::TempDir dir;
    const QString path = dir.File("p.quade-corvo");
    // Mixes accented letters, CJK characters, a character outside the Basic Multilingual Plane and
    // an empty line, so the UTF-8 bytes and the CR LF ends are checked exactly.
    const QStringList lines{"Source=/in/Präsentation ü/*.pptx", "", "Target=/out/日本/😀", "x"};
    ListOf(lines).SaveToFile(path);
    // The expected bytes are the lines joined with CR LF plus a final CR LF, encoded as UTF-8 with
    // no byte order mark before them.
    EXPECT_EQ(KxTest::ReadBytes(path), QStringList(lines).join("\r\n").toUtf8() + "\r\n");

    // A save truncates what was there.
    ListOf({"short"}).SaveToFile(path);
    EXPECT_EQ(KxTest::ReadBytes(path), "short\r\n");
    ListOf(lines).SaveToFile(path);

    // Starting from a non-empty list shows that loading replaces the old lines.
    OptionList loaded = ListOf({"previous"});
    loaded.LoadFromFile(path);
    EXPECT_EQ(loaded.AllLines(), lines);
}

TEST(OptionList, LoadDecodesByByteOrderMarkElseUtf8ElseWindows1252)
{
    const QString text = "Source=/in/é€/x.pptx\r\nSubdir=True\r\n";
    // Encodes the same text as UTF-16 without a mark; the UTF-16 cases below prepend their own
    // mark.
    auto utf16 = [&](QStringConverter::Encoding e) { return QByteArray(QStringEncoder(e)(text)); };
    const struct {
        const char* Name;
        QByteArray Bytes;
        QString Source;
    } cases[] = {
        {"UTF-16LE with mark", "\xFF\xFE" + utf16(QStringConverter::Utf16LE), "/in/é€/x.pptx"},
        {"UTF-16BE with mark", "\xFE\xFF" + utf16(QStringConverter::Utf16BE), "/in/é€/x.pptx"},
        {"UTF-8 with mark", "\xEF\xBB\xBF" + text.toUtf8(), "/in/é€/x.pptx"},
        {"UTF-8 without mark", text.toUtf8(), "/in/é€/x.pptx"},
        {"Windows-1252", "Source=/in/\xE9\x80/x.pptx\r\nSubdir=True\r\n", "/in/é€/x.pptx"},
    };
    KxTest::TempDir dir;
    for (const auto& c : cases) {
        // Every case reuses one path, so each write replaces the previous case's file.
        const QString path = dir.File("case.txt");
        KxTest::WriteBytes(path, c.Bytes);
        OptionList list;
        list.LoadFromFile(path);
        EXPECT_EQ(list.Value("Source"), c.Source) << c.Name;
        EXPECT_EQ(list.Value("Subdir"), "True") << c.Name;
        // A count of 2 shows that the mark was consumed and that the trailing CR LF added no third
        // line.
        EXPECT_EQ(list.Count(), 2) << c.Name;
    }
}

TEST(OptionList, HostileFilesLoadWhatTheyCanWithoutCrashing)
{
    KxTest::TempDir dir;
    // The four inputs are a long generated byte sequence, UTF-16 without a mark, a marked UTF-16
    // file cut inside a unit, and three NUL bytes.
    QByteArray binary;
    for (int i = 0; i < 70000; ++i)
        binary.append(char((i * 7919 + i / 13) & 0xFF));
    const QString text = "Source=/in\r\nSubdir=True\r\n";
    const QByteArray utf16NoMark = QStringEncoder(QStringConverter::Utf16LE)(text);
    const QByteArray oddUtf16 = QByteArray("\xFF\xFE", 2) + "S\0o\0u"; // ends in half a unit
    for (const QByteArray& bytes : {binary, utf16NoMark, oddUtf16, QByteArray("\0\0\0", 3)}) {
        const QString path = dir.File("hostile.txt");
        KxTest::WriteBytes(path, bytes);
        OptionList list;
        // Only the absence of an exception is required here; the decoded content is checked no
        // further than the Subdir lookup below.
        EXPECT_NO_THROW(list.LoadFromFile(path));
        // Whatever was read, lookups of the real keys find nothing they should not.
        EXPECT_NE(list.Value("Subdir"), "True");
    }
}

TEST(OptionList, FileErrorsReachTheCallerAndLeaveTheListAlone)
{
    KxTest::TempDir dir;
    const QString fifo = dir.File("fifo.quade-corvo");
    ASSERT_EQ(::mkfifo(fifo.toUtf8().constData(), 0600), 0);
    // A FIFO would block a plain open forever; it must be refused instead.
    for (const QString& path : {dir.File("missing.txt"), dir.Path(), fifo}) {
        // The list is filled first, so each failed load can be checked for leaving kept=1
        // untouched.
        OptionList list = ListOf({"kept=1"});
        EXPECT_THROW(list.LoadFromFile(path), EKxError) << path.toStdString();
        EXPECT_EQ(list.AllLines(), QStringList({"kept=1"}));
    }
    // Saving fails both where a folder in the path is missing and where the path itself is a
    // folder.
    EXPECT_THROW(ListOf({"a=1"}).SaveToFile(dir.Path() + "no/such/folder/x.txt"), EKxError);
    EXPECT_THROW(ListOf({"a=1"}).SaveToFile(dir.Path()), EKxError);
}

// Writing never blocks on, nor writes into, something that is not a regular file: a FIFO with
// no reader, a FIFO someone reads, a device.
TEST(OptionList, WritingRefusesWhatIsNotARegularFile)
{
    KxTest::TempDir dir;
    const QString fifo = dir.File("run.log");
    ASSERT_EQ(::mkfifo(fifo.toUtf8().constData(), 0600), 0);
    try {
        ListOf({"a=1"}).SaveToFile(fifo);
        ADD_FAILURE() << "a FIFO was written";
    } catch (const EKxError& e) {
        // The error message must contain the FIFO's path.
        EXPECT_TRUE(e.message().contains(fifo)) << e.message().toStdString();
    }
    // With a reader the open succeeds at once; the type still refuses it.
    const int reader = ::open(fifo.toUtf8().constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_THROW(ListOf({"a=1"}).SaveToFile(fifo), EKxError);
    char byte;
    // A read of zero or fewer bytes on the non-blocking reader shows that nothing reached the
    // FIFO.
    EXPECT_LE(::read(reader, &byte, 1), 0) << "something was written into the FIFO";
    ::close(reader);
    EXPECT_THROW(ListOf({"a=1"}).SaveToFile("/dev/null"), EKxError);
    // A regular file is replaced as before, also through a link.
    KxTest::WriteBytes(dir.File("real.log"), "a much longer earlier content\r\n");
    ASSERT_TRUE(QFile::link(dir.File("real.log"), dir.File("link.log")));
    // Saving through a symbolic link rewrites the file it points to and cuts away the longer
    // earlier content.
    ListOf({"b=2"}).SaveToFile(dir.File("link.log"));
    EXPECT_EQ(KxTest::ReadBytes(dir.File("real.log")), "b=2\r\n");
}

// A write cut short (a full disk, a file size limit) names the system's reason, so the user
// reading "could not be written" learns what to mend.
TEST(OptionList, AWriteCutShortSaysWhy)
{
    KxTest::TempDir dir;
    QStringList lines;
    // 2000 lines of over 30 bytes each give far more than the 4096-byte limit set below.
    for (int i = 0; i < 2000; ++i)
        lines << QStringLiteral("line %1 of a log that does not fit").arg(i);
    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // SIGXFSZ is ignored so that going past the file size limit makes the write fail with EFBIG
    // instead of ending the test process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = before;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    QString message;
    try {
        ListOf(lines).SaveToFile(dir.File("run.log"));
    } catch (const EKxError& e) {
        message = e.message();
    }
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(message.contains(QString::fromLocal8Bit(std::strerror(EFBIG))))
        << message.toStdString();
}

TEST(ParseBool, NumbersWordsAndEverythingElse)
{
    // Zero in any numeric form reads as false and any other number as true, including 1e-400 and
    // 1e999. True and False are read ignoring case. The pairs with different defaults show that
    // any other text, such as a blank before or after the value, hex, or a non-ASCII digit,
    // returns the default.
    const struct {
        QString Text;
        bool Def;
        bool Expected;
    } cases[] = {
        {"1", false, true},      {"0", true, false},      {"-2.5", false, true},
        {"0.000", true, false},  {"1e-400", false, true}, {"0e5", true, false},
        {".5", false, true},     {"+0", true, false},     {"1e999", false, true},
        {"TRUE", false, true},   {"false", true, false},  {"FaLsE", true, false},
        {"yes", false, false},   {"yes", true, true},     {"", true, true},
        {"", false, false},      {" 1", false, false},    {"1 ", true, true},
        {"1e", false, false},    {"e5", true, true},      {".", false, false},
        {"True ", false, false}, {"0x1", false, false},   {"١", false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseBool(c.Text, c.Def), c.Expected)
            << "'" << c.Text.toStdString() << "' default " << c.Def;
}

TEST(ParseInt, DecimalHexadecimalSignsAndRange)
{
    // The default -7 marks each rejected text. A leading blank is allowed, but a trailing blank or
    // a tab is not. The prefixes $, x, X, 0x and 0X introduce hex, and a sign may come before
    // them. Values must fit in int32, so $80000000 is refused while -$80000000 gives INT32_MIN.
    const struct {
        QString Text;
        int32_t Expected;
    } cases[] = {
        {" 4", 4},
        {"4 ", -7},
        {"$10", 16},
        {"x1F", 31},
        {"X1f", 31},
        {"0x10", 16},
        {"0X10", 16},
        {"-$10", -16},
        {"+12", 12},
        {"  -0", 0},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"2147483648", -7},
        {"-2147483649", -7},
        {"$7FFFFFFF", 2147483647},
        {"$80000000", -7},
        {"-$80000000", INT32_MIN},
        {"99999999999999999999999", -7},
        {"", -7},
        {" ", -7},
        {"-", -7},
        {"$", -7},
        {"0x", -7},
        {"1.0", -7},
        {"- 4", -7},
        {"\t4", -7},
        {"12abc", -7},
        {"$1G", -7},
        {"٤", -7},
        {"007", 7},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseInt(c.Text, -7), c.Expected) << "'" << c.Text.toStdString() << "'";
}

} // namespace
