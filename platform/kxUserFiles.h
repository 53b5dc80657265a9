#pragma once

#include <QString>

// Where the per-user files live. A portable copy keeps them beside itself; every other program
// (an installation, whoever runs it, root included) keeps the default project and the registry
// stand-in in $XDG_CONFIG_HOME/corvo/ (default ~/.config/corvo/) and the usage store and the
// recent list in $XDG_STATE_HOME/corvo/ (default ~/.local/state/corvo/), under the same names.
namespace KxUserFiles {
// A portable copy: the program's folder may be written and is either a build tree (its parent
// holds CMakeCache.txt) or an unpacked folder with the engine plugin beside the program.
bool IsPortable(const QString& appDir);
// The folders, ending in "/"; a per-user folder is created on demand.
QString ConfigFolder(const QString& appDir);
QString StateFolder(const QString& appDir);
// The folder + the file-name part of fileBesideProgram.
QString LocateConfig(const QString& appDir, const QString& fileBesideProgram);
QString LocateState(const QString& appDir, const QString& fileBesideProgram);
} // namespace KxUserFiles
