// For the watcher's tests only: a look at the pending list, so that a test can wait (without
// running the loop, which would tick) until the thread has recorded a change, and at the
// folders watched now.
#pragma once

#include "controls/diskwatcher.h"

struct DiskWatcherTesting {
    static bool IsPending(DiskWatcher& watcher, const AnsiString& folder) {
        watcher.pending_lock.Enter();
        const bool pending = watcher.pending_folders.Contains(folder);
        watcher.pending_lock.Leave();
        return pending;
    }
    // The same for a change recorded for the folder callback, by the changed folder's text.
    static bool IsChangePending(DiskWatcher& watcher, const AnsiString& changed) {
        watcher.pending_lock.Enter();
        bool pending = false;
        for (const DiskWatcher::Change& change : watcher.pending_changes)
            pending = pending || change.changed == changed;
        watcher.pending_lock.Leave();
        return pending;
    }
    // The folders the watcher has been given to watch.
    static AList<AnsiString> Watched(DiskWatcher& watcher) {
        watcher.list_lock.Enter();
        const AList<AnsiString> folders = watcher.watch_folders;
        watcher.list_lock.Leave();
        return folders;
    }
};
