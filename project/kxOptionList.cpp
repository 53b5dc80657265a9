#include "kxOptionList.h"

#include "kxChars.h"
#include "kxError.h"
#include "kxNames.h"
#include "kxTextCodec.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using KxChars::HexValue;
using KxChars::IsAsciiDigit;

const QChar NameValueSeparator = u'=';
const QString LineBreak = QStringLiteral("\r\n");

// The name part of a line, or nullopt for a line without "=" (such a line has no name, which
// differs from the empty name of a line beginning with "=").
std::optional<QStringView> NameOf(const QString& line)
{
    const qsizetype at = line.indexOf(NameValueSeparator);
    if (at < 0)
        return std::nullopt;
    return QStringView(line).left(at);
}

bool NeedsQuotes(const QString& line)
{
    for (QChar c : line) {
        if (c.unicode() <= 32 || c == u'"' || c == u',')
            return true;
    }
    return false;
}

// Length of the hexadecimal prefix at pos ("0x", "0X", "$", "x", "X"), 0 when there is none.
qsizetype HexPrefixLength(const QString& text, qsizetype pos)
{
    const QStringView rest = QStringView(text).mid(pos);
    if (rest.startsWith(u"0x") || rest.startsWith(u"0X"))
        return 2;
    if (rest.startsWith(u'$') || rest.startsWith(u'x') || rest.startsWith(u'X'))
        return 1;
    return 0;
}

} // namespace

int OptionList::IndexOf(const QString& text) const
{
    for (int i = 0; i < Count(); ++i) {
        if (Lines.at(i).compare(text, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int OptionList::IndexOfName(const QString& key) const
{
    for (int i = 0; i < Count(); ++i) {
        const auto name = NameOf(Lines.at(i));
        if (name && name->compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString OptionList::Value(const QString& key) const
{
    const int i = IndexOfName(key);
    if (i < 0)
        return QString();
    const QString& line = Lines.at(i);
    return line.mid(line.indexOf(NameValueSeparator) + 1);
}

QString OptionList::Name(int i) const
{
    const auto name = NameOf(Lines.at(i));
    return name ? name->toString() : QString();
}

void OptionList::SetValue(const QString& key, const QString& value)
{
    const int i = IndexOfName(key);
    if (value.isEmpty()) {
        if (i >= 0)
            Lines.removeAt(i);
        return;
    }
    const QString line = key + NameValueSeparator + value;
    if (i >= 0)
        Lines[i] = line;
    else
        Lines.append(line);
}

QString OptionList::Text() const
{
    QString text;
    for (const QString& line : Lines)
        text += line + LineBreak;
    return text;
}

void OptionList::SetText(const QString& text)
{
    Lines.clear();
    const qsizetype n = text.size();
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n') {
            ++i;
            continue;
        }
        Lines.append(text.mid(start, i - start));
        i += (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n') ? 2 : 1;
        start = i;
    }
    if (start < n)
        Lines.append(text.mid(start));
}

QString OptionList::CommaText() const
{
    if (Count() == 1 && Lines.first().isEmpty())
        return QStringLiteral("\"\"");
    QStringList parts;
    parts.reserve(Count());
    for (const QString& line : Lines) {
        if (NeedsQuotes(line)) {
            QString quoted = line;
            quoted.replace(u'"', QStringLiteral("\"\""));
            parts.append(u'"' + quoted + u'"');
        } else {
            parts.append(line);
        }
    }
    return parts.join(u',');
}

void OptionList::SaveToFile(const QString& path) const
{
    // Only a regular file is written: a FIFO, a device or a socket at the path would block the
    // writer or swallow the text. Opened without blocking and without truncating, so that what
    // is found there can be looked at before anything is changed.
    const QByteArray name = KxNames::EncodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
        throw EKxError(QStringLiteral("Cannot create file \"%1\". %2")
                           .arg(path, QString::fromLocal8Bit(strerror(errno))));
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw EKxError(
            QStringLiteral("Cannot create file \"%1\". It is not a regular file").arg(path));
    }
    // Back to ordinary blocking writes for the file itself. Written through the descriptor, so
    // that a write cut short (a full disk) keeps the system's reason to report.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    const auto fail = [&](const char* what) {
        const QString reason = QString::fromLocal8Bit(strerror(errno));
        ::close(fd);
        throw EKxError(
            QStringLiteral("Cannot %1 file \"%2\". %3").arg(QLatin1String(what), path, reason));
    };
    if (ftruncate(fd, 0) != 0)
        fail("create");
    const QByteArray bytes = KxTextCodec::Encode(Text());
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            fail("write");
        }
        done += n;
    }
    if (::close(fd) != 0)
        throw EKxError(QStringLiteral("Cannot write file \"%1\". %2")
                           .arg(path, QString::fromLocal8Bit(strerror(errno))));
}

void OptionList::LoadFromFile(const QString& path)
{
    // Only a regular file is read: opening a FIFO or a device would block or never end.
    if (!QFileInfo(path).isFile())
        throw EKxError(QStringLiteral("Cannot open file \"%1\". No such file").arg(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EKxError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EKxError(QStringLiteral("Cannot read file \"%1\". %2").arg(path, file.errorString()));
    SetText(KxTextCodec::Decode(bytes));
}

bool ParseBool(const QString& text, bool def)
{
    // A decimal number: [sign] digits [. digits] [e [sign] digits], at least one mantissa digit.
    // Zero-ness is decided from the mantissa digits, so neither overflow nor underflow of a
    // floating-point conversion can change the answer.
    const qsizetype n = text.size();
    qsizetype i = 0;
    if (i < n && (text.at(i) == u'+' || text.at(i) == u'-'))
        ++i;
    bool anyDigit = false;
    bool nonZero = false;
    auto digits = [&] {
        while (i < n && IsAsciiDigit(text.at(i))) {
            anyDigit = true;
            nonZero = nonZero || text.at(i) != u'0';
            ++i;
        }
    };
    digits();
    if (i < n && text.at(i) == u'.') {
        ++i;
        digits();
    }
    bool isNumber = anyDigit;
    if (isNumber && i < n && (text.at(i) == u'e' || text.at(i) == u'E')) {
        ++i;
        if (i < n && (text.at(i) == u'+' || text.at(i) == u'-'))
            ++i;
        const qsizetype exponentStart = i;
        while (i < n && IsAsciiDigit(text.at(i)))
            ++i;
        isNumber = i > exponentStart;
    }
    if (isNumber && i == n)
        return nonZero;
    if (text.compare(u"True", Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(u"False", Qt::CaseInsensitive) == 0)
        return false;
    return def;
}

int32_t ParseInt(const QString& text, int32_t def)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && text.at(i) == u' ')
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == u'+' || text.at(i) == u'-')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    const qsizetype prefix = HexPrefixLength(text, i);
    const int base = prefix > 0 ? 16 : 10;
    i += prefix;

    // The magnitude may reach 2^31 for a negative number only.
    const int64_t limit = negative ? int64_t(std::numeric_limits<int32_t>::max()) + 1
                                   : std::numeric_limits<int32_t>::max();
    int64_t magnitude = 0;
    const qsizetype digitsStart = i;
    for (; i < n; ++i) {
        const int digit = base == 16
                              ? HexValue(text.at(i))
                              : (IsAsciiDigit(text.at(i)) ? text.at(i).unicode() - u'0' : -1);
        if (digit < 0)
            return def;
        magnitude = magnitude * base + digit;
        if (magnitude > limit)
            return def;
    }
    if (i == digitsStart)
        return def;
    return static_cast<int32_t>(negative ? -magnitude : magnitude);
}
