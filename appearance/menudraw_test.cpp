// The owner-drawn menus: measuring (widths, shortcuts, separators), the drawing of pop-up items
// in the applied scheme's menu colours (selection, check marks, separators, coloured and
// disabled items, the last item of a shorter column), grabbed from the menu's offscreen image,
// and the two-step replacement of subitems.
#include "appearance/menudraw.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>

#include "appearance/colorschemes.h"
#include "appearance/popupmenu.h"
#include "platform/vcl/gdi.h"
#include "platform/win/wndmgr.h"
#include "runtime/scheduler.h"

namespace {

constexpr TColor kMenuBar = 0x00336699;
constexpr TColor kMenuText = 0x00000080;
constexpr TColor kSelectedBack = 0x00800000;
constexpr TColor kSelectedText = 0x00FFFFFF;
constexpr TColor kUnimportant = 0x00808080;

std::string Temp(const std::string& name) {
    return std::string(std::getenv("TMPDIR")) + "/" + name;
}

// Applies a scheme whose menu colours are distinct from the system colours.
void ApplyMenuScheme() {
    std::string colours = "colors";
    for (int i = 0; i < COLOR_SLOTS; i++) {
        TColor c = kColorSlots[i].default_color;
        if (i == 4) c = kSelectedBack;
        if (i == 5) c = kSelectedText;
        if (i == 8) c = kUnimportant;
        if (i == 10) c = kMenuBar;
        if (i == 11) c = kMenuText;
        colours += " " + std::to_string(c);
    }
    std::ofstream(Temp("menu-schemes.txt"), std::ios::binary) << "*name Menus\r\n"
                                                              << colours << "\r\n";
    std::ofstream(Temp("menu-defaults.txt"), std::ios::binary) << "";
    PreviewingColors = false;
    AppearanceInit(Temp("menu-schemes.txt").c_str(), Temp("menu-defaults.txt").c_str());
}

// The pixel of the band (x from left to right, 20 rows from top) that differs most from the
// background: where text is drawn, a pixel that the text covers whole, in the text's colour
// (the edges of antialiased glyphs are blends).
TColor Strongest(TBitmap* image, int left, int right, int top, TColor background) {
    TColor best = background;
    int best_distance = 0;
    for (int y = top; y < top + 20; y++)
        for (int x = left; x < right; x++) {
            TColor p = image->Canvas()->Pixel(x, y);
            int d = std::abs(GetRValue(p) - GetRValue(background)) +
                    std::abs(GetGValue(p) - GetGValue(background)) +
                    std::abs(GetBValue(p) - GetBValue(background));
            if (d > best_distance) best = p, best_distance = d;
        }
    return best;
}

// Whether two colours are alike: the fully covered pixels of small text may still be blended a
// little with the background.
bool Near(TColor a, TColor b) {
    return std::abs(GetRValue(a) - GetRValue(b)) + std::abs(GetGValue(a) - GetGValue(b)) +
               std::abs(GetBValue(a) - GetBValue(b)) <=
           48;
}

// A fresh shared menu with the screen tall enough for one column and items 20 high.
struct MenuFixture : ::testing::Test {
    void SetUp() override {
        ApplyMenuScheme();
        qm::ScreenLayout layout;
        layout.width = 1280;
        layout.height = 1024;
        layout.work_area = RECT{0, 0, 1280, 1024};
        qm::SetScreenLayout(layout);
        PopupClear();
        PopupItemHeight = 20;
    }
    void TearDown() override {
        PopupFree();
        PopupMenuItemHeightReCalculate();
        qm::ResetScreenLayout();
    }
    std::unique_ptr<TBitmap> Image(int selected = -1) {
        return std::unique_ptr<TBitmap>(GetPopupMenu()->GetMenuImage(selected));
    }
};

TEST(MenuText, RemoveAndsDropsMarksAndKeepsDoubledOnes) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"&Open", "Open"},
                 {"Save && Quit", "Save & Quit"},
                 {"a&&&b", "a&b"},
                 {"&", ""},
                 {"plain", "plain"}};
    for (const Case& c : cases)
        EXPECT_STREQ(RemoveAnds(c.in).c_str(), c.out) << c.in;
    std::string longer(1200, 'x');
    EXPECT_EQ(RemoveAnds(longer.c_str()).Length(), 999);
    // A cut never splits a character: 500 two-byte characters cut at 998 bytes.
    std::string wide;
    for (int i = 0; i < 500; i++)
        wide += "\xc3\xa9";
    EXPECT_EQ(RemoveAnds(wide.c_str()).Length(), 998);
}

TEST_F(MenuFixture, PopUpItemsMeasureTheirTextPlusTheCheckColumnAndTheirShortcut) {
    TBitmap scratch;
    scratch.SetSize(1, 1);
    TCanvas* canvas = scratch.Canvas();
    struct Case {
        const char* caption;
        TShortCut shortcut;
        const char* measured_text;
    } cases[] = {{"Open", 0, "Open"},
                 {"Save && Quit", 0, "Save & Quit"},
                 {"&Print", 0, "Print"},
                 {"Copy", scCtrl | 'C', "Copy"}};
    for (const Case& c : cases) {
        TMenuItem* item = PopupAddOption(c.caption, nullptr);
        item->SetShortCut(c.shortcut);
        int w = 0, h = 0;
        MenuMeasureItem(nullptr, item, canvas, w, h);
        int expected = canvas->TextWidth(c.measured_text) + 28;
        if (c.shortcut) expected += canvas->TextWidth(ShortCutToText(c.shortcut)) + 5;
        EXPECT_EQ(w, expected) << c.caption;
        EXPECT_EQ(h, 20) << c.caption;
    }
    for (int height : {-11, -30}) {
        canvas->Font()->SetHeight(height);
        int w = 0, h = 0;
        MenuMeasureItem(nullptr, PopupAddOption("-", nullptr), canvas, w, h);
        EXPECT_EQ(h, 10);
    }
}

TEST_F(MenuFixture, TheMenuIsAsWideAsItsWidestItem) {
    PopupAddOption("A much longer caption than the others", nullptr);
    PopupAddOption("Short", nullptr);
    PopupAddOption("-", nullptr);
    TBitmap scratch;
    scratch.SetSize(1, 1);
    int w = 0, h = 0;
    MenuMeasureItem(nullptr, GetPopupMenu()->Items()->Items(0), scratch.Canvas(), w, h);
    auto image = Image();
    EXPECT_EQ(image->Width(), w + 4);
    EXPECT_EQ(image->Height(), 20 + 20 + 10 + 4);
}

TEST_F(MenuFixture, ItemsDrawInTheSchemesMenuColours) {
    PopupAddOption("Plain", nullptr);
    PopupAddOption("Selected", nullptr);
    PopupAddOption("-", nullptr);
    TMenuItem* checked = PopupAddOption("Checked", nullptr);
    checked->SetChecked(true);
    auto image = Image(1);
    TCanvas* c = image->Canvas();
    // Items start inside the menu's 2-pixel frame; each is 20 high.
    const int plain = 2, selected = 22, line = 42, check = 52;
    // The check column and the text area of a plain item are "Menu Bar"; of the selected one
    // "Selected Text Background" from the check column's edge on.
    EXPECT_EQ(c->Pixel(5, plain + 1), kMenuBar);
    EXPECT_EQ(c->Pixel(image->Width() - 5, plain + 1), kMenuBar);
    EXPECT_EQ(c->Pixel(5, selected + 1), kSelectedBack);
    EXPECT_EQ(c->Pixel(2 + 18, selected + 1), kSelectedBack);
    EXPECT_EQ(c->Pixel(image->Width() - 5, selected + 1), kSelectedBack);
    // The texts: "Menu Text", and "Selected Text" on the selection.
    EXPECT_PRED2(Near, Strongest(image.get(), 23, image->Width() - 2, plain, kMenuBar), kMenuText);
    EXPECT_PRED2(Near, Strongest(image.get(), 23, image->Width() - 2, selected, kSelectedBack),
                 kSelectedText);
    // The separator: an etched line 5 pixels below its top.
    EXPECT_EQ(c->Pixel(30, line + 5), ColorToRGB(clBtnShadow));
    EXPECT_EQ(c->Pixel(30, line + 6), ColorToRGB(clBtnHighlight));
    EXPECT_EQ(c->Pixel(30, line + 3), kMenuBar);
    // The check mark: a raised square over the 18-pixel column and a three-line tick in
    // "Menu Text"; x0 = 4, y0 = middle - 5.
    EXPECT_EQ(c->Pixel(2, check), ColorToRGB(cl3DLight));
    EXPECT_EQ(c->Pixel(2 + 17, check + 10), ColorToRGB(cl3DDkShadow));
    const int x0 = 4, y0 = check + 10 - 5;
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(c->Pixel(x0 + 2, y0 + i + 4), kMenuText) << i;
        EXPECT_EQ(c->Pixel(x0 + 4, y0 + i + 6), kMenuText) << i;
        EXPECT_EQ(c->Pixel(x0 + 7, y0 + i + 3), kMenuText) << i;
    }
    EXPECT_EQ(c->Pixel(x0 + 4, y0 + 3), kMenuBar);
}

TEST_F(MenuFixture, AnItemWithSubitemsShowsTheSubMenuArrowInItsTextColour) {
    PopupAddOption("Plain", nullptr);
    for (const char* caption : {"More", "Selected more"}) {
        TMenuItem* parent = PopupAddOption(caption, nullptr);
        auto* sub = new TMenuItem(parent->GetParentMenu());
        sub->SetCaption("Inside");
        parent->Add(sub);
    }
    auto image = Image(2);
    TCanvas* c = image->Canvas();
    // Each item 20 high inside the 2-pixel frame; the arrow's columns stand 10 to 7 pixels
    // before the item's right edge, each shorter by one pixel at both ends.
    const int right = image->Width() - 2;
    struct Case {
        const char* item;
        int top;
        TColor background, arrow;
        bool has_arrow;
    };
    for (const Case& k :
         {Case{"Plain", 2, kMenuBar, kMenuText, false}, Case{"More", 22, kMenuBar, kMenuText, true},
          Case{"Selected more", 42, kSelectedBack, kSelectedText, true}}) {
        SCOPED_TRACE(k.item);
        const int mid = k.top + 10;
        int drawn = 0;
        for (int i = 0; i < 4; i++)
            for (int y = mid - 3 + i; y <= mid + 3 - i; y++)
                if (c->Pixel(right - 10 + i, y) == k.arrow) drawn++;
        EXPECT_EQ(drawn, k.has_arrow ? 7 + 5 + 3 + 1 : 0);
        // Around the arrow the item's own background, and no text runs under it: the widest
        // item is measured wider for its arrow.
        EXPECT_EQ(c->Pixel(right - 5, mid), k.background);
        for (int y = k.top + 1; y < k.top + 19; y++)
            for (int x = right - 13; x < right - 10; x++)
                EXPECT_EQ(c->Pixel(x, y), k.background) << x << "," << y;
    }
}

TEST_F(MenuFixture, ColouredDisabledAndSelectedMMenuItems) {
    // The fixture's menu bar is a middle brown: yellow reads on it, red does not and is drawn
    // lighter, just far enough to read.
    const TColor lighter_red = ColorReadableOn(clRed, kMenuBar);
    ASSERT_NE(lighter_red, clRed);
    ASSERT_GE(ColorContrast(lighter_red, kMenuBar), 3.0);
    struct Case {
        TColor text;
        bool enabled;
        bool selected;
        TColor expected;
    } cases[] = {{clYellow, true, false, clYellow},
                 {clRed, true, false, lighter_red},
                 {clYellow, false, false, kUnimportant},
                 {clYellow, true, true, kSelectedText}};
    for (const Case& k : cases) {
        PopupClear();
        auto* item = static_cast<MMenuItem*>(PopupAddOption("WWWW", nullptr));
        item->Colored = true;
        item->TextColor = k.text;
        item->SetEnabled(k.enabled);
        auto image = Image(k.selected ? 0 : -1);
        TColor background = k.selected ? kSelectedBack : kMenuBar;
        EXPECT_PRED2(Near, Strongest(image.get(), 23, image->Width() - 2, 2, background),
                     k.expected)
            << k.enabled << k.selected;
    }
}

TEST_F(MenuFixture, ASplitColouredItemUsesTheSecondColourAfterItsLength) {
    auto* item = static_cast<MMenuItem*>(PopupAddOption("WWWWWWWW", nullptr));
    item->Colored = true;
    item->TextColor = clYellow;
    item->RestColor = clWhite;
    item->ColoredLength = 4;
    auto image = Image();
    TBitmap scratch;
    scratch.SetSize(1, 1);
    int split_x = 23 + scratch.Canvas()->TextWidth("WWWW");
    EXPECT_PRED2(Near, Strongest(image.get(), 23, split_x, 2, kMenuBar), clYellow);
    EXPECT_PRED2(Near, Strongest(image.get(), split_x, image->Width() - 2, 2, kMenuBar), clWhite);
}

TEST_F(MenuFixture, TheLastItemOfAShorterColumnReachesTheTallestColumnsBottom) {
    // 20 items per column: 27 items make columns of 20 and 7.
    qm::ScreenLayout layout = qm::GetScreenLayout();
    layout.height = 20 * 20 + 2;
    qm::SetScreenLayout(layout);
    ASSERT_EQ(GetPopupMenuItemsPerColumn(false), 20);
    for (int i = 0; i < 27; i++)
        PopupAddOption(("Item " + std::to_string(i)).c_str(), nullptr);
    TMenuItem* root = GetPopupMenu()->Items();
    EXPECT_EQ(root->Items(20)->Break(), mbBarBreak);
    EXPECT_EQ(root->Items(19)->Break(), mbNone);
    // Selecting the last item shows how far its drawing reaches: the highlight stays on the
    // item, and "Menu Bar" fills down to the first column's bottom (2 + 400), where the menu's
    // own fill would otherwise show the system menu colour.
    auto image = Image(26);
    EXPECT_EQ(root->Tag, 2 + 400);
    TCanvas* c = image->Canvas();
    int x = image->Width() - 10;
    EXPECT_EQ(c->Pixel(x, 2 + 6 * 20 + 10), kSelectedBack);
    EXPECT_EQ(c->Pixel(x, 2 + 7 * 20 + 5), kMenuBar);
    EXPECT_EQ(c->Pixel(x, 2 + 400 - 1), kMenuBar);
    EXPECT_EQ(PopupFinalMenuHeightAdd(root->Items(26), 2 + 7 * 20), 400 - 7 * 20);
    EXPECT_EQ(PopupFinalMenuHeightAdd(root->Items(25), 2 + 6 * 20), 0);
}

// A list of 16 by 16 images: image 0 is lime whose top-left pixel and bottom row are left out
// (fuchsia), image 1 blue all over.
std::unique_ptr<TImageList> MenuImages() {
    auto list = std::make_unique<TImageList>(nullptr);
    TBitmap lime;
    lime.SetSize(16, 16);
    lime.Canvas()->Brush()->SetColor(clLime);
    lime.Canvas()->FillRect(TRect(0, 0, 16, 16));
    lime.Canvas()->SetPixel(0, 0, clFuchsia);
    lime.Canvas()->Brush()->SetColor(clFuchsia);
    lime.Canvas()->FillRect(TRect(0, 15, 16, 16));
    list->AddMasked(&lime, clFuchsia);
    TBitmap blue;
    blue.SetSize(16, 16);
    blue.Canvas()->Brush()->SetColor(clBlue);
    blue.Canvas()->FillRect(TRect(0, 0, 16, 16));
    list->AddMasked(&blue, clNone);
    return list;
}

TEST_F(MenuFixture, ImagesOfTheMenusListStandInTheCheckColumn) {
    auto images = MenuImages();
    GetPopupMenu()->SetImages(images.get());
    PopupAddOption("Lime", nullptr)->SetImageIndex(0);
    PopupAddOption("Selected", nullptr)->SetImageIndex(1);
    TMenuItem* missing = PopupAddOption("No such image", nullptr);
    missing->SetImageIndex(5);
    missing->SetChecked(true);
    auto image = Image(1);
    TCanvas* c = image->Canvas();
    // Item 0 (rows 2 to 21): the image starts 1 pixel right of the column's left edge (x 3)
    // and is centred on the item: its 16 rows from 12 - 8 = 4 on. The left-out pixels show
    // the column's "Menu Bar" fill.
    EXPECT_EQ(c->Pixel(3, 4), kMenuBar);
    EXPECT_EQ(c->Pixel(4, 4), clLime);
    EXPECT_EQ(c->Pixel(18, 18), clLime);
    EXPECT_EQ(c->Pixel(10, 19), kMenuBar);
    EXPECT_EQ(c->Pixel(2, 10), kMenuBar);
    EXPECT_EQ(c->Pixel(10, 3), kMenuBar);
    // Item 1, selected: a raised edge around the column, the image inside it.
    EXPECT_EQ(c->Pixel(2, 22), ColorToRGB(cl3DLight));
    EXPECT_EQ(c->Pixel(2 + 17, 22 + 19), ColorToRGB(cl3DDkShadow));
    EXPECT_EQ(c->Pixel(10, 32), clBlue);
    // Item 2: an index the list does not hold draws nothing in the column, not even the tick
    // of a checked item; the text area is filled as ever.
    for (int y = 42; y < 62; y++)
        for (int x = 2; x < 20; x++)
            ASSERT_NE(c->Pixel(x, y), kMenuText) << x << "," << y;
    EXPECT_EQ(c->Pixel(image->Width() - 5, 43), kMenuBar);
}

TEST_F(MenuFixture, AnImageIsCutToTheItemsHeightLessTwo) {
    auto images = MenuImages();
    GetPopupMenu()->SetImages(images.get());
    PopupItemHeight = 17;
    PopupAddOption("Blue", nullptr)->SetImageIndex(1);
    auto image = Image();
    ASSERT_EQ(image->Height(), 2 + 17 + 2);
    // The item covers rows 2 to 18: the image's 15 top rows stand centred on it, from
    // (2 + 19) / 2 - 15 / 2 = 3 to 17.
    TCanvas* c = image->Canvas();
    for (int y = 2; y < 19; y++)
        EXPECT_EQ(c->Pixel(10, y) == clBlue, y >= 3 && y <= 17) << y;
}

TEST_F(MenuFixture, AMenuForgetsItsImagesWhenTheListIsDestroyed) {
    auto images = MenuImages();
    GetPopupMenu()->SetImages(images.get());
    PopupAddOption("Lime", nullptr)->SetImageIndex(0);
    EXPECT_EQ(GetPopupMenu()->Items()->Items(0)->GetImageList(), images.get());
    images.reset();
    EXPECT_EQ(GetPopupMenu()->Images(), nullptr);
    EXPECT_EQ(GetPopupMenu()->Items()->Items(0)->GetImageList(), nullptr);
    // Nothing is drawn in the check column then: the menu's own fill shows.
    auto image = Image();
    EXPECT_EQ(image->Canvas()->Pixel(10, 10), ColorToRGB(clMenu));
}

TEST(MenuTree, TopLevelAndFinalItems) {
    TPopupMenu popup(nullptr);
    auto* in_popup = new TMenuItem(&popup);
    popup.Items()->Add(in_popup);
    EXPECT_FALSE(IsTopLevelMenu(in_popup));
    EXPECT_TRUE(IsFinalMenuOption(in_popup));
    EXPECT_FALSE(IsFinalMenuOption(popup.Items()));
    auto* later = new TMenuItem(&popup);
    popup.Items()->Add(later);
    EXPECT_FALSE(IsFinalMenuOption(in_popup));
    // Outside pop-up menus: the item right under the root is top-level, its subitems are not.
    TMenu bar(nullptr);
    auto* file = new TMenuItem(&bar);
    bar.Items()->Add(file);
    auto* open = new TMenuItem(&bar);
    file->Add(open);
    EXPECT_TRUE(IsTopLevelMenu(file));
    EXPECT_FALSE(IsTopLevelMenu(open));
    EXPECT_EQ(PopupFinalMenuHeightAdd(open, 50), 0);
    // An item owned by no base form is never the right-most of a bar.
    EXPECT_FALSE(IsRightMostMenuOption(file));
}

TEST(MenuTree, FixingAMenuInstallsAndClearsTheHandlers) {
    TMenu menu(nullptr);
    auto* a = new TMenuItem(&menu);
    auto* b = new TMenuItem(&menu);
    menu.Items()->Add(a);
    a->Add(b);
    menu_fix_font(&menu);
    EXPECT_TRUE(menu.OwnerDraw());
    EXPECT_EQ(menu.Items()->Count(), 1);
    for (TMenuItem* i : {a, b}) {
        EXPECT_TRUE(i->OnMeasureItem == OnMeasureItem());
        EXPECT_TRUE(i->OnAdvancedDrawItem == OnAdvancedDrawItem());
    }
    CustomFontsMenuItemsFix(a, false);
    EXPECT_FALSE(b->OnMeasureItem);
    EXPECT_FALSE(a->OnAdvancedDrawItem);
    std::unique_ptr<TMenuItem> fresh(NewTMenuItem(nullptr));
    EXPECT_TRUE(fresh->OnMeasureItem == OnMeasureItem());
}

TEST(MenuTree, SubitemsAreReplacedWithoutTheItemEverBecomingEmpty) {
    TMenu menu(nullptr);
    TMenuItem* parent = menu.Items();
    for (int i = 0; i < 3; i++) {
        auto* old = new TMenuItem(nullptr);
        old->SetShortCut(scCtrl | 'A');
        parent->Add(old);
    }
    TMenuItem* last = parent->Items(2);
    DeleteMenuItems(parent);
    EXPECT_TRUE(LeftoverMenuItem);
    ASSERT_EQ(parent->Count(), 1);
    EXPECT_EQ(parent->Items(0), last);
    EXPECT_EQ(last->ShortCut(), 0);
    parent->Add(new TMenuItem(nullptr));
    DeleteMenuItemsFinish(parent);
    EXPECT_EQ(parent->Count(), 1);
    EXPECT_NE(parent->Items(0), last);
    DeleteSoonDo();

    TMenu empty(nullptr);
    DeleteMenuItems(empty.Items());
    EXPECT_FALSE(LeftoverMenuItem);
    empty.Items()->Add(new TMenuItem(nullptr));
    DeleteMenuItemsFinish(empty.Items());
    EXPECT_EQ(empty.Items()->Count(), 1);
}

} // namespace
