// The status of shared items as the shared files window shows it: the status texts, the
// in-step tests, the marks by which the user asks for an item to be synchronised now, the
// status refresh pushed to the window, transfer progress, folder sizes, and the local shared
// folder with its four special top folders. Texts are translated.
//
// User-interface thread only.
#pragma once

#include "sync/xfileindex.h"

// The local shared folder on disk (empty until the session sets it).
extern AnsiString sync_shared_folder;
AnsiString SyncXFileLocalDir();

// The translated names of the special top folders, and the same followed by "/" (the names
// of their records).
AnsiString FolderNameFavorites();
AnsiString FolderNameFavoritesSlash();
AnsiString FolderNamePictures();
AnsiString FolderNamePicturesSlash();
AnsiString FolderNamePrivate();
AnsiString FolderNamePrivateSlash();
AnsiString FolderNameRandom();
AnsiString FolderNameRandomSlash();

// The status text of the item ("Synchronized", "Uploading ...", ...; empty for no record and
// for a deleted item). An item whose place is not there says so first (SyncRescanNotThereFor).
// A download or upload held after a refusal says so, with the reason and the seconds until its
// next try, in place of "Downloading ..." or "Uploading ...". SyncXFileGetStatus also writes it
// to the information log.
AnsiString SyncXFileGetStatus(AnsiString name);
AnsiString SyncXFileGetStatusDo(AnsiString name);
// SyncXFileGetStatus of the record at the position (logged the same way), without looking its
// name up: for a caller that walks records already, such as a folder's listing. Empty for a
// position out of range and for a deleted record.
AnsiString SyncXFileGetStatusAt(int position);

// Whether the item is in step; for a folder, whether no item directly in it (direct) or
// deeper down (deeper) is out of step. False for no record, true for a deleted item.
bool SyncXFileIsSynchronized(AnsiString name, bool direct, bool deeper);

// Whether the file should be downloaded now: not while local changes are kept away, else
// when the user asked for it (do_sync) or the item is downloaded automatically.
bool XFileShouldSyncFromServer(int position);

// The synchronise-now mark; false for no record and for a deleted item.
bool SyncXFileIsDoSync(AnsiString name);
// Sets the mark of the item and, for a folder, of the items directly in it (every item below
// with recursive); a change raises both work flags.
void SyncXFileSetDoSync(AnsiString name, bool value, bool recursive);
// Whether the name lies in the folder (directly, or at any depth with recursive).
bool XFileIsInFolder(AnsiString folder, AnsiString name, bool recursive);

// Push the item's status text to the shared files window when it exists.
void SyncXFileStatusChanged(AnsiString name);
void SyncXFileIndexStatusChanged(int position);
// Refreshes every ancestor folder that has a record, up to the top folder.
void SyncXFileStatusChangedForParentFolders(AnsiString name);

// Stores the transfer progress (upload or download) of the item and refreshes its status.
void SyncSetXFileProgress(AnsiString name, bool upload, double progress);

// Every folder's size: the sizes of the files below it plus 1, so that a computed size is
// never 0. The top folder is not summed.
void XFileComputeFolderSizes();
