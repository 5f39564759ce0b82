// The numbers that stand for event identities where only an integer fits: the calendar
// window's list rows carry their event's number in their data word.
//
// One table per process, empty at start and emptied by EventIDListFree at shutdown. An
// identity's number is the order in which it was first asked for, from 0; entries are never
// removed or moved while the program runs, so a number keeps its meaning after its event is
// deleted. Two identities get one number exactly when they are equal (number and owner text,
// byte for byte). A lookup is a hash of the identity, so a fill of many rows does not search
// the table once per row.
//
// User-interface thread only.
#pragma once

#include "calendar/model/event.h"

// The number of the identity, which is added when it is not there yet.
int EventIDToInt(const EventID& id);
// A copy of the identity of number n; for a number outside the table, event number -1 and an
// empty owner (no event).
EventID IntToEventID(int n);
// Empties the table.
void EventIDListFree();
// The number of identities in the table.
int EventIDListCount();
