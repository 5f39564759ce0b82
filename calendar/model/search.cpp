// Queries over event titles (see search.h).
#include "calendar/model/search.h"

#include <cstring>

namespace {

// Folds the 26 ASCII capitals alone, 'M' to 'm'; other bytes, those of accented UTF-8 letters
// included, come back unchanged, so matching doesn't depend on the locale.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

bool CalendarEventMatch(const CalendarEvent& event, const AnsiString& text) {
    const char* title = event.x_name.c_str();
    const int title_length = event.x_name.Length();
    const int length = text.Length();
    // Needs its own case: the loop below would find an empty text at position 0 even in an empty
    // title, since 0 + 0 <= 0.
    if (length == 0) return title_length > 0;
    // The bound keeps title[at + i] inside the title; a text longer than the title never enters
    // the loop.
    for (int at = 0; at + length <= title_length; ++at) {
        int i = 0;
        while (i < length && lower(title[at + i]) == lower(text.c_str()[i]))
            ++i;
        if (i == length) return true;
    }
    return false;
}

AList<EventID>* CalendarEventSearch(const AnsiString& text) {
    auto* found = new AList<EventID>();
    for (int i = 0; i < CalendarEvents.Count(); ++i)
        if (CalendarEventMatch(*CalendarEvents.Item(i), text))
            found->Add(CalendarEvents.Item(i)->id);
    return found;
}

AnsiString EventNameShort(const CalendarEvent& event) {
    const char* title = event.x_name.c_str();
    // The limit counts from the title's start, before blanks are skipped: after 990 leading blanks
    // at most 9 bytes remain.
    int length = event.x_name.Length() < 999 ? event.x_name.Length() : 999;
    int start = 0;
    while (start < length && (title[start] == '\r' || title[start] == '\n' || title[start] == ' '))
        ++start;
    // A title of nothing but blanks and line ends leaves start at length, so the result is empty.
    int end = start;
    while (end < length && title[end] != '\r' && title[end] != '\n')
        ++end;
    return AnsiString(title + start, end - start);
}

bool CalendarEventImportIsDuplicate(const CalendarEvent& event) {
    for (int i = 0; i < CalendarEvents.Count(); ++i) {
        const CalendarEvent& stored = *CalendarEvents.Item(i);
        if (stored.x_event_start == event.x_event_start && stored.x_name == event.x_name)
            return true;
    }
    return false;
}
