// The shared files on the server: the listing and its reconciliation with the shared-file
// index, the uploads of content and settings, the downloads and the deletions, one command at
// a time on the session (session.h), and the two preference-owned files that the server also
// keeps (the global preference file and the address book, prefs/store/xfile.h).
//
// ## The listing ("xfile_liste web,web/*,default.abk,Quillmate*")
// Each listed "web/" item is compared with its record: the server's newer copy (or one of the
// same time but another size) is to be downloaded, an older one means this computer's copy is
// uploaded again, the listed settings replace the record's unless a local settings change
// waits. An item only the server has gets a record and is downloaded. A record the server no
// longer has, that this computer believed saved there, leaves the index and its file or folder
// goes to the trash (the user is told one second later, in one message for listings that
// follow each other closely, unless fs_warn_when_shared_files_deleted is off), except under
// the disable-local-modification setting, where it is uploaded again.
//  - A listed name that could not be a disk path (XFileNameIsSafe) is left out with a log line.
//  - A path that could not be moved to the trash is named in the message as not moved.
//  - The reply is read one line at a time into the index (XFileListReader), never parsed
//    whole, so that a listing costs its records and not a copy of every line beside them.
//  - A listing is read up to kMaxListedItems shared items, far more than any account holds:
//    what a hostile or broken server lists past that is left out with a log line, the status
//    strips say so until a listing within the bound, and nothing is removed or uploaded again
//    on the strength of a listing that was not read whole.
//
// ## Conflicts
// No local change goes up before the server's versions are known: after every (re)connection
// the file work begins with a listing. An item changed here (waiting for its upload) whose
// listed server time differs from the one the two last agreed on was changed on both sides:
//  - an edit here: the server's version is downloaded first and keeps the item's name; the
//    local file is moved aside to "NAME (conflict YYYY-MM-DD HHMM).EXT" (local time) and goes
//    up as an item of its own, so both versions are in the shared folder and on the server;
//  - a deletion here: it is undone (with the deleted folders above the item) and the
//    server's version is downloaded again;
//  - a deletion there of an item edited here: the edit goes up again (see the listing).
// A download that finds the local file changed in a way the index does not know yet (the
// rescan is still to see it) keeps that file the same way. The user is told one second later
// in one message for the conflicts that came close together, and the status strips say what
// was kept until a listing finds no conflict. Items under disable-local-modification keep
// this computer's version, as before.
//
// ## Uploads ("xfile_put", "xfile_put_info") and deletions ("xfile_delete")
// One scan per pick, in this order: deletions (the deepest first), the preference-owned files,
// settings-only changes, content. A deletion is sent once it is a second old, a change at once,
// and a file not while a program holds it open for writing and changed it within the last two
// seconds (it is still being written then; one held open without changes goes as it stands;
// the rescan's settle, xfilerescan.h, also waits for writers that go on). Since the index keeps
// times in whole seconds, a file sent in the second of its last change is looked at again once
// that second is over, by its exact time and size just before the upload, and marked for upload
// again when they differ. Content is read from its file in pieces (GuiPop::PutFileFrom). While the
// quota is exceeded content waits; settings and deletions go on, and a deletion ends the hold.
//  - An upload the server refuses otherwise is held: the rest of the work and the long poll go
//    on, the status shows the server's text, and it is tried again after a wait that grows
//    with each refusal in a row (30 s, doubled up to an hour).
//  - The settings text (the "u_" pairs) is at most 700 characters and is cut only between two
//    pairs: a pair that does not fit is left out with its followers.
//  - The pending deletions are collected and sorted once, longest name first; later picks take
//    the next from that list while it still matches the index.
//  - The calendar change value that file replies carry is not taken.
//
// ## Downloads ("xfile_get")
// A file the listing asked for is fetched when its settings say so (automatic download, or the
// user's synchronise-now request; never under disable-local-modification) into a temporary
// file beside its target, given its "u_mtime" time and put in place with one rename; a folder
// is made at once.
//  - Only a '+' reply counts: a refusal, a failure or a file that cannot be put in place keeps
//    the item waiting, with its old server time and size, and it is not reported as in step.
//  - A refusal, or a file that cannot be put in place, holds the item (retrywait.h): it is
//    asked for again at the first pick after its delay (5 s, doubled at each refusal in a
//    row, at most 15 minutes), never at once, while the other items go on. Meanwhile the
//    item's status and the status strips say that it waits, why and for how long.
//  - An empty file is written as an empty file.
//
// User-interface thread only.
#pragma once

#include "platform/vcl/ansistring.h"
#include "runtime/alist.h"
#include "sync/xfileindex.h"

#include <cstdint>

// One entry of a parsed listing.
struct XFileListResult {
    AnsiString name;
    int32_t time = 0;
    int64_t size = 0;
    APairs pairs;
};

// The most shared items one listing is read for.
constexpr int kMaxListedItems = 500000;
// Tests: reads listings up to this many shared items instead (SyncXFileSyncTestingReset
// brings back kMaxListedItems).
void SyncXFileSetMaxListedItems(int items);

// Reads a listing reply one line at a time. The reply must outlive the reader.
class XFileListReader {
  public:
    explicit XFileListReader(const AnsiString& reply) : reply_(reply) {}
    // Fills in the entry of the next line (every line as PopParseXFileListResults reads it,
    // the status line and the "." line included); false after the last line.
    bool Next(XFileListResult& entry);

  private:
    const AnsiString& reply_;
    int at_ = 0;
};

// The server name of the item whose transfer was started last.
extern AnsiString sync_current_xfile;
// Local paths moved to the trash by listings and not yet reported.
extern AList<AnsiString> sync_deleted_files;
// Local paths that the listings could not move to the trash, not yet reported.
extern AList<AnsiString> sync_not_deleted_files;

// Fills in the session's shared-file entries (SyncWork()), the index's transfer hooks
// (XFileSession()) and listens for kept preference files waiting for their upload. Called by
// the program's wiring, and by tests after a reset.
void SyncXFileSyncStart();
// Forgets the state of this part (tests, a new run).
void SyncXFileSyncTestingReset();

// ---- the listing ----
void PopDoXFileList();
AList<XFileListResult> PopParseXFileListResults(AnsiString reply);
void PopXFileListCallback(AnsiString reply);
void SyncXFileListingBegin();
void SyncXFileListingResult(AnsiString name, int32_t time, int64_t size, const APairs& pairs);
// With listing_whole false (the listing was cut at kMaxListedItems), the records it did not
// name are kept as they stand: neither removed nor taken for gone from the server.
void SyncXFileListingEnd(bool listing_whole = true);
// Runs the delayed notice of removed items now (tests).
void TellDeletedListNow();
// Runs the delayed notice of conflicts now (tests): one message for every conflict since the
// last notice.
void TellConflictsNow();
// Conflicts found and not yet told.
int SyncXFileConflictsUntold();

// ---- uploads ----
bool PopXFileSaveDo();
bool PopXFileSaveDoOne(int position, AnsiString local_path, AnsiString server_name, bool merge,
                       int count);
bool PopXFileInfoSaveDoOne(int position, AnsiString local_path, AnsiString server_name);
AnsiString XFileUPairsText(int position);
AnsiString MoreMessage(int count);
void PopXFilePutCallback(AnsiString reply);
// The server refused the upload in flight (content or settings): it is held and tried again
// later, 30 s after the first refusal, twice as long after each further one up to an hour;
// the status shows the server's text.
void PopXFilePutRefused(AnsiString reply);
void PopXFileInfoPutCallback(AnsiString reply);

// ---- downloads ----
bool PopXFileLoadDo();
bool PopXFileLoadDoOne(AnsiString server_name, int count);
void PopXFileGetCallback(AnsiString reply);
// The server's refusal of a download (or a download that could not be written).
void PopXFileGetRefused(AnsiString reply);
// The status text of a held upload (upload set) or download of the server name ("web/..." or
// a kept file's name) with the server's reason and the seconds until its next try, or the
// empty text when it is not held; SyncXFileDownloadWaitText is the download's.
AnsiString SyncXFileWaitText(AnsiString server_name, bool upload);
AnsiString SyncXFileDownloadWaitText(AnsiString server_name);
// What the status strips say in place of "Synchronized with server": a shared place that is
// not there (SyncRescanNotThere), else the held download that is due first, else the held
// upload that is due first, else the last conflict (until a listing finds none); empty when
// none.
AnsiString SyncXFileWaitingText();
// Refusals in a row of the held download (0 when not held), and the seconds until it is due.
int SyncXFileDownloadRefusals(AnsiString server_name);
int SyncXFileDownloadSecondsLeft(AnsiString server_name);

// ---- deletions and cancels ----
bool PopXFileDelDoOne(AnsiString server_name, int count);
void PopXFileDelCallback(AnsiString reply);
// Longest first; entries of equal length keep their order.
void SyncSortDeleteList(AList<AnsiString>& list);
void SyncCancelAndRetry();
void SyncCancelIfDoingFile(AnsiString name, bool with_items_below);
// How many times the pending deletions were collected and sorted (tests, benchmarks).
int SyncDeleteListSorts();
