// The calendar file's event lines kept from one save to the next, and the writes of the file
// that reach the disk beside the user-interface thread (see store.h for the file itself).
//
// Lines: each stored event's line ("<number> <text>" and CR LF) is kept with the bytes it was
// made from (the event's number, owner, typed fields and the storage of its pairs). A save
// makes the line again only for an event whose bytes differ, wherever the change came from;
// every other event's line is the one kept, which is the line the text form would write for
// it. A load keeps each whole line it read as that event's line: the event is what reading
// the line gave, and writing the line again keeps exactly that.
//
// Writes: a save writes the whole new content into a temporary file beside the target at
// once, so that it knows whether the content could be written; the flush to disk and the
// rename over the target (platform/rtl/atomicfile.h) then run on a thread of their own, so
// that a busy disk never holds the user-interface thread. Until the rename the target keeps
// its old content, whole. Of several saves of one file waiting for their turn, only the newest
// is finished. A failure of that second step is logged, told to the user once until a save
// succeeds again, and the file is written again later (CalendarRetrySaveLater).
// User-interface thread only.
#pragma once

#include "calendar/model/event.h"
#include "platform/vcl/ansistring.h"

#include <string>

// Forgets every kept line (the store is about to be loaded anew).
void CalendarFileLinesClear();

// At a load, for the record just added to the store: the line it was read from (the text
// after the number), whole and unchanged, as its kept line; null when the record is not what
// reading the line gave (a damaged line), so that its line is made at the next save.
void CalendarFileLineLoaded(const CalendarEvent& record, const std::string* text);

// Writes the file at `path`: the head (the version and counter lines), then the line of every
// stored event in store order. 0 once the new content is written whole into its temporary
// file and handed on to reach the disk; else the errno code, and the file is as it was.
int CalendarFileWrite(const AnsiString& path, const std::string& head);

// Waits until every write handed on has reached the disk or failed (and was told).
void CalendarFileWritesFinish();
