// The tray icon under a real tray host on a real X server (run under xvfb-run): Debian's
// "trayer" started as its own process takes the desktop's tray. The program's icon (its own
// pictures, built beside the test program) appears in it, a real right click on it opens the
// tray menu, whose items are chosen with real clicks, and when the host is ended and started
// again the icon comes back in the new host ("TaskbarCreated"). What is looked at is what the
// screen shows: the icon's state badge in the host's strip, the menu drawn where it opened,
// the not-connected picture in its place when the connection goes, and a picture of its own
// for every state.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "appearance/popupmenu.h"
#include "foundation/paths.h"
#include "lang/confirm_testing.h"
#include "lang/confirmshortcuts.h"
#include "lang/guiconfirm.h"
#include "notify/guitray.h"
#include "notify/notifystart.h"
#include "notify/traymenu.h"
#include "notify/traystate.h"
#include "platform/rtl/testbindir_testing.h"
#include "platform/vcl/application.h"
#include "platform/vcl/application_testing.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/menus_testing.h"
#include "platform/vcl/screengrab.h"
#include "platform/vcl/timers.h"
#include "platform/vcl/tray.h"
#include "platform/win/files.h"
#include "platform/win/input.h"
#include "platform/win/process.h"
#include "platform/win/sync.h"
#include "platform/win/wndmgr.h"
#include "prefs/store/preferences.h"
#include "prefs/store/prefsfill.h"
#include "runtime/iconcache.h"
#include "runtime/version.h"
#include "shell/actions.h"
#include "shell/startmodules.h"
#include "notify/trayhost_testing.h"

namespace {

using namespace notify_test;

namespace fs = std::filesystem;
using qm::vcl::test::LoopUntil;
using qm::vcl::test::RunLoopFor;

int sync_state = 1;
int alert_state = 0, alert_phase = 0, sync_step = 0, own_status = 0;

fs::path ScreenshotDir() {
    fs::path dir = fs::path(QM_TEST_BIN_DIR) / "screenshots";
    fs::create_directories(dir);
    return dir;
}

int synchronise_asked = 0;
int status_window_asked = 0;

class TrayOnHost : public testing::Test {
  protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (xvfb-run)";
        for (int i = 0; i < kTrayPictureCount; ++i)
            ASSERT_TRUE(fs::exists(PathFile(kTrayIconFiles[i]).c_str()))
                << kTrayIconFiles[i] << " is built beside the test program (pictures/)";
        root_ = fs::temp_directory_path() / "tray_xtest";
        fs::remove_all(root_);
        fs::create_directories(root_ / "user");
        fs::create_directories(root_ / "program");
        store_ = std::make_unique<TPreferences>(
            PrefsFolders{(root_ / "user").string().append("/").c_str(),
                         (root_ / "program").string().append("/").c_str()});
        store_->PrefsCreate();
        store_->SetOldValues();
        Preferences = store_.get();
        FillLowerSettings(*store_);
        ConfirmInstall();
        ConfirmCreationCheck();
        IconCacheFree();
        PopupItemHeight = 20; // the item height of a work font (no form fixed its font here)
        QuillmateAddAction("View calendar", TNotifyEvent(), kActionModuleCalendar);
        QuillmateAddAction("New event", TNotifyEvent(), kActionModuleCalendar);
        QuillmateAddAction("View existing shared files", TNotifyEvent(), kActionModuleFileSharing);
        sync_state = 1;
        TrayInputs().sync_state = [] { return sync_state; };
        TrayInputs().do_next_pending_operation = [] { ++synchronise_asked; };
        TrayInputs().show_sync_status = [] { ++status_window_asked; };
        NotifyStart();
        NotifyTrayInit(&MainTrayClick);
        QuillmateTrayStart();
    }
    void TearDown() override {
        if (!store_) return;
        NotifyTrayShutdown();
        LoopUntil([] { return Application->Terminated(); }, 5000);
        Application->ForgetTerminateForTesting();
        PopupFree();
        QuillmateActionsFree();
        TrayInputs() = TrayStateSources{};
        alert_state = alert_phase = sync_step = own_status = 0;
        SetConfirmProvider(nullptr);
        ConfirmFree();
        Preferences = nullptr;
        IconCacheFree();
        fs::remove_all(root_);
    }
    fs::path root_;
    std::unique_ptr<TPreferences> store_;
};

// The pixels of a grab of the open menu that differ from the menu's own colour.
int Captions(TBitmap& grab) {
    TCanvas* c = grab.Canvas();
    const TColor menu = c->Pixel(4, 4);
    int text = 0;
    for (int y = 2; y < grab.Height() - 2; ++y)
        for (int x = 2; x < grab.Width() - 2; ++x)
            if (c->Pixel(x, y) != menu) ++text;
    return text;
}

// While the menu is open: waits until it stands still where it is drawn, grabs it, points at
// an item and clicks it with the given button.
struct MenuWhileOpen : TObject {
    TTimer timer{nullptr};
    int item = 0;
    bool right = false;
    RECT first{}, chosen{};
    std::unique_ptr<TBitmap> grab;
    bool pointed = false;
    MenuWhileOpen() {
        timer.SetInterval(150);
        timer.OnTimer = TNotifyEvent(this, &MenuWhileOpen::Tick);
        timer.SetEnabled(true);
    }
    void Tick(TObject*) {
        HMENU menu = GetPopupMenu() ? GetPopupMenu()->Handle() : nullptr;
        RECT now{};
        // The menu's window is placed before it paints, showing what lies under it.
        if (!menu || !GetMenuItemRect(nullptr, menu, item, &now) || !IsMenuPaintedOnScreen(menu))
            return;
        const bool still = pointed && now.left == chosen.left && now.top == chosen.top;
        chosen = now;
        if (!still) {
            GetMenuItemRect(nullptr, menu, 0, &first);
            RECT last{};
            GetMenuItemRect(nullptr, menu, GetPopupMenu()->Items()->Count() - 1, &last);
            grab = GrabScreenRect(
                TRect(first.left - 2, first.top - 2, first.right + 2, last.bottom + 2));
            SetCursorPos((chosen.left + chosen.right) / 2, (chosen.top + chosen.bottom) / 2);
            pointed = true;
            return;
        }
        timer.SetEnabled(false);
        mouse_event(right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
        mouse_event(right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
    }
};

// The index of the top-level item of that caption in the shared menu, or -1.
int TopIndex(const char* caption) {
    TMenuItem* items = GetPopupMenu()->Items();
    for (int i = 0; i < items->Count(); ++i)
        if (items->Items(i)->Caption() == caption) return i;
    return -1;
}

// A person's right click: the button is held a moment before it is released (the host
// reports the click when the button goes down).
// A person's right click: the button is held a moment before it is released (the host
// reports the click when the button goes down).
void RightClickAt(const TRect& at) {
    SetCursorPos((at.Left + at.Right) / 2, (at.Top + at.Bottom) / 2);
    RunLoopFor(100);
    mouse_event(MOUSEEVENTF_RIGHTDOWN, 0, 0, 0, 0);
    RunLoopFor(300);
    mouse_event(MOUSEEVENTF_RIGHTUP, 0, 0, 0, 0);
}

TEST_F(TrayOnHost, TheIconAppearsItsMenuOpensWithARealClickAndItComesBackAfterTheHostRestarts) {
    ASSERT_EQ(qm::TrayIcons().size(), 1u);
    EXPECT_FALSE(qm::TrayIcons()[0].shown) << "no tray host yet";

    TrayHost host;
    ASSERT_TRUE(host.Started()) << "trayer is installed by scripts/setup.sh";
    ASSERT_TRUE(LoopUntil([] { return !qm::TrayIcons().empty() && qm::TrayIcons()[0].shown; }));
    TRect icon;
    ASSERT_TRUE(LoopUntil([&] {
        icon = FindBadge(kBadgeConnected);
        return icon.Width() > 0;
    })) << "the connected picture is drawn in the host's strip";
    EXPECT_GE(icon.Top, GetSystemMetrics(SM_CYSCREEN) - 32) << "in the strip at the bottom";
    // The host's corner of the screen as a person sees it.
    GrabScreenRect(TRect(icon.Left - 80, GetSystemMetrics(SM_CYSCREEN) - 48,
                         GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)))
        ->SaveToFile((ScreenshotDir() / "tray-icon.png").string().c_str());
    EXPECT_EQ(qm::TrayIcons()[0].tip, std::string(ProgramName()));

    // A right click opens the right-click menu; "Synchronize with server" is chosen.
    {
        MenuWhileOpen open;
        BuildRightClickMenu(); // the same menu the click builds: where the item lies
        open.item = TopIndex("Synchronize with server");
        ASSERT_GE(open.item, 0);
        RightClickAt(icon);
        ASSERT_TRUE(LoopUntil([] { return synchronise_asked > 0; }))
            << "the menu opened and the item was chosen";
        EXPECT_EQ(status_window_asked, synchronise_asked) << "the sync status window follows";
        ASSERT_TRUE(open.grab);
        open.grab->SaveToFile((ScreenshotDir() / "tray-menu.png").string().c_str());
        // The menu was drawn: its colour fills the item rows and text is drawn on them.
        EXPECT_GT(Captions(*open.grab), 200) << "the captions are drawn";
        EXPECT_GE(open.grab->Height(), 6 * (open.first.bottom - open.first.top));
    }

    // A right click on the merged "Calendar" header asks whether to show it as a sub-menu.
    {
        MenuWhileOpen open;
        open.item = 0;
        open.right = true;
        std::string asked;
        qm::lang::test::ModalSteps answer(
            {[&] {
                asked = Confirm->Parameters.Text.c_str();
                for (int i = 0; i < Confirm->Parameters.Lines.Count(); ++i)
                    asked += Confirm->Parameters.Lines.Item(i).c_str();
                Confirm->FirstButton->Click();
            }},
            [] { return Confirm && Confirm->Visible(); });
        GetAsyncKeyState(VK_LBUTTON); // what earlier presses left
        RightClickAt(icon);
        ASSERT_TRUE(LoopUntil([&] { return answer.Done(); }));
        LoopUntil([&] { return !store_->calendar_tray_merge; }, 3000);
        EXPECT_NE(asked.find("display those indented items in a sub-menu"), std::string::npos)
            << asked;
        EXPECT_FALSE(store_->calendar_tray_merge);
    }

    // The host ends and starts again: the icon is added again to the new host.
    host.End();
    ASSERT_TRUE(LoopUntil([] { return FindBadge(kBadgeConnected).Width() == 0; }))
        << "gone with its host";
    TrayHost again;
    ASSERT_TRUE(again.Started());
    ASSERT_TRUE(LoopUntil([] { return !qm::TrayIcons().empty() && qm::TrayIcons()[0].shown; }));
    EXPECT_TRUE(LoopUntil([] { return FindBadge(kBadgeConnected).Width() > 0; }))
        << "shown in the new host";
    ASSERT_EQ(GuiTrayIcons().size(), 1u);
    EXPECT_EQ(qm::TrayIcons().size(), 1u);

    // The connection goes: the host shows the not-connected picture in its place.
    sync_state = 0;
    TrayStateChanged();
    EXPECT_TRUE(LoopUntil([] {
        return FindBadge(kBadgeNotConnected).Width() > 0 && FindBadge(kBadgeConnected).Width() == 0;
    }));
    EXPECT_EQ(qm::TrayIcons()[0].tip, std::string(ProgramName()) + " (Not Connected)");
}

// The states a person tells apart in the tray: the inputs that reach each, and the colour of
// its badge.
struct TrayStateCase {
    const char* name; // also the screenshot's: "tray-<name>.png"
    int alert, phase, sync, step, status;
    TColor badge;
};
const TrayStateCase kTrayStates[] = {
    {"not-connected", 0, 0, 0, 0, 0, kBadgeNotConnected},
    {"connecting", 0, 0, 2, 0, 0, kBadgeConnecting},
    {"connecting2", 0, 0, 2, 3, 0, kBadgeConnecting},
    {"connected", 0, 0, 1, 0, 3, kBadgeConnected},
    {"idle", 0, 0, 1, 0, 2, kBadgeIdle},
    {"offline", 0, 0, 1, 0, 1, kBadgeOffline},
    {"calendar", 1, 0, 1, 0, 3, kBadgeCalendar},
    {"message", 3, 0, 1, 0, 3, kBadgeMessage},
    {"alert1", 2, 0, 1, 0, 3, kBadgeAlert1},
    {"alert2", 2, 4, 1, 0, 3, kBadgeAlert2},
};

// The pixels in which two grabs of one size differ.
int Differing(TBitmap& a, TBitmap& b) {
    int n = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            n += a.Canvas()->Pixel(x, y) != b.Canvas()->Pixel(x, y);
    return n;
}

TEST_F(TrayOnHost, EveryStateShowsAPictureOfItsOwnWithTheBadgeOfItsState) {
    TrayInputs().alert_state = [] { return alert_state; };
    TrayInputs().alert_phase = [] { return alert_phase; };
    TrayInputs().sync_sub_state = [] { return sync_step; };
    TrayInputs().own_status = [] { return own_status; };
    TrayHost host;
    ASSERT_TRUE(host.Started()) << "trayer is installed by scripts/setup.sh";
    TRect badge;
    ASSERT_TRUE(LoopUntil([&] { return (badge = FindBadge(kBadgeConnected)).Width() > 0; }));
    // The icon's place: the 16 by 16 picture whose badge sits in its bottom right quarter.
    const TRect icon(badge.Right - 16, badge.Bottom - 16, badge.Right + 1, badge.Bottom + 1);
    const int screen_height = GetSystemMetrics(SM_CYSCREEN);
    const TRect corner(icon.Left - 24, screen_height - 32, GetSystemMetrics(SM_CXSCREEN),
                       screen_height);

    std::vector<std::unique_ptr<TBitmap>> grabs;
    std::unique_ptr<TBitmap> before = GrabScreenRect(icon);
    for (const TrayStateCase& state : kTrayStates) {
        SCOPED_TRACE(state.name);
        alert_state = state.alert, alert_phase = state.phase, sync_state = state.sync;
        sync_step = state.step, own_status = state.status;
        TrayStateChanged();
        std::unique_ptr<TBitmap> grab;
        EXPECT_TRUE(LoopUntil([&] {
            grab = GrabScreenRect(icon);
            return grab && CountNear(*grab, state.badge) >= kBadgePixels &&
                   (grabs.empty() || Differing(*grab, *before) > 0);
        })) << "the host shows the state's picture with its badge";
        GrabScreenRect(corner)->SaveToFile(
            (ScreenshotDir() / (std::string("tray-") + state.name + ".png")).string().c_str());
        before = GrabScreenRect(icon);
        grabs.push_back(std::move(grab));
    }
    // Every state's picture differs from every other's, and shows no other state's badge.
    for (std::size_t i = 0; i < grabs.size(); ++i) {
        for (std::size_t j = i + 1; j < grabs.size(); ++j)
            EXPECT_GE(Differing(*grabs[i], *grabs[j]), 8)
                << kTrayStates[i].name << " and " << kTrayStates[j].name << " look alike";
        for (const TrayStateCase& other : kTrayStates) {
            if (other.badge == kTrayStates[i].badge) continue;
            EXPECT_LT(CountNear(*grabs[i], other.badge), kBadgePixels)
                << kTrayStates[i].name << " shows the badge of " << other.name;
        }
    }
}

int calendar_action_ran = 0, calendar_opened = 0, files_opened = 0;

// A real double left click (xdotool's two clicks, a person's pace apart) on the icon while a
// left click shows the left-click menu: the first click opens the menu at the pointer, the
// second press of the double click chooses no entry of it and the double-click action runs; a
// single click still shows the menu.
TEST_F(TrayOnHost, ADoubleLeftClickRunsItsActionAndChoosesNoEntryOfTheMenuTheFirstClickOpened) {
    QuillmateActionsFree();
    QuillmateAddAction("View calendar",
                       TNotifyEvent(
                           +[](void*, TObject*) { ++calendar_action_ran; }, nullptr),
                       kActionModuleCalendar);
    calendar_action_ran = calendar_opened = files_opened = 0;
    const StartupModules saved = StartupModuleHooks();
    StartupModuleHooks().calendar_start = [](bool) { ++calendar_opened; };
    StartupModuleHooks().putfile_start = [](bool) { ++files_opened; };
    store_->show_calendar_options = true;
    store_->show_file_sharing_options = true;
    store_->tray_left_click = 0;
    store_->tray_icon_left_double_click = "View calendar";

    TrayHost host;
    ASSERT_TRUE(host.Started()) << "trayer is installed by scripts/setup.sh";
    TRect badge;
    ASSERT_TRUE(LoopUntil([&] { return (badge = FindBadge(kBadgeConnected)).Width() > 0; }));
    SetCursorPos(badge.Right - 8, badge.Bottom - 8); // the middle of the 16 by 16 picture
    RunLoopFor(100);
    GetAsyncKeyState(VK_LBUTTON); // what earlier presses left

    // xdotool runs beside the loop, so that the menu opens between its two clicks.
    auto xdotool = [](std::string words) {
        std::string line = "xdotool " + words;
        STARTUPINFOA startup;
        GetStartupInfoA(&startup);
        PROCESS_INFORMATION info{};
        if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &startup, &info))
            return false;
        const bool ended = LoopUntil(
            [&] { return WaitForSingleObject(info.hProcess, 0) == WAIT_OBJECT_0; }, 10000);
        DWORD code = 1;
        GetExitCodeProcess(info.hProcess, &code);
        CloseHandle(info.hProcess);
        CloseHandle(info.hThread);
        return ended && code == 0;
    };
    // The menu runs a loop of its own: a timer looks at it from inside that loop.
    struct MenuWatch : TObject {
        TTimer timer{nullptr};
        bool seen = false, close = false;
        int open_ticks = 0; // a menu left open for two seconds is closed, so that a test ends
        MenuWatch() {
            timer.SetInterval(20);
            timer.OnTimer = TNotifyEvent(this, &MenuWatch::Tick);
            timer.SetEnabled(true);
        }
        void Tick(TObject*) {
            HMENU menu = GetPopupMenu() ? GetPopupMenu()->Handle() : nullptr;
            if (!menu || !IsMenuPaintedOnScreen(menu)) return;
            seen = true;
            if (close || ++open_ticks > 100) EndMenu();
        }
    } watch;
    ASSERT_TRUE(xdotool("click --repeat 2 --delay 200 1"));
    EXPECT_TRUE(LoopUntil([&] { return calendar_action_ran > 0; }))
        << "the double click ran its action";
    watch.close = true; // a menu still open after the double click is closed
    RunLoopFor(500);    // what a late choice of the menu would do
    EXPECT_EQ(calendar_action_ran, 1);
    EXPECT_EQ(files_opened, 0) << "the second click chose the menu's entry under the pointer";
    EXPECT_EQ(calendar_opened, 0);
    EXPECT_FALSE(GetPopupMenu() && IsMenuPaintedOnScreen(GetPopupMenu()->Handle()))
        << "no menu is left open";

    // A single click a second later (past the double-click time) shows the menu, its entries
    // unchosen.
    RunLoopFor(1000);
    watch.seen = false;
    watch.open_ticks = 0;
    ASSERT_TRUE(xdotool("click 1"));
    EXPECT_TRUE(LoopUntil([&] { return watch.seen; }))
        << "a single click shows the left-click menu";
    RunLoopFor(200);
    EXPECT_EQ(files_opened + calendar_opened, 0);
    EXPECT_EQ(calendar_action_ran, 1);
    StartupModuleHooks() = saved;
}

} // namespace
