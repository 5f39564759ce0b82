// The shared-file index on disk: "f_index.txt" in the account folder, one line per record in
// list order, each the record's pair text:
//
//     name="Pictures/a.jpg" size="5000000000" u_comment="say \"hi\"\n" saved_on_server="1"
//
// name first (always written, also when empty), then size, the item's settings (the eight u_
// keys in their fixed order, then the other u_ and the l_ keys), saved_on_server,
// info_saved_on_server, load_from_server, local_write_time, server_time, deleted and
// local_write_time_adjusted; pairs whose value is empty or "0" are left out. A record whose
// deletion has reached the server (deleted and saved_on_server) is not written, and the save
// drops it from memory too. Lines beginning "#" and blank lines are skipped when reading.
//
// The older "file_index.txt" (a value list of name, size, saved_on_server, load_from_server,
// local_write_time, server_time, deleted, local_write_time_adjusted per line) is read only
// when "f_index.txt" cannot be, and never written.
//
// A file that is there but cannot be read whole (no right to read it, an I/O error) is never
// taken for an empty index: the index stays empty, the user is told, no save replaces the
// file and the shared files are not synchronised (SyncXFileIndexReadable) until a later load
// reads it.
//
// Lines are read whole, whatever their length. A save writes a new file beside the old one
// and renames it into place, so that the index on disk is always either the old or the new
// one. Save requests are coalesced: the file is written one second after the last request,
// or at once at shutdown while a save is pending.
//
// A save makes every line and, beside the target, the temporary file with room for them all on
// the user-interface thread, so that it knows at once whether the content can be written (a
// full device says so then); the bytes, the flush to disk and the rename then go on the saves'
// thread (runtime/writebehind.h), so that neither a large index nor a busy disk holds the
// user-interface thread. Until the rename the file keeps its old content, whole. Of several
// saves of one file waiting for their turn, only the newest is written. A failure on that
// thread writes the same lines to the log as a failed save, and the index is saved again 30
// seconds later unless a newer save is already on its way. A load, the sync's shutdown
// (SyncFreeAll) and SyncSaveXFileIndexNow wait until every save handed on has reached the disk
// or failed.
//
// User-interface thread only.
#pragma once

#include "sync/xfileindex.h"

// A deferred save is scheduled.
extern bool XFileIndexSavePending;

// Empties the index and reads it from the file (or the older file); the top folder record is
// added when missing (in step), the folder counts rebuilt and both work flags raised.
void SyncLoadXFileIndex();
void SyncLoadXFileIndexDo();
void SyncLoadXFileIndexOld();

// False after a load that found the index file but could not read it (see above).
bool SyncXFileIndexReadable();
// Writes a pending deferred save now, to the file the index was loaded from: the session
// calls it before it loads the index again, so that a change of the last second is kept.
void SyncSaveXFileIndexBeforeReload();

// Fills the record from a line of "f_index.txt"; true.
bool SyncParseXFileIndex(AnsiString line, XFileIndex& record);
// Fills the record from a line of "file_index.txt", its local times taken from the item's
// disk file now; true.
bool SyncParseXFileIndexOld(AnsiString line, XFileIndex& record);
// The record's line, without the line end.
AnsiString SyncEncodeXFileIndex(const XFileIndex& record);

// Requests a save one second from now (each request restarts the wait).
void SyncSaveXFileIndex();
// Saves at once and waits until the file is on disk (or the save failed).
void SyncSaveXFileIndexNow();
// With later, schedules the save (and gives false); else makes the lines and the temporary
// file with room for them now, hands them on to reach the disk (see above) and gives true, or
// gives false when the temporary file or the room could not be made. Such a failed save writes
// the debug line "SyncSaveXFileIndex() failed" and leaves the index and the old file as they
// were; a save handed on drops from memory the records it leaves out.
bool SyncSaveXFileIndexDo(bool later);
// Whether a save is pending (for shutdown).
bool SyncXFileIndexSavePending();
// Whether a save handed on has not yet reached the disk or failed.
bool SyncXFileIndexWriting();
// Calls `then` on the user-interface thread once every save handed on so far has reached the
// disk or failed, with whether each that was written reached it (an older one dropped for a
// newer one counts as that newer one): at once, with true, when none is under way. For what
// must reach the disk only after the index that it depends on.
void SyncXFileIndexWhenWritten(void (*then)(bool written));
// Waits until every save handed on (and every other save on the saves' thread) has reached the
// disk or failed (and was told).
void SyncXFileIndexWritesFinish();

// The two paths in the first account's folder; empty while the store has no account.
AnsiString SyncXFileIndexName();
AnsiString SyncXFileIndexNameOld();
