// The recursive folder scan that the sync subsystem compares with its index of shared files,
// and the two folder questions of the shared files window built on the same listings.
//
// Every function takes '\' and '/' alike in the paths it is given. Relative names join their
// levels with '\' and end in '/' for a folder; full paths are the scanned folder, '\' and the
// relative name. Nothing is kept between calls; everything runs on the user-interface thread.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/vcl/ansistring.h"
#include "runtime/alist.h"

// One entry of a scan.
struct DirResult {
    AnsiString name; // relative to the scanned folder ("Pictures\2004\a.jpg", "Pictures/")
    AnsiString path; // the scanned folder, '\' and the name
    int32_t time;    // last modification, seconds since 1970 UTC
    int64_t size;    // the size in bytes (whole, also past 4 GiB; 0 for a folder)
    uint8_t is_dir;  // 1 for a folder, 0 for a file
};

// Empties both texts and zeroes time, size and is_dir.
void DirResultClear(DirResult* entry);

// Empties result (and not_scanned, when given) and fills it with every entry below the
// folder, depth first: within one folder in the listing's order, a folder's own entry (only
// with with_folders) directly followed by everything below it. Without with_folders the scan
// still descends. With exact_times, and the time library's own listing not in use, each time is
// the file system's modification time of the entry: the run-time layer's listing reads it as it
// lists the entry, so no entry is examined twice. (A link that leads nowhere has its own time.)
// A folder that cannot be listed because it is missing or unreadable contributes nothing.
//
// A folder whose listing pattern (its path and "\*") would be longer than 259 bytes is not
// listed at all, since a cut pattern lists some other folder: it is logged as an error, its own
// entry (with with_folders) still appears, and its relative name ("Pictures\2004/", or the
// empty text for the scanned folder itself) goes into not_scanned. Its contents are unknown, not
// absent: a caller comparing the result with an earlier one must not read them as deleted.
// Gives 1 when every folder was listed, 0 when at least one was not.
int RecursiveDirectoryScan(AnsiString folder, bool with_folders, AList<DirResult>* result,
                           bool exact_times, AList<AnsiString>* not_scanned = nullptr);

// The worker: appends the entries below `full` to list, their relative names starting with
// `prefix` (empty at the top), and the folders it could not list to not_scanned. Gives 1, or 0
// when a folder was not listed.
int RecursiveDirectoryScanDo(AnsiString full, AnsiString prefix, bool with_folders,
                             AList<DirResult>* list, bool exact_times,
                             AList<AnsiString>* not_scanned = nullptr);

// RecursiveDirectoryScan in slices, so that a large tree is listed in steps between which the
// user-interface thread goes on: each Step lists until at least `entries` more entries are in
// the result (or the tree is done), keeping the listings it is inside open. The result, its
// order, the not-scanned folders and the completeness are exactly those of
// RecursiveDirectoryScan. The run-time layer's listing reads a folder whole when the step
// reaches it, so changes made meanwhile in a folder already reached are not seen, as with one
// call; the time library's listing looks at each entry (what it is, its size and times) as a
// step takes it, a folder's first entry as the folder is opened. On the user-interface thread,
// like the scan itself; a scanner deleted before it is done closes its listings.
class DirScanner {
  public:
    DirScanner(AnsiString folder, bool with_folders, bool exact_times);
    // Appends to list and not_scanned (not emptied first), names starting with prefix.
    DirScanner(AnsiString folder, AnsiString prefix, bool with_folders, bool exact_times,
               AList<DirResult>* list, AList<AnsiString>* not_scanned);
    ~DirScanner();
    DirScanner(const DirScanner&) = delete;
    DirScanner& operator=(const DirScanner&) = delete;

    // Lists the folder's own entries only, without descending (before the first Step).
    void SetTopLevelOnly(bool on) { top_level_only_ = on; }
    // Leaves links (to files or folders, whether or not they lead anywhere) and special files
    // (FIFOs, devices, sockets) out of the result and does not descend into a linked folder;
    // their relative names (a folder link's ending in "/") go to Skipped() instead (before
    // the first Step).
    void SetSkipLinks(bool on) { skip_links_ = on; }
    AList<AnsiString>& Skipped() { return skipped_; }
    // Lists on; true once the whole tree is listed.
    bool Step(int entries);
    bool Done() const;
    // 1 while every folder reached could be listed, 0 once one could not.
    int Complete() const { return complete_; }
    // The result so far (the first constructor's own lists).
    AList<DirResult>& Result() { return *list_; }
    AList<AnsiString>& NotScanned() { return *not_scanned_; }

  private:
    struct Frame;
    void OpenLevel();
    void CloseFrame(Frame& frame);
    bool Advance(Frame& frame);

    AnsiString full_;
    AnsiString prefix_;
    bool with_folders_;
    bool exact_times_;
    AList<DirResult> own_result_;
    AList<AnsiString> own_not_scanned_;
    AList<DirResult>* list_;
    AList<AnsiString>* not_scanned_;
    std::vector<Frame> stack_;
    int complete_ = 1;
    bool started_ = false;
    bool top_level_only_ = false;
    bool skip_links_ = false;
    AList<AnsiString> skipped_;
};

// True when the path names an existing folder.
bool LibIsDir(AnsiString path);

// True when the path is a folder that holds no entry at all; false for a file, a missing path
// or a folder with anything in it (an empty sub-folder counts), and false for a folder that
// cannot be listed whole (its listing pattern or an entry's path longer than 499 bytes).
bool LibDirIsEmpty(AnsiString folder);

// True when both trees hold entries of exactly the same relative names, files and folders
// (byte for byte, case counts); times, sizes and contents are not compared. Two missing
// folders are identical. A tree holding a folder the scan could not list is not identical to
// anything (false).
bool LibFoldersIdentical(AnsiString first, AnsiString second);
