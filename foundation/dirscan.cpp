// The recursive folder scan and the folder comparisons (see dirscan.h).
#include "foundation/dirscan.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "runtime/trace.h"

#include "foundation/fileops.h"
#include "foundation/format.h"
#include "foundation/paths.h"
#include "foundation/predicates.h"
#include "foundation/timebind.h"
#include "platform/rtl/files.h"
#include "platform/rtl/confined.h"
#include "platform/rtl/findfile.h"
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
                   int32_t time, int64_t size, uint8_t is_dir) {
    const int count = list->Count();
    list->SetCount(count + 1);
    DirResult& entry = list->Item(count);
    entry.name = name;
    entry.path = path;
    entry.time = time;
    entry.size = size;
    entry.is_dir = is_dir;
}

} // namespace

// --- the scan in slices --------------------------------------------------------------------
//
// One frame per folder being listed, outermost first. The working texts full_ and prefix_ are
// the current folder's path and relative name; each level extends them by its entries' names
// and gives them back cut to the length it got them with, so that an entry costs no texts but
// the two it keeps.
//
// A folder is listed by one of three listings: the time library's with its whole record (each
// entry's own kind and whole size come from the one look the listing takes at it), the time
// library's short record of a library without that listing (the entry's own kind and whole
// size are read again from its status), or the run-time layer's (which reads the whole folder
// as it opens it). A frame reads its next entry only when the scan comes to take it, so that
// what the time library's listings give of an entry is what it is when it is taken, also
// after a pause between two slices; a folder's first entry comes with its opening.
struct DirScanner::Frame {
    enum Listing { kWhole, kShort, kRuntime };
    intptr_t handle = -1;
    Listing listing = kRuntime;
    int folder = -1;          // with kShort, the folder held open to read its files' status
    bool has_entry = false;   // the record holds an entry not yet taken
    bool taken = false;       // the entry the record holds was taken: the next is to be read
    hl_finddata_whole data{}; // kWhole's record; kShort fills its entry only
    rtl_finddata64_t runtime{};
    int full_length = 0;
    int prefix_length = 0;
    int full_base = 0;
    int prefix_base = 0;
};

DirScanner::DirScanner(AnsiString folder, bool with_folders, bool exact_times)
    : DirScanner(folder, "", with_folders, exact_times, nullptr, nullptr) {}

DirScanner::DirScanner(AnsiString folder, AnsiString prefix, bool with_folders, bool exact_times,
                       AList<DirResult>* list, AList<AnsiString>* not_scanned)
    : full_(folder), prefix_(prefix), with_folders_(with_folders), exact_times_(exact_times),
      list_(list ? list : &own_result_),
      not_scanned_(not_scanned ? not_scanned : &own_not_scanned_) {}

DirScanner::~DirScanner() {
    while (!stack_.empty()) {
        CloseFrame(stack_.back());
        stack_.pop_back();
    }
}

void DirScanner::CloseFrame(Frame& frame) {
    if (frame.folder != -1) {
        rtl_folder_close(frame.folder);
        frame.folder = -1;
    }
    if (frame.handle == -1 || frame.handle == 0) return;
    if (frame.listing == Frame::kRuntime)
        rtl_findclose(frame.handle);
    else
        timelib_findclose(frame.handle);
    frame.handle = -1;
}

bool DirScanner::Advance(Frame& frame) {
    switch (frame.listing) {
    case Frame::kWhole:
        return timelib_findnext_whole(frame.handle, &frame.data) == 0;
    case Frame::kShort:
        return timelib_findnext(frame.handle, &frame.data.entry) == 0;
    case Frame::kRuntime:
        break;
    }
    return rtl_findnext64(frame.handle, &frame.runtime) == 0;
}

void DirScanner::OpenLevel() {
    // A cut pattern would list another folder (at one length the folder itself, as its own
    // child, without end), so a folder whose pattern does not fit is not listed at all.
    if (full_.Length() + 2 > kPatternSize - 1) {
        emsg("Folder not scanned: its listing pattern would be longer than %d bytes: %s",
             kPatternSize - 1, full_.c_str());
        not_scanned_->Add(prefix_.IsEmpty() ? prefix_ : prefix_ + "/");
        complete_ = 0;
        return;
    }
    char pattern[kPatternSize];
    lprintf(pattern, sizeof pattern, "%s\\*", full_.c_str());
    // The time library's listing is taken as it reports. Its short record has only the low 32
    // bits of a size, so with a library that lists no whole records each file's size is read
    // from its status, by its name in the folder held open for the level (no walk of the whole
    // path per file). The run-time layer's listing reads each entry's status as it lists it:
    // its time already is the file system's modification time, and its size is whole.
    Frame frame;
    if (timelib_has_find_whole())
        frame.listing = Frame::kWhole;
    else if (timelib_has_find())
        frame.listing = Frame::kShort;
    frame.handle = frame.listing == Frame::kWhole   ? timelib_findfirst_whole(pattern, &frame.data)
                   : frame.listing == Frame::kShort ? timelib_findfirst(pattern, &frame.data.entry)
                                                    : rtl_findfirst64(pattern, &frame.runtime);
    if (frame.handle == -1 || frame.handle == 0) {
        // A missing folder, or one with no entry, has nothing in it (both listings say so as
        // ENOENT). One that is there but cannot be listed (no right to read it, a failing
        // disk) holds what it held: its contents are unknown, not absent, so it is reported
        // as not scanned rather than as empty.
        const int reason = errno;
        if (reason != ENOENT && reason != ENOTDIR) {
            emsg("Folder not scanned: it cannot be listed (%s): %s", std::strerror(reason),
                 full_.c_str());
            not_scanned_->Add(prefix_.IsEmpty() ? prefix_ : prefix_ + "/");
            complete_ = 0;
        }
        return;
    }
    if (frame.listing == Frame::kShort) frame.folder = rtl_folder_open(full_.c_str());
    frame.has_entry = true;
    frame.full_length = full_.Length();
    frame.prefix_length = prefix_.Length();
    full_ += "\\";
    if (frame.prefix_length) prefix_ += "\\";
    frame.full_base = full_.Length();
    frame.prefix_base = prefix_.Length();
    stack_.push_back(frame);
}

bool DirScanner::Done() const {
    return started_ && stack_.empty();
}

bool DirScanner::Step(int entries) {
    QM_TRACE();
    if (!started_) {
        started_ = true;
        OpenLevel();
    }
    int added = 0;
    while (!stack_.empty() && added < entries) {
        Frame& frame = stack_.back();
        if (frame.taken) {
            frame.taken = false;
            frame.has_entry = Advance(frame);
        }
        if (!frame.has_entry) {
            CloseFrame(frame);
            full_.SetLength(frame.full_length);
            prefix_.SetLength(frame.prefix_length);
            stack_.pop_back();
            continue;
        }
        // The entry is taken; its record stays until the frame reads the next one, which a
        // level opened below it does not touch.
        frame.taken = true;
        const Frame::Listing listing = frame.listing;
        const bool runtime = listing == Frame::kRuntime;
        const uint32_t attrib = runtime ? frame.runtime.attrib : frame.data.entry.attrib;
        const int32_t time = runtime ? static_cast<int32_t>(std::clamp<int64_t>(
                                           frame.runtime.time_write, INT32_MIN, INT32_MAX))
                                     : frame.data.entry.time_write;
        int64_t size = runtime                    ? frame.runtime.size
                       : listing == Frame::kWhole ? frame.data.size
                                                  : frame.data.entry.size;
        const char* const name = runtime ? frame.runtime.name : frame.data.entry.name;
        const int folder = frame.folder;
        const int full_base = frame.full_base;
        if (IsDots(name)) continue;
        full_.SetLength(full_base);
        full_ += name;
        prefix_.SetLength(frame.prefix_base);
        prefix_ += name;
        if (skip_links_) {
            // The time library's listing follows links without saying so: its whole record
            // tells what the entry is itself, and with its short record the entry itself is
            // asked in the folder held open (by its path without one).
            bool skip = (attrib & (RTL_A_LINK | RTL_A_DEVICE)) != 0;
            if (listing == Frame::kWhole) {
                skip = frame.data.kind != HL_ENTRY_FILE && frame.data.kind != HL_ENTRY_FOLDER;
            } else if (listing == Frame::kShort) {
                rtl_stat_t status{};
                if (folder != -1) {
                    const int got = rtl_folder_lstat(folder, name, &status);
                    const unsigned type = status.mode & RTL_S_IFMT;
                    if (got != 0 || (type != RTL_S_IFDIR && type != RTL_S_IFREG)) skip = true;
                    if (got == 0 && type == RTL_S_IFREG) size = status.size;
                } else {
                    const AnsiString parent = full_.SubString(1, full_base - 1);
                    if (rtl_path_link_below(parent.c_str(), full_.c_str()) != 0) skip = true;
                    if (!skip && !(attrib & RTL_A_SUBDIR) && rtl_stat(full_.c_str(), &status) == 0)
                        size = status.size;
                }
            }
            if (skip) {
                skipped_.Add((attrib & RTL_A_SUBDIR) ? prefix_ + "/" : prefix_);
                continue;
            }
            if (listing == Frame::kShort && !(attrib & RTL_A_SUBDIR)) {
                Append(list_, prefix_, full_, time, size, 0);
                ++added;
                continue;
            }
        }
        if (attrib & 0x10) {
            if (with_folders_) {
                Append(list_, prefix_ + "/", full_ + "/", time, 0, 1);
                ++added;
            }
            if (!top_level_only_) OpenLevel();
        } else {
            if (listing == Frame::kShort) {
                // Without the folder's handle (none was left to open) the path is asked.
                rtl_stat_t status;
                const int got = folder != -1 ? rtl_folder_stat(folder, name, &status)
                                             : rtl_stat(full_.c_str(), &status);
                if (got == 0) size = status.size;
            }
            Append(list_, prefix_, full_, time, size, 0);
            ++added;
        }
    }
    return stack_.empty();
}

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
    DirScanner scanner(full, prefix, with_folders, exact_times, list, not_scanned);
    while (!scanner.Step(1 << 30)) {
    }
    return scanner.Complete();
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
