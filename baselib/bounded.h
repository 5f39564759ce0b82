// Bounded copies and appends into fixed-size character arrays, checked block moves, and the
// library's fatal stop. Every text of the library (and much of the program) lives in such
// arrays; impossible input to these functions (a null source, a move that would leave its
// buffer) ends the process in order through lib_abort rather than corrupting memory.
#pragma once

#include <cstddef>

// The library's report hooks. None is set by the program, so reports through them are
// skipped; a user of the library may set them.
using lib_print_fn = int (*)(const char* format, ...);
using lib_abort_fn = void (*)();

// Sets the printf-style hook through which the library reports failures; returns it.
lib_print_fn lib_set_print_hook(lib_print_fn hook);
// Sets the printf-style hook through which pair_loadfile announces each file; returns it.
lib_print_fn lib_set_trace_hook(lib_print_fn hook);
// Sets the function that lib_abort calls once before the process ends; returns 1.
int lib_set_abort_hook(lib_abort_fn hook);

// The hooks as set (null when unset), for the library's own reports.
lib_print_fn lib_print_hook();
lib_print_fn lib_trace_hook();

// The shared, constant empty text that functions of the library give for "no text".
extern const char lib_empty[1];

// Copies src up to its terminator but at most n bytes into dst, terminates behind them and
// always also at dst[n]; dst must hold n + 1 bytes. A negative n counts as 0. A null src
// ends the process (lib_abort). Returns dst.
char* ncpy(char* dst, const char* src, int n);

// ncpy for long texts (n of 100 or more): the same result and the same fatal stop.
char* ncpy_long(char* dst, const char* src, int n);

// ncpy with a null src read as the empty text.
char* ncpy_nullok(char* dst, const char* src, int n);

// The text, or lib_empty for null.
const char* nullok(const char* text);

// Appends text to the terminated text in buf of size bytes, so that buf never holds more
// than size bytes with its terminator; a buf already of size - 1 bytes or longer is left
// alone. Returns buf.
char* safe_strcat(char* buf, const char* text, int size);

// Appends at most n - strlen(buf) bytes of text and terminates, also at buf[n]; buf must hold
// n + 1 bytes. Returns buf.
char* ncat(char* buf, const char* text, int n);

// printf into buf of size bytes: the length when the whole text fits, else the text cut at
// size - 1 bytes (terminated) and size - 1. -1 (nothing written) for a null buf or format or
// a size below 1.
int safe_snprintf(char* buf, int size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Moves (overlap allowed) or copies count bytes from src to dst and returns dst, after
// checking that dst lies inside the buffer [start, start + size) and that count bytes fit
// from dst to its end. A failed check is reported through the print hook and ends the
// process (lib_abort with the given file and line).
void* safe_memmove(void* dst, const void* src, int count, const void* start, int size,
                   const char* file, int line);
void* safe_memcpy(void* dst, const void* src, int count, const void* start, int size,
                  const char* file, int line);

// The fatal stop: on the first call of the process only, appends "lib_abort called
// <file>:<line>" and a line end to "startstop.log" in the current folder and calls the abort
// hook; then flushes every open stream and ends the process with exit code 3. Never returns.
[[noreturn]] void lib_abort(const char* file, int line);

// Reports "assertion failed in <file>:<line>" through the print hook, then lib_abort.
[[noreturn]] void lib_fail_assert(const char* file, int line);

// Stores a value in the library's option word (1 at start), which no operation reads; 1.
int lib_set_option(int value);
