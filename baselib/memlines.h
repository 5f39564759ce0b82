// A line reader over a text in memory. It cuts each line in place by writing a terminator
// and puts the overwritten byte back before the next step, so the buffer is whole again
// between lines (mem_lines_restore). The buffer of size bytes must be followed by a
// terminator at start + size.
#pragma once

struct mem_lines {
    char* start;
    char* cut; // where the reader wrote a terminator, null when nowhere
    char cut_byte;
    char* cursor;
    int size;
};

void mem_lines_init(mem_lines* reader, char* start, int size);
// The next line without its end (LF, or CR LF); at the end the remaining text when there is
// any, else null.
char* mem_lines_next(mem_lines* reader);
// The next line with its CR LF kept; when no CR LF is left, the rest with *complete = 0, or
// null at the end.
char* mem_lines_next_crlf(mem_lines* reader, int* complete);
// The bytes from the cursor up to and including the next LF (at most 5,001), not cut;
// *length gets their number; null at the end.
char* mem_lines_next_raw(mem_lines* reader, int* length);
// The next line ended by CR LF: a line ended so is given in place; one ended by a bare LF or
// a lone CR is copied into out (at most 999 bytes, so out holds 1,000) with CR LF. An LF
// right at the cursor is given as "\r\n", or skipped when *after_cr is set on entry.
// *after_cr is set on return when a lone CR was the buffer's last byte, so that a leading LF
// of the next buffer belongs to it. At the end, the rest with *complete = 0, or null.
char* mem_lines_next_norm(mem_lines* reader, int* complete, int* after_cr, char* out);
// Puts back the cut byte; the cursor, and in *length the bytes left.
char* mem_lines_rest(mem_lines* reader, int* length);
// Puts back the cut byte.
void mem_lines_restore(mem_lines* reader);
