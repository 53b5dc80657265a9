#pragma once

#include <QString>

// Opens a file, folder, address or mail link with the desktop's default action: runs xdg-open
// (or the program named by CORVO_OPENER) with the text as its single argument, detached and
// reaped, never through a shell. Failures are ignored.
namespace KxShell {
void Open(const QString& text);
} // namespace KxShell
