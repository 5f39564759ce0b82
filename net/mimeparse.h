// The MIME reader of whole messages held in memory: mime_start reads the top-level headers
// of a message, and each mime_next_part then gives the next part of a multipart message, its
// body decoded by its Content-Transfer-Encoding (Base64 or quoted-printable) into the
// caller's output buffer, with the part's name, content type and whole Content-Type value in
// the state. A message without a boundary is one part: its whole body, not decoded. One level
// of multipart is read; the caller parses a nested multipart part again on its own.
//
// The message text is the caller's writable zero-terminated text: while a line is split its
// carriage return and line feed are overwritten with zero bytes, and every operation puts
// them back before it returns. All parts are written one after another into the output
// buffer, each followed by a zero byte. Several messages can be read at once with separate
// states; nothing is kept elsewhere.
//
// Choices, and why:
//  - The reader is given the size of its output buffer and checks every byte it writes
//    against it; mime_output_size gives the size that holds every part of a message (the
//    length plus one byte per line plus three: a line that ends in a bare line feed, or in
//    none, comes out with CR LF). When the buffer is short anyway, a part is cut at the end of the
//    buffer and `overflow` is set; nothing is written past the end.
//  - A message that ends in a line feed has no further, empty last line (which would add
//    an empty line to the last part).
//  - A Base64 line whose length is not a multiple of four: its short last group is decoded
//    as if it were padded (two characters give one byte, three give two; one character left
//    over is ignored); nothing past the line is read.
#pragma once

constexpr int MIME_TEXT_SIZE = 1000; // name, type, type_line and boundary: 999 characters

struct MimeState {
    char name[MIME_TEXT_SIZE];      // the part's name= or filename=; empty when none
    char type[MIME_TEXT_SIZE];      // the Content-Type value up to its first ';'
    char type_line[MIME_TEXT_SIZE]; // the whole Content-Type value
    char* part_start;               // the part's data in the output buffer
    int part_len;                   // its length in bytes
    char* out_start;
    char* out_pos; // where the next output byte goes
    char* out_end; // one past the last byte of the output buffer
    char* in_pos;  // the next unread byte of the message; null when it is used up
    char boundary[MIME_TEXT_SIZE];
    int boundary_len;
    char* lf_at;       // the line feed the last line split replaced; null when none
    char* cr_at;       // the carriage return it replaced; null when none
    unsigned encoding; // 0 plain, 1 base64, 2 quoted-printable
    bool overflow;     // a part was cut at the end of the output buffer
};

// The output buffer size that holds every part of the message (see above).
long long mime_output_size(const char* message);

// Clears the state and reads the top-level headers of the message; out holds out_size bytes
// (at least 1). Gives 1.
int mime_start(char* message, char* out, long long out_size, MimeState* state);
// Reads the next part into the output buffer; 1 when a part was produced, 0 at the end.
int mime_next_part(MimeState* state);
// Splits off the next line in place and gives it with its length (without its line end), or
// null at the end of the message.
char* mime_next_line(MimeState* state, int* length);
// Takes the Content-Type, Content-Transfer-Encoding and Content-Disposition information of
// one complete header line.
void mime_do_header(MimeState* state, const char* header, bool top_level);
// Puts back the bytes that the last line split replaced.
void mime_restore(MimeState* state);
// The line is "--" followed by the boundary (the closing line too).
bool mime_is_boundary(const MimeState* state, const char* line);
// Decodes one Base64 line of length characters into out, writing at most room bytes; gives
// the count (0 when a padded group holds a character outside the alphabet).
int mime_base64_line(const char* line, int length, char* out, long long room);
