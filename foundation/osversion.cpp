// System version, registry strings, free disk space and the user's name (see osversion.h).
#include "foundation/osversion.h"

#include "runtime/log.h"
#include "runtime/trace.h"

#include "platform/vcl/diskfree.h"
#include "platform/win/system.h"

#include <cctype>
#include <cstring>

namespace {

// Asks Windows for its version, reads and writes registry strings, and reports free disk space and
// the user's name. The version functions share ReadVersion and each query the system afresh, so
// nothing is cached. Registry reads go through GetRegistryString, which returns a raw buffer;
// GetRegistryAnsiString turns that into a string and frees it. Failures come back as 0, -1, false,
// a null pointer or an empty string, never as an exception thrown here. The constant is the
// largest value size, in bytes, that is read.
constexpr DWORD kMaxRegistryValue = 10000;

bool ReadVersion(OSVERSIONINFOA& info) {
    QM_TRACE();
    std::memset(&info, 0, sizeof info);
    // GetVersionExA uses this size to tell which structure it was given and fails without it, so
    // it is set after the memset and before the call.
    info.dwOSVersionInfoSize = sizeof info;
    return GetVersionExA(&info) != FALSE;
}

} // namespace

int Is_NT() {
    QM_TRACE();
    OSVERSIONINFOA info;
    if (!ReadVersion(info)) return 0;
    return info.dwPlatformId == VER_PLATFORM_WIN32_NT ? 1 : 0;
}

// Windows 98 reports 4.10 and passes the minor test; Windows 95 and NT 4.0 report 4.0 and give 0.
// A failed query also gives 0.
int Is_Win_98_or_Win_2000_or_later() {
    QM_TRACE();
    OSVERSIONINFOA info;
    if (!ReadVersion(info)) return 0;
    if (info.dwMajorVersion <= 3) return 0;
    if (info.dwMajorVersion >= 5) return 1;
    return info.dwMinorVersion >= 10 ? 1 : 0;
}

int Is_Win_2000_or_later() {
    QM_TRACE();
    OSVERSIONINFOA info;
    if (!ReadVersion(info)) return 0;
    return info.dwMajorVersion <= 4 ? 0 : 1;
}

// Builds "family;major.minor;build;service pack", such as "Windows NT;5.1;2600;Service Pack 2".
// The text is empty if the query fails, and the last field is empty without a service pack.
AnsiString GetSystemVersion() {
    QM_TRACE();
    OSVERSIONINFOA info;
    if (!ReadVersion(info)) return AnsiString();
    const char* family = "Windows";
    if (info.dwPlatformId == VER_PLATFORM_WIN32s)
        family = "Windows 3.1";
    else if (info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS)
        family = "Windows 95";
    else if (info.dwPlatformId == VER_PLATFORM_WIN32_NT)
        family = "Windows NT";
    // One byte more than the field, so the text is terminated even if the field is full.
    char service_pack[sizeof info.szCSDVersion + 1];
    std::memcpy(service_pack, info.szCSDVersion, sizeof info.szCSDVersion);
    service_pack[sizeof info.szCSDVersion] = 0;
    return AnsiString(family) + ";" + AnsiString(static_cast<int>(info.dwMajorVersion)) + "." +
           AnsiString(static_cast<int>(info.dwMinorVersion)) + ";" +
           AnsiString(static_cast<unsigned>(info.dwBuildNumber)) + ";" + service_pack;
}

// The caller owns the result and must release it with delete[]. Null means a null argument, a key
// or value that could not be read, or a value above the size limit.
char* GetRegistryString(HKEY root, const char* path, const char* name) {
    QM_TRACE();
    if (!path || !name) return nullptr;
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return nullptr;
    char* text = nullptr;
    DWORD size = 0;
    // The first query passes no buffer and only learns the size.
    if (RegQueryValueExA(key, name, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS &&
        size <= kMaxRegistryValue) {
        text = new char[size + 1];
        // The call overwrites this with the bytes really read. If the value has grown since the
        // first query, the call fails and the buffer is freed.
        DWORD read = size;
        if (RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &read) ==
            ERROR_SUCCESS) {
            // Registry text may be stored without a closing zero; the extra byte allocated above
            // holds this one.
            text[read] = 0;
        } else {
            delete[] text;
            text = nullptr;
        }
    }
    RegCloseKey(key);
    return text;
}

// A missing value and an empty one both give an empty string.
AnsiString GetRegistryAnsiString(HKEY root, const char* path, const char* name) {
    QM_TRACE();
    char* text = GetRegistryString(root, path, name);
    if (!text) return AnsiString();
    AnsiString result(text);
    delete[] text;
    return result;
}

AnsiString ProgramFilesDir() {
    QM_TRACE();
    AnsiString dir = GetRegistryAnsiString(
        HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir");
    // The fallback has no drive letter, so it refers to the current drive.
    if (dir.IsEmpty()) return "\\Program Files";
    return dir;
}

int FreeDiskSpaceMB(char letter) {
    QM_TRACE();
    const int lower = std::tolower(static_cast<unsigned char>(letter));
    if (lower < 'a' || lower > 'z') return -1;
    // Drives are numbered from 1: "C" and "c" both give 3.
    long long bytes = DiskFree(lower - 'a' + 1);
    // Rounds down to whole megabytes: 5000000 bytes give 4.
    return static_cast<int>(bytes / 1024 / 1024);
}

// Creates the key if it is absent and opens it otherwise, then replaces the named value. text must
// not be null, as its length is taken.
bool AddRegistryValue(HKEY root, const char* path, const char* name, const char* text) {
    QM_TRACE();
    HKEY key = nullptr;
    char key_class[] = "REG_SZ";
    if (RegCreateKeyExA(root, path, 0, key_class, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
        imsg(" Couldn't open registry - ");
        imsg("failed\n");
        return false;
    }
    // REG_SZ data includes its closing zero, so "abc" is written as 4 bytes.
    const DWORD size = static_cast<DWORD>(std::strlen(text) + 1);
    if (RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), size) !=
        ERROR_SUCCESS) {
        imsg(" Couldn't write to registry - ");
        imsg("failed\n");
        RegCloseKey(key);
        return false;
    }
    RegCloseKey(key);
    return true;
}

bool AddRegistryValue(const char* path, const char* name, const char* text) {
    QM_TRACE();
    return AddRegistryValue(HKEY_LOCAL_MACHINE, path, name, text);
}

AnsiString GetCurrentWindowsUser() {
    QM_TRACE();
    char buffer[1000];
    // One less than the buffer, so the zero stored at index 999 lies past anything the call
    // writes.
    DWORD size = 999;
    if (!GetUserNameA(buffer, &size)) return AnsiString();
    buffer[999] = 0;
    return AnsiString(buffer);
}
