// The memory line reader.
#include "baselib/memlines.h"

#include <cstring>

namespace {

// Steps through a buffer line by line, mostly without copying. Each step first undoes the previous
// cut, then looks for the line end, cuts there if needed and moves the cursor past it. A returned
// line usually points into the buffer, so its terminator lasts only until the next call on the
// reader. A bare LF is instead answered with one shared text, which callers must not change.
char crlf_text[] = "\r\n";

char* end_of(mem_lines* r) {
    return r->start + r->size;
}

// Only one cut is remembered, so the previous one must be restored before this is called.
void cut_at(mem_lines* r, char* at) {
    r->cut = at;
    r->cut_byte = *at;
    *at = 0;
}

char* find_byte(char* from, char* end, char c) {
    return static_cast<char*>(memchr(from, c, static_cast<size_t>(end - from)));
}

} // namespace

void mem_lines_init(mem_lines* reader, char* start, int size) {
    reader->start = start;
    reader->cut = nullptr;
    reader->cut_byte = 0;
    reader->cursor = start;
    reader->size = size;
}

void mem_lines_restore(mem_lines* reader) {
    if (reader->cut) *reader->cut = reader->cut_byte;
    // Forgetting the cut makes a second restore harmless; it cannot write an old byte over newer
    // contents.
    reader->cut = nullptr;
}

char* mem_lines_next(mem_lines* r) {
    mem_lines_restore(r);
    char* end = end_of(r);
    if (r->cursor >= end) return nullptr;
    char* line = r->cursor;
    char* lf = find_byte(line, end, '\n');
    // No cut is needed, as the terminator at start + size ends this line.
    if (!lf) {
        r->cursor = end;
        return line;
    }
    cut_at(r, lf > line && lf[-1] == '\r' ? lf - 1 : lf);
    r->cursor = lf + 1;
    return line;
}

char* mem_lines_next_crlf(mem_lines* r, int* complete) {
    mem_lines_restore(r);
    char* end = end_of(r);
    if (r->cursor >= end) return nullptr;
    char* line = r->cursor;
    // A bare LF does not end the line: "a\nb\r\nc" gives "a\nb\r\n", then "c" with *complete 0.
    for (char* lf = find_byte(line, end, '\n'); lf; lf = find_byte(lf + 1, end, '\n')) {
        if (lf > line && lf[-1] == '\r') {
            // When CR LF ends the buffer, this cut falls on start + size, so that byte must be
            // writable.
            cut_at(r, lf + 1);
            r->cursor = lf + 1;
            *complete = 1;
            return line;
        }
    }
    r->cursor = end;
    *complete = 0;
    return line;
}

char* mem_lines_next_raw(mem_lines* r, int* length) {
    mem_lines_restore(r);
    char* end = end_of(r);
    if (r->cursor >= end) return nullptr;
    char* line = r->cursor;
    // A longer line comes back in pieces of at most 5,001 bytes.
    char* limit = end - line > 5001 ? line + 5001 : end;
    char* lf = find_byte(line, limit, '\n');
    char* after = lf ? lf + 1 : limit;
    *length = static_cast<int>(after - line);
    r->cursor = after;
    return line;
}

char* mem_lines_next_norm(mem_lines* r, int* complete, int* after_cr, char* out) {
    mem_lines_restore(r);
    char* end = end_of(r);
    bool skip_lf = *after_cr != 0;
    *after_cr = 0;
    if (skip_lf && r->cursor < end && *r->cursor == '\n') ++r->cursor;
    if (r->cursor >= end) return nullptr;
    char* line = r->cursor;
    if (*line == '\n') {
        r->cursor = line + 1;
        *complete = 1;
        return crlf_text;
    }
    char* stop = line;
    while (stop < end && *stop != '\r' && *stop != '\n')
        ++stop;
    if (stop == end) {
        r->cursor = end;
        *complete = 0;
        return line;
    }
    *complete = 1;
    if (*stop == '\r' && stop + 1 < end && stop[1] == '\n') {
        cut_at(r, stop + 2);
        r->cursor = stop + 2;
        return line;
    }
    // The CR may be half of a split CR LF: "a\r" gives "a\r\n" and sets the flag, and the next
    // buffer "\nb" then skips its LF.
    if (*stop == '\r' && stop + 1 == end) *after_cr = 1;
    size_t length = static_cast<size_t>(stop - line);
    // 997 bytes with CR, LF and the terminator fill the 1,000 of out; the cursor still passes the
    // whole line.
    if (length > 997) length = 997;
    memcpy(out, line, length);
    memcpy(out + length, "\r\n", 3);
    r->cursor = stop + 1;
    return out;
}

char* mem_lines_rest(mem_lines* reader, int* length) {
    mem_lines_restore(reader);
    *length = static_cast<int>(end_of(reader) - reader->cursor);
    return reader->cursor;
}
