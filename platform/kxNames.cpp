#include "kxNames.h"

namespace {

constexpr char16_t EscapeBase = 0xDC00; // + a byte of 0x80 or above: U+DC80..U+DCFF

bool IsEscapedByte(char16_t c)
{
    return c >= EscapeBase && c <= 0xDCFF;
}

// The length of the valid UTF-8 sequence at bytes[i], 0 when there is none.
qsizetype Utf8Length(const QByteArray& bytes, qsizetype i)
{
    const auto at = [&](qsizetype k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char b = at(i);
    if (b < 0x80)
        return 1;
    qsizetype n = 0;
    char32_t min = 0;
    if ((b & 0xE0) == 0xC0) {
        n = 2;
        min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        n = 3;
        min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        n = 4;
        min = 0x10000;
    } else {
        return 0;
    }
    if (i + n > bytes.size())
        return 0;
    char32_t cp = b & (0x7F >> n);
    for (qsizetype k = 1; k < n; ++k) {
        if ((at(i + k) & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (at(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and values beyond Unicode are not UTF-8.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

} // namespace

QString KxNames::DecodeName(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size();) {
        const qsizetype n = Utf8Length(bytes, i);
        if (n == 0) {
            text += QChar(static_cast<char16_t>(EscapeBase + static_cast<unsigned char>(bytes[i])));
            ++i;
            continue;
        }
        text += QString::fromUtf8(bytes.constData() + i, n);
        i += n;
    }
    return text;
}

QByteArray KxNames::EncodeName(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (!IsEscapedByte(c))
            continue;
        // A lone low surrogate only: one that ends a valid pair is a character of its own.
        if (i > 0 && QChar::isHighSurrogate(text[i - 1].unicode()))
            continue;
        bytes += QStringView(text).mid(start, i - start).toUtf8();
        bytes += static_cast<char>(c - EscapeBase);
        start = i + 1;
    }
    bytes += QStringView(text).mid(start).toUtf8();
    return bytes;
}

QString KxNames::ForLog(const QString& text)
{
    static const QString arrow = QStringLiteral(" => ");
    QString out;
    out.reserve(text.size());
    const auto hex = [&](unsigned value) { out += QString::asprintf("\\x%02X", value); };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (IsEscapedByte(c) && !(i > 0 && QChar::isHighSurrogate(text[i - 1].unicode()))) {
            hex(c - EscapeBase);
        } else if (c < 0x20 || c == 0x7F) {
            hex(c);
        } else if (c >= 0x80 && c < 0xA0) {
            // As its UTF-8 bytes, which a reader tells apart from a byte that is not UTF-8.
            hex(0xC2);
            hex(c & 0xFF);
        } else if (c == u'\\') {
            out += QStringLiteral("\\\\");
        } else if (c == u' ' && QStringView(text).mid(i).startsWith(arrow)) {
            // The space after it is looked at again: it may begin the next arrow.
            out += QStringLiteral(" =\\x3E");
            i += 2;
        } else {
            out += QChar(c);
        }
    }
    return out;
}
