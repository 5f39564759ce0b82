// The program as a person starts it, with an account set up: the real program run as its own
// process on a real X server logs in to the configured Quillpost server (the test server on
// loopback), asks its values and then holds the long poll, and a change made on the server
// from another connection ends that poll; its calendar is brought in step with the server.
#include "app/spawnprogram_testing.h"
#include "platform/rtl/environ.h"
#include "platform/rtl/spawn.h"
#include "platform/rtl/testbindir_testing.h"
#include "prefs/store/accounts.h"
#include "prefs/store/preferences.h"
#include "tests/quillpost/rawclient.h"
#include "tests/quillpost/testserver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

class SessionAtStartUp : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(nullptr, rtl_getenv("DISPLAY")) << "runs under an X server";
        folder_ = fs::temp_directory_path() / "session-start";
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        for (const char* name : {"quillmate", "libhorolink.so"})
            if (fs::exists(fs::path(QM_TEST_BIN_DIR) / name))
                fs::copy_file(fs::path(QM_TEST_BIN_DIR) / name, folder_ / name);
        ASSERT_TRUE(fs::exists(folder_ / "quillmate"));
        server_.store().AddUser("alice", "secret", "alice@example.org");
        std::string error;
        ASSERT_TRUE(server_.Start(&error)) << error;
    }
    void TearDown() override {
        if (pid_ > 0 && rtl_spawn_wait(pid_, 0, nullptr) == 0) {
            std::system(("kill -9 " + std::to_string(pid_)).c_str());
            rtl_spawn_wait(pid_, 10000, nullptr);
        }
        server_.Stop();
        // The home is the test program's: the next test starts without this account.
        for (const std::string& file : written_)
            fs::remove(file);
    }

    // Writes the account into the preference files of this home's user data folder, which
    // the program started with the same home reads.
    void WriteAccount() {
        TPreferences prefs;
        prefs.PrefsCreate();
        prefs.upload_pop_server = ("127.0.0.1:" + std::to_string(server_.plain_port())).c_str();
        prefs.upload_email = "alice@example.org";
        prefs.upload_smtp_server = "127.0.0.1";
        prefs.upload_smtp_auth_user = "alice";
        prefs.upload_smtp_auth_pass = "secret";
        // The shared files as the server counts them, so that the first poll is held.
        prefs.xfile_last_change_value = 0;
        ASSERT_TRUE(prefs.SaveDo());
        written_ = {prefs.FileNameLocal().c_str(), prefs.FileNameGlobal().c_str()};
    }

    void Start() {
        pid_ = spawn_testing::Spawn(
            {(folder_ / "quillmate").string()},
            spawn_testing::OnThisDisplay({
                std::string("HOME=") + rtl_getenv("HOME"),
                std::string("XDG_RUNTIME_DIR=") + rtl_getenv("XDG_RUNTIME_DIR"),
                std::string("XDG_DATA_HOME=") + rtl_getenv("XDG_DATA_HOME"),
                std::string("XDG_CONFIG_HOME=") + rtl_getenv("XDG_CONFIG_HOME"),
            }));
        ASSERT_GT(pid_, 0);
    }

    std::vector<std::string> Received() const {
        std::vector<std::string> lines;
        for (const quillpost::TranscriptEntry& e : server_.Transcript())
            if (e.direction == 'C') lines.push_back(e.line);
        return lines;
    }
    bool WaitFor(const std::function<bool(const std::vector<std::string>&)>& done) {
        for (int i = 0; i < 600; ++i) {
            if (done(Received())) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return done(Received());
    }
    static int Count(const std::vector<std::string>& lines, const std::string& prefix) {
        int n = 0;
        for (const std::string& line : lines)
            n += line.rfind(prefix, 0) == 0;
        return n;
    }

    fs::path folder_;
    std::vector<std::string> written_;
    quillpost::Server server_;
    int pid_ = 0;
};

TEST_F(SessionAtStartUp, TheProgramLogsInAndHoldsTheLongPollUntilTheServerChanges) {
    WriteAccount();
    Start();
    // The first poll goes out once the files are listed; the shared folders the program then
    // makes interrupt it, and it polls again with the server's file change value. Once it has
    // nothing more to do, the poll is held while nothing changes on the server.
    const auto polling_at_the_latest_change = [&](const std::vector<std::string>& now) {
        return !now.empty() &&
               now.back() == "xlisten timeout=60 xcal=0 xfile=" +
                                 std::to_string(server_.store().FileChange("alice"));
    };
    std::vector<std::string> lines;
    for (int round = 0; round < 10; ++round) {
        ASSERT_TRUE(WaitFor(polling_at_the_latest_change)) << testing::PrintToString(Received());
        lines = Received();
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        if (Received() == lines) break;
    }
    EXPECT_EQ(Received(), lines) << "the poll is held";
    EXPECT_EQ(Count(lines, "quillmate_user alice"), 1);
    EXPECT_EQ(Count(lines, "quillmate_pass ****"), 1);
    EXPECT_EQ(Count(lines, "xfile_time "), 1);
    EXPECT_EQ(Count(lines, "xfile_version"), 1);
    EXPECT_EQ(Count(lines, "xget_userdom"), 1);
    EXPECT_EQ(Count(lines, "xfile_liste "), 1);
    const int polls = Count(lines, "xlisten") + Count(lines, "xrepeat");

    // Another computer of the user shares a file: the poll is answered, and the program
    // lists the files again and polls with the new change value.
    server_.store().PutFile("alice", "web/from-elsewhere.txt", "x", {}, 0);
    EXPECT_TRUE(WaitFor([&](const std::vector<std::string>& now) {
        return Count(now, "xlisten") + Count(now, "xrepeat") > polls &&
               Count(now, "xfile_liste ") > 1 && polling_at_the_latest_change(now);
    })) << testing::PrintToString(Received());
    EXPECT_EQ(rtl_spawn_wait(pid_, 0, nullptr), 0) << "the program runs on";
}

// Another computer of the user saved two events on the server; this one deleted the first
// while it was not connected, so its "calendar.del" names it. At start the program reads the
// deletion back, lists its calendar, fetches only the second, deletes the first on the server
// and keeps the second in its calendar file.
TEST_F(SessionAtStartUp, TheProgramSyncsItsCalendarAtStart) {
    WriteAccount();
    server_.store().SetEvent("alice", 1001, "x_name=\"Deleted here\" x_duration=\"3600\"");
    server_.store().SetEvent("alice", 1002, "x_name=\"Made elsewhere\" x_duration=\"3600\"");
    std::string account;
    {
        TPreferences prefs;
        prefs.PrefsCreate();
        prefs.upload_email = "alice@example.org";
        prefs.AccountsInit();
        TPreferences* old = Preferences;
        Preferences = &prefs;
        account = FileUserAccount(AnsiString("")).c_str();
        Preferences = old;
    }
    fs::create_directories(account);
    const fs::path del = fs::path(account) / "calendar.del";
    const fs::path calendar = fs::path(account) / "calendar.txt";
    {
        std::ofstream out(del, std::ios::binary);
        out << "1001 \r\n";
    }
    written_.push_back(del.string());
    written_.push_back(calendar.string());
    Start();
    ASSERT_TRUE(WaitFor([&](const std::vector<std::string>& lines) {
        return Count(lines, "xcal_del 1001") == 1 && !fs::exists(del) &&
               Count(lines, "xlisten") + Count(lines, "xrepeat") >= 2;
    })) << testing::PrintToString(Received());
    const std::vector<std::string> lines = Received();
    EXPECT_EQ(Count(lines, "xcal_list"), 1);
    EXPECT_EQ(Count(lines, "xcal_get 1002"), 1);
    EXPECT_EQ(Count(lines, "xcal_get 1001"), 0) << "an event waiting for deletion is not fetched";
    EXPECT_FALSE(server_.store().GetEvent("alice", 1001));
    // The file takes its new content a moment after the merge (its flush to disk and rename
    // run beside the program's window): it is read until it holds the fetched event.
    std::string text;
    WaitFor([&](const std::vector<std::string>&) {
        std::ifstream in(calendar, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return text.find("Made elsewhere") != std::string::npos;
    });
    EXPECT_NE(text.find("1002 "), std::string::npos) << text;
    EXPECT_NE(text.find("Made elsewhere"), std::string::npos) << text;
    EXPECT_EQ(text.find("Deleted here"), std::string::npos) << text;
    EXPECT_EQ(rtl_spawn_wait(pid_, 0, nullptr), 0) << "the program runs on";
}

} // namespace
