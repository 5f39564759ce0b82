// Tests of the system version questions (with reported versions set through the system
// layer), the registry strings over the real per-user store, and free disk space.
#include "foundation/osversion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/win/system.h"

namespace {

// Zero-initialising the structure and copying at most one byte less than szCSDVersion holds keeps
// the service pack text terminated, however long csd is. The version set here stays in force after
// the call, so each test that uses it ends with SetReportedVersion(nullptr).
void Report(DWORD platform, DWORD major, DWORD minor, DWORD build, const char* csd) {
    OSVERSIONINFOA info{};
    info.dwPlatformId = platform;
    info.dwMajorVersion = major;
    info.dwMinorVersion = minor;
    info.dwBuildNumber = build;
    std::strncpy(info.szCSDVersion, csd, sizeof info.szCSDVersion - 1);
    qm::win::SetReportedVersion(&info);
}

TEST(OsVersion, FamilyAndVersionQuestions) {
    // The rows sit on the edges of the rules: 4.0 against 4.10 shows that the minor version
    // decides within major version 4, and 3.51 shows that a minor version above 10 counts for
    // nothing under a lower major one.
    struct Case {
        DWORD platform, major, minor;
        int nt, win98_or_2000, win2000;
    } cases[] = {
        {VER_PLATFORM_WIN32_WINDOWS, 4, 0, 0, 0, 0},  {VER_PLATFORM_WIN32_NT, 4, 0, 1, 0, 0},
        {VER_PLATFORM_WIN32_WINDOWS, 4, 10, 0, 1, 0}, {VER_PLATFORM_WIN32_WINDOWS, 4, 90, 0, 1, 0},
        {VER_PLATFORM_WIN32_NT, 5, 0, 1, 1, 1},       {VER_PLATFORM_WIN32_NT, 5, 1, 1, 1, 1},
        {VER_PLATFORM_WIN32_NT, 3, 51, 1, 0, 0},
    };
    for (const Case& c : cases) {
        Report(c.platform, c.major, c.minor, 1, "");
        EXPECT_EQ(Is_NT(), c.nt) << c.major << "." << c.minor;
        EXPECT_EQ(Is_Win_98_or_Win_2000_or_later(), c.win98_or_2000) << c.major << "." << c.minor;
        EXPECT_EQ(Is_Win_2000_or_later(), c.win2000) << c.major << "." << c.minor;
    }
    qm::win::SetReportedVersion(nullptr);
    EXPECT_EQ(Is_NT(), 1);
}

TEST(OsVersion, VersionText) {
    Report(VER_PLATFORM_WIN32_NT, 5, 1, 2600, "Service Pack 2");
    EXPECT_EQ(GetSystemVersion(), "Windows NT;5.1;2600;Service Pack 2");
    // The build number is expected whole: 0x040A08AE is 67766446, with 4 and 10 in its upper two
    // bytes and 2222 in its lower word. The empty service pack text still leaves the last
    // semicolon in place.
    Report(VER_PLATFORM_WIN32_WINDOWS, 4, 10, 0x040A08AE, "");
    EXPECT_EQ(GetSystemVersion(), "Windows 95;4.10;67766446;");
    Report(VER_PLATFORM_WIN32s, 3, 10, 0, "");
    EXPECT_EQ(GetSystemVersion(), "Windows 3.1;3.10;0;");
    // Platform id 7 matches none of the named families, so the text falls back to the bare
    // "Windows".
    Report(7, 1, 0, 0, "x");
    EXPECT_EQ(GetSystemVersion(), "Windows;1.0;0;x");
    qm::win::SetReportedVersion(nullptr);
}

const char* const kKey = "SOFTWARE\\Quillmate\\Test";

TEST(Registry, ValuesUpToTenThousandBytesAreReadAndTerminated) {
    std::string big(10000, 'x');
    // This write has to come first: it creates the key, which RegOpenKeyExA below only opens.
    ASSERT_TRUE(AddRegistryValue(HKEY_CURRENT_USER, kKey, "empty", ""));
    HKEY key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_WRITE, &key), ERROR_SUCCESS);
    // The length given leaves out the zero byte, so the stored value is exactly 10,000 bytes and
    // unterminated; the strlen check below holds only if the reader adds the terminator itself.
    RegSetValueExA(key, "big", 0, REG_SZ, reinterpret_cast<const BYTE*>(big.data()), 10000);
    big += "y";
    RegSetValueExA(key, "bigger", 0, REG_SZ, reinterpret_cast<const BYTE*>(big.data()), 10001);
    // Three bytes of a non-text type, again without a zero byte, show that the type is ignored on
    // reading.
    RegSetValueExA(key, "bare", 0, REG_BINARY, reinterpret_cast<const BYTE*>("abc"), 3);
    RegCloseKey(key);

    char* text = GetRegistryString(HKEY_CURRENT_USER, kKey, "big");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::strlen(text), 10000u);
    delete[] text;
    EXPECT_EQ(GetRegistryString(HKEY_CURRENT_USER, kKey, "bigger"), nullptr);
    EXPECT_EQ(GetRegistryAnsiString(HKEY_CURRENT_USER, kKey, "bare"), "abc");
    EXPECT_EQ(GetRegistryAnsiString(HKEY_CURRENT_USER, kKey, "empty"), "");
    EXPECT_EQ(GetRegistryString(HKEY_CURRENT_USER, kKey, "missing"), nullptr);
    EXPECT_EQ(GetRegistryString(HKEY_CURRENT_USER, "SOFTWARE\\Nowhere", "x"), nullptr);
    EXPECT_EQ(GetRegistryString(HKEY_CURRENT_USER, nullptr, "x"), nullptr);
    EXPECT_EQ(GetRegistryString(HKEY_CURRENT_USER, kKey, nullptr), nullptr);
}

TEST(Registry, AddRegistryValueWritesUnderTheMachineKey) {
    EXPECT_TRUE(AddRegistryValue("SOFTWARE\\Quillmate\\Uninstall", "DisplayName", "Quillmate"));
    EXPECT_EQ(
        GetRegistryAnsiString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quillmate\\Uninstall", "DisplayName"),
        "Quillmate");
}

TEST(Registry, ProgramFilesFolderFromTheStoreOrTheFallBack) {
    EXPECT_FALSE(ProgramFilesDir().IsEmpty());
    const char* path = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
    // An empty value must count as a missing one, so the fall-back is expected although the value
    // exists.
    ASSERT_TRUE(AddRegistryValue(path, "ProgramFilesDir", ""));
    EXPECT_EQ(ProgramFilesDir(), "\\Program Files");
    ASSERT_TRUE(AddRegistryValue(path, "ProgramFilesDir", "/opt/programs"));
    EXPECT_EQ(ProgramFilesDir(), "/opt/programs");
}

TEST(DiskSpace, LettersOfEitherCaseAgreeAndOtherCharactersGiveMinusOne) {
    const int lower = FreeDiskSpaceMB('c');
    const int upper = FreeDiskSpaceMB('C');
    EXPECT_GE(lower, 0);
    EXPECT_LE(std::abs(upper - lower), 100); // other tests write files meanwhile
    EXPECT_EQ(FreeDiskSpaceMB('1'), -1);
    // '[' directly follows 'Z' in ASCII, so a range check that reaches one character too far would
    // show here.
    EXPECT_EQ(FreeDiskSpaceMB('['), -1);
}

TEST(User, TheLoggedOnUserHasAName) {
    EXPECT_FALSE(GetCurrentWindowsUser().IsEmpty());
}

} // namespace
