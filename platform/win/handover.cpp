// The temporary folder, short paths and the immediate end of the process (see handover.h).
#include "platform/win/handover.h"

#include "platform/rtl/paths.h"
#include "platform/win/runtimefolder_private.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

DWORD CopyOut(const std::string& text, LPSTR buffer, DWORD size) {
    if (!buffer || text.size() + 1 > size) return static_cast<DWORD>(text.size() + 1);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
}

} // namespace

DWORD GetTempPathA(DWORD size, LPSTR buffer) {
    std::string folder = "/tmp/";
    const char* tmpdir = std::getenv("TMPDIR");
    struct stat status;
    if (tmpdir && *tmpdir && stat(tmpdir, &status) == 0 && S_ISDIR(status.st_mode)) {
        folder = tmpdir;
        if (folder.back() != '/') folder += '/';
    } else if (stat("/tmp", &status) != 0 || !S_ISDIR(status.st_mode)) {
        qm::win::SetLastErrorFromErrno(ENOENT);
        return 0;
    }
    return CopyOut(folder, buffer, size);
}

DWORD GetShortPathNameA(LPCSTR path, LPSTR buffer, DWORD size) {
    struct stat status;
    if (!path || stat(rtl_native_path(path).c_str(), &status) != 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    return CopyOut(path, buffer, size);
}

void ExitProcess(UINT exit_code) {
    std::fflush(nullptr);
    _exit(static_cast<int>(exit_code));
}

namespace qm::win {

std::string MakePrivateFolder(const std::string& prefix, std::string* reason) {
    std::string why;
    std::string made;
    const std::string base = PrivateRuntimeFolder();
    if (base.empty()) {
        why = PrivateRuntimeFolderRefusal();
    } else {
        std::string pattern = base + "/" + prefix + "-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            why = "no private folder can be made in " + base + ": " + std::strerror(errno);
        } else {
            struct stat status;
            if (lstat(pattern.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
                status.st_uid != geteuid() || (status.st_mode & 07777) != 0700)
                why = "the private folder " + pattern + " is not a folder of this user alone";
            else
                made = pattern + "/";
        }
    }
    if (reason) *reason = why;
    return made;
}

} // namespace qm::win
