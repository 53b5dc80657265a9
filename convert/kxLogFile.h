#pragma once

#include <QString>

class TkxProject;

// The rules that keep the log file of a run from ever taking the place of a deck, a project or
// some other file.
namespace KxLogFile {
// A target that names the log file fails with this.
inline const QString TargetIsLogFile = QStringLiteral("The target is the log file");

// Empty when path may be written as the log of a run; otherwise why not: a folder, a
// presentation or project file by its name, the project file itself, something that is not a
// regular file, or an existing file that holds something other than a log of this program.
QString RefusalReason(const QString& path, const TkxProject& project);
// "corvo: LogFile <path> refused: <reason>"
QString RefusalMessage(const QString& path, const QString& reason);
// A line as this program writes it in a log, in the console's form or the window's.
bool IsLogLine(const QString& line);
// Whether path, written, would be the log file (the same name, or the same file through a link).
bool IsLogFile(const QString& path, const QString& logFile);
} // namespace KxLogFile
