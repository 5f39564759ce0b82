// The recursive folder scan and the folder comparisons (see dirscan.h).
#include "foundation/dirscan.h"

#include "runtime/trace.h"

#include "foundation/fileops.h"
#include "foundation/format.h"
#include "foundation/paths.h"
#include "foundation/predicates.h"
#include "foundation/timebind.h"
#include "runtime/log.h"

namespace {

// The room of a listing pattern, its terminating zero included, as the system's listings take
// it: a pattern holds at most 259 bytes.
constexpr int kPatternSize = 260;

// Per-entry helper: declared inline, so that it becomes statements of the scan.
inline bool IsDots(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Appends an entry at the end of the list, its texts copied from the scan's two texts.
inline void Append(AList<DirResult>* list, const AnsiString& name, const AnsiString& path,
                   int32_t time, uint32_t size, uint8_t is_dir) {
    const int count = list->Count();
    list->SetCount(count + 1);
    DirResult& entry = list->Item(count);
    entry.name = name;
    entry.path = path;
    entry.time = time;
    entry.size = size;
    entry.is_dir = is_dir;
}

// One level of the scan. full is the folder's path and prefix its name relative to the
// scanned folder; both are the scan's working texts, which each level extends by its entries'
// names and gives back cut to the length it got them with, so that an entry costs no texts
// but the two it keeps.
int ScanLevel(AnsiString& full, AnsiString& prefix, bool with_folders, AList<DirResult>* list,
              bool exact_times, AList<AnsiString>* not_scanned) {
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
    // The time library's listing is taken as it reports. The run-time layer's listing reads
    // each entry's status as it lists it: its time already is the file system's modification
    // time, which exact times would otherwise ask for once more.

    const int full_length = full.Length();
    const int prefix_length = prefix.Length();
    full += "\\";
    if (prefix_length) prefix += "\\";
    const int full_base = full.Length();
    const int prefix_base = prefix.Length();

    int complete = 1;
    hl_finddata data;
    intptr_t handle = timelib_findfirst(pattern, &data);
    if (handle != -1 && handle != 0) {
        do {
            if (IsDots(data.name)) continue;
            full.SetLength(full_base);
            full += data.name;
            prefix.SetLength(prefix_base);
            prefix += data.name;
            if (data.attrib & 0x10) {
                if (with_folders) {
                    const int full_end = full.Length();
                    const int prefix_end = prefix.Length();
                    full += "/";
                    prefix += "/";
                    Append(list, prefix, full, data.time_write, data.size, 1);
                    full.SetLength(full_end);
                    prefix.SetLength(prefix_end);
                }
                if (!ScanLevel(full, prefix, with_folders, list, exact_times, not_scanned))
                    complete = 0;
            } else {
                Append(list, prefix, full, data.time_write, data.size, 0);
            }
        } while (timelib_findnext(handle, &data) == 0);
        timelib_findclose(handle);
    }
    full.SetLength(full_length);
    prefix.SetLength(prefix_length);
    return complete;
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
    return ScanLevel(full, prefix, with_folders, list, exact_times, not_scanned);
}

bool LibIsDir(AnsiString path) {
    QM_TRACE();
    return lib_is_dir(path.c_str()) != 0;
}

bool LibDirIsEmpty(AnsiString folder) {
    QM_TRACE();
    if (!LibIsDir(folder)) return false;
    bool complete = false;
    AList<AnsiString> entries = WildFind(LibPathNameCombine(folder, "*"), &complete);
    dmsg("Found %d enties", entries.Count());
    for (int i = 0; i < entries.Count(); ++i)
        dmsg("%d=%s", i, entries.Item(i).c_str());
    // A folder not listed whole (its path or an entry's too long to list) is not known empty.
    if (!complete) {
        emsg("Folder not known to be empty: it could not be listed whole: %s", folder.c_str());
        return false;
    }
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
