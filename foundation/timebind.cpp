// The horolink binding: one load attempt per run, an entry per export, and the run-time
// layer's functions for every entry left empty. Not traced.
#include "foundation/timebind.h"

#include "foundation/paths.h"
#include "runtime/log.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/files.h"
#include "platform/rtl/findfile.h"
#include "platform/rtl/paths.h"
#include "platform/rtl/times.h"
#include "platform/win/files.h"
#include "platform/win/library.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// Serves time conversions, file times and directory listings from horolink.dll when it loads, and
// from the run-time layer otherwise. The wrappers make sure the one load attempt has been made,
// then test the entry they need, so a missing export affects only the calls that depend on it. The
// plain find entries are used as a set, and whole listings have no fall-back. Built on the
// wrappers are the conversion of local fields to a time, the UTC offset, and the search for offset
// changes that timelib_zone_text prints. Fall-back conversions share one static record, so a
// second one overwrites the first.
struct Binding {
    // Kept apart from module, because a failed load leaves module null and must not be tried
    // again.
    bool attempted = false;
    HMODULE module = nullptr;
    // Each entry below is null when the library did not load or lacks that export. decltype ties
    // its type to the library's own declaration.
    decltype(&hl_localtime) localtime = nullptr;
    decltype(&hl_gmtime) gmtime = nullptr;
    decltype(&hl_mktime) mktime = nullptr;
    decltype(&hl_time) time = nullptr;
    decltype(&hl_mtime) mtime = nullptr;
    decltype(&hl_set_mtime) set_mtime = nullptr;
    decltype(&hl_findfirst) findfirst = nullptr;
    decltype(&hl_findnext) findnext = nullptr;
    decltype(&hl_findclose) findclose = nullptr;
    decltype(&hl_findfirst_whole) findfirst_whole = nullptr;
    decltype(&hl_findnext_whole) findnext_whole = nullptr;
};

// Filled once by timelib_load and not changed afterwards, so a listing that starts on one side
// also continues and closes there.
Binding bound;

// The fall-back conversions' storage, overwritten by each of them.
hl_tm conversion;

// The pointer type is deduced from the entry, so the cast always matches the field. A missing
// export gives null, which selects the fall-back.
template <typename Entry> void look_up(Entry& entry, const char* name) {
    entry = reinterpret_cast<Entry>(GetProcAddress(bound.module, name));
}

// The run-time layer's record has the library's layout; the fields are copied one by one.
rtl_tm to_rtl(const hl_tm& in) {
    // The braces fill by position: the order here must stay the order of the record's members.
    return {in.tm_sec,  in.tm_min,  in.tm_hour, in.tm_mday, in.tm_mon,
            in.tm_year, in.tm_wday, in.tm_yday, in.tm_isdst};
}

hl_tm from_rtl(const rtl_tm& in) {
    return {in.tm_sec,  in.tm_min,  in.tm_hour, in.tm_mday, in.tm_mon,
            in.tm_year, in.tm_wday, in.tm_yday, in.tm_isdst};
}

void from_rtl_entry(const rtl_finddata_t& in, hl_finddata* out) {
    out->attrib = in.attrib;
    out->time_create = in.time_create;
    out->time_access = in.time_access;
    out->time_write = in.time_write;
    out->size = in.size;
    // The copy below takes its length from out, so a shorter source would be read past its end.
    static_assert(sizeof out->name == sizeof in.name);
    memcpy(out->name, in.name, sizeof out->name);
}

// Turns away negative times, the failure value -1 among them, and those past the last 32-bit
// second.
bool fits(long long t) {
    return t >= 0 && t <= INT32_MAX;
}

// Carries an over-long field into the next larger one; values below the range stay.
void carry(int32_t& field, int32_t& next, int32_t unit) {
    // With unit 60, a field of 125 adds 2 to next and keeps 5.
    if (field >= unit) {
        next += field / unit;
        field %= unit;
    }
}

// A whole-day comparison of two records: 1 when a's date is later, -1 when earlier, else 0.
int compare_dates(const hl_tm& a, const hl_tm& b) {
    if (a.tm_year != b.tm_year) return a.tm_year > b.tm_year ? 1 : -1;
    if (a.tm_mon != b.tm_mon) return a.tm_mon > b.tm_mon ? 1 : -1;
    if (a.tm_mday != b.tm_mday) return a.tm_mday > b.tm_mday ? 1 : -1;
    return 0;
}

} // namespace

void timelib_load() {
    if (bound.attempted) return;
    // Set before the attempt, so that a failed load is not repeated by later calls.
    bound.attempted = true;
    char folder[4096];
    char path[4096 + 16];
    timelib_program_dir(folder, sizeof folder);
    // No separator is added, so folder must end in one. Its 4095 characters at most, the 12 of the
    // file name and the zero fit in path.
    snprintf(path, sizeof path, "%s%s", folder, "horolink.dll");
    bound.module = LoadLibraryA(path);
    if (!bound.module) return;
    look_up(bound.localtime, "hl_localtime");
    look_up(bound.gmtime, "hl_gmtime");
    look_up(bound.mktime, "hl_mktime");
    look_up(bound.time, "hl_time");
    look_up(bound.mtime, "hl_mtime");
    look_up(bound.set_mtime, "hl_set_mtime");
    look_up(bound.findfirst, "hl_findfirst");
    look_up(bound.findnext, "hl_findnext");
    look_up(bound.findclose, "hl_findclose");
    look_up(bound.findfirst_whole, "hl_findfirst_whole");
    look_up(bound.findnext_whole, "hl_findnext_whole");
}

int32_t timelib_time(int32_t* t) {
    timelib_load();
    // A clock set by a test holds every time source of the program, the library's too.
    if (bound.time && !rtl_clock_is_set()) return bound.time(t);
    int32_t now = static_cast<int32_t>(rtl_time());
    if (t) *t = now;
    return now;
}

int32_t timelib_mktime(hl_tm* fields) {
    timelib_load();
    if (bound.mktime) return bound.mktime(fields);
    if (!fields) return -1;
    // The fall-back works on a copy and writes it back only on success, so after -1 the caller's
    // fields are unchanged.
    rtl_tm record = to_rtl(*fields);
    time_t t = rtl_mktime(&record);
    if (!fits(t)) return -1;
    *fields = from_rtl(record);
    return static_cast<int32_t>(t);
}

// The fall-back's result points to storage that the next timelib_localtime or timelib_gmtime
// overwrites; use timelib_localtime_copy to keep it.
hl_tm* timelib_localtime(const int32_t* t) {
    timelib_load();
    if (bound.localtime) return bound.localtime(t);
    rtl_tm record;
    if (!t || !rtl_localtime(*t, &record)) return nullptr;
    conversion = from_rtl(record);
    return &conversion;
}

hl_tm* timelib_gmtime(const int32_t* t) {
    timelib_load();
    if (bound.gmtime) return bound.gmtime(t);
    rtl_tm record;
    if (!t || !rtl_gmtime(*t, &record)) return nullptr;
    conversion = from_rtl(record);
    return &conversion;
}

int32_t timelib_mtime(const char* path) {
    timelib_load();
    if (bound.mtime) return bound.mtime(path);
    rtl_stat_t status;
    // A failure gives 0, which cannot be told from a file dated at the start of 1970.
    if (!path || rtl_stat(path, &status) != 0) return 0;
    return static_cast<int32_t>(status.mtime);
}

intptr_t timelib_findfirst(const char* pattern, hl_finddata* data) {
    timelib_load();
    if (timelib_has_find()) return bound.findfirst(pattern, data);
    rtl_finddata_t entry;
    intptr_t handle = rtl_findfirst(pattern, &entry);
    // On failure data keeps its old content. The fall-back accepts a null data and then gives just
    // the handle.
    if (handle != -1 && data) from_rtl_entry(entry, data);
    return handle;
}

int timelib_findnext(intptr_t handle, hl_finddata* data) {
    timelib_load();
    // The library's handles have 32 bits. A wider value is refused, since cutting it could produce
    // the handle of another listing.
    if (timelib_has_find())
        return handle < INT32_MIN || handle > INT32_MAX
                   ? -1
                   : bound.findnext(static_cast<int32_t>(handle), data);
    rtl_finddata_t entry;
    // Null data is refused before the listing moves on, so no entry is skipped.
    if (!data || rtl_findnext(handle, &entry) != 0) return -1;
    from_rtl_entry(entry, data);
    return 0;
}

int timelib_findclose(intptr_t handle) {
    timelib_load();
    if (timelib_has_find())
        return handle < INT32_MIN || handle > INT32_MAX
                   ? -1
                   : bound.findclose(static_cast<int32_t>(handle));
    return rtl_findclose(handle);
}

intptr_t timelib_findfirst_whole(const char* pattern, hl_finddata_whole* data) {
    if (!timelib_has_find_whole()) {
        // ENOSYS lets the caller tell a missing feature from a pattern that matches nothing.
        errno = ENOSYS;
        return -1;
    }
    return bound.findfirst_whole(pattern, data);
}

int timelib_findnext_whole(intptr_t handle, hl_finddata_whole* data) {
    if (!timelib_has_find_whole()) {
        errno = ENOSYS;
        return -1;
    }
    return handle < INT32_MIN || handle > INT32_MAX
               ? -1
               : bound.findnext_whole(static_cast<int32_t>(handle), data);
}

void timelib_set_mtime(const char* path, int32_t t) {
    timelib_load();
    if (!path) return;
    // -1 is the failure value of the conversions, so the last second of 1969 cannot be set either.
    if (t == -1) {
        emsg("Time of %s left as it was: its new time could not be converted", path);
        return;
    }
    // Folders go their own way because they need a handle opened with special flags.
    if (timelib_is_dir(path)) {
        timelib_set_dir_mtime(path, t);
    } else if (bound.set_mtime) {
        bound.set_mtime(path, t);
    } else {
        // The fall-back sets the access time and the modification time to the same second.
        rtl_utimbuf times = {t, t};
        rtl_utime(path, &times);
    }
}

int timelib_has_find() {
    // Asked before any listing: without the load first it would answer 0 at the start of a run.
    timelib_load();
    return bound.findfirst && bound.findnext && bound.findclose ? 1 : 0;
}

int timelib_has_find_whole() {
    // The plain set is needed too: whole listings have no close entry of their own.
    return timelib_has_find() && bound.findfirst_whole && bound.findnext_whole ? 1 : 0;
}

// A path that cannot be examined counts as no folder, so timelib_set_mtime then treats it as a
// file.
int timelib_is_dir(const char* path) {
    rtl_stat_t status;
    if (!path || rtl_stat(path, &status) != 0) return 0;
    return (status.mode & RTL_S_IFMT) == RTL_S_IFDIR ? 1 : 0;
}

void timelib_set_dir_mtime(const char* path, int32_t t) {
    if (t == -1) {
        emsg("Time of %s left as it was: its new time could not be converted", path);
        return;
    }
    // Windows opens a folder as a handle only with FILE_FLAG_BACKUP_SEMANTICS.
    HANDLE folder = CreateFileA(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_ATTRIBUTE_NORMAL, nullptr);
    if (folder == INVALID_HANDLE_VALUE) return;
    FILETIME when = timelib_to_filetime(t);
    // Sets the creation and write times; the null leaves the access time alone.
    SetFileTime(folder, &when, nullptr, &when);
    CloseHandle(folder);
}

FILETIME timelib_to_filetime(int32_t t) {
    return qm::win::FileTimeFromUnix(t);
}

// Copies the result out of the shared storage, so two conversions can be held at once. out must
// not be null; on failure it is zeroed.
hl_tm* timelib_localtime_copy(const int32_t* t, hl_tm* out) {
    hl_tm* found = timelib_localtime(t);
    *out = found ? *found : hl_tm{};
    return found ? out : nullptr;
}

hl_tm* timelib_gmtime_copy(const int32_t* t, hl_tm* out) {
    hl_tm* found = timelib_gmtime(t);
    *out = found ? *found : hl_tm{};
    return found ? out : nullptr;
}

int32_t timelib_tm_to_time(const hl_tm* fields) {
    // The weekday, day of the year and daylight flag stay zero whatever the caller had in them. A
    // zero flag asks for standard time, which the hour correction below makes up for.
    hl_tm fresh{};
    fresh.tm_sec = fields->tm_sec;
    fresh.tm_min = fields->tm_min;
    fresh.tm_hour = fields->tm_hour;
    fresh.tm_mday = fields->tm_mday;
    fresh.tm_mon = fields->tm_mon;
    fresh.tm_year = fields->tm_year;
    // Seconds go first so that each carry reaches the next field: 23:59:75 becomes 0:00:15 of the
    // following day. A day past the month's end is left to mktime.
    carry(fresh.tm_sec, fresh.tm_min, 60);
    carry(fresh.tm_min, fresh.tm_hour, 60);
    carry(fresh.tm_hour, fresh.tm_mday, 24);
    // Saved now because timelib_mktime may rewrite the fields.
    const int32_t hour = fresh.tm_hour;
    int32_t t = timelib_mktime(&fresh);
    if (t == -1) return -1;
    const hl_tm* local = timelib_localtime(&t);
    if (!local) return -1;
    // If 14:00 in summer was taken as standard time, it reads back as 15:00; shift is 1 and one
    // hour is taken off.
    int32_t shift = local->tm_hour - hour;
    // Undoes a wrap at midnight: 23 wanted and 0 found gives -23, which becomes 1.
    if (shift < -12) shift += 24;
    if (shift > 12) shift -= 24;
    return t - shift * 3600;
}

int32_t timelib_utc_offset(int32_t t) {
    hl_tm local;
    hl_tm utc;
    // Copies are needed here, as both results are compared. A failed conversion gives 0, the same
    // as UTC.
    if (!timelib_localtime_copy(&t, &local) || !timelib_gmtime_copy(&t, &utc)) return 0;
    int32_t offset = (local.tm_sec - utc.tm_sec) + 60 * (local.tm_min - utc.tm_min) +
                     3600 * (local.tm_hour - utc.tm_hour);
    // Local and UTC dates differ by one day at most. Local 01:30 against 23:30 the day before
    // gives -79200 + 86400 = 7200.
    return offset + 86400 * compare_dates(local, utc);
}

// Halves the range until the first second with another offset is left. low must still have the
// given offset and high must not, with one change between them; a day's range takes at most 17
// steps.
int32_t timelib_find_offset_change(int32_t low, int32_t high, int32_t offset) {
    while (low != high) {
        int32_t mid = low + (high - low) / 2;
        if (timelib_utc_offset(mid) == offset)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

// Samples the offset every 24 hours and searches only the days where it differs, so changes that
// cancel out between two samples are not seen. times and deltas need room for max entries.
int timelib_offset_changes(int32_t start, int32_t* times, int32_t* deltas, int max, int days) {
    int32_t offset = timelib_utc_offset(start);
    int count = 0;
    int32_t t = start;
    // A sample beyond the last 32-bit second would not be a time value.
    while (days > 0 && count < max && t <= INT32_MAX - 86400) {
        t += 86400;
        days--;
        int32_t next = timelib_utc_offset(t);
        if (next != offset) {
            times[count] = timelib_find_offset_change(t - 86400, t, offset);
            // Relative to the offset just before: 3600 when clocks go forward an hour, -3600 when
            // they go back.
            deltas[count] = next - offset;
            count++;
            offset = next;
        }
    }
    return count;
}

char* timelib_zone_text(char* buffer, int size) {
    if (size <= 0) return buffer;
    buffer[0] = '\0';
    // A buffer under 100 bytes gets an empty text rather than a partial one.
    if (size < 100) return buffer;
    int32_t now = timelib_time(nullptr);
    int32_t offset = timelib_utc_offset(now);
    int32_t times[5];
    int32_t deltas[5];
    // 367 days cover a full year, so both changes of a yearly daylight rule are found.
    int changes = timelib_offset_changes(now, times, deltas, 5, 367);
    // The sign is written apart from the digits: an offset of 3600 at time 1700000000 gives "+3600
    // 1700000000", and a later change adds " 1711846800=+3600".
    int used = snprintf(buffer, size, "%c%d %d", offset < 0 ? '-' : '+',
                        offset < 0 ? -offset : offset, now);
    // A change takes 24 characters at most, so with 50 bytes left it is never cut and used stays
    // the true length.
    for (int i = 0; i < changes && size - used >= 50; i++) {
        int32_t delta = deltas[i];
        used += snprintf(buffer + used, size - used, " %d=%c%d", times[i], delta < 0 ? '-' : '+',
                         delta < 0 ? -delta : delta);
    }
    return buffer;
}

char* timelib_program_dir(char* buffer, int size) {
    if (size <= 0) return buffer;
    std::string program = rtl_program_path();
    std::string folder(program.size() + 2, '\0');
    std::string name(program.size() + 2, '\0');
    SplitProgramPath(program.c_str(), folder.data(), name.data());
    // folder is padded with zeros to its full size, so its text length has to be measured.
    size_t length = strlen(folder.c_str());
    // A folder that does not fit gives an empty text, since a cut one would name another place.
    if (length >= static_cast<size_t>(size)) length = 0;
    memcpy(buffer, folder.c_str(), length);
    buffer[length] = '\0';
    return buffer;
}
