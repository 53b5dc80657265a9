/*
 * Reads a list source file into absolute file paths and provides the byte-level escaping that
 * names use in such a list. Read takes each line as raw bytes and drops its line end, a leading
 * byte-order mark on the first line, and blank and comment lines, then runs Unescape. An address
 * is kept as text; any other path gets the list's folder prepended when relative, is tidied by
 * Tidy and decoded by KxNames::DecodeName. Unescape(Escape(b)) gives back b for any byte string b.
 */
#include "kxSourceList.h"

#include "kxChars.h"
#include "kxError.h"
#include "kxNames.h"
#include "kxPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// No path is longer than 4096 bytes; escaped, every byte may take four.
constexpr qint64 MaxLineBytes = 4 * 4096 + 2;
const QByteArray Utf8Bom = QByteArrayLiteral("\xEF\xBB\xBF");

// Also true for an empty line, so a line of only spaces and tabs is skipped like an empty one.
bool IsBlank(const QByteArray& line)
{
    for (const char c : line)
        if (c != ' ' && c != '\t')
            return false;
    return true;
}

// LF is dropped first and then a CR before it, so LF and CR LF lines end alike; a CR anywhere else
// stays in the path.
QByteArray WithoutLineEnd(QByteArray line)
{
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

// The length of the valid UTF-8 sequence at i (2 to 4 bytes), 0 when there is none.
qsizetype ValidUtf8Length(const QByteArray& bytes, qsizetype i)
{
    const auto lead = static_cast<unsigned char>(bytes[i]);
    // Leads 0x80 to 0xC1 are continuation bytes or overlong two-byte leads and give 0; for
    // example, 0xE2 asks for 3 bytes.
    const qsizetype n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (n == 0 || lead > 0xF4 || i + n > bytes.size())
        return 0;
    const QByteArray sequence = bytes.mid(i, n);
    // The decoder settles overlong forms, surrogates and values above U+10FFFF.
    const QString decoded = QString::fromUtf8(sequence);
    // Re-encoding must give the same bytes, so a substituted or short sequence is refused: E2 82
    // AC gives 3, while E2 82 41 gives 0.
    return decoded.contains(QChar::ReplacementCharacter) || decoded.toUtf8() != sequence ? 0 : n;
}

} // namespace

bool TkxSourceList::IsListSource(const QString& source)
{
    // A lone "@" names no file, so it is not a list source.
    return source.startsWith(u'@') && source.size() > 1;
}

QString TkxSourceList::ListFileOf(const QString& source)
{
    return IsListSource(source) ? source.mid(1) : QString();
}

QByteArray TkxSourceList::Escape(const QByteArray& raw)
{
    QByteArray out;
    out.reserve(raw.size());
    const auto hex = [&out](unsigned char b) {
        // Two uppercase hex digits: byte 0x0A becomes \x0A and 0x9F becomes \x9F.
        out += "\\x" + QByteArray::number(b, 16).rightJustified(2, '0').toUpper();
    };
    for (qsizetype i = 0; i < raw.size();) {
        const auto b = static_cast<unsigned char>(raw[i]);
        if (b == '\\') {
            out += "\\\\";
            ++i;
        } else if (b < 0x20 || b == 0x7F) {
            hex(b);
            ++i;
        } else if (b == ' ' && raw.mid(i, 4) == " => ") {
            out += " =\\x3E ";
            i += 4;
        } else if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
        } else {
            const qsizetype n = ValidUtf8Length(raw, i);
            // A stray or broken byte is hexed on its own, and the next byte is tried afresh as a
            // possible lead.
            if (n == 0) {
                hex(b);
                ++i;
            } else {
                out += raw.mid(i, n);
                i += n;
            }
        }
    }
    return out;
}

QByteArray TkxSourceList::Unescape(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // "\\" is tested first, so "\\x41" yields a backslash followed by the text "x41", not the
        // byte 0x41.
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
            out += '\\';
            ++i;
            continue;
        }
        // All four characters must be present and both digits must be hex; otherwise the backslash
        // falls through and is copied as itself.
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
            const int hi = KxChars::HexValue(QLatin1Char(text[i + 2]));
            const int lo = KxChars::HexValue(QLatin1Char(text[i + 3]));
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 3;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

QByteArray TkxSourceList::Tidy(const QByteArray& path)
{
    QList<QByteArray> kept;
    for (const QByteArray& part : path.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        // ".." removes the previous part unless that part is itself a kept "..". At the root it is
        // dropped, while a relative path keeps it: "a/../../b" gives "../b" and "/../b" gives
        // "/b".
        if (part == ".." && !kept.isEmpty() && kept.back() != "..")
            kept.pop_back();
        else if (part != ".." || !path.startsWith('/'))
            kept.append(part);
    }
    const QByteArray joined = kept.join('/');
    // A trailing slash is not kept, and "/" alone comes back as "/".
    return path.startsWith('/') ? '/' + joined : joined;
}

QStringList TkxSourceList::Read(const QString& listFile)
{
    const QFileInfo info(listFile);
    QFile file(listFile);
    // Anything but a file (a folder, a FIFO that would block the start) is refused unopened.
    const bool opened = (!info.exists() || info.isFile()) && file.open(QIODevice::ReadOnly);
    if (!opened)
        throw EKxError(QStringLiteral("The list %1 cannot be read: %2")
                           .arg(listFile, info.exists() && !info.isFile()
                                              ? QStringLiteral("it is not a file")
                                              : file.errorString()));
    // The list's absolute folder in byte form, with "/" appended so that a relative line can be
    // joined to it directly.
    const QByteArray folder =
        KxNames::EncodeName(QFileInfo(QFileInfo(listFile).absoluteFilePath()).path()) + '/';
    QStringList files;
    // Skipped lines are counted too, so the number in an error matches the line in the file.
    for (qint64 number = 1; !file.atEnd(); ++number) {
        QByteArray line = file.readLine(MaxLineBytes);
        // A line cut short by the bound: the rest of it is still waiting.
        if (!line.endsWith('\n') && !file.atEnd())
            throw EKxError(QStringLiteral("The list %1 cannot be read: line %2 is too long")
                               .arg(listFile)
                               .arg(number));
        line = WithoutLineEnd(line);
        // The mark is looked for only on the first line, after its line end is removed.
        if (number == 1 && line.startsWith(Utf8Bom))
            line.remove(0, Utf8Bom.size());
        if (IsBlank(line) || line.startsWith('#'))
            continue;
        QByteArray path = Unescape(line);
        // An address is tested on the unescaped text and is never joined to the folder or tidied.
        if (KxPaths::IsAddress(QString::fromUtf8(path))) {
            files.append(QString::fromUtf8(path));
            continue;
        }
        if (!path.startsWith('/'))
            path.prepend(folder);
        // The path is tidied by text alone, without asking the file system: "../in/a.pptx" in a
        // list in /lists becomes "/in/a.pptx".
        files.append(KxNames::DecodeName(Tidy(path)));
    }
    return files;
}
