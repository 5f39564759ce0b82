// Folder searches of the run-time layer: find-first, find-next and find-close over one folder
// and a wildcard, with the API's matching rules, which differ from the shell's:
//  - only the last component of the pattern is a wildcard; the folder part names one folder
//    (both separators are taken, see paths.h); an empty folder part is the current folder;
//  - '*' stands for any run of characters (none included), '?' for exactly one character
//    (one UTF-8 sequence); "*.*" matches every name, with or without a dot; there are no
//    character classes and no escapes;
//  - case is ignored (Unicode case folding of the UTF-8 names), although the file names
//    themselves are case-sensitive on this system; a pattern without wildcards therefore
//    finds every name that differs from it only in case;
//  - files and folders are found alike, "." and ".." included when the pattern matches
//    them, in the order of their case-folded names.
// A search reads the folder once, at find-first: entries added later are not seen, and an
// entry removed meanwhile is still reported.
#pragma once

#include <cstdint>

// Attribute bits of a found entry, with the API's values.
enum : std::uint32_t {
    RTL_A_RDONLY = 0x01, // the owner may not write it
    RTL_A_HIDDEN = 0x02, // its name starts with '.' (but is not "." or "..")
    RTL_A_SUBDIR = 0x10, // a folder (a link to a folder counts as one)
};

// One found entry. This is also the layout of the time helper library's entry record, so
// both fill the same fields: the times are seconds since 1970 (kept within 32 bits), the size
// is in bytes (a file of 4 GiB or more reports 0xFFFFFFFF, and a folder 0), the name has no
// folder part. The creation time is the file's birth time where the file system records it,
// else its modification time.
struct rtl_finddata_t {
    std::uint32_t attrib;
    std::int32_t time_create;
    std::int32_t time_access;
    std::int32_t time_write;
    std::uint32_t size;
    char name[260];
};

// Starts a search for pattern (folder part and wildcard, e.g. "mail\inbox\*.txt") and fills
// data with the first match. Gives a search handle, which is never 0 or -1, to pass to
// rtl_findnext and rtl_findclose; -1 with errno ENOENT when nothing matches or the folder
// cannot be read (EINVAL for a null argument). data is not changed on failure.
std::intptr_t rtl_findfirst(const char* pattern, rtl_finddata_t* data);

// Fills data with the next match of the search and gives 0; -1 with errno ENOENT when none is
// left, EINVAL for an unknown handle.
int rtl_findnext(std::intptr_t handle, rtl_finddata_t* data);

// One found entry with its size and times whole: sizes of 4 GiB and more, and times past 2038,
// as the file system records them (a folder's size is 0). Every name of this system fits the
// name field (names hold at most 255 bytes).
struct rtl_finddata64_t {
    std::uint32_t attrib;
    std::int64_t time_create;
    std::int64_t time_access;
    std::int64_t time_write;
    std::int64_t size;
    char name[260];
};

// rtl_findfirst and rtl_findnext with whole sizes and times; the same searches and handles
// (either kind of call may continue a search, and rtl_findclose ends it). rtl_findfirst64
// fails like rtl_findfirst, and leaves in errno why the folder could not be read (ENOENT when
// it is missing or nothing matches, ENAMETOOLONG for a path longer than the system takes,
// EACCES when it may not be read, ENOTDIR when it is a file).
std::intptr_t rtl_findfirst64(const char* pattern, rtl_finddata64_t* data);
int rtl_findnext64(std::intptr_t handle, rtl_finddata64_t* data);

// Ends the search and frees it; 0, or -1 with errno EINVAL for an unknown handle.
int rtl_findclose(std::intptr_t handle);
