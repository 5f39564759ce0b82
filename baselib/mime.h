// The library's MIME unit: a line-by-line reader of a MIME message, from a file or from a
// buffer in memory, and the line codecs for Base64 and quoted-printable.
//
// The reader is handed one line after another and says what each one was: a header line of
// the current header block, the end of that block, a multipart boundary line, or a body line,
// which it hands out decoded by the transfer encoding of its part. Boundaries are learned from
// each Content-Type header; the reader keeps a stack of the multipart levels it is in and
// names the current part by its path ("1.2.1": the first part inside the second part).
#pragma once

#include "baselib/bounded.h"

#include <cstdio>

// What mime_read_next found.
enum : int {
    MIME_END = 0,          // the input has ended (nothing was read)
    MIME_HEADER = 1,       // a header line (Content-Transfer-Encoding and -Disposition too)
    MIME_BODY = 2,         // a body line, decoded into the data output
    MIME_BOUNDARY = 3,     // a boundary line; the part path has moved on
    MIME_CONTENT_TYPE = 4, // a Content-Type header with its continuation lines
    MIME_HEADERS_END = 5,  // the empty line that ends a header block
};

// Transfer encodings of a part.
enum : int {
    MIME_ENCODING_NONE = 0,
    MIME_ENCODING_BASE64 = 1,
    MIME_ENCODING_QP = 2,
};

// Longest boundary text, nesting levels of the reader, and the size of its held line.
constexpr int MIME_BOUNDARY_MAX = 999;
constexpr int MIME_LEVELS = 100;
constexpr int MIME_LINE_SIZE = 1000;

// A boundary the reader has learned from a Content-Type header.
struct mime_boundary {
    char text[MIME_BOUNDARY_MAX + 1];
    int number;          // how many boundaries were known before this one
    int lines;           // boundary lines that matched it
    mime_boundary* next; // the boundary learned before this one
};

// The reader's state. Callers read the fields; only the functions below change them.
struct mime_reader {
    mime_boundary* boundaries;                        // newest first
    int at_end;                                       // the input has run out
    int held;                                         // held_line is the next line to hand out
    char held_line[MIME_LINE_SIZE];                   // a line read ahead while gathering a header
    const mime_boundary* level_boundary[MIME_LEVELS]; // the boundary of each level
    int level_count[MIME_LEVELS];                     // parts seen on each level
    int depth;                                        // current level; 1 when the reader is made
    int in_headers;                                   // lines are header lines of a header block
    int part_headers_seen;                            // a Content-Type header has been read
    int encoding;                                     // MIME_ENCODING_* of the current part
    char content_type[MIME_LINE_SIZE];                // value of the current part's Content-Type
    char part_path[101]; // "1.2": level counters 1 to depth, joined by '.'
    char file_name[201]; // the current part's name= or filename= (lower case)
    int from_memory;     // lines come from mem_start, not from a file
    const char* mem_start;
    int mem_size;
    const char* mem_at; // the memory cursor
};

// Makes a reader in *place: depth 1, first counter 1, in the headers of the message. 1.
int mime_reader_new(mime_reader** place);

// Frees the reader and its boundaries and clears *place; 1. A null *place is allowed.
int mime_reader_free(mime_reader** place);

// Reads the lines from the size bytes at start, instead of from a file; 1. A null start
// makes the next read a fatal stop (see mime_line_read).
int mime_reader_set_memory(mime_reader* reader, const char* start, int size);

// Reads one line from the reader's memory or else from file and reports what it was
// (MIME_*). The line goes into line and, for a body line, its decoded bytes into data with
// their number in *length; line and data each hold size bytes and are cut at size - 1, and
// *length stays within 0 and size - 1. The outputs are cleared first. MIME_END once the input
// has ended, and for a size below 2 or a null argument.
int mime_read_next(mime_reader* reader, FILE* file, char* line, char* data, int* length, int size);

// The next line (with its line feed) into out of size bytes: from the reader's memory when it
// has been given one, else from file with fgets (at most size - 2 bytes, so a longer line
// comes in pieces). From memory the line is cut at size - 1 bytes and the rest of it is
// skipped; the last line may lack its line feed. Null at the end of the input, or when there
// is neither memory nor a file. A reader given memory without a cursor (a null start)
// reports "mime failing as mem_at was null", saves file with mime_dump_input and ends the
// process (lib_abort).
char* mime_line_read(char* out, int size, mime_reader* reader, FILE* file);

// Copies the whole file, from its start, into "mime.crashing" in the current folder (binary)
// for later study. 0, also when file is null or the copy cannot be made.
int mime_dump_input(FILE* file);

// Sets the unit's own printf-style report hook (null, the default, reports nothing) and
// returns it.
lib_print_fn mime_set_print_hook(lib_print_fn hook);

// Decodes one Base64 line (RFC 2045 alphabet) into out and terminates it; one line feed, then
// one carriage return, then one more line feed are taken off its end first. Each group of four
// characters gives 3 bytes, 2 when only its fourth is '=', 1 when its third is '='. Gives the
// number of bytes; 0 (out empty) for an empty line, a character outside the alphabet or a
// line whose length is not a multiple of four. out needs 3/4 of the line's length plus 1.
int base64_decode_line(const char* line, char* out);

// Encodes count bytes as Base64 without line breaks, with the '=' padding, into out and
// terminates it; out needs 4 bytes for every 3 bytes begun, plus 1. 1.
int base64_encode_short(const unsigned char* bytes, int count, char* out);

// Encodes count bytes as quoted-printable into out of size bytes: printable ASCII other than
// '=' as it is, every other byte as '=' and two lower-case hexadecimal digits. No soft line
// breaks. Stops before a byte when the output is already longer than size - 10 (so a size
// below 11 gives the empty text; size must be at least 1). Gives the output's length.
int qp_encode(const unsigned char* bytes, int count, char* out, int size);

// Decodes one quoted-printable line (at most its first 2,000 characters) into out and
// terminates it: "=" with two characters that the run time's sscanf "%x" reads as a number
// gives the number's low byte; "=\r\n" (a soft line break) gives nothing; a "=" that lacks
// one of its two characters ends the decoding; a "=" whose two characters hold no
// hexadecimal digit is copied as it is, and the two characters are decoded as usual. Every
// other byte, one with the high bit set included, is copied. Gives the output's length; out
// needs the line's length (at most 2,000) plus 1.
int qp_decode(const char* line, char* out);
