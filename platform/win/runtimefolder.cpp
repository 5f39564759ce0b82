// The private run-time folder and object-name hashes (see runtimefolder.h).
#include "platform/win/runtimefolder.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace qm::win {

std::string PrivateRuntimeFolder() {
    const char* base = std::getenv("XDG_RUNTIME_DIR");
    std::string folder;
    if (base && *base) {
        folder = std::string(base) + "/quillmate";
    } else {
        const char* temporary = std::getenv("TMPDIR");
        folder = std::string(temporary && *temporary ? temporary : "/tmp") + "/quillmate-" +
                 std::to_string(getuid());
    }
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
    struct stat status;
    if (lstat(folder.c_str(), &status) != 0) return {};
    if (!S_ISDIR(status.st_mode) || status.st_uid != getuid() || (status.st_mode & 077)) {
        errno = EPERM;
        return {};
    }
    return folder;
}

std::string NameHash(const std::string& text) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
    return digits;
}

} // namespace qm::win
