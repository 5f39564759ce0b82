// A form's menu bar under the real pointer on a real X server (run under xvfb-run): a bar
// item's OnClick runs each time its drop-down is about to open, before its items are measured,
// and a bar item whose subitems are all hidden opens, at a real click, with the items its
// OnClick made visible; one whose OnClick leaves them hidden opens nothing.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/application.h"
#include "platform/vcl/application_testing.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/menus_testing.h"
#include "platform/win/input.h"
#include "platform/win/wndmgr.h"

namespace {

using menus_testing::AddItem;
using menus_testing::Clicks;
using qm::vcl::test::LoopUntil;
using qm::vcl::test::RunLoopFor;

QWidget* OpenMenu() {
    return QApplication::activePopupWidget();
}

// A form with "&File" (Open) and "&View", whose items Day and Week start hidden; View's
// OnClick shows them when show_on_click is set. Every OnClick and every measuring of an item
// is written to events in order.
class RealBar : public testing::Test, public TObject {
  protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (xvfb-run)";
        form = std::make_unique<TForm>(nullptr);
        form->SetCaption("Menus");
        form->SetBounds(140, 120, 360, 220);
        menu = new TMainMenu(form.get());
        menu->SetOwnerDraw(true);
        file = Add(menu->Items(), "&File");
        Add(file, "&Open");
        view = Add(menu->Items(), "&View");
        day = Add(view, "&Day");
        week = Add(view, "&Week");
        day->SetVisible(false);
        week->SetVisible(false);
        for (TMenuItem* bar_item : {file, view})
            bar_item->OnClick = TNotifyEvent(this, &RealBar::BarClick);
        form->SetMenu(menu);
        Mouse->SetCursorPos(TPoint(20, 20));
        form->Show();
        ASSERT_TRUE(LoopUntil([&] { return GetForegroundWindow() != nullptr; }));
        RunLoopFor(200);
    }
    void TearDown() override {
        if (OpenMenu()) EndMenu();
        if (form) mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
    }
    TMenuItem* Add(TMenuItem* parent, const char* caption) {
        TMenuItem* item = AddItem(parent, caption, &chosen);
        item->OnMeasureItem = TMenuMeasureItemEvent(this, &RealBar::Measure);
        return item;
    }
    // A real press and release of the left button at a screen point.
    void ClickAt(TPoint at) {
        Mouse->SetCursorPos(at);
        RunLoopFor(60);
        mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
        mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
    }
    TPoint Centre(const RECT& r) { return TPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }
    TPoint BarItem(int i) {
        RECT r{};
        EXPECT_TRUE(GetMenuItemRect(form->Handle(), menu->Handle(), static_cast<UINT>(i), &r));
        return Centre(r);
    }
    // Runs then from the loop once a drop-down is open, and closes it afterwards unless then
    // did: the drop-down runs a loop of its own until it closes, so the test acts from a timer
    // in that loop. Whether one opened within twenty seconds.
    bool WhenOpen(const std::function<void()>& then, bool close = true) {
        bool ran = false;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (ran || !OpenMenu()) return;
            ran = true;
            poll.stop();
            then();
            if (close) EndMenu();
        });
        QTimer limit;
        limit.setSingleShot(true);
        bool late = false;
        QObject::connect(&limit, &QTimer::timeout, [&] {
            late = true;
            EndMenu();
        });
        limit.start(20000);
        poll.start();
        LoopUntil([&] { return (ran || late) && !OpenMenu(); }, 30000);
        return ran;
    }
    // The number of items the drop-down of item shows (its rectangles readable while open).
    int ShownItems(TMenuItem* item) {
        int n = 0;
        RECT r{};
        while (GetMenuItemRect(nullptr, item->Handle(), static_cast<UINT>(n), &r))
            n++;
        return n;
    }

  public:
    void BarClick(TObject* sender) {
        auto* item = static_cast<TMenuItem*>(sender);
        events.push_back(std::string("click ") + item->Caption().c_str());
        if (item == view && show_on_click) {
            day->SetVisible(true);
            week->SetVisible(true);
        }
    }
    void Measure(TObject* sender, TCanvas*, int&, int&) {
        events.push_back(std::string("measure ") +
                         static_cast<TMenuItem*>(sender)->Caption().c_str());
    }

  protected:
    std::unique_ptr<TForm> form;
    TMainMenu* menu = nullptr;
    TMenuItem *file = nullptr, *view = nullptr, *day = nullptr, *week = nullptr;
    bool show_on_click = true;
    Clicks chosen;
    std::vector<std::string> events;
};

TEST_F(RealBar, TheItemsOnClickRunsBeforeItsDropDownIsMeasuredEachTimeItOpens) {
    for (int round = 0; round < 2; round++) {
        events.clear();
        ClickAt(BarItem(0));
        const bool opened = WhenOpen([&] {
            ASSERT_FALSE(events.empty());
            EXPECT_EQ(events.front(), "click &File") << round;
            EXPECT_EQ(std::count(events.begin(), events.end(), "click &File"), 1) << round;
            EXPECT_NE(std::find(events.begin(), events.end(), "measure &Open"), events.end());
            EXPECT_EQ(ShownItems(file), 1);
        });
        EXPECT_TRUE(opened) << round;
    }
    EXPECT_TRUE(chosen.log.empty()) << "the bar item's click is not a choice";
}

TEST_F(RealBar, AnItemWhoseSubitemsAreAllHiddenOpensWithWhatItsOnClickShowed) {
    events.clear();
    ClickAt(BarItem(1));
    const bool opened = WhenOpen(
        [&] {
            ASSERT_FALSE(events.empty());
            EXPECT_EQ(events.front(), "click &View");
            EXPECT_EQ(ShownItems(view), 2);
            // The shown items are real ones: a real click on Week chooses it.
            RECT week_rect{};
            ASSERT_TRUE(GetMenuItemRect(nullptr, view->Handle(), 1, &week_rect));
            Mouse->SetCursorPos(Centre(week_rect));
            mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
            mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
        },
        false);
    ASSERT_TRUE(opened);
    ASSERT_TRUE(LoopUntil([&] { return !chosen.log.empty(); }, 5000));
    EXPECT_EQ(chosen.log, std::vector<std::string>{"&Week"});
    EXPECT_EQ(OpenMenu(), nullptr);
}

TEST_F(RealBar, AnItemLeftWithNothingVisibleOpensNothing) {
    show_on_click = false;
    events.clear();
    ClickAt(BarItem(1));
    // The drop-down would open in the same call that ran the handler, and its own loop would
    // keep this one from seeing the handler's line until it closed.
    ASSERT_TRUE(LoopUntil([&] { return !events.empty(); }, 5000));
    EXPECT_EQ(events, std::vector<std::string>{"click &View"});
    EXPECT_EQ(OpenMenu(), nullptr);
    // The bar still works: File opens at the next click.
    ClickAt(BarItem(0));
    EXPECT_TRUE(WhenOpen([] {}));
}

} // namespace
