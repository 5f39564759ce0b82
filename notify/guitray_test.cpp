// The tray icon library against the system layer's notification area (no tray host offscreen:
// the layer keeps what the icons are): the table of icons, the tip cut, the click decoding of
// each mouse message sequence the system sends, the range of callback messages, the re-adding
// on "TaskbarCreated" and the quit message of the shutdown.
#include "notify/guitray.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/vcl/application.h"
#include "platform/vcl/application_testing.h"
#include "platform/vcl/tray.h"
#include "platform/win/messages.h"
#include "runtime/scheduler.h"

namespace {

using qm::vcl::test::FreshApplication;
using qm::vcl::test::LoopUntil;

// Filled by Record and shared by the tests of this file; the fixture empties it before each of its
// tests.
std::vector<std::string> clicks;

// Writes a click as text, so that a whole sequence compares in one step: id 3, left, not double
// gives "3 left single".
void Record(int id, bool left, bool double_click) {
    clicks.push_back(std::to_string(id) + (left ? " left" : " right") +
                     (double_click ? " double" : " single"));
}

// Made-up handle values, told apart by number: Icon(2) is 0x1002. The tests only compare them and
// load no image.
HICON Icon(int n) {
    return reinterpret_cast<HICON>(static_cast<intptr_t>(0x1000 + n));
}

// Gives each test an initialised library with Record as its callback, and takes it down afterwards
// so that the next test can register the window class again.
class GuiTray : public testing::Test {
  protected:
    void SetUp() override {
        clicks.clear();
        ASSERT_TRUE(GuiTrayInit(&Record));
    }
    void TearDown() override {
        GuiTrayShutdown();
        // The shutdown posts a quit message. The loop runs until it has been taken, so that it
        // does not end the loop of the next test.
        LoopUntil([] { return Application->Terminated(); }, 2000);
    }
    // As a member it is built before SetUp and destroyed after TearDown, so it spans both the
    // initialisation and the shutdown.
    FreshApplication fresh_;
};

// Run in a process of its own (the death test's re-run of this program), since a successful
// initialisation is never undone.
TEST(GuiTrayBeforeInit, SettingAnIconShowsNothingAndKeepsNoEntry) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child process reports through its exit code: 0 only when the table, the shell's icons
    // and the window handle are all empty.
    EXPECT_EXIT(
        {
            GuiTraySetIcon(Icon(1), "tip", 1);
            const bool nothing =
                GuiTrayIcons().empty() && qm::TrayIcons().empty() && GuiTrayGetWindow() == nullptr;
            std::exit(nothing ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(GuiTray, OneEntryPerIdChangedInPlaceAndTheTipCutTo63Characters) {
    const std::string seventy(70, 'x');
    GuiTraySetIcon(Icon(1), seventy.c_str(), 1);
    // The same id again: the entry keeps its place at index 0 and takes the new icon and tip, so
    // id 7 lands at index 1.
    GuiTraySetIcon(Icon(2), "second tip", 1);
    GuiTraySetIcon(Icon(3), "other", 7);
    ASSERT_EQ(GuiTrayIcons().size(), 2u);
    EXPECT_EQ(GuiTrayIcons()[0].id, 1);
    EXPECT_EQ(GuiTrayIcons()[0].icon, Icon(2));
    EXPECT_EQ(GuiTrayIcons()[1].id, 7);
    std::vector<qm::TrayIconState> shown = qm::TrayIcons();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].window, GuiTrayGetWindow());
    EXPECT_EQ(shown[0].callback_message, kGuiTrayCallbackMessage);
    EXPECT_EQ(shown[0].icon, Icon(2));
    EXPECT_EQ(shown[0].tip, "second tip");
    // The cut must hold for a changed icon too. It is made in the shell's record, so it is read
    // from the system layer and not from the table.
    GuiTraySetIcon(Icon(4), seventy.c_str(), 7);
    EXPECT_EQ(qm::TrayIcons()[1].tip, std::string(63, 'x'));
}

TEST_F(GuiTray, AChangeTheShellRefusesIsAddedAgain) {
    GuiTraySetIcon(Icon(1), "tip", 1);
    // Removes the icon behind the table's back, so the shell has nothing to modify and
    // MyTaskBarSetIcon must fall back to adding.
    ASSERT_TRUE(MyTaskBarDeleteIcon(GuiTrayGetWindow(), 1));
    EXPECT_TRUE(qm::TrayIcons().empty());
    EXPECT_TRUE(MyTaskBarSetIcon(GuiTrayGetWindow(), 1, Icon(5), "back"));
    ASSERT_EQ(qm::TrayIcons().size(), 1u);
    EXPECT_EQ(qm::TrayIcons()[0].tip, "back");
}

TEST_F(GuiTray, TaskbarCreatedAddsEveryIconAgainWithItsLastIconAndTip) {
    GuiTraySetIcon(Icon(1), "first", 1);
    GuiTraySetIcon(Icon(2), "second", 2);
    // Id 1 is set a second time, so re-adding must use Icon(3) and still put id 1 before id 2.
    GuiTraySetIcon(Icon(3), "first again", 1);
    // A re-created task bar has none of the icons.
    MyTaskBarDeleteIcon(GuiTrayGetWindow(), 1);
    MyTaskBarDeleteIcon(GuiTrayGetWindow(), 2);
    ASSERT_TRUE(qm::TrayIcons().empty());
    // Registering the same name again yields the number GuiTrayInit got, so the window procedure
    // recognises the posted message.
    PostMessage(GuiTrayGetWindow(), RegisterWindowMessageA("TaskbarCreated"), 0, 0);
    ASSERT_TRUE(LoopUntil([] { return qm::TrayIcons().size() == 2; }, 5000));
    std::vector<qm::TrayIconState> shown = qm::TrayIcons();
    EXPECT_EQ(shown[0].id, 1u);
    EXPECT_EQ(shown[0].icon, Icon(3));
    EXPECT_EQ(shown[0].tip, "first again");
    EXPECT_EQ(shown[1].id, 2u);
    EXPECT_EQ(shown[1].tip, "second");
}

// One row of the decoding table: the mouse messages in order, the clicks they must report, and the
// flag they must leave behind. The text in what names the row when a check fails.
struct Sequence {
    const char* what;
    std::vector<UINT> messages;
    std::vector<std::string> reported;
    bool button_down_after;
};

class GuiTrayDecoding : public GuiTray, public testing::WithParamInterface<Sequence> {};

// Calls the window procedure directly, so no message loop is involved. The first button-up may
// itself report a click, which is why the list is emptied after it. The sequence then uses id 3,
// which is the number in the expected texts.
TEST_P(GuiTrayDecoding, ReportsTheClicksOfTheSequence) {
    const Sequence& s = GetParam();
    // Each sequence starts from the flag's start value: set, as after any button-up.
    myTrayloop(GuiTrayGetWindow(), kGuiTrayCallbackMessage, 1, WM_LBUTTONUP);
    clicks.clear();
    for (UINT m : s.messages)
        myTrayloop(GuiTrayGetWindow(), kGuiTrayCallbackMessage, 3, m);
    EXPECT_EQ(clicks, s.reported) << s.what;
    EXPECT_EQ(GuiTrayButtonDown(), s.button_down_after) << s.what;
}

// The row with the double-click message alone is the one that ends with the flag cleared, as no
// button-up follows to set it again. The row with moves and the middle button shows that other
// mouse messages neither report nor touch the flag.
INSTANTIATE_TEST_SUITE_P(
    Table, GuiTrayDecoding,
    testing::Values(
        Sequence{"left click", {WM_LBUTTONDOWN, WM_LBUTTONUP}, {"3 left single"}, true},
        Sequence{"right click", {WM_RBUTTONDOWN, WM_RBUTTONUP}, {"3 right single"}, true},
        Sequence{"left double click",
                 {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP},
                 {"3 left single", "3 left double"},
                 true},
        Sequence{"right double click",
                 {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK, WM_RBUTTONUP},
                 {"3 right single", "3 right double"},
                 true},
        Sequence{"double click message alone", {WM_LBUTTONDBLCLK}, {"3 left double"}, false},
        Sequence{"released over the icon after a press elsewhere",
                 {WM_LBUTTONUP},
                 {"3 left single"},
                 true},
        Sequence{"moves and the middle button",
                 {WM_MOUSEMOVE, WM_MBUTTONDOWN, WM_MBUTTONUP},
                 {},
                 true}));

// Tries both ends of the range and the number just outside each. A lone button-up is enough, since
// with the flag set it reports exactly one click when the message is decoded.
TEST_F(GuiTray, CallbackMessagesFrom1124To3023AreIconMessages) {
    const struct {
        UINT message;
        bool decoded;
    } cases[] = {{1123, false}, {1124, true}, {2227, true}, {3023, true}, {3024, false}};
    for (const auto& c : cases) {
        clicks.clear();
        myTrayloop(GuiTrayGetWindow(), c.message, 1, WM_LBUTTONUP);
        EXPECT_EQ(clicks.size(), c.decoded ? 1u : 0u) << c.message;
    }
}

TEST_F(GuiTray, RealClicksOfTheLayerReachTheCallbackAsPostedMessages) {
    GuiTraySetIcon(Icon(1), "tip", 1);
    qm::TrayActivated(GuiTrayGetWindow(), 1, qm::TrayAction::kClick);
    qm::TrayActivated(GuiTrayGetWindow(), 1, qm::TrayAction::kContext);
    qm::TrayActivated(GuiTrayGetWindow(), 1, qm::TrayAction::kDoubleClick);
    qm::TrayActivated(GuiTrayGetWindow(), 1, qm::TrayAction::kMiddleClick);
    // Three clicks are expected from four actions. The further pass after the wait gives a wrongly
    // reported middle click the chance to show up.
    ASSERT_TRUE(LoopUntil([] { return clicks.size() >= 3; }, 5000));
    Application->ProcessMessages();
    EXPECT_EQ(clicks,
              (std::vector<std::string>{"1 left single", "1 right single", "1 left double"}));
}

// The fixture has already initialised with Record, so the library is shut down first: the class
// name must be free before GuiTrayInit can register it again with a null callback.
TEST_F(GuiTray, WithoutACallbackTheFlagStillChanges) {
    GuiTrayShutdown();
    Application->ForgetTerminateForTesting();
    ASSERT_TRUE(GuiTrayInit(nullptr));
    // A double click clears the flag and a button-up sets it, the two changes that must not depend
    // on a callback being there.
    myTrayloop(GuiTrayGetWindow(), kGuiTrayCallbackMessage, 1, WM_LBUTTONDBLCLK);
    EXPECT_FALSE(GuiTrayButtonDown());
    myTrayloop(GuiTrayGetWindow(), kGuiTrayCallbackMessage, 1, WM_LBUTTONUP);
    EXPECT_TRUE(GuiTrayButtonDown());
    EXPECT_TRUE(clicks.empty());
}

// Does without the fixture, since the shutdown itself is under test and its quit message must be
// seen here.
TEST(GuiTrayShutdownOnly, RemovesTheIconsAndEndsTheMessageLoop) {
    FreshApplication fresh;
    ASSERT_TRUE(GuiTrayInit(&Record));
    GuiTraySetIcon(Icon(1), "tip", 1);
    ASSERT_EQ(qm::TrayIcons().size(), 1u);
    // Kept from before the shutdown, because GuiTrayGetWindow gives null afterwards and IsWindow
    // needs the old handle.
    HWND window = GuiTrayGetWindow();
    GuiTrayShutdown();
    EXPECT_TRUE(qm::TrayIcons().empty());
    EXPECT_TRUE(GuiTrayIcons().empty());
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(GuiTrayGetWindow(), nullptr);
    EXPECT_TRUE(LoopUntil([] { return Application->Terminated(); }, 5000));
    GuiTrayShutdown(); // a second call finds nothing to do
}

} // namespace
