// The files kept on the server as well as in the user data folder: the global preference file
// (TPreferences::xfile_prefs, kind 1: the server merges each upload into its copy) and the
// address book "default.abk" (xfile_address_book, kind 0: an upload replaces the copy). The
// server session walks TPreferences::xfile_entries in that order.
//
// A record's state (its three fields persist in the local preference file, so an upload or a
// fetch cut off by the end of the program resumes at the next start):
//   in step          saved_on_server set, load_from_server clear
//   upload pending   saved_on_server clear (a new local version was installed)
//   fetch pending    load_from_server set (the session saw a newer copy on the server)
//
// Writers of a kept file (the store's own SaveDoFile, the address book's save) write the new
// version to a temporary file beside it, close it and call XFileSaveDo(file, temp, record):
//   - identical bytes to the installed file: temp is deleted, false, nothing changes;
//   - otherwise saved_on_server is cleared, and so is load_from_server for a file the upload
//     replaces on the server (a local change wins over a fetch that was pending); a merged
//     file (kind 1) keeps a pending fetch, which brings the other computers' changes after
//     the upload. The flags are written to the local preference file first, then temp
//     replaces file in one step (at every moment file names the old or the new version),
//     XFileToUpload() is told and true is given: a kill at any moment never leaves a new
//     version marked as the server's;
//   - temp that cannot be put in place: logged, false, temp is left for the caller to
//     remove, file and flags as they were (the flags written back).
// Two changes before the session runs give one upload: the second finds the flags clear.
//
// The session hands a fetched copy to GotXFileDataFromServer(name, data, length, time).
// A name of no record, or a record whose load_from_server is clear (not asked for), is
// ignored. Null data (the reply carried none) clears load_from_server and sets time 0. Data
// is written to the file's path + ".tmp" and put in place; only then is load_from_server
// cleared, time set to the server's time and the record's reaction run (changed, or else the
// notice XFileChangedOnServer). A copy that cannot be written keeps the installed file,
// load_from_server set and time unchanged, so it is fetched again and a stale local file is
// never taken for the server's copy. Then Save() writes what changed.
//
// The global file's reaction (GlobalPrefChangedOnServer) reads it again as the global layer
// (the newest stamp wins per entry), rewrites it in place without XFileSaveDo (nothing is
// uploaded back), values taken from the server keeping the server's stamps, tells
// XFileChangedOnServer (the preferences window refills the controls the user has not
// edited, the shared files window its settings panel) and takes every value as saved.
//
// User-interface thread only.
#pragma once

#include "prefs/store/preferences.h"
#include "runtime/listeners.h"

// Empties a place of a list of kept-file records.
void XFileEntryClear(XFilePref*& entry);

// "A kept file waits for its upload": the session marks that it has something to save and
// runs its scheduler at once. The record belongs to the store that installed the file.
ListenerList<XFilePref*>& XFileToUpload();

// "A copy from the server was installed": sent for each record without a reaction of the
// store's own (the address book: the contacts reload it and refresh their page when it holds
// no unsaved edits), and by the global file's reaction before its values are taken as saved.
ListenerList<XFilePref*>& XFileChangedOnServer();
