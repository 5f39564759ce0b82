// Operations on zero-terminated 8-bit texts: comparing with and without case, prefixes and
// suffixes, case changes, trimming, replacing, simple escapes, hexadecimal, integer texts and
// small hashes. They work in place or into caller buffers of the stated sizes, never
// allocate and report nothing. Case folding is ASCII only ('A'-'Z' to 'a'-'z', every other
// byte unchanged) and bytes compare as unsigned. "Output" buffers without a stated size must
// hold the stated limit plus a terminator.
#pragma once

#include <cstdint>

// Comparing and case. Compare results are the difference of the first differing bytes after
// folding; 0 when equal.
int text_casecmp(const char* a, const char* b);
// Over at most n bytes (stopping after a's terminator); n of 0 or less means no limit.
int text_ncasecmp(const char* a, const char* b, int n);
// The first place where part matches with case folded; null when none or part is empty.
const char* text_casestr(const char* text, const char* part);
// strncmp over the prefix's length; 1 for an empty prefix.
int prefix_cmp(const char* text, const char* prefix);
// The same with case folded; 1 for an empty prefix.
int prefix_casecmp(const char* text, const char* prefix);
// 1 when text begins with prefix byte for byte (an empty prefix gives 1).
int starts_with(const char* text, const char* prefix);
// 1 when prefix_casecmp is 0 (so an empty prefix gives 0).
int starts_with_nc(const char* text, const char* prefix);
// 1 when text is at least as long as suffix and ends with it (byte for byte / case folded).
int ends_with(const char* text, const char* suffix);
int ends_with_nc(const char* text, const char* suffix);
// 1 when any byte is 'A'-'Z'.
int has_upper(const char* text);
// 'a'-'z' made upper case, in place; returns text.
char* text_upper(char* text);
// 'A'-'Z' made lower case, in place; returns text.
char* text_lower(char* text);
// A copy (at most 999 bytes) with its first byte made upper case. Returns out.
char* first_upper(const char* text, char* out);
// A copy (at most 999 bytes) with '_' made a blank and the first non-white byte of the text
// and of every word after white space made upper case. Returns out.
char* words_capitalise(const char* text, char* out);

// Trimming, cutting and filling.
// Cuts text at its first CR or LF, in place; returns text.
char* chop_line(char* text);
// Copies text without its leading and trailing blanks and tabs (at most 990 bytes; the first
// byte copied is never removed). Returns out.
char* trim_copy(const char* text, char* out);
// The same with double quotes counted as blanks at both ends.
char* trim_quotes_copy(const char* text, char* out);
// Removes leading and trailing white space in place, moving the rest to the start. Returns
// text.
char* trim_white(char* text);
// Copies at most size - 1 bytes; a copy longer than limit (capped at size - 1) with limit
// above 3 is cut at limit with "..." as its last three bytes. Returns out.
char* shorten_dots(const char* text, int limit, char* out, int size);
// A copy with blanks added up to width bytes (a longer text is copied whole). Returns out.
char* pad_right(const char* text, int width, char* out);

// Replacing and escapes.
// A copy of text with every occurrence of find written as replacement, stopping before the
// output (with its terminator) would pass n bytes; an empty find is never found. Returns out.
char* replace_all(const char* text, char* out, int n, const char* find, const char* replacement);
// The same, stopping once the room left is no more than the replacement's length plus 2.
char* replace_all_n(const char* text, char* out, int size, const char* find,
                    const char* replacement);
// A copy with '<' made '{' and '>' made '}' (out as long as text). Returns out.
char* angle_to_braces(const char* text, char* out);
// A copy (at most 999 bytes) with every white-space byte made '+'. Returns out.
char* white_to_plus(const char* text, char* out);
// Blank to '+' / '+' to blank, stopping once the output is more than size - 3 bytes long.
char* blank_to_plus(char* out, const char* text, int size);
char* plus_to_blank(char* out, const char* text, int size);
// '+' made a blank, and a backslash takes the next byte literally (at most 990 bytes); null
// gives the empty text. Returns out.
char* plus_unescape(const char* text, char* out);
// CR dropped, backslash doubled, LF written as backslash-n; stops once the output is more
// than size - 5 bytes long. Returns out.
char* escape_nl(const char* text, char* out, int size);
// Backslash-n becomes CR LF, a doubled backslash one backslash, a backslash with any other
// byte drops both; stops once the output is more than size - 10 bytes long. Returns out.
char* unescape_nl(const char* text, char* out, int size);
// Copies length bytes, putting a CR before each LF; the output's length (a negative length
// is returned unchanged). out must hold twice length bytes plus one; it is terminated.
int lf_to_crlf(const char* text, int length, char* out);
// In place: drops every CR that stands before an LF or at the very end; the new length (the
// buffer is terminated there when it shrank).
int crlf_to_lf(char* buffer, int length);

// Hexadecimal and integers.
// 0-15 for '0'-'9', 'a'-'f', 'A'-'F'; 0 for anything else.
int hex_value(char c);
// '0'-'9', 'A'-'F' for 0-15; '0' for anything else.
char hex_char(int value);
// One byte from each pair of characters; *count gets the number of bytes. Returns out.
unsigned char* hex_to_bytes(const char* text, unsigned char* out, int* count);
// "%02x" per byte, stopping once fewer than 20 bytes of room are left. Returns out.
char* bytes_to_hex(const unsigned char* bytes, int count, char* out, int size);
// "%d" (out of 12 bytes). Returns out.
char* int_text(int number, char* out);
// "%d" with a comma before every group of three digits from the right ("-1,234"), cut at
// size - 1 bytes. Returns out.
char* int_commas(int number, char* out, int size);
// In place: the same grouping for the integer digits at the start of text (up to the first
// '.' or other non-digit); buffer_size is the size of text's buffer. Returns text, or null
// when a comma no longer fits.
char* insert_commas(char* text, int buffer_size);
int min_int(int a, int b);

// Hashes and checks.
// The rule of qpair_hash (qpair.h).
unsigned text_hash_bytes(const char* text, int n);
// h = h * 8 + signed byte over every byte in 32 bits; the remainder by n, made positive.
int text_hash(const char* text, int n);
// The integer hash of the mail store's buckets: 0 to n - 1.
int hash_int(int k, int n);
// A 32-bit check value of at most n bytes of text taken two at a time; never negative.
int text_check16(const char* text, int n);
// 1 when the length bytes are valid UTF-8 as RFC 2279 defines it (sequences of up to six
// bytes, overlong forms refused); else 0.
int utf8_valid(const char* text, int length);

// Compare callbacks for qsort: on arrays of text pointers (byte order, folded order) and on
// arrays of ints (a minus b).
int compare_texts(const void* a, const void* b);
int compare_texts_nc(const void* a, const void* b);
int compare_ints(const void* a, const void* b);
