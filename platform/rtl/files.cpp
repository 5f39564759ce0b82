// File and folder calls with the run-time API's rules, over POSIX. Text-mode streams
// are stdio cookie streams that translate line ends between the program and the disk.
#include "platform/rtl/files.h"
#include "platform/rtl/confined.h"
#include "platform/rtl/streams.h"

#include "platform/rtl/paths.h"

#include <cerrno>
#include <csignal>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>
#include <utime.h>

namespace {

void fill_stat(const struct stat& st, rtl_stat_t* out) {
    unsigned type = 0;
    if (S_ISDIR(st.st_mode)) type = RTL_S_IFDIR;
    if (S_ISREG(st.st_mode)) type = RTL_S_IFREG;
    if (S_ISLNK(st.st_mode)) type = RTL_S_IFLNK;
    out->mode = type | (st.st_mode & 0777);
    out->size = st.st_size;
    out->atime = st.st_atim.tv_sec;
    out->mtime = st.st_mtim.tv_sec;
    out->mtime_ns = st.st_mtim.tv_nsec;
    out->ctime = st.st_ctim.tv_sec;
}

// A text-mode stream: the descriptor and, while reading, a carriage return held back until
// the next byte shows whether it ends a line.
struct TextFile {
    int fd;
    FILE* stream = nullptr;
    bool held_cr = false;
};

// The descriptors under the open text-mode streams, which fileno cannot see through.
std::mutex text_files_lock;
std::unordered_map<FILE*, int> text_files;

bool write_all(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

ssize_t text_write(void* cookie, const char* data, size_t size) {
    auto* file = static_cast<TextFile*>(cookie);
    std::string out;
    out.reserve(size + size / 16 + 2);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') out += '\r';
        out += data[i];
    }
    return write_all(file->fd, out.data(), out.size()) ? static_cast<ssize_t>(size) : -1;
}

ssize_t text_read(void* cookie, char* buf, size_t size) {
    auto* file = static_cast<TextFile*>(cookie);
    size_t got = 0;
    char raw[4096];
    while (got == 0) {
        size_t want = size < sizeof raw ? size : sizeof raw;
        ssize_t n = read(file->fd, raw, want);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) {
            if (file->held_cr) {
                file->held_cr = false;
                buf[got++] = '\r';
            }
            break;
        }
        for (ssize_t i = 0; i < n; ++i) {
            char c = raw[i];
            if (file->held_cr) {
                file->held_cr = false;
                if (c != '\n') buf[got++] = '\r';
            }
            if (c == '\r')
                file->held_cr = true;
            else
                buf[got++] = c;
        }
    }
    return static_cast<ssize_t>(got);
}

int text_seek(void* cookie, off64_t* offset, int whence) {
    auto* file = static_cast<TextFile*>(cookie);
    off_t at = lseek(file->fd, static_cast<off_t>(*offset), whence);
    if (at < 0) return -1;
    file->held_cr = false;
    *offset = at;
    return 0;
}

int text_close(void* cookie) {
    auto* file = static_cast<TextFile*>(cookie);
    {
        std::lock_guard<std::mutex> hold(text_files_lock);
        text_files.erase(file->stream);
    }
    int rc = close(file->fd);
    delete file;
    return rc;
}

// The system flags and the binary choice of a mode text of the API; false when the mode is
// not one the run-time API knew.
bool parse_mode(const char* mode, int& flags, bool& binary) {
    if (!mode) return false;
    bool plus = false;
    binary = false;
    bool chosen = false;
    for (const char* p = mode + 1; *p; ++p) {
        switch (*p) {
        case '+':
            plus = true;
            break;
        case 'b':
        case 't':
            if (!chosen) binary = *p == 'b';
            chosen = true;
            break;
        case 'c':
        case 'n':
        case 'N':
        case 'S':
        case 'R':
        case 'T':
        case 'D':
            break;
        default:
            return false;
        }
    }
    int access = plus ? O_RDWR : mode[0] == 'r' ? O_RDONLY : O_WRONLY;
    switch (mode[0]) {
    case 'r':
        flags = access;
        break;
    case 'w':
        flags = access | O_CREAT | O_TRUNC;
        break;
    case 'a':
        flags = access | O_CREAT | O_APPEND;
        break;
    default:
        return false;
    }
    flags |= O_CLOEXEC;
    return true;
}

} // namespace

int rtl_stat(const char* path, rtl_stat_t* out) {
    struct stat st;
    if (!path || !out) {
        errno = EINVAL;
        return -1;
    }
    if (stat(rtl_native_path(path).c_str(), &st) != 0) return -1;
    fill_stat(st, out);
    return 0;
}

int rtl_fstat(int fd, rtl_stat_t* out) {
    struct stat st;
    if (!out) {
        errno = EINVAL;
        return -1;
    }
    if (fstat(fd, &st) != 0) return -1;
    fill_stat(st, out);
    return 0;
}

int rtl_file_open_for_writing(const char* path) {
    if (!path) {
        errno = EINVAL;
        return -1;
    }
    const int fd =
        open(rtl_native_path(path).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    // A writer that opens the file while the lease is held breaks it, which signals the
    // holder: the signal asked for is one whose default is to be ignored, so that such a
    // moment never ends this process (the default SIGIO would).
    int answer = -1;
    if (fcntl(fd, F_SETSIG, SIGURG) == 0) {
        if (fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
            fcntl(fd, F_SETLEASE, F_UNLCK);
            answer = 0;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            answer = 1;
        }
    }
    const int reason = errno;
    close(fd);
    if (answer < 0) errno = reason;
    return answer;
}

namespace {

// Leaves a descriptor opened without blocking as the open of a regular file: the type is
// checked on the open file itself (EPERM for anything else, or, with own, for another user's
// file), reads and writes block again and a pending emptying is done. The descriptor is closed
// on failure.
int checked_regular(int fd, bool own, bool truncate) {
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (own && st.st_uid != geteuid())) {
        close(fd);
        errno = EPERM;
        return -1;
    }
    // Back to blocking reads and writes, which a regular file never makes wait long. A file
    // that is empty already (one the open just made) is not emptied again: some file systems
    // (ext4) take an emptied file for one being replaced and write it out when it is closed.
    const int status = fcntl(fd, F_GETFL);
    if ((status >= 0 && fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) ||
        (truncate && st.st_size != 0 && ftruncate(fd, 0) != 0)) {
        const int err = errno;
        close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

// The components of path below root (both native, root without a trailing '/'); false when
// path does not lie below root or holds a "." or ".." component.
bool components_below(const std::string& root, const std::string& path,
                      std::vector<std::string>& parts) {
    if (path.size() <= root.size() || path.compare(0, root.size(), root) != 0 ||
        (path[root.size()] != '/' && root != "/"))
        return false;
    size_t start = root == "/" ? 1 : root.size() + 1;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(start, end - start);
        if (part == "." || part == "..") return false;
        if (!part.empty()) parts.push_back(std::move(part));
        start = end + 1;
    }
    return !parts.empty();
}

std::string native_root(const char* root) {
    std::string native = rtl_native_path(root);
    while (native.size() > 1 && native.back() == '/')
        native.pop_back();
    return native;
}

// Opens path below root walking from root one component at a time, each folder opened
// without following a link, the last component too; the open does not block.
int open_below(const char* root, const char* path, int flags) {
    const std::string top = native_root(root);
    std::vector<std::string> parts;
    // The chosen place itself is taken as it is.
    if (native_root(path) == top)
        return open(top.c_str(), flags | O_NONBLOCK | O_NOCTTY, rtl_creation_mode(path, false));
    if (!components_below(top, rtl_native_path(path), parts)) {
        errno = EINVAL;
        return -1;
    }
    int folder = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (size_t i = 0; folder >= 0 && i + 1 < parts.size(); ++i) {
        const int next =
            openat(folder, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int err = errno;
        close(folder);
        errno = err;
        folder = next;
    }
    if (folder < 0) {
        // A link where a folder was needed reads as a link, whatever it points at.
        if (errno == ENOTDIR) errno = ELOOP;
        return -1;
    }
    const int fd = openat(folder, parts.back().c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY,
                          rtl_creation_mode(path, false));
    const int err = errno;
    close(folder);
    errno = err;
    return fd;
}

// Opens the descriptor of rtl_fopen; with own, as rtl_fopen_own does, with a root as
// rtl_fopen_below does (the emptying of 'w' waits until the file has been checked, so that
// nothing else is ever emptied).
int open_for_stream(const char* path, int flags, bool own, const char* root) {
    const unsigned mode = rtl_creation_mode(path, false);
    if (!own && !root) return open(rtl_native_path(path).c_str(), flags, mode);
    const bool truncate = (flags & O_TRUNC) != 0;
    if (root) return checked_regular(open_below(root, path, flags & ~O_TRUNC), false, truncate);
    return checked_regular(open(rtl_native_path(path).c_str(),
                                (flags & ~O_TRUNC) | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, mode),
                           true, truncate);
}

FILE* open_stream(const char* path, const char* mode, bool own, const char* root = nullptr) {
    int flags = 0;
    bool binary = false;
    if (!path || !parse_mode(mode, flags, binary)) {
        errno = EINVAL;
        return nullptr;
    }
    int fd = open_for_stream(path, flags, own, root);
    if (fd < 0) return nullptr;
    // The stdio mode for the stream itself: the access without the letters stdio lacks.
    std::string stdio_mode(1, mode[0]);
    if (flags & O_RDWR) stdio_mode += '+';
    if (binary) {
        FILE* f = fdopen(fd, stdio_mode.c_str());
        if (!f) close(fd);
        return f;
    }
    auto* file = new TextFile{fd};
    cookie_io_functions_t io = {text_read, text_write, text_seek, text_close};
    FILE* f = fopencookie(file, stdio_mode.c_str(), io);
    if (!f) {
        close(fd);
        delete file;
        return nullptr;
    }
    file->stream = f;
    std::lock_guard<std::mutex> hold(text_files_lock);
    text_files[f] = fd;
    return f;
}

} // namespace

FILE* rtl_fopen(const char* path, const char* mode) {
    return open_stream(path, mode, false);
}

FILE* rtl_fopen_own(const char* path, const char* mode) {
    return open_stream(path, mode, true);
}

FILE* rtl_fopen_below(const char* root, const char* path, const char* mode) {
    if (!root) {
        errno = EINVAL;
        return nullptr;
    }
    return open_stream(path, mode, false, root);
}

int rtl_path_link_below(const char* root, const char* path) {
    if (!root || !path) {
        errno = EINVAL;
        return -1;
    }
    const std::string top = native_root(root);
    std::vector<std::string> parts;
    if (!components_below(top, rtl_native_path(path), parts)) {
        errno = EINVAL;
        return -1;
    }
    std::string walked = top == "/" ? "" : top;
    for (size_t i = 0; i < parts.size(); ++i) {
        walked += "/" + parts[i];
        struct stat st;
        if (lstat(walked.c_str(), &st) != 0) return 0; // the rest is not there yet
        if (S_ISLNK(st.st_mode)) return 1;
        if (i + 1 < parts.size() && !S_ISDIR(st.st_mode)) return 1;
    }
    return 0;
}

int rtl_fileno(FILE* stream) {
    if (!stream) return -1;
    {
        std::lock_guard<std::mutex> hold(text_files_lock);
        auto it = text_files.find(stream);
        if (it != text_files.end()) return it->second;
    }
    return fileno(stream);
}

int rtl_rename(const char* from, const char* to) {
    if (!from || !to) {
        errno = EINVAL;
        return -1;
    }
    std::string source = rtl_native_path(from);
    std::string target = rtl_native_path(to);
    if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno == EEXIST || errno == ENOTEMPTY) {
        errno = EACCES;
        return -1;
    }
    if (errno != EINVAL && errno != ENOSYS) return -1;
    // A file system without the no-replace rename: check first, then rename.
    struct stat st;
    if (lstat(target.c_str(), &st) == 0) {
        errno = EACCES;
        return -1;
    }
    return rename(source.c_str(), target.c_str());
}

int rtl_rename_replace(const char* from, const char* to) {
    if (!from || !to) {
        errno = EINVAL;
        return -1;
    }
    std::string target = rtl_native_path(to);
    struct stat st;
    if (stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = EACCES;
        return -1;
    }
    return rename(rtl_native_path(from).c_str(), target.c_str());
}

int rtl_unlink(const char* path) {
    if (!path) {
        errno = EINVAL;
        return -1;
    }
    if (unlink(rtl_native_path(path).c_str()) == 0) return 0;
    if (errno == EISDIR || errno == EPERM) errno = EACCES;
    return -1;
}

namespace {

std::mutex private_lock;
std::vector<std::string> private_folders; // native, without a trailing '/'

bool below(const std::string& folder, const std::string& path) {
    return path.compare(0, folder.size(), folder) == 0 &&
           (path.size() == folder.size() || path[folder.size()] == '/');
}

} // namespace

int rtl_private_folder(const char* path) {
    if (!path || !*path) {
        errno = EINVAL;
        return -1;
    }
    const std::string folder = native_root(path);
    // The parents as a plain "mkdir -p" makes them; the folder itself private.
    for (size_t at = 1; at < folder.size(); ++at)
        if (folder[at] == '/') mkdir(folder.substr(0, at).c_str(), 0777);
    int result = 0;
    if (mkdir(folder.c_str(), 0700) != 0) {
        if (errno != EEXIST) return -1;
        struct stat st;
        if (stat(folder.c_str(), &st) != 0) return -1;
        if (!S_ISDIR(st.st_mode)) {
            errno = ENOTDIR;
            return -1;
        }
        if (st.st_mode & 077) {
            if (chmod(folder.c_str(), st.st_mode & 07700) != 0) return -1;
            result = 1;
        }
    }
    std::lock_guard<std::mutex> hold(private_lock);
    for (const std::string& known : private_folders)
        if (known == folder) return result;
    private_folders.push_back(folder);
    return result;
}

int rtl_in_private_folder(const char* path) {
    if (!path) return 0;
    const std::string native = rtl_native_path(path);
    std::lock_guard<std::mutex> hold(private_lock);
    for (const std::string& folder : private_folders)
        if (below(folder, native)) return 1;
    return 0;
}

unsigned rtl_creation_mode(const char* path, bool folder) {
    const bool kept = rtl_in_private_folder(path) != 0;
    return folder ? (kept ? 0700 : 0777) : (kept ? 0600 : 0666);
}

int rtl_mkdir(const char* path) {
    if (!path) {
        errno = EINVAL;
        return -1;
    }
    if (mkdir(rtl_native_path(path).c_str(), rtl_creation_mode(path, true)) == 0) return 0;
    if (errno == EEXIST) errno = EACCES;
    return -1;
}

int rtl_rmdir(const char* path) {
    if (!path) {
        errno = EINVAL;
        return -1;
    }
    if (rmdir(rtl_native_path(path).c_str()) == 0) return 0;
    if (errno == EEXIST) errno = ENOTEMPTY;
    return -1;
}

int rtl_chdir(const char* path) {
    if (!path) {
        errno = EINVAL;
        return -1;
    }
    return chdir(rtl_native_path(path).c_str());
}

char* rtl_getcwd(char* buf, int size) {
    if (!buf || size < 1) {
        errno = EINVAL;
        return nullptr;
    }
    return getcwd(buf, static_cast<size_t>(size));
}

int rtl_chmod(const char* path, unsigned mode) {
    if (!path) {
        errno = EINVAL;
        return -1;
    }
    return chmod(rtl_native_path(path).c_str(), mode & 0777);
}

int rtl_utime(const char* path, const rtl_utimbuf* times) {
    if (!path) {
        errno = EINVAL;
        return -1;
    }
    std::string native = rtl_native_path(path);
    if (!times) return utime(native.c_str(), nullptr);
    utimbuf sys = {times->actime, times->modtime};
    return utime(native.c_str(), &sys);
}

int rtl_ftruncate(FILE* stream, long long size) {
    if (!stream || size < 0) {
        errno = EINVAL;
        return -1;
    }
    if (fflush(stream) != 0) return -1;
    return ftruncate(fileno(stream), static_cast<off_t>(size));
}

int rtl_fsync(FILE* stream) {
    if (!stream) {
        errno = EINVAL;
        return -1;
    }
    if (fflush(stream) != 0) return -1;
    return fsync(fileno(stream));
}

int rtl_fseek64(FILE* stream, long long offset, int origin) {
    if (!stream) {
        errno = EINVAL;
        return -1;
    }
    return fseeko(stream, static_cast<off_t>(offset), origin);
}

long long rtl_ftell64(FILE* stream) {
    if (!stream) {
        errno = EINVAL;
        return -1;
    }
    return static_cast<long long>(ftello(stream));
}

long long rtl_disk_free_bytes(const char* path) {
    std::string at = rtl_native_path(path);
    if (at.size() >= 2 && at[1] == ':') at.erase(0, 2);
    if (at.empty()) at = "/";
    for (;;) {
        struct statvfs vfs;
        if (statvfs(at.c_str(), &vfs) == 0)
            return static_cast<long long>(vfs.f_bavail) * static_cast<long long>(vfs.f_frsize);
        while (at.size() > 1 && at.back() == '/')
            at.pop_back();
        size_t slash = at.rfind('/');
        if (slash == std::string::npos) {
            if (at == ".") return -1;
            at = ".";
        } else {
            at = slash == 0 ? "/" : at.substr(0, slash);
        }
    }
}

int rtl_folder_open(const char* path) {
    if (!path) {
        errno = EINVAL;
        return -1;
    }
    // O_PATH: the handle only anchors lookups, so a folder that may be searched but not read
    // still opens, and nothing is read from it.
    return open(rtl_native_path(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

int rtl_folder_stat(int folder, const char* name, rtl_stat_t* out) {
    if (folder < 0) { // never the current folder's marker, which the system would take
        errno = EBADF;
        return -1;
    }
    if (!name || !*name || std::strchr(name, '/') || !out) {
        errno = EINVAL;
        return -1;
    }
    struct stat st;
    if (fstatat(folder, name, &st, 0) != 0) return -1;
    fill_stat(st, out);
    return 0;
}

int rtl_folder_lstat(int folder, const char* name, rtl_stat_t* out) {
    if (folder < 0) {
        errno = EBADF;
        return -1;
    }
    if (!name || !*name || std::strchr(name, '/') || !out) {
        errno = EINVAL;
        return -1;
    }
    struct stat st;
    if (fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return -1;
    fill_stat(st, out);
    return 0;
}

int rtl_folder_close(int folder) {
    if (folder < 0) {
        errno = EBADF;
        return -1;
    }
    return close(folder);
}
