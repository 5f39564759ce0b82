// The owner-drawn menu bar of a themed form: the last item of each row paints the bar to the
// window's right edge in the scheme's menu colour, which item is the right-most of its row, and
// the default pop-up item height taken from the main form's menu bar.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "appearance/colorschemes.h"
#include "appearance/fonts.h"
#include "appearance/menubar_testing.h"
#include "appearance/menudraw.h"
#include "appearance/popupmenu.h"
#include "controls/iform.h"
#include "platform/vcl/application.h"
#include "platform/vcl/menus.h"
#include "platform/win/wndmgr.h"

namespace {

using menubar_testing::ApplyBarScheme;
using menubar_testing::kMenuBar;
using menubar_testing::kMenuText;

// A themed form 400 wide with a menu bar of three items, each with one subitem, made
// owner-drawn the way a window's translation routine does it.
struct BarFixture : ::testing::Test {
    std::unique_ptr<TIForm> form;
    TMainMenu* menu = nullptr;
    void SetUp() override {
        ApplyBarScheme("bar");
        PopupMenuItemHeightReCalculate();
        PopupItemHeight = 20;
        form = std::make_unique<TIForm>(nullptr);
        form->SetBounds(50, 40, 400, 300);
        menu = new TMainMenu(form.get());
        for (const char* caption : {"&File", "&Edit", "&Window"}) {
            auto* item = new TMenuItem(form.get());
            item->SetCaption(caption);
            menu->Items()->Add(item);
            auto* sub = new TMenuItem(form.get());
            sub->SetCaption("Inside");
            item->Add(sub);
        }
        form->SetMenu(menu);
        form->Handle();
        menu_fix_font(menu);
    }
    void TearDown() override {
        form.reset();
        PopupMenuItemHeightReCalculate();
        // Measuring keeps the font height it worked out; the next test starts without it.
        FontsForget();
    }
    RECT Item(int i) {
        RECT r{};
        EXPECT_TRUE(GetMenuItemRect(form->Handle(), menu->Handle(), static_cast<UINT>(i), &r));
        return r;
    }
    // Item i's rectangle in the bar's own coordinates.
    TRect BarRect(int i) {
        RECT r = Item(i);
        TPoint o = form->ClientOrigin();
        int top = o.y - menu->BarHeight();
        return TRect(r.left - o.x, r.top - top, r.right - o.x, r.bottom - top);
    }
};

TEST_F(BarFixture, TheItemsAreAsHighAsPopupItemsAndTheBarIsOneRow) {
    EXPECT_EQ(menu->BarHeight(), 20);
    EXPECT_EQ(form->ClientHeight(),
              300 - qm::GetScreenLayout().frame_top - qm::GetScreenLayout().frame_bottom - 20);
    for (int i = 0; i < 3; i++) {
        TRect r = BarRect(i);
        EXPECT_EQ(r.Top, 0) << i;
        EXPECT_EQ(r.Bottom, 20) << i;
    }
    EXPECT_EQ(BarRect(1).Left, BarRect(0).Right);
}

TEST_F(BarFixture, TheLastItemPaintsTheBarToTheRightEdgeInTheSchemesColour) {
    std::unique_ptr<TBitmap> image(menu->GetBarImage());
    ASSERT_EQ(image->Height(), 20);
    TCanvas* c = image->Canvas();
    const int right = image->Width() - 1;
    ASSERT_GT(right, BarRect(2).Right + 20);
    // Beyond the last item, inside every item, and between them: the scheme's "Menu Bar".
    for (int x : {0, BarRect(1).Left, BarRect(2).Right + 10, right})
        EXPECT_EQ(c->Pixel(x, 18), ColorToRGB(kMenuBar)) << x;
    // The captions are written in "Menu Text": the pixel furthest from the background is
    // (nearly, small text is blended a little) that colour.
    TColor strongest = kMenuBar;
    int distance = 0;
    for (int y = 0; y < 20; y++)
        for (int x = BarRect(0).Left; x < BarRect(0).Right; x++) {
            TColor p = c->Pixel(x, y);
            int d = std::abs(GetRValue(p) - GetRValue(kMenuBar)) +
                    std::abs(GetGValue(p) - GetGValue(kMenuBar)) +
                    std::abs(GetBValue(p) - GetBValue(kMenuBar));
            if (d > distance) strongest = p, distance = d;
        }
    EXPECT_LE(std::abs(GetRValue(strongest) - GetRValue(kMenuText)) +
                  std::abs(GetGValue(strongest) - GetGValue(kMenuText)) +
                  std::abs(GetBValue(strongest) - GetBValue(kMenuText)),
              48);

    // Without the owner drawing the bar beyond the items keeps the system's menu colour.
    CustomFontsMenuItemsFix(menu->Items(), false);
    menu->SetOwnerDraw(false);
    DrawMenuBar(form->Handle());
    image.reset(menu->GetBarImage());
    EXPECT_EQ(image->Canvas()->Pixel(image->Width() - 1, 10), ColorToRGB(clMenu));
}

TEST_F(BarFixture, TheRightMostItemOfEachRow) {
    ASSERT_GT(BarRect(0).Width(), 0);
    struct Case {
        const char* name;
        int client_width;
        std::vector<bool> rightmost;
        int rows;
    };
    // The three items are about as wide as each other; a client width of two items and a half
    // puts the third on a second row.
    const int two_and_a_half = BarRect(0).Width() + BarRect(1).Width() + BarRect(2).Width() / 2;
    const std::vector<Case> cases = {
        {"one row", 390, {false, false, true}, 1},
        {"two rows", two_and_a_half, {false, true, true}, 2},
    };
    for (const Case& c : cases) {
        form->SetClientWidth(c.client_width);
        DrawMenuBar(form->Handle());
        EXPECT_EQ(menu->BarHeight(), 20 * c.rows) << c.name;
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(IsRightMostMenuOption(menu->Items()->Items(i)), c.rightmost[i])
                << c.name << " " << i;
        // The row's last item paints its row to the right edge.
        std::unique_ptr<TBitmap> image(menu->GetBarImage());
        EXPECT_EQ(image->Canvas()->Pixel(image->Width() - 1, 2), ColorToRGB(kMenuBar)) << c.name;
    }
    // An item of a drop-down is no bar item.
    EXPECT_FALSE(IsTopLevelMenu(menu->Items()->Items(0)->Items(0)));
    EXPECT_TRUE(IsTopLevelMenu(menu->Items()->Items(0)));
}

TEST_F(BarFixture, TheMainFormsBarGivesTheDefaultItemHeight) {
    TCustomForm* old = Application->MainForm();
    // Not the main form: the minimum.
    EXPECT_EQ(DefaultPopupMenuItemHeight(), 10);
    Application->SetMainForm(form.get());
    // The first item's rectangle, bottom - top + 1.
    EXPECT_EQ(DefaultPopupMenuItemHeight(), 21);
    PopupItemHeight = 30;
    DrawMenuBar(form->Handle());
    EXPECT_EQ(DefaultPopupMenuItemHeight(), 31);
    PopupItemHeight = 5;
    DrawMenuBar(form->Handle());
    EXPECT_EQ(DefaultPopupMenuItemHeight(), 10);
    // Before any item height was worked out and before any form's font was fixed: measuring the bar
    // asks for the pop-up item height, which asks for the bar's first item while it is being
    // measured; that rectangle cannot be read then, so the minimum is taken, once.
    FontsForget();
    PopupMenuItemHeightReCalculate();
    DrawMenuBar(form->Handle());
    EXPECT_EQ(PopupItemHeight, 10);
    EXPECT_EQ(DefaultPopupMenuItemHeight(), 11);
    // A main form without a bar.
    form->SetMenu(nullptr);
    EXPECT_EQ(DefaultPopupMenuItemHeight(), 10);
    Application->SetMainForm(old);
}

} // namespace
