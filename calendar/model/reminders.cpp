// Reminders and shared per-user values (see store.h).
#include "calendar/model/reminderkeep.h"
#include "calendar/model/repeats.h"
#include "calendar/model/store.h"
#include "calendar/model/storefile.h"
#include "foundation/addresses.h"
#include "platform/rtl/clock.h"
#include "prefs/store/preferences.h"
#include "runtime/log.h"
#include "runtime/trace.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include <strings.h>

int32_t CalendarNextNotifyTime = 0;

namespace {

AnsiString OwnAddress() {
    return Preferences ? Preferences->GetUserDom() : AnsiString();
}

// The items of a list separated by blanks (and, for share lists, commas and semicolons).
std::vector<std::string> Items(const std::string& text, const char* separators) {
    std::vector<std::string> items;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find_first_of(separators, at);
        const size_t stop = end == std::string::npos ? text.size() : end;
        if (stop > at) items.push_back(text.substr(at, stop - at));
        at = stop + 1;
    }
    return items;
}

bool SameAddress(const std::string& a, const AnsiString& b) {
    return AnsiString(a).AnsiCompareIC(b) == 0;
}

// Whether the bytes are all ASCII.
QM_UNTRACED bool Ascii(const char* text, size_t length) {
    for (size_t i = 0; i < length; ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
    return true;
}

// Whether the bytes name the address, letter case ignored as SameAddress ignores it (for
// ASCII, which addresses nearly always are, without making lower-case copies of both).
bool SameAddressBytes(const char* text, size_t length, const AnsiString& address) {
    const size_t address_length = static_cast<size_t>(address.Length());
    if (Ascii(text, length) && Ascii(address.c_str(), address_length))
        return length == address_length && strncasecmp(text, address.c_str(), length) == 0;
    return SameAddress(std::string(text, length), address);
}

// The own item's value of a shared per-user value: the text after "<own address>=" of the
// item whose address is the own one (letter case ignored); "" when there is none. Items are
// separated by blanks and read in place: every stored event is asked at every recompute of
// the reminders.
std::string OwnItem(const char* pair_value) {
    const AnsiString own = OwnAddress();
    if (own.IsEmpty()) return "";
    for (const char* at = pair_value; *at;) {
        if (*at == ' ') {
            ++at;
            continue;
        }
        const char* end = std::strchr(at, ' ');
        if (!end) end = at + std::strlen(at);
        const void* equals = std::memchr(at, '=', static_cast<size_t>(end - at));
        if (equals) {
            const char* value = static_cast<const char*>(equals) + 1;
            if (SameAddressBytes(at, static_cast<size_t>(value - 1 - at), own))
                return std::string(value, end);
        }
        at = end;
    }
    return "";
}

int32_t ClockSeconds() {
    return static_cast<int32_t>(rtl_time());
}

void QueueReminder(const CalendarEvent& event, int32_t due) {
    if (CalendarModelCalls.notify_for_calendar_event)
        CalendarModelCalls.notify_for_calendar_event(event.id, due);
}

// What the reminder rule gave for one event: the reminders it queued, in order, and its
// candidate for the next recompute (0: none).
struct Reminded {
    int32_t due[2] = {0, 0};
    int count = 0;
    int32_t candidate = 0;
    // The rule's answer may change before the candidate time (see TimeSafe): worked out again
    // at every recompute.
    bool every_time = false;
};

// The rule's answers, kept from one recompute to the next, so that a recompute after a change
// of some events works out only theirs and queues the others' kept reminders again, in store
// order, exactly as a walk over every event would. The rule's answer for an event stays the
// same from the moment it was worked out until just before the event's candidate time (the
// next occurrence, its prior reminder, or the end of a snooze), and for good when there is no
// candidate; so a kept answer serves while the clock is before its candidate and has not gone
// back, the own address, the do-not-notify-before preference and the address book's answers
// are the same, and the event itself is unchanged.
struct Kept {
    bool valid = false;
    int32_t at = 0;   // the latest moment an answer was worked out
    int32_t next = 0; // CalendarNextNotifyTime as the recompute left it
    bool prefs = false;
    std::string own;
    int32_t dont_before = 0;
    // Each owner of another calendar that the rule asked about, and the address book's answer.
    std::unordered_map<std::string, bool> shown;
    // Per stored record in store order as of the last recompute, side by side so that the
    // walks over them are plain scans.
    std::vector<const CalendarEvent*> records;
    std::vector<Reminded> answers;
};

Kept kept;
// Stored records changed since the last recompute (told by the saves and merges of the model
// and by every write of the calendar file that found an event changed).
std::vector<const CalendarEvent*> changed;
// Set while a recompute walks: the owners' answers it met.
std::unordered_map<std::string, bool>* asking = nullptr;

bool ContactShown(const AnsiString& owner) {
    const bool shown = CalendarModelCalls.contact_show_their_calendar &&
                       CalendarModelCalls.contact_show_their_calendar(owner);
    if (asking) asking->emplace(owner.str(), shown);
    return shown;
}

bool EventCounts(const CalendarEvent& event) {
    const AnsiString& owner = event.id.user;
    if (owner.IsEmpty()) return true;
    if (!ContactShown(owner)) return false;
    const AnsiString own = OwnAddress();
    return ShareListContains(event.pairs.Get("p_share_with"), own) ||
           ShareListContains(event.pairs.Get("p_share_write_with"), own);
}

// Whether the rule's answer for the event can change before its candidate time. The searches
// for the occurrences give up after 100 dropped dates in a row; an event whose dates can be
// dropped that often (weekday codes alone drop at most six of seven dates, or every one, which
// never changes; so only with many cancelled exception dates) is asked at every recompute.
bool TimeSafe(const CalendarEvent& event) {
    if (event.x_repeat_type == 0) return true;
    int cancelled = 0;
    for (int i = 0; i < event.x_repeat_exceptions_time.Count(); ++i)
        if (event.x_repeat_exceptions_time.Item(i) <= 0 && ++cancelled >= 14) return false;
    return true;
}

Reminded ReminderRule(const CalendarEvent& event, int32_t now) {
    Reminded out;
    const auto queue = [&out](int32_t due) {
        // A second reminder of the event takes the first one's place in the queue.
        out.due[out.count++] = due;
    };
    const bool when_occurs = event.pairs.GetInt("x_notify_when_occurs") != 0;
    const int32_t prior = event.pairs.GetInt("x_notify_prior");
    if (!when_occurs && prior == 0) return out;
    if (!EventCounts(event)) return out;
    out.every_time = !TimeSafe(event);
    const int32_t last = date_occurrence_find(event, now, true);
    const int32_t reminder = last == 0 ? 0 : (when_occurs ? last : last - prior);
    int32_t done = CalendarEventGetLastDoneAt(event);
    if (Preferences && Preferences->calendar_dont_notify_before > done)
        done = Preferences->calendar_dont_notify_before;
    bool snoozed = false;
    int32_t snooze = 0;
    if (reminder > 0 && done < reminder) {
        snooze = CalendarEventGetDelayNotifyUntil(event);
        if (snooze <= now)
            queue(reminder);
        else
            snoozed = true;
    }
    const int32_t next = date_occurrence_find(event, now, false);
    int32_t candidate = snoozed ? snooze : next;
    if (!snoozed && next == 0) return out;
    if (prior > 0 && !snoozed) {
        const int32_t coming = next - prior;
        if (coming <= now && done < coming) {
            const int32_t until = CalendarEventGetDelayNotifyUntil(event);
            if (until > now)
                candidate = until;
            else
                queue(next);
        } else if (coming > now) {
            candidate = coming;
        }
    }
    out.candidate = candidate;
    return out;
}

// The per-element scans of the recompute, untraced (they run over every stored event).

// The first position from `from` on whose answer is to be worked out again at `now`: asked
// every time, or whose candidate time has come; `count` when none.
QM_UNTRACED size_t NextDue(const Reminded* answers, size_t from, size_t count, int32_t now) {
    for (size_t i = from; i < count; ++i)
        if (answers[i].every_time || (answers[i].candidate > 0 && answers[i].candidate <= now))
            return i;
    return count;
}

// The first position from `from` on whose answer queues a reminder; `count` when none.
QM_UNTRACED size_t NextQueuing(const Reminded* answers, size_t from, size_t count) {
    for (size_t i = from; i < count; ++i)
        if (answers[i].count > 0) return i;
    return count;
}

// The earliest candidate time above 0; 0 when none.
QM_UNTRACED int32_t EarliestCandidate(const Reminded* answers, size_t count) {
    int32_t earliest = 0;
    for (size_t i = 0; i < count; ++i) {
        const int32_t candidate = answers[i].candidate;
        if (candidate > 0 && (earliest == 0 || candidate < earliest)) earliest = candidate;
    }
    return earliest;
}

// The position of the record among `count`; `count` when it is not there.
QM_UNTRACED size_t PlaceOf(const CalendarEvent* const* records, size_t count,
                           const CalendarEvent* record) {
    for (size_t i = 0; i < count; ++i)
        if (records[i] == record) return i;
    return count;
}

// Whether the kept answers serve at `now` for every event whose own answer still holds.
bool KeptAnswersServe(int32_t now) {
    if (!kept.valid || now < kept.at || CalendarNextNotifyTime != kept.next) return false;
    if ((Preferences != nullptr) != kept.prefs || OwnAddress().str() != kept.own) return false;
    if ((Preferences ? Preferences->calendar_dont_notify_before : 0) != kept.dont_before)
        return false;
    for (const auto& [owner, shown] : kept.shown) {
        const bool now_shown = CalendarModelCalls.contact_show_their_calendar &&
                               CalendarModelCalls.contact_show_their_calendar(AnsiString(owner));
        if (now_shown != shown) return false;
    }
    return true;
}

// Every stored event's answer at `now`, worked out anew or, with `reuse`, taken from those
// kept where the event is unchanged and its answer still holds.
void Answer(bool reuse, int32_t now) {
    const size_t count = static_cast<size_t>(CalendarEvents.Count());
    const CalendarEvent* const* store = count ? &CalendarEvents.Item(0) : nullptr;
    std::vector<const CalendarEvent*>& records = kept.records;
    std::vector<Reminded>& answers = kept.answers;
    if (reuse && records.size() == count &&
        (count == 0 || std::memcmp(records.data(), store, count * sizeof *store) == 0)) {
        // The store as the answers have it: the changed events, and those whose time has come.
        for (const CalendarEvent* record : changed) {
            const size_t at = PlaceOf(store, count, record);
            if (at < count) answers[at] = ReminderRule(*record, now);
        }
        for (size_t at = NextDue(answers.data(), 0, count, now); at < count;
             at = NextDue(answers.data(), at + 1, count, now))
            answers[at] = ReminderRule(*store[at], now);
        return;
    }
    std::vector<Reminded> fresh(count);
    // Where each record's kept answer stands, for records that moved or stayed.
    std::unordered_map<const CalendarEvent*, size_t> where;
    if (reuse) {
        for (size_t k = 0; k < records.size(); ++k)
            where.emplace(records[k], k);
        for (const CalendarEvent* record : changed)
            where.erase(record);
    }
    for (size_t i = 0; i < count; ++i) {
        const auto found = where.find(store[i]);
        const Reminded* old = found == where.end() ? nullptr : &answers[found->second];
        const bool holds = old && !old->every_time && (old->candidate == 0 || now < old->candidate);
        fresh[i] = holds ? *old : ReminderRule(*store[i], now);
    }
    records.assign(store, store + count);
    answers = std::move(fresh);
}

// The recompute: each event's answer (Answer), then every reminder queued in store order
// between the batch calls, and the earliest candidate as the next recompute time.
void Recompute(bool reuse) {
    const CalendarModelHooks& calls = CalendarModelCalls;
    if (calls.notify_changing && calls.notify_changing() != 0) return;
    const int32_t now = ClockSeconds();
    reuse = reuse && KeptAnswersServe(now);
    if (calls.notify_set_changing) calls.notify_set_changing();
    CalendarNextNotifyTime = 0;
    if (calls.notify_check_state_enabled) calls.notify_check_state_enabled(false);
    if (calls.notify_clear) calls.notify_clear();
    std::unordered_map<std::string, bool> shown;
    if (reuse) shown = kept.shown;
    asking = &shown;
    Answer(reuse, now);
    asking = nullptr;
    changed.clear();
    // Queuing a reminder only adds to the notification queue, which leaves the store alone.
    const size_t count = kept.answers.size();
    const Reminded* answers = kept.answers.data();
    for (size_t at = NextQueuing(answers, 0, count); at < count;
         at = NextQueuing(answers, at + 1, count))
        for (int k = 0; k < answers[at].count; ++k)
            QueueReminder(*kept.records[at], answers[at].due[k]);
    CalendarNextNotifyTime = EarliestCandidate(answers, count);
    kept.valid = true;
    kept.at = now;
    kept.next = CalendarNextNotifyTime;
    kept.prefs = Preferences != nullptr;
    kept.own = OwnAddress().str();
    kept.dont_before = Preferences ? Preferences->calendar_dont_notify_before : 0;
    kept.shown = std::move(shown);
    if (calls.notify_check_state_enabled) calls.notify_check_state_enabled(true);
    if (calls.notify_clear_changing) calls.notify_clear_changing(false);
}

} // namespace

void CalendarGenerateNotifiesEvery1() {
    if (CalendarNextNotifyTime == 0) return;
    if (ClockSeconds() > CalendarNextNotifyTime) CalendarGenerateNotifies();
}

void CalendarGenerateNotifies() {
    Recompute(false);
}

void CalendarGenerateNotifiesForChanges() {
    Recompute(true);
}

void CalendarRemindersChanged(const CalendarEvent& record) {
    if (kept.valid) changed.push_back(&record);
}

void CalendarRemindersForget() {
    changed.clear();
    kept = Kept();
}

namespace {

// The entries of a share list: the texts between commas or semicolons that stand outside
// double quotes (a backslash inside quotes makes the next byte literal), so that a quoted
// display name such as "Smith, John" stays in its entry.
std::vector<std::string> ShareEntries(const std::string& list) {
    std::vector<std::string> entries;
    std::string entry;
    bool quoted = false;
    for (size_t i = 0; i < list.size(); ++i) {
        const char c = list[i];
        if (quoted && c == '\\' && i + 1 < list.size()) {
            entry += c;
            entry += list[++i];
            continue;
        }
        if (c == '"') quoted = !quoted;
        if (!quoted && (c == ',' || c == ';')) {
            entries.push_back(entry);
            entry.clear();
            continue;
        }
        entry += c;
    }
    entries.push_back(entry);
    return entries;
}

} // namespace

std::vector<ShareListEntry> ShareListRead(const AnsiString& list) {
    std::vector<ShareListEntry> read;
    for (const std::string& entry : ShareEntries(list.str())) {
        if (entry.find('<') != std::string::npos) {
            // "Name <address>": only the address in the brackets counts.
            if (static_cast<int>(entry.size()) > kEmailTextLimit) {
                emsg("A share list entry of %zu bytes is too long to read; it is left out",
                     entry.size());
                continue;
            }
            ShareListEntry e;
            if (LibSplitOneEmail(AnsiString(entry), e.address, e.name)) read.push_back(e);
            continue;
        }
        // Bare addresses, also several separated by blanks as older lists hold them.
        for (const std::string& item : Items(entry, " \t"))
            if (item.find('@') != std::string::npos) read.push_back({AnsiString(item), ""});
    }
    return read;
}

bool ShareListContains(const AnsiString& list, const AnsiString& user) {
    if (user.IsEmpty()) return false;
    for (const ShareListEntry& entry : ShareListRead(list))
        if (SameAddress(entry.address.str(), user)) return true;
    return false;
}

AnsiString CalendarEventGetSharedValue(CalendarEvent event, const AnsiString& key) {
    return AnsiString(OwnItem(event.pairs.GetC(key.c_str())));
}

void CalendarEventSetSharedValue(CalendarEvent event, const AnsiString& key,
                                 const AnsiString& value) {
    const int index = CalendarEventFindIndex(event.id);
    if (index < 0) return;
    CalendarEvent stored = CalendarEventCopy(*CalendarEvents.Item(index));
    stored.pairs.Set(key, OwnAddress() + "=" + value);
    CalendarEventSave(stored, true, true);
}

int32_t CalendarEventGetDelayNotifyUntil(const CalendarEvent& event) {
    return std::atoi(OwnItem(event.pairs.GetC("sh_delay_notify_until")).c_str());
}

void CalendarEventSetDelayNotifyUntil(const CalendarEvent& event, int32_t time) {
    CalendarEventSetSharedValue(event, "sh_delay_notify_until", AnsiString(std::to_string(time)));
}

int32_t CalendarEventGetLastDoneAt(const CalendarEvent& event) {
    const int32_t done =
        std::atoi(OwnItem(event.pairs.GetC("sh_notify_when_occurs_done_at")).c_str());
    const int32_t before = event.pairs.GetInt("x_dont_notify_before");
    return done > before ? done : before;
}

void CalendarEventSetLastDoneAt(const CalendarEvent& event, int32_t time) {
    CalendarEventSetSharedValue(event, "sh_notify_when_occurs_done_at",
                                AnsiString(std::to_string(time)));
}

bool CalendarEventDiskSaveDo(const CalendarEvent& event, AnsiString& error) {
    // The event named is the one that changed: only its reminders and its line are made again.
    const int index = CalendarEventFindIndex(event.id);
    return CalendarEventSaveChangesNow(index >= 0 ? CalendarEvents.Item(index) : nullptr, error);
}

bool CalendarEventSaveChangesNow(const CalendarEvent* stored, AnsiString& error) {
    if (stored) {
        CalendarRemindersChanged(*stored);
        CalendarFileLineChanged(*stored);
    }
    CalendarGenerateNotifiesForChanges();
    return CalendarEventSaveDiskChanges(error);
}

bool CalendarEventSaveAllToDiskNow(AnsiString& error) {
    CalendarGenerateNotifies();
    return CalendarEventSaveDisk(error);
}
