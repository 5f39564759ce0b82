// Queries over event titles: the find command's substring match and search over the store,
// the first line of a title for panels and menus, and the import's duplicate test.
// User-interface thread only.
#pragma once

#include "calendar/model/event.h"

// True when `text` occurs anywhere in the event's title, ASCII letters compared without
// regard to case. An empty text occurs in every non-empty title.
bool CalendarEventMatch(const CalendarEvent& event, const AnsiString& text);

// A new list (the caller's) of the identities of the stored events whose titles match, in
// store order.
AList<EventID>* CalendarEventSearch(const AnsiString& text);

// The title's first line: of its first 999 bytes, leading carriage returns, line feeds and
// blanks skipped, cut at the first carriage return or line feed. Trailing blanks stay.
AnsiString EventNameShort(const CalendarEvent& event);

// True when a stored event, of any owner, has the same x_event_start and exactly the same
// title (case counts).
bool CalendarEventImportIsDuplicate(const CalendarEvent& event);
