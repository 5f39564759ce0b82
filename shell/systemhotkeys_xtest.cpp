// System hot keys on a real X server (run under xvfb-run): the table registered on the
// messaging window, keys pressed with xdotool running their actions, and a combination that
// another program holds reported in the log.
#include "platform/rtl/testbindir_testing.h"
#include "shell/systemhotkeys.h"

#include <gtest/gtest.h>

#include "platform/rtl/spawn.h"
#include "platform/vcl/application.h"
#include "platform/vcl/application_testing.h"
#include "platform/win/hotkeys.h"
#include "platform/win/messages.h"
#include "runtime/instance.h"
#include "runtime/logring_testing.h"
#include "shell/actions.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using qm::vcl::test::LoopUntil;

namespace {

std::vector<std::string> ran;

void Record(void* name, TObject*) {
    ran.push_back(static_cast<const char*>(name));
}
TNotifyEvent Runs(const char* name) {
    return TNotifyEvent(&Record, const_cast<char*>(name));
}

LRESULT MessagingProc(HWND window, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_HOTKEY) QuillmateHotKeyPressed(static_cast<int>(wparam));
    return DefWindowProc(window, msg, wparam, lparam);
}

// The log lines that record a registration, in order.
std::vector<std::string> Registrations() {
    std::vector<std::string> found;
    for (const std::string& line : LogRingLines()) {
        size_t at = line.find("RegisterHotKey(");
        if (at != std::string::npos) found.push_back(line.substr(at, line.find(']', at) - at));
    }
    return found;
}

// Presses the combination with xdotool, as a person at the keyboard would.
void Press(const char* keys) {
    const char* argv[] = {"xdotool", "key", keys, nullptr};
    int pid = 0;
    int code = -1;
    ASSERT_EQ(rtl_spawn(argv, rtl_spawn_options(), &pid), 0);
    ASSERT_EQ(rtl_spawn_wait(pid, -1, &code), 1);
    ASSERT_EQ(code, 0);
}

bool Ran(const char* name) {
    for (const std::string& r : ran)
        if (r == name) return true;
    return false;
}

std::string Fresh() {
    std::random_device random;
    fs::path dir = fs::temp_directory_path() / ("qmkeys" + std::to_string(random()));
    fs::create_directories(dir);
    return dir.string();
}

class SystemHotKeys : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (xvfb-run)";
        Application->Initialize();
        msg_ring_init(500);
        static bool made = CreateMessagingWindow(&MessagingProc);
        ASSERT_TRUE(made);
        ran.clear();
        QuillmateAddAction("View calendar", Runs("View calendar"), kActionModuleCalendar);
        QuillmateAddAction("New event", Runs("New event"), kActionModuleCalendar);
        QuillmateAddAction("View existing shared files", Runs("View existing shared files"),
                           kActionModuleFileSharing);
        QuillmateAddAction("Share file(s)", Runs("Share file(s)"), kActionModuleFileSharing);
        QuillmateAddAction("Shut Down", Runs("Shut Down"), kActionModuleCommon);
    }
    void TearDown() override {
        QuillmateHotKeysClear();
        QuillmateEnableAllHotKeys(false);
        QuillmateActionsFree();
    }
};

TEST_F(SystemHotKeys, TheDefaultsRegisterOnlyWhenEnabledAndEachKeyRunsItsAction) {
    // The preference's default list, as the store delivers it.
    QuillmateHotKeysClear();
    QuillmateHotKeyAssign(24643, "View calendar");
    QuillmateHotKeyAssign(24662, "New event");
    QuillmateHotKeyAssign(24646, "View existing shared files");
    QuillmateHotKeyAssign(24647, "Share file(s)");
    EXPECT_TRUE(Registrations().empty());

    QuillmateEnableAllHotKeys(true);
    QuillmateEnableAllHotKeys(true); // already on: nothing registered twice
    EXPECT_EQ(Registrations(),
              (std::vector<std::string>{"RegisterHotKey(0,24643)=1", "RegisterHotKey(1,24662)=1",
                                        "RegisterHotKey(2,24646)=1", "RegisterHotKey(3,24647)=1"}));
    Press("ctrl+shift+c");
    ASSERT_TRUE(LoopUntil([] { return Ran("View calendar"); }));

    // Removing an entry: the ones after it are registered again under their new ids and keep
    // running their own actions.
    QuillmateHotKeyAssign(24646, "");
    EXPECT_EQ(Registrations().back(), "RegisterHotKey(2,24647)=1");
    Press("ctrl+shift+f"); // no longer bound
    Press("ctrl+shift+g");
    ASSERT_TRUE(LoopUntil([] { return Ran("Share file(s)"); }));
    Press("ctrl+shift+v");
    ASSERT_TRUE(LoopUntil([] { return Ran("New event"); }));
    EXPECT_FALSE(Ran("View existing shared files"));

    // Switched off, a key runs nothing.
    QuillmateEnableAllHotKeys(false);
    ran.clear();
    Press("ctrl+shift+c");
    QuillmateEnableAllHotKeys(true);
    Press("ctrl+shift+v");
    ASSERT_TRUE(LoopUntil([] { return Ran("New event"); }));
    EXPECT_FALSE(Ran("View calendar"));
}

TEST_F(SystemHotKeys, AKeyBoundToRunProgramStartsItWhenEnteredHere) {
    const std::string dir = Fresh();
    const std::string marker = dir + "/started";
    QuillmateEnableAllHotKeys(true);
    // Ctrl+Shift+R entered here; Ctrl+Shift+T from elsewhere.
    QuillmateHotKeyAssign(0x6052, ("Run program: touch " + marker).c_str(), true);
    QuillmateHotKeyAssign(0x6054, ("Run program: touch " + dir + "/refused").c_str(), false);
    ASSERT_EQ(QuillmateHotKeys().Count(), 1);
    Press("ctrl+shift+t");
    Press("ctrl+shift+r");
    ASSERT_TRUE(LoopUntil([&] { return fs::exists(marker); }));
    EXPECT_FALSE(fs::exists(dir + "/refused"));
    // "Shut Down" is queued like any named action.
    QuillmateHotKeyAssign(0x6053, "Shut Down");
    Press("ctrl+shift+s");
    ASSERT_TRUE(LoopUntil([] { return Ran("Shut Down"); }));
    fs::remove_all(dir);
}

TEST_F(SystemHotKeys, ACombinationAnotherProgramHoldsIsLoggedAndWorksOnceRegisteredAgain) {
    const std::string dir = Fresh();
    const std::string ready = dir + "/ready";
    const std::string stop = dir + "/stop";
    const std::string program = std::string(QM_TEST_BIN_DIR) + "/hotkeyholder_testprog";
    const std::string modifiers = std::to_string(MOD_CONTROL | MOD_ALT);
    const std::string vk = std::to_string('K');
    const char* argv[] = {program.c_str(),   ready.c_str(), stop.c_str(),
                          modifiers.c_str(), vk.c_str(),    nullptr};
    int holder = 0;
    ASSERT_EQ(rtl_spawn(argv, rtl_spawn_options(), &holder), 0);
    ASSERT_TRUE(LoopUntil([&] { return fs::exists(ready) && fs::file_size(ready) == 1; }));
    std::ifstream in(ready);
    std::string held;
    in >> held;
    ASSERT_EQ(held, "1");

    QuillmateEnableAllHotKeys(true);
    QuillmateHotKeyAssign(24643, "View calendar");
    QuillmateHotKeyAssign(0xC04B, "Shut Down"); // Ctrl+Alt+K, held by the other program
    EXPECT_EQ(Registrations(),
              (std::vector<std::string>{"RegisterHotKey(0,24643)=1", "RegisterHotKey(1,49227)=0"}));
    // The state stays on and the other keys work.
    EXPECT_TRUE(QuillmateHotKeysEnabled());
    Press("ctrl+shift+c");
    ASSERT_TRUE(LoopUntil([] { return Ran("View calendar"); }));

    // Once the other program has let go, switching off and on registers it.
    std::ofstream(stop) << "";
    int code = -1;
    ASSERT_EQ(rtl_spawn_wait(holder, -1, &code), 1);
    EXPECT_EQ(code, 0);
    QuillmateEnableAllHotKeys(false);
    QuillmateEnableAllHotKeys(true);
    EXPECT_EQ(Registrations().back(), "RegisterHotKey(1,49227)=1");
    Press("ctrl+alt+k");
    ASSERT_TRUE(LoopUntil([] { return Ran("Shut Down"); }));
    fs::remove_all(dir);
}

} // namespace
