// Path texts.
#include "baselib/paths.h"

#include "baselib/bounded.h"
#include "platform/rtl/files.h"

#include <cstring>

namespace {

// Takes path texts apart, joins them and converts separators, treating '/' and '\' alike when it
// looks for the bounds of a part. The work is done on the bytes alone, without asking whether a
// path exists; only path_absolute consults the system, for the current folder. Results are written
// to a caller's buffer or in place, or point into the given path, which must then outlive them.
inline bool is_sep(char c) {
    return c == '/' || c == '\\';
}

const char* last_sep(const char* path) {
    const char* found = nullptr;
    for (const char* p = path; *p; ++p)
        if (is_sep(*p)) found = p;
    return found;
}

char* replace_char(char* text, char from, char to) {
    for (char* p = text; *p; ++p)
        if (*p == from) *p = to;
    return text;
}

} // namespace

const char* path_tail(const char* path) {
    if (!path) return nullptr;
    const char* tail = path;
    // The second search starts behind the last '/', so the result begins after whichever separator
    // comes last: a\b/c and a/b\c both give c.
    if (const char* slash = strrchr(tail, '/')) tail = slash + 1;
    if (const char* back = strrchr(tail, '\\')) tail = back + 1;
    return tail;
}

const char* path_ext(const char* path) {
    const char* dot = strrchr(path, '.');
    return dot && dot != path ? dot : lib_empty;
}

char* path_join(const char* first, const char* second, char* out, int n) {
    if (n < 1) return out;
    // out is written before second is read, so second must not lie in out.
    ncpy(out, first, n - 1);
    size_t length = strlen(out);
    if (length > 0 && is_sep(out[length - 1])) out[--length] = 0;
    while (is_sep(*second))
        ++second;
    safe_strcat(out, "/", n);
    safe_strcat(out, second, n);
    return replace_char(out, '\\', '/');
}

int path_join_slash(char* out, const char* folder, const char* name) {
    if (!*folder) {
        ncpy(out, name, 999);
        return 1;
    }
    // Two parts of 500 bytes, the '/' and the terminator make 1,002. Folder / and name a give //a
    // here, and the next line then writes /a instead.
    safe_snprintf(out, 1002, "%.500s/%.500s", folder, name);
    if (out[0] == '/' && out[1] == '/') safe_snprintf(out, 1002, "%.500s%.500s", folder, name);
    return 1;
}

const char* path_absolute(const char* path, char* out, int n) {
    if (n > 0) out[0] = 0;
    if (is_sep(path[0]) || (path[0] && path[1] == ':')) return path;
    char current[1000];
    if (!rtl_getcwd(current, sizeof current)) current[0] = 0;
    return path_join(current, path, out, n);
}

char* path_with_sep(const char* path, char* out) {
    // 998 bytes leave room for the added '/' and the terminator in a buffer of 1,000.
    ncpy(out, path, 998);
    size_t length = strlen(out);
    if (length == 0 || !is_sep(out[length - 1])) strcpy(out + length, "/");
    return out;
}

char* path_strip_sep(char* path) {
    size_t length = strlen(path);
    if (length > 0 && is_sep(path[length - 1])) path[length - 1] = 0;
    return path;
}

void path_split(const char* path, char* folder, char* name) {
    const char* sep = last_sep(path);
    if (!sep) {
        folder[0] = 0;
        ncpy(name, path, 999);
        return;
    }
    int folder_length = static_cast<int>(sep - path);
    ncpy(folder, path, folder_length < 999 ? folder_length : 999);
    ncpy(name, sep + 1, 999);
}

void path_split_dir_slash(const char* path, char* folder, char* name) {
    path_split(path, folder, name);
    safe_strcat(folder, "/", 1000);
}

int path_is_absolute(const char* path) {
    return (path[0] && path[1] == ':') || is_sep(path[0]) ? 1 : 0;
}

int path_has_dotdot(const char* path) {
    for (const char* p = path; *p; ++p) {
        bool at_component = p == path || is_sep(p[-1]);
        // Both ends of the component are checked, so ../a and a/.. count while ..a and a..b do
        // not.
        if (at_component && p[0] == '.' && p[1] == '.' && (!p[2] || is_sep(p[2]))) return 1;
    }
    return 0;
}

int path_prefix_equal(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (*a != *b && !(is_sep(*a) && is_sep(*b))) return 0;
    return 1;
}

char* path_to_slashes(char* path) {
    return replace_char(path, '\\', '/');
}

char* path_to_backslashes(char* path) {
    return replace_char(path, '/', '\\');
}

char* path_copy_slashes(const char* path, char* out) {
    return path_to_slashes(strcpy(out, path));
}

char* path_copy_backslashes(const char* path, char* out) {
    return path_to_backslashes(strcpy(out, path));
}

char* path_copy_slashes_n(const char* path, char* out) {
    return path_to_slashes(ncpy(out, path, 999));
}

char* path_normalise(char* path, int) {
    path_to_slashes(path);
    for (char* p = path; *p; ++p) {
        // In a//b the slash at index 2 goes, giving a/b; index 1 is exempt, so //a stays. The
        // source and target overlap, hence memmove, and the extra byte takes the terminator along.
        if (p - path >= 1 && *p == '/' && p[-1] == '/' && p - path != 1)
            memmove(p, p + 1, strlen(p + 1) + 1);
    }
    return path;
}

const char* last_char(const char* text, char c) {
    return strrchr(text, c);
}
