#pragma once

#include "kxError.h"

#include <QString>

#include <cstdint>
#include <memory>

// Regular expressions in the ECMAScript dialect behind a small automation-style wrapper.
// Each distinct (pattern, options) is compiled once and kept in a thread-safe cache.
enum TkxRegexOption : uint32_t { RegexIgnoreCase = 1u << 0, RegexMultiline = 1u << 1 };
using TkxRegexOptions = uint32_t;

class ERegexException : public EKxError {
public:
    ERegexException(const QString& message, uint32_t errorCode)
        : EKxError(message), ErrorCode(errorCode) {}
    uint32_t ErrorCode;
    // The table text for the low 16 bits of code; empty when the code is not in the table.
    static QString MessageOf(uint32_t code);
};

class TRegex;
using TRegexRef = std::shared_ptr<TRegex>;

class Regex {
public:
    // Raises ERegexException for a pattern that does not compile.
    static TRegexRef Create(const QString& pattern, TkxRegexOptions options);
    static bool IsMatch(const QString& pattern, TkxRegexOptions options, const QString& input);
    // Replaces the first match; always with no options.
    static QString Replace(const QString& pattern, const QString& input, const QString& replacement);
};

class TRegex {
public:
    bool IsMatch(const QString& input) const;
    QString Replace(const QString& input, const QString& replacement) const;

    struct Compiled; // the engine's compiled form, shared through the cache
    explicit TRegex(std::shared_ptr<const Compiled> compiled) : Impl(std::move(compiled)) {}

private:
    std::shared_ptr<const Compiled> Impl;
};
