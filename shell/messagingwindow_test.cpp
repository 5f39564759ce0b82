// Tests of the messaging window: the second-instance record's bytes, how the receiver splits
// and obeys a record (short, unterminated, too many arguments), and which message reaches which
// handler. The modules above the shell are recorded through their entry points.
#include "shell/messagingwindow.h"

#include "platform/win/messages.h"
#include "runtime/scheduler.h"
#include "shell/startflags.h"
#include "shell/startmodules.h"
#include "shell/startup.h"
#include "shell/uploadfiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> calls;
std::vector<std::string> shared;

class MessagingWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        calls.clear();
        shared.clear();
        saved_ = StartupModuleHooks();
        StartupModules& modules = StartupModuleHooks();
        modules.tray_start = [] { calls.push_back("tray_start"); };
        modules.calendar_start = [](bool show) {
            calls.push_back(show ? "calendar_start 1" : "calendar_start 0");
        };
        modules.putfile_start = [](bool show) {
            calls.push_back(show ? "putfile_start 1" : "putfile_start 0");
        };
        modules.main_tray_click = [](bool left, bool twice) {
            calls.push_back(std::string("tray_click ") + (left ? "left" : "right") +
                            (twice ? " double" : " single"));
        };
        SetShareFilesHandler([](const AList<AnsiString>& names) {
            for (int i = 0; i < names.Count(); ++i)
                shared.push_back(names.Item(i).c_str());
        });
        QuillmateRegisterMessages();
    }
    void TearDown() override {
        StartupModuleHooks() = saved_;
        SetShareFilesHandler(nullptr);
    }

    static LRESULT Copy(ULONG_PTR kind, const std::string& bytes) {
        COPYDATASTRUCT record;
        record.dwData = kind;
        record.cbData = static_cast<DWORD>(bytes.size());
        record.lpData = const_cast<char*>(bytes.data());
        return QuillmateLoop(nullptr, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record));
    }

    StartupModules saved_;
};

TEST_F(MessagingWindow, TheRecordHoldsEveryArgumentZeroEndedAndTwoClosingZeros) {
    const char* arguments[] = {"a.exe", "-cal"};
    const AnsiString block = QuillmateArgumentBlock(arguments, 2);
    EXPECT_EQ(13, block.Length());
    EXPECT_EQ(std::string("a.exe\0-cal\0\0\0", 13), std::string(block.c_str(), block.Length()));
    EXPECT_EQ(std::string("\0\0", 2), std::string(QuillmateArgumentBlock(nullptr, 0).c_str(), 2));
}

TEST_F(MessagingWindow, ARecordIsObeyedAsTheStartFlagsOfItsArguments) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"-cal", std::string("a.exe\0-cal\0\0\0", 13), {"tray_start", "calendar_start 1"}},
        {"-fs", std::string("a\0-fs\0\0\0", 8), {"tray_start", "putfile_start 1"}},
        {"empty", std::string(), {"tray_start"}},
        {"a zero byte first", std::string("\0-cal\0\0\0", 8), {"tray_start"}},
        // No closing zeros: the last argument ends where the record ends.
        {"unterminated", std::string("a\0-cal", 6), {"tray_start", "calendar_start 1"}},
        {"cut inside a switch", std::string("a\0-ca", 5), {"tray_start"}},
        // The list ends at the first empty argument.
        {"empty argument", std::string("a\0\0-cal\0\0\0", 10), {"tray_start"}},
    };
    for (const Case& c : cases) {
        calls.clear();
        EXPECT_EQ(1, Copy(QuillmateMessages().command_line_args, c.bytes)) << c.name;
        EXPECT_EQ(c.calls, calls) << c.name;
    }
}

// A copy started with the upload options hands its file over as a share request.
TEST_F(MessagingWindow, ACopyWithTheUploadOptionsHandsItsFileOverToShare) {
    static std::vector<std::string> files;
    static UploadFileOptions got;
    files.clear();
    SetUploadFilesHandler([](const AList<AnsiString>& names, const UploadFileOptions& options) {
        for (int i = 0; i < names.Count(); ++i)
            files.push_back(names.Item(i).c_str());
        got = options;
    });
    const std::string block("q\0-upload\0/home/ann/Holiday 1.jpg\0-folder=Pictures\0-start\0\0\0",
                            60);
    EXPECT_EQ(1, Copy(QuillmateMessages().command_line_args, block));
    SetUploadFilesHandler(nullptr);
    EXPECT_EQ(std::vector<std::string>{"/home/ann/Holiday 1.jpg"}, files);
    EXPECT_TRUE(got.share_at_once);
    EXPECT_STREQ("Pictures", got.target_folder.c_str());
    // Nothing else is started: no start switch was given.
    EXPECT_TRUE(calls.empty());
}

// A stop handed over by another copy is answered at once and carried out from the call-soon
// queue: the question a stop may ask (an editor's unsaved changes) never runs inside the
// message the other copy waits on.
TEST_F(MessagingWindow, AStopIsAnsweredFirstAndCarriedOutFromTheCallSoonQueue) {
    SchedulerTestingReset();
    EXPECT_EQ(1, Copy(QuillmateMessages().command_line_args, std::string("a\0-stop\0\0\0", 10)));
    EXPECT_EQ(1, CallSoonCount()) << "the stop waits for the next pass of the queue";
    EXPECT_TRUE(calls.empty());
    // Carried out here, the stop would end this test's process.
    SchedulerTestingReset();
    EXPECT_EQ(0, CallSoonCount());
}

TEST_F(MessagingWindow, SharedFilesFollowTheSwitchAndTheRecordStopsAtAThousandArguments) {
    const std::string two = std::string("a.exe\0-sharefile\0/t/one\0/t/two words\0\0\0", 39);
    EXPECT_EQ(1, Copy(QuillmateMessages().command_line_args, two));
    EXPECT_EQ((std::vector<std::string>{"/t/one", "/t/two words"}), shared);

    shared.clear();
    std::vector<std::string> names{"a.exe", "-sharefile"};
    for (int i = 0; i < 1198; ++i)
        names.push_back("f" + std::to_string(i));
    std::vector<const char*> arguments;
    for (const std::string& name : names)
        arguments.push_back(name.c_str());
    const AnsiString block =
        QuillmateArgumentBlock(arguments.data(), static_cast<int>(arguments.size()));
    EXPECT_EQ(
        1, Copy(QuillmateMessages().command_line_args, std::string(block.c_str(), block.Length())));
    ASSERT_EQ(998u, shared.size()) << "1000 arguments with the program and the switch";
    EXPECT_EQ("f0", shared.front());
    EXPECT_EQ("f997", shared.back());
}

TEST_F(MessagingWindow, EachMessageReachesItsHandler) {
    const QuillmateMessageNumbers& numbers = QuillmateMessages();
    ASSERT_NE(0u, numbers.spawn);
    EXPECT_NE(numbers.spawn, numbers.command_line_args);
    EXPECT_EQ(numbers.spawn, RegisterWindowMessage("QuillmateSpawn")) << "the same every time";

    // "QuillmateSpawn" 0 and 1 are a left single click on the tray icon, not a tray start.
    EXPECT_EQ(0, QuillmateLoop(nullptr, numbers.spawn, 0, 0));
    EXPECT_EQ(0, QuillmateLoop(nullptr, numbers.spawn, 1, 0));
    EXPECT_EQ((std::vector<std::string>{"tray_click left single", "tray_click left single"}),
              calls);
    calls.clear();
    EXPECT_EQ(0, QuillmateLoop(nullptr, numbers.spawn, kStartCalendar, 0));
    EXPECT_EQ((std::vector<std::string>{"calendar_start 1"}), calls);

    // A copy-data record of an unknown kind, or without a record, changes nothing.
    calls.clear();
    EXPECT_EQ(0, Copy(numbers.spawn, std::string("a\0-cal\0\0\0", 9)));
    EXPECT_EQ(0, Copy(0, std::string("a\0-cal\0\0\0", 9)));
    EXPECT_EQ(0, QuillmateLoop(nullptr, WM_COPYDATA, 0, 0));
    EXPECT_EQ(0, QuillmateLoop(nullptr, numbers.taskbar_created, 0, 0));
    // An upload client's record goes to its own handler, which refuses a cut one.
    EXPECT_EQ(0, Copy(numbers.cmd_line, std::string("a\0-cal\0\0\0", 9)));
    EXPECT_TRUE(calls.empty());
}

} // namespace
