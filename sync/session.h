// The one session with the Quillpost server: a GuiPop (net/guipop.h) made from the account
// preferences, the scheduler that starts one command at a time on it, the handling of every
// completion, the long poll, the value commands and the presence commands. The state that the
// rest of the program shows, and its notice, are syncstate.h.
//
// ## The session
// No session exists at start. The first pick of the scheduler makes it once the account
// preferences are set (SyncRequiredPrefsSet): host upload_pop_server (with ":PORT" of an
// alternative port appended when the host holds no ':'), pop_connection_type (0 plain, 1
// secure on the plain port, 2 secure on the dedicated port), default_quillmate_port and
// default_quillmate_port_secure, the login upload_smtp_auth_user/upload_smtp_auth_pass and
// pop_virus_scanner_present. Making it also loads the account's calendar into the store when
// the store does not hold it yet (the program started without an account), writes a pending
// save of the shared-file index and loads the index again, makes the local shared folder ("%s
// Shared Files" in the documents folder) unless the index holds items in it and it is not
// there (an unmounted drive: made again empty, it would take them all for deleted), and makes
// a new folder watcher.
// CalendarCreatePop, run at every pick, deletes and makes the session again when the host
// text, the login, the scanner setting or the connection type changed (never one made for an
// alternative port), and asks the session to send the time zone after its next login when it
// last asked more than a day (86,400 s) ago.
//  - A session is never deleted inside one of its own callbacks: it is handed to the deferred
//    deletion (DeleteSoon) with its callbacks cleared, so a pick that runs inside a completion
//    may find changed settings and replace the session safely.
//
// ## The scheduler
// A pick (SyncDoNextPendingOperationAutomated) runs when the session is free or listening,
// makes the session when needed, rescans when asked, and starts the first of: the version
// check, the user's address, the user's id range, a contact's id range, the calendar list,
// load, save and delete queues, the own presence, the contacts' presence, the file listing
// (asked for, or none yet since the connection was made), an upload, a download, the base web
// address, the quota, an upgrade step, else the long poll. Every starter ends a running long poll
// first (when it can) and sends only from POP_S_AVAIL. SyncEvery1 picks every tenth second while
// idle or busy, and every second while the long poll runs, so new work interrupts it within a
// second.
//  - Failures back off: after a completion that is a failure of the session (codes other than
//    0 and 3) the timed picks wait 10 s, then 20, 40 ... up to 15 minutes after consecutive
//    failures; a success, or any explicit SyncDoNextPendingOperation, ends the wait. A refused
//    login (code 5) and a failed version check stop the timed picks until an explicit one.
//    The program's own cancel of a transfer whose item changed (SyncCancelToRetry) is no
//    failure. An upload the server refuses holds that item only (file_put_refused).
//  - A request whose reply does not satisfy it waits until the next hour or the next session
//    instead of being asked again at the next pick: the user's own id range after a refused
//    or empty reply or one that still leaves the range nearly used up, and the base web
//    address after a reply without one, and an upgrade's download name after a reply without
//    one (until the upgrade window asks for another version).
//
// ## What is sent
// Every command goes with the product login. No line is sent whose embedded value holds CR,
// LF or NUL; owners and addresses (id ranges, the long poll) must also hold no blank and an
// address must hold an '@': others are left out with a log line. A command that would not
// fit in one line is never cut: an id range for an over-long owner is left out with a log
// line, and the long poll takes contacts, in address book order, only while the line fits,
// logging the ones left out, so the poll itself is always sent.
//
// ## The long poll
// "xlisten timeout=60" [" xcal=" own change value, with store_calendar_on_server] " xfile="
// xfile_last_change_value [" ADDRESS=VALUE" per shown contact calendar, with
// store_calendar_on_server, as nothing else fetches a contact's calendar]; an unchanged text
// goes as "xrepeat". Answers: second word "XFILE" asks for the file listing, "XCAL" (third
// word the owner, "-" or none for the user) for the calendar list, "XSTATUS" hands the text
// after the second blank to the contact presence table; anything else is a time-out.
//
// ## Value commands
// "xcal_id_range" (with "xcal_do_for OWNER " for a contact whose calendar the user may edit),
// "xfile_quota" (cur= and max= in kilobytes, kept in bytes in 64 bits), "xget_userdom",
// "xfile_version" (server=, beta=, release=, require=, sms=; a server below 1.2b, or a
// required version above the program's, stops the timed picks with a failure text) and
// "xfile_url".
//
// ## Presence commands (the messaging feature, switched off)
// "xstatus_set PRESENCE" only while MessagingAllowed(); "xcontact_status" only while the
// preferences' show_messaging_options flag was set at session creation or the last
// SyncPrefsChanged. Both are sent at most once per connection, then only changes.
//
// User-interface thread only.
#pragma once

#include "platform/vcl/ansistring.h"
#include "sync/syncstate.h"
#include "sync/xfilestatus.h" // sync_shared_folder, the local shared folder

#include <cstdint>

class Contact;
class GuiPop;
class DiskWatcher;

// ---- the session (variables other parts of the sync and tests read) ----

extern GuiPop* sync_pop;                // null while none exists
extern int sync_try_alt_port;           // alternative port; 0 none
extern bool sync_switching_to_alt_port; // until the session was made on it
extern bool sync_could_switch_to_110;   // plain type on a port other than 110
extern bool sync_could_switch_to_995;   // dedicated secure type on a port other than 995
extern int32_t sync_time_zone_sent;     // when the time zone was last asked for
extern AnsiString sync_fail_message;    // text of the last failure
extern bool sync_failed_connect;        // the last failure was a failure to connect
extern AnsiString sync_version_refusal; // the text of the last refusal of the versions
extern DiskWatcher* disk_watcher;       // the watcher of the shared folders
extern AnsiString sync_status_text;     // the operation in progress (a log and status text)

// The scheduler's requests.
extern bool sync_automated;                // timed picks run
extern bool quota_exceeded;                // an upload was refused for the quota
extern bool sync_rescan_needed;            // rescan the shared folders at the next pick
extern bool sync_check_version;            // ask "xfile_version"
extern bool sync_get_user_dom;             // ask "xget_userdom" (while user_dom is empty)
extern bool sync_get_calendar_list;        // list a calendar (the long poll said "XCAL")
extern AnsiString sync_calendar_list_user; // its owner; empty for the user's own
extern bool sync_get_file_list;            // list the shared files (the long poll said "XFILE")
extern bool sync_files_listed;             // listed since the connection was made: until then
                                           // the file work lists before anything goes up
extern bool sync_get_base_url;             // ask "xfile_url"
extern bool sync_get_quota;                // ask "xfile_quota"
extern bool sync_favorites_missing;        // the Favorites folder was missing at session creation

// The value commands' results.
extern AnsiString sync_id_range_user; // whose id range is being fetched; empty the user
extern int64_t sync_quota_cur;        // bytes in use on the server
extern int64_t sync_quota_max;        // bytes allowed; 0 unlimited
extern bool sync_sms_allowed;
extern bool sync_got_base_url;

// The presence commands' state.
extern int sync_online_state; // 3 online, 2 idle, 1 offline; -1 none to send
extern int32_t sync_online_since;
extern AnsiString sync_online_text;
extern bool sync_online_sent;
extern bool sync_online_send_enabled;
extern int sync_online_sent_state;
extern int32_t sync_online_sent_since;
extern bool sync_contact_status_wanted;
extern bool sync_contact_status_got;

// Whether upload_pop_server, upload_email, upload_smtp_server, upload_smtp_auth_user and
// upload_smtp_auth_pass are all filled in (false without preferences).
bool SyncRequiredPrefsSet();

// Makes, re-makes and refreshes the session (see above); callers test sync_pop afterwards.
void CalendarCreatePop();
// A new session from the preferences, and applying the login, scanner and connection type to
// one: true when any of the three differed (the new values are in the session either way).
GuiPop* QuillmateCreatePop();
bool QuillmatePopPrefsChanged(GuiPop* session);
// After the preferences were saved: takes show_messaging_options, then CalendarCreatePop.
void SyncPrefsChanged();
// Deletes the session and the folder watcher (deferred for the session); the session alone;
// closes the session's connection and keeps the session.
void SyncPopDelete();
void CalendarDeletePop();
void CalendarClosePop();
// An alternative port: above 0 re-creates the session on it from the call-soon queue; 0 only
// forgets it.
void SyncTryAltPort(int port);
int SyncGetTryAltPort();
bool SyncSwitchingToAltPortNow();
bool SyncCouldSwitchToPort110();
bool SyncCouldSwitchToPort995();
bool SyncFailedConnect();
// Whether the last failure is the server's refusal of this program's version (or the program's
// of the server's): the failure message is then about the versions alone, not the account.
bool SyncFailedVersion();
AnsiString SyncFailMessage();
// The shutdown of the sync (once, by the shell's shutdown).
void SyncFreeAll();
// Joins the sync to the layers around it: the upgrade's hooks and the preference store's
// notice (after every save, SyncPrefsChanged). Called once by the program's wiring.
void SyncStart();
// The upgrade's hooks alone (SyncStart sets them): its steps run the scheduler, end a running
// long poll and cancel through the session.
void SyncInstallUpgradeHooks();
// Tests: deletes the session at once and puts every variable, hook and counter of the
// session back to its value at the start of a run.
void SyncTestingReset();
// Forgets what the last notice kSyncNoticeStatus told (syncstate.h), so that the next
// SyncStatusRecheck tells its listeners whatever it finds; SyncTestingReset calls it.
void SyncStatusForgetTold();

// ---- the scheduler ----

// New work: ends the quota hold and any back-off, then a pick.
void SyncDoNextPendingOperation();
// One pick.
void SyncDoNextPendingOperationAutomated();
// The shell's one- and ten-second hooks (the minute and hour ticks run from them).
void SyncEvery1();
void SyncEvery10();
void SyncEveryMinute();
void SyncEveryHour();
bool SyncIsSychronizing();
bool SyncIsConnectedAndAuthenticated();
bool SyncIsSynchronized();
bool SyncPopListenCanAbort();
// Ends a running long poll (when the session can); pop_state is then POP_S_AVAIL.
void SyncPopListenAbort();
// Whether a command may be sent now (a session exists; a long poll is ended first).
bool SyncCheckAvailOrAbortIfCan();
// The start of every command of the sync: ends a running long poll; gives false, changing
// nothing, unless a session exists and is free; otherwise sets the state to the command's,
// takes the status text (when it is not empty) and tells the status display, and gives true:
// the caller sends the command at once. A command that could not be sent after all is ended
// with SyncCommandNotSent, which makes the session free again.
bool SyncStartCommand(PopState state, AnsiString status_text = AnsiString());
void SyncCommandNotSent();
// Cancels the session's command (completion code 4 follows).
void SyncCancel();
// Cancels the command in flight because what it sends changed meanwhile (a file that changed
// during its upload): the cancel is no failure of the session, so it sets no failure text and
// starts no back-off; the work is picked again by the next pick.
void SyncCancelToRetry();
// Whether SyncCancelToRetry is cancelling now (its completion is running).
bool SyncCancellingToRetry();
// The seconds the timed picks still wait after failures (0: none).
int SyncBackoffSecondsLeft();

// ---- completion ----

// The session's completion callback (the id is not used; GuiPop's PopCompletion is its type).
void SyncPopCompletion(int code, AnsiString reply);
// Refreshes the status of the shared item whose transfer ended or broke off.
void SyncClearCurrentXFileStatus();
// The decimal number after the first blank of a reply; 0 without a blank.
int PopResponseIntValue(AnsiString reply);

// ---- the long poll ----

// The long poll's text as it would be sent now. An answer naming work nobody here can fetch
// ends the chain until the next timed pick (see PopListenCallback).
AnsiString PopListenText();
void PopListenDo();
// Reads the answer; false when it names work that no part of the sync linked in can fetch
// (the file listing or the calendar list): the chain then stops until the next timed pick,
// since the server would answer the next poll at once with the same word.
bool PopListenCallback(AnsiString reply);

// ---- value commands ----

// The id range of the user ("") or of a contact of the address book, when it is used up and
// not waiting: true when the request was sent.
bool SyncIDRangeCheck(AnsiString user);
// The scheduler's step for the contacts' id ranges. Only a contact whose calendar this
// computer follows (SyncContactCalendarFollowed) and may edit is asked; each call looks at a
// bounded slice of the address book from where the last one stopped and sends at most one
// request, and requests are spaced two seconds apart on the program's clock, so that the rest
// of the work goes on whatever the address book's size. The rights the server withdraws are
// saved to the address book together: five minutes after the first unsaved one, when a whole
// sweep of the list asked for nobody, and at a new session or hour.
// True when a request was sent.
bool SyncContactIDRangeNext();
// Starts the contacts' sweep afresh, saving the withdrawn rights not yet saved when asked to.
void SyncContactRangesReset(bool save);
// Whether this computer fetches the calendar of the contact: the calendar is kept on the
// server, contacts' calendars are shown (their shared events, or a contact's calendar in the
// calendar window), the contact's are not hidden and the address is not the user's own.
bool SyncContactCalendarFollowed(const Contact& contact);
void PopIdRangeCallback(AnsiString reply);
void SyncGetQuota();
void PopGetQuotaCallback(AnsiString reply);
void SyncGetUserDom();
void PopGetUserDomCallback(AnsiString reply);
void SyncCheckVersion();
bool PopCheckVersionCallback(AnsiString reply);
void SyncGetBaseURL();
void SyncGetURLCallback(AnsiString reply);
int64_t SyncQuotaCur();
int64_t SyncQuotaMax();
void SyncReGetUserDom();
bool SyncAllowSMS();
// The value after the key in a reply, cut at the first blank, CR or LF; "" without the key.
AnsiString PopGetValue(AnsiString reply, AnsiString key);
void SyncFail(AnsiString text);

// ---- presence commands ----

bool PopXStatusSet();
void PopXStatusSetCallback(AnsiString reply);
bool PopXContactStatus();
void PopXContactStatusCallback(AnsiString reply);

// ---- for the sync's own parts ----

// Sets the command in flight (the starters and the completion).
void SyncSetPopState(PopState state);
// The variable itself, for the upgrade's starters and callbacks (shell/upgradesession.h).
PopState* SyncPopStateVariable();
// A new session, or a new hour: the requests that wait for it may be asked again.
void SyncNewSessionResetWaits();
void SyncHourResetWaits();
// Whether the base web address is to be asked for now.
bool SyncBaseURLWanted();
// Whether an owner or address may be sent inside a command: not empty, an '@', and no blank,
// '=', control character or NUL.
bool SyncAddressIsSendable(const AnsiString& address);
// After the reply to an upgrade's name request: when it gave no download name, the request for
// that version waits for another version, the next hour or the next session.
void SyncNoteUpgradeNameReply();
void SyncUpgradeWaitReset();
// A completion was a failure of the session (codes other than 0, 3) or not: the back-off.
void SyncNoteCompletion(bool failed);

// ---- the parts of the sync built on the session ----
//
// The calendar queues, the file listing and transfers and the rescan are further parts of the
// sync; each fills in its entries of this table when it starts. An unset entry means that the
// part is not there: nothing of it is due and its replies are only logged (PopCompletion logs
// every completion). A starter follows the protocol of every command: it ends a running long
// poll (SyncPopListenAbort or SyncCheckAvailOrAbortIfCan), gives up unless SyncPopState() is
// POP_S_AVAIL, sets its state (SyncSetPopState) and SyncStatusChanged(), then sends on
// sync_pop; the reply reaches its reply entry with the session free. A starter that sends
// nothing leaves its request as it is, and the pick does not go on to later steps.
struct SyncWorkHooks {
    // Rescans the shared folders (the empty name: all of them).
    void (*rescan_local)(AnsiString name) = nullptr;
    // The calendar queues: how many events wait to be fetched, saved, deleted; the starters.
    int (*calendar_load_count)() = nullptr;
    int (*calendar_save_count)() = nullptr;
    int (*calendar_del_count)() = nullptr;
    void (*calendar_get_server_list)() = nullptr;
    void (*calendar_load_next)() = nullptr;
    void (*calendar_save_next)() = nullptr;
    void (*calendar_del_next)() = nullptr;
    // Their replies: the list (code 0), one fetched event (code 0), a save (ok: code 0), a
    // deletion (ok: code 0); the session is free while they run.
    void (*calendar_list_reply)(AnsiString reply) = nullptr;
    void (*calendar_load_reply)(AnsiString reply) = nullptr;
    // The server's error reply to a fetch (code 3); the chain goes on. Unset: the chain stops.
    void (*calendar_load_refused)(AnsiString reply) = nullptr;
    void (*calendar_save_reply)(bool ok, AnsiString reply) = nullptr;
    void (*calendar_del_reply)(bool ok, AnsiString reply) = nullptr;
    // The shared files: the listing starter, the upload and download starters (true when they
    // sent), and the replies (code 0, except the deletion's, for codes 0 and 3).
    void (*file_list)() = nullptr;
    bool (*file_save)() = nullptr;
    bool (*file_load)() = nullptr;
    void (*file_list_reply)(AnsiString reply) = nullptr;
    void (*file_put_reply)(AnsiString reply) = nullptr;
    void (*file_info_put_reply)(AnsiString reply) = nullptr;
    void (*file_get_reply)(AnsiString reply) = nullptr;
    void (*file_del_reply)(AnsiString reply) = nullptr;
    // The server's error reply (code 3, other than the quota's) to an upload of content or of
    // settings: the item is held and the chain goes on. Unset: the chain stops.
    void (*file_put_refused)(AnsiString reply) = nullptr;
    // The server's refusal of a download (code 3); the chain goes on. Unset: the chain stops.
    void (*file_get_refused)(AnsiString reply) = nullptr;
    // What the status strips say of the shared files in place of "Synchronized with server":
    // what waits for a later try and why, or what a conflict kept (unset or empty: nothing).
    AnsiString (*file_waiting)() = nullptr;
    // The name of the shared file in transfer ("web/..."; unset: none), and the progress of a
    // transfer of the item name (without "web/").
    AnsiString (*current_xfile)() = nullptr;
    void (*xfile_progress)(AnsiString name, bool upload, double percent) = nullptr;
};
SyncWorkHooks& SyncWork();

// Calls that go up to the windows (filled in by the program's wiring; unset: nothing, which is
// a build without those windows).
struct SyncWindowHooks {
    // A refused login: the preferences window opens on its account page.
    void (*auth_failed)() = nullptr;
    // A contact's calendar rights changed in Contacts: the preferences window's copy follows.
    void (*contact_copy_update_cal_values)(AnsiString address) = nullptr;
    // The quota changed: the shared files window redraws its quota caption.
    void (*refresh_quota_caption)() = nullptr;
};
SyncWindowHooks& SyncWindows();
