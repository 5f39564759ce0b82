// quillpost_server as a program: started as a real process on a free loopback port, it
// serves the user from the command line with the files of its data folder and the events of
// its command line, and ends on SIGTERM; a malformed event is refused before it listens; with
// a state folder a later run goes on where the last one stopped.
#include "tests/quillpost/rawclient.h"
#include "tests/quillpost/wire.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves it to the program to declare this; it is handed to posix_spawn so that the server
// inherits the test's environment.
extern char** environ;

namespace quillpost {
namespace {

TEST(QuillpostServerProgram, ServesTheDataFolderOnTheAnnouncedPortAndStopsOnSigterm) {
    namespace fs = std::filesystem;
    // The process id in the name keeps test programs that run side by side out of each other's
    // folders.
    fs::path dir = fs::temp_directory_path() / ("qpprog." + std::to_string(getpid()));
    fs::create_directories(dir / "data/web/docs");
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the server is started. The five letters are the size "5" expected from the
    // listing below.
    std::ofstream(dir / "data/web/docs/note.txt") << "hello";
    // The file ends with a line break, yet the login below sends the password without it.
    std::ofstream(dir / "password") << "s3cret\n";

    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the write end of the pipe, so the test can read the line
    // that announces the port.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string program = std::string(QM_TEST_BIN_DIR) + "/quillpost_server";
    std::string password_file = (dir / "password").string();
    std::string data_dir = (dir / "data").string();
    // The array only points into the strings above, which therefore have to live until the spawn.
    // Port 0 asks for a free port, so the real number is known only from the server's output.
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
    // The parent has to drop its copy of the write end; otherwise fgets would wait forever,
    // instead of seeing the end of the output, if the server stopped without printing.
    close(out[1]);

    FILE* output = fdopen(out[0], "r");
    char first[128] = "";
    // Blocks until the server has printed its first line, which thus also serves as the signal
    // that it can be connected to.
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
    // The status line, the one file and the closing "."; the check also guards the indexing below.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(PairValue(ParsePairs(lines[1]), "name"), "web/docs/note.txt");
    EXPECT_EQ(PairValue(ParsePairs(lines[1]), "size"), "5");
    EXPECT_EQ(client.Command("xcal_get 1001"),
              "+OK id=\"1001\" p_change=\"1\" x_name=\"Demo lunch\" x_duration=\"3600\" ");

    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // True only for a program that exited by itself; one killed by the signal's default action
    // would fail here.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The client was still connected when the signal came, so this shows that an open connection
    // does not hold up the end.
    EXPECT_TRUE(client.ClosedByServer());
    fclose(output);
    fs::remove_all(dir);
}

// A running quillpost_server: started with the arguments, its port read from its first line.
struct ServerRun {
    pid_t pid = -1;
    int port = 0;
    FILE* output = nullptr;

    // Takes the arguments without the program name. False when the pipe or the spawn fails, or
    // when the first line does not announce a port. If the program was started but ended early,
    // pid stays set, so that Wait can still fetch its exit code.
    bool Start(const std::vector<std::string>& args) {
        int out[2];
        if (pipe(out) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string program = std::string(QM_TEST_BIN_DIR) + "/quillpost_server";
        // Holds bare pointers into program and args, both of which outlive the spawn.
        std::vector<const char*> argv{program.c_str()};
        for (const std::string& arg : args)
            argv.push_back(arg.c_str());
        argv.push_back(nullptr);
        const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr,
                                        const_cast<char* const*>(argv.data()), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        // Opened before the spawn result is looked at, so that Wait closes the read end on that
        // path as well.
        output = fdopen(out[0], "r");
        if (spawned != 0) return false;
        char first[128] = "";
        // fgets returns null when the program ends without output, which makes Start fail rather
        // than hang.
        return fgets(first, sizeof first, output) &&
               sscanf(first, "listening on 127.0.0.1:%d", &port) == 1;
    }
    // Ends it with SIGTERM; its exit code (-1 when it did not exit).
    int Stop() {
        if (pid > 0) kill(pid, SIGTERM);
        return Wait();
    }
    // Sends no signal, so it suits a program expected to end by itself; on one that keeps running
    // it would block. Afterwards pid is -1, so a second call, or the destructor, cannot signal a
    // process id that the system may have given to another process.
    int Wait() {
        int status = 0;
        const bool reaped = pid > 0 && waitpid(pid, &status, 0) == pid;
        pid = -1;
        if (output) fclose(output);
        output = nullptr;
        return reaped && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Catches the early return of a failed ASSERT, which would otherwise leave the server running.
    ~ServerRun() {
        if (pid > 0) Stop();
    }
};

// What a client sees of the account: the file listing and the calendar with its events.
std::vector<std::string> AccountView(RawClient& client) {
    client.SendLine("xfile_liste web/*");
    std::vector<std::string> view = client.ReadMulti();
    client.SendLine("xcal_list");
    // The whole calendar listing has been read before the loop starts, so the connection is free
    // for the xcal_get commands sent inside it.
    for (const std::string& line : client.ReadMulti()) {
        view.push_back(line);
        long long id = 0, change = 0;
        // Only event lines begin with two numbers; the status line and the closing "." do not
        // match and are kept without a follow-up command.
        if (sscanf(line.c_str(), "%lld %lld", &id, &change) == 2)
            view.push_back(client.Command("xcal_get " + std::to_string(id)));
    }
    return view;
}

// With --state, the second run serves what the first run's client left: the same files with
// the same server times, the same calendar and counters (a client that synchronised with the
// first run finds nothing deleted); the seed of the command line is not served again. A state
// that cannot be read ends the program before it listens.
TEST(QuillpostServerProgram, AStateFolderCarriesTheAccountIntoTheNextRun) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("qpstate." + std::to_string(getpid()));
    // A folder left by an earlier process with the same id could hold a state, and the first run
    // would then not start from the seed.
    fs::remove_all(dir);
    fs::create_directories(dir / "seed/web/docs");
    std::ofstream(dir / "seed/web/docs/note.txt") << "hello";
    std::ofstream(dir / "password") << "s3cret\n";
    // Both runs get exactly these arguments, so the second is offered the seed file and event 1001
    // again and has to prefer its state.
    const std::vector<std::string> args = {"--port",          "0",
                                           "--user",          "carol",
                                           "--password-file", (dir / "password").string(),
                                           "--data",          (dir / "seed").string(),
                                           "--event",         "1001=x_name=\"Demo lunch\"",
                                           "--state",         (dir / "state").string()};
    // The steps run from left to right and stop at the first failure; ReadLine takes the greeting
    // off the connection so that the answers match their commands.
    auto login = [](RawClient& client, int port) {
        return client.Connect(port) && client.ReadLine() &&
               client.Command("quillmate_user carol 1.0") == "+OK" &&
               client.Command("quillmate_pass s3cret") == "+OK logged in";
    };

    std::vector<std::string> before;
    {
        ServerRun first;
        ASSERT_TRUE(first.Start(args));
        RawClient client;
        ASSERT_TRUE(login(client, first.port));
        // An upload takes two steps: the command announces 3 bytes, then exactly those bytes
        // follow without a line end, and only then comes the final answer.
        EXPECT_EQ(client.Command("xfile_put x name=\"web/added.txt\" size=\"3\" u_note=\"a b\""),
                  "+OK send data");
        client.Send("abc");
        // rfind with position 0 tests for a prefix, since the time after it differs from run to
        // run. A missing line becomes an empty string and fails the check.
        EXPECT_EQ(client.ReadLine().value_or("").rfind("+OK time=", 0), 0u);
        // The seed's file and, below, its event are deleted on purpose: if the next run served the
        // seed again, they would reappear and the two views would differ.
        EXPECT_EQ(client.Command("xfile_delete web/docs/note.txt").rfind("+OK", 0), 0u);
        EXPECT_EQ(client.Command("xcal_set 2001 x_name=\"Kept\"").rfind("+OK", 0), 0u);
        EXPECT_EQ(client.Command("xcal_del 1001").rfind("+OK", 0), 0u);
        // The first range handed out is 1000; the second run has to continue with 2000, which
        // shows that this counter is kept too.
        EXPECT_EQ(client.Command("xcal_id_range"), "+OK 1000");
        before = AccountView(client);
        EXPECT_EQ(first.Stop(), 0);
    }
    // Status line, one file and "." are the least a good view holds; stopping here keeps before[1]
    // within bounds.
    ASSERT_GE(before.size(), 3u);
    EXPECT_NE(before[1].find("web/added.txt"), std::string::npos) << before[1];

    {
        ServerRun second;
        ASSERT_TRUE(second.Start(args));
        RawClient client;
        ASSERT_TRUE(login(client, second.port));
        // Compared as whole lines, so names, sizes, times and change numbers all have to match.
        EXPECT_EQ(AccountView(client), before);
        EXPECT_EQ(client.Command("xcal_id_range"), "+OK 2000");
        client.SendLine("xfile_get web/added.txt");
        EXPECT_EQ(client.ReadLine().value_or("").rfind("+OK size=3 ", 0), 0u);
        EXPECT_EQ(client.ReadBytes(3).value_or(""), "abc");
        EXPECT_EQ(second.Stop(), 0);
    }

    // Overwrites the state with a first line followed by a file entry that the program cannot
    // read.
    std::ofstream(dir / "state/state.txt", std::ios::trunc) << "quillpost-state 1\nfile x\n";
    ServerRun unreadable;
    EXPECT_FALSE(unreadable.Start(args));
    // Start failed because no port was announced, but the process was started, so its exit code is
    // still to be collected: 1 here, as against 2 for a malformed event.
    EXPECT_EQ(unreadable.Wait(), 1);
    fs::remove_all(dir);
}

// A second account (--other-user) lets the user read its calendar with the events given to it,
// is kept in the state folder's sub-folder of its name, and carries into the next run with the
// same reading right.
TEST(QuillpostServerProgram, ASecondAccountSharesItsCalendarWithTheUserAcrossRuns) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("qpother." + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "password") << "s3cret\n";
    const std::vector<std::string> args = {
        "--port",         "0",
        "--user",         "carol",
        "--password-file", (dir / "password").string(),
        "--other-user",   "sam",
        "--other-event",  "2001=x_name=\"Sam's review\"",
        "--state",        (dir / "state").string()};
    // Both accounts log in with the password of the one file.
    auto login = [](RawClient& client, int port, const std::string& user) {
        return client.Connect(port) && client.ReadLine() &&
               client.Command("quillmate_user " + user + " 1.0") == "+OK" &&
               client.Command("quillmate_pass s3cret") == "+OK logged in";
    };
    // Carol's connection asks for Sam's calendar; the lines are joined into one text so that the
    // callers can search it for an id.
    auto sams_calendar = [](RawClient& client) {
        client.SendLine("xcal_do_for sam@quillpost.test xcal_list");
        std::vector<std::string> lines = client.ReadMulti();
        std::string text;
        for (const std::string& line : lines)
            text += line + "\n";
        return text;
    };
    // The first round starts without a state and lets Sam add event 2002; the second starts from
    // what the first one left and must show Carol both events.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ServerRun server;
        ASSERT_TRUE(server.Start(args));
        RawClient carol;
        ASSERT_TRUE(login(carol, server.port, "carol"));
        const std::string listed = sams_calendar(carol);
        // The trailing space matters: in a listing the id is followed by a space and its change
        // number.
        EXPECT_NE(listed.find("2001 "), std::string::npos) << listed;
        EXPECT_NE(carol.Command("xcal_do_for sam@quillpost.test xcal_get 2001").find("Sam's review"),
                  std::string::npos);
        if (run == 0) {
            RawClient sam;
            ASSERT_TRUE(login(sam, server.port, "sam"));
            // Sam writes to his own calendar directly, after this round's listing was taken, so
            // Carol can see 2002 only in the next round.
            EXPECT_EQ(sam.Command("xcal_set 2002 x_name=\"Added by Sam\"").rfind("+OK", 0), 0u);
        } else {
            EXPECT_NE(listed.find("2002 "), std::string::npos) << "kept from the first run";
        }
        EXPECT_EQ(server.Stop(), 0);
    }
    EXPECT_TRUE(fs::exists(dir / "state/sam/state.txt"));
    fs::remove_all(dir);
}

TEST(QuillpostServerProgram, RefusesAMalformedEvent) {
    namespace fs = std::filesystem;
    fs::path password = fs::temp_directory_path() / ("qpprog-ev." + std::to_string(getpid()));
    std::ofstream(password) << "s3cret\n";
    const std::string program = std::string(QM_TEST_BIN_DIR) + "/quillpost_server";
    // No number at all, zero, a number with a letter behind it, and a negative number; a valid id
    // is thus a plain number above zero.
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
        // Nothing is signalled here: the program has to end by itself, and one that accepted the
        // event and went on to serve would block this call.
        ASSERT_EQ(waitpid(pid, &status, 0), pid) << event;
        EXPECT_TRUE(WIFEXITED(status)) << event;
        EXPECT_EQ(WEXITSTATUS(status), 2) << event;
    }
    fs::remove(password);
}

} // namespace
} // namespace quillpost
