// File and folder calls with the run-time API's rules, over POSIX. Text-mode streams
// are stdio cookie streams that translate line ends between the program and the disk.
#include "platform/rtl/files.h"
#include "platform/rtl/streams.h"

#include "platform/rtl/paths.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <unordered_map>
#include <utime.h>

namespace {

void fill_stat(const struct stat& st, rtl_stat_t* out) {
    unsigned type = 0;
    if (S_ISDIR(st.st_mode)) type = RTL_S_IFDIR;
    if (S_ISREG(st.st_mode)) type = RTL_S_IFREG;
    out->mode = type | (st.st_mode & 0777);
    out->size = st.st_size;
    out->atime = st.st_atim.tv_sec;
    out->mtime = st.st_mtim.tv_sec;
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

namespace {

// Opens the descriptor of rtl_fopen; with own, as rtl_fopen_own does (the emptying of 'w'
// waits until the file has been checked, so that nothing else is ever emptied).
int open_for_stream(const char* path, int flags, bool own) {
    if (!own) return open(rtl_native_path(path).c_str(), flags, 0666);
    const bool truncate = (flags & O_TRUNC) != 0;
    int fd = open(rtl_native_path(path).c_str(),
                  (flags & ~O_TRUNC) | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0666);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        close(fd);
        errno = EPERM;
        return -1;
    }
    // Back to blocking reads and writes, which a regular file never makes wait long.
    const int status = fcntl(fd, F_GETFL);
    if ((status >= 0 && fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) ||
        (truncate && ftruncate(fd, 0) != 0)) {
        const int err = errno;
        close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

FILE* open_stream(const char* path, const char* mode, bool own) {
    int flags = 0;
    bool binary = false;
    if (!path || !parse_mode(mode, flags, binary)) {
        errno = EINVAL;
        return nullptr;
    }
    int fd = open_for_stream(path, flags, own);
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

int rtl_mkdir(const char* path) {
    if (!path) {
        errno = EINVAL;
        return -1;
    }
    if (mkdir(rtl_native_path(path).c_str(), 0777) == 0) return 0;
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

int rtl_folder_close(int folder) {
    if (folder < 0) {
        errno = EBADF;
        return -1;
    }
    return close(folder);
}
