// The shared-file index: one record per file and folder of the user's shared folder tree,
// what this computer and the server hold of it, its settings and the progress of a running
// transfer. The records live in one program-wide list, XFiles, in the order in which they
// were added, with a table from each record's name to its position.
//
// Names are relative to the shared folder with "/" between components; a folder's name ends
// in "/" and the top folder is the record with the empty name. Names compare exactly. The
// functions that take a name for a lookup also accept "\" as the separator.
//
// Every folder record counts the file records below it at any depth (files_below) and
// directly in it (files_in), and how many of those are in step (XFileSyncVal). The counts
// follow every change made through the setters here; whoever removes or renames records
// rebuilds them with XFileSyncCountRebuild.
//
// User-interface thread only; nothing is locked.
#pragma once

#include "foundation/pairs.h"
#include "platform/vcl/ansistring.h"
#include "runtime/alist.h"

#include <cstdint>
#include <string_view>
#include <vector>

struct XFileIndex {
    // Stored in the index file.
    AnsiString name;
    int64_t size = 0;             // a folder's size is the computed total plus 1 (0 until computed)
    bool saved_on_server = false; // the server holds the current content (or deletion)
    bool info_saved_on_server = false;     // the server holds the current settings
    int32_t local_write_time = 0;          // the local file's last-write time as last seen
    int32_t local_write_time_adjusted = 0; // the same, never later than when it was read
    int32_t server_time = 0;               // the server's time of the item, 0 unknown
    bool load_from_server = false;         // the server holds content this computer lacks
    bool deleted = false;                  // deleted here; kept until the server knows
    APairs pairs;                          // u_ keys travel to the server, l_ keys stay here

    // Run-time only.
    bool listing_changed = false;
    bool in_listing = false;
    bool missing = false;
    bool modified_since_put = false;
    bool info_modified_since_put = false;
    double upload_progress = 0;
    double download_progress = 0;
    bool do_sync = false;
    bool caption_checked = false;
    int files_below = 0;
    int synced_files_below = 0;
    int files_in = 0;
    int synced_files_in = 0;
    // The rescan's marks, each the number of a pass (0 for none): the pass that noted the
    // record as there when it began, and the pass that found its item on disk. A record enters
    // the list (XFileAdd) with neither.
    uint32_t rescan_noted = 0;
    uint32_t rescan_found = 0;
};

// Every record, in the order of addition.
extern AList<XFileIndex> XFiles;
// Raised when an upload or download may be waiting; the transfer scans clear them. Both are
// true at start.
extern bool sync_xfile_anything_to_save;
extern bool sync_xfile_anything_to_load;

// Creates the table from names to positions when it does not exist (it grows with the index).
void XFileIndexInit();
// Empties the list and frees the hash.
void XFileClear();

// The position of the record with the name ("\" read as "/"), or -1. The record at hint is
// taken without hashing when it has the name. A hash entry that names another record is an
// internal error (lib_assert). In debug builds a miss also scans the list, and a record found
// there is an internal error too.
// Whether a name the hash does not know is also looked for along the whole list (and a record
// found there raises as an internal error): in the library's debug builds only, whatever the
// build of its caller.
extern const bool kXFileIndexScansForMissing;
int XFileFindIndex(const AnsiString& name, int hint);
int XFileFindIndex(const char* name, int hint);
// Whether no two records share a name (the table holds as many names as the list holds
// records): a record found at a hint by its name is then also the one the table names.
bool XFileNamesUnique();
// Sets the name's entry to the position, or removes it for a negative position; the name's
// folder (XFileRecordsIn) follows.
void XFileSetIndex(const AnsiString& name, int position);
// Appends to `positions`, ascending, the positions entered for the names directly in the
// folder (its name ending in "/", or "" for the top folder; the folder's own record is not
// among them), and with with_folders_below those of every folder below it too, whether or not
// those folders have records of their own. Costs what the folders hold, not the whole index.
void XFileRecordsIn(AnsiString folder, bool with_folders_below, std::vector<int>& positions);
// Enters every record's name with its position anew, in list order.
void XFileHashRebuild();

// Appends the record and enters its name; with count_in_folders counts it in its folders.
// Raises both work flags. Does not look for an existing record of the name: callers do. The
// record's rescan marks are cleared: whatever it was copied from, it is new to a rescan.
void XFileAdd(XFileIndex record, bool count_in_folders);
// Every field to its empty value.
void XFileIndexClear(XFileIndex& record);

// True for the empty name and for a name ending in "/" or "\".
bool XFileIsFolder(const AnsiString& name);
// The parent folder's name in "/" form ("a/b/c.txt" and "a/b/" give "a/b/" and "a/"; "a/"
// and "c.txt" give the empty name of the top folder).
AnsiString SyncXFileParentFolder(const AnsiString& name);
// The same for a name in "/" form, as the leading part of it.
std::string_view XFileParentFolderOf(std::string_view name);

// The record is in step: deleted, or saved on the server with nothing to load.
bool XFileSyncVal(int position);
// The three state setters keep the folder counts; setting saved_on_server false raises the
// upload flag, setting load_from_server true the download flag.
void XFileSetSavedOnServer(int position, bool value);
void XFileSetLoadFromServer(int position, bool value);
void XFileSetDeleted(int position, bool value);

// Marks the item deleted. With all_below the item and everything below it: the record named
// exactly so and every record whose name begins with the name followed by "/" (or with the
// name when it ends in "/"); a sibling that merely begins with the same letters is not
// touched. With save the index save is requested once at the end.
void XFileSetDeleted(AnsiString name, bool all_below, bool save);
// Marks one record deleted: counted as in step, nothing to load, its content and settings
// waiting for the server, size 0; cancels a running transfer of it or of anything below it.
void XFileSetDeletedByIndex(int position, AnsiString name, bool save);

// Moves the file's in-step count in its folders when the value changed.
void XFileSyncValueChanged(int position, bool old_value, bool new_value);
// Counts a file record in its folders.
void XFileAddedAdjustParentSync(int position);
// Adds the changes to the counts of the name's ancestor folders that have records; direct
// also changes the parent's own files_in and synced_files_in.
void XFileParentSyncCountChange(const AnsiString& name, int sync_change, int count_change,
                                bool direct);
// Recomputes the four counts of every record.
void XFileSyncCountRebuild();

// Adds the item and every missing ancestor folder, the outermost first; an existing record
// stays as it is. A location is stored as the item's outside location. A name that
// XFileNameIsSafe refuses adds nothing: false (with a log line); else true.
bool SyncAddXFile(AnsiString name, AnsiString location);

void SyncSetAnythingToSave(bool value);
void SyncSetAnythingToLoad(bool value);
void SyncSetAnythingToSaveOrLoad();
