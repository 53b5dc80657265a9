#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// "corvo --failed=<log>": the sources of a log's failed files, one a line, in the form a list
// source reads ("Source=@list"), so that exactly the failures can be run again.
namespace KxFailedList {
inline const QString Switch = QStringLiteral("--failed=");

// The log named by the argument; nothing when the argument is not this switch.
std::optional<QString> LogOf(const QString& argument);
// The list text for the log's lines "Failure => <source> => <reason>" (and the window's
// "[Failure] => ..."). A source that is not absolute is taken from currentFolder, as the run
// that wrote it took it. Raises EKxError when the log cannot be read.
QByteArray Sources(const QString& logFile, const QString& currentFolder);
// Writes the list to standard output; 0, or 2 with the reason on standard error when the log
// cannot be read.
int Print(const QString& logFile);
} // namespace KxFailedList
