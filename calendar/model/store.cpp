// The calendar file, the deletions list, finding events, event numbers and the counters
// (see store.h).
#include "calendar/model/store.h"

#include "baselib/linereader.h"
#include "calendar/model/dayindex.h"
#include "calendar/model/eventtext.h"
#include "calendar/model/reminderkeep.h"
#include "calendar/model/repeats.h"
#include "calendar/model/storefile.h"
#include "foundation/format.h"
#include "platform/rtl/files.h"
#include "platform/rtl/times.h"
#include "prefs/store/accounts.h"
#include "prefs/store/preferences.h"
#include "runtime/log.h"
#include "shell/messagequeue.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

CalendarModelHooks CalendarModelCalls;

ListenerList<CalendarEventChange&>& CalendarEventChangeNotice() {
    static ListenerList<CalendarEventChange&> notice;
    return notice;
}

namespace {

// Set when a file of an unsupported version could not be moved aside, or when the file could
// not be read whole: no save may then write over it.
bool calendar_file_locked = false;

// The calendar file the store was read from (or last written to); a save never replaces a
// file the store was not read from, so a store of no account, or of another one, never
// empties the user's calendar.
AnsiString loaded_path;

AnsiString CalendarPath(const char* name) {
    return FileUserAccount(AnsiString(name));
}

bool Exists(const AnsiString& path) {
    rtl_stat_t st;
    return rtl_stat(path.c_str(), &st) == 0;
}

// The line cut at its first CR and at its first LF.
std::string CutLine(const std::string& line) {
    const size_t end = line.find_first_of("\r\n");
    return end == std::string::npos ? line : line.substr(0, end);
}

// The leading decimal number of the text (an optional sign and digits; none gives 0).
int LeadingNumber(const std::string& text) {
    return std::atoi(text.c_str());
}

// Renames an unsupported file aside; false when it could not be moved.
bool MoveAside(const AnsiString& path, int version) {
    AnsiString aside = path + ".version" + AnsiString(version);
    for (int n = 2; Exists(aside); ++n)
        aside = path + ".version" + AnsiString(version) + "-" + AnsiString(n);
    if (rtl_rename(path.c_str(), aside.c_str()) != 0) {
        emsg("The calendar file %s of version %d cannot be moved aside: %s", path.c_str(), version,
             std::strerror(errno));
        return false;
    }
    imsg("The calendar file %s of version %d was moved aside as %s", path.c_str(), version,
         aside.c_str());
    QuillmateAddOKMessage("", alang_getf("The calendar file of version %d cannot be read by "
                                         "this version. It was kept as %s.",
                                         version, aside.c_str()));
    return true;
}

ChangeValue* FindUser(const AnsiString& user) {
    for (int i = 0; i < CalendarChangeValues.Count(); ++i)
        if (CalendarChangeValues.Item(i).user == user) return &CalendarChangeValues.Item(i);
    return nullptr;
}

// How many records ahead of the one dropped the old store's memory is asked for: the records
// this far ahead, the blocks of their texts (which only a record in the cache tells) half as
// far.
constexpr int kDropAhead = 16;

// Deletes every stored record and empties the store. The records and their texts lie all over
// memory and dropping one takes little more than waiting for it: the memory of the records
// further on is asked for meanwhile, so that the waits overlap.
void DropStore() {
    const int count = CalendarEvents.Count();
    CalendarEvent* const* store = count ? &CalendarEvents.Item(0) : nullptr;
    for (int i = 0; i < count; ++i) {
        if (i + kDropAhead < count) {
            const char* record = reinterpret_cast<const char*>(store[i + kDropAhead]);
            for (size_t at = 0; at < sizeof(CalendarEvent); at += 64)
                __builtin_prefetch(record + at);
        }
        if (i + kDropAhead / 2 < count) {
            const CalendarEvent& soon = *store[i + kDropAhead / 2];
            __builtin_prefetch(soon.x_name.c_str());
            __builtin_prefetch(soon.time_text.c_str());
        }
        delete store[i];
    }
    CalendarEvents.SetCount(0);
}

} // namespace

void CalendarLoadEvents() {
    CalendarEventLoadDisk();
    CalendarGenerateNotifies();
    if (CalendarModelCalls.do_next_pending_operation)
        CalendarModelCalls.do_next_pending_operation();
}

void CalendarDelListLoad() {
    if (CalendarModelCalls.del_list_clear) CalendarModelCalls.del_list_clear();
    LineReader reader(CalendarPath("calendar.del").c_str());
    for (std::string line; reader.Next(line);) {
        line = CutLine(line);
        EventID id;
        id.id = LeadingNumber(line);
        const size_t blank = line.find(' ');
        id.user = blank == std::string::npos ? AnsiString() : AnsiString(line.substr(blank + 1));
        if (CalendarModelCalls.del_list_add) CalendarModelCalls.del_list_add(id);
    }
}

void CalendarEventLoadDisk() {
    // The file as the last save left it, not as it was before a write still under way.
    CalendarFileWritesFinish();
    CalendarDelListLoad();
    if (CalendarModelCalls.save_list_clear) CalendarModelCalls.save_list_clear();
    // The events' pairs are cut from a few large blocks, not a heap block or three each: the
    // old store gives its blocks back as it goes and the new one is cut from them.
    APairsBlocks blocks;
    DropStore();
    CalendarDayIndexForget();
    CalendarFileLinesClear();
    CalendarRemindersForget();
    CalendarChangeValues.SetCount(0);
    calendar_file_locked = false;
    loaded_path = AnsiString();

    const AnsiString path = CalendarPath("calendar.txt");
    if (!Exists(path)) rtl_rename(CalendarPath("calendar.new").c_str(), path.c_str());
    LineReader reader(path.c_str());
    if (reader.error() == ENOENT) {
        loaded_path = path; // no calendar yet: the empty store is the file's
        return;
    }
    int unsupported = 0;
    // Every event's derived fields take local times: the zone is read once for them all.
    const RtlZoneHeld zone;
    for (std::string line; reader.Next(line);) {
        // Cut at the first CR or LF; the reader's lines hold no LF.
        const void* cr = std::memchr(line.data(), '\r', line.size());
        if (cr) line.resize(static_cast<size_t>(static_cast<const char*>(cr) - line.data()));
        const size_t blank = line.find(' ');
        if (blank == std::string::npos) continue;
        const int number = LeadingNumber(line.substr(0, blank));
        if (number != 0) {
            // The text after the number, read where it lies: it runs to the end of the line.
            const char* text = line.c_str() + blank + 1;
            const size_t length = line.size() - blank - 1;
            // A new record is in the empty state: the text is read into it without a reset.
            CalendarEvent* record = new CalendarEvent;
            CalendarEventParseIntoEmpty(text, *record);
            record->id.id = number;
            const bool whole = CalendarEventTextIsWhole(text, length);
            // A line cut short or damaged inside keeps what could be read; when the server
            // has the event, its copy is fetched again (the listing's change number never
            // equals this one), and the line as it was is kept in the log.
            if (!whole && record->p_change != 0) {
                emsg("Calendar line of event %d is damaged; fetched again from the server. "
                     "The line was: %s",
                     number, line.c_str());
                record->p_change = kCalendarChangeFetchAgain;
            }
            CalendarEventCalculate(*record);
            CalendarEvents.Add(record);
            // A whole line is what the event reads as: it is written again as it stands.
            CalendarFileLineLoaded(*record, whole ? text : nullptr, length);
            if (record->p_change == 0 && !record->z_save_on_server_failed &&
                CalendarModelCalls.save_list_add)
                CalendarModelCalls.save_list_add(record->id);
            continue;
        }
        const std::string head = line.substr(0, blank);
        const std::string rest = line.substr(blank + 1);
        if (head == "Version") {
            const int version = LeadingNumber(rest);
            if (version == 1 || version > 2) {
                unsupported = version;
                break;
            }
        } else if (head == "cv" || head == "idr") {
            const size_t next = rest.find(' ');
            const AnsiString user =
                next == std::string::npos ? AnsiString() : AnsiString(rest.substr(next + 1));
            if (head == "cv")
                CalendarChangeValueSet(user, LeadingNumber(rest));
            else
                CalendarIDRangeSet(user, LeadingNumber(rest));
        } else {
            // An event whose number is destroyed cannot be stored again under it: the line
            // is kept in the log, and the server's copy, when there is one, comes back with
            // the next listing.
            emsg("Calendar line without an event number is damaged; it is not kept in the "
                 "calendar. The line was: %s",
                 line.c_str());
        }
    }
    loaded_path = path;
    if (reader.error() != 0) {
        // A file that cannot be read (no right to read it, a failing disk) holds the user's
        // calendar all the same: what was read stays on view, but no save replaces the file.
        calendar_file_locked = true;
        emsg("The calendar file %s cannot be read (%s); it is kept and not written over",
             path.c_str(), std::strerror(reader.error()));
        QuillmateAddOKMessage("", alang_getf("The calendar file %s cannot be read (%s). It is "
                                             "kept as it is, and changes to the calendar are not "
                                             "saved until it can be read.",
                                             path.c_str(), std::strerror(reader.error())));
        return;
    }
    if (unsupported != 0 && !MoveAside(path, unsupported)) calendar_file_locked = true;
}

void CalendarStoreTakesOverAccountFile() {
    if (Preferences && Preferences->accounts.Count() > 0)
        loaded_path = CalendarPath("calendar.txt");
}

bool CalendarStoreHoldsAccountFile() {
    if (!Preferences || Preferences->accounts.Count() == 0) return false;
    const AnsiString path = CalendarPath("calendar.txt");
    return loaded_path == path || (!Exists(path) && !Exists(CalendarPath("calendar.new")));
}

namespace {

// The save of CalendarEventSaveDisk; with whole false only the events told changed are
// compared (storefile.h).
bool SaveDisk(AnsiString& error, bool whole) {
    // The file's place is the account's folder: with no account loaded there is nowhere to
    // write, and nothing to work the path out from.
    if (!Preferences || Preferences->accounts.Count() == 0) {
        error = alang_getf("Save failed. Can't write to %s", "calendar.txt");
        emsg("No account is loaded: the calendar file was not written");
        return false;
    }
    const AnsiString path = CalendarPath("calendar.txt");
    if (calendar_file_locked) {
        error = alang_getf("Save failed. Can't write to %s", path.c_str());
        emsg("The calendar file %s could not be read at the load and was not replaced",
             path.c_str());
        return false;
    }
    if (!CalendarStoreHoldsAccountFile()) {
        error = alang_getf("Save failed. Can't write to %s", path.c_str());
        emsg("The calendar file %s was not loaded into the store; it was not replaced",
             path.c_str());
        return false;
    }
    std::string head = "Version 2\r\n";
    for (int i = 0; i < CalendarChangeValues.Count(); ++i) {
        const ChangeValue& value = CalendarChangeValues.Item(i);
        head += "cv " + std::to_string(value.change_value) + " " + value.user.str() + "\r\n";
        head += "idr " + std::to_string(value.id_range) + " " + value.user.str() + "\r\n";
    }
    int result = CalendarFileWrite(path, head, whole);
    if (result == ENOENT) {
        // The account folder is missing: create it and try once more.
        std::string folder = path.str();
        folder.resize(folder.rfind('/') + 1);
        for (size_t at = 1; (at = folder.find('/', at)) != std::string::npos; ++at)
            rtl_mkdir(folder.substr(0, at).c_str());
        result = CalendarFileWrite(path, head, whole);
    }
    if (result != 0) {
        error = alang_getf("Save failed. Can't write to %s", path.c_str());
        emsg("The calendar file %s was not written: %s", path.c_str(), std::strerror(result));
        return false;
    }
    loaded_path = path;
    return true;
}

} // namespace

bool CalendarEventSaveDisk(AnsiString& error) {
    return SaveDisk(error, true);
}

bool CalendarEventSaveDiskChanges(AnsiString& error) {
    return SaveDisk(error, false);
}

bool CalendarEventSaveDisk() {
    AnsiString error;
    return CalendarEventSaveDisk(error);
}

void CalendarEventSaveDiskFinish() {
    CalendarFileWritesFinish();
}

int CalendarEventFindIndex(EventID id) {
    for (int i = 0; i < CalendarEvents.Count(); ++i)
        if (CalendarEvents.Item(i)->id == id) return i;
    return -1;
}

bool CalendarEventFind(EventID id, CalendarEvent& out) {
    const int index = CalendarEventFindIndex(id);
    if (index < 0) return false;
    out = CalendarEventCopy(*CalendarEvents.Item(index));
    return true;
}

int CalendarEventCreateID(AnsiString user) {
    int candidate = CalendarIDRangeGet(user) + 1;
    for (bool clash = true; clash;) {
        clash = false;
        for (int i = 0; i < CalendarEvents.Count(); ++i) {
            const EventID& id = CalendarEvents.Item(i)->id;
            if (id.user == user && id.id == candidate) {
                ++candidate;
                clash = true;
            }
        }
    }
    CalendarIDRangeSet(user, candidate);
    // Only the counters changed.
    AnsiString error;
    CalendarEventSaveDiskChanges(error);
    return candidate;
}

int CalendarChangeValueGet(AnsiString user) {
    const ChangeValue* value = FindUser(user);
    return value ? value->change_value : 0;
}

int CalendarIDRangeGet(AnsiString user) {
    const ChangeValue* value = FindUser(user);
    return value ? value->id_range : 0;
}

bool CalendarUserValueSet(AnsiString user, int value, int kind) {
    if (kind != 1) imsg("CalendarChangeValueSet(%s,%d)", user.c_str(), value);
    ChangeValue* entry = FindUser(user);
    if (!entry) {
        ChangeValue added;
        added.user = user;
        if (kind == 1)
            added.id_range = value;
        else
            added.change_value = value;
        CalendarChangeValues.Add(added);
        return true;
    }
    if (kind == 1) {
        entry->id_range = value;
        return true;
    }
    if (kind == 0 && entry->change_value >= value) return false;
    entry->change_value = value;
    return true;
}

bool CalendarChangeValueSet(AnsiString user, int value) {
    return CalendarUserValueSet(user, value, 0);
}
bool CalendarChangeValueSetForced(AnsiString user, int value) {
    return CalendarUserValueSet(user, value, -1);
}
bool CalendarIDRangeSet(AnsiString user, int value) {
    return CalendarUserValueSet(user, value, 1);
}

bool CalendarChangeValueSetIfOneBigger(AnsiString user, int value) {
    if (value != CalendarChangeValueGet(user) + 1) return false;
    return CalendarChangeValueSet(user, value);
}

bool CalendarSaveOnServer() {
    return Preferences && Preferences->store_calendar_on_server;
}
