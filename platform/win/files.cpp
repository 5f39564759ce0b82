// Files and handles over POSIX descriptors (see files.h).
#include "platform/win/files.h"

#include "platform/rtl/atomicfile.h"
#include "platform/rtl/confined.h"
#include "platform/rtl/files.h"
#include "platform/rtl/paths.h"
#include "platform/win/errors.h"
#include "platform/win/handle_private.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

using qm::win::SetLastErrorFromErrno;

// Owns the descriptor behind a file or folder handle. The destructor closes it, which also ends
// the byte-range locks ApplyLock took through it, so code that borrows fd must neither close it
// nor keep it longer than the handle.
class FileObject : public qm::win::HandleObject {
  public:
    explicit FileObject(int descriptor) : fd(descriptor) {}
    ~FileObject() override { close(fd); }
    const int fd;
};

// 100-ns steps from 1601-01-01 to 1970-01-01.
constexpr long long epoch_difference = 116444736000000000LL;

// Works on the text alone, without asking the file system. Closing slashes are skipped first, so
// "/a/b/" gives "/a"; a bare name such as "x" gives ".", and "/" is its own parent.
std::string ParentOf(const std::string& path) {
    std::size_t end = path.size();
    while (end > 1 && path[end - 1] == '/')
        --end;
    std::size_t slash = path.rfind('/', end - 1);
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The counterpart of ParentOf, with the same treatment of closing slashes: "/a/b/" gives "b". The
// root has no name and gives an empty string.
std::string NameOf(const std::string& path) {
    std::size_t end = path.size();
    while (end > 1 && path[end - 1] == '/')
        --end;
    std::size_t slash = path.rfind('/', end - 1);
    std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(start, end - start);
}

// The error for a path that does not exist: the API tells a missing file
// (ERROR_FILE_NOT_FOUND) from a missing folder on the way to it (ERROR_PATH_NOT_FOUND).
DWORD MissingError(const std::string& path) {
    struct stat parent;
    // Only the direct parent is examined. For "/a/b/c" the answer is ERROR_FILE_NOT_FOUND when
    // "/a/b" is a folder, and ERROR_PATH_NOT_FOUND when it is missing, is a plain file or cannot
    // be examined.
    if (stat(ParentOf(path).c_str(), &parent) == 0 && S_ISDIR(parent.st_mode))
        return ERROR_FILE_NOT_FOUND;
    return ERROR_PATH_NOT_FOUND;
}

// SetLastError for a failed call on path with errno err.
void FailOnPath(const std::string& path, int err) {
    // err comes in as a value because MissingError calls stat, which may overwrite errno.
    if (err == ENOENT)
        SetLastError(MissingError(path));
    else
        SetLastErrorFromErrno(err);
}

// Follows links, so a link to a folder counts as one. A path that cannot be examined gives false,
// and the caller meets the real error when it opens the path.
bool IsFolder(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Renames from to to without replacing anything. Where the file system cannot promise that
// (no RENAME_NOREPLACE), a file is linked and unlinked instead, which refuses an existing
// target as well. 0, or -1 with errno (EEXIST for an existing target).
int RenameNoReplace(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // Only these two codes mean that the flag or the call is not supported. Any other failure,
    // EEXIST included, is the answer itself and goes back with errno untouched.
    if (errno != EINVAL && errno != ENOSYS) return -1;
    struct stat status;
    if (lstat(from.c_str(), &status) != 0) return -1;
    if (S_ISDIR(status.st_mode)) {
        // Folders cannot be hard-linked, so for them the target is looked up before a plain
        // rename. lstat makes a dangling link count as an existing target too.
        if (lstat(to.c_str(), &status) == 0) {
            errno = EEXIST;
            return -1;
        }
        return rename(from.c_str(), to.c_str());
    }
    // link creates the new name only if it is free, so the file has both names for a moment and is
    // never without one.
    if (link(from.c_str(), to.c_str()) != 0) return -1;
    unlink(from.c_str());
    return 0;
}

// Copies the bytes, permission bits and times of the open descriptor source (status st) into
// target (see WriteFileAtomically), counting the bytes in *copied and stopping with ECANCELED
// once *stop is set (both may be null). 0, or the errno code of the failure.
int CopyInto(int source, const struct stat& st, const std::string& target, bool replace,
             const std::atomic<bool>* stop = nullptr, std::atomic<long long>* copied = nullptr,
             bool flush = true) {
    return rtl_write_atomically(
        target.c_str(),
        [&](int out) {
            char buffer[65536];
            for (;;) {
                // Checked before each block, so a cancel takes effect after at most one more read
                // and write. Relaxed order is enough because the flag guards no other data.
                if (stop && stop->load(std::memory_order_relaxed)) {
                    // A fill function that gives false must leave its reason in errno; this code
                    // travels back as CopyInto's result.
                    errno = ECANCELED;
                    return false;
                }
                // A read may give fewer bytes than the buffer holds, so only n bytes are written
                // and counted; 0 means the end of the file.
                ssize_t n = read(source, buffer, sizeof buffer);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) return false;
                if (n == 0) break;
                if (!rtl_write_all(out, buffer, static_cast<std::size_t>(n))) return false;
                if (copied) copied->fetch_add(n, std::memory_order_relaxed);
            }
            // Set after the last write, since writing would move the last-write time again, and
            // while the file still has its temporary name, so the target appears with its final
            // bits and times.
            const struct timespec times[2] = {st.st_atim, st.st_mtim};
            return fchmod(out, st.st_mode & 07777) == 0 && futimens(out, times) == 0;
        },
        replace, RTL_PLAIN_MODE, flush);
}

// CopyFileA's work; its thread's last error tells why it failed.
BOOL CopyFileWork(LPCSTR existing, LPCSTR target, BOOL fail_if_exists,
                  const std::atomic<bool>* stop, std::atomic<long long>* copied,
                  std::atomic<long long>* total, bool flush = true) {
    const std::string from = rtl_native_path(existing);
    const std::string to = rtl_native_path(target);
    // Opening a folder for reading succeeds here, so folders are refused further down by their
    // status and not by this call.
    int source = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) {
        FailOnPath(from, errno);
        return FALSE;
    }
    struct stat source_status;
    fstat(source, &source_status);
    // Stored before the refusals below, so a refused copy also reports the size of its source.
    if (total) total->store(source_status.st_size);
    struct stat target_status;
    // stat follows links, so a target that is a link to the source shows the source's own device
    // and inode and is caught by the comparison below.
    const bool target_exists = stat(to.c_str(), &target_status) == 0;
    // The order of the tests decides the code: a folder comes first, then an existing target, then
    // the same file. Copying a file onto itself with fail_if_exists therefore gives
    // ERROR_FILE_EXISTS, without it ERROR_SHARING_VIOLATION.
    DWORD refusal = ERROR_SUCCESS;
    if (S_ISDIR(source_status.st_mode) || (target_exists && S_ISDIR(target_status.st_mode)))
        refusal = ERROR_ACCESS_DENIED;
    else if (target_exists && fail_if_exists)
        refusal = ERROR_FILE_EXISTS;
    else if (target_exists && target_status.st_dev == source_status.st_dev &&
             target_status.st_ino == source_status.st_ino)
        refusal = ERROR_SHARING_VIOLATION;
    if (refusal != ERROR_SUCCESS) {
        close(source);
        SetLastError(refusal);
        return FALSE;
    }
    // The condition is passed on although it was tested above, because a target may appear in
    // between; that shows up as EEXIST below.
    const int err = CopyInto(source, source_status, to, !fail_if_exists, stop, copied, flush);
    close(source);
    if (err != 0) {
        if (err == EEXIST)
            SetLastError(ERROR_FILE_EXISTS);
        else
            FailOnPath(to, err);
        return FALSE;
    }
    return TRUE;
}

} // namespace

namespace qm::win {

int WriteFileAtomically(const std::string& target, const std::function<bool(int fd)>& fill,
                        bool replace, int new_mode) {
    return rtl_write_atomically(target.c_str(), fill, replace, new_mode);
}

// Lends the descriptor without giving up ownership: it belongs to the handle's FileObject. Callers
// here test for -1 before any system call.
int FileDescriptor(HANDLE file) {
    FileObject* object = HandleGet<FileObject>(file);
    return object ? object->fd : -1;
}

FILETIME FileTimeFromUnix(long long seconds, long nanoseconds) {
    // Nanoseconds below a full 100 are cut off: 1 second and 250 ns become 10000002 steps past the
    // epoch difference.
    const unsigned long long steps = static_cast<unsigned long long>(
        seconds * 10000000LL + nanoseconds / 100 + epoch_difference);
    return FILETIME{static_cast<DWORD>(steps & 0xFFFFFFFFu), static_cast<DWORD>(steps >> 32)};
}

long long UnixFromFileTime(const FILETIME& time, long* nanoseconds) {
    const long long steps = static_cast<long long>(
        (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
    long long since = steps - epoch_difference;
    long long seconds = since / 10000000LL;
    long long rest = since % 10000000LL;
    // Division rounds toward zero, so a time before 1970 leaves a negative rest. One step before
    // the epoch gives 0 and -1, which becomes second -1 with 999999900 ns, keeping nanoseconds
    // within 0 to 999999999 as timespec needs.
    if (rest < 0) {
        rest += 10000000LL;
        --seconds;
    }
    if (nanoseconds) *nanoseconds = static_cast<long>(rest * 100);
    return seconds;
}

} // namespace qm::win

HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD disposition,
                   DWORD flags, HANDLE) {
    const std::string native = rtl_native_path(path);
    if (native.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    if (IsFolder(native)) {
        // OPEN_ALWAYS is accepted like OPEN_EXISTING, since the folder is already there. The other
        // dispositions would create or empty something and are refused even with the flag.
        if (!(flags & FILE_FLAG_BACKUP_SEMANTICS) ||
            (disposition != OPEN_EXISTING && disposition != OPEN_ALWAYS)) {
            SetLastError(disposition == CREATE_NEW ? ERROR_FILE_EXISTS : ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
        // A folder cannot be opened for writing, so the requested access is ignored. A read-only
        // descriptor is enough for futimens in SetFileTime.
        int fd = open(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            FailOnPath(native, errno);
            return INVALID_HANDLE_VALUE;
        }
        SetLastError(ERROR_SUCCESS);
        return qm::win::HandleAdd(std::make_unique<FileObject>(fd));
    }

    // Access with neither generic bit also ends up as read-only, as POSIX has no open mode without
    // access.
    int mode = O_RDONLY;
    if ((access & GENERIC_READ) && (access & GENERIC_WRITE))
        mode = O_RDWR;
    else if (access & GENERIC_WRITE)
        mode = O_WRONLY;
    if (disposition == TRUNCATE_EXISTING && !(access & GENERIC_WRITE)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // The attribute can only take bits away: a creation mode of 0640 becomes 0440. It matters only
    // for a file created here, and the creating descriptor can still write when write access was
    // asked.
    const mode_t create_mode = (flags & FILE_ATTRIBUTE_READONLY)
                                   ? 0444 & rtl_creation_mode(native.c_str(), false)
                                   : rtl_creation_mode(native.c_str(), false);
    mode |= O_CLOEXEC;

    int fd = -1;
    bool existed = false;
    switch (disposition) {
    case CREATE_NEW:
        fd = open(native.c_str(), mode | O_CREAT | O_EXCL, create_mode);
        if (fd < 0 && errno == EEXIST) {
            SetLastError(ERROR_FILE_EXISTS);
            return INVALID_HANDLE_VALUE;
        }
        break;
    case CREATE_ALWAYS:
    case OPEN_ALWAYS:
        // Trying an exclusive creation first tells a new file from an existing one in a single
        // step; a separate check beforehand could be outdated by the time of the open. Only after
        // EEXIST is the file opened without O_CREAT.
        fd = open(native.c_str(), mode | O_CREAT | O_EXCL, create_mode);
        if (fd < 0 && errno == EEXIST) {
            existed = true;
            fd = open(native.c_str(), mode | (disposition == CREATE_ALWAYS ? O_TRUNC : 0));
        }
        break;
    case OPEN_EXISTING:
        fd = open(native.c_str(), mode);
        break;
    case TRUNCATE_EXISTING:
        fd = open(native.c_str(), mode | O_TRUNC);
        break;
    }
    if (fd < 0) {
        FailOnPath(native, errno);
        return INVALID_HANDLE_VALUE;
    }
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return qm::win::HandleAdd(std::make_unique<FileObject>(fd));
}

BOOL CloseHandle(HANDLE handle) {
    return qm::win::HandleClose(handle) ? TRUE : FALSE;
}

namespace {

// Does the work of both LockFileEx and UnlockFileEx, which differ only in the lock type and in
// waiting. A new type on a range this handle already holds replaces the old one, so a shared lock
// can become exclusive.
BOOL ApplyLock(HANDLE file, short type, bool wait, DWORD length_low, DWORD length_high,
               LPOVERLAPPED overlapped) {
    const int fd = qm::win::FileDescriptor(file);
    if (fd < 0) return FALSE;
    const unsigned long long length =
        (static_cast<unsigned long long>(length_high) << 32) | length_low;
    // fcntl reads length 0 as "to the end of the file, however far it grows", which is not an
    // empty range, so it is refused before the call.
    if (!overlapped || length == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The zero initialisation matters: open-file-description locks require l_pid to be 0.
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    // The two halves form one 64-bit offset: OffsetHigh 1 with Offset 5 is byte 4294967301.
    range.l_start = static_cast<off_t>(
        (static_cast<unsigned long long>(overlapped->OffsetHigh) << 32) | overlapped->Offset);
    range.l_len = static_cast<off_t>(length);
    int result;
    // A signal can interrupt a waiting lock request, which is then issued again.
    do {
        result = fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &range);
    } while (result != 0 && errno == EINTR);
    if (result == 0) return TRUE;
    if (errno == EAGAIN || errno == EACCES)
        SetLastError(ERROR_LOCK_VIOLATION);
    else if (errno == EBADF)
        SetLastError(ERROR_ACCESS_DENIED);
    else
        SetLastErrorFromErrno(errno);
    return FALSE;
}

} // namespace

BOOL LockFileEx(HANDLE file, DWORD flags, DWORD, DWORD length_low, DWORD length_high,
                LPOVERLAPPED overlapped) {
    const short type = (flags & LOCKFILE_EXCLUSIVE_LOCK) ? F_WRLCK : F_RDLCK;
    return ApplyLock(file, type, !(flags & LOCKFILE_FAIL_IMMEDIATELY), length_low, length_high,
                     overlapped);
}

BOOL UnlockFileEx(HANDLE file, DWORD, DWORD length_low, DWORD length_high,
                  LPOVERLAPPED overlapped) {
    // Unlocking does not wait for other holders, and fcntl also accepts a range on which this
    // handle holds no lock.
    return ApplyLock(file, F_UNLCK, false, length_low, length_high, overlapped);
}

BOOL SetFileTime(HANDLE file, const FILETIME*, const FILETIME* last_access,
                 const FILETIME* last_write) {
    const int fd = qm::win::FileDescriptor(file);
    if (fd < 0) return FALSE;
    struct timespec times[2];
    // The order is fixed by futimens: last access first, then last write.
    const FILETIME* given[2] = {last_access, last_write};
    for (int i = 0; i < 2; ++i) {
        if (given[i]) {
            long nanoseconds = 0;
            times[i].tv_sec =
                static_cast<time_t>(qm::win::UnixFromFileTime(*given[i], &nanoseconds));
            times[i].tv_nsec = nanoseconds;
        } else {
            times[i].tv_sec = 0;
            // UTIME_OMIT leaves that time alone, whatever tv_sec holds. With both times null the
            // call succeeds and changes neither.
            times[i].tv_nsec = UTIME_OMIT;
        }
    }
    if (futimens(fd, times) != 0) {
        SetLastErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}

BOOL CopyFileA(LPCSTR existing, LPCSTR target, BOOL fail_if_exists) {
    return CopyFileWork(existing, target, fail_if_exists, nullptr, nullptr, nullptr);
}

namespace qm::win {

// Shared by the copying thread and the owner. The three atomics are used during the copy without
// the lock; ended, result and error are written together under the mutex and count only once ended
// is true.
struct BackgroundFileCopy::State {
    std::atomic<bool> stop{false};
    std::atomic<long long> copied{0};
    std::atomic<long long> total{-1};
    std::mutex mutex;
    std::condition_variable ended_signal;
    bool ended = false;
    BOOL result = FALSE;
    DWORD error = ERROR_IO_PENDING;
};

BackgroundFileCopy::BackgroundFileCopy(const std::string& existing, const std::string& target,
                                       bool fail_if_exists, bool flush)
    : state_(std::make_shared<State>()) {
    // The lambda holds its own copies of the paths and a share of the state, so it depends on
    // neither the caller's strings nor the object's address.
    thread_ = std::thread([state = state_, existing, target, fail_if_exists, flush] {
        const BOOL done = CopyFileWork(existing.c_str(), target.c_str(), fail_if_exists,
                                       &state->stop, &state->copied, &state->total, flush);
        // The last error belongs to a thread, so it is fetched here, on the copying thread, and
        // carried to the owner through the state.
        const DWORD error = done ? ERROR_SUCCESS : GetLastError();
        std::lock_guard<std::mutex> lock(state->mutex);
        state->result = done;
        state->error = error == ERROR_SUCCESS && !done ? ERROR_GEN_FAILURE : error;
        // A failure after Cancel is reported as aborted, whatever code it gave. A copy that
        // finished before it noticed the flag keeps its TRUE result.
        if (!done && state->stop.load()) state->error = ERROR_OPERATION_ABORTED;
        state->ended = true;
        state->ended_signal.notify_all();
    });
}

BackgroundFileCopy::~BackgroundFileCopy() {
    // Must come before the join, which would otherwise last as long as the rest of the copy.
    Cancel();
    if (thread_.joinable()) thread_.join();
}

bool BackgroundFileCopy::Wait(int milliseconds) {
    std::unique_lock<std::mutex> lock(state_->mutex);
    // A negative time counts as 0. The condition is tested before sleeping and after each wake-up,
    // so an ended copy gives true at once and a spurious wake-up does not end the wait.
    return state_->ended_signal.wait_for(lock, std::chrono::milliseconds(std::max(0, milliseconds)),
                                         [this] { return state_->ended; });
}

void BackgroundFileCopy::Cancel() {
    // Only raises the flag and returns; Wait tells when the thread has really ended.
    state_->stop.store(true);
}

BOOL BackgroundFileCopy::Result() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (!state_->ended) {
        SetLastError(ERROR_IO_PENDING);
        return FALSE;
    }
    // Sets the error on the calling thread and may be asked repeatedly. After a good copy the last
    // error is left as it was.
    if (!state_->result) SetLastError(state_->error);
    return state_->result;
}

long long BackgroundFileCopy::BytesCopied() const {
    return state_->copied.load(std::memory_order_relaxed);
}

long long BackgroundFileCopy::BytesTotal() const {
    // Stays at -1 for good when the source could not be opened.
    return state_->total.load(std::memory_order_relaxed);
}

// Same pattern as the copy's state, but without a stop flag: a flush that has started cannot be
// cancelled. err holds an errno code, 0 for success.
struct BackgroundFlush::State {
    std::mutex mutex;
    std::condition_variable ended_signal;
    bool ended = false;
    int err = 0;
};

BackgroundFlush::BackgroundFlush(const std::string& path) : state_(std::make_shared<State>()) {
    thread_ = std::thread([state = state_, path] {
        const int err = rtl_flush_file_system(path.c_str());
        std::lock_guard<std::mutex> lock(state->mutex);
        state->err = err;
        state->ended = true;
        state->ended_signal.notify_all();
    });
}

BackgroundFlush::~BackgroundFlush() {
    // Blocks until the file system is flushed, which can take long; an owner that must stay
    // responsive polls Wait before letting the object go.
    if (thread_.joinable()) thread_.join();
}

bool BackgroundFlush::Wait(int milliseconds) {
    std::unique_lock<std::mutex> lock(state_->mutex);
    return state_->ended_signal.wait_for(lock, std::chrono::milliseconds(std::max(0, milliseconds)),
                                         [this] { return state_->ended; });
}

BOOL BackgroundFlush::Result() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (!state_->ended) {
        SetLastError(ERROR_IO_PENDING);
        return FALSE;
    }
    // The errno code is translated only here, so the last error lands on the thread that asks.
    if (state_->err != 0) SetLastErrorFromErrno(state_->err);
    return state_->err == 0;
}

} // namespace qm::win

BOOL MoveFileExA(LPCSTR existing, LPCSTR target, DWORD flags) {
    const std::string from = rtl_native_path(existing);
    const std::string to = rtl_native_path(target);
    const bool replace = flags & MOVEFILE_REPLACE_EXISTING;
    struct stat source_status;
    // lstat looks at the entry itself, so a link is examined as a link, even when what it points
    // to is gone.
    if (lstat(from.c_str(), &source_status) != 0) {
        FailOnPath(from, errno);
        return FALSE;
    }
    struct stat target_status;
    if (lstat(to.c_str(), &target_status) == 0) {
        if (!replace) {
            SetLastError(ERROR_ALREADY_EXISTS);
            return FALSE;
        }
        // Needed because rename alone would let a folder replace an empty folder.
        if (S_ISDIR(target_status.st_mode) || S_ISDIR(source_status.st_mode)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
    }
    // Without replace the check above is not enough, as a target may appear after it;
    // RenameNoReplace then fails with EEXIST, which becomes ERROR_ALREADY_EXISTS below.
    int moved = replace ? rename(from.c_str(), to.c_str()) : RenameNoReplace(from, to);
    if (moved == 0) return TRUE;
    int err = errno;
    // EXDEV means that the two paths lie on different file systems, where rename cannot work.
    if (err == EXDEV && (flags & MOVEFILE_COPY_ALLOWED) && !S_ISDIR(source_status.st_mode)) {
        if (!CopyFileA(existing, target, replace ? FALSE : TRUE)) return FALSE;
        if (unlink(from.c_str()) == 0) return TRUE;
        // Saved before the copy is removed, as that unlink may change errno. The reported reason
        // is why the source could not be deleted.
        err = errno;
        unlink(to.c_str());
    }
    if (err == EEXIST)
        SetLastError(ERROR_ALREADY_EXISTS);
    else
        FailOnPath(err == ENOENT ? to : from, err);
    return FALSE;
}

BOOL MoveFileA(LPCSTR existing, LPCSTR target) {
    return MoveFileExA(existing, target, MOVEFILE_COPY_ALLOWED);
}

DWORD GetFileAttributesA(LPCSTR path) {
    const std::string native = rtl_native_path(path);
    struct stat status;
    if (native.empty() || stat(native.c_str(), &status) != 0) {
        if (native.empty())
            SetLastError(ERROR_PATH_NOT_FOUND);
        else
            FailOnPath(native, errno);
        return INVALID_FILE_ATTRIBUTES;
    }
    DWORD attributes = 0;
    if (S_ISDIR(status.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
    // Asks the system whether this user may write, so a read-only mount counts as well as the
    // permission bits, and folders are judged in the same way.
    if (access(native.c_str(), W_OK) != 0) attributes |= FILE_ATTRIBUTE_READONLY;
    const std::string name = NameOf(native);
    // "." and ".." are the folder itself and its parent, not hidden names. For "/home/.cfg/" the
    // name is ".cfg", which is hidden.
    if (name.size() > 1 && name[0] == '.' && name != "..") attributes |= FILE_ATTRIBUTE_HIDDEN;
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

BOOL GetDiskFreeSpaceExA(LPCSTR path, PULARGE_INTEGER free_to_caller, PULARGE_INTEGER total,
                         PULARGE_INTEGER total_free) {
    std::string native = rtl_native_path(path);
    // Drives do not exist here: "c:\x" is the path "/x", "c:" the root.
    const bool drive =
        native.size() >= 2 && native[1] == ':' &&
        ((native[0] >= 'a' && native[0] <= 'z') || (native[0] >= 'A' && native[0] <= 'Z'));
    if (drive) native.erase(0, 2);
    // "c:" leaves an empty text that means the root, while a path that was empty from the start
    // means the current folder.
    if (native.empty()) native.push_back(drive ? '/' : '.');
    struct statvfs volume;
    if (statvfs(native.c_str(), &volume) != 0) {
        FailOnPath(native, errno);
        return FALSE;
    }
    // f_bavail leaves out blocks reserved for privileged users, which f_bfree includes, so the
    // caller's figure can be the smaller one. The cast makes the product 64 bits wide: 1000 blocks
    // of 4096 bytes are 4096000.
    if (free_to_caller)
        free_to_caller->QuadPart = static_cast<ULONGLONG>(volume.f_bavail) * volume.f_frsize;
    if (total) total->QuadPart = static_cast<ULONGLONG>(volume.f_blocks) * volume.f_frsize;
    if (total_free) total_free->QuadPart = static_cast<ULONGLONG>(volume.f_bfree) * volume.f_frsize;
    return TRUE;
}

BOOL GetVolumePathNameA(LPCSTR path, LPSTR volume_path, DWORD length) {
    if (!path || !*path || !volume_path || length == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string native = rtl_native_path(path);
    char* resolved = realpath(native.c_str(), nullptr);
    if (!resolved) {
        FailOnPath(native, errno);
        return FALSE;
    }
    // realpath allocates its result, which is copied so that it can be freed before any of the
    // returns below.
    std::string top = resolved;
    free(resolved);
    struct stat status;
    if (stat(top.c_str(), &status) != 0) {
        FailOnPath(top, errno);
        return FALSE;
    }
    // Up while the parent lies on the same device; the resolved path holds no link, so its
    // text's parent is the folder's own.
    while (top != "/") {
        const std::string parent = ParentOf(top);
        struct stat above;
        if (stat(parent.c_str(), &above) != 0) {
            FailOnPath(parent, errno);
            return FALSE;
        }
        // With a volume mounted on "/mnt/usb", the path "/mnt/usb/a" climbs to "/mnt/usb" and
        // stops there, as "/mnt" has another device number. If no number differs, the walk ends at
        // "/".
        if (above.st_dev != status.st_dev) break;
        top = parent;
    }
    if (top != "/") top += "/";
    // The extra 1 is the zero byte: "/mnt/usb/" has 9 characters and needs a length of 10. On
    // failure the caller's buffer is left untouched.
    if (top.size() + 1 > length) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return FALSE;
    }
    std::memcpy(volume_path, top.c_str(), top.size() + 1);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}
