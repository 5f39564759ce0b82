// Version, user name and system folders (see system.h).
#include "platform/win/system.h"
#include "platform/rtl/clock.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

// Answers queries for version, user name, folders and tick count from the Unix host, using uname,
// the password database and the environment. The only state kept is the version set by
// SetReportedVersion; this lock guards the flag and the record together, so a reader cannot see
// one without the other.
std::mutex version_lock;
bool version_set = false;
OSVERSIONINFOA version_given;

OSVERSIONINFOA DefaultVersion() {
    OSVERSIONINFOA info{};
    info.dwMajorVersion = 5;
    info.dwMinorVersion = 1;
    info.dwBuildNumber = 2600;
    info.dwPlatformId = VER_PLATFORM_WIN32_NT;
    utsname names;
    if (uname(&names) == 0) {
        const std::string text = std::string(names.sysname) + " " + names.release;
        // The record starts zeroed and the last byte is left alone, so a long text is cut but
        // still terminated.
        std::strncpy(info.szCSDVersion, text.c_str(), sizeof info.szCSDVersion - 1);
    }
    return info;
}

// Copies text into buffer by the folder calls' rules (see system.h).
UINT GiveFolder(const std::string& text, LPSTR buffer, UINT size) {
    // "/usr/lib" has 8 characters: a size of 9 copies it and returns 8, while a size of 8 writes
    // nothing and returns the 9 needed.
    if (!buffer || text.size() + 1 > size) return static_cast<UINT>(text.size() + 1);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<UINT>(text.size());
}

} // namespace

namespace qm::win {

void SetReportedVersion(const OSVERSIONINFOA* info) {
    std::lock_guard<std::mutex> guard(version_lock);
    // Null goes back to the default version; the old record stays but is no longer read.
    version_set = info != nullptr;
    if (info) version_given = *info;
}

} // namespace qm::win

BOOL GetVersionExA(LPOSVERSIONINFOA info) {
    // The caller must fill in the size before the call; a larger one is accepted.
    if (!info || info->dwOSVersionInfoSize < sizeof(OSVERSIONINFOA)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    OSVERSIONINFOA report;
    {
        std::lock_guard<std::mutex> guard(version_lock);
        report = version_set ? version_given : DefaultVersion();
    }
    // The copy below overwrites the whole record, so the caller's own size is carried over.
    report.dwOSVersionInfoSize = info->dwOSVersionInfoSize;
    // A version given by the program may lack the closing zero.
    report.szCSDVersion[sizeof report.szCSDVersion - 1] = '\0';
    std::memcpy(info, &report, sizeof report);
    return TRUE;
}

BOOL GetUserNameA(LPSTR buffer, LPDWORD size) {
    if (!size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string name;
    char scratch[4096];
    passwd entry;
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, scratch, sizeof scratch, &found) == 0 && found)
        name = found->pw_name;
    else if (const char* user = std::getenv("USER"))
        name = user;
    if (name.empty()) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    // Both outcomes count the closing zero, unlike the folder calls: "ann" gives 4.
    if (!buffer || *size < name.size() + 1) {
        *size = static_cast<DWORD>(name.size() + 1);
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    *size = static_cast<DWORD>(name.size() + 1);
    return TRUE;
}

UINT GetWindowsDirectoryA(LPSTR buffer, UINT size) {
    std::string home;
    if (const char* value = std::getenv("HOME"); value && *value) {
        home = value;
    } else {
        char scratch[4096];
        passwd entry;
        passwd* found = nullptr;
        if (getpwuid_r(geteuid(), &entry, scratch, sizeof scratch, &found) == 0 && found)
            home = found->pw_dir;
    }
    // "/home/ann//" becomes "/home/ann", while a lone "/" is kept.
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    if (home.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return 0;
    }
    return GiveFolder(home, buffer, size);
}

UINT GetSystemDirectoryA(LPSTR buffer, UINT size) {
    return GiveFolder("/usr/lib", buffer, size);
}

DWORD GetTickCount() {
    return rtl_tick_ms();
}
