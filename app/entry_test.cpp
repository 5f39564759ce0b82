// Tests of the program entry as real processes: the "-kill" switch, the single instance and the
// second copy's hand-over, the order of start-up and shutdown, the crash report from a handler's
// exception, the hang watchdog, the replay of "last_args.txt" and the phrase generator of
// "-dolang". Each test runs its own copy of the entry program in a folder of its own, since the
// program keeps its diagnostics files beside itself.
#include "appearance/pictures.h"
#include "platform/rtl/spawn.h"
#include "platform/rtl/testbindir_testing.h"
#include "platform/vcl/graphics.h"
#include "runtime/instance.h"
#include "shell/userdata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Generous bounds: the machine may be a loaded two-core one.
constexpr int kRunTimeoutMs = 60000;

std::string ReadFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A message as it reads, whatever the width its window broke its lines at: a line end after a
// space (a break between words) is taken out.
std::string Unwrapped(std::string text) {
    for (const std::string wrap : {" \r\n", " \n"})
        for (size_t at; (at = text.find(wrap)) != std::string::npos;)
            text.replace(at, wrap.size(), " ");
    return text;
}

class EntryProcess : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("entry-" +
                   std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder_);
        program_ = Install(folder_);
    }

    // Copies the entry program into the folder; gives its path.
    static fs::path Install(const fs::path& folder) {
        fs::create_directories(folder);
        fs::path program = folder / "entry_testprog";
        fs::copy_file(fs::path(QM_TEST_BIN_DIR) / "entry_testprog", program,
                      fs::copy_options::overwrite_existing);
        return program;
    }

    int Start(const fs::path& program, const std::vector<std::string>& args,
              char* const* environment = nullptr) {
        std::vector<const char*> argv{program.c_str()};
        for (const std::string& arg : args)
            argv.push_back(arg.c_str());
        argv.push_back(nullptr);
        rtl_spawn_options options;
        options.environment = environment;
        // The program's own folder is its current folder too: the "-dolang" run writes there.
        const std::string folder = program.parent_path().string();
        options.folder = folder.c_str();
        int pid = 0;
        EXPECT_EQ(0, rtl_spawn(argv.data(), options, &pid));
        return pid;
    }

    // Runs the program to its end; gives its exit code (-1 when it did not end in time).
    int Run(const std::vector<std::string>& args, const std::string& mode = "") {
        WriteFile(folder_ / "entry_mode.txt", mode);
        return Wait(Start(program_, args));
    }

    static int Wait(int pid) {
        int code = -1;
        if (rtl_spawn_wait(pid, kRunTimeoutMs, &code) != 1) {
            rtl_spawn_release(pid);
            return -1;
        }
        return code;
    }

    // Waits until the program's report holds the text.
    static bool WaitForText(const fs::path& file, const std::string& text) {
        for (int i = 0; i < kRunTimeoutMs / 50; ++i) {
            if (ReadFile(file).find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    std::string Out() const { return ReadFile(folder_ / "entry_out.txt"); }

    fs::path folder_;
    fs::path program_;
};

TEST_F(EntryProcess, KillWithNoRunningCopyWritesTheMarkerAndExitsAtOnce) {
    EXPECT_EQ(0, Run({"-kill"}));
    EXPECT_EQ("x", ReadFile(folder_ / "program.die"));
    EXPECT_EQ(std::string::npos, Out().find("started")) << "no window, no shell";
    EXPECT_FALSE(fs::exists(folder_ / "Crash.log"));
}

TEST_F(EntryProcess, WithoutADisplayItSaysSoAndEndsWithAnError) {
    std::string home = "HOME=" + folder_.string();
    std::string runtime = "XDG_RUNTIME_DIR=" + folder_.string();
    char* environment[] = {home.data(), runtime.data(), nullptr};
    EXPECT_EQ(2, Wait(Start(program_, {}, environment)));
    EXPECT_FALSE(fs::exists(folder_ / "entry_out.txt")) << "nothing of the program ran";
}

// The lines of the report that start with the prefix, the prefix taken off.
std::vector<std::string> Lines(const std::string& report, const std::string& prefix) {
    std::vector<std::string> lines;
    std::istringstream in(report);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) lines.push_back(line.substr(prefix.size()));
    return lines;
}

TEST_F(EntryProcess, SecondCopyHandsItsArgumentsToTheFirstAndEnds) {
    WriteFile(folder_ / "entry_mode.txt", "wait");
    int first = Start(program_, {});
    ASSERT_TRUE(WaitForText(folder_ / "entry_out.txt", "started"));

    // The same program file, with its own report: it forwards "-cal" and ends with 0.
    WriteFile(folder_ / "entry_mode.txt", "second second_out.txt");
    EXPECT_EQ(0, Wait(Start(program_, {"-cal"})));
    EXPECT_TRUE(WaitForText(folder_ / "entry_out.txt", "module calendar_start 1"));
    const std::vector<std::string> second = Lines(ReadFile(folder_ / "second_out.txt"), "step ");
    ASSERT_NE(second.end(), std::find(second.begin(), second.end(), "second copy"));
    for (const char* step :
         {"CreatecommonQuillmateForms", "GuiTrayInit", "QuillmateGuiInit", "CreateMessagingWindow",
          "GetInstanceLock", "QuillmateEnableAllHotKeys", "QuillmateStartDo"})
        EXPECT_EQ(second.end(), std::find(second.begin(), second.end(), step)) << step;
    EXPECT_EQ(std::vector<std::string>{}, Lines(ReadFile(folder_ / "second_out.txt"), "module "))
        << "the second copy starts no module, so its shutdown frees none";
    // The first copy obeyed the forwarded flags: the tray start and the calendar.
    const std::vector<std::string> modules = Lines(Out(), "module ");
    const auto started = std::find(modules.begin(), modules.end(), "calendar_init_check");
    EXPECT_EQ((std::vector<std::string>{"calendar_init_check", "tray_start", "tray_start",
                                        "calendar_start 1"}),
              std::vector<std::string>(started, modules.end()));

    // "-stop" from another copy shuts the first one down in order.
    WriteFile(folder_ / "entry_mode.txt", "second stop_out.txt");
    EXPECT_EQ(0, Wait(Start(program_, {"-stop"})));
    EXPECT_EQ(0, Wait(first));
    EXPECT_NE(std::string::npos, Out().find("step ShutDown Finished\n")) << Out();
}

TEST_F(EntryProcess, AnotherProgramFileOnTheSameDataFolderIsToldSoAndEnds) {
    WriteFile(folder_ / "entry_mode.txt", "wait");
    int first = Start(program_, {});
    ASSERT_TRUE(WaitForText(folder_ / "entry_out.txt", "started"));

    // Another program file with the same data folder: the lock refuses it, with a message.
    fs::path other = Install(folder_ / "other");
    WriteFile(folder_ / "other" / "entry_mode.txt", "answer");
    EXPECT_EQ(0, Wait(Start(other, {"-cal"})));
    const std::string out = ReadFile(folder_ / "other" / "entry_out.txt");
    EXPECT_NE(std::string::npos,
              out.find("confirm [] [Quillmate is already running using the folder "))
        << out;
    // The folder is the one both copies share, the user data folder of this environment.
    EXPECT_NE(std::string::npos, out.find(std::string(FileUser("").c_str()) + "\r\n")) << out;
    EXPECT_NE(std::string::npos,
              Unwrapped(out).find(
                  "Only one instance of Quillmate can use a given data folder at a time."))
        << out;
    EXPECT_EQ(std::string::npos, out.find("started")) << out;
    // It is refused before any module or form comes up: nothing of it runs (no tick, no
    // session) while the refusal is shown.
    EXPECT_EQ(std::vector<std::string>{}, Lines(out, "module ")) << out;
    const std::vector<std::string> steps = Lines(out, "step ");
    ASSERT_FALSE(steps.empty()) << out;
    EXPECT_EQ("GetInstanceLock", steps.back()) << out;
    EXPECT_EQ(std::string::npos, out.find("step ShutDown")) << "no shutdown sequence";

    WriteFile(folder_ / "entry_stop.txt", "");
    EXPECT_EQ(0, Wait(first));
    // Once the first copy has ended, the other one starts.
    WriteFile(folder_ / "other" / "entry_mode.txt", "args");
    EXPECT_EQ(0, Wait(Start(other, {})));
    EXPECT_NE(std::string::npos, ReadFile(folder_ / "other" / "entry_out.txt").find("started"));
}

// A copy that holds the instance mutex but shows no messaging window (the test itself holds
// the program's mutex): the second copy keeps looking, and goes on as the first copy once the
// mutex is free.
TEST_F(EntryProcess, SecondCopyKeepsTryingWhileTheFirstHasNoWindowYet) {
    ASSERT_TRUE(GetInstanceMutexDo(program_.c_str()));
    WriteFile(folder_ / "entry_mode.txt", "args");
    int copy = Start(program_, {"-cal"});
    ASSERT_TRUE(WaitForText(folder_ / "entry_out.txt", "step GetInstanceMutex\n"));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(std::string::npos, Out().find("GuiTrayInit")) << Out();
    FreeInstanceMutex();
    EXPECT_EQ(0, Wait(copy));
    EXPECT_NE(std::string::npos, Out().find("module calendar_start 1\nstep start-up complete\n"))
        << Out();
}

// When no window shows up at all, the second copy gives up after a bounded wait and says so.
TEST_F(EntryProcess, SecondCopyGivesUpWithAMessageWhenTheFirstNeverAnswers) {
    ASSERT_TRUE(GetInstanceMutexDo(program_.c_str()));
    EXPECT_EQ(1, Run({"-cal"}, "answer"));
    FreeInstanceMutex();
    const std::string out = Out();
    // The text is wrapped to the window, so it is looked for in pieces.
    EXPECT_NE(std::string::npos, out.find("confirm [] [Quillmate is already running")) << out;
    EXPECT_NE(std::string::npos, out.find("not answer.")) << out;
    EXPECT_EQ(std::string::npos, out.find("GuiTrayInit")) << out;
    EXPECT_EQ(std::string::npos, out.find("module calendar_start")) << out;
}

// Sends the process the signal (named as kill(1) names it); 0 when it was sent.
int Signal(int pid, const std::string& name) {
    return std::system(("kill -" + name + " " + std::to_string(pid)).c_str());
}

// A first copy that takes no messages (stopped with SIGSTOP) never holds a later start: each
// second copy, and a crowd of them that fills the first copy's queue of connections, tells the
// user that the first does not answer and ends with an error. Once the first runs on, a second
// copy hands its command line over as before.
TEST_F(EntryProcess, AStoppedFirstCopyIsReportedByEverySecondCopy) {
    WriteFile(folder_ / "entry_mode.txt", "wait");
    int first = Start(program_, {});
    ASSERT_TRUE(WaitForText(folder_ / "entry_out.txt", "step start-up complete"));
    ASSERT_EQ(0, Signal(first, "STOP"));

    WriteFile(folder_ / "entry_mode.txt", "answer second_out.txt");
    EXPECT_EQ(1, Wait(Start(program_, {"-cal"})));
    const std::string second = ReadFile(folder_ / "second_out.txt");
    EXPECT_NE(std::string::npos, second.find("confirm [] [Quillmate is already running")) << second;
    EXPECT_NE(std::string::npos, second.find("not answer.")) << second;
    EXPECT_EQ(std::string::npos, second.find("step second copy")) << second;
    EXPECT_EQ(std::string::npos, second.find("GuiTrayInit")) << second;

    WriteFile(folder_ / "entry_mode.txt", "answer crowd_out.txt");
    std::vector<int> crowd;
    for (int i = 0; i < 8; ++i)
        crowd.push_back(Start(program_, {"-cal"}));
    for (int pid : crowd)
        EXPECT_EQ(1, Wait(pid));

    ASSERT_EQ(0, Signal(first, "CONT"));
    EXPECT_EQ(std::string::npos, Out().find("module calendar_start 1")) << Out();
    WriteFile(folder_ / "entry_mode.txt", "second later_out.txt");
    EXPECT_EQ(0, Wait(Start(program_, {"-cal"})));
    EXPECT_TRUE(WaitForText(folder_ / "entry_out.txt", "module calendar_start 1"));
    WriteFile(folder_ / "entry_stop.txt", "");
    EXPECT_EQ(0, Wait(first));
}

// Two program files whose paths differ only in letter case are two programs: the second is not
// taken for a copy of the first (it hands nothing over) and meets the shared data folder's lock.
TEST_F(EntryProcess, AProgramFileWhosePathDiffersOnlyInCaseIsAnotherProgram) {
    fs::path upper = Install(folder_ / "Quill");
    fs::path lower = Install(folder_ / "quill");
    WriteFile(folder_ / "Quill" / "entry_mode.txt", "wait");
    int first = Start(upper, {});
    ASSERT_TRUE(WaitForText(folder_ / "Quill" / "entry_out.txt", "step start-up complete"));

    WriteFile(folder_ / "quill" / "entry_mode.txt", "answer");
    EXPECT_EQ(0, Wait(Start(lower, {"-cal"})));
    const std::string out = ReadFile(folder_ / "quill" / "entry_out.txt");
    EXPECT_EQ(std::string::npos, out.find("step second copy")) << out;
    EXPECT_NE(std::string::npos, out.find("step GetInstanceLock")) << out;
    EXPECT_NE(std::string::npos,
              out.find("confirm [] [Quillmate is already running using the folder "))
        << out;
    EXPECT_EQ(std::string::npos,
              ReadFile(folder_ / "Quill" / "entry_out.txt").find("module calendar_start 1"));

    WriteFile(folder_ / "Quill" / "entry_stop.txt", "");
    EXPECT_EQ(0, Wait(first));
}

// A command line longer than a message to another process may carry is refused with a message
// (and an error), not dropped; the first copy gets nothing and still takes a later one.
TEST_F(EntryProcess, ACommandLineTooLongToHandOverIsRefusedWithAMessage) {
    WriteFile(folder_ / "entry_mode.txt", "wait");
    int first = Start(program_, {});
    ASSERT_TRUE(WaitForText(folder_ / "entry_out.txt", "step start-up complete"));

    // Ten arguments of 110000 bytes: over 1 MiB together, each under the system's own limit.
    std::vector<std::string> args(10, std::string(110000, 'a'));
    args.push_back("-cal");
    WriteFile(folder_ / "entry_mode.txt", "answer long_out.txt");
    EXPECT_EQ(1, Wait(Start(program_, args)));
    const std::string out = ReadFile(folder_ / "long_out.txt");
    EXPECT_NE(std::string::npos, out.find("too long")) << out.substr(0, 2000);
    EXPECT_NE(std::string::npos, out.find("1048576")) << out.substr(0, 2000);
    EXPECT_EQ(std::string::npos, out.find("step second copy"));
    EXPECT_EQ(std::string::npos, Out().find("module calendar_start 1")) << Out();

    WriteFile(folder_ / "entry_mode.txt", "second short_out.txt");
    EXPECT_EQ(0, Wait(Start(program_, {"-cal"})));
    EXPECT_TRUE(WaitForText(folder_ / "entry_out.txt", "module calendar_start 1"));
    WriteFile(folder_ / "entry_stop.txt", "");
    EXPECT_EQ(0, Wait(first));
}

TEST_F(EntryProcess, StopWithNoRunningCopyEndsDuringStartUp) {
    EXPECT_EQ(0, Run({"-stop"}));
    const std::string out = Out();
    EXPECT_NE(std::string::npos, out.find("step QuillmateStartDo\n")) << out;
    EXPECT_EQ(std::string::npos, out.find("module tray_start")) << out;
    EXPECT_EQ(std::string::npos, out.find("start-up complete")) << out;
    EXPECT_EQ(std::string::npos, out.find("started")) << out;
    EXPECT_EQ(std::string::npos, out.find("step QuillmateCloseAllWindows")) << out;
}

TEST_F(EntryProcess, ModulesComeUpAndGoDownInOrder) {
    ASSERT_EQ(0, Run({"-fs"}, "args"));
    const std::vector<std::string> expected{
        "step QuillmateInitTest",
        "step RegisterWindowMessage",
        "step SocketSetOnCanAttemptNetworkConnections",
        "step LangSetOnChanged",
        "step GetInstanceMutex",
        "step GetInstanceLock",
        "step CreatecommonQuillmateForms",
        "step lang_set_created",
        "step SetTaskBar",
        "step LoadAppIcon",
        "step GuiTrayInit",
        "module tray_init",
        "step QuillmateGuiInit",
        "module calendar_create_actions",
        "step CreateMessagingWindow",
        "step QuillmateEnableAllHotKeys",
        "step CalendarInitCheck",
        "module calendar_init_check",
        "step QuillmateStartDo",
        "module tray_start",
        "module putfile_start 1",
        "step start-up complete",
        "started",
        "step QuillmateCloseAllWindows",
        "step SetTerminatingNow",
        "step GuiTrayShutdown",
        "module tray_shutdown",
        "step PopupClear",
        "step Preferences",
        "step SyncFreeAll",
        "module sync_free_all",
        "step FreePictureCache",
        "step QuillmateActionsFree",
        "step CalendarEventsFreeAll",
        "step IconCacheFree",
        "step ContactsFree",
        "module contacts_free",
        "step OnlineFreeAll",
        "step GuiFontsAndColorsFreeAll",
        "step MessagesFreeAll",
        "step Confirm",
        "step Upgrade",
        "step SyncStatus",
        "step PopupFree",
        "step lang_free",
        "step tcp_free_all",
        "step IsConnectedToInternetFree",
        "step DeleteSoonDo",
        "step ShutDown Finished",
        "step diagnostics",
    };
    std::vector<std::string> lines;
    for (const std::string& line : Lines(Out(), ""))
        if (line.rfind("arg ", 0) != 0) lines.push_back(line);
    EXPECT_EQ(expected, lines);
}

TEST_F(EntryProcess, HandlerExceptionWritesTheWholeCrashLogShowsTheDialogAndGoesOn) {
    WriteFile(folder_ / "Crash.log", "previous run\n");
    ASSERT_EQ(0, Run({}, "throw"));
    std::string out = Out();
    EXPECT_NE(std::string::npos, out.find("dialog [Quillmate Program Error]")) << out;
    EXPECT_NE(std::string::npos, out.find("message [A Program Error has Occurred")) << out;
    EXPECT_NE(std::string::npos, out.find("button [OK]\nbutton [Send Email Report]\n")) << out;
    EXPECT_EQ(std::string::npos, out.find("View Crash Log")) << out;
    EXPECT_NE(std::string::npos, out.find("alive")) << "the program goes on after the dialog";

    EXPECT_EQ("previous run\n", ReadFile(folder_ / "Crash.log.old"));
    std::string log = ReadFile(folder_ / "Crash.log");
    const char* parts[] = {"*******************************\r\n**** APPLICATION EXCEPTION ****\r\n",
                           "Error occured at ",
                           "\r\nProgram started at ",
                           "An Untrapped Exception (1) occurred at address 0x",
                           "test fault from a timerabc\r\n",
                           "From component name [",
                           "A Program Error has Occurred",
                           "Finished at: ",
                           "\r\nTrace log follows:\r\n\r\n",
                           "Stack:\r\n\r\n\r\nStack From ",
                           "\r\nFinished at "};
    size_t at = 0;
    for (const char* part : parts) {
        size_t found = log.find(part, at);
        ASSERT_NE(std::string::npos, found) << "missing or out of order: " << part << "\n" << log;
        at = found;
    }
    for (size_t i = 0; i < log.size(); ++i)
        ASSERT_TRUE(log[i] != '\n' || (i > 0 && log[i - 1] == '\r')) << "a lone LF at " << i;

    // The exception line and the position name the statement that raised the fault.
    const size_t raise = out.find("raise at ");
    ASSERT_NE(std::string::npos, raise) << out;
    const std::string position = out.substr(raise + 9, out.find('\n', raise) - raise - 9);
    const std::string file = position.substr(0, position.find(':'));
    const std::string line = position.substr(position.find(':') + 1);
    EXPECT_NE(std::string::npos, log.find("in " + file + " line " + line + ":\r\n")) << log;
    EXPECT_NE(std::string::npos, log.find("\r\nFinished at " + position + "\r\n")) << log;
    EXPECT_EQ(std::string::npos, log.find("in crashreport.cpp line")) << log;

    // The stack holds the calls live at the fault, oldest first: the timer handler and the
    // function it called; nothing of the start-up that had returned (the trace starts inside
    // WinMain, which therefore has no entry of its own).
    const size_t stack = log.find("Stack:\r\n");
    const std::string section = log.substr(stack, log.find("\r\nFinished at ", stack) - stack);
    std::vector<std::string> functions;
    for (size_t at = section.find('-'); at != std::string::npos;) {
        const size_t start = section.rfind('\n', at) + 1;
        if (section.compare(start, 6, "Stack ") != 0 && section.compare(start, 3, "...") != 0) {
            const size_t via = section.find(" via ", at);
            functions.push_back(section.substr(at + 1, via - at - 1));
        }
        at = section.find('-', section.find('\n', at));
    }
    EXPECT_EQ((std::vector<std::string>{" ::Act", " ::RaiseFault"}), functions) << section;
}

TEST_F(EntryProcess, BlockedUserInterfaceWithDieMarkerWritesTheReportAndExits0) {
    WriteFile(folder_ / "program.die", "left from an earlier run");
    WriteFile(folder_ / "entry_mode.txt", "block");
    int pid = Start(program_, {});
    ASSERT_TRUE(WaitForText(folder_ / "entry_out.txt", "started"));
    EXPECT_FALSE(fs::exists(folder_ / "program.die")) << "a leftover marker is deleted at start";
    WriteFile(folder_ / "program.die", "x");
    EXPECT_EQ(0, Wait(pid));
    std::string log = ReadFile(folder_ / "Crash.log");
    EXPECT_NE(std::string::npos, log.find("**** APPLICATION EXCEPTION ****")) << log;
    EXPECT_NE(std::string::npos, log.find("Stack:")) << log;
    EXPECT_EQ(std::string::npos, Out().find("dialog")) << "a watchdog report shows no dialog";
}

// "-kill" asks the running copy: a hung one writes its report and ends; one that answers is
// left running, and the marker goes once the request has timed out, so that a later busy
// spell does not end it with a report nobody asks for any more.
TEST_F(EntryProcess, KillLeavesNoMarkerBehindWhetherTheRunningCopyWasHungOrNot) {
    for (const char* mode : {"wait", "block"}) {
        SCOPED_TRACE(mode);
        fs::remove(folder_ / "Crash.log");
        fs::remove(folder_ / "entry_out.txt");
        WriteFile(folder_ / "entry_mode.txt", mode);
        int first = Start(program_, {});
        // The copy that answers is asked once it has been idle (see the test below).
        ASSERT_TRUE(WaitForText(folder_ / "entry_out.txt",
                                std::string(mode) == "wait" ? "waiting" : "started"));
        WriteFile(folder_ / "entry_mode.txt", "second kill_out.txt");
        EXPECT_EQ(0, Wait(Start(program_, {"-kill"})));
        EXPECT_FALSE(fs::exists(folder_ / "program.die"));
        if (std::string(mode) == "block") {
            EXPECT_EQ(0, Wait(first));
            EXPECT_NE(std::string::npos,
                      ReadFile(folder_ / "Crash.log").find("**** APPLICATION EXCEPTION ****"));
            continue;
        }
        EXPECT_FALSE(fs::exists(folder_ / "Crash.log")) << ReadFile(folder_ / "Crash.log");
        WriteFile(folder_ / "entry_stop.txt", "");
        EXPECT_EQ(0, Wait(first)) << "the copy that answered ran on";
        fs::remove(folder_ / "entry_stop.txt");
    }
}

// "program.die" (as "-kill" writes it) asks a hung copy for its report; a copy that only waits
// for input answers the watchdog and is not hung, however long nothing happens.
// The preferences load before the modules start, but their window is made after the tray
// icon is up: by the first tick of the loop, without anyone asking for it.
TEST_F(EntryProcess, ThePreferencesWindowIsMadeAfterTheTrayIconWithoutBeingAskedFor) {
    WriteFile(folder_ / "entry_mode.txt", "wait");
    const int pid = Start(program_, {});
    ASSERT_TRUE(WaitForText(folder_ / "entry_out.txt", "preferences window\n")) << Out();
    WriteFile(folder_ / "entry_stop.txt", "x");
    EXPECT_EQ(0, Wait(pid));
    const std::vector<std::string> lines = Lines(Out(), "");
    const auto at = [&](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) - lines.begin();
    };
    const auto end = static_cast<std::ptrdiff_t>(lines.size());
    EXPECT_LT(at("module tray_start"), at("step start-up complete")) << Out();
    EXPECT_LT(at("step start-up complete"), at("started, preferences window not made")) << Out();
    EXPECT_LT(at("started, preferences window not made"), at("preferences window")) << Out();
    EXPECT_LT(at("preferences window"), end) << Out();
    EXPECT_LT(at("step ShutDown Finished"), end) << Out();
}

TEST_F(EntryProcess, IdleProgramWithDieMarkerIsNotHungForTwentySeconds) {
    WriteFile(folder_ / "entry_mode.txt", "still");
    int pid = Start(program_, {});
    // From its first idle moment on: a start-up that took more than the watchdog's five seconds
    // on a busy machine counts as a hang until then.
    ASSERT_TRUE(WaitForText(folder_ / "entry_out.txt", "waiting"));
    WriteFile(folder_ / "program.die", "x");
    EXPECT_EQ(0, Wait(pid));
    EXPECT_NE(std::string::npos, Out().find("alive")) << Out();
    EXPECT_FALSE(fs::exists(folder_ / "Crash.log")) << ReadFile(folder_ / "Crash.log");
}

TEST_F(EntryProcess, LastArgsAreRecordedAndReplayed) {
    ASSERT_EQ(0, Run({"-tray", "two words", ""}, "args"));
    EXPECT_EQ("-tray\r\ntwo words\r\n\r\n", ReadFile(folder_ / "last_args.txt"));

    ASSERT_EQ(0, Run({"-LAST_ARGS"}, "args"));
    EXPECT_EQ((std::vector<std::string>{"1 5 [-tray]", "2 9 [two words]", "3 0 []"}),
              Lines(Out(), "arg "));
    EXPECT_EQ("-tray\r\ntwo words\r\n\r\n", ReadFile(folder_ / "last_args.txt"))
        << "replay keeps it";

    // With another argument beside it, "-last_args" is recorded, not replayed.
    ASSERT_EQ(0, Run({"-last_args", "-tray"}, "args"));
    EXPECT_EQ("-last_args\r\n-tray\r\n", ReadFile(folder_ / "last_args.txt"));

    // "-dolang" and a run without arguments leave the file alone.
    ASSERT_EQ(0, Run({}, "args"));
    ASSERT_EQ(0, Run({"-x", "-dolang"}));
    EXPECT_EQ("-last_args\r\n-tray\r\n", ReadFile(folder_ / "last_args.txt"));
}

// The files that the phrase generator writes (the routines, the buttons, the phrases), by name.
// buttons.txt with the pictures the buttons fall back to (" / OKButton") left out.
std::string ButtonNames(const std::string& buttons) {
    std::string names;
    std::istringstream lines(buttons);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t picture = line.find(" / ");
        if (picture != std::string::npos) line = line.substr(0, picture) + "\r";
        names += line + "\n";
    }
    return names;
}

// The pictures buttons.txt names after " / ", each once.
std::vector<std::string> ButtonPictures(const std::string& buttons) {
    std::vector<std::string> pictures;
    std::istringstream lines(buttons);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t at = line.find(" / ");
        if (at == std::string::npos) continue;
        std::string name = line.substr(at + 3);
        if (!name.empty() && name.back() == '\r') name.pop_back();
        if (std::find(pictures.begin(), pictures.end(), name) == pictures.end())
            pictures.push_back(name);
    }
    return pictures;
}

std::map<std::string, std::string> PhraseFiles(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename();
        if (name.rfind("Lang", 0) == 0 || name == "buttons.txt" || name == "lang_default.dat")
            files[name] = ReadFile(entry.path());
    }
    return files;
}

TEST_F(EntryProcess, DoLangWritesThePhraseFilesOfEveryFormAndKeepsUnchangedRoutines) {
    // The program itself, in a folder of sources of its own (the temporary HOME of the tests).
    const fs::path program = folder_ / "quillmate";
    fs::copy_file(fs::path(QM_TEST_BIN_DIR) / "quillmate", program);
    for (const auto& entry :
         fs::directory_iterator(fs::path(QM_SOURCE_DIR) / "lang/testdata/dolang"))
        if (entry.path().extension() == ".fixture")
            fs::copy_file(entry.path(), folder_ / entry.path().stem());
    ASSERT_EQ(0, Wait(Start(program, {"-dolang"})));
    EXPECT_FALSE(fs::exists(folder_ / "Crash.log"));

    // A routine for each form made: the confirmation window (no design texts of its own: its
    // texts come with each question), the installer window and the upgrade window.
    const fs::path routine = folder_ / "LangConfirm.cpp";
    const std::string kConfirmRoutine =
        "qkk;GuiAppearanceFixForm(this);\r\nqkk;FixItemHeight(combo);\r\n";
    EXPECT_EQ(kConfirmRoutine, ReadFile(routine));
    EXPECT_FALSE(fs::exists(folder_ / "TLangConfirm.cpp"));
    const std::string install = ReadFile(folder_ / "LangGuiInstall.cpp");
    for (const char* line : {
             "qkk;line1->Caption=alang_getf(\"Welcome to %s Installation\",ProgramName());\r\n",
             "qkk;line3->Caption=alang_getf(\"install %s to and press \\\"Install\\\"\","
             "ProgramName());\r\n",
             "qkk;line4->Caption=alang_get(\"Install To:\");\r\n",
             "qkk;Radio2->Caption=alang_get(\"New Install To:\");\r\n",
             "qkk;InstallButton->Caption=alang_get(\"Install\");\r\n",
             "qkk;CancelButton->Caption=alang_get(\"Cancel\");\r\n",
         })
        EXPECT_NE(std::string::npos, install.find(line)) << line << install;
    const std::string upgrade = ReadFile(folder_ / "LangUpgrade.cpp");
    for (const char* line : {
             "qkk;ProgressLabel->Caption=alang_get(\"Download Status:\");\r\n",
             "qkk;NoButton->Caption=alang_get(\"Don't Upgrade\");\r\n",
             "qkk;notify_beta->Caption=alang_get(\"Notify about new beta versions in "
             "future\");\r\n",
             "qkk;FixItemHeight(AfterDownloadCombo);\r\n",
         })
        EXPECT_NE(std::string::npos, upgrade.find(line)) << line << upgrade;

    // Every form's buttons, form by form in the order the forms were made.
    const std::string buttons = ButtonNames(ReadFile(folder_ / "buttons.txt"));
    EXPECT_NE(
        std::string::npos,
        buttons.find("this file to KeepIcons.txt.\r\n\r\n"
                     "Confirm_FirstButton\r\nConfirm_SecondButton\r\nConfirm_ThirdButton\r\n"
                     "GuiInstall_InstallButton\r\nGuiInstall_CancelButton\r\n"
                     "Preferences_PrefSearchButton\r\nPreferences_ApplyAndCloseButton\r\n"
                     "Preferences_ApplyButton\r\nPreferences_CancelButton\r\n"
                     "Preferences_NextButton\r\n"
                     "Preferences_ColorPanel\r\nPreferences_BackgroundImageBrowse\r\n"
                     "Preferences_ColorRestoreDefaultsButton\r\n"
                     "Preferences_NewContactButton\r\nPreferences_DeleteContactButton\r\n"
                     "Preferences_ImportExportButton\r\n"
                     "Preferences_UpgradeButton1\r\nPreferences_UpgradeButton2\r\n"
                     "Preferences_NewHotKeyButton\r\nPreferences_DeleteHotKeyButton\r\n"
                     "Preferences_StartTrayButton\r\nPreferences_StartCalendarButton\r\n"
                     "Preferences_StartFileSharingButton\r\n"
                     "Preferences_EditContactsButton\r\nPreferences_SoundBrowse\r\n"
                     "CalendarEditEvent_OKButton\r\nCalendarEditEvent_CancelButton\r\n"
                     "CalendarEditEvent_DeleteButton\r\nCalendarEditEvent_ColorPanel\r\n"
                     "CalendarEditEvent_AddExceptionButton\r\n"
                     "CalendarEditEvent_DeleteExceptionButton\r\n"
                     "CalendarEditEvent_SharingPreferencesButton\r\n"
                     "CalendarEditEvent_ShareAddButton\r\nCalendarEditEvent_ShareRemoveButton\r\n"
                     "CalendarDay_NewButton\r\nCalendarDay_TodayButton\r\n"
                     "CalendarDay_PreferencesButton\r\nCalendarDay_ListButton\r\n"
                     "CalendarDay_DayButton\r\nCalendarDay_WeekButton\r\n"
                     "CalendarDay_MonthButton\r\nCalendarDay_YearButton\r\n"
                     "CalendarDay_FindButton\r\nCalendarDay_StatusButton\r\n"
                     "CalendarDay_LeftButtonSmall\r\nCalendarDay_LeftButtonBig\r\n"
                     "CalendarDay_RightButtonSmall\r\nCalendarDay_RightButtonBig\r\n"
                     "NotifyCalendarEvent_OKButton\r\nNotifyCalendarEvent_RemindButton\r\n"
                     "NotifyCalendarEvent_EditButton\r\n"
                     "NotifyCalendarEvent_DismissAllButton\r\n"
                     "MessageList_NewMessageButton\r\nMessageList_PreferencesButton\r\n"
                     "MessageList_AllButton\r\nMessageList_SearchButton\r\n"
                     "MessageList_SearchButton2\r\nMessageList_ReplyButton\r\n"
                     "MessageList_EditButton\r\nMessageList_RemindButton\r\n"
                     "MessageList_DeleteButton\r\nMessageList_ForwardButton\r\n"
                     "MessageList_RedirectButton\r\nMessageList_HistoryButton\r\n"
                     "MessageList_MoreOptionsButton\r\n"
                     "MessageWindow_CloseButton\r\nMessageWindow_PreviousButton\r\n"
                     "MessageWindow_NextButton\r\nMessageWindow_PreviousButtonSameUser\r\n"
                     "MessageWindow_NextButtonSameUser\r\nMessageWindow_ReplyButton\r\n"
                     "MessageWindow_EditButton\r\nMessageWindow_RemindButton\r\n"
                     "MessageWindow_DeleteButton\r\nMessageWindow_ForwardButton\r\n"
                     "MessageWindow_RedirectButton\r\nMessageWindow_HistoryButton\r\n"
                     "MessageWindow_MoreOptionsButton\r\n"
                     "ComposeMessage_SendButton\r\nComposeMessage_SampleHeaderButton\r\n"
                     "ComposeMessage_AttachmentBrowse\r\nComposeMessage_SaveDraftButton\r\n"
                     "PutFile_ShareNewButton\r\nPutFile_PreferencesButton\r\n"
                     "PutFile_StatusButton\r\nPutFile_SyncButton\r\n"
                     "PutFile_BackButton\r\nPutFile_ForwardButton\r\n"
                     "PutFile_UpButton\r\nPutFile_NewFolderButton\r\n"
                     "ChooseFolder_ShareNowButton\r\nChooseFolder_CancelButton\r\n"
                     "Upgrade_UpgradeButton\r\nUpgrade_RemindButton\r\nUpgrade_NoButton\r\n"
                     "Upgrade_OptionsButton\r\n"))
        << buttons;

    // The phrases of the sources first, then those of the generated routines.
    const std::string phrases = ReadFile(folder_ / "lang_default.dat");
    // The header counts the phrases that follow it (every form adds its own, so the number
    // is read, not fixed here), each a line of its own between blank lines.
    const std::size_t header = phrases.find(" phrases follow:\r\n\r\nAccounts\r\n");
    ASSERT_NE(std::string::npos, header) << phrases;
    const std::size_t count_at = phrases.rfind("\n# ", header) + 3;
    const int announced = std::stoi(phrases.substr(count_at, header - count_at));
    int listed = 0;
    std::istringstream body(phrases.substr(phrases.find('\n', header) + 1));
    for (std::string line; std::getline(body, line);)
        listed += !line.empty() && line != "\r" && line[0] != '\t' && line[0] != '#';
    EXPECT_EQ(announced, listed) << phrases;
    EXPECT_GT(listed, 100) << "the forms' phrases are all there";
    EXPECT_EQ(std::string::npos, phrases.find("Only an example"));
    for (const char* phrase :
         {"\r\nWelcome to %s Installation\r\n", "\r\nInstall To:\r\n", "\r\nRemind In >>\r\n",
          "\r\nDismiss All\r\n", "\r\nDownload Status:\r\n", "\r\nShow Upgrade Options\r\n"})
        EXPECT_NE(std::string::npos, phrases.find(phrase)) << phrase;
    EXPECT_LT(phrases.find("\r\nAccounts\r\n"), phrases.find("\r\nInstall To:\r\n"));

    // A second run with nothing changed writes the same bytes and leaves the routines' files
    // and times alone; a routine that differs from the window is written again.
    const auto files = PhraseFiles(folder_);
    const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(24);
    fs::last_write_time(routine, old_time);
    ASSERT_EQ(0, Wait(Start(program, {"-dolang"})));
    EXPECT_EQ(old_time, fs::last_write_time(routine));
    EXPECT_EQ(files, PhraseFiles(folder_));
    WriteFile(routine, "qkk;GuiAppearanceFixForm(this);\r\nqkk;Old->Caption=alang_get(\"x\");\r\n");
    fs::last_write_time(routine, old_time);
    ASSERT_EQ(0, Wait(Start(program, {"-dolang"})));
    EXPECT_NE(old_time, fs::last_write_time(routine));
    EXPECT_EQ(files, PhraseFiles(folder_));
}

// The phrase generator run beside the windows' sources, as a translator runs it: every window
// of the calendar, the shared files and the switched-off mail client has its routine (the folder
// sharing dialog and the compose window among them), and the phrase file holds the texts the
// windows show, from their routines and their sources.
TEST_F(EntryProcess, DoLangWritesTheTextsOfTheCalendarSharingAndMailWindows) {
    const fs::path program = folder_ / "quillmate";
    fs::copy_file(fs::path(QM_TEST_BIN_DIR) / "quillmate", program);
    for (const char* source : {"calendar/window/calendarday.cpp", "calendar/window/eventeditor.cpp",
                               "sharing/putfile.cpp", "sharing/choosefolder.cpp",
                               "sync/syncstatuswindow.cpp", "mail/compose.cpp",
                               "mail/messagelist.cpp", "mail/messagewindow.cpp"})
        fs::copy_file(fs::path(QM_SOURCE_DIR) / source, folder_ / fs::path(source).filename());
    ASSERT_EQ(0, Wait(Start(program, {"-dolang"})));
    EXPECT_FALSE(fs::exists(folder_ / "Crash.log"));
    for (const char* routine :
         {"LangCalendarDay.cpp", "LangCalendarEditEvent.cpp", "LangNotifyCalendarEvent.cpp",
          "LangPutFile.cpp", "LangChooseFolder.cpp", "LangSyncStatus.cpp", "LangMessageList.cpp",
          "LangMessageWindow.cpp", "LangComposeMessage.cpp"})
        EXPECT_EQ(ReadFile(folder_ / routine).rfind("qkk;GuiAppearanceFixForm(this);\r\n", 0), 0u)
            << routine;
    EXPECT_NE(ReadFile(folder_ / "LangComposeMessage.cpp")
                  .find("SendButton->Caption=alang_get(\"Send\")"),
              std::string::npos);
    const std::string phrases = ReadFile(folder_ / "lang_default.dat");
    for (const char* text :
         {"Today", "Next Occurance", "Description:", "Synchronize Now", "Share Now",
          "Sharing Options", "Share in this folder", "Automatically close when synchronized",
          "Send", "Save Draft"})
        EXPECT_NE(phrases.find(std::string("\r\n") + text + "\r\n"), std::string::npos) << text;
}

TEST_F(EntryProcess, DoLangMakesTheModulesFormsThroughTheirEntryPointsInOrder) {
    ASSERT_EQ(0, Run({"-dolang"}));
    EXPECT_EQ((std::vector<std::string>{"calendar_create_all_forms", "messaging_create_all_forms",
                                        "putfile_create_all_forms", "create_import_or_export",
                                        "create_sync_status"}),
              Lines(Out(), "module "));
    // The forms that the modules' creators give are registered under their names.
    EXPECT_EQ("qkk;GuiAppearanceFixForm(this);\r\n"
              "qkk;OKButton->Caption=alang_get(\"Import calendar events\");\r\n",
              ReadFile(folder_ / "LangImportOrExport.cpp"));
    EXPECT_EQ(
        "qkk;GuiAppearanceFixForm(this);\r\nqkk;OKButton->Caption=alang_get(\"Sync Now\");\r\n",
        ReadFile(folder_ / "LangSyncStatus.cpp"));
    const std::string buttons = ButtonNames(ReadFile(folder_ / "buttons.txt"));
    EXPECT_NE(std::string::npos,
              buttons.find("\nUpgrade_OptionsButton\r\nImportOrExport_OKButton\r\n"
                           "SyncStatus_OKButton\r\n"))
        << buttons;
    EXPECT_EQ(std::string::npos, Out().find("step ")) << "nothing of the start-up ran";
}

// Every picture a button of the program's windows asks for (the name buttons.txt gives after
// " / ", from every window the program makes) is drawn beside the program: it loads as the
// windows load it, at the size of a button's picture, with something drawn on a clear ground.
TEST_F(EntryProcess, EveryButtonPictureTheWindowsAskForIsDrawnBesideTheProgram) {
    const fs::path program = folder_ / "quillmate";
    fs::copy_file(fs::path(QM_TEST_BIN_DIR) / "quillmate", program);
    ASSERT_EQ(0, Wait(Start(program, {"-dolang"})));
    const std::vector<std::string> pictures = ButtonPictures(ReadFile(folder_ / "buttons.txt"));
    for (const char* asked : {"OKButton", "CancelButton", "DeleteButton", "NextButton",
                              "PreviousButton", "AddButton", "RemoveButton", "RemindButton"})
        EXPECT_NE(std::find(pictures.begin(), pictures.end(), asked), pictures.end()) << asked;
    EXPECT_GE(pictures.size(), 20u);
    for (const std::string& name : pictures) {
        SCOPED_TRACE(name);
        DPicture* picture =
            LoadPicture((std::string(QM_TEST_BIN_DIR) + "/" + name + ".gif").c_str());
        ASSERT_NE(picture, nullptr) << "drawn beside the program (pictures/pictures.txt)";
        TBitmap* bitmap = picture->Bitmap();
        EXPECT_EQ(bitmap->Width(), 16);
        EXPECT_GE(bitmap->Height(), 13);
        EXPECT_LE(bitmap->Height(), 16);
        EXPECT_TRUE(picture->Graphic()->Transparent());
        int drawn = 0;
        for (int y = 0; y < bitmap->Height(); ++y)
            for (int x = 0; x < bitmap->Width(); ++x)
                drawn += bitmap->Canvas()->Pixel(x, y) != bitmap->TransparentColor();
        EXPECT_GE(drawn * 20, bitmap->Width() * bitmap->Height()) << "something is drawn";
        EXPECT_LT(drawn, bitmap->Width() * bitmap->Height()) << "on a clear ground";
        DPicture::Release(picture);
    }
}

TEST_F(EntryProcess, ReplayTakesAtMost98ArgumentsAndLongLinesWhole) {
    // A recorded path of 1500 bytes comes back as one argument, not as pieces.
    std::string recorded = std::string(1500, 'a') + "\r\n";
    for (int i = 1; i < 120; ++i)
        recorded += "line" + std::to_string(i) + "\n";
    WriteFile(folder_ / "last_args.txt", recorded);
    ASSERT_EQ(0, Run({"-last_args"}, "args"));
    std::string out = Out();
    EXPECT_NE(std::string::npos, out.find("arg 1 1500 [")) << out;
    EXPECT_NE(std::string::npos, out.find("arg 2 5 [line1]\n")) << out;
    EXPECT_NE(std::string::npos, out.find("arg 98 6 [line97]\n")) << out;
    EXPECT_EQ(std::string::npos, out.find("arg 99 ")) << out;
    // A last line without a line end, one of 999 bytes (the newline then falls into the next
    // read) and an empty one are arguments as they stand.
    WriteFile(folder_ / "last_args.txt", std::string(999, 'b') + "\n\nlast");
    ASSERT_EQ(0, Run({"-last_args"}, "args"));
    EXPECT_EQ(
        (std::vector<std::string>{"1 999 [" + std::string(999, 'b') + "]", "2 0 []", "3 4 [last]"}),
        Lines(Out(), "arg "));
}

} // namespace
