// The MIME reader of whole messages (see mimeparse.h).
#include "net/mimeparse.h"

#include <cstring>

#include "baselib/mime.h"
#include "baselib/text.h"

namespace {

constexpr int kMaxText = MIME_TEXT_SIZE - 1;
// Characters of a quoted-printable line that are decoded.
constexpr int kQpLine = 995;

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// The first place of needle in text, compared without regard to ASCII case, or null.
const char* FindNoCase(const char* text, const char* needle) {
    const std::size_t n = std::strlen(needle);
    for (; *text; ++text) {
        std::size_t i = 0;
        while (i < n && text[i] && Lower(text[i]) == Lower(needle[i]))
            ++i;
        if (i == n) return text;
    }
    return nullptr;
}

// Copies at most length characters (and kMaxText) of from into a MIME_TEXT_SIZE field.
void CopyField(char* field, const char* from, std::size_t length) {
    if (length > static_cast<std::size_t>(kMaxText)) length = kMaxText;
    std::memcpy(field, from, length);
    field[length] = 0;
}

// The value of a name= parameter: quoted up to the next quote, else up to a blank.
void TakeName(MimeState* state, const char* value) {
    const char* at = FindNoCase(value, "name=");
    if (!at) return;
    at += 5;
    if (*at == '"') {
        ++at;
        CopyField(state->name, at, std::strcspn(at, "\""));
    } else {
        CopyField(state->name, at, std::strcspn(at, " "));
    }
}

// Room left in the output buffer, keeping one byte for the part's terminating zero.
long long Room(const MimeState* state) {
    return state->out_end - state->out_pos - 1;
}

void Put(MimeState* state, const char* bytes, long long count) {
    const long long room = Room(state);
    if (count > room) {
        count = room < 0 ? 0 : room;
        state->overflow = true;
    }
    std::memcpy(state->out_pos, bytes, static_cast<std::size_t>(count));
    state->out_pos += count;
}

// Reads header lines up to the first empty line or the end; gives true when an empty line
// ended them.
bool ReadHeaders(MimeState* state, bool top_level) {
    char header[MIME_TEXT_SIZE];
    int header_len = -1; // no header collected yet
    bool ended_at_empty = false;
    int length = 0;
    while (char* line = mime_next_line(state, &length)) {
        if (length == 0) {
            ended_at_empty = true;
            break;
        }
        if ((line[0] == ' ' || line[0] == '\t') && header_len >= 0) {
            int take = length;
            if (take > kMaxText - header_len) take = kMaxText - header_len;
            std::memcpy(header + header_len, line, static_cast<std::size_t>(take));
            header_len += take;
            header[header_len] = 0;
            continue;
        }
        if (header_len >= 0) mime_do_header(state, header, top_level);
        header_len = length > kMaxText ? kMaxText : length;
        std::memcpy(header, line, static_cast<std::size_t>(header_len));
        header[header_len] = 0;
    }
    mime_restore(state);
    if (header_len >= 0) mime_do_header(state, header, top_level);
    return ended_at_empty;
}

} // namespace

long long mime_output_size(const char* message) {
    long long length = 0;
    long long lines = 1;
    for (const char* p = message; *p; ++p) {
        ++length;
        lines += *p == '\n';
    }
    return length + lines + 3;
}

void mime_restore(MimeState* state) {
    if (state->lf_at) *state->lf_at = '\n';
    if (state->cr_at) *state->cr_at = '\r';
    state->lf_at = state->cr_at = nullptr;
}

char* mime_next_line(MimeState* state, int* length) {
    mime_restore(state);
    // A text that ends in a line feed has no further, empty line.
    if (state->in_pos && !*state->in_pos) state->in_pos = nullptr;
    char* line = state->in_pos;
    if (!line) return nullptr;
    char* lf = std::strchr(line, '\n');
    if (!lf) {
        *length = static_cast<int>(std::strlen(line));
        state->in_pos = nullptr;
        return line;
    }
    *length = static_cast<int>(lf - line);
    if (lf > line && lf[-1] == '\r') {
        state->cr_at = lf - 1;
        *state->cr_at = 0;
        --*length;
    }
    state->lf_at = lf;
    *lf = 0;
    state->in_pos = lf + 1;
    return line;
}

void mime_do_header(MimeState* state, const char* header, bool top_level) {
    if (starts_with_nc(header, "Content-Type: ")) {
        const char* value = header + 14;
        std::size_t value_len = std::strlen(value);
        if (top_level) {
            if (const char* at = FindNoCase(value, "boundary=")) {
                at += 9;
                if (*at == '"') ++at;
                const std::size_t n = std::strcspn(at, "\"");
                CopyField(state->boundary, at, n);
                state->boundary_len = static_cast<int>(std::strlen(state->boundary));
                if (at[n] == '"') value_len = static_cast<std::size_t>(at + n - value);
            }
        }
        CopyField(state->type_line, value, value_len);
        CopyField(state->type, state->type_line, std::strcspn(state->type_line, ";"));
        TakeName(state, value);
    } else if (starts_with_nc(header, "Content-Transfer-Encoding: ")) {
        if (top_level) return;
        const char* value = header + 27;
        if (FindNoCase(value, "quoted-printable")) state->encoding = 2;
        if (FindNoCase(value, "7bit")) state->encoding = 0;
        if (FindNoCase(value, "base64")) state->encoding = 1;
    } else if (starts_with_nc(header, "Content-Disposition: ")) {
        TakeName(state, header);
    }
}

bool mime_is_boundary(const MimeState* state, const char* line) {
    return line[0] == '-' && line[1] == '-' &&
           std::strncmp(line + 2, state->boundary, static_cast<std::size_t>(state->boundary_len)) ==
               0;
}

namespace {

// mime_base64_line; *cut tells that bytes were left out for want of room.
int Base64Line(const char* line, int length, char* out, long long room, bool* cut) {
    *cut = false;
    if (length <= 0) return 0;
    auto value_of = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    int count = 0;
    for (int at = 0; at + 1 < length; at += 4) {
        const int left = length - at < 4 ? length - at : 4;
        const char* g = line + at;
        // A short last group reads as if its missing characters were padding.
        const char group[4] = {g[0], g[1], left > 2 ? g[2] : '=', left > 3 ? g[3] : '='};
        const int bytes = group[2] == '=' ? 1 : group[3] == '=' ? 2 : 3;
        int value = 0;
        for (int i = 0; i < 4; ++i) {
            int bits = i <= bytes ? value_of(group[i]) : 0;
            if (bits < 0) {
                if (bytes < 3) return 0;
                bits = 0;
            }
            value = value << 6 | bits;
        }
        for (int i = 0; i < bytes; ++i) {
            if (count >= room) {
                *cut = true;
                return count;
            }
            out[count++] = static_cast<char>(value >> (16 - 8 * i) & 0xFF);
        }
    }
    return count;
}

} // namespace

int mime_base64_line(const char* line, int length, char* out, long long room) {
    bool cut = false;
    return Base64Line(line, length, out, room, &cut);
}

int mime_start(char* message, char* out, long long out_size, MimeState* state) {
    std::memset(state, 0, sizeof *state);
    state->out_start = state->out_pos = out;
    state->out_end = out + (out_size < 1 ? 1 : out_size);
    state->in_pos = message;
    ReadHeaders(state, true);
    mime_restore(state);
    return 1;
}

int mime_next_part(MimeState* state) {
    if (state->in_pos && !*state->in_pos) state->in_pos = nullptr;
    if (!state->in_pos) {
        mime_restore(state);
        return 0;
    }
    state->part_start = state->out_pos;
    int length = 0;
    if (state->boundary_len > 0) {
        state->name[0] = state->type[0] = state->type_line[0] = 0;
        state->encoding = 0;
        if (ReadHeaders(state, false)) {
            // The line end of a text line is written only once another line follows: the CR
            // LF before a boundary line belongs to the boundary (RFC 2046), not to the part.
            bool held_line_end = false;
            bool at_boundary = false;
            while (char* line = mime_next_line(state, &length)) {
                if (mime_is_boundary(state, line)) {
                    const char* after = line + 2 + state->boundary_len;
                    if (after[0] == '-' && after[1] == '-') state->in_pos = nullptr;
                    at_boundary = true;
                    break;
                }
                if (state->encoding == 1) {
                    bool cut = false;
                    state->out_pos += Base64Line(line, length, state->out_pos, Room(state), &cut);
                    if (cut) state->overflow = true;
                    continue;
                }
                if (held_line_end) Put(state, "\r\n", 2);
                held_line_end = false;
                if (state->encoding == 2) {
                    char text[kQpLine + 3];
                    const int take = length < kQpLine ? length : kQpLine;
                    std::memcpy(text, line, static_cast<std::size_t>(take));
                    std::memcpy(text + take, "\r\n", 3);
                    char decoded[kQpLine + 3];
                    int count = qp_decode(text, decoded);
                    // A line that does not end in a soft break ends in a hard one.
                    if (!(take > 0 && text[take - 1] == '=') && count >= 2 &&
                        decoded[count - 2] == '\r' && decoded[count - 1] == '\n') {
                        count -= 2;
                        held_line_end = true;
                    }
                    Put(state, decoded, count);
                } else {
                    Put(state, line, length);
                    held_line_end = true;
                }
            }
            // A part cut off by the end of the message keeps its last line end.
            if (held_line_end && !at_boundary) Put(state, "\r\n", 2);
        }
    } else {
        while (char* line = mime_next_line(state, &length)) {
            Put(state, line, length);
            Put(state, "\r\n", 2);
        }
        state->in_pos = nullptr;
    }
    state->part_len = static_cast<int>(state->out_pos - state->part_start);
    *state->out_pos = 0;
    mime_restore(state);
    return 1;
}
