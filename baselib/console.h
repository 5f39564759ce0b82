// The library's small system functions: reading a line (or a hidden password) from the
// console, opening a document or program with the desktop's program for it, the system's
// error texts, environment values, the system's version and folder, a pause, and a
// reversible byte scrambler. The program itself is windowed and calls none of them.
#pragma once

// Reads keys without echo and echoes them itself on standard output: a printable ASCII key
// is stored and shown (as '*' when hide is set); backspace (8) or DEL (127) takes the last
// stored key back (shown as backspace, blank, backspace); the interrupt key (3) raises the
// interrupt signal; an extended key (224 and the key after it) and any other key are
// ignored. Return or line feed ends the line with a line feed shown. At most count keys are
// stored, then the reading ends without a line feed. The end of the input also ends it.
// buffer holds count + 1 bytes and is always terminated; returns it.
char* console_read_line(char* buffer, int count, int hide);

// One key from the console without echo (see rtl_getch); -1 when the input has ended.
int console_getch();

// Opens a document, folder or web address with the desktop's program for it (the shell's
// "open"); 1 when that worked, 0 when no program is associated with it or it does not exist.
int run_program(const char* target);

// The system's text for an error code (GetLastError's codes), without its trailing CR, LF
// and zero bytes, into out of size bytes (the empty text for an unknown code). Returns out;
// null for a null out.
char* system_error_text(unsigned code, char* out, int size);

// The environment value of name, or the empty text when it is not set.
const char* env_or_empty(const char* name);

// The text, or the library's empty text for null.
const char* or_empty(const char* text);

// The integer at p, or 0 for null.
int int_or_zero(const int* p);

// Pauses the calling thread for ms milliseconds.
void sleep_ms(int ms);

// 1 on the NT family of the system's reported version; when the version cannot be read,
// prints "getversionex failed <code>" and a line feed on standard output and gives 0.
int is_windows_nt();
// The same, and a major version that is not 3.
int is_windows_nt4_or_later();

// The system folder cut at its last separator (kept when it follows a ':' or is the first
// character, as in "C:\" or "/"), into buffer of size bytes; gives the length.
int windows_folder(char* buffer, int size);
// windows_folder into a library buffer of 200 bytes, which is returned.
const char* windows_folder_static();

// Adds to each of count bytes one output of the run time's pseudo-random generator seeded
// with text_hash(key, 100000), or subtracts them, so that scramble_sub with the same key
// undoes scramble_add. Not a cipher: anyone with the key text, or the code, reads the bytes
// back. 1.
int scramble_add(unsigned char* buffer, int count, const char* key);
int scramble_sub(unsigned char* buffer, int count, const char* key);

// A one-way text of text under a two-character salt: the salt, then one of the forty
// characters 'A' to 'h' per character of the text (its first 997). Weak: it resists only a
// casual look. The text lives in a library buffer that the next call overwrites.
const char* text_digest_salted(const char* text, const char* salt);
