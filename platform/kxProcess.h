#pragma once

#include <QString>
#include <QStringList>

// Starting other programs directly (never through a shell).
namespace KxProcess {
// Splits a parameter text into arguments by the Windows rules: blanks separate, double quotes
// group (and are dropped), backslashes before a quote escape it.
QStringList SplitWindowsArgs(const QString& parameters);
// Runs program with args in workingDir and waits without busy polling. The result is its exit
// code, 128 + the signal number when a signal ended it, 1 when it could not be started.
int RunAndWait(const QString& program, const QStringList& args, const QString& workingDir);
} // namespace KxProcess
