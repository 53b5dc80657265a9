#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <vector>

// A file-name mask matched the Windows way: letter case ignored, "*" any run, "?" one character
// (a "?" run right before a "." or at the end of the mask may also match fewer, never a "."),
// "*.*" every name. The mask is prepared once and matched against many names.
class TkxWildcard {
public:
    explicit TkxWildcard(const QString& mask);
    bool Matches(QStringView name) const;

private:
    enum class Kind { Star, One, UpToOne, Literal };
    struct Token {
        Kind Type;
        char32_t Char;
    };
    bool MatchAll = false;
    bool MatchNone = false;
    // "*" followed by plain characters only (the common "*.pptx"): a suffix test.
    bool SuffixOnly = false;
    QString Suffix;
    std::vector<Token> Tokens;
};
