// An empty Qt Widgets program, for comparison with the program's own start-up in the start-up
// benchmark: the toolkit alone, with one window (not shown) and nothing of the program.
#pragma once

// Makes one 480 by 320 window without showing it, on Qt's own event dispatcher as the program
// runs, and, at the first idle moment, writes "idle <microseconds since
// the process started> <resident KiB>" into "entry_out.txt" in the program's folder and quits.
// Gives the loop's exit code (0).
int RunEmptyQtProgram(int argc, char** argv);
