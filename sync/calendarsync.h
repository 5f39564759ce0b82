// The calendar's copy on the server: three queues of event identities (to send with "xcal_set",
// to fetch with "xcal_get", to delete with "xcal_del"), the four calendar commands with the
// "xcal_do_for OWNER " prefix for another owner's calendar, the file "calendar.del" that keeps
// the delete queue across a restart, and the handling of the replies: the listing decides what
// to fetch, which local events the server no longer has and what the user may do with a
// contact's calendar; a fetched event is merged into the calendar model; a save reply gives the
// event its change number on the server.
//
// Nothing is sent while the preference store_calendar_on_server is off; the queues keep their
// entries until it is on. The session's scheduler (session.h) decides when a sender runs, in
// this order: the listing (sync_get_calendar_list), a fetch, a save, a deletion. Every sender
// ends a running long poll and sends only from POP_S_AVAIL with a session made.
//
// "calendar.del" in the account folder: one line per entry of the delete queue in queue order,
// the event number in decimal, a blank and the owner (nothing for the user's own events), each
// line ended by CR LF; it is replaced whole or not at all, and removed while the queue is empty.
//
// Soundness:
//  - Owners are compared without regard to letter case wherever a listing meets the store: the
//    marking of the listed calendar's events, the lookup of a listed number, the check of the
//    delete queue. A listed event found in the store keeps the owner text it is stored under,
//    so its fetch merges into that event instead of adding a second copy.
//  - A fetch the server refuses (its error reply) is dropped from the fetch queue with a log
//    line and the next fetch follows, so one event the server cannot give never stalls the
//    rest. Other failures (no connection, time-out) keep the entry for a later pass.
//  - A listing whose first line is not the server's "+OK" status line changes nothing.
//  - Local events that a listing of the user's own calendar no longer names are removed only
//    after a question when there are three or more of them or when they are all of that
//    calendar's events known to the server (an empty listing never empties the calendar
//    silently). The question is asked from the call-soon queue, never inside the session's
//    callback; until it is answered those events stay, later listings remove none of that
//    calendar's events, and an event changed meanwhile (fetched anew or saved again here) is
//    left as it is by the answer. "Keep Them" (or closing the question) sends them again.
//    While another question or modal window is up the question is not asked (asking would
//    answer for the user): the events stay and it is tried again two seconds later.
//    Events of a contact's calendar that its listing no longer names go without a question.
//
// User-interface thread only.
#pragma once

#include "calendar/model/event.h"
#include "platform/vcl/ansistring.h"
#include "runtime/alist.h"

// The queues (see above) and the event whose "xcal_set" was sent last.
extern AList<EventID> SyncSaveList;
extern AList<EventID> SyncLoadList;
extern AList<EventID> SyncDelList;
extern EventID pop_saving_id;

// Fills in the session's calendar entries (SyncWork()) and the calendar model's server queue
// hooks (CalendarModelCalls). Called by the program's wiring, and by tests after a reset.
void SyncCalendarStart();
// Empties the three queues, forgets a pending question and clears the refresh flag.
void SyncCalendarClear();

// "xcal_do_for " + owner + " " + command for a non-empty owner; else the command unchanged.
void CommandModifyForUser(AnsiString& command, const AnsiString& owner);

// The senders.
void CalendarEventGetServerList();
void CalendarEventGetFromServer(EventID id);
void PopLoadListDoNext();
void PopSaveListDoNext();
void PopDelListDoNext();

// Rewrites "calendar.del" from the delete queue, or removes it when the queue is empty;
// false when that failed.
bool PopDelListSave();

void SyncSaveListClear();
void SyncSaveListAdd(EventID id);
void SyncDelListClear();
void SyncDelListAdd(EventID id);
int SyncLoadListLength();
bool SyncRefreshDisplay();
void SyncSetRefreshDisplay(bool on);

// What the calendar model calls when it saves an event and when it deletes one: queue it, then
// a pick of the scheduler (the deletion writes "calendar.del" first).
void CalendarEventSaveServer(CalendarEvent event);
// The deletion is queued only when "calendar.del" holds it: false, with nothing queued, when
// the file could not be written.
bool CalendarEventDelServer(EventID id);

// The replies, the session free: a listing (success), a fetched event (success), a refused
// fetch (the error reply), a save (success or error reply), a deletion (the same).
void PopListCallback(AnsiString reply);
void PopListOneCallback(AnsiString reply);
void PopListOneRefused(AnsiString reply);
void PopSaveOneCallback(bool success, AnsiString reply);
void PopDelOneCallback(bool success, AnsiString reply);

// Whether the question about removed events waits to be asked or is open.
bool SyncCalendarQuestionPending();
// Whether a fetched event is still on its way into the store: an event whose text is 64 KiB
// or longer (tens of thousands of exception dates), and any fetched behind it, is read, worked
// out and merged over several passes of the call-soon queue, none holding the user-interface
// thread for long; the next fetch is asked for once it is merged, and its listing's change
// value stored only then. SyncCalendarClear drops such events (the next listing fetches them
// again).
bool SyncCalendarMergeRunning();
