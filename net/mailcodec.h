// The decoding of encoded words (RFC 2047) in mail header values, with the Q and B decoders
// and the hexadecimal helpers it uses. The message store decodes every header value it reads
// with mime_decode_header_words, in place: the result is never longer than the text, and
// character sets are not converted (the decoded bytes are taken as they are).
//
// The unit keeps no state but its logging hook; it runs on the user-interface thread.
//
// Choices, and why:
//  - A Base64 text whose length is not a multiple of four: its short last group is decoded
//    as if it were padded (two characters give one byte, three give two; one character left
//    over is ignored), and nothing past the text's end is read.
//  - The decoders never write more than the size they are given, for any input.
#pragma once

// A printf-style logging function, or null for none.
using MimeLogHook = void (*)(const char* format, ...);

// Sets the hook that is told each step of the header decoding (null: none).
void mime_set_log(MimeLogHook hook);

// Replaces every well-formed encoded word ("=?charset?Q?text?=" or "=?charset?B?text?=") of
// the writable zero-terminated text by its decoded bytes (up to their first zero byte), in
// place; gives text. A word whose encoding letter is not Q or B, or a word that lacks one of
// its '?' or its "?=", ends the decoding: it and the rest stay as they are. Decoded bytes are
// never searched again. White space (blanks, tabs, CR, LF) between two encoded words is
// dropped, as RFC 2047 says: senders fold a long text into several words, often inside a
// word of the text, and the space of the fold is no part of it.
char* mime_decode_header_words(char* text);

// Decodes the Q text (up to its end or its first '?') into out of size bytes (size at least
// 5): "=XX" gives the byte of the two hexadecimal digits, '_' a blank, anything else itself
// (a '=' without two characters after it too). At most size - 4 bytes; terminated. Gives out.
char* mime_q_decode(const char* text, char* out, int size);

// Decodes the B text (up to its end or its first '?', at most 1,999 characters) into out of
// size bytes (size at least 2); the empty text when it is empty or holds a character outside
// the Base64 alphabet. Terminated; gives out.
char* mime_b_decode(const char* text, char* out, int size);

// Base64 text to bytes: groups of four from the start; a group whose third character is '='
// gives 1 byte, one whose fourth is '=' gives 2, others 3; a short last group as told above.
// With limit above 0, decoding stops before the group that would make the count reach limit.
// out is terminated after the bytes (it needs room for them and the terminator). Gives the
// count, or -1 at a character outside the alphabet.
int mime_base64_decode(const char* text, char* out, int limit);

// The byte of two hexadecimal digits, high digit first (kept to 8 bits).
int mime_hex_pair(const char* p);
// '0'-'9', 'A'-'F', 'a'-'f' give 0 to 15; any other character 0.
int mime_hex_digit(char c);
