// Tests of program start with real child processes: the arguments arrive unchanged (no
// shell reads them), the folder and environment options hold, and the waits report ends,
// exit codes and time-outs.
#include "platform/rtl/spawn.h"
#include "platform/rtl/testbindir_testing.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Runs a helper program through rtl_spawn and compares the report it writes, and its exit code,
// with what was passed in. The helper gets the report's path as its first argument; the tests
// expect the current folder on the report's first line and the number of further arguments as the
// exit code. Each started child is waited for to its end within its own test.
const std::string kEcho = std::string(QM_TEST_BIN_DIR) + "/argv_echo_testprog";

// A report that was never written gives an empty vector, which the size assertions then catch.
std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// Needs TMPDIR to be set. A folder that already exists is used again with whatever it holds.
std::string Scratch(const char* name) {
    fs::path dir = fs::path(getenv("TMPDIR")) / name;
    fs::create_directories(dir);
    return dir.string();
}

TEST(RtlSpawn, ArgumentsReachTheProgramUnchanged) {
    std::string dir = Scratch("spawn_args");
    std::string out = dir + "/out.txt";
    std::string marker = dir + "/marker";
    // A shell reading this argument would run touch and create the marker, so the marker's absence
    // further down shows that none did.
    std::string injected = "x; touch " + marker;
    std::vector<const char*> argv = {kEcho.c_str(), out.c_str(),     "two words",      "$(id)",
                                     "*",           "\"quoted\" \\", injected.c_str(), nullptr};
    int pid = 0;
    ASSERT_EQ(0, rtl_spawn(argv.data(), rtl_spawn_options{}, &pid));
    int code = -1;
    ASSERT_EQ(1, rtl_spawn_wait(pid, -1, &code));
    // Five arguments follow the report's path.
    EXPECT_EQ(5, code);
    std::vector<std::string> lines = Lines(out);
    ASSERT_EQ(7u, lines.size());
    EXPECT_EQ("two words", lines[1]);
    EXPECT_EQ("$(id)", lines[2]);
    EXPECT_EQ("*", lines[3]);
    EXPECT_EQ("\"quoted\" \\", lines[4]);
    EXPECT_EQ(injected, lines[5]);
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_EQ(-1, rtl_spawn_wait(pid, 0, &code)) << "a child is waited for once";
}

TEST(RtlSpawn, FolderAndEnvironmentOptions) {
    std::string dir = Scratch("spawn_opts");
    std::string out = dir + "/out.txt";
    std::string back = dir;
    // Backslashes make the folder option pass through the path conversion before the child changes
    // to it.
    for (char& c : back) {
        if (c == '/') c = '\\';
    }
    std::vector<const char*> argv = {kEcho.c_str(), out.c_str(), nullptr};
    char probe[] = "QM_PROBE=set by the caller";
    char* env[] = {probe, nullptr};
    rtl_spawn_options options;
    options.folder = back.c_str();
    options.environment = env;
    options.search_path = false;
    options.quiet = true;
    options.new_session = true;
    int pid = 0;
    ASSERT_EQ(0, rtl_spawn(argv.data(), options, &pid));
    int code = -1;
    ASSERT_EQ(1, rtl_spawn_wait(pid, -1, &code));
    EXPECT_EQ(0, code);
    std::vector<std::string> lines = Lines(out);
    ASSERT_EQ(2u, lines.size());
    // The child reports its folder with links resolved, so the expected path is made canonical as
    // well.
    EXPECT_EQ(fs::canonical(dir).string(), lines[0]);
    EXPECT_EQ("set by the caller", lines[1]);
}

TEST(RtlSpawn, FailuresToStart) {
    // An arbitrary value that must still be there at the end: a failed start leaves pid untouched.
    int pid = 12345;
    const char* missing[] = {"/no/such/program", nullptr};
    EXPECT_EQ(ENOENT, rtl_spawn(missing, rtl_spawn_options{}, &pid));
    // Without a '/', this name goes through the PATH search, while the one above is tried
    // directly.
    const char* unknown[] = {"no-such-program-anywhere-qm", nullptr};
    EXPECT_EQ(ENOENT, rtl_spawn(unknown, rtl_spawn_options{}, &pid));
    const char* empty[] = {nullptr};
    EXPECT_EQ(EINVAL, rtl_spawn(empty, rtl_spawn_options{}, &pid));
    EXPECT_EQ(12345, pid);
    EXPECT_EQ(-1, rtl_spawn_wait(0, 0, nullptr));
}

TEST(RtlSpawn, WaitTimesOutOnARunningChildAndSeesItsSignal) {
    const char* argv[] = {kEcho.c_str(), "--wait", nullptr};
    int pid = 0;
    ASSERT_EQ(0, rtl_spawn(argv, rtl_spawn_options{}, &pid));
    EXPECT_EQ(0, rtl_spawn_wait(pid, 0, nullptr));
    EXPECT_EQ(0, rtl_spawn_wait(pid, 20, nullptr));
    // The child can be ended this way because rtl_spawn gave it default handling of SIGTERM; the
    // wait then reports 128 + 15 = 143.
    kill(pid, SIGTERM);
    int code = 0;
    ASSERT_EQ(1, rtl_spawn_wait(pid, -1, &code));
    EXPECT_EQ(128 + SIGTERM, code);
}

TEST(RtlSpawn, OpenDocumentOfAMissingTargetFails) {
    // Whether or not xdg-open is installed, nothing opens a file that does not exist.
    std::string missing = Scratch("spawn_open") + "/missing.qmunknown";
    // The long limit is never used: the stat check fails before xdg-open is started.
    EXPECT_EQ(0, rtl_open_document(missing.c_str(), 60000));
    EXPECT_EQ(0, rtl_open_document("", 60000));
    EXPECT_EQ(0, rtl_open_document(nullptr, 60000));
}

} // namespace
