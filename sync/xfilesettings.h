// The settings of a shared item: name/value pairs in its index record. Keys beginning "u_"
// travel to the server with the item; keys beginning "l_" describe this computer only.
//
//   u_sync                download automatically: "1" yes, "2" no, anything else follows
//                         the parent folder (the top folder follows top_folder_sync)
//   u_comment             the comment (a picture's caption), at most 300 characters
//   u_mtime               the file's last-write time where it was shared
//   u_private u_pictures u_disable_list_dir u_expand u_favorites   flags ("1" or empty)
//   l_local_location      the item lies outside the shared folder, at this path
//   l_local_drive         the place the item keeps (its outside location, the folder of a
//                         file kept outside, the shared folder for the top folder) was last
//                         seen on a file system of its own, mounted at this folder ("/" form,
//                         closing "/"): a drive, whose unmounting leaves the mount point as
//                         an empty folder (XFileDiskRootThere)
//   l_use_local_favorites the "Favorites" folder is this computer's Favorites folder
//   l_disable_local_mod   keep other computers' changes away: three-valued as u_sync, the
//                         top folder following top_disable_local_mod
//
// Item names may use "\" or "/" wherever a lookup takes them. A disk path is made only of a
// name that XFileNameIsSafe accepts, so it always lies under its root: the shared folder or
// the location of the item or of a folder above it.
//
// User-interface thread only.
#pragma once

#include "sync/xfileindex.h"

// Values set through XFileSetField are cut to this many bytes (a UTF-8 character is never
// split: the cut moves back to its first byte).
constexpr int XFILE_FIELD_MAX = 300;

// The value of the key in the record of that name; empty for no such record or key.
AnsiString XFileGetField(AnsiString name, AnsiString key);
AnsiString XFileGetFieldByIndex(int position, AnsiString key);
// Stores the value (cut to XFILE_FIELD_MAX) when it differs, marking the settings changed and
// requesting the index save. False when no record has the name.
bool XFileSetField(AnsiString name, AnsiString key, AnsiString value);
// Marks the record's settings as changed: not saved on the server, modified since the last
// upload, the upload flag raised; with save the index save is requested.
void XFileSaveIndex(int position, bool save);

// The comment; an item without one takes over its old caption file once per run (the
// caption becomes "u_comment" and the file is deleted).
AnsiString XFileGetComment(AnsiString name);
bool XFileSetComment(AnsiString name, AnsiString comment);
// The first line of the item's caption file (its disk path with ".caption.txt"), read whole;
// empty when it cannot be opened or the name has no disk path.
AnsiString GetPictureCaption(AnsiString name);

bool XFileGetIsPrivate(AnsiString name);
bool XFileSetIsPrivate(AnsiString name, bool value);
bool XFileUseLocalFavorties();
bool XFileSetUseLocalFavorties(bool value);

// The item's outside location. Without inherit its own stored value; with inherit the stored
// value with "%PROGRAM_FILES%" expanded, or else the parent's location followed by the last
// component of the name. The favourites folder lies in this computer's Favorites folder while
// "l_use_local_favorites" is set. The empty name gives the empty text.
AnsiString XFileGetRealLocation(AnsiString name, bool inherit);
AnsiString XFileGetRealLocationByIndex(int position);
// XFileGetRealLocation(name, true) when the parent folder's (that call's result for
// SyncXFileParentFolder(name)) is known already: for the many entries of one folder (a
// rescan). position is the item's record, or -1 when it has none.
AnsiString XFileGetRealLocationInFolder(const AnsiString& name, int position,
                                        const AnsiString& folder_location);
// The folder that must be there for the item's disk path to be the item's: the outside
// location of the nearest of the item and its folders that has one (for a file kept outside,
// the folder that holds it), else the local shared folder; in "/" form without a trailing
// "/". While it is missing (an unmounted drive, a removed folder) nothing below it is
// listed, taken for gone or written.
AnsiString XFileDiskRoot(AnsiString name);
// Whether the item's disk root is there, so that what is missing below it may be taken for
// deleted and the server's files may be written into it: the folder exists and, when its
// record (the one that keeps the place: the nearest of the item and its folders with an
// outside location, else the top folder) notes a drive (l_local_drive), the place still lies
// on the file system mounted there. An unmounted drive leaves its mount point behind as an
// empty folder of the file system above it; that folder is not the place. The rule holds until
// the place is seen on its drive again or the user chooses another location (a drive mounted
// elsewhere now reads as not there: nothing is lost, and the status says why).
bool XFileDiskRootThere(AnsiString name);
// Notes on that record the drive the item's disk root lies on now (none for the file system
// of "/"), when the root is there by the rule above; true when the note changed (the caller
// has the index saved). The rescan calls it for every place it lists.
bool XFileNoteDiskRootDrive(AnsiString name);
// Stores the outside location; a new location forgets the drive noted for the old one and
// notes the new one's.
bool XFileSetRealLocation(AnsiString name, AnsiString location);
// A leading "%PROGRAM_FILES%" (exact case) becomes the Program Files folder.
AnsiString FilePathReplace(AnsiString path);

// True for a name that can become a disk path: no "\", no control character (below 0x20 and
// 0x7F), no leading "/", no empty component (only a folder's one trailing "/"), no ".."
// component. The empty name (the top folder) is safe.
bool XFileNameIsSafe(AnsiString name);
// The item's path on disk in "/" form: its outside location when it has one, else the shared
// folder, "/" and the name; a folder's ends in "/". Empty (with a log line) when the name is unsafe, or when no
// location applies and the shared folder is not known.
AnsiString XFileDiskName(AnsiString name);
// The outside location the user chose for a file itself ("/" form), taken as it stands, links
// and all; empty for a folder or a file that lies in its folder's place.
AnsiString XFileChosenFile(AnsiString name);
// Whether the item's disk path may be read for the server or written from it: it is its
// root (XFileDiskRoot) or the file's own chosen location itself, or no component of it below
// that root is a link (nor a file where a folder is needed). A link in the shared folder would
// let the server's copy write, or the upload read, wherever it points.
bool XFileDiskPathSafe(AnsiString name, AnsiString path);

// Raw three-valued numbers: the record's value, 0 when absent; a name without a record gives
// 0, except the empty name, which gives 1 or 2 from the preference.
int XFileGetSyncValue(AnsiString name);
int XFileGetDisableLocalModValue(AnsiString name, int hint);
// The effective settings, inherited up to the top folder and then the preference.
bool XFileGetSync(AnsiString name);
bool XFileGetSync(const char* name);
bool XFileGetDisableLocalMod(AnsiString name, int hint);
// Store a new number; false when no record has the name. XFileSetSync raises both work flags
// when the number changed.
bool XFileSetSync(AnsiString name, int value);
bool XFileSetDisableLocalMod(AnsiString name, int value);

// "u_expand" as a number is not 0.
bool FolderGetExpandContents(const XFileIndex& record);
// Sets the eight u_ keys to the empty value, in the order of the table above.
void SyncXFilePairsDefaults(XFileIndex& record);
// The settings a special top folder's new record starts with (the private and favourites
// folders private and downloaded, the pictures folder shown as pictures, the random folder
// not listed and expanded); other names get none.
void XFileSetSpecialFolderPairs(const AnsiString& name, XFileIndex& record);
// The eight u_ keys first, then every valued u_ pair of the set, and its l_ pairs when
// take_local is set; without take_local the record's own valued l_ pairs stay. The set is
// another list than the record's own.
void SyncXFileUPairsSet(XFileIndex& record, const APairs& pairs, bool take_local);
// The record's server_time, 0 when there is none.
int32_t XFileGetShareTime(AnsiString name);

// The eight u_ keys in their fixed order.
extern const char* const kXFileUKeys[8];
