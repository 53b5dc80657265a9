#pragma once

#include <QString>

// Where the per-user files (default project, recent list, usage store, registry stand-in) live:
// beside the program when its folder is writable, else $XDG_CONFIG_HOME/corvo/ (default
// ~/.config/corvo/), created on demand.
namespace KxUserFiles {
// The folder, ending in "/", for a program whose folder is appDir.
QString Folder(const QString& appDir);
// Folder(appDir) + the file-name part of fileBesideProgram.
QString Locate(const QString& appDir, const QString& fileBesideProgram);
} // namespace KxUserFiles
