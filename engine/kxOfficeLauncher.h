#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

// Starts office processes. The child asks the kernel to kill it when its parent goes, and that
// signal is tied to the thread that forked it, not to the process: so every child is forked by
// one thread that lives as long as the program, never by a convertor thread that may end first.
namespace KxOfficeLauncher {
// Starts program with args (an argument vector, no shell) and the current environment plus
// extraEnv ("NAME=value"); standard streams go to /dev/null. Returns the process id, or raises
// EKxError(CouldNotStart) when the program could not be run.
pid_t Spawn(const QString& program, const QStringList& args, const QStringList& extraEnv);
} // namespace KxOfficeLauncher
