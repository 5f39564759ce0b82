// DiskWatcher: a worker thread that watches a list of folders for changes and reports each
// changed folder to its owner on the user-interface thread. The explorer list watches the
// folder it shows (with its sub-tree) through one; the sync subsystem watches the local shared
// folders through another.
//
// How a change travels: the thread waits on the folders' change notices
// (platform/win/changenotify.h) and on its wake-up event; a signalled notice is re-armed and
// its folder recorded in the pending list (once, however often it changes) and the 1 ms tick
// timer enabled. The tick runs on the user-interface thread: it takes the whole pending list
// and calls the owner's callback once per folder, in the order the folders were first
// recorded, with the folder's text exactly as the owner gave it (a change deep in a watched
// sub-tree reports the watched folder). So a burst of changes reaches the owner as one call
// per folder. No lock is held while the callback runs: it may give the watcher a new list,
// and it may even delete the watcher (the remaining folders of that tick are then dropped).
//
// Watching: at most 100 folders at a time (the first 100 of the list that could be opened);
// a folder that cannot be watched (missing, not readable) is left out without a word until the
// list changes. The constructor and every WatchDirectories that changes the list return only
// once the thread watches the new list, so changes made after they return are seen.
//
// Which folders changed: a watcher given a folder callback (the WatchDirectories that takes a
// TDiskFolderChangeEvent) reports, in place of the watched folder, each folder in which
// something changed, once per tick however often, in the order of their first change: the
// folder holding a changed file or entry, and a folder made or moved into a watched tree as a
// whole tree (its entries came with it). A changed folder's text is the watched folder's text
// as the owner gave it (for the watched folder itself, exactly that) with "/" and the path
// below it appended; the watched folder is also reported as a whole tree when it was deleted
// or moved, when the system dropped events, and when more than 1,000 folders of one tree
// changed at once. So an owner rescans only what changed and misses nothing. Watches follow
// the folders of a watched tree as they come and go (platform/win/changenotify.h).
//
// Threads: everything here but the thread body is called on the user-interface thread.
#pragma once

#include <memory>
#include <vector>

#include "platform/vcl/ansistring.h"
#include "platform/vcl/closure.h"
#include "platform/vcl/threads.h"
#include "platform/vcl/timers.h"
#include "runtime/alist.h"

// The owner's callback: callback(sender, folder), sender being the watcher.
using TDiskChangeEvent = Closure<void(TObject* Sender, AnsiString folder)>;
// The folder callback: callback(sender, watched folder, changed folder, whole tree).
using TDiskFolderChangeEvent =
    Closure<void(TObject* Sender, AnsiString watched, AnsiString changed, bool whole_tree)>;

class DiskWatcher : public TThread {
  public:
    // The most folders watched at once.
    static constexpr int kMaxFolders = 100;

    // Starts the thread and returns once it waits (on its wake-up event alone).
    DiskWatcher();
    // Stops the thread and frees everything; folders still pending are dropped without a
    // callback.
    ~DiskWatcher() override;

    // Replaces the watched folders, their sub-tree flags (true: every folder below counts too)
    // and the callback, and returns once the thread watches the new list. False, changing
    // nothing, when the two lists differ in count. A list equal to the current one (same
    // texts, byte for byte, same flags) changes nothing, not even the callback, and gives
    // true. An empty list stops all watching. Folders already pending stay pending and are
    // handed over at the tick after the next recorded change.
    bool WatchDirectories(AList<AnsiString> folders, AList<bool> subtree_flags,
                          TDiskChangeEvent callback);
    // The same with the folder callback (see the header comment). A list equal to the current
    // one with the same kind of callback changes nothing.
    bool WatchDirectories(AList<AnsiString> folders, AList<bool> subtree_flags,
                          TDiskFolderChangeEvent callback);
    // WatchDirectories with the one folder and its sub-tree.
    bool WatchDirectory(AnsiString folder, TDiskChangeEvent callback);

  protected:
    void Execute() override;

  private:
    friend struct DiskWatcherTesting;
    struct Change {
        AnsiString watched;
        AnsiString changed;
        bool whole_tree;
    };
    bool Watch(AList<AnsiString> folders, AList<bool> flags, TDiskChangeEvent callback,
               TDiskFolderChangeEvent folder_callback);
    // On the watcher thread: records a changed folder and enables the tick.
    void AddNotify(AnsiString folder);
    // On the watcher thread: records the folders that changed below a watched one.
    void AddChanges(const AnsiString& watched, const std::vector<Change>& changes);
    void DoFolderCallback();
    // The tick, on the user-interface thread.
    void DoCallbacks(TObject* sender);
    void DoCallback();

    TDiskChangeEvent change_callback;
    TDiskFolderChangeEvent folder_callback;
    HANDLE abort_event;
    HANDLE waiting_handle;
    TCriticalSection list_lock;
    TCriticalSection pending_lock;
    AList<AnsiString> watch_folders;
    AList<bool> subtree_flags;
    AList<AnsiString> pending_folders;
    std::vector<Change> pending_changes;
    AnsiString current_folder;
    Change current_change;
    TTimer* tick_timer;
    // Cleared by the destructor, so that a tick whose callback deleted the watcher stops.
    std::shared_ptr<bool> alive_;
};
