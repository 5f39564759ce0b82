// The hot keys page on a real X server (run under xvfb-run): a combination pressed into the
// hot key box becomes the row's key, the row shows it, and once the window is applied the
// same combination pressed anywhere runs the row's action. With QM_SCREENSHOT_DIR set, the
// page's grab is kept there as "preferences-hotkeys.png".
#include "prefs/window/hotkeyspage.h"

#include "controls/ibutton.h"
#include "controls/icheckbox.h"
#include "controls/icombobox.h"
#include "controls/ihotkey.h"
#include "controls/ilistbox.h"
#include "controls/ipanel.h"
#include "platform/vcl/application.h"
#include "platform/vcl/application_testing.h"
#include "platform/win/hotkeys.h"
#include "platform/win/input.h"
#include "platform/win/messages.h"
#include "prefs/store/preferences.h"
#include "prefs/window/prefswindow.h"
#include "runtime/instance.h"
#include "runtime/modal.h"
#include "shell/actions.h"
#include "shell/systemhotkeys.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
using qm::vcl::test::LoopUntil;
using qm::vcl::test::RunLoopFor;

int shut_downs = 0;

void ShutDownAction(void*, TObject*) {
    shut_downs++;
}

LRESULT MessagingProc(HWND window, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_HOTKEY) QuillmateHotKeyPressed(static_cast<int>(wparam));
    return DefWindowProc(window, msg, wparam, lparam);
}

void PressCtrlShiftY() {
    keybd_event(VK_CONTROL, 0, 0, 0);
    keybd_event(VK_SHIFT, 0, 0, 0);
    keybd_event('Y', 0, 0, 0);
    keybd_event('Y', 0, KEYEVENTF_KEYUP, 0);
    keybd_event(VK_SHIFT, 0, KEYEVENTF_KEYUP, 0);
    keybd_event(VK_CONTROL, 0, KEYEVENTF_KEYUP, 0);
}

// The text pixels of one row of the list as the window draws it (those that differ from the
// row's background, its first pixel), as 0 and 1.
std::string RowPixels(TPreferencesWindow& w, IListBox* list, int row) {
    std::unique_ptr<TBitmap> grab(w.GetFormImage());
    if (!grab) return "";
    const TPoint form = w.ClientOrigin();
    const TPoint at = list->ClientOrigin();
    const TRect r = list->ItemRect(row);
    const int dx = at.x - form.x;
    const int dy = at.y - form.y;
    const TColor background = grab->Canvas()->Pixel(dx + r.Left, dy + r.Top);
    std::string map;
    for (int y = r.Top; y < r.Bottom; y++)
        for (int x = r.Left; x < r.Right; x++)
            map += grab->Canvas()->Pixel(dx + x, dy + y) != background ? '1' : '0';
    return map;
}

TEST(HotKeysPageX, AKeyPressedIntoTheBoxRunsItsActionOnceApplied) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (xvfb-run)";
    Application->Initialize();
    ASSERT_TRUE(CreateMessagingWindow(&MessagingProc));
    QuillmateAddAction("View calendar", TNotifyEvent(), kActionModuleCalendar);
    QuillmateAddAction("Shut Down", TNotifyEvent(&ShutDownAction, nullptr), kActionModuleCommon);

    const fs::path root = fs::temp_directory_path() / "hotkeyspage_xtest";
    fs::remove_all(root);
    fs::create_directories(root / "user");
    fs::create_directories(root / "program");
    TPreferences store(PrefsFolders{(root / "user").string().append("/").c_str(),
                                    (root / "program").string().append("/").c_str()});
    store.Load();
    Preferences = &store;
    {
        TPreferencesWindow w(&store);
        w.Show();
        ASSERT_TRUE(LoopUntil([] { return GetForegroundWindow() != nullptr; }));
        // Showing the window turns it to the page of the last apply; then the user picks the
        // hot keys page.
        w.MainTab()->SetActivePage(static_cast<TTabSheet*>(w.FindComponent("HotKeysTab")));
        w.TreeTab()->TreeTabChange();
        HotKeysPage* page = w.HotKeys();
        page->EnabledBox()->SetChecked(true);
        page->NewButton()->Click();
        const int row = page->Fields().Count() - 1;
        ASSERT_EQ(row, 4); // after the four of the default list
        ASSERT_TRUE(LoopUntil([&] { return page->EditBox()->Focused(); }, 5000));
        RunLoopFor(200);
        const std::string before = RowPixels(w, page->List(), row);

        // Pressed into the box, the combination is the row's key and is what the row shows.
        PressCtrlShiftY();
        ASSERT_TRUE(LoopUntil([&] { return page->Fields().Item(row).shortcut == 24665; }, 5000));
        page->Command()->SetItemIndex(page->Command()->Items()->IndexOf("Shut Down"));
        page->Command()->SetText("Shut Down");
        page->HotKeyCommandChange(page->Command());
        RunLoopFor(200);
        const std::string after = RowPixels(w, page->List(), row);
        if (const char* dir = std::getenv("QM_SCREENSHOT_DIR")) {
            std::unique_ptr<TBitmap> grab(w.GetFormImage());
            if (grab) grab->SaveToFile((std::string(dir) + "/preferences-hotkeys.png").c_str());
        }
        EXPECT_NE(before.find('1'), std::string::npos);
        EXPECT_NE(after.find('1'), std::string::npos);
        EXPECT_TRUE(before != after) << "the row looks the same after the key";

        MySetFocus(page->List());
        ASSERT_TRUE(LoopUntil([&] { return !page->EditBox()->Focused(); }, 5000));
        static_cast<IButton*>(w.FindComponent("ApplyButton"))->Click();
        EXPECT_EQ(store.hot_keys.Item(row).str(), "24665=Shut Down");
        ASSERT_TRUE(QuillmateHotKeysEnabled());

        // The same combination pressed now runs the action.
        PressCtrlShiftY();
        ASSERT_TRUE(LoopUntil([] { return shut_downs == 1; }, 5000));

        // Back in the box, the hot keys are off: the press only goes into the box.
        MySetFocus(page->EditBox());
        ASSERT_TRUE(LoopUntil([&] { return page->EditBox()->Focused(); }, 5000));
        EXPECT_FALSE(QuillmateHotKeysEnabled());
        PressCtrlShiftY();
        RunLoopFor(500);
        EXPECT_EQ(shut_downs, 1);
        MySetFocus(page->List());
        ASSERT_TRUE(LoopUntil([&] { return QuillmateHotKeysEnabled(); }, 5000));
        w.Hide();
    }
    Preferences = nullptr;
    QuillmateHotKeysClear();
    QuillmateEnableAllHotKeys(false);
    QuillmateActionsFree();
    fs::remove_all(root);
}

} // namespace
