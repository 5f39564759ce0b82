// Tests of library loading with the ".dll" name mapping, the built-in connection-state
// module, and the system queries.
#include "platform/win/connection_private.h"
#include "platform/win/library.h"
#include "platform/win/trackmouse.h"
#include "platform/win/system.h"
#include "platform/win/winsystem_testing.h"

#include <gtest/gtest.h>

#include <cstring>

#include <dlfcn.h>
#include <link.h>
#include <pwd.h>
#include <unistd.h>

using qm::win::test::TempFolder;

namespace {

// The file of a real shared library of the system (zlib, which Qt needs).
std::string SystemLibraryFile() {
    void* dl = dlopen("libz.so.1", RTLD_NOW);
    if (!dl) return {};
    link_map* map = nullptr;
    std::string path;
    if (dlinfo(dl, RTLD_DI_LINKMAP, &map) == 0 && map) path = map->l_name;
    // The path was copied into a string above, because the link map belongs to the loader and may
    // be gone once the handle is closed.
    dlclose(dl);
    return path;
}

// Loads a copy of zlib under a made-up name, so that a real function can be called through the
// module found by the mapped name.
TEST(LoadLibrary, MapsTheDllNameToTheSharedObjectInTheSameFolder) {
    const std::string real = SystemLibraryFile();
    ASSERT_FALSE(real.empty());
    TempFolder folder;
    std::filesystem::copy_file(real, folder / "libsample.so");
    // The backslash and the capitals test two steps at once: the separator is converted, and
    // "libSAMPLE.so" is missing, so the lower-case "libsample.so" is the one loaded.
    const std::string name = folder.path() + "\\SAMPLE.DLL";
    HMODULE module = LoadLibraryA(name.c_str());
    ASSERT_NE(nullptr, module) << GetLastError();
    auto version = reinterpret_cast<const char* (*)()>(GetProcAddress(module, "zlibVersion"));
    ASSERT_NE(nullptr, version);
    // Any zlib version text has a dot in it, so the check does not depend on which zlib is
    // installed.
    EXPECT_NE(nullptr, std::strchr(version(), '.'));
    EXPECT_EQ(nullptr, GetProcAddress(module, "no_such_function"));
    EXPECT_EQ(ERROR_PROC_NOT_FOUND, GetLastError());
    char file[1024];
    EXPECT_GT(GetModuleFileNameA(module, file, sizeof file), 0u);
    // Both sides are made canonical, since the temporary folder may be reached through a link.
    EXPECT_EQ(std::filesystem::canonical(folder / "libsample.so"),
              std::filesystem::canonical(file));
    EXPECT_TRUE(FreeLibrary(module));
    // The first call took the handle out of the registry, so the second finds nothing to free and
    // does not touch the deleted module.
    EXPECT_FALSE(FreeLibrary(module));
    EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
}

TEST(LoadLibrary, FailsForMissingAndDamagedLibrariesAsTheApiWould) {
    TempFolder folder;
    EXPECT_EQ(nullptr, LoadLibraryA((folder.path() + "/horolink.dll").c_str()));
    EXPECT_EQ(ERROR_MOD_NOT_FOUND, GetLastError());
    // Without a folder the search goes through the program's folder and then dlopen's own places;
    // failing in both still counts as not found.
    EXPECT_EQ(nullptr, LoadLibraryA("no-such-library-anywhere.dll"));
    EXPECT_EQ(ERROR_MOD_NOT_FOUND, GetLastError());
    // The file exists, so the search gets as far as dlopen, which rejects the text; that is what
    // turns the error into ERROR_BAD_EXE_FORMAT.
    qm::win::test::WriteText(folder / "libbroken.so", "not a library");
    EXPECT_EQ(nullptr, LoadLibraryA((folder / "broken.dll").c_str()));
    EXPECT_EQ(ERROR_BAD_EXE_FORMAT, GetLastError());
}

TEST(LoadLibrary, GivesTheBuiltInConnectionModuleByItsName) {
    HMODULE module = LoadLibraryA("wininet.dll");
    ASSERT_NE(nullptr, module);
    EXPECT_EQ(module, GetModuleHandleA("WININET.DLL"));
    using Query = BOOL (*)(LPDWORD, DWORD);
    auto query = reinterpret_cast<Query>(GetProcAddress(module, "InternetGetConnectedState"));
    ASSERT_NE(nullptr, query);
    // Starts with bits outside the three known flags, so the mask check below fails if the call
    // leaves the value unwritten.
    DWORD flags = 0xFFFF;
    const BOOL connected = query(&flags, 0);
    EXPECT_EQ(0u, flags & ~(INTERNET_CONNECTION_MODEM | INTERNET_CONNECTION_LAN |
                            INTERNET_CONNECTION_CONFIGURED));
    bool counted = false;
    // The computer's real interfaces are unknown to the test, so the expected value is worked out
    // from them at run time; it holds as long as the network stays the same between the two
    // readings.
    EXPECT_EQ(qm::win::ConnectionFlags(qm::win::CurrentInterfaces(), &counted), flags);
    EXPECT_EQ(connected != FALSE, counted);
    EXPECT_TRUE(FreeLibrary(module));
    // Holds only while no other load of "wininet.dll" is open, so each test that loads it has to
    // free it.
    EXPECT_EQ(nullptr, GetModuleHandleA("wininet.dll"));
}

TEST(LoadLibrary, GivesTheBuiltInUserModuleWithItsTrackingCall) {
    HMODULE module = LoadLibraryA("user32.DLL");
    ASSERT_NE(nullptr, module);
    EXPECT_EQ(reinterpret_cast<FARPROC>(&TrackMouseEvent),
              GetProcAddress(module, "TrackMouseEvent"));
    char path[32];
    // The length leaves out the zero: "user32.dll" has 10 characters and takes 11 of the 32 bytes.
    EXPECT_EQ(10u, GetModuleFileNameA(module, path, sizeof path));
    EXPECT_STREQ("user32.dll", path);
    // Taken away for a test, the call is not found; the module stays.
    qm::win::SetTrackMouseEventExported(false);
    EXPECT_EQ(nullptr, GetProcAddress(module, "TrackMouseEvent"));
    EXPECT_EQ(ERROR_PROC_NOT_FOUND, GetLastError());
    // The switch outlives this test, so it has to be put back for whatever runs later in the same
    // process.
    qm::win::SetTrackMouseEventExported(true);
    // Each built-in module has its own export table, so a function of "wininet" is not found
    // through "user32".
    EXPECT_EQ(nullptr, GetProcAddress(module, "InternetGetConnectedState"));
    EXPECT_TRUE(FreeLibrary(module));
}

TEST(GetModuleHandle, GivesTheProgramForNoName) {
    HMODULE program = GetModuleHandleA(nullptr);
    ASSERT_NE(nullptr, program);
    char path[4096];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    ASSERT_GT(length, 0u);
    EXPECT_EQ('/', path[0]);
    EXPECT_EQ(std::filesystem::canonical("/proc/self/exe"), std::filesystem::canonical(path));
    char small[4];
    // With 4 bytes, 3 characters and the zero are written, and the result is the buffer's size
    // instead of the path's length.
    EXPECT_EQ(4u, GetModuleFileNameA(program, small, sizeof small));
    EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
    EXPECT_EQ(3u, std::strlen(small));
}

// One row of the table: the interfaces given, then the flags and the connected state expected from
// them.
struct ConnectionCase {
    std::vector<qm::win::InterfaceState> interfaces;
    DWORD flags;
    bool connected;
};

// GoogleTest finds this by its name and parameter type and uses it to show the row when a case
// fails.
void PrintTo(const ConnectionCase& c, std::ostream* out) {
    for (const auto& state : c.interfaces)
        *out << state.name << " ";
    *out << "-> " << c.flags << (c.connected ? " connected" : " offline");
}

class Connection : public testing::TestWithParam<ConnectionCase> {};

TEST_P(Connection, CountsInterfacesThatAreUpWithAnAddressAndNamesAModemThatExists) {
    // Starts as the opposite of the expected value, so a call that never writes it fails the
    // check.
    bool connected = !GetParam().connected;
    EXPECT_EQ(GetParam().flags, qm::win::ConnectionFlags(GetParam().interfaces, &connected));
    EXPECT_EQ(GetParam().connected, connected);
}

constexpr DWORD kModem = INTERNET_CONNECTION_MODEM;
constexpr DWORD kLan = INTERNET_CONNECTION_LAN;
constexpr DWORD kConfigured = INTERNET_CONNECTION_CONFIGURED;

// The first value after a name says whether the interface is up and the last whether it has an
// address. An "eth0" that is down gives only kConfigured, while a "ppp0" that is down still gives
// kModem; "lo" adds nothing even when up.
INSTANTIATE_TEST_SUITE_P(
    Table, Connection,
    testing::Values(ConnectionCase{{}, 0, false},
                    ConnectionCase{{{"lo", true, true, true}}, 0, false},
                    ConnectionCase{{{"lo", true, true, true}, {"eth0", true, false, true}},
                                   kLan | kConfigured,
                                   true},
                    ConnectionCase{{{"eth0", false, false, true}}, kConfigured, false},
                    ConnectionCase{{{"wlan0", true, false, false}}, kConfigured, false},
                    ConnectionCase{{{"ppp0", true, false, true}}, kModem | kConfigured, true},
                    // A dial-up link that is down, or up without an address yet: offline.
                    ConnectionCase{{{"ppp0", false, false, false}}, kModem | kConfigured, false},
                    ConnectionCase{{{"wwan0", true, false, false}}, kModem | kConfigured, false},
                    // A LAN beside a modem that is offline.
                    ConnectionCase{{{"ppp0", false, false, false}, {"eth0", true, false, true}},
                                   kModem | kLan | kConfigured,
                                   true},
                    ConnectionCase{{{"wwan0", true, false, true}, {"wlp2s0", true, false, true}},
                                   kModem | kLan | kConfigured,
                                   true}));

// The interfaces given in place of the computer's own.
std::vector<qm::win::InterfaceState> given_interfaces;
// Reads the global list anew on each call, so the test can change the interfaces between two
// queries without setting the source again.
std::vector<qm::win::InterfaceState> GivenInterfaces() {
    return given_interfaces;
}

TEST(LoadLibrary, TheConnectionModuleReadsTheInterfacesGivenInPlaceOfTheComputersOwn) {
    HMODULE module = LoadLibraryA("wininet.dll");
    ASSERT_NE(nullptr, module);
    using Query = BOOL (*)(LPDWORD, DWORD);
    auto query = reinterpret_cast<Query>(GetProcAddress(module, "InternetGetConnectedState"));
    ASSERT_NE(nullptr, query);
    qm::win::SetInterfaceSource(&GivenInterfaces);
    given_interfaces = {{"lo", true, true, true}, {"ppp0", false, false, false}};
    DWORD flags = 0;
    EXPECT_FALSE(query(&flags, 0));
    EXPECT_EQ(kModem | kConfigured, flags);
    // The flags stay the same as for the link that was down; only the result of the call tells
    // that it is now connected.
    given_interfaces[1] = {"ppp0", true, false, true};
    EXPECT_TRUE(query(&flags, 0));
    EXPECT_EQ(kModem | kConfigured, flags);
    // Back to the computer's own.
    qm::win::SetInterfaceSource(nullptr);
    query(&flags, 0);
    EXPECT_EQ(qm::win::ConnectionFlags(qm::win::CurrentInterfaces()), flags);
    EXPECT_TRUE(FreeLibrary(module));
}

TEST(GetVersionEx, ReportsNtFiveOneWithTheRealSystemAndCanBeSetForTests) {
    OSVERSIONINFOA info{};
    // The call checks this size, so it must be set beforehand; the end of the test shows that a
    // size of 100 is refused.
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_TRUE(GetVersionExA(&info));
    EXPECT_EQ(VER_PLATFORM_WIN32_NT, info.dwPlatformId);
    EXPECT_EQ(5u, info.dwMajorVersion);
    EXPECT_EQ(1u, info.dwMinorVersion);
    EXPECT_EQ(2600u, info.dwBuildNumber);
    EXPECT_EQ(0, std::strncmp("Linux ", info.szCSDVersion, 6)) << info.szCSDVersion;

    OSVERSIONINFOA given{};
    given.dwMajorVersion = 4;
    given.dwMinorVersion = 10;
    given.dwBuildNumber = 0x040A08AE;
    given.dwPlatformId = VER_PLATFORM_WIN32_WINDOWS;
    std::strcpy(given.szCSDVersion, " A ");
    // The given version stays in force until it is reset with null below, which later tests in
    // this process rely on.
    qm::win::SetReportedVersion(&given);
    ASSERT_TRUE(GetVersionExA(&info));
    EXPECT_EQ(4u, info.dwMajorVersion);
    EXPECT_EQ(10u, info.dwMinorVersion);
    EXPECT_EQ(0x040A08AEu, info.dwBuildNumber);
    EXPECT_EQ(VER_PLATFORM_WIN32_WINDOWS, info.dwPlatformId);
    EXPECT_STREQ(" A ", info.szCSDVersion);
    // The size field of the given version was left at zero, so this shows that the caller's own
    // size is not overwritten by it.
    EXPECT_EQ(sizeof info, info.dwOSVersionInfoSize);
    qm::win::SetReportedVersion(nullptr);
    ASSERT_TRUE(GetVersionExA(&info));
    EXPECT_EQ(5u, info.dwMajorVersion);

    info.dwOSVersionInfoSize = 100;
    EXPECT_FALSE(GetVersionExA(&info));
}

TEST(GetUserName, GivesTheLoggedOnUserWithItsSize) {
    const std::string expected = getpwuid(geteuid())->pw_name;
    char name[1000];
    DWORD size = 999;
    ASSERT_TRUE(GetUserNameA(name, &size));
    EXPECT_EQ(expected, name);
    // The size counts the zero, on success as well as on failure: a name of 4 letters gives 5.
    EXPECT_EQ(expected.size() + 1, size);
    // One byte too few, as there is no room for the zero; the call fails and reports the size it
    // needs.
    size = static_cast<DWORD>(expected.size());
    EXPECT_FALSE(GetUserNameA(name, &size));
    EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
    EXPECT_EQ(expected.size() + 1, size);
}

TEST(SystemFolders, TheWindowsFolderIsHomeAndSizesFollowTheApisRules) {
    const std::string home = std::getenv("HOME");
    char folder[260];
    EXPECT_EQ(home.size(), GetWindowsDirectoryA(folder, sizeof folder));
    EXPECT_EQ(home, folder);
    char small[2] = "x";
    // When the buffer is too small the result counts the zero, unlike the length given on success,
    // and the buffer keeps its "x". This needs a home path of at least two characters.
    EXPECT_EQ(home.size() + 1, GetWindowsDirectoryA(small, sizeof small));
    EXPECT_STREQ("x", small);
    EXPECT_EQ(8u, GetSystemDirectoryA(folder, sizeof folder));
    EXPECT_STREQ("/usr/lib", folder);
}

} // namespace
