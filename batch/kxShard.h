#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// One share of a file set that independent runs split among themselves ("Shard" = "k/n"). A
// file belongs to the share whose number, less one, is the FNV-1a-64 hash of the raw bytes of
// its path relative to the source folder, modulo n: the same on every machine, run and locale,
// so n runs started anywhere with 1/n .. n/n together take every file exactly once.
class TkxShard {
public:
    // "k/n" with 1 <= k <= n (decimal digits, blanks around the text allowed); the empty text
    // keeps everything. Raises EKxError naming the value for anything else.
    static TkxShard Parse(const QString& text);
    static uint64_t Fnv1a64(const QByteArray& bytes);

    bool IsWhole() const { return Count == 0; }
    // relativePath: raw bytes, "/" between folders.
    bool Keeps(const QByteArray& relativePath) const
    {
        return IsWhole() || Fnv1a64(relativePath) % Count == Index;
    }

    uint64_t Index = 0; // k - 1
    uint64_t Count = 0; // n; 0 for no sharing at all
};
