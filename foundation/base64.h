// Base64 (the standard alphabet of RFC 4648 and MIME, with "=" padding) for the SMTP login
// line, the POP3 file transfer commands and MIME attachment bodies.
//
// The encoder breaks its output into lines of a length that the caller chooses; the decoder
// reads one unbroken run of groups, such as one data line of a server reply. Neither keeps
// state between calls.
#pragma once

#include "platform/vcl/ansistring.h"

// Encodes the first n - 1 bytes at `bytes` into `out` and terminates it; gives 1. The byte
// at n - 1 (normally a text's terminating zero) is read but never encoded, so callers pass
// the byte count plus one. After every line_value - 1 characters a line break is written:
// carriage return and line feed when `crlf` is set, a line feed otherwise. Padding does not
// count towards the line; when the last line (padding aside) holds line_value - 3 characters
// or more, one line feed alone is appended. The buffer is not checked: it must hold
// 4 * ceil((n - 1) / 3) characters, 2 per line break, 1 more and the terminator (twice the
// byte count plus 5 always suffices).
int encode_base64(const unsigned char* bytes, char* out, int n, int line_value, int crlf);

// All bytes of the text, zero bytes included, in lines of 72 characters (line value 73),
// with CR LF line breaks when `crlf` is set. Logs the input and output lengths only, never
// the encoded text (it may be a login credential).
AnsiString Base64Encode(AnsiString text, bool crlf);

// Decodes the zero-terminated text into `out` and gives the number of bytes written, or -1
// at the first character outside the alphabet (blanks and line breaks included); bytes
// written before it stay in `out`. Groups of four are read from the start while a group
// starts before the text's last character, so one character left over (such as a trailing
// line feed) is ignored. A group whose third character is "=" gives one byte, one whose
// fourth is "=" two, others three; decoding goes on after a padded group. A last group cut
// short to two or three characters decodes as if it were padded; "=" among the characters
// a group decodes gives -1. Nothing past the terminator is read. `out` must hold 3 bytes for
// every 4 characters (rounded up).
int base64_decode(const char* text, unsigned char* out);
