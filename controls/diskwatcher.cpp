// The folder watcher thread (see diskwatcher.h).
//
// Two locks, never held together: list_lock guards the folder list, its flags and the
// callback (the thread holds it only while it opens its notices); pending_lock guards the
// pending list and the tick timer's enabled state.
#include "controls/diskwatcher.h"

#include <vector>

#include "platform/rtl/paths.h"
#include "platform/win/changenotify.h"
#include "platform/win/files.h"
#include "platform/win/sync.h"

namespace {

// File names, folder names, sizes and last-write times.
constexpr DWORD kNotifyFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                                FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE;

// Whether two lists hold the same texts byte for byte (or the same flags), in order.
template <class T> bool SameList(const AList<T>& a, const AList<T>& b) {
    // Comparing the counts first also keeps the index valid for b in the loop.
    if (a.Count() != b.Count()) return false;
    for (int i = 0; i < a.Count(); ++i)
        if (!(a.Item(i) == b.Item(i))) return false;
    return true;
}

} // namespace

// The thread is created suspended and resumed only when the events and the timer exist, since
// Execute uses them at once.
DiskWatcher::DiskWatcher() : TThread(true), alive_(std::make_shared<bool>(true)) {
    abort_event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    waiting_handle = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    tick_timer = new TTimer(nullptr);
    tick_timer->SetEnabled(false);
    tick_timer->OnTimer = TNotifyEvent(this, &DiskWatcher::DoCallbacks);
    tick_timer->SetInterval(1);
    ResetEvent(waiting_handle);
    Resume();
    // Takes the signal of the first pass, over the still empty list, so that a later Watch cannot
    // mistake it for its own.
    WaitForSingleObject(waiting_handle, INFINITE);
}

DiskWatcher::~DiskWatcher() {
    *alive_ = false;
    // Terminate comes before the wake-up. The other way round, the thread could wake, find itself
    // not terminated, and go back to a wait that nothing ends.
    Terminate();
    SetEvent(abort_event);
    // The handles and the timer may go only after the thread has ended, as it waits on the one and
    // enables the other.
    WaitFor();
    CloseHandle(abort_event);
    CloseHandle(waiting_handle);
    tick_timer->SetEnabled(false);
    delete tick_timer;
    watch_folders.Clear();
    subtree_flags.Clear();
    pending_folders.Clear();
    pending_changes.clear();
}

// Each outer pass opens notices for the current list, and the inner loop serves them until the
// wake-up event ends the pass. handles[0] is that event; handles[k] belongs to watched item k - 1.
void DiskWatcher::Execute() {
    std::vector<HANDLE> handles;
    AList<AnsiString> watched;
    while (!Terminated()) {
        handles.assign(1, abort_event);
        watched.Clear();
        list_lock.Enter();
        // The limit counts opened folders, not list positions: if the first of 101 folders is
        // missing, the other 100 are all watched.
        for (int i = 0; i < watch_folders.Count() && watched.Count() < kMaxFolders; ++i) {
            HANDLE notice = FindFirstChangeNotificationA(
                watch_folders.Item(i).c_str(), subtree_flags.Item(i) ? TRUE : FALSE, kNotifyFilter);
            if (notice == INVALID_HANDLE_VALUE) continue; // missing or not readable: skipped
            handles.push_back(notice);
            watched.Add(watch_folders.Item(i));
        }
        list_lock.Leave();
        // Signalled only when the notices are open, because Watch returns to its caller on this
        // event.
        SetEvent(waiting_handle);
        while (!Terminated()) {
            const DWORD result = WaitForMultipleObjects(static_cast<DWORD>(handles.size()),
                                                        handles.data(), FALSE, INFINITE);
            // When several handles are signalled the lowest index is returned, so a new list or
            // the end of the thread goes ahead of waiting notices.
            if (result == WAIT_OBJECT_0) {
                ResetEvent(abort_event);
                break;
            }
            const DWORD k = result - WAIT_OBJECT_0;
            if (k >= 1 && k < handles.size()) {
                const AnsiString& folder = watched.Item(static_cast<int>(k) - 1);
                list_lock.Enter();
                const bool by_folder = static_cast<bool>(folder_callback);
                list_lock.Leave();
                if (!by_folder) {
                    // Re-armed before the folder is recorded, so that a change arriving meanwhile
                    // signals the notice again.
                    FindNextChangeNotification(handles[k]);
                    AddNotify(folder);
                    continue;
                }
                std::vector<ChangedFolder> changed;
                FindNextChangeNotificationFolders(handles[k], &changed);
                // The changed paths begin with the watched folder in the system's form; the
                // owner gets them under the folder's text as it gave it.
                const std::string native = rtl_native_path(folder.c_str());
                // Trailing separators are cut from both texts so that the rest joins cleanly. For
                // "/d/A/" root_length falls from 5 to 4; the changed path "/d/A/x" leaves "/x",
                // and base "/d/A" makes "/d/A/x" of it. The limit of 1 keeps a lone "/" whole.
                std::size_t root_length = native.size();
                while (root_length > 1 && native[root_length - 1] == '/')
                    --root_length;
                AnsiString base = folder;
                while (base.Length() > 1 &&
                       (base[base.Length()] == '/' || base[base.Length()] == '\\'))
                    base.SetLength(base.Length() - 1);
                std::vector<Change> changes;
                for (const ChangedFolder& each : changed) {
                    // Starts out as the watched folder's own text, which stands, trailing
                    // separator included, when the path is no longer than the root.
                    Change change{folder, folder, each.whole_tree};
                    if (each.path.size() > root_length)
                        change.changed = base + AnsiString(each.path.substr(root_length));
                    changes.push_back(change);
                }
                AddChanges(folder, changes);
            }
            // Anything else names none of the handles: wait again.
        }
        // Starts at 1: the wake-up event is no notice and lives until the destructor.
        for (std::size_t i = 1; i < handles.size(); ++i)
            FindCloseChangeNotification(handles[i]);
        watched.Clear();
    }
}

void DiskWatcher::AddNotify(AnsiString folder) {
    pending_lock.Enter();
    pending_folders.AddUnique(folder);
    // From this thread the timer's change is queued to the user-interface thread, so the
    // tick runs there; a folder recorded while a tick runs is taken by a later tick.
    tick_timer->SetEnabled(true);
    pending_lock.Leave();
}

void DiskWatcher::AddChanges(const AnsiString&, const std::vector<Change>& changes) {
    if (changes.empty()) return;
    pending_lock.Enter();
    for (const Change& change : changes) {
        bool known = false;
        for (Change& pending : pending_changes)
            if (pending.watched == change.watched && pending.changed == change.changed) {
                // A repeated folder keeps its first place in the order, and the tree mark is never
                // lost: a plain change followed by a whole-tree one leaves a single entry marked
                // as a tree.
                pending.whole_tree = pending.whole_tree || change.whole_tree;
                known = true;
                break;
            }
        if (!known) pending_changes.push_back(change);
    }
    tick_timer->SetEnabled(true);
    pending_lock.Leave();
}

void DiskWatcher::DoCallbacks(TObject*) {
    pending_lock.Enter();
    // Switched off under the same lock that empties the lists. Done after the lock was released,
    // it could cancel the tick for a folder recorded in between.
    tick_timer->SetEnabled(false);
    AList<AnsiString> taken = pending_folders;
    pending_folders.Clear();
    std::vector<Change> changes;
    changes.swap(pending_changes);
    pending_lock.Leave();
    // This copy keeps the flag in existence after the watcher is deleted, so the checks below
    // touch no member of a dead object.
    const std::shared_ptr<bool> alive = alive_;
    for (int i = 0; i < taken.Count(); ++i) {
        // The method handed to Synchronize takes no arguments, so the folder travels in a member.
        current_folder = taken.Item(i);
        Synchronize(TThreadMethod(this, &DiskWatcher::DoCallback));
        if (!*alive) return; // the callback deleted the watcher
    }
    for (const Change& change : changes) {
        current_change = change;
        Synchronize(TThreadMethod(this, &DiskWatcher::DoFolderCallback));
        if (!*alive) return; // the callback deleted the watcher
    }
}

void DiskWatcher::DoFolderCallback() {
    list_lock.Enter();
    // Copied under the lock and called outside it, since the callback may enter Watch, which takes
    // the same lock. After a switch to the plain callback this is empty, and changes still pending
    // are dropped.
    TDiskFolderChangeEvent callback = folder_callback;
    list_lock.Leave();
    if (callback)
        callback(this, current_change.watched, current_change.changed, current_change.whole_tree);
}

void DiskWatcher::DoCallback() {
    list_lock.Enter();
    // Read afresh for each folder: if a callback installs another one, the remaining folders of
    // the tick go to the new one.
    TDiskChangeEvent callback = change_callback;
    list_lock.Leave();
    if (callback) callback(this, current_folder);
}

bool DiskWatcher::WatchDirectories(AList<AnsiString> folders, AList<bool> flags,
                                   TDiskChangeEvent callback) {
    return Watch(folders, flags, callback, TDiskFolderChangeEvent());
}

bool DiskWatcher::WatchDirectories(AList<AnsiString> folders, AList<bool> flags,
                                   TDiskFolderChangeEvent callback) {
    return Watch(folders, flags, TDiskChangeEvent(), callback);
}

bool DiskWatcher::Watch(AList<AnsiString> folders, AList<bool> flags, TDiskChangeEvent callback,
                        TDiskFolderChangeEvent by_folder) {
    if (folders.Count() != flags.Count()) return false;
    list_lock.Enter();
    const bool same = SameList(folders, watch_folders) && SameList(flags, subtree_flags) &&
                      static_cast<bool>(by_folder) == static_cast<bool>(folder_callback);
    list_lock.Leave();
    if (same) return true;
    pending_lock.Enter();
    // Stops the tick but leaves the pending lists filled.
    tick_timer->SetEnabled(false);
    pending_lock.Leave();
    list_lock.Enter();
    change_callback = callback;
    folder_callback = by_folder;
    watch_folders = folders;
    subtree_flags = flags;
    list_lock.Leave();
    // An old signal is cleared before the thread is woken. Cleared after SetEvent, the thread's
    // answer could be wiped out and the wait below would not end.
    ResetEvent(waiting_handle);
    SetEvent(abort_event);
    WaitForSingleObject(waiting_handle, INFINITE);
    return true;
}

bool DiskWatcher::WatchDirectory(AnsiString folder, TDiskChangeEvent callback) {
    AList<AnsiString> folders;
    AList<bool> flags;
    folders.Add(folder);
    flags.Add(true);
    return WatchDirectories(folders, flags, callback);
}
