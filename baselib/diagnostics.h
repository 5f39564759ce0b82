// The library's idle diagnostics: a stack-depth meter, the open-file tracker and the build
// stamp. The program sets no stack mark and opens no tracker log, so the meter measures
// nothing and the tracker records nothing; they stay callable for the library's users.
#pragma once

#include <cstdio>

// Sets the calling thread's stack mark here.
void stack_mark();

// With a mark set on this thread: the depth in 32-bit words from the mark to here, which
// also raises the recorded maximum; 0 without a mark. The label is not used.
int stack_measure(const char* label);

// The deepest depth stack_measure has recorded.
int stack_max();

// Record the open or close of a descriptor. The tracker keeps its records only while its
// log is open, which this library never does: both give 0 and record nothing.
int fd_track_open(int fd, const char* file, int line);
int fd_track_close(int fd, const char* file, int line);

// Reports every descriptor still recorded as open (none while the tracker is idle); 1.
int fd_track_check();

// Records the close of the stream's descriptor, then closes the stream (fclose's result).
int fclose_tracked(FILE* file);

// "<build date> <build time>" of this library (e.g. "Dec  3 2004 16:22:33") into out when
// size is at least their lengths plus 3 (22), else the empty text. Returns out (null for a
// null out).
char* build_stamp(char* out, int size);
