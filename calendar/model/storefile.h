// The calendar file's event lines kept from one save to the next, and the writes of the file
// that reach the disk beside the user-interface thread (see store.h for the file itself).
//
// Lines: each stored event's line ("<number> <text>" and CR LF) is kept with the bytes it was
// made from (the event's number, owner and typed fields) and the stamp of its pairs
// (APairs::Stamp), which changes with every change of them. A whole write (every save but
// those below) makes the line again for every event whose bytes or pairs differ, wherever the
// change came from; every other event's line is the one kept, which is the line the text form
// would write for it. A write of the changes (the saves that name the event they
// changed: CalendarEventSaveDo, CalendarEventDiskSaveDo, a new event number) compares only the
// records told changed (CalendarFileLineChanged) and those new to the store or moved in it, so
// that its cost follows what changed, not the size of the calendar. A load keeps each whole
// line it read as that event's line: the event is what reading the line gave, and writing the
// line again keeps exactly that (pairs changed and changed back since are told apart by
// reading the line's pairs again). Each write tells the reminders (reminderkeep.h) of the
// records whose line it made again.
//
// Writes: a save makes the temporary file beside the target and room in it for the whole new
// content at once, so that it knows whether the content can be written (a full device says so
// then); the bytes themselves, the flush to disk and the rename over the target
// (platform/rtl/atomicfile.h) then go on the saves' thread (runtime/writebehind.h), from the
// lines as they stood at the save, so that neither a large calendar nor a busy disk holds the
// user-interface thread.
// Until the rename the target keeps its old content, whole. Of several saves of one file
// waiting for their turn, only the newest is finished. A failure on that thread is logged,
// told to the user once until a save succeeds again, and the file is written again later
// (CalendarRetrySaveLater).
// User-interface thread only.
#pragma once

#include "calendar/model/event.h"
#include "platform/vcl/ansistring.h"

#include <string>

// Forgets every kept line (the store is about to be loaded anew).
void CalendarFileLinesClear();

// At a load, for the record just added to the store: the line it was read from (the `length`
// bytes of text after the number), whole and unchanged, as its kept line; a null text when the
// record is not what reading the line gave (a damaged line), so that its line is made at the
// next save.
void CalendarFileLineLoaded(const CalendarEvent& record, const char* text, size_t length);

// The stored record was changed (or put into the store) by the model: the next write, also a
// write of the changes, compares its bytes and makes its line again when they differ.
void CalendarFileLineChanged(const CalendarEvent& record);

// Writes the file at `path`: the head (the version and counter lines), then the line of every
// stored event in store order; with `whole` every event's bytes are compared with its kept
// line's, else only those of the records told changed, new or moved. 0 once the temporary
// file is made with room for the whole new content and the content is handed on to reach the
// disk; else the errno code, and the file is as it was.
int CalendarFileWrite(const AnsiString& path, const std::string& head, bool whole);

// CalendarEventSaveDisk (store.h) comparing only the events told changed, new or moved: the
// save of the model's own changes, each of whose records it told (CalendarFileLineChanged).
bool CalendarEventSaveDiskChanges(AnsiString& error);

// Waits until every write handed on (and every other save on the saves' thread) has reached
// the disk or failed (and was told).
void CalendarFileWritesFinish();
