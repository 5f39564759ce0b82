// The entry of every test program. Before any test runs it gives the process a private
// home: HOME, XDG_RUNTIME_DIR and the XDG folders point into a fresh temporary folder, so
// tests never touch the user's files, locks or registry and can run side by side. Windows
// are offscreen unless the program is one of the X server tests (built with
// QM_TEST_NEEDS_X), which use the real display that xvfb-run gives them.
#include <gtest/gtest.h>

#ifdef QM_TEST_NEEDS_X
#include "platform/vcl/display.h"
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string MakePrivateHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qmtest.XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        perror("mkdtemp");
        std::exit(2);
    }
    return pattern;
}

void SetFolder(const char* name, const std::string& path) {
    std::filesystem::create_directories(path);
    chmod(path.c_str(), 0700);
    setenv(name, path.c_str(), 1);
}

} // namespace

int main(int argc, char** argv) {
#ifdef QM_TEST_NEEDS_X
    if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "xcb", 1);
#else
    if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
#endif
    // A death test's child re-runs main: it keeps its parent's home rather than making one.
    const bool child = getenv("QM_TEST_HOME") != nullptr;
    std::string home = child ? getenv("QM_TEST_HOME") : MakePrivateHome();
    if (!child) {
        setenv("QM_TEST_HOME", home.c_str(), 1);
        SetFolder("HOME", home + "/home");
        SetFolder("XDG_RUNTIME_DIR", home + "/run");
        SetFolder("XDG_CONFIG_HOME", home + "/home/.config");
        SetFolder("XDG_DATA_HOME", home + "/home/.local/share");
        SetFolder("XDG_CACHE_HOME", home + "/home/.cache");
        SetFolder("TMPDIR", home + "/tmp");
    }

#ifdef QM_TEST_NEEDS_X
    // The server may still be starting, or resetting after the previous test program left:
    // wait for it, and hold a connection while the tests run so that it does not reset
    // under the programs they start.
    // (Listing the tests needs no server; without DISPLAY each test says what it lacks.)
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing = listing || std::string(argv[i]) == "--gtest_list_tests";
    const char* display = getenv("DISPLAY");
    std::string reason;
    if (!listing && display && *display && !qm::WaitForDisplay(20000, &reason)) {
        std::fprintf(stderr, "X server tests: %s\n", reason.c_str());
        return 2;
    }
#endif
    testing::InitGoogleTest(&argc, argv);
    testing::GTEST_FLAG(death_test_style) = "threadsafe";
    int rc = RUN_ALL_TESTS();
    if (!child) {
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }
    return rc;
}
