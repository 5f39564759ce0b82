// Folder change notices: a handle that becomes signalled when something changes in a folder
// (optionally in its whole sub-tree), for WaitForSingleObject and WaitForMultipleObjects
// (sync.h). The folder watcher of the control library is their one user.
//
// A notice stays signalled from the first change after it was opened or re-armed until
// FindNextChangeNotification re-arms it; changes in between add nothing (they are one
// signal). A wait does not take the signal: only FindNextChangeNotification does. Changes
// that come after the re-arm signal the notice again, so none is lost between a wake-up and
// the re-arm.
//
// Built on inotify: one watch per folder, and with watch_subtree one per sub-folder too,
// added as sub-folders appear (created or moved in) and dropped as they go (deleted or moved
// out), so that a file made in a new sub-folder is seen as soon as the sub-folder's own
// change has been reported. Every notice of the process shares one inotify instance (the
// system allows a user only some 128 of them, fewer than the watcher's 100 folders) whose
// events one reader thread of the layer hands to the notices. Every call here is safe from
// any thread.
//
// Where the layer departs from the API, and why:
//  - The filter's size and last-write changes are writes to a file (IN_MODIFY); a change of
//    times or attributes (IN_ATTRIB: touch, chmod) counts as a last-write, attribute or
//    security change, since inotify does not tell them apart.
//  - Symbolic links to folders are not followed into, as the API does not follow
//    reparse points in a sub-tree watch.
//  - When the system drops events (its queue overflowed), every notice is signalled, so a
//    change is never missed; the caller rescans.
//  - A notice cannot reach beyond the system's limit of watches per user
//    (/proc/sys/fs/inotify/max_user_watches); opening one whose sub-tree needs more fails with
//    ERROR_NOT_ENOUGH_MEMORY and opens nothing, rather than watching part of the tree.
#pragma once

#include "platform/win/wintypes.h"

#include <string>
#include <vector>

constexpr DWORD FILE_NOTIFY_CHANGE_FILE_NAME = 0x001;
constexpr DWORD FILE_NOTIFY_CHANGE_DIR_NAME = 0x002;
constexpr DWORD FILE_NOTIFY_CHANGE_ATTRIBUTES = 0x004;
constexpr DWORD FILE_NOTIFY_CHANGE_SIZE = 0x008;
constexpr DWORD FILE_NOTIFY_CHANGE_LAST_WRITE = 0x010;
constexpr DWORD FILE_NOTIFY_CHANGE_SECURITY = 0x100;

// Opens a notice on a folder (a path with '/' or '\'; a trailing separator is allowed) for
// the changes that filter names: file names (created, deleted, renamed, moved), folder names,
// attributes, sizes, last-write times, security. With watch_subtree TRUE changes anywhere
// below the folder count too. Gives the handle, closed with FindCloseChangeNotification, or
// INVALID_HANDLE_VALUE with ERROR_PATH_NOT_FOUND for a missing folder, ERROR_DIRECTORY for a
// path that is not a folder, ERROR_ACCESS_DENIED for one that cannot be read,
// ERROR_INVALID_PARAMETER for a filter of none of these bits.
HANDLE FindFirstChangeNotificationA(LPCSTR path, BOOL watch_subtree, DWORD filter);
inline HANDLE FindFirstChangeNotification(LPCSTR path, BOOL watch_subtree, DWORD filter) {
    return FindFirstChangeNotificationA(path, watch_subtree, filter);
}

// Re-arms a notice: its signal is taken, and the next change signals it again. FALSE with
// ERROR_INVALID_HANDLE for a handle that is not a notice.
BOOL FindNextChangeNotification(HANDLE notice);

// One folder in which a notice saw changes: its path (the notice's folder as opened, with '/'
// separators and no trailing one, followed by "/" and the path below it), and whether its
// whole sub-tree counts as changed rather than its own entries only.
struct ChangedFolder {
    std::string path;
    bool whole_tree = false;
};

// An addition of the layer: FindNextChangeNotification that also gives the folders in which
// the changes it takes happened, since the notice was opened or last re-armed, each once, in
// the order of their first change. A change of a file or of an entry's name counts for the
// folder holding it; in a sub-tree notice a folder made or moved in also counts as a whole
// tree of its own (its entries came with it); the watched folder deleted or moved, events the
// system dropped, and more than 1,000 folders between two re-arms give the watched folder as a
// whole tree. Only the changes that the filter names are recorded. FALSE with ERROR_INVALID_HANDLE
// as FindNextChangeNotification.
BOOL FindNextChangeNotificationFolders(HANDLE notice, std::vector<ChangedFolder>* folders);

// Closes a notice and its watches. FALSE with ERROR_INVALID_HANDLE for a handle that is not a
// notice. (CloseHandle closes one as well.)
BOOL FindCloseChangeNotification(HANDLE notice);
