// Directory listings of the base library: a listing of one folder or wildcard path that fills
// one fixed entry record per file, over the run time's folder searches (and so with their
// wildcard rules: case ignored, files and folders alike), and on top of it the expansion of
// a slash-separated wildcard path ("mail/*/index.dat") into a sorted list of entries,
// optionally recursive. Every listing that is opened adds the time it took to a statistics
// table kept per calling source line, which dir_stats_write puts out for tuning.
#pragma once

#include <ctime>

// One found file or folder. Records are copied whole when they are handed out.
struct dir_entry {
    int is_dir;      // non-zero for a folder
    int is_file;     // 1 unless the entry is a folder or hidden
    int level;       // after an expansion: 0 matched the last component, 1 found inside a
                     // matched folder
    long long size;  // bytes
    char name[1000]; // the name; after an expansion, the path from the pattern's root, '/'
    time_t created;
    time_t accessed;
    time_t modified; // seconds since 1970
    dir_entry* next; // the next entry of an expansion's list
};

// An open listing; null when closed.
struct dir_handle;

// Starts a listing of path and fills entry with its first match. path (at most 200 bytes) is
// a folder, whose entries are listed ("." and ".." among them), a wildcard path, or a drive
// ("X:"), whose root is listed as on a system with drive letters (drives do not exist here, so
// only a folder of that name is found). file and line name the caller for the statistics;
// a line from 0 to 29,999 is counted. 1, or 0 with *handle null when nothing matches or the
// path cannot be listed; a path longer than 200 bytes is not listed (0, reported through the
// print hook).
int dir_open(dir_handle** handle, const char* path, dir_entry* entry, const char* file, int line);

// Fills entry with the next match; 0 at the end (entry is then cleared). file and line are
// not used.
int dir_next(dir_handle* handle, dir_entry* entry, const char* file, int line);

// Ends the listing, frees it and clears *handle; 1. A null *handle is allowed.
int dir_close(dir_handle** handle);

// 1 when the entry's name is empty, "." or ".."; else 0.
int dir_is_dots(const dir_entry* entry);

// Writes "wild.stats" in the current folder: one "%8d %8d %s:%d" line (total milliseconds,
// openings, source file, line) per counted source line, in line order. 1, or 0 when the
// file cannot be created.
int dir_stats_write();

// Asked before a folder is scanned for a wildcard component: gives 0 to skip the folder.
using wild_folder_fn = int (*)(void* user, const char* folder);

// An expansion: its sorted list of entries and the cursor.
struct wild_handle {
    int recursive;
    wild_folder_fn folder_callback;
    void* user;
    dir_entry* first;  // the list, in ascending byte order of the names
    dir_entry* cursor; // the entry last handed out
};

// Expands pattern (at most 999 bytes, components separated by '/', at most 94 of them; a
// leading '/' starts at the root) into a sorted list of entries, fills entry with the first
// and leaves the expansion in *place. Components without '*' are folders that are entered
// without listing, except the last; a component with '*' is matched in each folder reached.
// Without recursion, the entries matching the last component are found (level 0), with the
// direct content of every matching folder (level 1); a last component that names a folder
// gives that folder's content (level 1). With recursion, every match of a wildcard component
// is found and every matching folder is descended into, down to 40 levels, its content
// counting as level 1. The callback, when given, is asked before each folder is scanned for
// a component with '*'. 1; 0 when nothing matched, in which case *place stays null. A
// *place that is already in use ends the process (lib_abort).
int wild_open(wild_handle** place, const char* pattern, int recursive,
              wild_folder_fn folder_callback, void* user, dir_entry* entry);

// Lists the one folder path names (or the folder part of a wildcard path): every entry but
// "." and "..", named as the folder joined with its name; with recursion, sub-folders are
// descended into as by wild_open. Sorted like wild_open; 1, or 0 when empty (*place stays
// null). Same fatal stop.
int wild_open_dir(wild_handle** place, const char* path, int recursive, dir_entry* entry);

// Moves the cursor on and copies its entry; 0 at the end or for a null handle.
int wild_next(wild_handle* handle, dir_entry* entry);

// Moves the cursor to the first entry and copies it; 0 when there is none.
int wild_rewind(wild_handle* handle, dir_entry* entry);

// Frees the entries and the expansion and clears *place; 1. A null *place is allowed.
int wild_close(wild_handle** place);

// The total size, in units of 1,000 bytes, of the plain files with level 1 in the list from
// first whose folder part (the name up to its last separator) equals folder.
long long wild_sum_kb(const dir_entry* first, const char* folder);
