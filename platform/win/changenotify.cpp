// Folder change notices over one shared inotify instance (see changenotify.h).
//
// The hub owns the inotify descriptor, the table from watch descriptors to the notices that
// subscribe to them, and the reader thread. Each notice keeps its own tree of watched folders
// (watch descriptor to parent and name), so that a path can be rebuilt for a new sub-folder
// after its parents were renamed. The kernel gives one watch descriptor per folder inode
// and instance, so two notices over one folder share a descriptor; it is removed from the
// kernel when its last subscriber lets go.
//
// Locks: the hub's lock guards the table and every notice's tree; a notice's own signal lock
// guards only its flag and descriptor and is taken last (never while waiting for another), so
// the waits of sync.h, which hold their signal lock while they ask a notice, cannot deadlock
// with the reader.
#include "platform/win/changenotify.h"

#include "platform/rtl/paths.h"
#include "platform/win/errors.h"
#include "platform/win/waitable_private.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::win {

namespace {

constexpr DWORD kKnownFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                               FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_SIZE |
                               FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SECURITY;

// Every watch asks for all that any filter may need; each notice filters for itself, since
// watches of one folder are shared between notices.
constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                     IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

class NoticeObject;

// The most changed folders a notice records between two re-arms; past it the whole tree is
// reported as changed.
constexpr std::size_t kMaxChangedFolders = 1000;

struct Hub {
    std::mutex lock;
    int fd = -1;
    std::unordered_map<int, std::vector<NoticeObject*>> subscribers;
    std::vector<NoticeObject*> notices;
};

// The hub lives as long as the process: its reader thread may still be waiting in poll
// while static objects are destroyed at exit.
Hub& TheHub() {
    static Hub* hub = new Hub;
    return *hub;
}

void ReaderLoop(Hub* hub);

// Makes the inotify instance and starts the reader the first time; under the hub's lock.
bool HubStartLocked(Hub& hub) {
    if (hub.fd >= 0) return true;
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return false;
    hub.fd = fd;
    std::thread(ReaderLoop, &hub).detach();
    return true;
}

class NoticeObject : public WaitableObject {
  public:
    NoticeObject(int event_fd, std::string root, bool subtree, DWORD filter)
        : event_fd_(event_fd), root_(std::move(root)), subtree_(subtree), filter_(filter) {}
    ~NoticeObject() override;

    int WaitDescriptor() override { return event_fd_; }
    bool IsSignalled() override {
        std::lock_guard<std::mutex> guard(signal_lock_);
        return signalled_;
    }
    // A wait does not take a notice's signal: only the re-arm does.
    bool TakeSignal() override { return IsSignalled(); }

    // Signals the notice and records the folder (a path under the root, "/" separators) whose
    // entries changed, or with whole_tree the folder and everything below it.
    void SignalFolder(const std::string& folder, bool whole_tree) {
        std::lock_guard<std::mutex> guard(signal_lock_);
        bool known = false;
        for (ChangedFolder& changed : changed_)
            if (changed.path == folder) {
                changed.whole_tree = changed.whole_tree || whole_tree;
                known = true;
                break;
            }
        if (!known && changed_.size() < kMaxChangedFolders) {
            changed_.push_back({folder, whole_tree});
        } else if (!known) {
            // Too many to tell apart: the whole tree counts as changed.
            changed_.assign(1, {root_, true});
        }
        SignalLocked();
    }
    void Signal() {
        std::lock_guard<std::mutex> guard(signal_lock_);
        SignalLocked();
    }
    // Events were lost: anything in the tree may have changed.
    void SignalOverflow() { SignalFolder(root_, true); }
    void SignalLocked() {
        if (signalled_) return;
        const std::uint64_t one = 1;
        ssize_t written;
        do {
            written = write(event_fd_, &one, sizeof one);
        } while (written < 0 && errno == EINTR);
        signalled_ = true;
    }
    // Re-arms and gives the folders recorded since the last re-arm.
    std::vector<ChangedFolder> RearmTakingFolders() {
        std::lock_guard<std::mutex> guard(signal_lock_);
        std::vector<ChangedFolder> taken;
        taken.swap(changed_);
        RearmLocked();
        return taken;
    }
    void Rearm() {
        std::lock_guard<std::mutex> guard(signal_lock_);
        changed_.clear();
        RearmLocked();
    }
    void RearmLocked() {
        if (!signalled_) return;
        std::uint64_t count;
        ssize_t got;
        do {
            got = read(event_fd_, &count, sizeof count);
        } while (got < 0 && errno == EINTR);
        signalled_ = false;
    }

    // --- under the hub's lock ------------------------------------------------------------
    // Watches the root (and its tree); false with the last error set.
    bool OpenLocked(Hub& hub);
    // Hands one event of a watch that this notice subscribes to.
    void HandleLocked(Hub& hub, const inotify_event& event);
    // Lets go of every watch.
    void CloseLocked(Hub& hub);

  private:
    struct Dir {
        int parent; // -1 for the root
        std::string name;
    };
    std::string PathOf(int wd) const;
    // Watches path as a child (name) of parent, and with the sub-tree flag every folder
    // below it. False when the first watch could not be made (errno tells why).
    bool AddTreeLocked(Hub& hub, int parent, const std::string& name, const std::string& path,
                       bool strict);
    bool SubscribeLocked(Hub& hub, int wd, int parent, const std::string& name);
    void DropTreeLocked(Hub& hub, int wd);
    void UnsubscribeLocked(Hub& hub, int wd);
    bool Wanted(const inotify_event& event, bool root) const;

    const int event_fd_;
    const std::string root_;
    const bool subtree_;
    const DWORD filter_;
    int root_wd_ = -1;
    std::unordered_map<int, Dir> dirs_;
    std::mutex signal_lock_;
    bool signalled_ = false;
    std::vector<ChangedFolder> changed_; // under signal_lock_
};

NoticeObject::~NoticeObject() {
    Hub& hub = TheHub();
    {
        std::lock_guard<std::mutex> guard(hub.lock);
        CloseLocked(hub);
        hub.notices.erase(std::remove(hub.notices.begin(), hub.notices.end(), this),
                          hub.notices.end());
    }
    close(event_fd_);
}

std::string NoticeObject::PathOf(int wd) const {
    std::vector<const std::string*> names;
    for (std::size_t steps = 0; steps <= dirs_.size(); ++steps) {
        auto it = dirs_.find(wd);
        if (it == dirs_.end()) return std::string();
        if (it->second.parent < 0) {
            std::string path = root_;
            for (auto name = names.rbegin(); name != names.rend(); ++name)
                path += "/" + **name;
            return path;
        }
        names.push_back(&it->second.name);
        wd = it->second.parent;
    }
    return std::string(); // a cycle, which a folder tree cannot hold
}

bool NoticeObject::SubscribeLocked(Hub& hub, int wd, int parent, const std::string& name) {
    if (dirs_.count(wd)) return false; // already in this tree (a bind mount looping back)
    dirs_[wd] = Dir{parent, name};
    std::vector<NoticeObject*>& subs = hub.subscribers[wd];
    if (std::find(subs.begin(), subs.end(), this) == subs.end()) subs.push_back(this);
    return true;
}

void NoticeObject::UnsubscribeLocked(Hub& hub, int wd) {
    dirs_.erase(wd);
    auto it = hub.subscribers.find(wd);
    if (it == hub.subscribers.end()) return;
    std::vector<NoticeObject*>& subs = it->second;
    subs.erase(std::remove(subs.begin(), subs.end(), this), subs.end());
    if (subs.empty()) {
        hub.subscribers.erase(it);
        inotify_rm_watch(hub.fd, wd);
    }
}

bool NoticeObject::AddTreeLocked(Hub& hub, int parent, const std::string& name,
                                 const std::string& path, bool strict) {
    // The root may be reached through a symbolic link; folders below it are not followed.
    std::uint32_t flags = kWatchMask | IN_ONLYDIR | (parent < 0 ? 0u : IN_DONT_FOLLOW);
    const int wd = inotify_add_watch(hub.fd, path.c_str(), flags);
    if (wd < 0) return false;
    if (!SubscribeLocked(hub, wd, parent, name)) return true;
    if (parent < 0) root_wd_ = wd;
    if (!subtree_) return true;
    // Sub-folders made while this runs are seen twice at most: the listing finds them and
    // their creation event finds them already watched.
    std::vector<std::pair<int, std::string>> pending{{wd, path}};
    while (!pending.empty()) {
        auto [dir_wd, dir_path] = pending.back();
        pending.pop_back();
        DIR* dir = opendir(dir_path.c_str());
        if (!dir) continue;
        while (dirent* entry = readdir(dir)) {
            const std::string child = entry->d_name;
            if (child == "." || child == "..") continue;
            const std::string child_path = dir_path + "/" + child;
            bool is_dir = entry->d_type == DT_DIR;
            if (entry->d_type == DT_UNKNOWN) {
                struct stat st;
                is_dir = lstat(child_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
            }
            if (!is_dir) continue;
            const int child_wd = inotify_add_watch(hub.fd, child_path.c_str(),
                                                   kWatchMask | IN_ONLYDIR | IN_DONT_FOLLOW);
            if (child_wd < 0) {
                if (strict && errno == ENOSPC) {
                    closedir(dir);
                    errno = ENOSPC;
                    return false;
                }
                continue; // gone meanwhile, or not readable: nothing to watch there
            }
            if (SubscribeLocked(hub, child_wd, dir_wd, child))
                pending.emplace_back(child_wd, child_path);
        }
        closedir(dir);
    }
    return true;
}

void NoticeObject::DropTreeLocked(Hub& hub, int wd) {
    std::vector<int> drop{wd};
    for (std::size_t i = 0; i < drop.size(); ++i)
        for (const auto& [child, dir] : dirs_)
            if (dir.parent == drop[i]) drop.push_back(child);
    for (int each : drop)
        UnsubscribeLocked(hub, each);
}

bool NoticeObject::OpenLocked(Hub& hub) {
    if (AddTreeLocked(hub, -1, std::string(), root_, true)) return true;
    const int err = errno;
    CloseLocked(hub);
    struct stat st;
    if (err == ENOSPC)
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    else if (err == ENOTDIR && stat(root_.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
        SetLastError(ERROR_DIRECTORY);
    else if (err == ENOENT || err == ENOTDIR)
        SetLastError(ERROR_PATH_NOT_FOUND);
    else
        SetLastErrorFromErrno(err);
    return false;
}

void NoticeObject::CloseLocked(Hub& hub) {
    std::vector<int> all;
    for (const auto& entry : dirs_)
        all.push_back(entry.first);
    for (int wd : all)
        UnsubscribeLocked(hub, wd);
    root_wd_ = -1;
}

bool NoticeObject::Wanted(const inotify_event& event, bool root) const {
    const std::uint32_t m = event.mask;
    if (m & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO))
        return filter_ &
               ((m & IN_ISDIR) ? FILE_NOTIFY_CHANGE_DIR_NAME : FILE_NOTIFY_CHANGE_FILE_NAME);
    if (m & IN_MODIFY) return filter_ & (FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE);
    if (m & IN_ATTRIB) {
        // A folder's own times change with every entry made in it; that is reported as the
        // entry's change already.
        if (event.len == 0) return false;
        return filter_ & (FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_LAST_WRITE |
                          FILE_NOTIFY_CHANGE_SECURITY);
    }
    // The watched folder itself was deleted or moved away: its owner must know.
    if (m & (IN_DELETE_SELF | IN_MOVE_SELF)) return root;
    return false;
}

void NoticeObject::HandleLocked(Hub& hub, const inotify_event& event) {
    const bool root = event.wd == root_wd_;
    if (event.mask & IN_IGNORED) {
        // The folder is gone (or its watch was removed): forget it and what lay below it.
        if (dirs_.count(event.wd)) DropTreeLocked(hub, event.wd);
        if (root) {
            root_wd_ = -1;
            SignalFolder(root_, true);
        }
        return;
    }
    // The folder whose entries changed: the watched folder of the event, before a dropped
    // tree can take its path away.
    const std::string folder = PathOf(event.wd);
    if (subtree_ && (event.mask & IN_ISDIR) && event.len > 0) {
        const std::string name = event.name;
        if (event.mask & (IN_CREATE | IN_MOVED_TO)) {
            // Watch the new folder before the change is reported, so that whatever the owner
            // does on the report (looking inside, making a file there) is seen.
            const std::string path = PathOf(event.wd);
            if (!path.empty()) AddTreeLocked(hub, event.wd, name, path + "/" + name, false);
        } else if (event.mask & (IN_MOVED_FROM | IN_DELETE)) {
            for (const auto& [wd, dir] : dirs_)
                if (dir.parent == event.wd && dir.name == name) {
                    DropTreeLocked(hub, wd);
                    break;
                }
        }
    }
    if (!Wanted(event, root)) return;
    if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
        SignalFolder(root_, true);
        return;
    }
    if (folder.empty()) {
        SignalFolder(root_, true);
        return;
    }
    SignalFolder(folder, false);
    // A folder made or moved in brings its own entries, at any depth.
    if (subtree_ && (event.mask & IN_ISDIR) && (event.mask & (IN_CREATE | IN_MOVED_TO)) &&
        event.len > 0)
        SignalFolder(folder + "/" + event.name, true);
}

void ReaderLoop(Hub* hub) {
    // Large enough for many events with names of the longest length.
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        pollfd watch{hub->fd, POLLIN, 0};
        if (poll(&watch, 1, -1) < 0) continue;
        std::lock_guard<std::mutex> guard(hub->lock);
        for (;;) {
            const ssize_t got = read(hub->fd, buffer, sizeof buffer);
            if (got <= 0) break;
            for (char* at = buffer; at < buffer + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                at += sizeof(inotify_event) + event->len;
                if (event->mask & IN_Q_OVERFLOW) {
                    for (NoticeObject* notice : hub->notices)
                        notice->SignalOverflow();
                    continue;
                }
                auto it = hub->subscribers.find(event->wd);
                if (it == hub->subscribers.end()) continue;
                // Handling may change the subscriber list (a dropped tree), so walk a copy.
                const std::vector<NoticeObject*> subs = it->second;
                for (NoticeObject* notice : subs)
                    notice->HandleLocked(*hub, *event);
            }
        }
    }
}

NoticeObject* Notice(HANDLE handle) {
    return HandleGet<NoticeObject>(handle);
}

} // namespace

} // namespace qm::win

HANDLE FindFirstChangeNotificationA(LPCSTR path, BOOL watch_subtree, DWORD filter) {
    using namespace qm::win;
    if (!path || !*path || (filter & kKnownFilter) == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::string root = rtl_native_path(path);
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    const int event_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (event_fd < 0) {
        SetLastErrorFromErrno(errno);
        return INVALID_HANDLE_VALUE;
    }
    auto notice = std::make_unique<NoticeObject>(event_fd, root, watch_subtree != FALSE, filter);
    Hub& hub = TheHub();
    bool opened = false;
    {
        std::lock_guard<std::mutex> guard(hub.lock);
        if (!HubStartLocked(hub)) {
            SetLastErrorFromErrno(errno);
        } else if (notice->OpenLocked(hub)) {
            hub.notices.push_back(notice.get());
            opened = true;
        }
    }
    if (!opened) {
        const DWORD error = GetLastError();
        notice.reset(); // its destructor takes the hub's lock
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    return HandleAdd(std::move(notice));
}

BOOL FindNextChangeNotification(HANDLE handle) {
    qm::win::NoticeObject* notice = qm::win::Notice(handle);
    if (!notice) return FALSE;
    notice->Rearm();
    return TRUE;
}

BOOL FindNextChangeNotificationFolders(HANDLE handle, std::vector<ChangedFolder>* folders) {
    qm::win::NoticeObject* notice = qm::win::Notice(handle);
    if (!notice) return FALSE;
    std::vector<ChangedFolder> taken = notice->RearmTakingFolders();
    if (folders) folders->swap(taken);
    return TRUE;
}

BOOL FindCloseChangeNotification(HANDLE handle) {
    if (!qm::win::Notice(handle)) return FALSE;
    return qm::win::HandleClose(handle) ? TRUE : FALSE;
}
