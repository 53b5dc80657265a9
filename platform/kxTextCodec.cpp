/*
 * Decodes text-file bytes and encodes text back. Decode checks three byte-order marks in turn and
 * strips the one found. Without a mark it tries strict UTF-8 and falls back to a per-byte
 * Windows-1252 table. Encode always writes UTF-8 without a mark.
 */
#include "kxTextCodec.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace {
// Windows-1252 differs from Latin-1 only in 0x80..0x9F; the five holes map to themselves.
constexpr char16_t Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QString DecodeCp1252(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        // Bytes 0x80 to 0x9F index the table by b - 0x80 (0x85 reads entry 5); every other byte
        // maps to the same code point.
        text.append(b >= 0x80 && b < 0xA0 ? QChar(Cp1252High[b - 0x80]) : QChar(b));
    }
    return text;
}

bool StartsWith(const QByteArray& bytes, std::initializer_list<unsigned char> mark)
{
    // Input shorter than the mark cannot match, and this also keeps the loop below within bounds.
    if (bytes.size() < static_cast<qsizetype>(mark.size()))
        return false;
    qsizetype i = 0;
    for (const unsigned char m : mark)
        if (static_cast<unsigned char>(bytes[i++]) != m)
            return false;
    return true;
}

QString DecodeWith(QStringConverter::Encoding encoding, const QByteArray& bytes)
{
    // A stateless decoder makes each call independent; callers check hasError after decoding.
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    return decoder.decode(bytes);
}
} // namespace

namespace KxTextCodec {
QString Decode(const QByteArray& bytes)
{
    if (StartsWith(bytes, {0xFF, 0xFE}))
        return DecodeWith(QStringConverter::Utf16LE, bytes.mid(2));
    if (StartsWith(bytes, {0xFE, 0xFF}))
        return DecodeWith(QStringConverter::Utf16BE, bytes.mid(2));
    if (StartsWith(bytes, {0xEF, 0xBB, 0xBF}))
        return DecodeWith(QStringConverter::Utf8, bytes.mid(3));
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    // One invalid sequence sends the whole text through Windows-1252, not just the bad part; plain
    // ASCII is valid UTF-8 and stays as decoded.
    return utf8.hasError() ? DecodeCp1252(bytes) : text;
}

QByteArray Encode(const QString& text)
{
    return text.toUtf8();
}
} // namespace KxTextCodec
