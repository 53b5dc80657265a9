#pragma once

#include <QDateTime>
#include <QString>

// File operations with the failure semantics the converter relies on.
namespace KxFileOps {
// unlink; false on failure, never raises.
bool DeleteFile(const QString& path);
// Rename that never replaces an existing file.
bool MoveFileNoReplace(const QString& from, const QString& to);
// Copy that fails when the destination exists (exclusive create).
bool CopyFileNoReplace(const QString& from, const QString& to);
// Access and modification times of source put on target (nanoseconds).
bool CopyFileTimes(const QString& source, const QString& target);
// The folder's birth time where the file system reports it, else its modification time;
// invalid when the entry cannot be read.
QDateTime FolderCreationTimeUtc(const QString& path);
} // namespace KxFileOps
