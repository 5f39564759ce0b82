// Deleting into the freedesktop.org home trash (see trash.h).
#include "platform/win/trash.h"
#include "platform/rtl/asciitext.h"

#include "platform/rtl/paths.h"
#include "platform/win/errors.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string& TrashPath() {
    static std::string path;
    return path;
}

// The path made absolute, its folder resolved through the file system (links and "..", as
// the system itself walks the path) and its last name kept as given, so that the item moved
// is the one the system names (a link as the last name is the link itself). Empty when the
// folder cannot be resolved or the last name is "." or "..".
std::string Absolute(const std::string& path) {
    std::string full = path;
    while (full.size() > 1 && full.back() == '/')
        full.pop_back();
    if (full.empty()) return std::string();
    size_t slash = full.rfind('/');
    const std::string name = slash == std::string::npos ? full : full.substr(slash + 1);
    const std::string folder =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : full.substr(0, slash));
    if (name.empty() || name == "." || name == "..") return std::string();
    char* resolved = realpath(folder.c_str(), nullptr);
    if (!resolved) return std::string();
    std::string out = resolved;
    std::free(resolved);
    return (out == "/" ? "" : out) + "/" + name;
}

// The path percent-encoded as the trash info's Path= wants it: every byte outside the
// unreserved characters and '/' as %XX.
std::string Encode(const std::string& path) {
    return percent_encode(path, "/-_.~");
}

// The trash name for the n-th try: the name itself, then "base.n.ext" ("base.n" without an
// extension, and for a name that starts with its only '.').
std::string Candidate(const std::string& name, int n) {
    if (n == 1) return name;
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return name + "." + std::to_string(n);
    return name.substr(0, dot) + "." + std::to_string(n) + name.substr(dot);
}

bool MakeFolder(const std::string& path) {
    return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

// Moves one item to the trash; 0 or the error.
DWORD TrashOne(const std::string& given) {
    const std::string path = Absolute(rtl_native_path(given.c_str()));
    if (path.empty() || path == "/") {
        struct stat any;
        const std::string native = rtl_native_path(given.c_str());
        return lstat(native.c_str(), &any) != 0 ? qm::win::ErrorFromErrno(errno)
                                                : ERROR_ACCESS_DENIED;
    }
    struct stat item;
    if (lstat(path.c_str(), &item) != 0) return qm::win::ErrorFromErrno(errno);

    const std::string trash = TrashFolder();
    size_t cut = trash.rfind('/');
    if (cut != std::string::npos && cut > 0) {
        std::string parent = trash.substr(0, cut);
        for (size_t i = 1; i <= parent.size(); ++i)
            if (i == parent.size() || parent[i] == '/') MakeFolder(parent.substr(0, i));
    }
    if (!MakeFolder(trash) || !MakeFolder(trash + "/files") || !MakeFolder(trash + "/info"))
        return qm::win::ErrorFromErrno(errno);

    const std::string name = path.substr(path.rfind('/') + 1);
    char date[32];
    std::time_t now = std::time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    const std::string info_text =
        "[Trash Info]\nPath=" + Encode(path) + "\nDeletionDate=" + date + "\n";

    for (int n = 1; n < 10000; ++n) {
        const std::string trash_name = Candidate(name, n);
        const std::string info = trash + "/info/" + trash_name + ".trashinfo";
        const std::string target = trash + "/files/" + trash_name;
        // The info file is made first and exclusively: it reserves the name.
        int fd = open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return qm::win::ErrorFromErrno(errno);
        }
        bool written =
            write(fd, info_text.data(), info_text.size()) == static_cast<ssize_t>(info_text.size());
        written = close(fd) == 0 && written;
        struct stat existing;
        if (written && lstat(target.c_str(), &existing) == 0) {
            unlink(info.c_str());
            continue;
        }
        if (!written) {
            unlink(info.c_str());
            return ERROR_WRITE_FAULT;
        }
        if (rename(path.c_str(), target.c_str()) != 0) {
            int err = errno;
            unlink(info.c_str());
            return err == EXDEV ? ERROR_NOT_SAME_DEVICE : qm::win::ErrorFromErrno(err);
        }
        return ERROR_SUCCESS;
    }
    return ERROR_FILE_EXISTS;
}

} // namespace

const char* TrashFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/') {
        TrashPath() = std::string(data) + "/Trash";
    } else {
        const char* home = std::getenv("HOME");
        TrashPath() = std::string(home ? home : "") + "/.local/share/Trash";
    }
    return TrashPath().c_str();
}

int SHFileOperationA(LPSHFILEOPSTRUCTA operation) {
    if (!operation || !operation->pFrom) return ERROR_INVALID_PARAMETER;
    operation->fAnyOperationsAborted = FALSE;
    if (operation->wFunc != FO_DELETE || !(operation->fFlags & FOF_ALLOWUNDO))
        return ERROR_NOT_SUPPORTED;
    DWORD first_error = ERROR_SUCCESS;
    for (const char* item = operation->pFrom; *item; item += std::strlen(item) + 1) {
        DWORD error = TrashOne(item);
        if (error != ERROR_SUCCESS && first_error == ERROR_SUCCESS) first_error = error;
    }
    if (first_error != ERROR_SUCCESS) operation->fAnyOperationsAborted = TRUE;
    return static_cast<int>(first_error);
}
