#pragma once

// The windowed mode: creates the application object, the main window and the about box, runs
// the message loop until the main window closes. Returns when the window has closed.
int RunMainWindow(int argc, char** argv);
