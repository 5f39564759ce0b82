// Pair items and "name value" line files.
#include "baselib/pairitem.h"

#include "platform/rtl/files.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Writes and reads settings as text in two forms: name="value" items within one string, and files
// with one name and value per line. Both readers hand each pair to a store callback together with
// the caller's context. They cut the text up in place and reuse one value or line buffer, so a
// callback that keeps a pair must copy it.
inline bool white(char c) {
    // isspace is undefined for negative values, which a plain char may hold.
    return isspace(static_cast<unsigned char>(c)) != 0;
}

} // namespace

char* pair_item_encode(const char* name, const char* value, char* out, int size) {
    if (size < 1) return out;
    size_t name_length = strlen(name);
    size_t value_length = strlen(value);
    // Counts every value character as escaped, so name "a" with value "b" needs a size of 9
    // although 7 bytes are written.
    if (name_length + 2 * value_length + 5 >= static_cast<size_t>(size)) {
        out[0] = 0;
        return out;
    }
    char* w = out;
    memcpy(w, name, name_length);
    w += name_length;
    *w++ = '=';
    *w++ = '"';
    for (const char* v = value; *v; ++v) {
        if (*v == '\\' || *v == '"') *w++ = '\\';
        *w++ = *v;
    }
    *w++ = '"';
    *w++ = ' ';
    *w = 0;
    return out;
}

int pair_items_read(char* text, char* scratch, int scratch_size, int mode, pair_store_fn store,
                    void* context) {
    if (!text || !scratch || scratch_size < 1) return 0;
    int count = 0;
    char* p = text;
    while (*p) {
        while (*p == ' ')
            ++p;
        if (!*p) break;
        char* equals = strchr(p, '=');
        if (!equals) break;
        *equals = 0;
        const char* name = p;
        p = equals + 1;
        bool quoted = *p == '"';
        if (quoted) ++p;
        // Only unescaped characters are tested, so \" stays inside a value. A quote ends an
        // unquoted value too.
        auto ends_value = [&](char c) {
            return c == 0 || c == '"' || (!quoted && (mode & PAIR_ITEM_WORDS) && c == ' ');
        };
        int length = 0;
        // With a scratch_size below 10 the value is stored empty.
        while (!ends_value(*p) && length <= scratch_size - 10) {
            if (*p == '\\') {
                if (!p[1]) {
                    ++p;
                    break;
                }
                if (mode & PAIR_ITEM_RAW) {
                    scratch[length++] = *p;
                    // p still points at the backslash, so the skipping loop below passes over the
                    // escaped pair as a whole.
                    if (length > scratch_size - 10) break;
                }
                ++p;
            }
            scratch[length++] = *p++;
        }
        // The rest of a value cut for the scratch's size is skipped, so that nothing inside
        // a value is ever read as a further item.
        while (!ends_value(*p)) {
            if (*p == '\\' && p[1]) ++p;
            ++p;
        }
        scratch[length] = 0;
        store(context, name, scratch);
        ++count;
        if (*p) ++p;
    }
    return count;
}

int pair_lines_read(const char* path, int line_size, pair_store_fn store, void* context) {
    FILE* f = rtl_fopen(path, "r");
    if (!f) return 0;
    std::vector<char> buffer(static_cast<size_t>(line_size < 2 ? 2 : line_size));
    // fgets hands out a line longer than the buffer in pieces, and each piece is stored as a pair.
    while (fgets(buffer.data(), static_cast<int>(buffer.size()), f)) {
        char* name = buffer.data();
        while (white(*name))
            ++name;
        char* value = name;
        while (*value && !white(*value))
            ++value;
        if (*value) {
            *value++ = 0;
            while (white(*value))
                ++value;
            size_t length = strlen(value);
            while (length > 0 && white(value[length - 1]))
                value[--length] = 0;
        }
        // A blank line is stored too, with empty name and value.
        store(context, name, value);
    }
    fclose(f);
    return 1;
}
