// System queries of the system layer: the operating system's version, the user's name and
// the system folders.
//
// Where the layer departs from the API, and why:
//  - GetVersionExA reports the NT family, version 5.1 build 2600, so that the program takes
//    its NT paths (the instance file lock, the current dialogs); its service-pack text
//    describes the real system ("Linux 6.1.0-18-amd64"), since the version text is shown to
//    the user in the crash report. Tests set other values with SetReportedVersion.
//  - The Windows folder is the user's home folder: the program only uses it as the place for
//    the user's own folders when the profile folder is unknown, which is what the home folder
//    is here. The system folder is where the system's shared libraries are.
#pragma once

#include "platform/win/errors.h"

constexpr DWORD VER_PLATFORM_WIN32s = 0;
constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

// The version record (148 bytes). The caller sets dwOSVersionInfoSize to its size.
struct OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
};
using LPOSVERSIONINFOA = OSVERSIONINFOA*;
static_assert(sizeof(OSVERSIONINFOA) == 148);

// Fills the record (see above). FALSE with ERROR_INSUFFICIENT_BUFFER when its size field is
// below 148; a larger record (the extended one) has its first 148 bytes filled.
BOOL GetVersionExA(LPOSVERSIONINFOA info);

// The logged-on user's name into buffer; *size holds the buffer's size and becomes the
// length with the zero byte. FALSE with ERROR_INSUFFICIENT_BUFFER and the needed size in
// *size when it does not fit.
BOOL GetUserNameA(LPSTR buffer, LPDWORD size);

// The Windows folder (the home folder, see above) into buffer of size bytes, with no
// trailing '/'. Gives its length without the zero, or, when it does not fit, the size needed
// with the zero (buffer untouched); 0 with the last error when it cannot be told.
UINT GetWindowsDirectoryA(LPSTR buffer, UINT size);

// The system folder ("/usr/lib"), by the same rules as GetWindowsDirectoryA.
UINT GetSystemDirectoryA(LPSTR buffer, UINT size);

// Milliseconds counted from an unspecified start, in 32 bits that wrap after about 49.7 days:
// compare two counts by their unsigned difference. The count is the program's one clock's
// (platform/rtl/clock.h), so a test that sets or advances that clock moves it by the same
// amount as the date and the seconds.
DWORD GetTickCount();

// The names without the "A" ending, as the program's code also writes them.
using OSVERSIONINFO = OSVERSIONINFOA;
using LPOSVERSIONINFO = LPOSVERSIONINFOA;
inline constexpr auto& GetVersionEx = GetVersionExA;
inline constexpr auto& GetUserName = GetUserNameA;
inline constexpr auto& GetWindowsDirectory = GetWindowsDirectoryA;
inline constexpr auto& GetSystemDirectory = GetSystemDirectoryA;

namespace qm::win {

// Makes GetVersionExA report the given record's version, build, platform and text (its size
// field is not used); null restores the default.
void SetReportedVersion(const OSVERSIONINFOA* info);

} // namespace qm::win
