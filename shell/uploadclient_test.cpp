// Tests of the upload client protocol between two real processes: a client program sends its
// request record to a messaging window of this test and gets the reply on its own window
// while it waits; a cut record is refused; a client of another user reaches nothing.
#include "platform/rtl/testbindir_testing.h"
#include "shell/uploadcmd.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/rtl/spawn.h"
#include "platform/vcl/application_testing.h"
#include "platform/win/messages.h"

namespace fs = std::filesystem;
using qm::vcl::test::LoopUntil;

namespace {

std::vector<std::string> shared;
int flags = -1;
int requests = 0;

void Share(const AList<AnsiString>& files, const UploadFileOptions&) {
    for (int i = 0; i < files.Count(); ++i)
        shared.push_back(files.Item(i).c_str());
}

void Start(int start_flags) {
    flags = start_flags;
}

// The messaging window's part in the protocol.
LRESULT Messaging(HWND window, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_COPYDATA) {
        auto* data = reinterpret_cast<COPYDATASTRUCT*>(lparam);
        if (data->dwData == RegisterWindowMessage("QuillmateCmdLine")) {
            ++requests;
            return QuillmateProcessCommandLineMessage(data->lpData, data->cbData);
        }
    }
    return DefWindowProc(window, msg, wparam, lparam);
}

std::string Hex(const std::string& bytes) {
    std::string hex;
    for (unsigned char c : bytes) {
        char b[3];
        std::snprintf(b, sizeof b, "%02x", c);
        hex += b;
    }
    return hex;
}

bool RunningAsRoot() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Uid:", 0) == 0) {
            std::istringstream fields(line.substr(4));
            int real = -1, effective = -1;
            fields >> real >> effective;
            return effective == 0;
        }
    return false;
}

class UploadClient : public ::testing::Test {
  protected:
    void SetUp() override {
        shared.clear();
        flags = -1;
        requests = 0;
        SetUploadFilesHandler(&Share);
        SetUploadStartHandler(&Start);
        std::random_device random;
        tag_ = std::to_string(random());
        folder_ = fs::temp_directory_path() / ("qmupload" + tag_);
        fs::create_directories(folder_);
        WNDCLASS wc{};
        wc.lpfnWndProc = Messaging;
        wc.lpszClassName = "QuillmateTestMessaging";
        RegisterClass(&wc);
        title_ = "MessagingWindow/test/upload/" + tag_;
        window_ = CreateWindowEx(0, wc.lpszClassName, title_.c_str(), 0, 0, 0, 0, 0, nullptr,
                                 nullptr, nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
    }
    void TearDown() override {
        DestroyWindow(window_);
        SetUploadFilesHandler(nullptr);
        SetUploadStartHandler(nullptr);
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    // Runs the client (through the prefix, such as a program that changes its user) while this
    // loop answers; gives the lines of its out file.
    std::vector<std::string> Run(const std::vector<std::string>& arguments, int cut = 0,
                                 const std::vector<std::string>& prefix = {},
                                 char* const* environment = nullptr) {
        const std::string program = (folder_ / "uploadclient_testprog").string();
        if (!fs::exists(program))
            fs::copy_file(fs::path(QM_TEST_BIN_DIR) / "uploadclient_testprog", program);
        const std::string out = (folder_ / "out.txt").string();
        fs::remove(out);
        std::vector<std::string> words = prefix;
        const std::vector<std::string> own = {
            program, title_, out, "UploadClient/test/" + tag_, std::to_string(cut), "/data/in"};
        words.insert(words.end(), own.begin(), own.end());
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<const char*> argv;
        for (const std::string& w : words)
            argv.push_back(w.c_str());
        argv.push_back(nullptr);
        rtl_spawn_options options;
        options.environment = environment;
        int pid = 0, code = -1;
        EXPECT_EQ(rtl_spawn(argv.data(), options, &pid), 0);
        // The child is waited for once; the loop may ask again after it has ended.
        bool ended = false;
        EXPECT_TRUE(LoopUntil([&] { return ended || (ended = rtl_spawn_wait(pid, 0, &code) == 1); },
                              30000));
        EXPECT_EQ(code, 0);
        std::vector<std::string> lines;
        std::ifstream in(out);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    std::string tag_;
    fs::path folder_;
    std::string title_;
    HWND window_ = nullptr;
};

TEST_F(UploadClient, AnotherProcessGetsItsRequestDoneAndTheReplyWhileItWaits) {
    auto lines = Run({"-upload", "report.pdf", "-cal"});
    EXPECT_EQ(lines, (std::vector<std::string>{"result 1", "reply 0 done 00"}));
    EXPECT_EQ(shared, std::vector<std::string>{"/data/in/report.pdf"});
    EXPECT_EQ(flags, 0x2);

    flags = -1;
    lines = Run({"-fs", "-x"});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "reply 0 done " +
                            Hex("Unknown option (-x)\n\n" + std::string(UploadHelpText().c_str())) +
                            "00");
    EXPECT_EQ(flags, 0x4);
    EXPECT_EQ(requests, 2);
}

TEST_F(UploadClient, ACutRecordIsRefusedWithAnErrorReply) {
    for (int cut : {5008, 100, 4}) {
        flags = -1;
        auto lines = Run({"-upload", "a.txt", "-cal"}, cut);
        ASSERT_EQ(lines.size(), 2u) << cut;
        EXPECT_EQ(lines[0], "result 0") << cut;
        EXPECT_EQ(lines[1].rfind("reply 0 done " + Hex("Invalid request ("), 0), 0u) << cut;
        EXPECT_TRUE(shared.empty()) << cut;
        EXPECT_EQ(flags, -1) << cut;
    }
}

TEST_F(UploadClient, AClientOfAnotherUserReachesNothing) {
    if (!RunningAsRoot()) GTEST_SKIP() << "only root can start a client as another user";
    // The client runs as "nobody", in a home of its own, with no run-time folder of ours; the
    // test's own temporary folder is closed to other users, so its files go to one in /tmp.
    fs::remove_all(folder_);
    folder_ = fs::path("/tmp") / ("qmuploadother" + tag_);
    fs::create_directories(folder_);
    fs::permissions(folder_, fs::perms::all);
    std::vector<std::string> environment = {"HOME=" + folder_.string(), "QT_QPA_PLATFORM=offscreen",
                                            "PATH=/usr/bin:/bin"};
    std::vector<char*> pointers;
    for (std::string& text : environment)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    auto lines =
        Run({"-upload", "a.txt", "-cal"}, 0,
            {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"}, pointers.data());
    EXPECT_EQ(lines, std::vector<std::string>{"no window"});
    EXPECT_EQ(requests, 0);
    EXPECT_TRUE(shared.empty());
    EXPECT_EQ(flags, -1);
}

} // namespace
