// A themed form's owner-drawn menu bar on a real X server, used with real input (XTest): a
// click on a bar item opens its drop-down and a click on an item chooses it once; Alt, Right and
// Down open the next item's drop-down and Enter chooses; Ctrl+S runs its item; the bar as the X
// server shows it (saved as "menu-bar.png" in the build folder's "screenshots" folder) is the
// bar as drawn offscreen, with the pressed and the hot item's edges; another window brought up
// while the bar has the keyboard gets the keys.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "appearance/colorschemes.h"
#include "appearance/fonts.h"
#include "appearance/menubar_testing.h"
#include "appearance/menudraw.h"
#include "appearance/popupmenu.h"
#include "controls/iedit.h"
#include "controls/iform.h"
#include "platform/vcl/application.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/timers.h"
#include "platform/win/input.h"
#include "platform/win/wndmgr.h"

namespace {

using menubar_testing::ApplyBarScheme;
using menubar_testing::kMenuBar;
using menubar_testing::kMenuText;

bool LoopFor(int ms, std::function<bool()> done) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    TTimer wake(nullptr);
    wake.SetInterval(10);
    Application->LoopUntil([&] { return done() || std::chrono::steady_clock::now() >= end; });
    return done();
}

void Press(BYTE vk) {
    keybd_event(vk, 0, 0, 0);
    keybd_event(vk, 0, KEYEVENTF_KEYUP, 0);
}

struct Chosen : TObject {
    std::vector<std::string> log;
    void Click(TObject* sender) {
        log.push_back(static_cast<TMenuItem*>(sender)->Caption().c_str());
    }
};

// Runs steps one after the other from a timer, so that they also run inside the loops of the
// open drop-downs.
struct Script : TObject {
    std::vector<std::function<void()>> steps;
    size_t next = 0;
    TTimer timer{nullptr};
    Script() {
        timer.SetInterval(250);
        timer.OnTimer = TNotifyEvent(this, &Script::Tick);
    }
    void Tick(TObject*) {
        if (next < steps.size()) steps[next++]();
        if (next == steps.size()) timer.SetEnabled(false);
    }
    bool Run(int ms) {
        timer.SetEnabled(true);
        return LoopFor(ms, [&] { return next == steps.size() && !timer.Enabled(); });
    }
};

TPoint Centre(const RECT& r) {
    return TPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

struct BarOnScreen {
    Chosen chosen;
    TIForm form{nullptr};
    TMainMenu* menu = new TMainMenu(&form);
    IEdit* edit = new IEdit(&form);
    TMenuItem *file, *edit_menu, *save;
    TMenuItem* Add(TMenuItem* parent, const char* caption) {
        auto* item = new TMenuItem(&form);
        item->SetCaption(caption);
        item->OnClick = TNotifyEvent(&chosen, &Chosen::Click);
        parent->Add(item);
        return item;
    }
    BarOnScreen() {
        ApplyBarScheme("xbar");
        PopupMenuItemHeightReCalculate();
        PopupItemHeight = 20;
        form.SetCaption("Menu bar");
        form.SetBounds(120, 100, 420, 260);
        file = Add(menu->Items(), "&File");
        Add(file, "&Open");
        save = Add(file, "&Save");
        save->SetShortCut(ShortCut('S', ssCtrl));
        edit_menu = Add(menu->Items(), "&Edit");
        Add(edit_menu, "&Copy");
        Add(edit_menu, "&Paste");
        Add(menu->Items(), "&Window");
        form.SetMenu(menu);
        menu_fix_font(menu);
        edit->SetParent(&form);
        edit->SetBounds(20, 20, 200, 24);
        form.Show();
    }
    ~BarOnScreen() {
        PopupMenuItemHeightReCalculate();
        // Measuring keeps the font height it worked out; the next test starts without it.
        FontsForget();
    }
    bool Ready() {
        if (!LoopFor(3000, [] { return GetForegroundWindow() != nullptr; })) return false;
        edit->SetFocus();
        return LoopFor(3000, [&] { return edit->Focused(); });
    }
    RECT Item(int i) {
        RECT r{};
        GetMenuItemRect(form.Handle(), menu->Handle(), static_cast<UINT>(i), &r);
        return r;
    }
    // Item i's rectangle in the bar's own coordinates.
    TRect Box(int i) {
        RECT r = Item(i);
        TPoint o = form.ClientOrigin();
        int top = o.y - menu->BarHeight();
        return TRect(r.left - o.x, r.top - top, r.right - o.x, r.bottom - top);
    }
};

TEST(MenuBarOnScreen, ClicksAndKeysOpenTheDropDownsAndChooseOnce) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (xvfb-run)";
    BarOnScreen w;
    ASSERT_TRUE(w.Ready());
    ASSERT_EQ(w.menu->BarHeight(), 20);
    // The client area starts below the bar: the edit's top-left corner is 20 pixels lower on
    // the screen than the form's client top would be without the bar.
    EXPECT_EQ(w.edit->ClientOrigin().y, w.Item(0).bottom + 20);

    Script s;
    bool dropped = false, dropped_below = false;
    std::unique_ptr<TBitmap> pressed;
    RECT save{};
    s.steps = {
        [&] {
            TPoint p = Centre(w.Item(0));
            SetCursorPos(p.x, p.y);
        },
        [&] { mouse_event(MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_LEFTUP, 0, 0, 0, 0); },
        [&] {
            dropped = GetMenuItemRect(nullptr, w.file->Handle(), 1, &save);
            dropped_below = dropped && save.top > w.Item(0).bottom;
            pressed.reset(w.menu->GetBarImage(true));
            TPoint p = Centre(save);
            SetCursorPos(p.x, p.y);
        },
        [&] { mouse_event(MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_LEFTUP, 0, 0, 0, 0); },
    };
    ASSERT_TRUE(s.Run(5000));
    EXPECT_TRUE(dropped);
    EXPECT_TRUE(dropped_below);
    LoopFor(300, [] { return false; });
    // A bar item's click runs as its drop-down opens, before the chosen item's.
    EXPECT_EQ(w.chosen.log, (std::vector<std::string>{"&File", "&Save"}));
    // While its drop-down was open the File item was drawn pressed (a sunken edge).
    ASSERT_TRUE(pressed);
    TRect file = w.Box(0);
    EXPECT_EQ(pressed->Canvas()->Pixel(file.Left, file.Top), ColorToRGB(clBtnShadow));
    EXPECT_EQ(pressed->Canvas()->Pixel(file.Right - 1, file.Bottom - 1),
              ColorToRGB(clBtnHighlight));

    // Alt alone selects File, Right moves to Edit, Down opens its drop-down with Copy
    // selected, Enter chooses it.
    w.chosen.log.clear();
    SetCursorPos(w.form.ClientOrigin().x + 300, w.form.ClientOrigin().y + 150);
    ASSERT_TRUE(w.Ready());
    s.next = 0;
    bool edit_dropped = false;
    RECT copy{};
    s.steps = {
        [&] { Press(VK_MENU); },
        [&] { Press(VK_RIGHT); },
        [&] { Press(VK_DOWN); },
        [&] {
            edit_dropped = GetMenuItemRect(nullptr, w.edit_menu->Handle(), 0, &copy);
            Press(VK_RETURN);
        },
    };
    ASSERT_TRUE(s.Run(5000));
    LoopFor(300, [] { return false; });
    EXPECT_TRUE(edit_dropped);
    EXPECT_EQ(w.chosen.log, (std::vector<std::string>{"&Edit", "&Copy"}));

    // Ctrl+S runs Save's click once, and the edit does not get the key.
    w.chosen.log.clear();
    ASSERT_TRUE(w.Ready());
    w.edit->SetText("");
    keybd_event(VK_CONTROL, 0, 0, 0);
    Press('S');
    keybd_event(VK_CONTROL, 0, KEYEVENTF_KEYUP, 0);
    LoopFor(1000, [&] { return !w.chosen.log.empty(); });
    LoopFor(200, [] { return false; });
    EXPECT_EQ(w.chosen.log, std::vector<std::string>{"&Save"});
    EXPECT_EQ(w.edit->Text(), "");
}

TEST(MenuBarOnScreen, TheBarOnTheScreenIsTheBarDrawnOffscreen) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (xvfb-run)";
    BarOnScreen w;
    ASSERT_TRUE(w.Ready());
    // The mouse over Edit: hot light, a raised edge.
    TPoint p = Centre(w.Item(1));
    SetCursorPos(p.x, p.y);
    LoopFor(500, [] { return false; });
    std::unique_ptr<TBitmap> shown(w.menu->GetBarImage(true));
    std::unique_ptr<TBitmap> drawn(w.menu->GetBarImage());
    ASSERT_EQ(shown->Width(), drawn->Width());
    ASSERT_EQ(shown->Height(), drawn->Height());
    int differ = 0;
    for (int y = 0; y < drawn->Height(); y++)
        for (int x = 0; x < drawn->Width(); x++)
            if (shown->Canvas()->Pixel(x, y) != drawn->Canvas()->Pixel(x, y)) differ++;
    EXPECT_EQ(differ, 0);
    TRect edit = w.Box(1);
    EXPECT_EQ(shown->Canvas()->Pixel(edit.Left, edit.Top), ColorToRGB(cl3DLight));
    EXPECT_EQ(shown->Canvas()->Pixel(edit.Right - 1, edit.Bottom - 1), ColorToRGB(cl3DDkShadow));
    // The scheme's menu colour to the right edge of the window.
    EXPECT_EQ(shown->Canvas()->Pixel(shown->Width() - 1, 10), ColorToRGB(kMenuBar));
    const char* bin = std::getenv("QM_TEST_BIN_DIR");
    std::filesystem::path dir = std::filesystem::path(bin ? bin : ".") / "screenshots";
    std::filesystem::create_directories(dir);
    shown->SaveToFile((dir / "menu-bar.png").string().c_str());
}

TEST(MenuBarOnScreen, AnotherWindowBroughtUpEndsTheBarsKeyboardMode) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (xvfb-run)";
    BarOnScreen w;
    SetCursorPos(w.form.ClientOrigin().x + 300, w.form.ClientOrigin().y + 150);
    ASSERT_TRUE(w.Ready());
    TIForm other(nullptr);
    other.SetCaption("Another window");
    other.SetBounds(600, 100, 300, 120);
    auto* other_edit = new IEdit(&other);
    other_edit->SetParent(&other);
    other_edit->SetBounds(10, 10, 200, 24);
    TRect file = w.Box(0);
    TColor selected_corner = 0, left_corner = 0;
    Script s;
    s.steps = {
        [&] { Press(VK_MENU); },
        [&] {
            // Alt alone: File is selected (a sunken edge) and the bar has the keyboard.
            std::unique_ptr<TBitmap> bar(w.menu->GetBarImage(true));
            selected_corner = bar->Canvas()->Pixel(file.Left, file.Top);
            other.Show();
            SetForegroundWindow(other.Handle());
        },
        [&] {
            if (!other_edit->Focused()) other_edit->SetFocus();
        },
        [&] { Press('A'); },
        [&] {
            std::unique_ptr<TBitmap> bar(w.menu->GetBarImage(true));
            left_corner = bar->Canvas()->Pixel(file.Left, file.Top);
        },
    };
    ASSERT_TRUE(s.Run(5000));
    EXPECT_EQ(selected_corner, ColorToRGB(clBtnShadow));
    // The other window got the key, the bar chose nothing and shows no selection.
    EXPECT_EQ(other_edit->Text(), "a");
    EXPECT_TRUE(w.chosen.log.empty());
    EXPECT_EQ(left_corner, ColorToRGB(kMenuBar));
}

} // namespace
