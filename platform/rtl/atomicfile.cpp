// Whole-or-nothing file replacement (see atomicfile.h).
#include "platform/rtl/atomicfile.h"

#include "platform/rtl/files.h"
#include "platform/rtl/confined.h"

#include "platform/rtl/paths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kTemporaryTag = ".new-";
constexpr std::size_t kTemporaryRandom = 6; // the XXXXXX of mkostemp

std::string ParentOf(const std::string& path) {
    std::size_t end = path.size();
    while (end > 1 && path[end - 1] == '/')
        --end;
    std::size_t slash = end ? path.rfind('/', end - 1) : std::string::npos;
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    std::size_t end = path.size();
    while (end > 1 && path[end - 1] == '/')
        --end;
    std::size_t slash = end ? path.rfind('/', end - 1) : std::string::npos;
    std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(start, end - start);
}

// The process's umask, read without changing it (umask() itself would race with other
// threads creating files).
mode_t ProcessUmask() {
    FILE* status = std::fopen("/proc/self/status", "re");
    mode_t mask = 022;
    if (!status) return mask;
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, "Umask:", 6) == 0) {
            mask = static_cast<mode_t>(std::strtoul(line + 6, nullptr, 8));
            break;
        }
    }
    std::fclose(status);
    return mask;
}

// Removes the temporary files that earlier, interrupted saves of name left in the folder:
// only those nobody holds locked (a save in progress holds its own), only regular files of
// this user.
void RemoveLeftovers(const std::string& folder, const std::string& name) {
    const std::string prefix = "." + name + kTemporaryTag;
    int dir_fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0) return;
    DIR* dir = fdopendir(dir_fd);
    if (!dir) {
        close(dir_fd);
        return;
    }
    while (dirent* entry = readdir(dir)) {
        const std::string found = entry->d_name;
        if (found.size() != prefix.size() + kTemporaryRandom ||
            found.compare(0, prefix.size(), prefix) != 0)
            continue;
        int fd = openat(dir_fd, found.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat status;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &status) == 0 &&
            S_ISREG(status.st_mode) && status.st_uid == geteuid()) {
            // Still the same file under that name (not replaced while we looked).
            struct stat named;
            if (fstatat(dir_fd, found.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                named.st_dev == status.st_dev && named.st_ino == status.st_ino)
                unlinkat(dir_fd, found.c_str(), 0);
        }
        close(fd);
    }
    closedir(dir);
}

// Makes and locks a new temporary file for target; gives its descriptor and path, or -1.
int MakeTemporary(const std::string& folder, const std::string& name, std::string& path) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = folder + "/." + name + kTemporaryTag + std::string(kTemporaryRandom, 'X');
        int fd = mkostemp(path.data(), O_CLOEXEC);
        if (fd < 0) return -1;
        // Between mkostemp and the lock another save's clean-up may have taken the new file
        // for a leftover and removed it: then make another.
        struct stat mine, named;
        if (flock(fd, LOCK_EX) == 0 && fstat(fd, &mine) == 0 && lstat(path.c_str(), &named) == 0 &&
            mine.st_dev == named.st_dev && mine.st_ino == named.st_ino)
            return fd;
        close(fd);
    }
    errno = EAGAIN;
    return -1;
}

int RenameNoReplace(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    // No no-replace rename on this file system: a link refuses an existing target as well.
    if (link(from.c_str(), to.c_str()) != 0) return -1;
    unlink(from.c_str());
    return 0;
}

void SyncFolder(const std::string& folder) {
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// A write-only text stream over a descriptor: each LF goes out as CR LF.
ssize_t TextWrite(void* cookie, const char* data, size_t size) {
    const int fd = *static_cast<int*>(cookie);
    std::string out;
    out.reserve(size + size / 16 + 2);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') out += '\r';
        out += data[i];
    }
    return rtl_write_all(fd, out.data(), out.size()) ? static_cast<ssize_t>(size) : -1;
}

int TextClose(void* cookie) {
    int* fd = static_cast<int*>(cookie);
    int result = close(*fd);
    delete fd;
    return result;
}

} // namespace

int rtl_atomic_begin(const char* target, const std::function<bool(int fd)>& fill, bool replace,
                     int new_mode, std::unique_ptr<RtlAtomicFile>& out) {
    out.reset();
    if (!target || !*target) return EINVAL;
    std::unique_ptr<RtlAtomicFile> file(new RtlAtomicFile);
    file->target_ = target;
    file->native_ = rtl_native_path(target);
    file->replace_ = replace;
    const std::string& native = file->native_;
    const std::string folder = ParentOf(native);
    const std::string name = NameOf(native);
    if (name.empty() || name == "." || name == "..") return EINVAL;

    struct stat old_status;
    const bool exists = stat(native.c_str(), &old_status) == 0;
    if (exists && S_ISDIR(old_status.st_mode)) return EISDIR;
    if (exists && !S_ISREG(old_status.st_mode)) {
        // A device or pipe cannot be replaced by a file: it is written as it is.
        int fd = open(native.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) return errno;
        errno = 0;
        int err = fill(fd) ? 0 : (errno ? errno : EIO);
        if (close(fd) != 0 && !err) err = errno;
        if (!err) out = std::move(file);
        return err;
    }

    RemoveLeftovers(folder, name);
    std::string temporary;
    int fd = MakeTemporary(folder, name, temporary);
    if (fd < 0) return errno;

    int err = 0;
    mode_t mode;
    if (exists)
        mode = old_status.st_mode & 07777;
    else if (new_mode >= 0)
        mode = static_cast<mode_t>(new_mode) & 07777;
    else
        mode = rtl_creation_mode(native.c_str(), false) & ~ProcessUmask();
    // The program's private data stays its user's alone, also a file older than that rule.
    if (rtl_in_private_folder(native.c_str())) mode &= 07700;
    if (fchmod(fd, mode) != 0) err = errno;
    errno = 0;
    if (!err && !fill(fd)) err = errno ? errno : EIO;
    if (err) {
        unlink(temporary.c_str());
        close(fd);
        return err;
    }
    file->temporary_ = temporary;
    file->fd_ = fd;
    out = std::move(file);
    return 0;
}

int rtl_atomic_finish(RtlAtomicFile& file, bool flush) {
    if (file.fd_ < 0) return 0;
    int err = flush && fsync(file.fd_) != 0 ? errno : 0;
    if (!err) {
        int moved = file.replace_ ? rename(file.temporary_.c_str(), file.native_.c_str())
                                  : RenameNoReplace(file.temporary_, file.native_);
        if (moved != 0) err = errno;
    }
    if (err) unlink(file.temporary_.c_str());
    // Closed only now: the lock tells other saves' clean-up that the file is in use.
    if (close(file.fd_) != 0 && !err) err = errno;
    file.fd_ = -1;
    if (!err && flush) SyncFolder(ParentOf(file.native_));
    return err;
}

int rtl_atomic_fill(RtlAtomicFile& file, const std::function<bool(int fd)>& fill) {
    if (file.fd_ < 0) return 0;
    errno = 0;
    return fill(file.fd_) ? 0 : (errno ? errno : EIO);
}

int rtl_reserve_space(int fd, std::size_t size) {
    if (size == 0) return 0;
    if (fallocate(fd, 0, 0, static_cast<off_t>(size)) == 0) return 0;
    // No room ahead on this file system (or no such call): the writes will tell.
    if (errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL) return 0;
    return errno;
}

RtlAtomicFile::~RtlAtomicFile() {
    if (fd_ < 0) return;
    unlink(temporary_.c_str());
    close(fd_);
}

int rtl_write_atomically(const char* target, const std::function<bool(int fd)>& fill, bool replace,
                         int new_mode, bool flush) {
    std::unique_ptr<RtlAtomicFile> file;
    const int err = rtl_atomic_begin(target, fill, replace, new_mode, file);
    return err ? err : rtl_atomic_finish(*file, flush);
}

int rtl_flush_file_system(const char* path) {
    const std::string native = rtl_native_path(path);
    const int fd = open(native.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int err = syncfs(fd) == 0 ? 0 : errno;
    close(fd);
    return err;
}

int rtl_save_stream(const char* path, const char* mode,
                    const std::function<bool(FILE* out)>& fill) {
    if (!mode || (std::strcmp(mode, "wb") != 0 && std::strcmp(mode, "w") != 0)) return EINVAL;
    const bool text = mode[1] != 'b';
    return rtl_write_atomically(
        path,
        [&](int fd) {
            int copy = dup(fd);
            if (copy < 0) return false;
            FILE* out = nullptr;
            if (text) {
                int* cookie = new int(copy);
                out = fopencookie(cookie, "w",
                                  cookie_io_functions_t{nullptr, TextWrite, nullptr, TextClose});
                if (!out) delete cookie;
            } else {
                out = fdopen(copy, "w");
            }
            if (!out) {
                int err = errno;
                close(copy);
                errno = err;
                return false;
            }
            errno = 0;
            bool written = fill(out);
            int err = errno;
            written = std::fflush(out) == 0 && !std::ferror(out) && written;
            if (!written && !err) err = errno;
            bool closed = std::fclose(out) == 0;
            if (written && !closed) err = errno;
            errno = err ? err : EIO;
            return written && closed;
        },
        true);
}

int rtl_save_bytes(const char* path, const char* mode, const char* data, std::size_t size) {
    return rtl_save_stream(path, mode, [&](FILE* out) {
        return size == 0 || std::fwrite(data, 1, size, out) == size;
    });
}

bool rtl_write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}
