// Named mutexes as flock'ed lock files (see mutex.h).
#include "platform/win/mutex.h"

#include "platform/win/errors.h"
#include "platform/win/handle_private.h"
#include "platform/win/runtimefolder_private.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Turns a mutex name into a lock file and lets a non-blocking flock decide who holds it.
// CreateMutexA gets the path from MutexLockPath, opens and checks the file, tries the lock and
// wraps the outcome in a MutexObject, whose descriptor keeps the lock until the object is
// destroyed. ReleaseMutex changes only the ownership flag, so the name stays held. Failures on the
// named path leave a sentence in a per-thread string that MutexFailureReason returns.
class MutexObject : public qm::win::HandleObject {
  public:
    MutexObject(int descriptor, bool holds_name, bool owns)
        : fd(descriptor), holds(holds_name), owned(owns) {}
    ~MutexObject() override {
        if (fd >= 0) close(fd);
    }
    const int fd; // the lock file, -1 for an unnamed mutex
    const bool holds;
    bool owned;
};

} // namespace

namespace qm::win {

namespace {
thread_local std::string failure_reason;
}

std::string MutexFailureReason() {
    return failure_reason;
}

std::string MutexLockPath(const char* name) {
    std::string folder = PrivateRuntimeFolder();
    if (folder.empty()) return {};
    return folder + "/mutex-" + NameHash(name) + ".lock";
}

} // namespace qm::win

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initial_owner, LPCSTR name) {
    if (!name || !*name) {
        SetLastError(ERROR_SUCCESS);
        return qm::win::HandleAdd(std::make_unique<MutexObject>(-1, true, initial_owner));
    }
    const std::string path = qm::win::MutexLockPath(name);
    if (path.empty()) {
        qm::win::failure_reason = qm::win::PrivateRuntimeFolderRefusal();
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    // O_CLOEXEC keeps a program started from this process from inheriting the descriptor, which
    // would hold the lock on after the handle is closed. O_NOFOLLOW makes a link fail with ELOOP,
    // reported below.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
        // Saved at once, because building the message may change errno.
        const int err = errno;
        qm::win::failure_reason = "the lock file " + path + " cannot be opened: " +
                                  (err == ELOOP ? std::string("it is a link") : std::strerror(err));
        qm::win::SetLastErrorFromErrno(err);
        return nullptr;
    }
    // A lock file that someone else put there is not ours to trust: he could hold it for ever.
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != geteuid()) {
        close(fd);
        qm::win::failure_reason =
            "the lock file " + path + " is not a file of this user; remove it to go on";
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    int locked;
    do {
        // The lock belongs to this open of the file, not to the process, so a second CreateMutexA
        // here conflicts just as another process would.
        locked = flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0 && errno != EWOULDBLOCK) {
        const int err = errno;
        close(fd);
        qm::win::failure_reason =
            "the lock file " + path + " cannot be locked: " + std::strerror(err);
        qm::win::SetLastErrorFromErrno(err);
        return nullptr;
    }
    qm::win::failure_reason.clear();
    const bool holds = locked == 0;
    // A busy lock still yields a handle: with initial_owner TRUE, the second caller gets fd -1,
    // holds false and owned false, and the destructor has nothing to close.
    if (!holds) {
        close(fd);
        fd = -1;
    }
    HANDLE handle =
        qm::win::HandleAdd(std::make_unique<MutexObject>(fd, holds, holds && initial_owner));
    // Set after HandleAdd, so that this is the value the caller reads.
    SetLastError(holds ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS);
    return handle;
}

BOOL ReleaseMutex(HANDLE mutex) {
    MutexObject* object = qm::win::HandleGet<MutexObject>(mutex);
    if (!object) return FALSE;
    if (!object->owned) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    object->owned = false;
    return TRUE;
}
