// The wildcard folder listing over the run-time library's folder search. Not traced: a part of
// the diagnostics and start-up machinery, and it traces nothing of its own.
#include "runtime/wildlist.h"

#include "baselib/alloc.h"
#include "baselib/bounded.h"
#include "platform/rtl/findfile.h"
#include "runtime/log.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kPathRoom = 499;

} // namespace

int wild_scan(const char* pattern, char** list, int maximum, unsigned int* total, bool* complete) {
    *total = 0;
    if (complete) *complete = true;
    // A cut pattern would list another folder (a pattern cut back to its folder's own path
    // lists that folder as an entry of its parent), so one that does not fit is not listed.
    if (std::strlen(pattern) > static_cast<std::size_t>(kPathRoom)) {
        emsg("Not listed: the pattern is longer than %d characters: %.*s...", kPathRoom, kPathRoom,
             pattern);
        if (complete) *complete = false;
        return 0;
    }
    char wild[kPathRoom + 1];
    ncpy(wild, pattern, kPathRoom);
    char folder[kPathRoom + 1];
    ncpy(folder, wild, kPathRoom);
    char* last = nullptr;
    for (char* p = folder; *p; ++p)
        if (*p == '/' || *p == '\\') last = p;
    if (last)
        last[1] = 0;
    else
        folder[0] = 0;
    dmsg("Scan wild=(%s) add=(%s) \n", wild, folder);

    int count = 0;
    rtl_finddata_t entry;
    const std::intptr_t search = rtl_findfirst(wild, &entry);
    if (search == -1) return 0;
    const std::size_t folder_length = std::strlen(folder);
    do {
        if (std::strcmp(entry.name, ".") == 0 || std::strcmp(entry.name, "..") == 0) continue;
        if (count >= maximum) {
            emsg("Listing of %s stopped at %d entries", wild, maximum);
            if (complete) *complete = false;
            break;
        }
        const std::size_t length = folder_length + std::strlen(entry.name);
        if (length > static_cast<std::size_t>(kPathRoom)) {
            // A cut path names another file or none: it is left out, never handed on.
            emsg("Not listed: the path is longer than %d characters: %s%s", kPathRoom, folder,
                 entry.name);
            if (complete) *complete = false;
            continue;
        }
        char* copy = static_cast<char*>(lib_malloc(length + 1));
        if (!copy) {
            if (complete) *complete = false;
            break;
        }
        std::memcpy(copy, folder, folder_length);
        std::memcpy(copy + folder_length, entry.name, length - folder_length + 1);
        list[count++] = copy;
        *total += entry.size;
    } while (rtl_findnext(search, &entry) == 0);
    rtl_findclose(search);
    return count;
}
