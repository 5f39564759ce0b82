// horolink: the eleven exported time and folder-listing functions, each a thin wrapper over the
// system's own call. The library keeps no state beyond the per-thread conversion record and
// the table of open searches.
#define HOROLINK_BUILD
#include "horolink/horolink.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

thread_local hl_tm conversion_record;

std::string native_path(const char* path) {
    std::string out(path);
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

bool fits(time_t t) {
    return t >= 0 && t <= INT32_MAX;
}

void to_system(const hl_tm& in, tm& out) {
    memset(&out, 0, sizeof out);
    out.tm_sec = in.tm_sec;
    out.tm_min = in.tm_min;
    out.tm_hour = in.tm_hour;
    out.tm_mday = in.tm_mday;
    out.tm_mon = in.tm_mon;
    out.tm_year = in.tm_year;
    out.tm_wday = in.tm_wday;
    out.tm_yday = in.tm_yday;
    out.tm_isdst = in.tm_isdst;
}

hl_tm* from_system(const tm& in, hl_tm& out) {
    out.tm_sec = in.tm_sec;
    out.tm_min = in.tm_min;
    out.tm_hour = in.tm_hour;
    out.tm_mday = in.tm_mday;
    out.tm_mon = in.tm_mon;
    out.tm_year = in.tm_year;
    out.tm_wday = in.tm_wday;
    out.tm_yday = in.tm_yday;
    out.tm_isdst = in.tm_isdst;
    return &out;
}

// A file time as a time value: -1 where there is none or it does not fit.
int32_t entry_time(time_t t) {
    return t > 0 && t <= INT32_MAX ? static_cast<int32_t>(t) : -1;
}

// The status of one entry of the open folder, looked up by its name in the folder itself: the
// entry itself first, which is all but a link needs, then for a link the entry it names, or
// the link itself when that is missing. The birth time is asked for too, where the file
// system records one. *kind is what the entry is itself (HL_ENTRY_*).
bool entry_status(DIR* dir, const char* name, struct statx& sx, uint32_t* kind) {
    const unsigned want = STATX_BASIC_STATS | STATX_BTIME;
    if (statx(dirfd(dir), name, AT_SYMLINK_NOFOLLOW, want, &sx) != 0) return false;
    const mode_t type = sx.stx_mode & S_IFMT;
    *kind = type == S_IFREG   ? HL_ENTRY_FILE
            : type == S_IFDIR ? HL_ENTRY_FOLDER
            : type == S_IFLNK ? HL_ENTRY_LINK
                              : HL_ENTRY_SPECIAL;
    if (*kind == HL_ENTRY_LINK) {
        struct statx target;
        if (statx(dirfd(dir), name, 0, want, &target) == 0) sx = target;
    }
    return true;
}

char fold(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// '*' and '?' against a whole name, letters folded.
bool wild_match(const char* pattern, const char* name) {
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name) {
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern == '?' || (*pattern && fold(*pattern) == fold(*name))) {
            ++pattern;
            ++name;
        } else if (star) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*')
        ++pattern;
    return *pattern == '\0';
}

// The listing's rule of the API these wrappers serve: "name.*" matches "name" too, so "*.*" matches
// every name.
bool name_matches(const std::string& pattern, const char* name) {
    if (wild_match(pattern.c_str(), name)) return true;
    size_t n = pattern.size();
    return n >= 2 && pattern.compare(n - 2, 2, ".*") == 0 &&
           wild_match(pattern.substr(0, n - 2).c_str(), name);
}

struct Search {
    DIR* dir = nullptr;
    std::string folder; // ends in '/', or empty for the current folder
    std::string pattern;
    ~Search() {
        if (dir) closedir(dir);
    }
};

std::mutex searches_lock;
std::map<int32_t, std::unique_ptr<Search>> searches;
int32_t last_handle = 0;

// Reads on to the next matching entry and fills *data, and what the entry is itself and its
// whole size into *kind and *size; false at the end of the folder.
bool next_entry(Search& search, hl_finddata* data, uint32_t* kind, int64_t* size) {
    while (dirent* entry = readdir(search.dir)) {
        const char* name = entry->d_name;
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
        if (strlen(name) >= sizeof data->name || !name_matches(search.pattern, name)) continue;
        struct statx sx;
        if (!entry_status(search.dir, name, sx, kind)) continue;
        uint32_t attrib = 0;
        if (S_ISDIR(sx.stx_mode)) attrib |= HL_ATTRIB_SUBDIR;
        if (!(sx.stx_mode & S_IWUSR)) attrib |= HL_ATTRIB_READONLY;
        if (name[0] == '.') attrib |= HL_ATTRIB_HIDDEN;
        data->attrib = attrib;
        // Birth time where the file system records one, else the time of the last status
        // change.
        data->time_create =
            entry_time((sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : sx.stx_ctime.tv_sec);
        data->time_access = entry_time(sx.stx_atime.tv_sec);
        data->time_write = entry_time(sx.stx_mtime.tv_sec);
        data->size = static_cast<uint32_t>(sx.stx_size);
        *size = static_cast<int64_t>(sx.stx_size);
        const size_t length = strlen(name);
        memcpy(data->name, name, length);
        memset(data->name + length, 0, sizeof data->name - length);
        return true;
    }
    return false;
}

int32_t new_handle() {
    do {
        last_handle = last_handle == INT32_MAX ? 1 : last_handle + 1;
    } while (searches.count(last_handle));
    return last_handle;
}

int32_t fail(int code) {
    errno = code;
    return -1;
}

} // namespace

hl_tm* hl_localtime(const int32_t* t) {
    if (!t || *t < 0) return nullptr;
    tzset();
    time_t value = *t;
    tm sys;
    if (!localtime_r(&value, &sys)) return nullptr;
    return from_system(sys, conversion_record);
}

hl_tm* hl_gmtime(const int32_t* t) {
    if (!t || *t < 0) return nullptr;
    time_t value = *t;
    tm sys;
    if (!gmtime_r(&value, &sys)) return nullptr;
    return from_system(sys, conversion_record);
}

int32_t hl_mktime(hl_tm* fields) {
    if (!fields) return -1;
    tm sys;
    to_system(*fields, sys);
    time_t t = mktime(&sys);
    if (!fits(t)) return -1;
    from_system(sys, *fields);
    return static_cast<int32_t>(t);
}

int32_t hl_time(int32_t* t) {
    int32_t now = static_cast<int32_t>(time(nullptr));
    if (t) *t = now;
    return now;
}

int32_t hl_mtime(const char* path) {
    struct stat st;
    if (!path || stat(native_path(path).c_str(), &st) != 0) return 0;
    return static_cast<int32_t>(st.st_mtime);
}

int32_t hl_set_mtime(const char* path, int32_t t) {
    if (!path) return -1;
    std::string native = native_path(path);
    struct stat st;
    if (stat(native.c_str(), &st) != 0 || S_ISDIR(st.st_mode) || !(st.st_mode & S_IWUSR)) return -1;
    int fd = open(native.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    timespec times[2] = {{t, 0}, {t, 0}};
    int rc = futimens(fd, times);
    close(fd);
    return rc == 0 ? 0 : -1;
}

namespace {

// The work of both kinds of listing call: the short record into *data, and the rest into
// *kind and *size.
int32_t find_first(const char* pattern, hl_finddata* data, uint32_t* kind, int64_t* size) {
    if (!pattern || !data) return fail(EINVAL);
    try {
        auto search = std::make_unique<Search>();
        std::string native = native_path(pattern);
        size_t cut = native.rfind('/');
        if (cut != std::string::npos) {
            search->folder = native.substr(0, cut + 1);
            search->pattern = native.substr(cut + 1);
        } else {
            search->pattern = native;
        }
        if (search->pattern.empty()) return fail(ENOENT);
        search->dir = opendir(search->folder.empty() ? "." : search->folder.c_str());
        if (!search->dir) {
            int code = errno;
            return fail(code == ENOENT || code == ENOTDIR ? ENOENT
                        : code == ENOMEM                  ? ENOMEM
                                                          : EINVAL);
        }
        if (!next_entry(*search, data, kind, size)) return fail(ENOENT);
        std::lock_guard<std::mutex> hold(searches_lock);
        int32_t handle = new_handle();
        searches[handle] = std::move(search);
        return handle;
    } catch (const std::bad_alloc&) {
        return fail(ENOMEM);
    }
}

int32_t find_next(int32_t handle, hl_finddata* data, uint32_t* kind, int64_t* size) {
    if (!data) return fail(EINVAL);
    try {
        std::lock_guard<std::mutex> hold(searches_lock);
        auto found = searches.find(handle);
        if (found == searches.end()) return fail(EINVAL);
        return next_entry(*found->second, data, kind, size) ? 0 : fail(ENOENT);
    } catch (const std::bad_alloc&) {
        return fail(ENOMEM);
    }
}

} // namespace

int32_t hl_findfirst(const char* pattern, hl_finddata* data) {
    uint32_t kind;
    int64_t size;
    return find_first(pattern, data, &kind, &size);
}

int32_t hl_findnext(int32_t handle, hl_finddata* data) {
    uint32_t kind;
    int64_t size;
    return find_next(handle, data, &kind, &size);
}

int32_t hl_findfirst_whole(const char* pattern, hl_finddata_whole* data) {
    if (!data) return fail(EINVAL);
    data->reserved = 0;
    return find_first(pattern, &data->entry, &data->kind, &data->size);
}

int32_t hl_findnext_whole(int32_t handle, hl_finddata_whole* data) {
    if (!data) return fail(EINVAL);
    data->reserved = 0;
    return find_next(handle, &data->entry, &data->kind, &data->size);
}

int32_t hl_findclose(int32_t handle) {
    std::lock_guard<std::mutex> hold(searches_lock);
    if (searches.erase(handle) == 0) return fail(EINVAL);
    return 0;
}
