// The console calls of the run-time layer. The program is windowed and normally has no
// console; these serve the library's console reader when it is started from a terminal.
#pragma once

// One key from standard input without echo, as the run-time API's getch: on a terminal
// the key is taken at once (no line editing) and control keys arrive as their codes (3 for
// the interrupt key, 8 or 127 for backspace, 13 for return); from a pipe or file, one byte.
// Gives 0 to 255, or -1 when the input has ended or cannot be read, which the API never
// did, since its console always had one more key to give.
int rtl_getch();
