// The log service: five printf-style loggers, the in-memory ring of recent messages that the
// crash report prints, and the optional log file "log.txt" beside the program with its
// numbered older copies "log.txt0" (newest) to "log.txt5" (oldest).
//
// Levels: 1 errors, 2 information, 3 debugging (the start value). A logger whose threshold
// is above the level puts its text, without prefix, into the ring alone; otherwise the
// prefix and the text go to log_text, into the ring and, with file logging on, into the file.
//   emsg "ERROR:" (1), smsg "S:" (1), imsg "INFO:" (2), dmsg and dmsg_hook "DEBUG:" (3),
//   nmsg "NMSG(n):" (3).
// File lines read "[pid]Www Mmm dd hh:mm:ss.mmm yyyy:text". The file is opened, written,
// flushed, measured and closed for every line; the run's first line first rotates the
// copies and starts a new "log.txt", and so does a line that brings the file to 1,024,000
// bytes or more (after it has been written in full).
//
// Each logger call of the program's own code records its source position (file and line)
// through the macros below, which the ring keeps with the message; calls through a function
// pointer (lower layers given a logger as a hook) find the position of the last call site.
//
// Never log a password or other secret: where a text may be one (a pasted text, an encoded
// credential), log its length.
//
// Everything runs on the user-interface thread without locks; the hang watchdog's crash
// report is the only other writer, and only while that thread stands still.
#pragma once

#ifndef QM_PRINTF
#define QM_PRINTF(f, a) __attribute__((format(printf, f, a)))
#endif

// The file logging threshold: 1 errors, 2 information, 3 debugging.
int log_level();
void log_set_level(int level);

// True while file logging is on.
bool log_file_logging();

// The loggers (see above). Formatted into one shared buffer, cut at 1,500 characters.
void emsg(const char* format, ...) QM_PRINTF(1, 2);
void smsg(const char* format, ...) QM_PRINTF(1, 2);
void imsg(const char* format, ...) QM_PRINTF(1, 2);
void dmsg(const char* format, ...) QM_PRINTF(1, 2);
int dmsg_hook(const char* format, ...) QM_PRINTF(1, 2); // gives 0
void nmsg(int number, const char* format, ...) QM_PRINTF(2, 3);

// Records the source position of a logging call site and marks the position as set (which
// nothing clears); the macros below call it.
void log_set_position(const char* file, int line);

// Call sites set the position before the logger runs. A logger named without arguments is
// still the function itself, for lower layers that take it as a hook.
#define emsg(...) (log_set_position(__FILE__, __LINE__), emsg(__VA_ARGS__))
#define smsg(...) (log_set_position(__FILE__, __LINE__), smsg(__VA_ARGS__))
#define imsg(...) (log_set_position(__FILE__, __LINE__), imsg(__VA_ARGS__))
#define dmsg(...) (log_set_position(__FILE__, __LINE__), dmsg(__VA_ARGS__))
#define nmsg(...) (log_set_position(__FILE__, __LINE__), nmsg(__VA_ARGS__))

// Reads the log switches from the program's argument list ("-elog", "-mlog", "-dlog" or
// "-log", "-ilog", "-fsize N", "-tsize N"; later ones override earlier ones), starts the
// trace ring and the message ring, and turns file logging on when a switch or "debug.txt"
// in the program folder asks for it. Called once by the frame's initialisation.
void log_options();

// True once log_options has run; from then on the memory tracker reports very large
// allocations.
bool log_options_read();

// True when "-mlog" asked for leak tracking; the memory tracker reads it.
bool log_leak_tracking_asked();

// Copies the path (at most 999 characters) as the log file's path. A longer path is not cut:
// the log is left without a file, a line in the ring says so, and the result is false.
bool log_set_path(const char* path);

// The log file's path; empty until set.
const char* log_path();

// Sets the file logging switch, then writes the banner (41 asterisks, the program name,
// version, build date and time and "start", 41 asterisks) without level test.
void EnableFileLogging(bool on);

// Removes one trailing line feed and writes the text (log_write with "%s").
void log_text(const char* text);

// The one writer of the file: formats into a 999-character buffer for the ring, then, with
// file logging on and a path set, appends the line to the file (not cut). A file that cannot
// be opened loses the line; one whose size cannot be read gets "Fatal Error:Could not get
// log file size" and no further line in this run.
void log_write(const char* format, ...) QM_PRINTF(1, 2);

// Moves the numbered copies up (the path followed by 4 becomes 5, ..., 0 becomes 1) and the
// log file itself to the copy with 0; the former copy 5 is gone. Nothing without a path.
void log_rotate();

// Flushes the log file when open between lines; as it is closed after each line, nothing.
void log_flush();

// The time text "Www Mmm dd hh:mm:ss.mmm yyyy" (day blank-padded, local time) of a moment,
// in one static buffer that the next call overwrites.
const char* log_time_text(long long seconds, long nanoseconds);

// log_time_text of the present moment.
const char* log_now_text();

// For tests: puts the log service back into the state a process starts in, so that a test
// run in the same process as others sees none of what they set: level 3, file logging off,
// no path, the run's first write still to come (it rotates the copies), the file usable, the
// log options not read and no leak tracking asked, no message ring and no rate count. The
// total message count and the last call site stay, as they only ever grow. The program
// never calls it.
void log_testing_reset();

// Creates the ring with n empty slots (999 characters of text each); below 1, no ring.
void msg_ring_init(int n);

// Stores one message (at most 999 characters, one trailing line feed removed) with the log
// position and its time; dropped while the ring is held or has no slots. Every 10,000
// messages within one second bring an "ERROR:" warning with the five last texts.
void msg_ring_add(const char* text);

// false holds the ring (messages are dropped), true releases one hold.
void msg_ring_hold(bool release);

// A printf-style writer of one line.
typedef void (*msg_ring_writer)(const char* format, ...);

// Holds the ring and hands the writer one line per filled slot, oldest first
// ("%d %s %s:%d [%s]": position-set flag, time text, file name, line, text), then releases it.
void msg_ring_print(msg_ring_writer writer);

// An empty hook that the shutdown calls before the leak report.
void msg_ring_close();

// Frees the ring; later messages are dropped.
void msg_ring_free();

// The total number of messages given to the ring since start.
int msg_count();
