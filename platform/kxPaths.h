#pragma once

#include <QString>

// Path text rules of the program. Paths use "/" as the delimiter; a folder used as a prefix
// always ends in "/".
namespace KxPaths {
inline constexpr QChar PathDelimiter = u'/';

QString IncludeTrailingDelimiter(const QString& path);
QString ExcludeTrailingDelimiter(const QString& path);
// Up to and including the last "/" (empty when there is none).
QString ExtractFilePath(const QString& path);
// After the last "/".
QString ExtractFileName(const QString& path);
// From the last "." of the file-name part, dot included; empty when the name has none.
QString ExtractFileExt(const QString& path);
// Cuts the extension (if any) and appends ext; a name without a dot gets ext appended.
QString ChangeFileExt(const QString& path, const QString& ext);

// A "file:" reference made a path: "file:///p" and "file://localhost/p" give "/p" (percent
// escapes decoded, "%00" kept as it is), "file://host/p" gives "//host/p"; "file:" with nothing
// after it gives the empty text (no path). Anything else is returned unchanged. Applied to a
// source or target before anything is looked up or made, so that no folder named "file:" is.
QString NormalizeFileAddress(const QString& text);
// A web address: the text begins with "http://" or "https://", letter case ignored. Anything
// else is a path, even one that holds "http" ("/data/https_backup/").
bool IsAddress(const QString& text);
bool FileExists(const QString& path);      // a regular file (links followed)
bool DirectoryExists(const QString& path); // a folder (links followed)
// Creates every missing level; true when the folder exists afterwards.
bool ForceDirectories(const QString& path);
} // namespace KxPaths
