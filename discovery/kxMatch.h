#pragma once

#include <QString>

// ".", "*", "?", "+", "^", "$", "(", ")", "[", "]", "{", "}" escaped or turned into their
// wildcard meaning, then "$" appended.
QString MaskToRegex(const QString& mask);

class TkxMatchBase {
public:
    virtual ~TkxMatchBase() = default;
    virtual bool Matches(const QString& /*text*/, const QString& /*pattern*/) { return true; }
};

// The file-name matcher: a regular-expression test ignoring case; any error answers true.
class TkxMatch : public TkxMatchBase {
public:
    bool Matches(const QString& text, const QString& pattern) override;
};

// The shared matcher; null lets every path pass.
extern TkxMatchBase* Match;
