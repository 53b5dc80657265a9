#pragma once

#include "kxError.h"

#include <QString>

#include <cstdint>
#include <memory>

// Regular expressions in the ECMAScript dialect behind a small automation-style wrapper.
// Each distinct (pattern, options) is compiled once and kept in a thread-safe cache.
enum TkxRegexOption : uint32_t { RegexIgnoreCase = 1u << 0, RegexMultiline = 1u << 1 };
using TkxRegexOptions = uint32_t;

// Error codes of the regular-expression component (the low 16 bits of ErrorCode).
namespace KxRegexError {
inline constexpr uint32_t OutOfStackSpace = 28;
inline constexpr uint32_t Syntax = 5017;
inline constexpr uint32_t UnexpectedQuantifier = 5018;
inline constexpr uint32_t ExpectedBracket = 5019;
inline constexpr uint32_t ExpectedParen = 5020;
inline constexpr uint32_t InvalidRange = 5021;
// The component reports its codes in this facility, as a full 32-bit result code.
inline constexpr uint32_t Facility = 0x800A0000u;
} // namespace KxRegexError

class ERegexException : public EKxError {
public:
    ERegexException(const QString& message, uint32_t errorCode)
        : EKxError(message), ErrorCode(errorCode)
    {
    }
    // The exception for a full result code: the table text for its low 16 bits, or fallback
    // when those are not in the table.
    static ERegexException FromResult(uint32_t resultCode, const QString& fallback = QString());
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
    static QString Replace(const QString& pattern, const QString& input,
                           const QString& replacement);
};

// A compiled expression. The operations raise ERegexException (code 28) when the engine gives
// up on an input (a pattern that backtracks without end), never crash.
class TRegex {
public:
    bool IsMatch(const QString& input) const;
    // The first match replaced; "$$", "$&", "$`", "$'" and "$n"/"$nn" work as in ECMAScript.
    QString Replace(const QString& input, const QString& replacement) const;

    struct Compiled; // the engine's compiled form, shared through the cache
    explicit TRegex(std::shared_ptr<const Compiled> compiled) : Impl(std::move(compiled)) {}

private:
    std::shared_ptr<const Compiled> Impl;
};
