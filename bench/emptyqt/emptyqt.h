// An empty Qt Widgets program, for comparison with the program's own start-up in the start-up
// benchmark: the toolkit alone, with one window and nothing of the program.
#pragma once

// Shows one 480 by 320 window and, at the first idle moment, writes "idle <microseconds since
// the process started> <resident KiB>" into "entry_out.txt" in the program's folder and quits.
// Gives the loop's exit code (0).
int RunEmptyQtProgram(int argc, char** argv);
