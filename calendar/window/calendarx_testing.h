// For the calendar window's tests on a real X server (run under xvfb-run): the window made by
// the calendar model on a store of its own, the clock on Wednesday 16 December 2026 at 10:00
// UTC, shown at a fixed place; a real click; a colour scheme applied for a while (the default
// or a dark one); grabs of a control's area read until they show what is waited for; pixel
// counts of a grab; a ticker that runs inside a drop-down's or a pop-up menu's own loop; a bar
// item's drop-down read from the screen; and xdotool run with plain words. Screenshots go to the
// folder QM_SCREENSHOT_DIR names, else to the build folder's "screenshots" folder.
#pragma once

#include "appearance/colorschemes.h"
#include "appearance/fonts.h"
#include "appearance/langhooks.h"
#include "appearance/pictures.h"
#include "calendar/model/entrypoints.h"
#include "calendar/model/store.h"
#include "calendar/model/store_testing.h"
#include "calendar/window/calendarday.h"
#include "controls/drawntext_testing.h"
#include "lang/appearancehooks.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/testbindir_testing.h"
#include "platform/vcl/application.h"
#include "platform/vcl/application_testing.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/menus_testing.h"
#include "platform/vcl/screengrab.h"
#include "platform/vcl/timers.h"
#include "platform/win/input.h"
#include "platform/win/wndmgr.h"
#include "runtime/scheduler.h"
#include "shell/windowregistry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

namespace calendar_x_testing {

namespace fs = std::filesystem;
using qm::vcl::test::LoopUntil;
using qm::vcl::test::RunLoopFor;

inline std::string Temp(const std::string& name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/" + name;
}

inline fs::path ShotFolder() {
    if (const char* dir = std::getenv("QM_SCREENSHOT_DIR")) return dir;
    return fs::path(QM_TEST_BIN_DIR) / "screenshots";
}

constexpr int kSlotTextArea = 1;
constexpr int kSlotTextAreaText = 3;
constexpr int kSlotImportant = 7;

// The scheme applied for the object's lifetime: the default one, or a dark one whose text
// areas are black with light text and whose important text is yellow, or (picture) a light
// one with dark red window text, dark blue text areas' text and soft stripes tiled behind
// every window.
class Applied {
  public:
    explicit Applied(bool dark, bool picture = false) {
        std::string text;
        if (picture) {
            text = "*name picture\ncolors";
            for (int i = 0; i < COLOR_SLOTS; ++i) {
                TColor c = kColorSlots[i].default_color;
                if (i == 0) c = static_cast<TColor>(RGB(236, 226, 200));
                if (i == kSlotTextArea) c = static_cast<TColor>(RGB(252, 248, 236));
                if (i == 2) c = static_cast<TColor>(RGB(120, 0, 40));
                if (i == kSlotTextAreaText) c = static_cast<TColor>(RGB(0, 40, 140));
                text += " " + std::to_string(static_cast<int>(c));
            }
            picture_ = Temp("calendar-schemes-picture.bmp");
            TBitmap stripes;
            stripes.SetSize(64, 64);
            for (int y = 0; y < 64; y++) {
                stripes.Canvas()->Brush()->SetColor(y % 16 < 8
                                                        ? static_cast<TColor>(RGB(236, 226, 200))
                                                        : static_cast<TColor>(RGB(196, 222, 236)));
                stripes.Canvas()->FillRect(TRect(0, y, 64, y + 1));
            }
            stripes.SaveToFile(picture_.c_str());
            text += "\nbackground_image 1 " + picture_ + "\n";
            text += "background_image_adjust 0 0 0 0 0 0 0 0 0 0 0 0 0 1 0 0 0 0\n";
        } else if (dark) {
            text = "*name dark\ncolors";
            for (int i = 0; i < COLOR_SLOTS; ++i) {
                TColor c = kColorSlots[i].default_color;
                if (i == 0) c = static_cast<TColor>(RGB(16, 16, 24));
                if (i == kSlotTextArea) c = static_cast<TColor>(RGB(0, 0, 0));
                if (i == 2 || i == kSlotTextAreaText) c = static_cast<TColor>(RGB(200, 255, 255));
                if (i == kSlotImportant) c = static_cast<TColor>(RGB(255, 230, 0));
                text += " " + std::to_string(static_cast<int>(c));
            }
            text += "\n";
        }
        user_ = Temp(std::string("calendar-schemes-") +
                     (picture ? "picture" : dark ? "dark" : "default") + ".txt");
        defaults_ = user_ + ".default";
        std::ofstream(user_, std::ios::binary) << "";
        std::ofstream(defaults_, std::ios::binary) << text;
        FontsForget();
        AppearanceInit(user_.c_str(), defaults_.c_str());
        AppearanceInstallLangHooks();
    }
    ~Applied() {
        LangAppearance() = LangAppearanceHooks();
        FontsForget();
        FreePictureCache();
        std::remove(user_.c_str());
        std::remove(defaults_.c_str());
        if (!picture_.empty()) std::remove(picture_.c_str());
    }

  private:
    std::string user_, defaults_, picture_;
};

inline bool Dark(TColor c) {
    const auto rgb = static_cast<unsigned>(ColorToRGB(c));
    return GetRValue(rgb) < 0x60 && GetGValue(rgb) < 0x60 && GetBValue(rgb) < 0x60;
}

// The commonest colour of a grab.
inline TColor Background(TBitmap& grab) {
    return CommonestColour(grab, TRect(0, 0, grab.Width(), grab.Height()));
}

// The pixels of a part of a grab in exactly the colour.
inline int PixelsOf(TBitmap& grab, const TRect& part, TColor colour) {
    int n = 0;
    for (int y = std::max(0, part.Top); y < std::min(grab.Height(), part.Bottom); y++)
        for (int x = std::max(0, part.Left); x < std::min(grab.Width(), part.Right); x++)
            if (grab.Canvas()->Pixel(x, y) == colour) n++;
    return n;
}

// The pixels of a part that differ from the colour.
inline int PixelsNot(TBitmap& grab, const TRect& part, TColor colour) {
    int n = 0;
    for (int y = std::max(0, part.Top); y < std::min(grab.Height(), part.Bottom); y++)
        for (int x = std::max(0, part.Left); x < std::min(grab.Width(), part.Right); x++)
            if (grab.Canvas()->Pixel(x, y) != colour) n++;
    return n;
}

class CalendarOnX : public testing::Test {
  protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (xvfb-run)";
        setenv("TZ", "UTC", 1);
        Application->Initialize();
        SchedulerTestingReset();
        fixture_ = std::make_unique<CalendarStoreFixture>(
            fs::path(Temp("calendar-on-x")) /
            testing::UnitTest::GetInstance()->current_test_info()->name());
        fixture_->prefs().PrefsCreate();
        // Wednesday, 16 December 2026.
        rtl_clock_set_local(2026, 12, 16, 10, 0, 0, 0);
        CalendarWindowStart();
        Mouse->SetCursorPos(TPoint(5, 5));
    }
    void TearDown() override {
        if (!fixture_) return;
        if (EndMenu()) RunLoopFor(50);
        mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
        QuillmateCloseAllWindows();
        delete CalendarDay;
        CalendarDay = nullptr;
        CalendarWindowCalls = CalendarWindowHooks();
        fixture_.reset();
        SchedulerTestingReset();
        rtl_clock_real();
    }
    TCalendarDay* Shown() {
        auto* w = dynamic_cast<TCalendarDay*>(QuillmateFindCalendarDayWindow());
        if (!w) return nullptr;
        w->SetBounds(60, 40, 760, 560);
        w->Show();
        LoopUntil([&] { return GetForegroundWindow() != nullptr && w->Visible(); }, 5000);
        return w;
    }
    void RealClick(TPoint at) {
        Mouse->SetCursorPos(at);
        RunLoopFor(60);
        mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
        mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
    }
    std::unique_ptr<CalendarStoreFixture> fixture_;
};

// Calls tick every 10 ms of the loop (also of a drop-down's own loop) while it lives.
class Every : public TObject {
  public:
    explicit Every(std::function<void()> tick) : tick_(std::move(tick)) {
        timer_.SetInterval(10);
        timer_.OnTimer = TNotifyEvent(this, &Every::On);
        timer_.SetEnabled(true);
    }

  private:
    void On(TObject*) { tick_(); }
    std::function<void()> tick_;
    TTimer timer_{nullptr};
};

// Runs xdotool with the arguments (plain words and numbers only) and gives what it printed;
// then, unless called from inside a menu's loop, runs the loop a little so that the window
// takes the input as it comes.
inline std::string Xdotool(const std::vector<std::string>& words, bool run_loop = true) {
    std::string command = "xdotool";
    for (const std::string& w : words) {
        // Only plain words and numbers are passed.
        for (char c : w)
            if (!isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return "";
        command += " " + w;
    }
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        std::array<char, 256> buffer{};
        while (fgets(buffer.data(), buffer.size(), pipe))
            out += buffer.data();
        pclose(pipe);
    }
    if (run_loop) RunLoopFor(80);
    return out;
}

// The captions of a bar item's drop-down read from the screen: per visible item whether its
// row shows text, and how far its dark pixels reach across (left, right and width).
struct ShownItem {
    bool text = false;
    int width = 0;
    int left = 0;
};

// The open drop-down of a bar item read from the screen, once it has painted and as many of
// its rows show text as `texts`; it is then closed. read tells whether it was read at all (a
// drop-down that never shows is closed after twenty seconds).
inline std::vector<ShownItem> ReadDropDown(TMenuItem* bar_item, size_t texts, bool& read) {
    // The drop-down runs a loop of its own until it closes: the screen is read from a timer
    // in that loop.
    std::vector<ShownItem> shown;
    read = false;
    Every poll([&] {
        RECT r{};
        // Its window is placed before it paints, showing the calendar under it.
        if (read || !GetMenuItemRect(nullptr, bar_item->Handle(), 0, &r) ||
            !IsMenuPaintedOnScreen(bar_item->Handle()))
            return;
        shown.clear();
        for (UINT i = 0; GetMenuItemRect(nullptr, bar_item->Handle(), i, &r); i++) {
            std::unique_ptr<TBitmap> row = GrabScreenRect(TRect(r.left, r.top, r.right, r.bottom));
            ShownItem item;
            int left = row->Width(), right = -1;
            for (int y = 0; y < row->Height(); y++)
                for (int x = 0; x < row->Width(); x++)
                    if (Dark(row->Canvas()->Pixel(x, y))) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
            item.text = right >= 0 && row->Height() > 10;
            item.width = right - left + 1;
            item.left = left;
            shown.push_back(item);
        }
        // The drop-down is on the screen before it has painted: read again until as many
        // rows show text as the menu has items with captions.
        size_t with_text = 0;
        for (const ShownItem& item : shown)
            if (item.text) with_text++;
        if (with_text < texts) return;
        read = true;
        EndMenu();
    });
    int ticks = 0;
    Every limit([&] {
        if (++ticks == 2000) EndMenu();
    });
    RECT gone{};
    LoopUntil([&] { return read && !GetMenuItemRect(nullptr, bar_item->Handle(), 0, &gone); },
              30000);
    return shown;
}

// A grab of a control's area once done holds for it, grabbed again for up to 20 seconds (the
// switched view paints at the loop's next passes); the last grab when it never holds.
template <class Done> std::unique_ptr<TBitmap> GrabWhen(TControl* control, Done done) {
    std::unique_ptr<TBitmap> grab;
    LoopUntil(
        [&] {
            const TPoint o = control->ClientToScreen(TPoint(0, 0));
            grab = GrabScreenRect(TRect(o.x, o.y, o.x + control->Width(), o.y + control->Height()));
            return grab && done(*grab);
        },
        20000);
    return grab;
}

} // namespace calendar_x_testing
