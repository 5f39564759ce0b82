// The wildcard folder listing over the run-time library's folder search. Not traced: a part of
// the diagnostics and start-up machinery, and it traces nothing of its own.
#include "runtime/wildlist.h"

#include "baselib/bounded.h"
#include "platform/rtl/findfile.h"
#include "runtime/log.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kPathRoom = 499;

} // namespace

int wild_scan(const char* pattern, char** list, int maximum, unsigned int* total) {
    *total = 0;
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
    do {
        if (std::strcmp(entry.name, ".") == 0 || std::strcmp(entry.name, "..") == 0) continue;
        if (count >= maximum) break;
        char path[kPathRoom + 1];
        ncpy(path, folder, kPathRoom);
        const int used = static_cast<int>(std::strlen(path));
        ncpy(path + used, entry.name, kPathRoom - used);
        const std::size_t length = std::strlen(path) + 1;
        char* copy = static_cast<char*>(std::malloc(length));
        if (!copy) break;
        std::memcpy(copy, path, length);
        list[count++] = copy;
        *total += entry.size;
    } while (rtl_findnext(search, &entry) == 0);
    rtl_findclose(search);
    return count;
}
