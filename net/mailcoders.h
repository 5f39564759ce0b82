// The mail codec unit's coders beside the header word decoding (mailcodec.h): Base64
// encoding, uuencode, quoted-printable, yEnc and the decoding of one encoded word. Plain
// functions on caller buffers; no state. They run on the user-interface thread.
//
// Every function is given the size of its output and never writes outside it, for any input;
// none reads past the terminator of its input text. Rather than stop
// quietly once the output is full, these functions answer -1 instead of a count (or, for
// mime_decode_word, leave the text undecoded), so that a cut result is never taken for a
// whole one; the output then holds what fitted.
#pragma once

#include <cstdio>

// The value of a hexadecimal digit through a table: '0'-'9', 'A'-'F', 'a'-'f' give 0 to 15,
// any other character 0 (as mime_hex_digit).
int mime_hex_value(char c);

// Base64 of the first n - 1 bytes (callers pass the byte count plus one; the byte at n - 1 is
// never read), '=' padded, without line breaks, terminated. Gives the length of the text, or
// -1 when it and its terminator do not fit in size (out is then the empty text).
int mime_base64_encode(const unsigned char* bytes, int n, char* out, int size);

// One uuencoded line (up to its end, CR or LF): the first character gives the byte count
// (its value minus 32, six bits), then every four characters give three bytes (each
// character's value minus 32, six bits; so '`' is 0 like the blank). Characters missing at
// the end of a short line count as blanks (mailers strip trailing blanks). Writes the bytes
// and a terminator; gives the count, or -1 when they do not fit in size (out then holds the
// bytes that fitted, terminated).
int mime_uu_decode_line(const char* line, char* out, int size);

// Reads `in` to its end in blocks of 45 bytes and writes to `out` for each block a length
// character (count modulo 64 plus 32), four characters for every three bytes (six bits plus
// 32; a short last group is filled with zero bits) and CR LF; no "begin" or "end" lines.
// Gives the number of characters written, or -1 when reading or writing failed.
long mime_uu_encode_file(std::FILE* in, std::FILE* out);

// Quoted-printable of `length` bytes without line-length limit: printable ASCII other than
// '=' is copied, every other byte becomes '=' and two upper-case hexadecimal digits; a blank
// that is the last byte is encoded too (transports strip trailing blanks). Terminated; gives
// the length, or -1 when the text would pass size - 4 (out holds the whole encodings that
// fitted, terminated).
int mime_qp_encode(const char* bytes, int length, char* out, int size);

// Quoted-printable text to bytes: "=XX" gives the byte of the two digits (mime_hex_value), a
// soft line break ('=' before CR LF, or before a bare LF) is removed, a byte from 0x80 up is
// copied together with the byte after it (unless that is the end), anything else is copied.
// Stops at the end or at a '=' without two characters after it. Terminated; gives the count
// of bytes (they may hold zero bytes), or -1 when they do not fit in size - 2 (out holds
// what fitted, terminated).
int mime_qp_decode_text(const char* text, char* out, int size);

// One quoted-printable line (up to its end, CR or LF): "=XX" gives the byte of the two
// digits, a '=' with fewer than two characters after it ends the line as a soft break;
// otherwise CR LF is appended. The output is not terminated. Gives its length, or -1 when it
// would pass size - 5 bytes (out holds what fitted).
int mime_qp_decode_line(const char* line, char* out, int size);

// yEnc to bytes: lines that begin with "=ybegin", "=ypart" or "=yend" are skipped, CR and LF
// dropped, '=' and the next character give that character minus 106, any other character
// itself minus 42 (modulo 256); a '=' at the very end gives nothing. Gives the count (the
// output is not terminated), or -1 when the bytes would pass size - 5 (out holds what
// fitted).
int mime_ydecode(const char* text, char* out, int size);

// Decodes the encoded word at the very start of the text ("=?charset?X?encoded?=", X one
// letter Q or B in either case) into out, followed by the text after the word, terminated;
// gives out. Gives the text itself when it does not start with a well-formed word, or when
// the decoded word and the rest do not fit in size (nothing is cut). A B word with a
// character outside the alphabet decodes to nothing, as in the header values.
const char* mime_decode_word(const char* text, char* out, int size);
