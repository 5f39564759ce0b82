// The shared pop-up menu on a real X server: opened over a themed form (a tiled background
// picture and themed controls, an item with an image), grabbed from the screen while it is open (saved as
// "popup-menu.png" in the build folder's "screenshots" folder), and chosen with real key
// presses and a real click (XTest): the chosen item's handler runs once, after the menu has
// closed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "appearance/colorschemes.h"
#include "appearance/fonts.h"
#include "controls/drawntext_testing.h"
#include "appearance/menudraw.h"
#include "appearance/popupmenu.h"
#include "controls/ibutton.h"
#include "controls/iedit.h"
#include "controls/iform.h"
#include "controls/testpicture_testing.h"
#include "platform/vcl/application.h"
#include "platform/vcl/menus_testing.h"
#include "platform/vcl/screengrab.h"
#include "platform/vcl/timers.h"
#include "platform/win/input.h"
#include "platform/win/wndmgr.h"

namespace {

void Settle(int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    TTimer wake(nullptr);
    wake.SetInterval(10);
    Application->LoopUntil([&] { return std::chrono::steady_clock::now() >= end; });
}

TColor PictureAt(int x, int y) {
    return static_cast<TColor>(RGB(150 + x * 2, 180 + y, 230 - ((x + y) % 40) * 2));
}

void Press(BYTE vk) {
    keybd_event(vk, 0, 0, 0);
    keybd_event(vk, 0, KEYEVENTF_KEYUP, 0);
}

// Counts the clicks of each item.
struct Chosen : TObject {
    int open = 0;
    int save = 0;
    void Open(TObject*) { open++; }
    void Save(TObject*) { save++; }
};

// What the menu looked like while it was open, and the keys that then chose an item.
struct WhileOpen : TObject {
    TIForm* form = nullptr;
    TTimer timer{nullptr};
    std::unique_ptr<TBitmap> grab;
    bool menu_rect_read = false;
    RECT first{};
    void Tick(TObject*) {
        timer.SetEnabled(false);
        menu_rect_read = GetMenuItemRect(nullptr, GetPopupMenu()->Handle(), 0, &first);
        grab.reset(form->GetFormImage());
        // Down selects "Open", Down again "Save", and Enter chooses it.
        Press(VK_DOWN);
        Press(VK_DOWN);
        Press(VK_RETURN);
    }
};

TEST(PopupMenuOnScreen, AThemedFormWithAnOpenOwnerDrawnMenuChosenWithKeys) {
    TestPicture back;
    TBitmap tile;
    tile.SetSize(40, 40);
    for (int y = 0; y < 40; y++)
        for (int x = 0; x < 40; x++)
            tile.Canvas()->SetPixel(x, y, PictureAt(x, y));
    back->SetGraphic(&tile);

    TIForm form(nullptr);
    form.SetCaption("Pop-up menu");
    form.SetBounds(120, 100, 520, 380);
    form.BackPicture = back;
    auto* button = new IButton(&form);
    button->SetParent(&form);
    button->SetBounds(20, 20, 120, 30);
    button->SetCaption("Send");
    button->BackPicture = back;
    auto* edit = new IEdit(&form);
    edit->SetParent(&form);
    edit->SetBounds(20, 300, 300, 24);
    edit->SetText("An edit over the picture");
    form.Show();
    Settle(400);

    // The item height of a work font (no form has fixed its font in this test).
    PopupClear();
    PopupItemHeight = 20;
    Chosen chosen;
    bool extra_info = true;
    // "Open" shows an image of the menu's list in its check column.
    TImageList images(nullptr);
    TBitmap teal;
    teal.SetSize(16, 16);
    teal.Canvas()->Brush()->SetColor(clTeal);
    teal.Canvas()->FillRect(TRect(0, 0, 16, 16));
    images.AddMasked(&teal, clNone);
    GetPopupMenu()->SetImages(&images);
    PopupAddOption("&Open", TNotifyEvent(&chosen, &Chosen::Open))->SetImageIndex(0);
    PopupAddOption("&Save", TNotifyEvent(&chosen, &Chosen::Save));
    PopupAddOption("-", nullptr);
    PopupAddPrefCheckOption("Show extra status information", &extra_info);
    auto* contact = static_cast<MMenuItem*>(PopupAddOption("Alice - online", nullptr));
    contact->Colored = true;
    contact->TextColor = clGreen;
    contact->RestColor = clGray;
    contact->ColoredLength = 5;
    PopupAddOption("Disabled item", nullptr)->SetEnabled(false);
    TMenuItem* more = PopupAddOption("More", nullptr);
    PopupAddSubOption(more, "Inside", nullptr);
    TMenuItem* quit = PopupAddOption("Quit", nullptr);
    quit->SetShortCut(scCtrl | 'Q');

    WhileOpen open;
    open.form = &form;
    open.timer.SetInterval(500);
    open.timer.OnTimer = TNotifyEvent(&open, &WhileOpen::Tick);
    open.timer.SetEnabled(true);
    TPoint at = form.ClientToScreen(TPoint(160, 60));
    PopupShow3(at.x, at.y);

    ASSERT_TRUE(open.menu_rect_read);
    EXPECT_EQ(open.first.left, at.x + 2);
    EXPECT_EQ(open.first.top, at.y + 2);
    EXPECT_EQ(chosen.open, 0);
    EXPECT_EQ(chosen.save, 1);
    EXPECT_TRUE(extra_info);
    EXPECT_EQ(GetPopupMenu()->Items()->Count(), 8);

    ASSERT_TRUE(open.grab);
    const char* bin = std::getenv("QM_TEST_BIN_DIR");
    std::filesystem::path dir = std::filesystem::path(bin ? bin : ".") / "screenshots";
    std::filesystem::create_directories(dir);
    open.grab->SaveToFile((dir / "popup-menu.png").string().c_str());
    // The grab shows the menu over the form: its frame's light edge where the menu's corner
    // is, the scheme's menu colour inside (in the check column of "Save"), and the form's
    // picture beside it.
    TPoint corner = form.ScreenToClient(at);
    TCanvas* c = open.grab->Canvas();
    EXPECT_EQ(c->Pixel(corner.x, corner.y), ColorToRGB(cl3DLight));
    EXPECT_EQ(c->Pixel(corner.x + 5, corner.y + 2 + 20 + 3), ColorToRGB(ColorLookup(clMenu)));
    EXPECT_NE(c->Pixel(corner.x - 3, corner.y + 5), ColorToRGB(ColorLookup(clMenu)));
    // The image of "Open": 1 pixel into the check column, centred on the 20-pixel item.
    EXPECT_EQ(c->Pixel(corner.x + 2 + 1, corner.y + 2 + 10), clTeal);
    EXPECT_EQ(c->Pixel(corner.x + 2 + 16, corner.y + 2 + 17), clTeal);
    EXPECT_NE(c->Pixel(corner.x + 2 + 17, corner.y + 2 + 10), clTeal);
    PopupFree();
    PopupMenuItemHeightReCalculate();
}

// Points at an item of the open menu, then clicks there.
struct ClickWhileOpen : TObject {
    TTimer timer{nullptr};
    int step = 0;
    int item = 0;
    void Tick(TObject*) {
        RECT r{};
        if (step++ == 0) {
            if (GetMenuItemRect(nullptr, GetPopupMenu()->Handle(), item, &r))
                SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
            return;
        }
        timer.SetEnabled(false);
        mouse_event(MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
    }
};

TEST(PopupMenuOnScreen, AClickOnAnItemChoosesItOnce) {
    TIForm form(nullptr);
    form.SetBounds(120, 100, 400, 300);
    form.Show();
    SetCursorPos(5, 5);
    Settle(300);
    PopupClear();
    PopupItemHeight = 20;
    Chosen chosen;
    PopupAddOption("&Open", TNotifyEvent(&chosen, &Chosen::Open));
    PopupAddOption("-", nullptr);
    PopupAddOption("&Save", TNotifyEvent(&chosen, &Chosen::Save));
    ClickWhileOpen click;
    click.item = 2;
    click.timer.SetInterval(300);
    click.timer.OnTimer = TNotifyEvent(&click, &ClickWhileOpen::Tick);
    click.timer.SetEnabled(true);
    TPoint at = form.ClientToScreen(TPoint(40, 40));
    PopupShow3(at.x, at.y);
    EXPECT_EQ(click.step, 2);
    EXPECT_EQ(chosen.save, 1);
    EXPECT_EQ(chosen.open, 0);
    // The release of the click went to the menu, not to the form below.
    Settle(200);
    EXPECT_EQ(chosen.save, 1);
    PopupFree();
    PopupMenuItemHeightReCalculate();
}

// Grabs the screen under the first item of the shared pop-up menu once the menu has painted,
// then closes it.
struct GrabFirstItem : TObject {
    TTimer timer{nullptr};
    std::unique_ptr<TBitmap> grab;
    GrabFirstItem() {
        timer.SetInterval(20);
        timer.OnTimer = TNotifyEvent(this, &GrabFirstItem::Tick);
        timer.SetEnabled(true);
    }
    void Tick(TObject*) {
        HMENU menu = GetPopupMenu()->Handle();
        RECT r{};
        if (!IsMenuPaintedOnScreen(menu) || !GetMenuItemRect(nullptr, menu, 0, &r)) return;
        timer.SetEnabled(false);
        grab = GrabScreenRect(TRect(r.left, r.top, r.right, r.bottom));
        EndMenu();
    }
};

// A contact's name in a menu is drawn in the colour of its state ("Offline Users", a grey by
// default) only where that reads on the menu's face: in the default scheme and in a dark one
// whose menus are dark too, the name is read whole from a grab of the open menu and its ink
// stands at least 3:1 against the face around it.
TEST(PopupMenuOnScreen, AnOfflineContactsNameReadsOnTheMenusFaceInEveryScheme) {
    struct Scheme {
        const char* name;
        bool dark;
    };
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / "popup-menu-schemes";
    std::filesystem::create_directories(folder);
    for (const Scheme& scheme : {Scheme{"default", false}, Scheme{"dark", true}}) {
        SCOPED_TRACE(scheme.name);
        std::string colours = "colors";
        for (int i = 0; i < COLOR_SLOTS; ++i) {
            TColor c = kColorSlots[i].default_color;
            if (scheme.dark && (i == 0 || i == 10)) c = static_cast<TColor>(RGB(16, 16, 24));
            if (scheme.dark && (i == 2 || i == 11)) c = static_cast<TColor>(RGB(200, 255, 255));
            colours += " " + std::to_string(static_cast<int>(c));
        }
        const std::filesystem::path user = folder / "user.txt", defaults = folder / "default.txt";
        std::ofstream(user) << "";
        std::ofstream(defaults) << "*name " << scheme.name << "\n" << colours << "\n";
        AppearanceInit(user.string().c_str(), defaults.string().c_str());

        TIForm form(nullptr);
        form.SetBounds(120, 100, 400, 300);
        form.Show();
        PopupClear();
        PopupItemHeight = 20;
        auto* contact = static_cast<MMenuItem*>(PopupAddOption("Ann Lee", nullptr));
        contact->Colored = true;
        contact->TextColor = ColorOfflineUsers();
        contact->RestColor = ColorUnimportantWindowText();
        contact->ColoredLength = contact->Caption().Length();
        PopupAddOption("Add contacts to address book", nullptr);
        GrabFirstItem open;
        const TPoint at = form.ClientToScreen(TPoint(40, 40));
        PopupShow3(at.x, at.y);
        ASSERT_TRUE(open.grab) << "the menu did not come up";

        TFont font;
        if (!GetAppliedFontName().IsEmpty()) font.SetName(GetAppliedFontName());
        font.SetHeight(GetFontSize());
        TPoint seen;
        TBitmap& grab = *open.grab;
        EXPECT_TRUE(ShowsText(&grab, TRect(0, 0, grab.Width(), grab.Height()), "Ann Lee", &font,
                              &seen))
            << "the name is not read whole";
        const TColor face = CommonestColour(grab, TRect(0, 0, grab.Width(), grab.Height()));
        double best = 1;
        TColor ink = face;
        for (int y = 0; y < grab.Height(); y++)
            for (int x = 0; x < grab.Width(); x++) {
                const TColor c = grab.Canvas()->Pixel(x, y);
                if (ColorContrast(c, face) > best) best = ColorContrast(c, face), ink = c;
            }
        char figures[120];
        std::snprintf(figures, sizeof figures, "ink 0x%06X on 0x%06X (as TColor)",
                      static_cast<unsigned>(ink), static_cast<unsigned>(face));
        EXPECT_GE(best, 3.0) << figures;
        EXPECT_EQ(scheme.dark, ColorContrast(face, clBlack) < 3.0)
            << "the face is not the scheme's: " << figures;
        PopupFree();
        PopupMenuItemHeightReCalculate();
    }
    AppearanceInitialised = false;
    std::filesystem::remove_all(folder);
}

} // namespace
