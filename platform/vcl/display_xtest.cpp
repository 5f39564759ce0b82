// The display check on a bare X server of the test's own (Xvfb, no other client): the
// program's connection right after the check always succeeds, although the server resets
// whenever its last client goes.
#include "platform/rtl/testbindir_testing.h"
#include "platform/vcl/display.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// An Xvfb of the test's own on a free display number; stopped at the end.
class BareServer {
  public:
    BareServer() {
        for (int n = 150 + getpid() % 40; n < 250 && !pid_; n += 7) {
            if (access(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), F_OK) == 0) continue;
            name_ = ":" + std::to_string(n);
            char program[] = "Xvfb";
            char nolisten[] = "-nolisten";
            char tcp[] = "tcp";
            char screen[] = "-screen";
            char zero[] = "0";
            char size[] = "320x240x24";
            char* argv[] = {program, name_.data(), nolisten, tcp, screen, zero, size, nullptr};
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 0, 0);
            if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv, environ) != 0) pid_ = 0;
            posix_spawn_file_actions_destroy(&actions);
            socket_ = "/tmp/.X11-unix/X" + std::to_string(n);
        }
        for (int i = 0; i < 1000 && pid_ && access(socket_.c_str(), F_OK) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~BareServer() {
        if (!pid_) return;
        kill(pid_, SIGTERM);
        int status;
        waitpid(pid_, &status, 0);
    }
    bool Running() const { return pid_ && access(socket_.c_str(), F_OK) == 0; }
    const std::string& name() const { return name_; }

  private:
    pid_t pid_ = 0;
    std::string name_;
    std::string socket_;
};

// Runs display_testprog with that DISPLAY; gives its exit code.
int RunStart(const std::string& display, std::string* errors = nullptr) {
    std::string program = std::string(QM_TEST_BIN_DIR) + "/display_testprog";
    std::string variable = "DISPLAY=" + display;
    std::string error_file = std::string(std::getenv("TMPDIR")) + "/display_errors.txt";
    char* argv[] = {program.data(), nullptr};
    char* env[] = {variable.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, env);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    if (errors) {
        std::ifstream in(error_file);
        std::getline(in, *errors);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DisplayCheck, TheProgramConnectsRightAfterTheCheckOnABareServer) {
    BareServer server;
    ASSERT_TRUE(server.Running()) << "Xvfb did not start";
    // Each run is a fresh program, the server's only client: after each the server resets.
    int failed = 0;
    for (int run = 0; run < 20; ++run)
        if (RunStart(server.name()) != 0) ++failed;
    EXPECT_EQ(0, failed) << "of 20 runs";
}

TEST(DisplayCheck, WithoutAServerTheCheckSaysWhy) {
    std::string errors;
    EXPECT_EQ(3, RunStart(":249", &errors));
    EXPECT_EQ("cannot open the X display \":249\"", errors);
}

} // namespace
