// Plain-text mail wrapped and quoted by character counts: WordWrap breaks over-long lines at
// 80 characters, LibQuoteMessage gives a message's quoted reply form.
//
// Beneath them lie small functions over piece arrays: arrays of pointers to separately
// allocated (malloc) zero-terminated texts, with a capacity given by the caller and a count
// returned by the filler; lib_list_free releases them. Limits cut silently: 9,999 pieces per
// array (the rest of the text is ignored), 49,999 bytes per piece, 9,999 bytes per rebuilt
// line.
#pragma once

#include "platform/vcl/ansistring.h"

// Cuts the text into pieces, each a run of bytes not in `separators` with the run of
// separators behind it; separators at the very start form a piece of their own, and a piece
// that reaches 49,999 bytes is stored and a new one begun. Stores copies into `pieces` until
// `capacity` are stored and gives their number. Joined in order, the pieces give the text
// (or its start, when the array filled up).
int lib_word_split(const char* text, const char* separators, char** pieces, int capacity);

// The length of the line after up to `max_skip` leading bytes of `quote_marks`, not
// counting the carriage returns and line feeds at its end.
int lib_line_len(const char* line, const char* quote_marks, int max_skip);

// The length of the longest run of bytes that holds no carriage return or line feed.
int lib_max_line_len(const char* text);

// Frees the first `count` pieces and clears their pointers; gives 1.
int lib_list_free(char** pieces, int count);

// Rewraps the text at `width` characters into `lines` (capacity `capacity`) and gives the
// number of lines stored. Each line of the text keeps the line breaks behind it; a line
// whose visible length (lib_line_len with `quote_marks` and `allowance`) is at most width +
// allowance is stored unchanged. A longer line is logged at the debug level and rebuilt from
// its words (each with the blanks and line breaks behind it): a word that would take the
// line past `width` ends the line with a carriage return and a line feed first; a single
// longer word stands alone. The last part keeps the line breaks the line had.
int lib_split_to_lines2(const char* text, char** lines, int capacity, int width,
                        const char* quote_marks, int allowance);

// A newly allocated (malloc) copy of the text, rewrapped by lib_split_to_lines2 unless
// `whole_allowance` is above 0 and no line of the text is longer than it (then the text
// comes back unchanged). Every output line is logged at the debug level. The caller frees
// the result.
char* lib_split_to_lines3(const char* text, int width, const char* quote_marks, int allowance,
                          int whole_allowance);

// The text unchanged when no line is longer than 90 characters; otherwise every line longer
// than 90 characters, once up to 10 leading quote marks (">", blank, tab) are set aside, is
// rewrapped at 80 characters, and the other lines stay as they were.
AnsiString WordWrap(AnsiString text);

// The quoted reply form: the text wrapped (WordWrap), then each line, empty ones included,
// behind the translated quote mark ">" and followed by a carriage return and a line feed. A
// text that ends with a line break gives no quoted empty line at its end.
AnsiString LibQuoteMessage(AnsiString text);
