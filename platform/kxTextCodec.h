#pragma once

#include <QByteArray>
#include <QString>

// Text files of the program: written as UTF-8 without a byte-order mark; read with the
// byte-order-mark rules (FF FE, FE FF, EF BB BF, in that order), and without one as UTF-8 when
// the bytes are valid UTF-8, else as Windows-1252, so files written on Windows still load.
namespace KxTextCodec {
QString Decode(const QByteArray& bytes);
QByteArray Encode(const QString& text);
} // namespace KxTextCodec
