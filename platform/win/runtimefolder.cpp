// The private run-time folder, the checks of private folders and object-name hashes (see
// runtimefolder_private.h).
#include "platform/win/runtimefolder_private.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::win {

namespace {

// Guards last_refusal, which any thread that asks for the folder may write while another reads it.
std::mutex refusal_lock;
std::string last_refusal;

void SetRefusal(const std::string& reason) {
    std::lock_guard<std::mutex> hold(refusal_lock);
    last_refusal = reason;
}

// An empty HOME counts as unset; the user database is asked next. getpwuid_r also returns 0 when
// the user has no entry, so found is tested too. Empty text means neither source gave a home.
std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home && *home) return home;
    struct passwd entry, *found = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return {};
}

// Makes every missing level of folder (mode 0700); existing levels are left as they are.
void MakeLevels(const std::string& folder) {
    // Starts at 1 to skip the leading slash: "/home/u/.cache" makes "/home", "/home/u", then the
    // whole path. Results of mkdir are ignored, as a level that could not be made shows up when
    // the caller checks the folder below it.
    for (std::size_t at = 1; at <= folder.size(); ++at)
        if (at == folder.size() || folder[at] == '/') mkdir(folder.substr(0, at).c_str(), 0700);
}

} // namespace

// The bits in loose are those the folder may not have. On failure, reason holds a sentence that
// starts with what and the path; on success it is left untouched.
bool CheckPrivateFolder(const std::string& folder, unsigned loose, const std::string& what,
                        std::string& reason) {
    const std::string named = what + " " + folder;
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        reason = named + " cannot be made: " + std::strerror(errno);
        return false;
    }
    // Owner and mode are examined and changed through this descriptor, so a folder swapped in
    // under the same path after the open cannot pass in its place.
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // Saved first because lstat may overwrite errno.
        const int err = errno;
        struct stat status;
        if (lstat(folder.c_str(), &status) == 0 && S_ISLNK(status.st_mode))
            reason = named + " is a link, not a folder";
        else if (err == ENOTDIR)
            reason = named + " is not a folder";
        else
            reason = named + " cannot be opened: " + std::strerror(err);
        errno = EPERM;
        return false;
    }
    struct stat status;
    if (fstat(fd, &status) != 0) {
        reason = named + " cannot be examined: " + std::strerror(errno);
        close(fd);
        errno = EPERM;
        return false;
    }
    if (status.st_uid != geteuid()) {
        reason = named + " belongs to another user (user id " + std::to_string(status.st_uid) +
                 "), not to this one";
        close(fd);
        errno = EPERM;
        return false;
    }
    // With loose 077, mode 0755 has 055 in common with it and becomes 0700; a folder already at
    // 0700 is not touched.
    if ((status.st_mode & loose) != 0 && fchmod(fd, status.st_mode & 07777 & ~loose) != 0) {
        reason =
            named + " is open to other users and cannot be closed to them: " + std::strerror(errno);
        close(fd);
        errno = EPERM;
        return false;
    }
    close(fd);
    return true;
}

// XDG_RUNTIME_DIR is returned as it stands, while the fallback under the cache folder is created
// and checked here. A relative XDG_CACHE_HOME is ignored.
std::string RuntimeFolderBase() {
    const char* base = std::getenv("XDG_RUNTIME_DIR");
    if (base && *base) return base;
    const char* cache = std::getenv("XDG_CACHE_HOME");
    std::string folder;
    if (cache && cache[0] == '/') {
        folder = cache;
    } else {
        const std::string home = HomeFolder();
        if (home.empty()) {
            SetRefusal("no private run-time folder can be had: XDG_RUNTIME_DIR is not set and "
                       "this user has no home folder");
            return {};
        }
        folder = home + "/.cache";
    }
    MakeLevels(folder);
    folder += "/quillmate-runtime";
    std::string reason;
    if (!CheckPrivateFolder(folder, 077, "the run-time folder", reason)) {
        SetRefusal(reason);
        return {};
    }
    return folder;
}

// With only HOME=/home/u set, the result is "/home/u/.cache/quillmate-runtime/quillmate".
std::string PrivateRuntimeFolder() {
    const std::string base = RuntimeFolderBase();
    if (base.empty()) {
        errno = EPERM;
        return {};
    }
    const std::string folder = base + "/quillmate";
    std::string reason;
    if (!CheckPrivateFolder(folder, 077, "the private run-time folder", reason)) {
        SetRefusal(reason);
        errno = EPERM;
        return {};
    }
    // Success clears the reason an earlier failed call left behind.
    SetRefusal({});
    return folder;
}

std::string PrivateRuntimeFolderRefusal() {
    std::lock_guard<std::mutex> hold(refusal_lock);
    return last_refusal;
}

std::string NameHash(const std::string& text) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    // Unsigned bytes keep values from 0x80 up from being sign-extended into the upper bits of the
    // hash.
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
    return digits;
}

} // namespace qm::win
