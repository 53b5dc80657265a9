#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// A list of files given as the source ("Source=@/path/list.txt"): one path a line, in the
// escaped form that log lines use for names ("\xHH" for a byte, "\\" for a backslash), LF or
// CR LF line ends; blank lines and lines that begin with "#" say nothing; a relative path is
// taken from the list file's own folder. A line that is an address stays one.
class TkxSourceList {
public:
    // A list source is the text "@" followed by the list file's path.
    static bool IsListSource(const QString& source);
    static QString ListFileOf(const QString& source);

    // The listed files, absolute, in list order. Raises EKxError when the list cannot be read
    // or a line is longer than any path can be.
    static QStringList Read(const QString& listFile);

    // Raw bytes of a name in the escaped form: "\\" for a backslash, "\xHH" for a control
    // character or a byte that is not part of valid UTF-8, " =\x3E " for " => ".
    static QByteArray Escape(const QByteArray& raw);
    // One escaped name back to its raw bytes. A backslash that starts neither "\\" nor "\xHH"
    // stands for itself.
    static QByteArray Unescape(const QByteArray& text);
    // "//", "." and ".." taken out of a path by its text alone, as a list's reader means them
    // ("/lists/../in/a.pptx" is "/in/a.pptx").
    static QByteArray Tidy(const QByteArray& path);
};
