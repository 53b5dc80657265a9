#pragma once

#include <QByteArray>
#include <QString>

// File names as the file system holds them: any bytes but "/" and NUL, not always UTF-8. A
// path travels through the program as text in which every byte that is not part of valid UTF-8
// is carried as the lone surrogate U+DC00 + byte (U+DC80..U+DCFF), so that the text turns back into
// exactly the bytes it came from (valid UTF-8 never encodes a surrogate, so nothing else can look
// like one). Whatever hands a path to the operating system uses EncodeName; whatever shows or logs
// one uses ForLog.
namespace KxNames {
QString DecodeName(const QByteArray& bytes);
QByteArray EncodeName(const QString& text);
// A name or message for one line of a log or list file: UTF-8, with bytes that are not UTF-8
// and control characters as \xHH, a backslash as \\, and " => " as " =\x3E ", so that a line
// always splits into its fields exactly.
QString ForLog(const QString& text);
} // namespace KxNames
