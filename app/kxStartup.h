#pragma once

// The whole life of the process: start-up, console run or window, end. Returns the exit code:
// 0 for a run that ended by itself, 2 when it could not start (an unreadable project file named
// on the command line, a window without a display), 128 + the signal that stopped a console run.
int RunProgram(int argc, char** argv);
