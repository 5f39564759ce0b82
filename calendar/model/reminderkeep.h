// What the reminder recompute keeps from one recompute to the next (reminders.cpp): each
// stored event's answer (the reminders it queued and its candidate time), so that after a
// change of a few events only theirs are worked out again. The answers of the others are
// queued again as kept, in store order, so the notification queue is filled exactly as by a
// recompute over every event (store.h, CalendarGenerateNotifies).
//
// A record put into the store, or changed in place, must be told here before the recompute
// that is to see it (CalendarRemindersChanged): the saves and merges of the model tell the
// records they store, and every write of the calendar file tells the records whose line it had
// to make again. Records new to the store or gone from it are found by the recompute itself.
// User-interface thread only.
#pragma once

#include "calendar/model/event.h"

// The recompute after changes: the same reminders, queued in the same order, and the same
// CalendarNextNotifyTime as CalendarGenerateNotifies, working out again only the events told
// changed, those new to the store, and, when the kept answers no longer serve (the clock is
// at or past the next recompute time or went back, the own address, the do-not-notify-before
// preference or an owner's place in the address book changed), every event.
void CalendarGenerateNotifiesForChanges();
// The stored record changed (or was put into the store): its answer is worked out again.
void CalendarRemindersChanged(const CalendarEvent& record);
// Forgets every kept answer (the store is loaded anew or emptied).
void CalendarRemindersForget();

// CalendarEventDiskSaveDo (store.h) for the stored record at hand (null: none changed but what
// was told before): tells the reminders and the file that it changed, recomputes the reminders
// after the changes and writes the changes (CalendarEventSaveDiskChanges, storefile.h).
bool CalendarEventSaveChangesNow(const CalendarEvent* stored, AnsiString& error);
