// horolink: the time helper library's interface. Eleven plain C functions over the system's time
// conversion, file-time and folder-listing calls, exported by these names so that a program
// can load the library at run time and look each one up by name: the nine basic ones, and two
// that list a folder with what the listing's short record leaves out.
//
// Every value but the whole record's size crosses the boundary in 32 bits: time values are
// signed seconds since 1970-01-01 00:00:00 UTC (-1 stands for no time), search handles are
// signed (-1 stands for no search). Paths take '\' and '/' alike as separators. The functions
// may be called from any thread.
#pragma once

#include <stdint.h>

#if defined(HOROLINK_BUILD)
#define HOROLINK_API extern "C" __attribute__((visibility("default")))
#else
#define HOROLINK_API extern "C"
#endif

// The broken-down time: nine signed 32-bit fields, 36 bytes.
struct hl_tm {
    int32_t tm_sec;   // 0-59, 60 for a leap second
    int32_t tm_min;   // 0-59
    int32_t tm_hour;  // 0-23
    int32_t tm_mday;  // 1-31
    int32_t tm_mon;   // 0-11
    int32_t tm_year;  // years since 1900
    int32_t tm_wday;  // 0-6, 0 = Sunday
    int32_t tm_yday;  // 0-365
    int32_t tm_isdst; // >0 daylight saving time, 0 standard time, <0 to be worked out
};

// Attribute bits of a directory entry.
enum : uint32_t {
    HL_ATTRIB_READONLY = 0x01, // the owner may not write the file
    HL_ATTRIB_HIDDEN = 0x02,   // the name starts with '.'
    HL_ATTRIB_SUBDIR = 0x10,   // a folder
};

// One directory entry, 280 bytes.
struct hl_finddata {
    uint32_t attrib;     // HL_ATTRIB_* bits; 0 for a plain writable file
    int32_t time_create; // birth time where the file system keeps one, else status change
    int32_t time_access;
    int32_t time_write; // each -1 when the file system has no such time
    uint32_t size;      // the low 32 bits of the size in bytes
    char name[260];     // the name without its folder, zero-terminated
};

// What a directory entry is itself, a link not followed.
enum : uint32_t {
    HL_ENTRY_FILE = 1,    // a regular file
    HL_ENTRY_FOLDER = 2,  // a folder
    HL_ENTRY_LINK = 3,    // a symbolic link, whether or not it leads anywhere
    HL_ENTRY_SPECIAL = 4, // a FIFO, a device or a socket
};

// One directory entry with what the short record leaves out, 296 bytes: the listing's one look
// at the entry already knows it.
struct hl_finddata_whole {
    hl_finddata entry; // exactly what hl_findfirst and hl_findnext give for the entry
    uint32_t kind;     // HL_ENTRY_* of the entry itself
    uint32_t reserved; // 0
    int64_t size;      // the whole size in bytes of what entry describes (entry.size its low
                       // 32 bits)
};

static_assert(sizeof(hl_tm) == 36, "hl_tm crosses the library boundary as 36 bytes");
static_assert(sizeof(hl_finddata) == 280, "hl_finddata crosses the boundary as 280 bytes");
static_assert(sizeof(hl_finddata_whole) == 296, "hl_finddata_whole crosses it as 296 bytes");

// The local (or UTC) date and time of *t in a record of the library's own, per thread and
// overwritten by the next call of either function; null for a null pointer or a time that
// cannot be converted (before 1970).
HOROLINK_API hl_tm* hl_localtime(const int32_t* t);
HOROLINK_API hl_tm* hl_gmtime(const int32_t* t);

// Reads the record as a local time (a daylight flag of 0 as standard time, a negative one as
// the zone decides), brings out-of-range fields into range, fills in weekday and day of the
// year, and gives the time value. -1, with the record unchanged, when the time cannot be
// represented in 32 bits from 1970 on.
HOROLINK_API int32_t hl_mktime(hl_tm* fields);

// The current time; also stored through t when t is not null.
HOROLINK_API int32_t hl_time(int32_t* t);

// The path's last modification time; 0 when the path cannot be examined.
HOROLINK_API int32_t hl_mtime(const char* path);

// Sets the file's last access and last modification times to t. The file is opened for
// writing to do so: folders, files with the read-only attribute and files that cannot be
// opened for writing fail. 0 on success, -1 on failure.
HOROLINK_API int32_t hl_set_mtime(const char* path, int32_t t);

// Starts a listing of the entries of a folder whose names match the wild card of the
// pattern's last part ("folder/*.txt"; '*' any run of characters, '?' any one character,
// letters compared without regard to case; "name.*" also matches "name"). The entries "."
// and ".." are not listed. Fills *data with the first entry and gives a search handle (never
// 0 or -1). -1 when nothing matches, the folder is missing or cannot be read, with errno
// ENOENT; ENOMEM when memory runs out; EINVAL for any other failure.
HOROLINK_API int32_t hl_findfirst(const char* pattern, hl_finddata* data);

// Fills *data with the search's next entry and gives 0; -1 when there is none left, the
// handle is unknown or data is null.
HOROLINK_API int32_t hl_findnext(int32_t handle, hl_finddata* data);

// Ends the search and releases its handle; 0, or -1 (errno EINVAL) for an unknown handle.
HOROLINK_API int32_t hl_findclose(int32_t handle);

// hl_findfirst and hl_findnext with the whole record: the same searches, entries, order and
// answers (either kind of call may continue a search, and hl_findclose ends it), each entry
// also with its own kind and its whole size, known from the one look the listing takes at it.
HOROLINK_API int32_t hl_findfirst_whole(const char* pattern, hl_finddata_whole* data);
HOROLINK_API int32_t hl_findnext_whole(int32_t handle, hl_finddata_whole* data);
