// Folder searches with the API's wildcard rules (see findfile.h): the folder
// is read once with readdir, the names that match are kept with their status in a search
// record, and the handle is a number that looks the record up.
#include "platform/rtl/findfile.h"

#include "platform/rtl/confined.h"
#include "platform/rtl/paths.h"

#include <QChar>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Appends a name as case-folded code points to out. A byte that does not start a valid UTF-8
// sequence stands for itself, above the Unicode range, so it only matches the same byte.
void AppendFolded(const char* text, std::u32string& out) {
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    while (*s) {
        char32_t c = *s;
        // ASCII folds to itself with the capitals lowered.
        if (c < 0x80) {
            out.push_back(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
            ++s;
            continue;
        }
        int extra = c >= 0xF0 && c < 0xF8 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 ? 1 : 0;
        if (extra == 0) {
            out.push_back(0x110000 + c);
            ++s;
            continue;
        }
        c &= extra == 3 ? 0x07 : extra == 2 ? 0x0F : extra == 1 ? 0x1F : 0x7F;
        int i = 1;
        for (; i <= extra; ++i) {
            if ((s[i] & 0xC0) != 0x80) break;
            c = (c << 6) | (s[i] & 0x3F);
        }
        if (i <= extra) {
            out.push_back(0x110000 + *s);
            ++s;
            continue;
        }
        out.push_back(QChar::toCaseFolded(c));
        s += extra + 1;
    }
}

std::u32string Folded(const char* text) {
    std::u32string out;
    AppendFolded(text, out);
    return out;
}

// '*' and '?' over folded code points, with the usual single backtracking point.
bool Matches(const std::u32string& wild, std::u32string_view name) {
    if (wild == U"*.*") return true;
    size_t w = 0, n = 0, star = std::u32string::npos, resume = 0;
    while (n < name.size()) {
        if (w < wild.size() && (wild[w] == U'?' || (wild[w] != U'*' && wild[w] == name[n]))) {
            ++w;
            ++n;
        } else if (w < wild.size() && wild[w] == U'*') {
            star = w++;
            resume = n;
        } else if (star != std::u32string::npos) {
            w = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (w < wild.size() && wild[w] == U'*')
        ++w;
    return w == wild.size();
}

std::int32_t Clamp32(long long seconds) {
    return static_cast<std::int32_t>(
        std::clamp<long long>(seconds, std::numeric_limits<std::int32_t>::min(),
                              std::numeric_limits<std::int32_t>::max()));
}

// The entry record of one name in the open folder; false when it has vanished since readdir.
// The name is looked up in the folder itself, not through the folder's whole path again.
bool Describe(int folder_fd, const char* name, rtl_finddata64_t* out) {
    struct statx st {};
    unsigned want = STATX_BASIC_STATS | STATX_BTIME;
    // The entry itself first: one status read for every entry but a link, which is then
    // described by what it points at (or by itself when that is gone).
    if (statx(folder_fd, name, AT_SYMLINK_NOFOLLOW, want, &st) != 0) return false;
    const bool link = S_ISLNK(st.stx_mode);
    if (link) {
        struct statx target {};
        if (statx(folder_fd, name, 0, want, &target) == 0) st = target;
    }
    std::memset(out, 0, sizeof *out);
    bool folder_entry = S_ISDIR(st.stx_mode);
    if (folder_entry) out->attrib |= RTL_A_SUBDIR;
    if (link) out->attrib |= RTL_A_LINK;
    if (!folder_entry && !S_ISREG(st.stx_mode) && !S_ISLNK(st.stx_mode))
        out->attrib |= RTL_A_DEVICE;
    if (name[0] == '.' && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
        out->attrib |= RTL_A_HIDDEN;
    if (!(st.stx_mode & S_IWUSR)) out->attrib |= RTL_A_RDONLY;
    out->time_write = st.stx_mtime.tv_sec;
    out->time_access = st.stx_atime.tv_sec;
    out->time_create = (st.stx_mask & STATX_BTIME) ? st.stx_btime.tv_sec : out->time_write;
    if (!folder_entry) out->size = static_cast<std::int64_t>(st.stx_size);
    std::strncpy(out->name, name, sizeof out->name - 1);
    return true;
}

// The API's record: times kept within 32 bits, sizes of 4 GiB or more as 0xFFFFFFFF.
void Narrow(const rtl_finddata64_t& from, rtl_finddata_t* to) {
    to->attrib = from.attrib;
    to->time_create = Clamp32(from.time_create);
    to->time_access = Clamp32(from.time_access);
    to->time_write = Clamp32(from.time_write);
    to->size = static_cast<std::uint32_t>(std::min<long long>(from.size, 0xFFFFFFFFll));
    std::memcpy(to->name, from.name, sizeof to->name);
}

struct Search {
    std::vector<rtl_finddata64_t> found;
    size_t next = 0;
};

std::mutex searches_lock;
std::map<std::intptr_t, Search> searches;
std::intptr_t last_handle = 0;

} // namespace

std::intptr_t rtl_findfirst64(const char* pattern, rtl_finddata64_t* data) {
    if (!pattern || !data) {
        errno = EINVAL;
        return -1;
    }
    std::string path = rtl_native_path(pattern);
    size_t cut = path.rfind('/');
    std::string folder = cut == std::string::npos ? "." : cut == 0 ? "/" : path.substr(0, cut);
    std::u32string wild = Folded(path.c_str() + (cut == std::string::npos ? 0 : cut + 1));
    Search search;
    int reason = ENOENT;
    if (!wild.empty()) {
        DIR* dir = opendir(folder.c_str());
        if (!dir) reason = errno;
        if (dir) {
            // The matching names and their folded forms are kept end to end in two buffers
            // that grow by doubling: a folder of many names costs a few allocations, not two
            // or three for each name.
            struct Kept {
                size_t folded_at, folded_size, name_at;
            };
            std::u32string folded_names;
            std::string names;
            std::vector<Kept> kept;
            while (dirent* entry = readdir(dir)) {
                const size_t at = folded_names.size();
                AppendFolded(entry->d_name, folded_names);
                const size_t size = folded_names.size() - at;
                if (!Matches(wild, std::u32string_view(folded_names).substr(at, size))) {
                    folded_names.resize(at);
                    continue;
                }
                kept.push_back(Kept{at, size, names.size()});
                names.append(entry->d_name);
                names.push_back('\0');
            }
            // In the order of the folded names; the same folded name in the order of the
            // names' bytes.
            const std::u32string_view all_folded(folded_names);
            std::sort(kept.begin(), kept.end(), [&](const Kept& a, const Kept& b) {
                const int order = all_folded.substr(a.folded_at, a.folded_size)
                                      .compare(all_folded.substr(b.folded_at, b.folded_size));
                if (order != 0) return order < 0;
                return std::strcmp(names.c_str() + a.name_at, names.c_str() + b.name_at) < 0;
            });
            search.found.reserve(kept.size());
            for (const Kept& entry : kept) {
                rtl_finddata64_t record;
                if (Describe(dirfd(dir), names.c_str() + entry.name_at, &record))
                    search.found.push_back(record);
            }
            closedir(dir);
        }
    }
    if (search.found.empty()) {
        errno = reason;
        return -1;
    }
    *data = search.found[0];
    search.next = 1;
    std::lock_guard<std::mutex> hold(searches_lock);
    // Handles count up from 1; after a wrap-around they would only skip 0 and -1.
    do {
        ++last_handle;
    } while (last_handle == 0 || last_handle == -1 || searches.count(last_handle));
    searches.emplace(last_handle, std::move(search));
    return last_handle;
}

int rtl_findnext64(std::intptr_t handle, rtl_finddata64_t* data) {
    std::lock_guard<std::mutex> hold(searches_lock);
    auto it = searches.find(handle);
    if (it == searches.end() || !data) {
        errno = EINVAL;
        return -1;
    }
    Search& search = it->second;
    if (search.next >= search.found.size()) {
        errno = ENOENT;
        return -1;
    }
    *data = search.found[search.next++];
    return 0;
}

std::intptr_t rtl_findfirst(const char* pattern, rtl_finddata_t* data) {
    if (!data) {
        errno = EINVAL;
        return -1;
    }
    rtl_finddata64_t whole;
    const std::intptr_t handle = rtl_findfirst64(pattern, &whole);
    if (handle != -1) Narrow(whole, data);
    return handle;
}

int rtl_findnext(std::intptr_t handle, rtl_finddata_t* data) {
    if (!data) {
        errno = EINVAL;
        return -1;
    }
    rtl_finddata64_t whole;
    const int result = rtl_findnext64(handle, &whole);
    if (result == 0) Narrow(whole, data);
    return result;
}

int rtl_findclose(std::intptr_t handle) {
    std::lock_guard<std::mutex> hold(searches_lock);
    if (searches.erase(handle) == 0) {
        errno = EINVAL;
        return -1;
    }
    return 0;
}
