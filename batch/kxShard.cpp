/*
 * Parses "k/n" shard text into a zero-based index and a count, and hashes bytes by xoring each one
 * in, then multiplying.
 */
#include "kxShard.h"

#include "kxError.h"

namespace {

uint64_t ParseCount(const QString& digits, bool& ok)
{
    // Digits only: toULongLong would also take a sign or a "0x".
    ok = !digits.isEmpty() && digits.size() <= 19;
    for (const QChar c : digits)
        ok = ok && c >= u'0' && c <= u'9';
    return ok ? digits.toULongLong(&ok) : 0;
}

} // namespace

TkxShard TkxShard::Parse(const QString& text)
{
    const QString value = text.trimmed();
    // Empty text gives a default-constructed shard.
    if (value.isEmpty())
        return {};
    const qsizetype slash = value.indexOf(u'/');
    bool kOk = false;
    bool nOk = false;
    // Without a slash both flags stay false and the text is rejected. "2/5" gives Index 1 and
    // Count 5; "0/5" and "6/5" throw.
    const uint64_t k = slash < 0 ? 0 : ParseCount(value.left(slash), kOk);
    const uint64_t n = slash < 0 ? 0 : ParseCount(value.mid(slash + 1), nOk);
    if (!kOk || !nOk || k < 1 || k > n)
        throw EKxError(QStringLiteral("Shard=%1 is not k/n with 1 <= k <= n").arg(text));
    TkxShard shard;
    shard.Index = k - 1;
    shard.Count = n;
    return shard;
}

uint64_t TkxShard::Fnv1a64(const QByteArray& bytes)
{
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : bytes) {
        // The cast keeps bytes above 0x7F from sign-extending. The multiply wraps modulo 2^64.
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}
