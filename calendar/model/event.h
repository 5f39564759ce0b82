// The calendar's records: the identity of an event (EventID), the event itself
// (CalendarEvent), the per-user counters (ChangeValue), and the two process-wide lists that
// hold them, the event store CalendarEvents and CalendarChangeValues.
//
// Times in seconds are signed 32-bit seconds since 1970 (UTC); the broken-down times are local
// time. An event keeps every name/value pair it carries in `pairs`; the typed fields are the
// working values, copied into the pairs by the text writer (eventtext.h). The fields from
// `start_tm` to `last_repeat_date` and `occurrence_start`, `occurrence_end` are derived by
// CalendarEventCalculate (repeats.h) and never stored or sent; the layout fields from `panel`
// to `panel_half` belong to the calendar window, which the model only clears and copies.
//
// Invariant: the three exception lists have one length (entry i of each describes one
// exception date); reading the pairs pads the shorter ones with zeros.
//
// Everything here is used on the user-interface thread only; no lock is taken.
#pragma once

#include "calendar/model/shorttext.h"
#include "foundation/pairs.h"
#include "foundation/timebind.h"
#include "platform/vcl/ansistring.h"
#include "platform/vcl/sysutils.h"
#include "runtime/alist.h"

#include <cstddef>
#include <cstdint>

class EventPanel;
class TCustomForm;
class TIForm;
class TObject;

// The identity of one event: its number, unique among one owner's events, and the owner's
// name as the server gives it (empty for the user's own events). Two identities are equal
// when the numbers are equal and the owner texts are equal byte for byte (letter case counts).
class EventID {
  public:
    EventID() = default;
    EventID(const EventID& other) = default;
    // Copies number and owner; returns a copy of the result.
    EventID operator=(const EventID& other) {
        id = other.id;
        user = other.user;
        return *this;
    }
    // Number 0, owner "".
    void Clear() {
        id = 0;
        user = "";
    }
    bool operator==(const EventID& other) const { return id == other.id && user == other.user; }
    bool operator!=(const EventID& other) const { return !(*this == other); }

    int32_t id = 0;
    AnsiString user;
};

// One calendar event. The constructor gives the empty state that CalendarEventStructClear
// gives, so a new record needs no separate reset.
struct CalendarEvent {
    int32_t x_event_start = 0;
    // 0 no repeat, 1 every x_repeat_interval seconds (whole days), 2 the month rule.
    int32_t x_repeat_type = 0;
    int32_t x_repeat_interval = 0;
    // Per weekday, 0 = Sunday: 0 as usual, 1 no occurrence, 2 at the alternative time and
    // duration (seconds past midnight, seconds).
    int32_t x_alternative_day_mask[7] = {};
    int32_t x_alternative_day_time[7] = {};
    int32_t x_alternative_day_duration[7] = {};
    // Stored and sent unchanged.
    int32_t x_event_type = 0;
    // End of the repeats; 0 or less: never.
    int32_t x_event_last_repeat_at = 0;
    // The month rule: day type 0-6 the n-th weekday, 7 the n-th weekday Monday to Friday, 8 the
    // n-th weekend day, 9 a day of the month; n 99 is the last one. Every x_repeat_every_month
    // months, or once a year in x_repeat_on_month (1-12) when that step is below 1.
    int32_t x_repeat_day_type = 0;
    int32_t x_repeat_day_num = 0;
    int32_t x_repeat_on_month = 0;
    int32_t x_repeat_every_month = 0;
    APairs pairs;
    EventID id;
    // Exception dates (the local midnight of each), their new start (0 cancelled, else
    // seconds past midnight plus 1) and new duration.
    AList<long> x_repeat_exceptions;
    AList<int> x_repeat_exceptions_time;
    AList<int> x_repeat_exceptions_duration;
    hl_tm start_tm = {};
    hl_tm end_tm = {};
    // The last attempt to store the event on the server failed; kept in the calendar file only.
    bool z_save_on_server_failed = false;
    // Seconds; -1 for an event without a time of day.
    int32_t x_duration = 0;
    AnsiString x_name;
    // The server's change number; 0: the server never stored this version.
    int32_t p_change = 0;
    AList<TDateTime> exception_dates;
    AList<hl_tm> exception_tms;
    // Kept in the record (shorttext.h): every copy of the event carries them.
    ShortText time_text = "0";
    ShortText short_time_text = "0";
    TDateTime start_date = 0;
    TDateTime end_date = 0;
    TDateTime last_repeat_date = 0;
    // The next occurrence after the moment of the calendar window's last list fill and the
    // last one before it (local; 0 none): what the list sorts and its menu reads, as old as
    // that fill.
    TDateTime next_occurrence = 0;
    TDateTime previous_occurrence = 0;
    EventPanel* panel = nullptr;
    int panel_left = 0;
    int panel_top = 0;
    int panel_width = 0;
    int panel_height = 0;
    TObject* reserved_object = nullptr;
    // 0 the whole column width, 1 the left half, 2 the right half.
    int panel_half = 0;
    int32_t occurrence_start = 0;
    int32_t occurrence_end = 0;
    // Set by the server session while it reconciles a calendar list.
    bool list_mark = false;

    // A record made while an APairsBlocks lives is cut from its blocks with the pairs'
    // arrays (foundation/pairs.h), so that a load of a hundred thousand events makes and drops
    // records without a heap block each; any other record is a heap block of its own.
    static void* operator new(std::size_t size) { return pair_storage::Get(size); }
    static void operator delete(void* record) noexcept { pair_storage::Put(record); }
    // Lists of records (AList<CalendarEvent>) build them in their own room.
    static void* operator new(std::size_t, void* room) noexcept { return room; }
};
static_assert(alignof(CalendarEvent) <= 8, "a record cut from a block is aligned to 8 bytes");

// The counters of one user: the server's calendar change counter last seen and the highest
// event number given out.
struct ChangeValue {
    AnsiString user;
    int32_t change_value = 0;
    int32_t id_range = 0;
};

// The event store: owns the records its entries point to; its order carries no meaning.
extern AList<CalendarEvent*> CalendarEvents;
// The per-user counters, at most one entry per user name; the own user under "".
extern AList<ChangeValue> CalendarChangeValues;

// Puts the record into its empty state: numbers 0, texts "", the pairs and all five lists
// emptied (their storage released), the identity cleared, and both time texts "0".
void CalendarEventStructClear(CalendarEvent& event);

// Assigns every field of `from` to `to`, the derived and layout fields included.
void CalendarEventStructCopy(CalendarEvent& to, const CalendarEvent& from);

// A copy whose lists and pairs have storage of their own: changing it never changes `event`.
CalendarEvent CalendarEventCopy(const CalendarEvent& event);

// What the calendar model asks of the calendar window above it, filled in at start-up.
struct CalendarWindowHooks {
    // Frees the window's process-wide table of event identities at shutdown. Unset (a build
    // without the calendar window): there is no such table and nothing is freed.
    void (*day_free_all)() = nullptr;
    // Rebuilds the event panels of every open calendar window and fills its day columns
    // again, selecting the event (number -1: none). Unset: no window is open.
    void (*days_refresh)(const EventID& select) = nullptr;
    // The event editor. editor_new opens a new editor on a new event of the owner ("" the own
    // calendar); editor_bring_forward gives the open editor of the event the date and brings
    // it to the front, true when there is one; editor_open opens a new editor on the event at
    // the date, on that date's alternative time when adjust. Unset: no editor exists, nothing
    // opens and none is open.
    void (*editor_new)(TDateTime start, int duration, int days, const AnsiString& owner) = nullptr;
    bool (*editor_bring_forward)(const EventID& id, TDateTime edit_date) = nullptr;
    void (*editor_open)(const CalendarEvent& event, TDateTime edit_date, bool adjust) = nullptr;
    // Makes the calendar window or an event editor with the application as owner, neither
    // shown (the model centres and registers them for translation); whether a form is a
    // calendar window or an event editor. Unset: the build has no such window, so none is
    // made and no form is one.
    TIForm* (*day_window_create)() = nullptr;
    TIForm* (*editor_create)() = nullptr;
    bool (*is_day_window)(TCustomForm* form) = nullptr;
    bool (*is_editor)(TCustomForm* form) = nullptr;
    // Of one calendar window: set the view mode (the values of calendar_mode) and show the
    // selected day; switch or scroll to a date; refill the day columns and rebuild the panels
    // of every occurrence shown; fill the event list above the grid again, selecting an event
    // (number -1: none; nothing while the window has no event list); switch to the current
    // mode again under the preferences now in force. Unset: no window, nothing to do.
    void (*day_set_mode)(TIForm* window, int mode) = nullptr;
    void (*day_make_day_visible)(TIForm* window, TDateTime date) = nullptr;
    void (*day_redo_events)(TIForm* window) = nullptr;
    void (*day_fill_events)(TIForm* window, const EventID& select) = nullptr;
    void (*day_set_mode_do)(TIForm* window) = nullptr;
    // Makes the print preview without an owner, not shown. Unset: there is no preview.
    TIForm* (*print_preview_create)() = nullptr;
};
extern CalendarWindowHooks CalendarWindowCalls;

// At shutdown: waits for the calendar file's writes under way, resets and frees every stored
// event in store order, empties both lists, then lets the calendar window free its table.
void CalendarEventsFreeAll();
