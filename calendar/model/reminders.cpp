// Reminders and shared per-user values (see store.h).
#include "calendar/model/repeats.h"
#include "calendar/model/store.h"
#include "foundation/addresses.h"
#include "platform/rtl/clock.h"
#include "prefs/store/preferences.h"
#include "runtime/log.h"
#include "runtime/trace.h"

#include <cstdlib>
#include <cstring>
#include <string>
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

bool EventCounts(const CalendarEvent& event) {
    const AnsiString& owner = event.id.user;
    if (owner.IsEmpty()) return true;
    if (!CalendarModelCalls.contact_show_their_calendar ||
        !CalendarModelCalls.contact_show_their_calendar(owner))
        return false;
    const AnsiString own = OwnAddress();
    return ShareListContains(event.pairs.Get("p_share_with"), own) ||
           ShareListContains(event.pairs.Get("p_share_write_with"), own);
}

void ReminderRule(const CalendarEvent& event, int32_t now) {
    const bool when_occurs = event.pairs.GetInt("x_notify_when_occurs") != 0;
    const int32_t prior = event.pairs.GetInt("x_notify_prior");
    if (!when_occurs && prior == 0) return;
    if (!EventCounts(event)) return;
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
            QueueReminder(event, reminder);
        else
            snoozed = true;
    }
    const int32_t next = date_occurrence_find(event, now, false);
    int32_t candidate = snoozed ? snooze : next;
    if (!snoozed && next == 0) return;
    if (prior > 0 && !snoozed) {
        const int32_t coming = next - prior;
        if (coming <= now && done < coming) {
            const int32_t until = CalendarEventGetDelayNotifyUntil(event);
            if (until > now)
                candidate = until;
            else
                QueueReminder(event, next);
        } else if (coming > now) {
            candidate = coming;
        }
    }
    if (candidate > 0 && (CalendarNextNotifyTime == 0 || candidate < CalendarNextNotifyTime))
        CalendarNextNotifyTime = candidate;
}

} // namespace

void CalendarGenerateNotifiesEvery1() {
    if (CalendarNextNotifyTime == 0) return;
    if (ClockSeconds() > CalendarNextNotifyTime) CalendarGenerateNotifies();
}

void CalendarGenerateNotifies() {
    const CalendarModelHooks& calls = CalendarModelCalls;
    if (calls.notify_changing && calls.notify_changing() != 0) return;
    if (calls.notify_set_changing) calls.notify_set_changing();
    CalendarNextNotifyTime = 0;
    if (calls.notify_check_state_enabled) calls.notify_check_state_enabled(false);
    if (calls.notify_clear) calls.notify_clear();
    const int32_t now = ClockSeconds();
    // Each stored event is asked where it stands (queuing a reminder only adds to the
    // notification queue, which leaves the store alone): no copy of every event each time.
    for (int i = 0; i < CalendarEvents.Count(); ++i)
        ReminderRule(*CalendarEvents.Item(i), now);
    if (calls.notify_check_state_enabled) calls.notify_check_state_enabled(true);
    if (calls.notify_clear_changing) calls.notify_clear_changing(false);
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

bool CalendarEventDiskSaveDo(const CalendarEvent&, AnsiString& error) {
    return CalendarEventSaveAllToDiskNow(error);
}

bool CalendarEventSaveAllToDiskNow(AnsiString& error) {
    CalendarGenerateNotifies();
    return CalendarEventSaveDisk(error);
}
