// Names that are not UTF-8 survive the trip through text, and every name fits one log line.

#include "kxNames.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Decoding any byte string to text and encoding it again must give the very same bytes, including
// invalid UTF-8 that an ordinary decoder would replace.
TEST(Names, EveryByteStringComesBackExactly)
{
    const std::vector<QByteArray> fixed = {
        "plain.pptx",
        "Pr\xC3\xA4sentation \xE6\x97\xA5\xE6\x9C\xAC.pptx", // valid UTF-8
        "latin1 \xE4\xF6\xFC.ppt",                           // Windows-1252 bytes
        "cut \xE6\x97",                                      // a sequence cut short
        "overlong \xC0\xAF and \xE0\x80\xAF",                // overlong forms
        "surrogate \xED\xA0\x80\xED\xB0\x80",                // CESU-style pair
        "beyond \xF4\x90\x80\x80 and \xFF\xFE",              // past U+10FFFF, never UTF-8
        "emoji \xF0\x9F\x98\x80.ppt",                        // a valid pair in UTF-16
        QByteArray(245, '\xE9'),                             // a long name, all invalid
    };
    for (const QByteArray& bytes : fixed) {
        SCOPED_TRACE(bytes.toHex().toStdString());
        // The trace shows the bytes in hex, since a failing name may not print.
        EXPECT_EQ(KxNames::EncodeName(KxNames::DecodeName(bytes)), bytes);
    }
    // Valid UTF-8 decodes to its ordinary characters, not to an escaped form.
    EXPECT_EQ(KxNames::DecodeName("Pr\xC3\xA4sentation"), QStringLiteral("Präsentation"));
    // A fixed seed makes the 2000 random names the same on every run; lengths run from 0 to 39 and
    // bytes from 1 to 255, so no name holds a zero byte.
    std::mt19937 random(20261212);
    for (int round = 0; round < 2000; ++round) {
        QByteArray bytes(static_cast<int>(random() % 40), '\0');
        for (char& b : bytes)
            b = static_cast<char>(1 + random() % 255);
        ASSERT_EQ(KxNames::EncodeName(KxNames::DecodeName(bytes)), bytes)
            << bytes.toHex().toStdString();
    }
}

TEST(Names, LogTextKeepsEveryNameOnOneUnambiguousLine)
{
    // ForLog escapes control characters, backslashes, bytes that are not UTF-8 and the ' => '
    // separator, which is broken by escaping its '>'; '=>' without the spaces on both sides stays
    // as it is.
    const struct {
        QByteArray Bytes;
        QString Logged;
    } cases[] = {
        {"a.pptx", "a.pptx"},
        {"new\nline.pptx", "new\\x0Aline.pptx"},
        {"cr\r tab\t del\x7F", "cr\\x0D tab\\x09 del\\x7F"},
        {"a => b.pptx", "a =\\x3E b.pptx"},
        {"a=>b => => c", "a=>b =\\x3E =\\x3E c"},
        {"back\\slash\\x41", "back\\\\slash\\\\x41"},
        {"latin1 \xE4.ppt", "latin1 \\xE4.ppt"},
        {"\xC2\x85next line", "\\xC2\\x85next line"},
        {"\xE6\x97\xA5\xE6\x9C\xAC", QStringLiteral("日本")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Bytes.toHex().toStdString());
        // Names arrive as decoded text, so the bytes are decoded before logging, which is how
        // undecodable bytes reach ForLog as the \xNN escapes seen in the table.
        const QString logged = KxNames::ForLog(KxNames::DecodeName(c.Bytes));
        EXPECT_EQ(logged, c.Logged);
        // Neither the separator nor a newline may survive, so a logged name can neither split its
        // line nor be read as two parts of it.
        EXPECT_FALSE(logged.contains(QStringLiteral(" => ")));
        EXPECT_FALSE(logged.contains(u'\n'));
    }
}

} // namespace
