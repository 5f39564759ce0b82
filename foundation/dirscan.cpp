// The recursive folder scan and the folder comparisons (see dirscan.h).
#include "foundation/dirscan.h"

#include "runtime/trace.h"

#include "foundation/fileops.h"
#include "foundation/format.h"
#include "foundation/paths.h"
#include "foundation/predicates.h"
#include "foundation/timebind.h"
#include "runtime/log.h"

#include <cstring>

namespace {

// The room of a listing pattern, its terminating zero included, as the system's listings take
// it: a pattern holds at most 259 bytes.
constexpr int kPatternSize = 260;

// Per-entry helpers: declared inline, so that they become statements of the scan.
inline bool IsDots(const char* name) {
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// Appends an entry at the end of the list, raising its count by one.
inline void Append(AList<DirResult>* list, const AnsiString& name, const AnsiString& path, int32_t time,
            uint32_t size, uint8_t is_dir) {
    list->SetCount(list->Count() + 1);
    DirResult& entry = list->Item(list->Count() - 1);
    entry.name = name;
    entry.path = path;
    entry.time = time;
    entry.size = size;
    entry.is_dir = is_dir;
}

} // namespace

void DirResultClear(DirResult* entry) {
    QM_TRACE();
    entry->name = "";
    entry->path = "";
    entry->time = 0;
    entry->size = 0;
    entry->is_dir = 0;
}

int RecursiveDirectoryScan(AnsiString folder, bool with_folders, AList<DirResult>* result,
                           bool exact_times, AList<AnsiString>* not_scanned) {
    QM_TRACE();
    result->SetCount(0);
    if (not_scanned) not_scanned->SetCount(0);
    return RecursiveDirectoryScanDo(folder, "", with_folders, result, exact_times, not_scanned);
}

int RecursiveDirectoryScanDo(AnsiString full, AnsiString prefix, bool with_folders,
                             AList<DirResult>* list, bool exact_times,
                             AList<AnsiString>* not_scanned) {
    QM_TRACE();
    // A cut pattern would list another folder (at one length the folder itself, as its own
    // child, without end), so a folder whose pattern does not fit is not listed at all.
    if (full.Length() + 2 > kPatternSize - 1) {
        emsg("Folder not scanned: its listing pattern would be longer than %d bytes: %s",
             kPatternSize - 1, full.c_str());
        if (not_scanned) not_scanned->Add(prefix.IsEmpty() ? prefix : prefix + "/");
        return 0;
    }
    char pattern[kPatternSize];
    lprintf(pattern, sizeof pattern, "%s\\*", full.c_str());
    full += "\\";
    if (!prefix.IsEmpty()) prefix += "\\";
    const bool library_listing = timelib_has_find() != 0;
    const bool stat_each = exact_times && !library_listing;

    int complete = 1;
    hl_finddata data;
    intptr_t handle = timelib_findfirst(pattern, &data);
    if (handle == -1 || handle == 0) return 1;
    do {
        if (IsDots(data.name)) continue;
        const AnsiString path = full + data.name;
        const AnsiString name = prefix + data.name;
        if (data.attrib & 0x10) {
            if (with_folders) {
                int32_t time = stat_each ? timelib_mtime(path.c_str()) : data.time_write;
                Append(list, name + "/", path + "/", time, data.size, 1);
            }
            if (!RecursiveDirectoryScanDo(path, name, with_folders, list, exact_times,
                                          not_scanned))
                complete = 0;
        } else {
            int32_t time = data.time_write;
            if (stat_each) {
                int32_t exact = timelib_mtime(path.c_str());
                if (exact != time)
                    dmsg("Scan on %s gives times=%d,%d", path.c_str(), (int)time, (int)exact);
                time = exact;
            }
            Append(list, name, path, time, data.size, 0);
        }
    } while (timelib_findnext(handle, &data) == 0);
    timelib_findclose(handle);
    return complete;
}

bool LibIsDir(AnsiString path) {
    QM_TRACE();
    return lib_is_dir(path.c_str()) != 0;
}

bool LibDirIsEmpty(AnsiString folder) {
    QM_TRACE();
    if (!LibIsDir(folder)) return false;
    AList<AnsiString> entries = WildFind(LibPathNameCombine(folder, "*"));
    dmsg("Found %d enties", entries.Count());
    for (int i = 0; i < entries.Count(); ++i)
        dmsg("%d=%s", i, entries.Item(i).c_str());
    return entries.Count() == 0;
}

bool LibFoldersIdentical(AnsiString first, AnsiString second) {
    QM_TRACE();
    AList<DirResult> a;
    AList<DirResult> b;
    const bool complete = RecursiveDirectoryScan(first, true, &a, true) != 0;
    const bool complete_too = RecursiveDirectoryScan(second, true, &b, true) != 0;
    dmsg("lengths=%d,%d", a.Count(), b.Count());
    // Folders left unlisted hold unknown entries: the trees cannot be called identical.
    if (!complete || !complete_too) return false;
    AList<AnsiString> names_a;
    AList<AnsiString> names_b;
    for (int i = 0; i < a.Count(); ++i) {
        names_a.Add(a.Item(i).name);
        dmsg("[%d]=[%s]", i, a.Item(i).name.c_str());
    }
    for (int i = 0; i < b.Count(); ++i) {
        names_b.Add(b.Item(i).name);
        dmsg("[%d]=[%s]", i, b.Item(i).name.c_str());
    }
    if (names_a.Count() != names_b.Count()) return false;
    return DynamicArrayAnsiStringCompare(SortDynamicArrayOfAnsiString(names_a),
                                         SortDynamicArrayOfAnsiString(names_b));
}
