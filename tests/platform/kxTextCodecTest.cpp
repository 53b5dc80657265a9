/*
 * Tests KxTextCodec: Decode picks UTF-16 in either byte order or UTF-8 from a byte order mark and
 * drops the mark; without one it reads valid UTF-8 as UTF-8 and anything else as Windows-1252.
 * Encode writes UTF-8 without a mark.
 */
#include "kxTextCodec.h"

#include <gtest/gtest.h>

namespace {
// Builds bytes from ints, so values above 0x7F need no cast at each call.
QByteArray Bytes(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (int v : values)
        bytes.append(static_cast<char>(v));
    return bytes;
}
} // namespace

TEST(TextCodec, ByteOrderMarksSelectTheDecodingAndAreDropped)
{
    const QString text = QStringLiteral("Source=/d/\u00e9\u65e5.pptx");
    QByteArray le = Bytes({0xFF, 0xFE});
    QByteArray be = Bytes({0xFE, 0xFF});
    // Each UTF-16 unit is split into its low and high byte, low byte first for little-endian; the
    // text holds only characters that fit one unit each, so one QChar is one unit.
    for (const QChar c : text) {
        le.append(static_cast<char>(c.unicode() & 0xFF))
            .append(static_cast<char>(c.unicode() >> 8));
        be.append(static_cast<char>(c.unicode() >> 8))
            .append(static_cast<char>(c.unicode() & 0xFF));
    }
    EXPECT_EQ(KxTextCodec::Decode(le), text);
    EXPECT_EQ(KxTextCodec::Decode(be), text);
    EXPECT_EQ(KxTextCodec::Decode(Bytes({0xEF, 0xBB, 0xBF}) + text.toUtf8()), text);
}

TEST(TextCodec, ValidUtf8WithoutMarkIsUtf8AndAnythingElseWindows1252)
{
    EXPECT_EQ(KxTextCodec::Decode(QByteArray("caf\xc3\xa9")), QStringLiteral("caf\u00e9"));
    // A file written on Windows: e acute, euro sign and a right single quote in Windows-1252.
    EXPECT_EQ(KxTextCodec::Decode(QByteArray("caf\xe9 \x80 it\x92s")),
              QStringLiteral("caf\u00e9 \u20ac it\u2019s"));
    // Empty input gives an empty string, not an error.
    EXPECT_EQ(KxTextCodec::Decode(QByteArray()), QString());
}

TEST(TextCodec, WritesUtf8WithoutMark)
{
    EXPECT_EQ(KxTextCodec::Encode(QStringLiteral("\u00e9")), QByteArray("\xc3\xa9"));
}
