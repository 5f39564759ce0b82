// The question the preferences window asks when the user's e-mail address changes while the
// calendar holds events, and what the answer does to the calendar.
//
// The calendar file lives in the account's folder, which is named after the address, so a
// new address starts from another (usually empty) calendar. "Yes" keeps the events in the
// store and writes them into the new account's calendar file; "No" reads the new account's
// file instead; "Cancel" (or closing the question) stops the apply before any value is taken.
//
// Only the user's own events (those of the empty owner) are marked as never stored on the
// server and queued for the session, so that they are stored under the new address. Events
// of other owners, merged from the calendars the user views, keep their change numbers: they
// are not the user's to store, and queuing them would store copies of other people's events
// in the user's own calendar on the server.
//
// User-interface thread only; the question is modal.
#pragma once

#include "platform/vcl/ansistring.h"

class TIForm;

enum class EmailChangeAnswer {
    not_asked,   // nothing to ask: no old address, the same address, or no event stored
    copy_events, // "Yes": store the events under the new address too
    keep_apart,  // "No": use the new address's own calendar
    cancel,      // "Cancel" or the question closed: stop the apply
};

// Asks the question when old_email is not empty, new_email differs from it and the event
// store holds at least one event; otherwise asks nothing and gives not_asked.
EmailChangeAnswer EmailChangeAsk(TIForm* owner, const AnsiString& old_email,
                                 const AnsiString& new_email);

// Acts on the answer once the mail accounts are rebuilt for the new address. copy_events:
// every own event is marked as never stored on the server, queued through the model's
// save_list_add hook, and the calendar file is written (a failed write is told to the user
// and logged). keep_apart: the calendar file is read again and the calendar windows are
// refreshed. The other answers do nothing.
void EmailChangeCalendarDo(EmailChangeAnswer answer);
