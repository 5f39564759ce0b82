// Tests of scripts/run.sh, the README's command, as a person calls it: the script itself,
// copied into a folder of its own beside stand-ins of what it starts (the set-up script, the
// built program and the test server record their calls and arguments), so what it does at
// each call is read from what it started. Without a display it says so before it starts
// anything; a current build is not set up, configured or built again; the demo's server keeps
// its state beside the demo's data folder; while the demo runs, a call with an argument hands
// it to the running copy and does nothing else.
#include "appearance/pictures.h"
#include "platform/rtl/spawn.h"
#include "platform/vcl/graphics.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kRunTimeoutMs = 60000;

std::string ReadFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void WriteScript(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << "#!/bin/sh\n" << text;
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

int CountOf(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

class RunScript : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("runsh-" +
                 std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "scripts");
        fs::copy_file(fs::path(QM_SOURCE_DIR) / "scripts/run.sh", root_ / "scripts/run.sh");
        const std::string calls = (root_ / "calls").string();
        WriteScript(root_ / "scripts/setup.sh", "echo setup >>'" + calls + "'\n");
        fs::create_directories(root_ / "build-run");
        std::ofstream(root_ / "build-run/build.ninja") << "";
        // The server: says where it listens, makes its state folder, and runs until ended.
        WriteScript(
            root_ / "build-run/bin/quillpost_server",
            "echo \"server $*\" >>'" + calls +
                "'\n"
                "while [ $# -gt 0 ]; do\n"
                "  [ \"$1\" = --state ] && mkdir -p \"$2\" && echo state >\"$2/state.txt\"\n"
                "  shift\n"
                "done\n"
                "echo 'listening on 127.0.0.1:4242'\n"
                "trap 'exit 0' TERM\n"
                "while :; do sleep 0.05; done\n");
        // The program: a first copy runs until the test writes "stop"; one with an argument
        // stands for a second copy, which hands it over and ends.
        WriteScript(root_ / "build-run/bin/quillmate",
                    "echo \"quillmate [$*] HOME=$HOME\" >>'" + calls +
                        "'\n"
                        "[ $# -gt 0 ] && exit 0\n"
                        "while [ ! -f '" +
                        (root_ / "stop").string() + "' ]; do sleep 0.05; done\n");
        std::ofstream(root_ / "build-run/bin/libhorolink.so") << "";
        fs::create_directories(root_ / "home");
    }
    void TearDown() override { fs::remove_all(root_); }

    // Starts run.sh with the arguments, its output in "out" + the number.
    int Start(const std::vector<std::string>& args, bool display = true) {
        const std::string out = (root_ / ("out" + std::to_string(++runs_))).string();
        std::vector<const char*> argv{"/bin/sh", "-c", "exec \"$0\" \"$@\" >\"$OUT\" 2>&1"};
        const std::string script = (root_ / "scripts/run.sh").string();
        argv.push_back(script.c_str());
        for (const std::string& arg : args)
            argv.push_back(arg.c_str());
        argv.push_back(nullptr);
        environment_ = {"PATH=/usr/bin:/bin", "HOME=" + (root_ / "home").string(), "OUT=" + out};
        if (display) environment_.push_back("DISPLAY=:4242");
        pointers_.clear();
        for (std::string& text : environment_)
            pointers_.push_back(text.data());
        pointers_.push_back(nullptr);
        rtl_spawn_options options;
        options.environment = pointers_.data();
        int pid = 0;
        EXPECT_EQ(0, rtl_spawn(argv.data(), options, &pid));
        return pid;
    }
    static int Wait(int pid) {
        int code = -1;
        if (rtl_spawn_wait(pid, kRunTimeoutMs, &code) != 1) {
            rtl_spawn_release(pid);
            return -1;
        }
        return code;
    }
    std::string Out(int run) const { return ReadFile(root_ / ("out" + std::to_string(run))); }
    std::string Calls() const { return ReadFile(root_ / "calls"); }
    bool WaitForCall(const std::string& text) const {
        for (int i = 0; i < kRunTimeoutMs / 20; ++i) {
            if (Calls().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // Ends the demo's first copy and with it the run that started it.
    int EndDemo(int pid) {
        std::ofstream(root_ / "stop") << "";
        const int code = Wait(pid);
        fs::remove(root_ / "stop");
        return code;
    }

    fs::path root_;
    int runs_ = 0;
    std::vector<std::string> environment_;
    std::vector<char*> pointers_;
};

TEST_F(RunScript, WithoutADisplayItSaysSoBeforeItStartsAnything) {
    EXPECT_EQ(2, Wait(Start({}, false)));
    EXPECT_NE(std::string::npos, Out(1).find("there is no X display")) << Out(1);
    EXPECT_EQ(std::string::npos, Out(1).find("started")) << Out(1);
    EXPECT_EQ("", Calls()) << "no set-up, no build, no server, no program";
}

// The demo's first call starts one server with its state folder and the program on a data
// folder of its own; while it runs, "-prefs" is handed to the running copy and nothing else
// happens (no second server, the preferences untouched); a current build is not set up or
// built at any call.
TEST_F(RunScript, WhileTheDemoRunsAnArgumentIsOnlyHandedToTheRunningCopy) {
    const int first = Start({});
    ASSERT_TRUE(WaitForCall("quillmate []")) << Out(1) << Calls();
    const fs::path demo = root_ / "build-run/demo";
    const fs::path prefs = demo / "data/Quillmate/Quillmate_Local_Prefs.txt";
    const std::string written = ReadFile(prefs);
    EXPECT_NE(std::string::npos, written.find("1:upload_pop_server 127.0.0.1\\c4242:")) << written;
    EXPECT_NE(std::string::npos, Calls().find("--state " + (demo / "server/state").string()))
        << Calls();
    EXPECT_NE(std::string::npos, Calls().find("HOME=" + (demo / "home").string())) << Calls();

    EXPECT_EQ(0, Wait(Start({"-prefs"})));
    EXPECT_NE(std::string::npos,
              Calls().find("quillmate [-prefs] HOME=" + (demo / "home").string()))
        << Calls();
    EXPECT_EQ(1, CountOf(Calls(), "server ")) << Calls();
    EXPECT_EQ(written, ReadFile(prefs)) << "the running copy's preferences stay as they are";

    EXPECT_EQ(0, EndDemo(first));
    EXPECT_EQ(0, CountOf(Calls(), "setup")) << "the build is current: " << Calls();
    EXPECT_FALSE(fs::exists(demo / "server/pid"));
}

// A second demo run finds the server's state beside the data folder and keeps both; a demo
// data folder without it (left by an earlier script) is moved aside and the demo starts
// afresh, instead of meeting a server that lacks everything it synchronised.
TEST_F(RunScript, TheDemoDataFolderIsKeptOnlyBesideTheServersState) {
    const fs::path demo = root_ / "build-run/demo";
    fs::create_directories(demo / "data/Quillmate");
    std::ofstream(demo / "data/Quillmate/xfile_index.txt") << "earlier";
    int run = Start({});
    ASSERT_TRUE(WaitForCall("quillmate []")) << Out(1) << Calls();
    EXPECT_EQ(0, EndDemo(run));
    EXPECT_EQ("earlier", ReadFile(root_ / "build-run/demo-earlier/data/Quillmate/xfile_index.txt"));
    EXPECT_FALSE(fs::exists(demo / "data/Quillmate/xfile_index.txt"));
    EXPECT_NE(std::string::npos, Out(1).find("moved it to build-run/demo-earlier")) << Out(1);

    std::ofstream(demo / "data/Quillmate/xfile_index.txt") << "this run's";
    fs::remove(root_ / "calls");
    run = Start({});
    ASSERT_TRUE(WaitForCall("quillmate []")) << Out(2) << Calls();
    EXPECT_EQ(0, EndDemo(run));
    EXPECT_EQ("this run's", ReadFile(demo / "data/Quillmate/xfile_index.txt"));
    EXPECT_EQ(std::string::npos, Out(2).find("moved")) << Out(2);
}

// The demo's first call gives every window something to show: a few shared files, a folder of
// pictures (real pictures of their size), two events and one repeating every day, and a second
// user, sam, whose calendar the demo account may read, with an event he shares with it; the
// demo account's address book (kept on the server) names him, and the events he shares are
// shown in the demo's own calendar.
TEST_F(RunScript, TheDemoHasFilesPicturesARepeatingEventAndASecondUsersCalendar) {
    const int run = Start({});
    ASSERT_TRUE(WaitForCall("quillmate []")) << Out(1) << Calls();
    const fs::path seed = root_ / "build-run/demo/server/seed";
    for (const char* file : {"web/Welcome.txt", "web/Notes/Ideas.txt", "web/Notes/Shopping list.txt",
                             "web/Pancakes.txt"})
        EXPECT_FALSE(ReadFile(seed / file).empty()) << file;
    int pictures = 0;
    for (const auto& entry : fs::directory_iterator(seed / "web/Pictures")) {
        SCOPED_TRACE(entry.path().string());
        DPicture* picture = LoadPicture(entry.path().string().c_str());
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->Bitmap()->Width(), 160);
        EXPECT_EQ(picture->Bitmap()->Height(), 120);
        // Not one colour: a sky, a disc and land.
        TCanvas* canvas = picture->Bitmap()->Canvas();
        EXPECT_NE(canvas->Pixel(5, 5), canvas->Pixel(5, 115));
        EXPECT_NE(canvas->Pixel(110, 35), canvas->Pixel(60, 35));
        DPicture::Release(picture);
        ++pictures;
    }
    EXPECT_EQ(pictures, 3);
    EXPECT_NE(ReadFile(seed / "default.abk").find("abk_email sam@quillpost.test"), std::string::npos);
    const std::string calls = Calls();
    for (const char* part :
         {"--other-user sam ", "x_name=\"Demo stand-up\"", "x_repeat_type=\"1\" x_repeat_interval=\"86400\"",
          "--other-event 2001=x_name=\"Sam's design review\"",
          "p_share_with=\"demo@quillpost.test\"", "--other-event 2002="})
        EXPECT_NE(calls.find(part), std::string::npos) << part << " in " << calls;
    EXPECT_NE(ReadFile(root_ / "build-run/demo/data/Quillmate/Quillmate_Global_Prefs.txt")
                  .find(":calendar_show_shared_events 1:"),
              std::string::npos);
    EXPECT_EQ(0, EndDemo(run));
}

} // namespace
