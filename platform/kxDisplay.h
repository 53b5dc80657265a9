#pragma once

#include <QString>

// Whether a window could be shown at all, decided before any graphical object exists: the
// graphical toolkit ends the process with an abort when it finds no display.
namespace KxDisplay {
// Empty when a display is there (or the toolkit draws without one, as on the offscreen
// platform); else a short reason, such as "DISPLAY and WAYLAND_DISPLAY are not set".
QString Missing();
} // namespace KxDisplay
