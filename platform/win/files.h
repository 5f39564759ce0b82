// Files and handles of the system layer: opening files and folders, byte-range locks, file
// times, copy and move, attributes and free space.
//
// Paths take '\' and '/' alike. Where the layer departs from the API, and why:
//  - Share modes are accepted and not enforced: this system has no mandatory sharing. The
//    program's exclusion between its copies rests on named mutexes (mutex.h) and LockFileEx,
//    which are enforced between processes.
//  - LockFileEx locks are the system's open-file-description locks (fcntl F_OFD_SETLK): they
//    belong to the handle, so a second handle, in this process or another, is refused, and they
//    end when the handle is closed or its process ends in any way (also when it is killed).
//  - A folder has no creation time that can be set; SetFileTime sets the last-write and
//    last-access times and accepts, but ignores, a creation time.
//  - Handles are never inherited by programs the process starts.
#pragma once

#include "platform/win/errors.h"

#include <functional>
#include <memory>
#include <string>
#include <thread>

constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;

constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD FILE_SHARE_DELETE = 0x4;

constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x02;
constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x04;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

constexpr DWORD FILE_FLAG_BACKUP_SEMANTICS = 0x02000000u;

constexpr DWORD LOCKFILE_FAIL_IMMEDIATELY = 0x1;
constexpr DWORD LOCKFILE_EXCLUSIVE_LOCK = 0x2;

constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
constexpr DWORD MOVEFILE_COPY_ALLOWED = 0x2;

// Where a byte-range lock starts (Offset, OffsetHigh); the other fields are unused here.
struct OVERLAPPED {
    ULONG_PTR Internal;
    ULONG_PTR InternalHigh;
    DWORD Offset;
    DWORD OffsetHigh;
    HANDLE hEvent;
};
using LPOVERLAPPED = OVERLAPPED*;

struct ULARGE_INTEGER {
    ULONGLONG QuadPart;
};
using PULARGE_INTEGER = ULARGE_INTEGER*;

// Opens or creates a file, or opens a folder.
//  - access: GENERIC_READ and/or GENERIC_WRITE; share: accepted, not enforced; security:
//    ignored (files are created with mode 0666 less the umask, 0444 with
//    FILE_ATTRIBUTE_READONLY).
//  - disposition: CREATE_NEW fails (ERROR_FILE_EXISTS) on an existing file; CREATE_ALWAYS
//    creates or empties it, OPEN_ALWAYS opens or creates it, and both leave
//    ERROR_ALREADY_EXISTS as the last error when it existed (ERROR_SUCCESS otherwise);
//    OPEN_EXISTING and TRUNCATE_EXISTING fail (ERROR_FILE_NOT_FOUND, or ERROR_PATH_NOT_FOUND
//    when its folder is missing) on a missing file.
//  - A folder opens only with FILE_FLAG_BACKUP_SEMANTICS and OPEN_EXISTING, whatever access is
//    asked (the handle serves SetFileTime); otherwise a folder gives ERROR_ACCESS_DENIED.
// Gives the handle, to be closed with CloseHandle, or INVALID_HANDLE_VALUE with the last
// error set.
HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                   DWORD disposition, DWORD flags, HANDLE template_file);

// Closes any handle of the layer (file, mutex, process, thread). FALSE with
// ERROR_INVALID_HANDLE for a value that is not an open handle.
BOOL CloseHandle(HANDLE handle);

// Locks bytes of an open file: from the offset in overlapped, length low + high * 2^32
// (length 0 is refused with ERROR_INVALID_PARAMETER). LOCKFILE_EXCLUSIVE_LOCK asks for an
// exclusive lock (the handle must be open for writing), else a shared one (open for reading).
// With LOCKFILE_FAIL_IMMEDIATELY a lock that another handle holds fails at once with
// ERROR_LOCK_VIOLATION; without it the call waits. The lock lasts until UnlockFileEx, until the
// handle is closed, or until the process ends.
BOOL LockFileEx(HANDLE file, DWORD flags, DWORD reserved, DWORD length_low, DWORD length_high,
                LPOVERLAPPED overlapped);

// Unlocks a range that LockFileEx locked through this handle.
BOOL UnlockFileEx(HANDLE file, DWORD reserved, DWORD length_low, DWORD length_high,
                  LPOVERLAPPED overlapped);

// Sets the times of an open file or folder; a null time is left as it is. The creation time
// is ignored (see above). TRUE, or FALSE with the last error.
BOOL SetFileTime(HANDLE file, const FILETIME* creation, const FILETIME* last_access,
                 const FILETIME* last_write);

// Copies a file's bytes, permission bits and last-write time. The copy is written beside the
// target under a temporary name and renamed over it when complete, so a failed copy leaves
// the old target whole and no partial file. With fail_if_exists an existing target fails with
// ERROR_FILE_EXISTS; a folder as source or target fails with ERROR_ACCESS_DENIED; a missing
// source with ERROR_FILE_NOT_FOUND.
BOOL CopyFileA(LPCSTR existing, LPCSTR target, BOOL fail_if_exists);

// Moves (renames) a file or folder. Never replaces an existing target, file or folder: that
// fails with ERROR_ALREADY_EXISTS (the API's rule). A file moves to another
// volume by copy and delete; a folder does not (ERROR_NOT_SAME_DEVICE).
BOOL MoveFileA(LPCSTR existing, LPCSTR target);

// MoveFileA with options: MOVEFILE_REPLACE_EXISTING replaces an existing target file (never
// a folder: ERROR_ACCESS_DENIED), atomically; MOVEFILE_COPY_ALLOWED lets a file move to
// another volume by copy and delete (without it that fails with ERROR_NOT_SAME_DEVICE).
BOOL MoveFileExA(LPCSTR existing, LPCSTR target, DWORD flags);

// The attributes of a path: FILE_ATTRIBUTE_DIRECTORY for a folder, FILE_ATTRIBUTE_READONLY
// when this user may not write it, FILE_ATTRIBUTE_HIDDEN when its name starts with '.', and
// FILE_ATTRIBUTE_NORMAL for a file with none of these. INVALID_FILE_ATTRIBUTES with the last
// error when the path cannot be examined.
DWORD GetFileAttributesA(LPCSTR path);

// Free and total bytes of the volume that holds the path (any existing path on it; a drive
// text such as "c:\" means the root). free_to_caller is what this user may use. Any of the
// three may be null. FALSE with the last error when the volume cannot be examined.
BOOL GetDiskFreeSpaceExA(LPCSTR path, PULARGE_INTEGER free_to_caller, PULARGE_INTEGER total,
                         PULARGE_INTEGER total_free);

// The folder at which the file system that holds the path is mounted (its volume's mount
// point), in "/" form with a closing "/" ("/" for the root's), as the target API gives a
// drive's root with its closing separator: the path itself when a file system is mounted on
// it, else the nearest of its folders that is the top of one (a folder whose parent lies on
// another device). Links are followed. Unlike the target API the path must exist here, since
// a folder is told from a mount point by what is on disk: an unmounted drive leaves its mount
// point as a plain folder of the file system above it, whose volume path is then that one's.
// Two mounts of one file system (a bind mount) are not told apart. FALSE with the last error
// when the path or a folder above it cannot be examined, ERROR_FILENAME_EXCED_RANGE when the
// text and its zero byte do not fit in length bytes, ERROR_INVALID_PARAMETER for a null or
// empty argument.
BOOL GetVolumePathNameA(LPCSTR path, LPSTR volume_path, DWORD length);

// The names without the "A" ending, as the program's code also writes them.
inline constexpr auto& CreateFile = CreateFileA;
inline constexpr auto& CopyFile = CopyFileA;
inline constexpr auto& MoveFile = MoveFileA;
inline constexpr auto& MoveFileEx = MoveFileExA;
inline constexpr auto& GetFileAttributes = GetFileAttributesA;
inline constexpr auto& GetDiskFreeSpaceEx = GetDiskFreeSpaceExA;
inline constexpr auto& GetVolumePathName = GetVolumePathNameA;

namespace qm::win {

// The descriptor under a file handle of CreateFileA, or -1 (ERROR_INVALID_HANDLE).
int FileDescriptor(HANDLE file);

// Writes a file whole or not at all (rtl_write_atomically of platform/rtl/atomicfile.h): fill
// writes the content into a new temporary file beside target (given its descriptor; it gives
// false, with errno set, when it fails), which is then flushed to disk and renamed into
// target's place: over an existing target with replace, else only when there is none
// (EEXIST); then the folder is flushed. The new file keeps the old target's permission bits,
// or gets new_mode (-1: 0666 less the umask) when there was none. Temporary files that
// interrupted saves left beside target are removed. Gives 0, or the errno code of the
// failure, in which case target is as it was and no temporary file is left.
int WriteFileAtomically(const std::string& target, const std::function<bool(int fd)>& fill,
                        bool replace, int new_mode = -1);

// Seconds since 1970 to a FILETIME and back (100-ns steps since 1601-01-01 UTC).
FILETIME FileTimeFromUnix(long long seconds, long nanoseconds = 0);
long long UnixFromFileTime(const FILETIME& time, long* nanoseconds = nullptr);

// CopyFileA's copy of one file on a thread of its own, so that the user-interface thread stays
// responsive while a large file is copied and flushed to disk: the caller starts it, looks at
// it between turns of its loop (Wait with a short time) and reads the result once it ended.
// The copy is CopyFileA's in every respect (the same refusals, bytes, permission bits and
// times, written beside the target and renamed into place only when complete), and stops
// between two blocks of 64 KiB when cancelled, leaving the target as it was and no partial
// file. Without flush the copy is not flushed to disk: a caller copying many files flushes
// their file system once when all are done (BackgroundFlush), before it relies on them. The
// thread touches nothing but the two files. Owned by one thread.
class BackgroundFileCopy {
  public:
    // Starts copying existing to target; fail_if_exists as CopyFileA's.
    BackgroundFileCopy(const std::string& existing, const std::string& target,
                       bool fail_if_exists, bool flush = true);
    // Cancels a copy still running and waits for its thread.
    ~BackgroundFileCopy();
    BackgroundFileCopy(const BackgroundFileCopy&) = delete;
    BackgroundFileCopy& operator=(const BackgroundFileCopy&) = delete;

    // Waits at most milliseconds (0: only looks) for the copy to end; true once it has.
    bool Wait(int milliseconds);
    // Asks the copy to stop; it then ends with ERROR_OPERATION_ABORTED unless it was done.
    void Cancel();
    // Once ended: TRUE when target holds the copy, else FALSE with the calling thread's last
    // error set to the copy's reason (CopyFileA's codes). FALSE with ERROR_IO_PENDING before.
    BOOL Result();
    // The bytes copied so far (the source's size once it ended well), and the source's size
    // (-1 until the copy has opened it).
    long long BytesCopied() const;
    long long BytesTotal() const;

  private:
    struct State;
    std::shared_ptr<State> state_;
    std::thread thread_;
};

// Flushes everything written to the file system that holds path to disk, on a thread of its
// own (what FlushFileBuffers does to a volume's handle). Owned by one thread.
class BackgroundFlush {
  public:
    explicit BackgroundFlush(const std::string& path);
    // Waits for the flush to end.
    ~BackgroundFlush();
    BackgroundFlush(const BackgroundFlush&) = delete;
    BackgroundFlush& operator=(const BackgroundFlush&) = delete;

    // Waits at most milliseconds (0: only looks) for the flush to end; true once it has.
    bool Wait(int milliseconds);
    // Once ended: TRUE when everything reached the disk, else FALSE with the calling thread's
    // last error set to the reason. FALSE with ERROR_IO_PENDING before.
    BOOL Result();

  private:
    struct State;
    std::shared_ptr<State> state_;
    std::thread thread_;
};

} // namespace qm::win
