// The MIME line reader and the Base64 and quoted-printable line codecs (see mime.h).
#include "baselib/mime.h"

#include "baselib/alloc.h"
#include "baselib/text.h"
#include "platform/rtl/files.h"

#include <cstdlib>
#include <cstring>

namespace {

// Splits a MIME message into classified lines and converts single lines to and from Base64 and
// quoted-printable. mime_read_next drives the reader: it takes the held line or fetches one
// through mime_line_read, then treats it as header, boundary or body according to in_headers.
// Header lines fill the boundary list, the encoding and the file name, and later boundary and body
// lines are judged by these, so the order of reading matters. The report hook is shared by all
// readers; the rest of the state lives in each mime_reader.
lib_print_fn mime_print = nullptr;

// A character's position is its 6-bit value. '=' sits behind the digits at 64, so a lookup accepts
// it and the decoder can still tell padding from a digit.
const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";

// A line of spaces alone is not blank, so after a header it counts as a continuation.
bool IsBlankLine(const char* line) {
    return line[0] == 0 || std::strcmp(line, "\r\n") == 0 || std::strcmp(line, "\n") == 0;
}

// Takes the line end off a header value for the texts that name things in it.
void CopyUntil(char* out, int room, const char* from, const char* stops) {
    // room leaves out the terminator, so out must hold room + 1 bytes.
    int n = 0;
    while (from[n] && !std::strchr(stops, from[n]) && n < room)
        ++n;
    std::memcpy(out, from, n);
    out[n] = 0;
}

// The value of a header whose name ends at value, with up to four continuation lines. The
// line after the header is read ahead; unless it continues the header it stays held for the
// next call.
void GatherValue(mime_reader* r, FILE* file, const char* value, char* out) {
    // held_line is the read buffer here, so a line held earlier must already be handed out;
    // mime_read_next takes it before it looks at headers.
    ncpy(out, value, MIME_LINE_SIZE - 1);
    for (int joined = 0; joined < 4; ++joined) {
        if (!mime_line_read(r->held_line, MIME_LINE_SIZE, r, file)) {
            // The value gathered so far stays valid; only the next call reports MIME_END.
            r->at_end = 1;
            return;
        }
        if (IsBlankLine(r->held_line) || (r->held_line[0] != ' ' && r->held_line[0] != '\t')) {
            r->held = 1;
            return;
        }
        // Line ends stay inside the joined value, so code that picks text out of it has to stop at
        // them. After the fourth continuation nothing is held, and a fifth comes back as an
        // ordinary header line.
        safe_strcat(out, r->held_line, MIME_LINE_SIZE);
    }
}

void AddBoundary(mime_reader* r, const char* content_type) {
    const char* at = text_casestr(content_type, "boundary");
    if (!at) return;
    char text[MIME_BOUNDARY_MAX + 1];
    if (const char* quote = std::strchr(at, '"')) {
        const char* close = std::strchr(quote + 1, '"');
        if (!close) return;
        int n = static_cast<int>(close - quote - 1);
        std::memcpy(text, quote + 1, n < MIME_BOUNDARY_MAX ? n : MIME_BOUNDARY_MAX);
        text[n < MIME_BOUNDARY_MAX ? n : MIME_BOUNDARY_MAX] = 0;
    } else {
        // Steps over the eight letters of "boundary", then allows one space on either side of the
        // '='.
        at += 8;
        if (*at == ' ') ++at;
        if (*at != '=') return;
        ++at;
        if (*at == ' ') ++at;
        // The value still carries the header's line end, which is no part of the boundary.
        CopyUntil(text, MIME_BOUNDARY_MAX, at, " \t;\r\n");
    }
    auto* record = static_cast<mime_boundary*>(lib_calloc(1, sizeof(mime_boundary)));
    if (!record) return;
    std::strcpy(record->text, text);
    int known = 0;
    for (const mime_boundary* b = r->boundaries; b; b = b->next)
        ++known;
    record->number = known;
    // BoundaryLine takes the first match, so a nested "b1" learned after "b" is tried before "b",
    // which would match its lines too.
    record->next = r->boundaries;
    r->boundaries = record;
}

// "filename=" is found as well, since it ends in "name=". A value without a name leaves file_name
// as it was; otherwise the later header wins.
void TakeFileName(mime_reader* r, const char* value) {
    char lower[MIME_LINE_SIZE];
    ncpy(lower, value, MIME_LINE_SIZE - 1);
    text_lower(lower);
    const char* at = std::strstr(lower, "name=");
    if (!at) return;
    at += 5;
    int room = sizeof r->file_name - 1;
    if (*at == '"')
        CopyUntil(r->file_name, room, at + 1, "\"");
    else
        CopyUntil(r->file_name, room, at, ";\r\n");
}

void WritePartPath(mime_reader* r) {
    r->part_path[0] = 0;
    int last = r->depth < 81 ? r->depth : 81;
    // Level 0 is not part of the path. At depth 3 with counters 1, 2 and 1 the result is "1.2.1".
    for (int level = 1; level <= last; ++level) {
        char number[16];
        safe_snprintf(number, sizeof number, level == 1 ? "%d" : ".%d", r->level_count[level]);
        safe_strcat(r->part_path, number, sizeof r->part_path);
    }
}

// Whether line opens or closes a part of a known boundary; moves the level stack if so.
bool BoundaryLine(mime_reader* r, const char* line, bool* closing) {
    if (line[0] != '-' || line[1] != '-') return false;
    for (mime_boundary* b = r->boundaries; b; b = b->next) {
        size_t n = std::strlen(b->text);
        // Only the start is compared, because the line still carries its line end and perhaps the
        // closing "--".
        if (std::strncmp(line + 2, b->text, n) != 0) continue;
        *closing = line[2 + n] == '-' && line[3 + n] == '-';
        ++b->lines;
        // With a single boundary, the first line goes from depth 1 to 2 and gives "1.1", the
        // second gives "1.2", and the closing line drops back to depth 1 before the path is
        // written, giving "1".
        if (r->level_boundary[r->depth] == b) {
            ++r->level_count[r->depth];
        } else if (r->depth < MIME_LEVELS - 1) {
            // A boundary new to this level opens a nested multipart: its parts count from 1.
            ++r->depth;
            r->level_boundary[r->depth] = b;
            r->level_count[r->depth] = 1;
        }
        if (*closing && r->depth > 0) --r->depth;
        WritePartPath(r);
        return true;
    }
    return false;
}

} // namespace

int mime_reader_new(mime_reader** place) {
    auto* r = static_cast<mime_reader*>(lib_calloc(1, sizeof(mime_reader)));
    if (!r) lib_abort(__FILE__, __LINE__);
    // Level 1 is the message itself and has no boundary, so the first boundary line opens level 2.
    r->depth = 1;
    r->level_count[1] = 1;
    r->in_headers = 1;
    *place = r;
    return 1;
}

int mime_reader_free(mime_reader** place) {
    if (mime_reader* r = *place) {
        while (mime_boundary* b = r->boundaries) {
            r->boundaries = b->next;
            lib_free(b);
        }
        lib_free(r);
    }
    *place = nullptr;
    return 1;
}

int mime_reader_set_memory(mime_reader* reader, const char* start, int size) {
    reader->from_memory = 1;
    reader->mem_start = start;
    // A negative size is read as empty input. The buffer is not copied and must outlive the
    // reading.
    reader->mem_size = size > 0 ? size : 0;
    reader->mem_at = start;
    return 1;
}

char* mime_line_read(char* out, int size, mime_reader* reader, FILE* file) {
    if (size < 2) return nullptr;
    out[0] = 0;
    if (reader && reader->from_memory) {
        if (!reader->mem_at) {
            if (mime_print) mime_print("mime failing as mem_at was null\n");
            mime_dump_input(file);
            lib_abort(__FILE__, __LINE__);
        }
        const char* end = reader->mem_start + reader->mem_size;
        if (reader->mem_at >= end) return nullptr;
        const void* lf = std::memchr(reader->mem_at, '\n', end - reader->mem_at);
        const char* stop = lf ? static_cast<const char*>(lf) + 1 : end;
        int n = static_cast<int>(stop - reader->mem_at);
        // Only the copy is cut; stop still lies behind the line feed, so the next call starts on a
        // fresh line.
        if (n > size - 1) n = size - 1;
        std::memcpy(out, reader->mem_at, n);
        out[n] = 0;
        reader->mem_at = stop;
        return out;
    }
    if (!file) return nullptr;
    return std::fgets(out, size - 1, file);
}

int mime_read_next(mime_reader* r, FILE* file, char* line, char* data, int* length, int size) {
    if (!r || !line || !data || !length || size < 2) return MIME_END;
    line[0] = 0;
    data[0] = 0;
    *length = 0;
    // GatherValue sets either at_end or held, not both, so testing at_end first loses no held
    // line.
    if (r->at_end) return MIME_END;
    if (r->held) {
        ncpy(line, r->held_line, size - 1);
        r->held = 0;
    } else if (!mime_line_read(line, size, r, file)) {
        r->at_end = 1;
        return MIME_END;
    }

    if (r->in_headers) {
        char value[MIME_LINE_SIZE];
        if (IsBlankLine(line)) {
            r->in_headers = 0;
            return MIME_HEADERS_END;
        }
        // line keeps the header's first line only; the joined value is in content_type.
        // Continuations of headers not gathered here come back as MIME_HEADER lines.
        if (starts_with_nc(line, "Content-Type: ")) {
            GatherValue(r, file, line + 14, r->content_type);
            r->part_headers_seen = 1;
            AddBoundary(r, r->content_type);
            TakeFileName(r, r->content_type);
            return MIME_CONTENT_TYPE;
        }
        if (starts_with_nc(line, "Content-Transfer-Encoding: ")) {
            GatherValue(r, file, line + 27, value);
            text_lower(value);
            // A value that names none of these leaves encoding unchanged.
            if (std::strstr(value, "quoted-printable")) r->encoding = MIME_ENCODING_QP;
            if (std::strstr(value, "7bit")) r->encoding = MIME_ENCODING_NONE;
            if (std::strstr(value, "base64")) r->encoding = MIME_ENCODING_BASE64;
            TakeFileName(r, value);
            return MIME_HEADER;
        }
        if (starts_with_nc(line, "Content-Disposition: ")) {
            GatherValue(r, file, line + 21, value);
            TakeFileName(r, value);
        }
        return MIME_HEADER;
    }

    bool closing = false;
    if (line[0] == '-' && BoundaryLine(r, line, &closing)) {
        // After a closing line in_headers stays 0, so the text behind it is body. The part's
        // fields are cleared so that the next part does not inherit them.
        if (!closing) r->in_headers = 1;
        r->encoding = MIME_ENCODING_NONE;
        r->content_type[0] = 0;
        r->file_name[0] = 0;
        return MIME_BOUNDARY;
    }

    // The decoders take no size: their output is never longer than the line, which has at most
    // size - 1 characters.
    switch (r->encoding) {
    case MIME_ENCODING_BASE64:
        *length = base64_decode_line(line, data);
        break;
    case MIME_ENCODING_QP:
        *length = qp_decode(line, data);
        break;
    default:
        ncpy(data, line, size - 1);
        *length = static_cast<int>(std::strlen(data));
        break;
    }
    return MIME_BODY;
}

int mime_dump_input(FILE* file) {
    if (!file) return 0;
    FILE* out = rtl_fopen("mime.crashing", "wb");
    if (!out) return 0;
    // Lines may already have been read from file, so the copy must go back to its start; the
    // position is left at the end.
    std::rewind(file);
    char piece[4096];
    size_t n;
    while ((n = std::fread(piece, 1, sizeof piece, file)) > 0)
        std::fwrite(piece, 1, n, out);
    std::fclose(out);
    return 0;
}

lib_print_fn mime_set_print_hook(lib_print_fn hook) {
    mime_print = hook;
    return hook;
}

int base64_decode_line(const char* line, char* out) {
    int n = static_cast<int>(std::strlen(line));
    if (n > 0 && line[n - 1] == '\n') --n;
    if (n > 0 && line[n - 1] == '\r') --n;
    if (n > 0 && line[n - 1] == '\n') --n;
    // out must not be the same buffer as line, since this clears it before the characters are
    // read.
    out[0] = 0;
    if (n == 0 || n % 4 != 0) return 0;
    int count = 0;
    for (int i = 0; i < n; i += 4) {
        unsigned value = 0;
        for (int k = 0; k < 4; ++k) {
            const char* at = line[i + k] ? std::strchr(kBase64, line[i + k]) : nullptr;
            if (!at) {
                // One bad character discards the whole line, including groups already decoded.
                out[0] = 0;
                return 0;
            }
            int digit = static_cast<int>(at - kBase64);
            value = (value << 6) | (digit == 64 ? 0 : digit);
        }
        // "QUI=" has digits 16, 20, 8 and padding, so value is 0x414200 and two bytes, "AB", are
        // written.
        int bytes = line[i + 2] == '=' ? 1 : line[i + 3] == '=' ? 2 : 3;
        out[count++] = static_cast<char>(value >> 16);
        if (bytes > 1) out[count++] = static_cast<char>(value >> 8);
        if (bytes > 2) out[count++] = static_cast<char>(value);
    }
    out[count] = 0;
    return count;
}

int base64_encode_short(const unsigned char* bytes, int count, char* out) {
    int o = 0;
    for (int i = 0; i < count; i += 3) {
        // Missing bytes count as zero bits: "A" gives 0x410000, digits 16 and 16, then two '='
        // signs.
        unsigned value = bytes[i] << 16;
        if (i + 1 < count) value |= bytes[i + 1] << 8;
        if (i + 2 < count) value |= bytes[i + 2];
        out[o++] = kBase64[(value >> 18) & 63];
        out[o++] = kBase64[(value >> 12) & 63];
        out[o++] = i + 1 < count ? kBase64[(value >> 6) & 63] : '=';
        out[o++] = i + 2 < count ? kBase64[value & 63] : '=';
    }
    out[o] = 0;
    return 1;
}

int qp_encode(const unsigned char* bytes, int count, char* out, int size) {
    static const char hex[] = "0123456789abcdef";
    int o = 0;
    // A byte adds at most three characters, so the terminator lands at size - 7 at the latest.
    for (int i = 0; i < count && o <= size - 10; ++i) {
        unsigned char c = bytes[i];
        if (c >= 0x20 && c < 0x7F && c != '=') {
            out[o++] = static_cast<char>(c);
        } else {
            out[o++] = '=';
            out[o++] = hex[c >> 4];
            out[o++] = hex[c & 15];
        }
    }
    out[o] = 0;
    return o;
}

int qp_decode(const char* line, char* out) {
    const char* end = line;
    while (*end && end - line < 2000)
        ++end;
    int o = 0;
    for (const char* p = line; p < end;) {
        if (*p != '=') {
            out[o++] = *p++;
            continue;
        }
        if (end - p >= 3 && p[1] == '\r' && p[2] == '\n') {
            p += 3;
            continue;
        }
        // An escape split by the 2,000-character limit ends the decoding here too.
        if (end - p < 3) break;
        char pair[3] = {p[1], p[2], 0};
        unsigned value = 0;
        if (std::sscanf(pair, "%x", &value) == 1) {
            out[o++] = static_cast<char>(value & 0xFF);
            p += 3;
        } else {
            // Only the '=' is consumed, so an escape right behind it still works: "==41" gives
            // "=A".
            out[o++] = *p++;
        }
    }
    out[o] = 0;
    return o;
}
