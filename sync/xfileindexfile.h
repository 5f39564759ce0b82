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
// Saves at once.
void SyncSaveXFileIndexNow();
// With later, schedules the save (and gives false); else saves now and gives whether the file
// was written. A failed save writes the debug line "SyncSaveXFileIndex() failed" and leaves the
// index and the old file as they were.
bool SyncSaveXFileIndexDo(bool later);
// Whether a save is pending (for shutdown).
bool SyncXFileIndexSavePending();

// The two paths in the first account's folder; empty while the store has no account.
AnsiString SyncXFileIndexName();
AnsiString SyncXFileIndexNameOld();
