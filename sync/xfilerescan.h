// The local rescan of the shared folders and the watching of them.
//
// ## The rescan
// The shared-file index must know every file and folder under the local shared folder and
// under the items kept in other places (their outside locations). A rescan walks those trees,
// compares every item found with its record (SyncRescanHandleResult: a changed time or size,
// or a deleted record found again, marks it for upload, and a file that also waits for the
// server's newer version keeps waiting for it, which makes the two a conflict (xfilesync.h); a new
// item gets a record, a file put directly into the random folder is first moved into a folder of
// its own), and marks the records whose items are gone as deleted; when anything changed the index
// is saved (deferred) and the scheduler runs.
//  - A rescan never holds the user-interface thread for long: the trees are listed and
//    compared kSyncRescanSlice entries at a time, one slice per pass of the call-soon queue
//    (DirScanner, foundation/dirscan.h). A request while one runs is done once after it (a
//    burst of requests gives one more rescan).
//  - A record counts as gone only when the pass listed the folder that holds it: records
//    below a folder that could not be listed (a path too long to list) are never marked
//    deleted, and neither are records waiting for a download. A shared folder or outside
//    location that is not there at all (an unmounted drive, a removed folder; for an outside
//    file, its folder) is not scanned either, and until a full pass finds it again the status
//    and the status of its items say so (SyncRescanNotThere). A place that a full pass saw on a
//    drive of its own and now lies on the file system above (the empty mount point an
//    unmounted drive leaves) is not there in the same way (XFileDiskRootThere). A folder kept in a place of its
//    own is listed only by the scan of that place, never by one of the folder it is shared in.
//  - A download's temporary file (GuiPop::DownloadTempPath) is never taken for an item.
//  - Links (to files or folders) and special files (FIFOs, devices, sockets) are not items:
//    they are left out with a log line and a status text (SyncRescanNotShared), so that
//    nothing a link leads to is read for the server, and a linked folder never receives the
//    server's files. The outside locations the user chose are taken as they are.
//  - The pass marks the records there when it began and those whose items it found with its
//    own number (XFileIndex's rescan marks), so that finding the gone ones costs no lookup;
//    the records' `missing` marks are left to the listing's own pass, which may run between
//    two slices.
//  - A running upload or download of an item that changed on disk is cancelled (the changed
//    file is sent by a later pass).
//
// ## Watching
// Every full rescan points the folder watcher (DiskWatcher) at the local shared folder and
// every outside folder with their sub-trees, and at the folder of every outside file alone.
// The watcher reports each folder in which something changed (controls/diskwatcher.h); the
// reports are gathered until one second after the last of them (so ten saves give one
// rescan, and a file still being written is not read in the middle of it), or until the next
// tick (a tenth of a second) when the reports were only folders that came into a shared tree
// with their entries, which were written elsewhere, and the folders that hold them; then only the
// changed folders are rescanned: the items directly in a folder whose entries changed, the whole
// tree of a folder that came with its entries. A report that cannot be put in a tree of the shared
// items (the folder of an outside file, the watched folder itself gone, events lost) gives a full
// rescan. After the rescan the scheduler runs, so that changed files are uploaded.
//
// User-interface thread only.
#pragma once

#include <string>
#include <vector>

#include <cstdint>

#include "platform/vcl/ansistring.h"
#include "platform/vcl/tobject.h"

// Entries listed and compared per slice of a rescan: about 10 ms of the thread's time on a
// loaded machine, less than a frame of the screen. The loop runs one slice at each of its
// passes, after the window system's events (GuiUtilitiesIdle, runtime/frame.h), and a slice
// that also notes records lists fewer entries. Fewer, larger slices keep a large tree's
// rescan from being mostly the loop's own work between them.
constexpr int kSyncRescanSlice = 1000;

// One item found on disk, as the comparison takes it.
struct SyncRescanItem {
    AnsiString name;        // the shared-file name ("\" between components is taken as "/")
    AnsiString ignore_name; // an item just written from the server (empty in a full rescan)
    AnsiString path;        // the item's path on disk
    int32_t time = 0;       // its modification time, seconds since 1970
    int64_t size = 0;       // its size in bytes
    bool is_dir = false;
};

// Starts a full rescan (see above); the ignore name is compared as in SyncRescanHandleResult.
void SyncRescanLocalXFiles(AnsiString ignore_name);
// Rescans one tree at once: with with_folder the folder itself (under the prefix without its
// "/") is compared first; every entry's name is the prefix followed by its name. False when a
// folder of it could not be listed.
bool SyncRescanDir(AnsiString prefix, AnsiString path, AnsiString ignore_name, bool& changed,
                   bool with_folder);
// Compares one path when it exists; nothing happens when it does not.
void SyncRescanFile(AnsiString name, AnsiString path, AnsiString ignore_name, bool& changed);
// The comparison of one found item with the index.
void SyncRescanHandleResult(const SyncRescanItem& item, bool& changed);
// The current time in seconds, "-" and ten random digits: the folder name of the random rule.
AnsiString FolderRandomTextString();

// Whether a rescan is under way, and runs the rest of it (and any one asked for meanwhile) at
// once (tests, the shutdown).
bool SyncRescanRunning();
void SyncRescanFinishNow();
// Whether the folder watcher reported changes whose rescan has not started yet (tests).
bool SyncRescanChangesPending();

// What the last full rescan found not there (a shared folder or outside location: an unplugged
// drive, a removed folder): "PATH is not there, so it is not synchronized" for the first of
// them, or for the one that holds the item (NAME, that root itself, or an item below it); the
// empty text when none is (or the item's is there).
AnsiString SyncRescanNotThere();
AnsiString SyncRescanNotThereFor(AnsiString name);
// Rescans finished since the start of the run, full and partial (for tests and benchmarks).
int SyncRescanFullCount();
int SyncRescanPartialCount();

// The names of the links and special files that rescans found and left out, in the order
// found (each also told once in the log and the status text); tests.
const std::vector<std::string>& SyncRescanNotShared();

// Hands the watcher an empty list, so that nothing is watched until the next full rescan.
void SyncStopWatchingDirectories();
// The watcher's callback and the delayed handler of its reports.
void OnLocalXFileChange(TObject* sender, AnsiString watched, AnsiString changed, bool whole_tree);
void OnLocalXFileChangeDo(TObject* sender);

// Drops a running rescan and the watcher's pending reports (the sync's shutdown, before the
// index is emptied, so that no rescan goes on over an emptied index and saves it).
void SyncRescanStop();
// Fills in the session's rescan hook; called once by SyncStart.
void SyncRescanStart();
// Tests: forgets a running rescan, pending reports and the counters.
void SyncRescanTestingReset();
