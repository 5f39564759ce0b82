// File and folder functions.
#include "baselib/files.h"

#include "baselib/alloc.h"
#include "baselib/bounded.h"
#include "baselib/text.h"
#include "platform/rtl/files.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

namespace {

// A null path counts as a failed examination, so the functions built on this need no check of
// their own. st may be read after true only.
bool stat_ok(const char* path, rtl_stat_t& st) {
    return path && rtl_stat(path, &st) == 0;
}

bool stat_fp(FILE* f, rtl_stat_t& st) {
    return f && rtl_fstat(rtl_fileno(f), &st) == 0;
}

void pause_briefly() {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

// Runs the folder creation along the path, cutting the copy at every separator behind the
// root; with whole, the path itself too. The result of the last creation (1 when none).
int create_along(const char* path, bool whole) {
    // The separators are overwritten while the path is walked, so the work is done on a copy; 999
    // bytes and the terminator fill it.
    char copy[1000];
    // A cut path would make a folder of another name: a path that does not fit makes none.
    if (strlen(path) > 999) {
        if (lib_print_hook())
            lib_print_hook()(
                "Failed to create dir '%.999s...', the path is longer than 999 bytes\n", path);
        return 0;
    }
    ncpy(copy, path, 999);
    // The start of the loop depends on copy[1], so a path of one byte or none ends here with 0.
    if (strlen(copy) < 2) return 0;
    int result = 0;
    // Starting at 2 keeps the leading '/' of "/x/y" from being cut to an empty name; behind a
    // drive, as in "c:/x", the walk starts at x. The length is measured anew each round, which
    // works because the separator is put back first.
    for (char* p = copy + (copy[1] == ':' ? 3 : 2); p < copy + strlen(copy); ++p) {
        if (*p != '/' && *p != '\\') continue;
        *p = 0;
        // "/x/y/z" creates "/x", then "/x/y". A failure does not stop the walk, and a later result
        // replaces it: what counts is whether the last folder is there.
        result = dir_create(copy);
        *p = '/';
    }
    if (whole) result = dir_create(copy);
    // dir_create reports success as 0, the callers of this function as 1.
    return result == 0 ? 1 : 0;
}

// Reads the next line of f into buffer (cut at CR or LF); false at the end.
bool next_line(FILE* f, char* buffer, int size) {
    // A line longer than size - 1 bytes comes back in pieces over several calls.
    if (!fgets(buffer, size, f)) return false;
    chop_line(buffer);
    return true;
}

// Skips the empty lines left in f; true when nothing else is left.
bool only_empty_lines_left(FILE* f, char* buffer, int size) {
    while (next_line(f, buffer, size))
        if (*buffer) return false;
    return true;
}

// Opens both files in mode and gives 1 when same() finds them equal; 0 when either cannot be
// opened.
template <typename Same>
int compare_files(const char* a, const char* b, const char* mode, Same same) {
    FILE* fa = rtl_fopen(a, mode);
    FILE* fb = rtl_fopen(b, mode);
    // same() runs when both streams are open; the two closes below take care of the case where
    // just one of them opened.
    bool equal = fa && fb && same(fa, fb);
    if (fa) fclose(fa);
    if (fb) fclose(fb);
    return equal ? 1 : 0;
}

} // namespace

int file_stat(const char* path, rtl_stat_t* out, const char*, int) {
    return rtl_stat(path, out) == 0 ? 0 : -1;
}

int file_fstat(int fd, rtl_stat_t* out) {
    return rtl_fstat(fd, out) == 0 ? 0 : -1;
}

long long file_size(const char* path, const char*, int) {
    rtl_stat_t st;
    return stat_ok(path, st) ? st.size : -1;
}

// A missing file and an empty one look alike here; file_size tells them apart.
long long file_size_zero(const char* path) {
    rtl_stat_t st;
    return stat_ok(path, st) ? st.size : 0;
}

long long file_size_fp(FILE* f) {
    rtl_stat_t st;
    return stat_fp(f, st) ? st.size : -1;
}

int file_exists(const char* path) {
    rtl_stat_t st;
    return stat_ok(path, st) ? 1 : 0;
}

// Has three results, and -1 is true in a condition; path_is_dir folds it to 0 for use as a yes or
// no.
int file_is_dir(const char* path) {
    rtl_stat_t st;
    if (!stat_ok(path, st)) return -1;
    // The file type is a field of several bits and not a flag, so it is masked out and compared
    // whole.
    return (st.mode & RTL_S_IFMT) == RTL_S_IFDIR ? 1 : 0;
}

int path_is_dir(const char* path) {
    return file_is_dir(path) == 1 ? 1 : 0;
}

int path_is_file(const char* path) {
    rtl_stat_t st;
    return stat_ok(path, st) && (st.mode & RTL_S_IFMT) == RTL_S_IFREG ? 1 : 0;
}

int path_is_dir_attr(const char* path) {
    return path_is_dir(path);
}

time_t file_mtime(const char* path) {
    rtl_stat_t st;
    return stat_ok(path, st) ? st.mtime : 0;
}

time_t file_mtime_fp(FILE* f) {
    rtl_stat_t st;
    return stat_fp(f, st) ? st.mtime : 0;
}

int file_set_mtime(const char* path, time_t t) {
    rtl_utimbuf times = {t, t};
    return rtl_utime(path, &times);
}

// *count is set to 0 after the open has succeeded, so a failed call leaves the caller's value
// alone.
int file_count_lines(const char* path, int* count) {
    if (!count) return 0;
    FILE* f = rtl_fopen(path, "r");
    if (!f) return 0;
    char line[1000];
    *count = 0;
    // fgets takes at most 999 bytes, so a line of 2500 bytes counts 3 (999 + 999 + 502). A last
    // line without a line end counts as well.
    while (fgets(line, sizeof line, f))
        ++*count;
    fclose(f);
    return 1;
}

int file_starts_with_header(const char* path) {
    FILE* f = rtl_fopen(path, "r");
    if (!f) return 0;
    char line[1000];
    bool header = false;
    if (fgets(line, sizeof line, f)) {
        // word is the length of the first word, or of the whole line if it has no white space. In
        // "From: x" the colon is at 4 and word is 5, a header; in "no header: here" the colon is
        // at 9 and word is 2, none.
        size_t word = strcspn(line, " \t\r\n\v\f");
        const char* colon = strchr(line, ':');
        header = colon && static_cast<size_t>(colon - line) < word;
    }
    fclose(f);
    return header ? 1 : 0;
}

long long disk_free_kb_or_fail(const char* path) {
    long long bytes = rtl_disk_free_bytes(path);
    return bytes < 0 ? -1 : bytes / 1024;
}

long long disk_free_kb(const char* path) {
    long long kb = disk_free_kb_or_fail(path);
    // An unknown amount reads as plenty of room, not as a full disk; callers that must notice the
    // failure use disk_free_kb_or_fail.
    return kb < 0 ? 5000000 : kb;
}

int stat_probe(const char* path) {
    file_exists(path);
    return 0;
}

int file_copy_binary(const char* source, const char* target, char* error) {
    FILE* in = rtl_fopen(source, "rb");
    if (!in) {
        if (error)
            safe_snprintf(error, 400, "copy %.100s %.100s failed %.100s", source, target,
                          strerror(errno));
        return 0;
    }
    FILE* out = rtl_fopen(target, "wb");
    bool ok = out != nullptr;
    char piece[10000];
    size_t n;
    // ok is tested first, so nothing is read or written if the target did not open. A short write
    // ends the loop.
    while (ok && (n = fread(piece, 1, sizeof piece, in)) > 0)
        ok = fwrite(piece, 1, n, out) == n;
    // fclose writes out what is still buffered, so a full disk may show up here first; its failure
    // makes the whole copy fail.
    if (out && fclose(out) != 0) ok = false;
    // errno is saved before fclose(in), which may change it.
    int reason = errno;
    fclose(in);
    if (!ok && error)
        safe_snprintf(error, 400, "copy %.100s %.100s failed fout %.100s", source, target,
                      strerror(reason));
    return ok ? 1 : 0;
}

int file_copy_tail(const char* source, const char* target, int n, int keep) {
    FILE* in = rtl_fopen(source, "rb");
    if (!in) {
        if (lib_print_hook()) lib_print_hook()("Cound not open (%s) %s\n", source, strerror(errno));
        return 0;
    }
    // The source is already open at this point, so a missing source leaves an existing target
    // untouched.
    if (!keep) rtl_unlink(target);
    FILE* out = rtl_fopen(target, "ab");
    if (!out) {
        if (lib_print_hook()) lib_print_hook()("Cound not open (%s) %s\n", target, strerror(errno));
        fclose(in);
        return 0;
    }
    // With n larger than the file, start becomes 0 and the whole file is copied from its first
    // byte.
    long long start = file_size_fp(in) - n;
    if (start < 0) start = 0;
    char piece[1000];
    if (start > 0) {
        fseek(in, static_cast<long>(start), SEEK_SET);
        // Reads away the rest of the line that start falls into. With 18 bytes
        // "line1\nline2\nline3\n" and n = 8, start is 10, "2\n" is dropped and the copy begins at
        // "line3". A line that begins exactly at start is dropped too.
        if (!fgets(piece, 999, in)) piece[0] = 0;
    }
    long long copied = 0;
    size_t got;
    // From start to the old end there are at most n bytes; the bound ends the loop when the source
    // keeps growing during the copy. 2LL keeps the product from overflowing int.
    while (copied <= 2LL * n && (got = fread(piece, 1, 999, in)) > 0) {
        fwrite(piece, 1, got, out);
        copied += static_cast<long long>(got);
    }
    fclose(out);
    fclose(in);
    return 1;
}

int file_read_all(const char* path, char** buffer, long long* length) {
    if (!path || !buffer || !length) return 0;
    rtl_stat_t st;
    if (!stat_ok(path, st)) return 0;
    FILE* f = rtl_fopen(path, "rb");
    if (!f) return 0;
    auto* data = static_cast<char*>(lib_calloc(static_cast<size_t>(st.size) + 1, 1));
    // The read must give exactly the size examined before, so a file that shrank in between is a
    // failure. *buffer and *length are set on success alone, and the caller then owns the buffer.
    bool ok =
        data && fread(data, 1, static_cast<size_t>(st.size), f) == static_cast<size_t>(st.size);
    fclose(f);
    if (!ok) {
        lib_free(data);
        return 0;
    }
    *buffer = data;
    *length = st.size;
    return 1;
}

int file_equal(const char* a, const char* b) {
    return compare_files(a, b, "rb", [](FILE* fa, FILE* fb) {
        char pa[999], pb[999];
        for (;;) {
            size_t na = fread(pa, 1, sizeof pa, fa);
            size_t nb = fread(pb, 1, sizeof pb, fb);
            // fread comes back short at the end of the file, so unequal counts mean unequal
            // lengths; memcmp runs with equal counts only. Two empty reads mean both files ended
            // together.
            if (na != nb || memcmp(pa, pb, na) != 0) return false;
            if (na == 0) return true;
        }
    });
}

int file_equal_text(const char* a, const char* b) {
    return compare_files(a, b, "r", [](FILE* fa, FILE* fb) {
        char la[1000], lb[1000];
        for (;;) {
            bool more_a = next_line(fa, la, sizeof la);
            bool more_b = next_line(fb, lb, sizeof lb);
            if (!more_a && !more_b) return true;
            // The line just read from b is already in lb, so it must be empty as well as
            // everything after it. The next line is the same test with the files exchanged.
            if (!more_a) return !*lb && only_empty_lines_left(fb, lb, sizeof lb);
            if (!more_b) return !*la && only_empty_lines_left(fa, la, sizeof la);
            if (strcmp(la, lb) != 0) return false;
        }
    });
}

int file_read_line(FILE* f, char* buffer, int size) {
    if (!f || size < 2) return 0;
    // *buffer is tested before the line end is cut, so an empty line still gives 1 and is not
    // taken for the end. With size 2, fgets has room for the terminator alone and the result is 0.
    if (!fgets(buffer, size - 1, f) || !*buffer) return 0;
    chop_line(buffer);
    return 1;
}

int file_replace(const char* target, const char* new_file, char* error, int size) {
    if (path_is_dir(target)) {
        if (error)
            safe_snprintf(error, size, "Failed to remove (%s): %s", target, strerror(EACCES));
        return 0;
    }
    if (rtl_rename_replace(new_file, target) != 0) {
        if (error)
            safe_snprintf(error, size, "Failed to rename (%s)->(%s): %s", new_file, target,
                          strerror(errno));
        return 0;
    }
    return 1;
}

int file_remove_retry(const char* path) {
    // The first try costs no wait, and a file that is already gone counts as removed.
    if (rtl_unlink(path) == 0 || !file_exists(path)) return 0;
    time_t start = time(nullptr);
    while (time(nullptr) - start <= 4) {
        pause_briefly();
        if (rtl_unlink(path) == 0 || !file_exists(path)) return 0;
    }
    return 1;
}

int file_rename_retry(const char* from, const char* to) {
    int result = rtl_rename(from, to);
    if (result == 0) return 0;
    // Waiting cannot bring back a missing source, so that case returns at once; other failures are
    // tried again.
    if (!file_exists(from)) return 1;
    time_t start = time(nullptr);
    // In whole seconds this is the same span as the <= 4 in file_remove_retry.
    while (time(nullptr) - start < 5) {
        pause_briefly();
        result = rtl_rename(from, to);
        if (result == 0) return 0;
    }
    return result;
}

int file_create_empty(const char* path) {
    FILE* f = rtl_fopen(path, "wb");
    if (!f) return 0;
    fclose(f);
    return 1;
}

int file_touch_x(const char* path) {
    if (FILE* f = rtl_fopen(path, "wb")) {
        fputc('x', f);
        fclose(f);
    }
    // The result tells of existence, not of the write: an existing file that cannot be opened for
    // writing also gives 1.
    return file_exists(path);
}

FILE* file_open_mkdir(const char* path, const char* mode, int dir_mode) {
    FILE* f = rtl_fopen(path, mode);
    // Creating folders can cure ENOENT alone, so other failures go straight back. Reading a
    // missing file ends up here too: its folders are created and the second open still fails.
    if (f || errno != ENOENT) return f;
    dir_create_parents(path, dir_mode);
    return rtl_fopen(path, mode);
}

FILE* file_open_noinherit(const char* path, const char* mode) {
    if (!mode || (mode[0] != 'r' && mode[0] != 'w' && mode[0] != 'a')) return nullptr;
    // Builds the mode for rtl_fopen anew: "wbcq" becomes "wb", and "r+b+t" becomes "r+b". Repeated
    // '+', 'b' or 't' are passed over, while a second 'c' or 'n' ends the scan like an unknown
    // letter.
    std::string clean(1, mode[0]);
    bool plus = false, kind = false, c = false, n = false;
    for (const char* p = mode + 1; *p; ++p) {
        if (*p == '+') {
            if (!plus) clean += '+';
            plus = true;
        } else if (*p == 'b' || *p == 't') {
            if (!kind) clean += *p;
            kind = true;
        } else if (*p == 'c' && !c) {
            c = true;
        } else if (*p == 'n' && !n) {
            n = true;
        } else {
            break;
        }
    }
    return rtl_fopen(path, clean.c_str());
}

int file_close(FILE* f) {
    return f ? fclose(f) : 0;
}

int file_chmod(const char* path, unsigned mode) {
    return rtl_chmod(path, mode & 0777);
}

char* mode_text(unsigned mode, int is_dir, int is_link, char* out) {
    out[0] = is_link ? 'l' : is_dir ? 'd' : '-';
    static const char letters[] = "rwxrwxrwx";
    for (int i = 0; i < 9; ++i)
        out[1 + i] = mode & (0400u >> i) ? letters[i] : '-';
    // These bits replace the third place of their group whether x is set or not: 02000 alone gives
    // "------s---".
    if (mode & 04000) out[3] = 's';
    if (mode & 02000) out[6] = 's';
    if (mode & 01000) out[9] = 't';
    out[10] = 0;
    return out;
}

int dir_create(const char* path) {
    if (rtl_mkdir(path) == 0) return 0;
    // Kept because path_is_dir examines the path and may change errno before the reason is
    // printed.
    int reason = errno;
    if (reason == EACCES && path_is_dir(path)) return 0;
    if (lib_print_hook())
        lib_print_hook()("Failed to create dir '%s', %s\n", path, strerror(reason));
    return -1;
}

int dir_create_path(const char* path, int) {
    return create_along(path, true);
}

int dir_create_parents(const char* path, int) {
    return create_along(path, false);
}

char* dir_current(char* buffer) {
    // buffer must have 100 bytes. If the folder cannot be had it becomes empty, which a caller who
    // wants to return there later must check.
    if (!rtl_getcwd(buffer, 100)) buffer[0] = 0;
    return buffer;
}

int dir_change(const char* path) {
    return rtl_chdir(path);
}
