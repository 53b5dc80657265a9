#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

// Ordered key=value text lines with case-insensitive key lookup. The name of a line is the text
// before its first "="; a line without "=" has no name and is never found by a key. Nothing is
// trimmed. Used for options, the recent list, log lines, failure messages and the usage store.
class OptionList {
public:
    int Count() const { return static_cast<int>(Lines.size()); }
    QString Line(int i) const { return Lines.at(i); }
    void Add(const QString& line) { Lines.append(line); }
    void Insert(int i, const QString& line) { Lines.insert(i, line); }
    void Delete(int i) { Lines.removeAt(i); }
    void Clear() { Lines.clear(); }
    const QStringList& AllLines() const { return Lines; }

    int IndexOf(const QString& text) const;
    int IndexOfName(const QString& key) const;
    QString Value(const QString& key) const;
    QString Name(int i) const;
    // A non-empty value replaces the first line of that name (or appends); an empty value
    // deletes the first line of that name.
    void SetValue(const QString& key, const QString& value);

    // Lines each followed by CR LF.
    QString Text() const;
    // Cut at CR LF, lone CR and lone LF; a break at the very end adds no empty line.
    void SetText(const QString& text);
    QString CommaText() const;

    // Raise EKxError when the file cannot be written / opened; a failed load leaves the list.
    void SaveToFile(const QString& path) const;
    void LoadFromFile(const QString& path);

private:
    QStringList Lines;
};

// A number (decimal, sign, fraction, exponent) is true when not zero; "True"/"False" in any
// case; anything else gives def.
bool ParseBool(const QString& text, bool def);
// Leading blanks, optional sign, decimal digits or hexadecimal after "$", "x", "X", "0x", "0X";
// must end right after the digits and fit in 32 bits; anything else gives def.
int32_t ParseInt(const QString& text, int32_t def);
