// quillpost_server as a program: started as a real process on a free loopback port, it
// serves the user from the command line with the files of its data folder and the events of
// its command line, and ends on SIGTERM; a malformed event is refused before it listens.
#include "tests/quillpost/rawclient.h"
#include "tests/quillpost/wire.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quillpost {
namespace {

TEST(QuillpostServerProgram, ServesTheDataFolderOnTheAnnouncedPortAndStopsOnSigterm) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("qpprog." + std::to_string(getpid()));
    fs::create_directories(dir / "data/web/docs");
    std::ofstream(dir / "data/web/docs/note.txt") << "hello";
    std::ofstream(dir / "password") << "s3cret\n";

    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string program = std::string(QM_TEST_BIN_DIR) + "/quillpost_server";
    std::string password_file = (dir / "password").string();
    std::string data_dir = (dir / "data").string();
    const char* argv[] = {program.c_str(),
                          "--port",
                          "0",
                          "--user",
                          "carol",
                          "--password-file",
                          password_file.c_str(),
                          "--data",
                          data_dir.c_str(),
                          "--event",
                          "1001=x_name=\"Demo lunch\" x_duration=\"3600\"",
                          nullptr};
    pid_t pid;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, const_cast<char* const*>(argv),
                          environ),
              0);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);

    FILE* output = fdopen(out[0], "r");
    char first[128] = "";
    ASSERT_TRUE(fgets(first, sizeof first, output));
    int port = 0;
    ASSERT_EQ(sscanf(first, "listening on 127.0.0.1:%d", &port), 1) << first;

    RawClient client;
    ASSERT_TRUE(client.Connect(port));
    EXPECT_EQ(client.ReadLine(), "+OK Quillpost test server ready");
    EXPECT_EQ(client.Command("quillmate_user carol 1.0"), "+OK");
    EXPECT_EQ(client.Command("quillmate_pass s3cret"), "+OK logged in");
    client.SendLine("xfile_liste web/*");
    std::vector<std::string> lines = client.ReadMulti();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(PairValue(ParsePairs(lines[1]), "name"), "web/docs/note.txt");
    EXPECT_EQ(PairValue(ParsePairs(lines[1]), "size"), "5");
    EXPECT_EQ(client.Command("xcal_get 1001"),
              "+OK id=\"1001\" p_change=\"1\" x_name=\"Demo lunch\" x_duration=\"3600\" ");

    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(client.ClosedByServer());
    fclose(output);
    fs::remove_all(dir);
}

TEST(QuillpostServerProgram, RefusesAMalformedEvent) {
    namespace fs = std::filesystem;
    fs::path password = fs::temp_directory_path() / ("qpprog-ev." + std::to_string(getpid()));
    std::ofstream(password) << "s3cret\n";
    const std::string program = std::string(QM_TEST_BIN_DIR) + "/quillpost_server";
    for (const char* event :
         {"x_name=\"No number\"", "0=x_name=\"Zero\"", "12a=x_name=\"\"", "-3=x_name=\"\""}) {
        const std::string path = password.string();
        const char* argv[] = {program.c_str(),   "--port",     "0",       "--user", "carol",
                              "--password-file", path.c_str(), "--event", event,    nullptr};
        pid_t pid;
        ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr,
                              const_cast<char* const*>(argv), environ),
                  0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid) << event;
        EXPECT_TRUE(WIFEXITED(status)) << event;
        EXPECT_EQ(WEXITSTATUS(status), 2) << event;
    }
    fs::remove(password);
}

} // namespace
} // namespace quillpost
