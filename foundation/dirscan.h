// The recursive folder scan that the sync subsystem compares with its index of shared files,
// and the two folder questions of the shared files window built on the same listings.
//
// Every function takes '\' and '/' alike in the paths it is given. Relative names join their
// levels with '\' and end in '/' for a folder; full paths are the scanned folder, '\' and the
// relative name. Nothing is kept between calls; everything runs on the user-interface thread.
#pragma once

#include <cstdint>

#include "platform/vcl/ansistring.h"
#include "runtime/alist.h"

// One entry of a scan.
struct DirResult {
    AnsiString name; // relative to the scanned folder ("Pictures\2004\a.jpg", "Pictures/")
    AnsiString path; // the scanned folder, '\' and the name
    int32_t time;    // last modification, seconds since 1970 UTC
    uint32_t size;   // the low 32 bits of the size in bytes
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
