// Directory listings and wildcard expansion (see dirlist.h) over the run-time layer's folder
// searches.
#include "baselib/dirlist.h"

#include "baselib/alloc.h"
#include "baselib/bounded.h"
#include "baselib/files.h"
#include "baselib/paths.h"
#include "baselib/timetext.h"
#include "baselib/tokens.h"
#include "platform/rtl/files.h"
#include "platform/rtl/findfile.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

// Allocated by dir_open once a search has matched, and released together with that search by
// dir_close.
struct dir_handle {
    std::intptr_t search;
};

namespace {

constexpr int kStatSlots = 30000;
// Each level of Run holds about 4,000 bytes of paths and an entry on the stack, so this limit
// bounds the stack used as well as the descent.
constexpr int kMaxDepth = 40;

struct ListingStat {
    const char* file;
    long long ms;
    int count;
};
// Indexed directly by the caller's source line. It starts zeroed, and a count of 0 marks a line
// that never opened a listing.
ListingStat stats[kStatSlots];

void Fill(dir_entry* entry, const rtl_finddata_t& found) {
    // Also resets level and next, so a fresh record belongs to no list until Add links its copy.
    std::memset(entry, 0, sizeof *entry);
    entry->is_dir = (found.attrib & RTL_A_SUBDIR) ? 1 : 0;
    // The condition covers both tests: a folder or a hidden entry gives 0, anything else 1.
    entry->is_file = entry->is_dir || (found.attrib & RTL_A_HIDDEN) ? 0 : 1;
    entry->size = found.size;
    ncpy(entry->name, found.name, sizeof entry->name - 1);
    entry->created = found.time_create;
    entry->accessed = found.time_access;
    entry->modified = found.time_write;
}

bool HasStar(const char* text) {
    return std::strchr(text, '*') != nullptr;
}

// What a scan matches: a component of the pattern, or the content of a folder (of a matched
// folder, or the one folder of wild_open_dir), which is never the component of a pattern.
enum class Kind { Component, Content };

// The scans of one expansion.
struct Scan {
    // Scan owns none of these. The components point into the caller's pattern copy, which must
    // outlive Run; a content scan never reads them, so wild_open_dir passes null and 0.
    wild_handle* w;
    char** components;
    int count;

    void Add(const dir_entry& found, const char* base, int level) {
        // The list needs its own copy because Run reuses one record for all matches; wild_close
        // frees it.
        auto* copy = static_cast<dir_entry*>(lib_malloc(sizeof(dir_entry)));
        if (!copy) lib_abort(__FILE__, __LINE__);
        *copy = found;
        char joined[1002];
        path_join_slash(joined, base, found.name);
        ncpy(copy->name, joined, sizeof copy->name - 1);
        copy->level = level;
        // Pushing at the front leaves the list unordered until Finish sorts it.
        copy->next = w->first;
        w->first = copy;
    }

    // Matches comp in the folder base; index is the place of a Component in the pattern.
    void Run(const char* base, const char* comp, int index, Kind kind, int level, int depth) {
        bool last = kind == Kind::Content || index == count - 1;
        bool star = HasStar(comp);
        char path[1002];
        path_join_slash(path, base, comp);
        if (!star && !last) {
            Run(path, components[index + 1], index + 1, Kind::Component, 0, depth);
            return;
        }
        // Asked before the listing is opened, so a refusal leaves nothing to close. Content scans
        // use "*" and are asked about as well.
        if (w->folder_callback && star && !w->folder_callback(w->user, base)) return;
        char names_base[1002];
        ncpy(names_base, base, sizeof names_base - 1);
        bool folder = path_is_dir(path);
        // dir_open lists the content of a path that is a folder, so the names found belong below
        // path and not below base.
        if (!star && folder) ncpy(names_base, path, sizeof names_base - 1);
        // Handing over to a content scan gives the folder's entries level 1; listed by the loop
        // below they would get level 0.
        if (!w->recursive && last && folder && kind == Kind::Component) {
            Run(path, "*", index, Kind::Content, 1, depth + 1);
            return;
        }
        dir_handle* listing = nullptr;
        dir_entry found;
        // Opening already delivers the first match, hence the loop that tests at its end.
        if (!dir_open(&listing, path, &found, __FILE__, __LINE__)) return;
        do {
            // In this loop continue still runs dir_next. Without the skip, "." and ".." would lead
            // back into the same folder or its parent.
            if (dir_is_dots(&found)) continue;
            char inner[1002];
            path_join_slash(inner, names_base, found.name);
            // Here a middle wildcard only leads on to the next component and its matches are not
            // added. With recursion it falls through instead: the matches and everything below
            // them are taken, and later components are not applied.
            if (!last && !w->recursive) {
                if (found.is_dir)
                    Run(inner, components[index + 1], index + 1, Kind::Component, 0, depth + 1);
                continue;
            }
            // Without recursion only the matches of the last component are looked into.
            bool descend = w->recursive ? depth < kMaxDepth : kind == Kind::Component;
            // This listing stays open during the descent, so one search per level is open at a
            // time. The folder itself is added afterwards with its own level.
            if (found.is_dir && descend) Run(inner, "*", index, Kind::Content, 1, depth + 1);
            Add(found, names_base, level);
        } while (dir_next(listing, &found, __FILE__, __LINE__));
        dir_close(&listing);
    }
};

int CompareNames(const void* a, const void* b) {
    // qsort passes pointers to the array's elements, which are pointers themselves, hence the
    // double step.
    return std::strcmp((*static_cast<dir_entry* const*>(a))->name,
                       (*static_cast<dir_entry* const*>(b))->name);
}

// Sorts the list by name, puts the cursor on its first entry and hands that out; frees the
// expansion when it is empty.
int Finish(wild_handle** place, dir_entry* entry) {
    wild_handle* w = *place;
    int n = 0;
    for (dir_entry* e = w->first; e; e = e->next)
        ++n;
    // Closing here sets *place back to null, so a caller that gets 0 has nothing to free.
    if (n == 0) {
        wild_close(place);
        std::memset(entry, 0, sizeof *entry);
        return 0;
    }
    // Pointers are sorted rather than the records of over 1,000 bytes; the entries stay where they
    // are and are relinked.
    auto** order = static_cast<dir_entry**>(lib_malloc(n * sizeof(dir_entry*)));
    if (!order) lib_abort(__FILE__, __LINE__);
    int i = 0;
    for (dir_entry* e = w->first; e; e = e->next)
        order[i++] = e;
    std::qsort(order, n, sizeof *order, CompareNames);
    // Every link is rewritten, the last one to null, because the links from Add's order would
    // otherwise form loops.
    for (i = 0; i < n; ++i)
        order[i]->next = i + 1 < n ? order[i + 1] : nullptr;
    w->first = order[0];
    lib_free(order);
    return wild_rewind(w, entry);
}

wild_handle* NewExpansion(wild_handle** place, int recursive, wild_folder_fn callback, void* user) {
    // A caller must set its pointer to null before the first use; overwriting a live expansion
    // would lose its entries.
    if (*place) lib_abort(__FILE__, __LINE__);
    auto* w = static_cast<wild_handle*>(lib_calloc(1, sizeof(wild_handle)));
    if (!w) lib_abort(__FILE__, __LINE__);
    w->recursive = recursive;
    w->folder_callback = callback;
    w->user = user;
    *place = w;
    return w;
}

} // namespace

int dir_open(dir_handle** handle, const char* path, dir_entry* entry, const char* file, int line) {
    long long started = ms_clock();
    *handle = nullptr;
    std::memset(entry, 0, sizeof *entry);
    char pattern[204];
    // A cut path names another folder (cut back to a parent's path it lists the parent), so a
    // path that does not fit is not listed.
    if (std::strlen(path) > 200) {
        if (lib_print_hook())
            lib_print_hook()("Not listed: the path is longer than 200 bytes: %.200s...\n", path);
        return 0;
    }
    ncpy(pattern, path, 200);
    int n = static_cast<int>(std::strlen(pattern));
    if ((n == 2 && pattern[1] == ':') || path_is_dir(pattern)) {
        bool ends_in_separator = n > 0 && (pattern[n - 1] == '/' || pattern[n - 1] == '\\');
        std::strcat(pattern, ends_in_separator ? "*" : "/*");
    }
    rtl_finddata_t found;
    std::intptr_t search = rtl_findfirst(pattern, &found);
    long long spent = ms_clock() - started;
    // Done before the result is tested, so openings without a match count too. The time covers the
    // opening only, not the later dir_next calls.
    if (line >= 0 && line < kStatSlots) {
        stats[line].file = file;
        // Guards the sum against a clock that was set back in between.
        stats[line].ms += spent > 0 ? spent : 0;
        ++stats[line].count;
    }
    if (search == -1) return 0;
    auto* h = static_cast<dir_handle*>(lib_malloc(sizeof(dir_handle)));
    if (!h) lib_abort(__FILE__, __LINE__);
    h->search = search;
    *handle = h;
    Fill(entry, found);
    return 1;
}

int dir_next(dir_handle* handle, dir_entry* entry, const char*, int) {
    rtl_finddata_t found;
    // A null handle counts as the end, so calling this after dir_close is allowed.
    if (!handle || rtl_findnext(handle->search, &found) != 0) {
        std::memset(entry, 0, sizeof *entry);
        return 0;
    }
    Fill(entry, found);
    return 1;
}

int dir_close(dir_handle** handle) {
    if (*handle) {
        rtl_findclose((*handle)->search);
        lib_free(*handle);
        *handle = nullptr;
    }
    return 1;
}

int dir_is_dots(const dir_entry* entry) {
    const char* name = entry->name;
    return name[0] == 0 || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

int dir_stats_write() {
    FILE* out = rtl_fopen("wild.stats", "w");
    if (!out) return 0;
    for (int line = 0; line < kStatSlots; ++line) {
        const ListingStat& s = stats[line];
        if (s.count > 0)
            std::fprintf(out, "%8d %8d %s:%d\n", static_cast<int>(s.ms), s.count,
                         s.file ? s.file : "", line);
    }
    std::fclose(out);
    return 1;
}

int wild_open(wild_handle** place, const char* pattern, int recursive,
              wild_folder_fn folder_callback, void* user, dir_entry* entry) {
    wild_handle* w = NewExpansion(place, recursive, folder_callback, user);
    char copy[1000];
    // The splitting works on a copy that only has to last until Run returns, as the entries hold
    // their own paths.
    ncpy(copy, pattern, 999);
    char* parts[100];
    int n = split_at_char(copy, parts, '/', 99);
    char root[] = "/";
    char** components = parts;
    if (n >= 2 && parts[0][0] == 0) {
        // "/a/b": the root goes with the first named component, as "/a"; "/" alone is "/".
        if (n == 2 && parts[1][0] == 0) {
            parts[1] = root;
        } else {
            // "/a/b" splits into "", "a" and "b". The byte before "a" held the separator, so
            // restoring it and stepping back gives "/a"; the empty part is then dropped, leaving
            // "/a" and "b".
            parts[1][-1] = '/';
            parts[1] = parts[1] - 1;
        }
        components = parts + 1;
        --n;
    }
    if (n > 0) {
        Scan scan{w, components, n};
        scan.Run("", components[0], 0, Kind::Component, 0, 0);
    }
    return Finish(place, entry);
}

int wild_open_dir(wild_handle** place, const char* path, int recursive, dir_entry* entry) {
    wild_handle* w = NewExpansion(place, recursive, nullptr, nullptr);
    char folder[1000], name[1000];
    if (path_is_dir(path)) {
        ncpy(folder, path, 999);
        ncpy(name, "*", 999);
    } else {
        path_split(path, folder, name);
    }
    // The folder's own entries get level 0; those that recursion finds in its sub-folders get
    // level 1.
    Scan scan{w, nullptr, 0};
    scan.Run(folder, name, 0, Kind::Content, 0, 0);
    return Finish(place, entry);
}

int wild_next(wild_handle* handle, dir_entry* entry) {
    // Reaching the end clears the cursor, so further calls keep giving 0 until wild_rewind.
    if (!handle || !handle->cursor || !handle->cursor->next) {
        if (handle) handle->cursor = nullptr;
        std::memset(entry, 0, sizeof *entry);
        return 0;
    }
    handle->cursor = handle->cursor->next;
    *entry = *handle->cursor;
    return 1;
}

int wild_rewind(wild_handle* handle, dir_entry* entry) {
    if (!handle || !handle->first) {
        std::memset(entry, 0, sizeof *entry);
        return 0;
    }
    handle->cursor = handle->first;
    *entry = *handle->cursor;
    return 1;
}

int wild_close(wild_handle** place) {
    if (wild_handle* w = *place) {
        while (dir_entry* e = w->first) {
            // The link has to be taken before its entry is freed.
            w->first = e->next;
            lib_free(e);
        }
        lib_free(w);
        *place = nullptr;
    }
    return 1;
}

long long wild_sum_kb(const dir_entry* first, const char* folder) {
    long long total = 0;
    for (const dir_entry* e = first; e; e = e->next) {
        if (!e->is_file || e->level != 1) continue;
        const char* cut = std::strrchr(e->name, '/');
        const char* back = std::strrchr(e->name, '\\');
        // The later of the two separators counts. "mail/in/a.txt" is cut at 7, so it matches the
        // folder "mail/in" but neither "mail" nor "mail/i".
        if (back && (!cut || back > cut)) cut = back;
        size_t n = cut ? static_cast<size_t>(cut - e->name) : 0;
        if (std::strlen(folder) == n && std::strncmp(e->name, folder, n) == 0) total += e->size;
    }
    // Divided once at the end, so two files of 600 bytes give 1 rather than 0.
    return total / 1000;
}
