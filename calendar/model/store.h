// The event store kept on disk and the operations that change it: the calendar file
// "calendar.txt" and the deletions list "calendar.del" in the account folder, finding events
// by identity, new event numbers, the per-user counters, the reminders that fall due, the
// merge of events fetched from the server, and the save of one changed event.
//
// "calendar.txt": the line "Version 2", then for each entry of CalendarChangeValues the lines
// "cv <change_value> <user>" and "idr <id_range> <user>", then one line per stored event, its
// number, a blank and its file-form text (eventtext.h). Every line ends in CR LF, written as
// bytes. Reading cuts a line at its first CR and its first LF, so CR CR LF ends read alike;
// lines are read whole whatever their length.
//
// Soundness of the file:
//  - A save makes a temporary file beside the target with room for the whole content, and
//    renames it over "calendar.txt" once the content is written and flushed to disk
//    (platform/rtl/atomicfile.h): a save that cannot make the file or its room keeps the old
//    file and gives false with "Save failed. Can't write to %s". Writing the bytes, the flush
//    and the rename run beside the user-interface thread (storefile.h); until they are done
//    the old file stays whole, and a failure there is told and written again later. A load,
//    and the shutdown, wait for them first. Each event's line is kept from save to save and
//    made again only when the event changed; a save of the model's own change of one event
//    makes that event's line only. A "calendar.new" left by an interrupted save of an older
//    build is loaded when "calendar.txt" is missing.
//  - A file of an unsupported version ("Version 1" or above 2) is moved aside as
//    "calendar.txt.version<N>" (or with "-2", "-3"... when that name is taken) at the load,
//    before anything is written, and the user is told; when it cannot be moved, no save
//    writes over it. A file that cannot be read whole (no right to read it, an I/O error) is
//    never taken for an empty calendar: what was read stays, the user is told, and no save
//    writes over it.
//  - A save replaces only the file the store was read from (or last wrote): a store that was
//    never loaded for the account (the program started without one) never writes over the
//    account's "calendar.txt".
//  - A damaged event line is never dropped without a word: one without an event number is
//    written whole to the log and left out; one whose text is cut short or damaged inside
//    (CalendarEventTextIsWhole) keeps the pairs that could be read, is written whole to the
//    log, and, when the server has the event (a change number), takes the change number
//    kCalendarChangeFetchAgain, which no listing gives, so that the server's copy is fetched
//    again and replaces it.
//  - Per-user shared values ("sh_..." pairs: blank-separated items "<address>=<value>") and
//    the share lists are matched by whole item, the address without regard to letter case,
//    so one user never reads another's value whose address ends in the same text.
//  - Saving another owner's event, other than its shared per-user values, is refused unless
//    the address book says the user may edit that owner's calendar; nothing changes then.
//
// Calls that go up (to the server session, the notifications, the contacts, the calendar
// window) go through CalendarModelCalls and CalendarWindowCalls (event.h), filled in by the
// program's wiring; an unset entry does what a build without that module does.
// User-interface thread only.
#pragma once

#include <vector>

#include "calendar/model/event.h"
#include "platform/vcl/ansistring.h"
#include "runtime/listeners.h"

#include <cstdint>

class TIForm;

// The change number of an event whose stored line was damaged: it differs from every change
// number of the server's listing, so the event is fetched again, and from 0, so it is not
// taken for a local change to upload.
constexpr int32_t kCalendarChangeFetchAgain = -1;

struct CalendarModelHooks {
    // The server session's queues of events to store and to delete (unset: no queue), which the
    // model refills from its files at a load.
    void (*save_list_clear)() = nullptr;
    void (*save_list_add)(const EventID& id) = nullptr;
    void (*del_list_clear)() = nullptr;
    void (*del_list_add)(const EventID& id) = nullptr;
    // Runs the session's scheduler once (unset: nothing).
    void (*do_next_pending_operation)() = nullptr;
    // The number of server events still to fetch (unset: 0) and the session's refresh flag
    // (unset: a flag of this model).
    int (*sync_load_list_length)() = nullptr;
    bool (*sync_refresh_display)() = nullptr;
    void (*sync_set_refresh_display)(bool on) = nullptr;
    // The notification queue's batch count (unset: 0), opening and closing a batch, the alert
    // checks, emptying the waiting queue and queuing one reminder (unset: nothing).
    int (*notify_changing)() = nullptr;
    void (*notify_set_changing)() = nullptr;
    void (*notify_clear_changing)(bool recompute) = nullptr;
    void (*notify_check_state_enabled)(bool on) = nullptr;
    void (*notify_clear)() = nullptr;
    void (*notify_for_calendar_event)(const EventID& id, int32_t due) = nullptr;
    // Makes the reminder pop-up with the application as owner, not shown, for the phrase
    // generator's run (unset: the build has no reminder pop-up).
    TIForm* (*notify_form_create)() = nullptr;
    // The address book: whether a contact with this address exists and shows its calendar,
    // and whether it lets the user edit its calendar (unset: no contact, so false).
    bool (*contact_show_their_calendar)(const AnsiString& owner) = nullptr;
    bool (*contact_can_edit_their_calendar)(const AnsiString& owner) = nullptr;
};
extern CalendarModelHooks CalendarModelCalls;

// The notice "an event was saved or deleted": after every save of an event (in the store, and
// on disk when it could be written) with the saved event, and before a deletion takes effect
// with the event to be deleted. A listener that must record the deletion and cannot (the
// server session, whose "calendar.del" could not be written) sets `kept`: the event then stays
// in the store, and the user is told why. The server session listens from its start; without
// a listener a save or deletion stays on this computer.
struct CalendarEventChange {
    const CalendarEvent& event;
    bool deleted = false;
    bool kept = false;
};
ListenerList<CalendarEventChange&>& CalendarEventChangeNotice();

// ---- the calendar file and the counters ----

// Loads the file, recomputes the reminders, runs the session's scheduler.
void CalendarLoadEvents();
// Replaces the store, the counters and the server queues from the files.
void CalendarEventLoadDisk();
// Whether the store holds the account's calendar file: it was read from it or last written to
// it, or the account has no calendar file yet. False without an account.
bool CalendarStoreHoldsAccountFile();
// The user chose to keep this store as the account's calendar (its address changed and the
// events are taken along): the next save may replace the account's file.
void CalendarStoreTakesOverAccountFile();
// Refills the server's delete queue from "calendar.del" (one "<number> <owner>" a line).
void CalendarDelListLoad();
// Writes "calendar.txt"; false with the error text when it cannot be written. True once the
// content is written whole beside the file; it takes the file's place a moment later.
bool CalendarEventSaveDisk(AnsiString& error);
bool CalendarEventSaveDisk();
// Waits until every save begun has taken the file's place, or failed (and was told).
void CalendarEventSaveDiskFinish();
// A copy of the first stored event with the identity: true; false and `out` untouched.
bool CalendarEventFind(EventID id, CalendarEvent& out);
// Index in CalendarEvents of the first event with the identity; -1 when none.
int CalendarEventFindIndex(EventID id);
// A new event number for the owner, above its id range and every stored number of that
// owner that it meets; stored as the range, and the file saved.
int CalendarEventCreateID(AnsiString user);
// The user's counters; 0 when the user is not listed. Names compare byte for byte.
int CalendarChangeValueGet(AnsiString user);
int CalendarIDRangeGet(AnsiString user);
// kind 0: raises the change counter only (false when it is already at least value);
// kind -1: sets the change counter; kind 1: sets the id range. Lists a new user.
bool CalendarUserValueSet(AnsiString user, int value, int kind);
bool CalendarChangeValueSet(AnsiString user, int value);
bool CalendarChangeValueSetForced(AnsiString user, int value);
bool CalendarIDRangeSet(AnsiString user, int value);
// Takes the value only when it is the stored change counter plus 1.
bool CalendarChangeValueSetIfOneBigger(AnsiString user, int value);
// The preference store_calendar_on_server (false without preferences).
bool CalendarSaveOnServer();

// ---- reminders and shared per-user values ----

// The earliest time at which a recompute is needed; 0: none pending.
extern int32_t CalendarNextNotifyTime;
// Recomputes when the clock (platform/rtl/clock.h) is past CalendarNextNotifyTime.
void CalendarGenerateNotifiesEvery1();
// Walks every stored event and queues each due reminder; skipped while a batch is open. The
// saves of the model recompute after their changes instead (reminderkeep.h), with the same
// result.
void CalendarGenerateNotifies();
// Whether `user` is the address of one of the entries of `list`, compared exactly but without
// regard to letter case. Entries are separated by commas or semicolons outside double quotes;
// an entry is "Display Name <address>" (the name may be quoted and hold commas) or bare
// addresses separated by blanks. An empty user or list gives false.
bool ShareListContains(const AnsiString& list, const AnsiString& user);
// One entry of a share list: its address and display name (empty when it has none).
struct ShareListEntry {
    AnsiString address;
    AnsiString name;
};
// The entries of a share list in text order, read whole whatever its length, as
// ShareListContains reads them; bare pieces without "@" are left out. An entry too long to
// read whole is left out with a log line.
std::vector<ShareListEntry> ShareListRead(const AnsiString& list);
// The own user's value in the shared per-user value `key`, or "".
AnsiString CalendarEventGetSharedValue(CalendarEvent event, const AnsiString& key);
// Sets the own user's item (alone) in the stored event of that identity and stores it.
void CalendarEventSetSharedValue(CalendarEvent event, const AnsiString& key,
                                 const AnsiString& value);
int32_t CalendarEventGetDelayNotifyUntil(const CalendarEvent& event);
void CalendarEventSetDelayNotifyUntil(const CalendarEvent& event, int32_t time);
// The later of the own last-done time and x_dont_notify_before.
int32_t CalendarEventGetLastDoneAt(const CalendarEvent& event);
void CalendarEventSetLastDoneAt(const CalendarEvent& event, int32_t time);
// After a change of the stored event of that identity (made in place by the caller): recomputes
// the reminders, then writes the file, both working out that event again and taking the
// others as they were (reminderkeep.h, storefile.h).
bool CalendarEventDiskSaveDo(const CalendarEvent& event, AnsiString& error);
bool CalendarEventSaveAllToDiskNow(AnsiString& error);

// ---- merge of server events and shown calendars ----

// Merges one event fetched from the server (its owner set by the caller).
void CalendarEventSetFromServer(CalendarEvent event);
// The same for an event whose derived fields are already worked out (CalendarEventCalculate
// or its parts); without write the calendar file is not written, and the caller writes it
// (CalendarEventSaveAllToDiskNow) in a pass of its own.
void CalendarEventSetFromServerCalculated(CalendarEvent event, bool write);
// Whether the event may be on view in a calendar window.
bool CalendarEventPossiblyDisplayingNow(const CalendarEvent& event);
// Whether calendar_show_for_list holds the user ("" is "me"), letter case significant.
bool CalendarShowForUser(AnsiString user);
// Fills an empty calendar_show_for_list with "me".
void CalendarCheckInitShowForList();
// Rebuilds every open calendar window, selecting the event (number -1: none).
void CalendarDaysRefresh(EventID select);
void CalendarDaysRefresh();
// Writes the calendar file again in 30 seconds, and so on until it is written.
void CalendarRetrySaveLater();
// Queues a message box with an empty title.
void CalendarGiveUserMessage(AnsiString text);
// Called after the preferences were saved; does nothing.
void CalendarPrefsChanged();

// ---- saving one event ----

// Stores the event (a new number when below 1), refreshes the windows, writes the file when
// save_now, queues it for the server. False when the file could not be written (the event is
// kept and queued all the same, the reason is shown and the file is written again later) or
// the user may not edit the owner's calendar (nothing changes).
bool CalendarEventSave(CalendarEvent event, bool share_save, bool save_now);
bool CalendarEventSaveDo(CalendarEvent event, AnsiString& error, bool save_now);
// Opens the editor on a new event: of the own calendar unless calendar_show_for_list holds
// exactly one entry other than "me", whose calendar the user must be allowed to edit (else
// "You are not allowed to edit the calendar of %s" is queued and nothing opens).
void CalendarEventNew(TDateTime start, int duration, int days);
// Brings forward the open editor of the stored event, or opens one (logging its exception
// times); a missing event queues "Can't find event id %d".
void CalendarEventEdit(EventID id, TDateTime edit_date, bool adjust);
// Whether the user may change events of the owner ("" the own calendar: always).
bool CalendarMayEditOwner(const AnsiString& owner);
