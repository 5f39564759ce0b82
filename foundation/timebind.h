// The binding of the time helper library horolink, and the zone arithmetic built on it.
//
// At the first call of any of the nine basic operations the binding tries once to load
// "horolink.dll" from the program folder (the library layer maps the name to the system's
// form) and looks up the nine exports by name, and the two of the listing with the whole
// record. Each basic operation then calls the library's
// export when it was found and the run-time layer's own function when it was not; the three
// folder-listing operations use the library only when all three of its listing exports are
// there. A missing library or export is normal and silent. Nothing is ever unloaded, and the
// attempt is never repeated in a run.
//
// Time values are signed 32-bit seconds since 1970-01-01 00:00:00 UTC; local time follows the
// zone of the TZ variable. Broken-down times are the library's `hl_tm` and listing entries
// its `hl_finddata`, whose layouts the run-time layer shares. These functions are meant for
// the user-interface thread: the binding's state and the conversion storage are unguarded.
#pragma once

#include "horolink/horolink.h"
#include "platform/win/wintypes.h"

#include <cstdint>

// The nine basic operations. Each first calls timelib_load.

// The current time; also stored through t when t is not null. While a test has set the
// program's clock (platform/rtl/clock.h) it is that clock's, library or not.
int32_t timelib_time(int32_t* t);

// Failed conversions: a date that cannot be a time value gives -1, never the current time or
// a near value in its place. Every caller checks for -1 and refuses the value with a message
// instead of computing with it; timelib_set_mtime and timelib_set_dir_mtime themselves refuse
// a time of -1 (logged, the path keeps its time).

// Reads the record as a local time (a daylight flag of 0 as standard time), normalises its
// fields in place and gives its time value; -1, with the record unchanged, when it cannot be
// represented.
int32_t timelib_mktime(hl_tm* fields);

// The local (or UTC) date and time of *t in storage that the next conversion overwrites; null
// for a null pointer or a value that cannot be converted (before 1970).
hl_tm* timelib_localtime(const int32_t* t);
hl_tm* timelib_gmtime(const int32_t* t);

// The path's last modification time; 0 when the path cannot be examined.
int32_t timelib_mtime(const char* path);

// Starts a listing of the folder and wild card of the pattern and fills data with the first
// entry; gives a search handle (never 0), or -1 when nothing matches.
intptr_t timelib_findfirst(const char* pattern, hl_finddata* data);

// Fills data with the next entry of the search and gives 0; -1 when there is none.
int timelib_findnext(intptr_t handle, hl_finddata* data);

// Ends the search; 0, or -1 for an unknown handle.
int timelib_findclose(intptr_t handle);

// The library's listing with the whole record (horolink.h's hl_findfirst_whole and
// hl_findnext_whole): only while timelib_has_find_whole() is 1, as the run-time layer has no
// such listing; -1 (errno ENOSYS) otherwise. The search is ended with timelib_findclose.
intptr_t timelib_findfirst_whole(const char* pattern, hl_finddata_whole* data);
int timelib_findnext_whole(intptr_t handle, hl_finddata_whole* data);

// Sets the path's modification time (and, for a file, its access time) to t. Folders always
// go to timelib_set_dir_mtime; files to the library when bound, else to the run-time layer's
// utime. Failures are silent, except that a time of -1 (a failed conversion) is refused with
// an error line and the path keeps its time.
void timelib_set_mtime(const char* path, int32_t t);

// Loads the library and looks up its exports, once per run; later calls do nothing.
void timelib_load();

// 1 when the library's three listing exports are all bound, else 0. Loads the library first
// when no operation has yet.
int timelib_has_find();

// 1 when the library's three listing exports and its two whole-record listing exports are
// all bound, else 0. Loads the library first when no operation has yet.
int timelib_has_find_whole();

// 1 when the path exists and is a folder (always asked of the run-time layer), else 0.
int timelib_is_dir(const char* path);

// Sets a folder's creation and last-write times to t (the last-access time is left alone);
// a folder that cannot be opened, or a time of -1 (refused with an error line), leaves it as
// it was.
void timelib_set_dir_mtime(const char* path, int32_t t);

// The moment t as a FILETIME: 100-nanosecond steps since 1601-01-01 UTC.
FILETIME timelib_to_filetime(int32_t t);

// Copies what timelib_localtime (or timelib_gmtime) gives for *t into out and gives out.
// When the value cannot be converted, out is cleared to zeros and the result is null.
hl_tm* timelib_localtime_copy(const int32_t* t, hl_tm* out);
hl_tm* timelib_gmtime_copy(const int32_t* t, hl_tm* out);

// The moment at which the local clock shows the record's date and time, daylight saving time
// included. Only seconds, minutes, hours, day, month and year are read; seconds of 60 and
// more carry into the minutes, minutes into the hours and hours into the days, so a time of
// day given as seconds past midnight lands on the right hour. The record is not changed.
// -1 when the date cannot be represented (never the current time in its place).
int32_t timelib_tm_to_time(const hl_tm* fields);

// Local time minus UTC at the moment t, in seconds (positive east of Greenwich); 0 for a
// moment that cannot be converted.
int32_t timelib_utc_offset(int32_t t);

// The first second in [low, high) at which the local offset differs from `offset`, found by
// halving; high when there is none. The range is to hold at most one change.
int32_t timelib_find_offset_change(int32_t low, int32_t high, int32_t offset);

// Samples the offset once a day for `days` days after `start` and records each change: its
// moment into times and the new offset less the old one into deltas, at most `max` of them.
// Gives the number recorded. Two changes within one day are not seen.
int timelib_offset_changes(int32_t start, int32_t* times, int32_t* deltas, int max, int days);

// The zone report that the mail client sends to the server: "%c%d %d" of the sign and size of
// the present offset in seconds and the present time, then " %d=%c%d" for each of up to five
// offset changes in the coming 367 days (moment, sign, size of the change), as long as 50
// bytes remain. Fills buffer (of `size` bytes) and gives it; empty when size is below 100.
char* timelib_zone_text(char* buffer, int size);

// Fills buffer (of `size` bytes) with the program folder, ending in '/', or empty when the
// program's path has no separator after its first character; a folder too long for the
// buffer gives the empty text. Gives buffer.
char* timelib_program_dir(char* buffer, int size);
