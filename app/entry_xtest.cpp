// The program starts on a real X display: its window appears and its loop reaches idle.
#include "platform/rtl/environ.h"
#include "platform/rtl/spawn.h"
#include "platform/rtl/testbindir_testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

// Runs the test program as a separate process in its "idle" mode, in which it reports at its first
// idle moment and closes its main window, then judges it by its exit code and report file.
TEST(EntryOnDisplay, StartsInARealWindowAndReachesItsIdleLoop) {
    const char* display = rtl_getenv("DISPLAY");
    ASSERT_NE(nullptr, display) << "runs under an X server";
    fs::path folder = fs::temp_directory_path() / "entry-display";
    fs::create_directories(folder);
    // The program looks for its mode file and writes its report beside its own binary, hence the
    // copy. The folder is not emptied first, and copy_file fails on an existing target without the
    // overwrite option.
    fs::copy_file(fs::path(QM_TEST_BIN_DIR) / "entry_testprog", folder / "entry_testprog",
                  fs::copy_options::overwrite_existing);
    // The temporary stream closes at the end of this statement, so the word is in the file before
    // the program starts.
    std::ofstream(folder / "entry_mode.txt") << "idle";
    std::string display_variable = std::string("DISPLAY=") + display;
    std::string home = "HOME=" + folder.string();
    std::string runtime = "XDG_RUNTIME_DIR=" + folder.string();
    std::string platform = "QT_QPA_PLATFORM=xcb";
    const char* authority = rtl_getenv("XAUTHORITY");
    // Adding a null pointer to a string is undefined, so an unset XAUTHORITY becomes an empty
    // value.
    std::string authority_variable = std::string("XAUTHORITY=") + (authority ? authority : "");
    // The entries point into the strings above, which must stay alive and unchanged until the
    // spawn; the null ends the list.
    char* environment[] = {display_variable.data(),   home.data(), runtime.data(), platform.data(),
                           authority_variable.data(), nullptr};
    std::string program = (folder / "entry_testprog").string();
    const char* argv[] = {program.c_str(), nullptr};
    rtl_spawn_options options;
    options.environment = environment;
    int pid = 0, code = -1;
    ASSERT_EQ(0, rtl_spawn(argv, options, &pid));
    ASSERT_EQ(1, rtl_spawn_wait(pid, 60000, &code));
    EXPECT_EQ(0, code);
    std::ifstream out(folder / "entry_out.txt");
    std::stringstream text;
    text << out.rdbuf();
    // Step and module lines may stand before or after this pair, but none between: the first idle
    // moment must directly follow "started".
    EXPECT_NE(std::string::npos, text.str().find("started\nidle ")) << text.str();
}
