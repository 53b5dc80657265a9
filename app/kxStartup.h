#pragma once

// The whole life of the process: start-up, console run or window, end. Always returns 0.
int RunProgram(int argc, char** argv);
