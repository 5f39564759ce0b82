// The colour scheme group of the appearance page as a person sees it: the slot box shows a
// swatch of each slot's colour in the edited scheme before the slot's name, choosing another
// scheme recolours the group's controls before anything is applied, and a picture chosen on
// the page shows behind them.
#include "appearance/appearancepage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "appearance/colorschemes.h"
#include "controls/ibutton.h"
#include "controls/icheckbox.h"
#include "controls/icombobox.h"
#include "controls/iedit.h"
#include "controls/iform.h"
#include "controls/ipanel.h"
#include "platform/vcl/application.h"
#include "runtime/scheduler.h"

namespace {

std::string Temp(const std::string& name) {
    return std::string(std::getenv("TMPDIR")) + "/" + name;
}

// Slot i of the scheme with the given red: every slot a colour of its own.
TColor SlotColour(int red, int i) {
    return static_cast<TColor>(RGB(red, 10 * i, 250 - 10 * i));
}

std::string Colours(int red) {
    std::string line = "colors";
    for (int i = 0; i < COLOR_SLOTS; ++i)
        line += " " + std::to_string(static_cast<int>(SlotColour(red, i)));
    return line;
}

// Where a control lies in its form's client grab.
TRect PlaceIn(TControl* control, TCustomForm* form) {
    TPoint at = control->ClientOrigin();
    TPoint origin = form->ClientOrigin();
    int left = at.x - origin.x, top = at.y - origin.y;
    return TRect(left, top, left + control->Width(), top + control->Height());
}

int Count(TBitmap* grab, const TRect& r, TColor colour) {
    int n = 0;
    for (int y = std::max(0, r.Top); y < std::min(grab->Height(), r.Bottom); y++)
        for (int x = std::max(0, r.Left); x < std::min(grab->Width(), r.Right); x++)
            if (grab->Canvas()->Pixel(x, y) == colour) n++;
    return n;
}

// The page's group box built of the themed controls, as the preferences window builds it,
// with a panel and a text edit that show what the preview does.
struct ThemedPage {
    TIForm form{nullptr};
    IGroupBox* box;
    IComboBox* schemes;
    IComboBox* slots;
    IButton* colour;
    IPanel* sample;
    IEdit* text;
    BackgroundImageControlsType c;

    template <class C> C* Make(int left, int top, int width) {
        C* control = new C(&form);
        control->SetParent(box);
        control->SetBounds(left, top, width, 21);
        return control;
    }
    ThemedPage() {
        form.SetBounds(0, 0, 600, 360);
        box = new IGroupBox(&form);
        box->SetParent(&form);
        box->SetBounds(5, 5, 580, 340);
        schemes = Make<IComboBox>(8, 20, 200);
        schemes->SetStyle(csDropDownList);
        slots = Make<IComboBox>(220, 20, 200);
        slots->SetStyle(csDropDownList);
        colour = Make<IButton>(430, 20, 100);
        colour->SetCaption("Choose Color ...");
        c.BackgroundImageCheckbox = Make<ICheckBox>(8, 60, 150);
        c.BackgroundImageFileName = Make<IEdit>(160, 60, 200);
        c.BackgroundImageBrowse = Make<IButton>(400, 60, 100);
        c.ApplyTextImage = Make<ICheckBox>(8, 100, 300);
        c.TileCheckbox = Make<ICheckBox>(8, 130, 300);
        sample = Make<IPanel>(8, 170, 200);
        sample->SetHeight(80);
        sample->SetBevelOuter(bvNone);
        text = Make<IEdit>(260, 170, 200);
        text->SetText("sample");
        // The focus stays off the boxes, whose selected face would show the highlight.
        form.ActiveControl = text;
    }
    std::unique_ptr<TBitmap> Grab() {
        form.Show();
        text->SetFocus();
        Application->ProcessMessages();
        Application->ProcessMessages();
        return std::unique_ptr<TBitmap>(form.GetFormImage());
    }
};

class AppearancePageLook : public testing::Test {
  protected:
    void SetUp() override {
        PreviewingColors = false;
        BackgroundImageTypeClear(PreviewBackgroundSettings);
        std::ofstream(Temp("look-page-user.txt"), std::ios::binary) << "";
        std::ofstream(Temp("look-page-default.txt"), std::ios::binary)
            << "*name Red\n" + Colours(200) + "\nname Dark\n" + Colours(20) + "\n";
        AppearanceInit(Temp("look-page-user.txt").c_str(), Temp("look-page-default.txt").c_str());
    }
    void TearDown() override {
        AppearancePageUnbind();
        SchedulerTestingReset();
    }
    static int IndexOf(const char* name) {
        for (int i = 0; i < EditedColorSchemes.Count(); ++i)
            if (EditedColorSchemes.Item(i).name == name) return i;
        return -1;
    }
};

TEST_F(AppearancePageLook, TheSlotBoxShowsASwatchOfTheSlotsColour) {
    ThemedPage page;
    ColorSchemeSetComboBox(page.schemes, page.slots, page.colour, page.box, page.c);
    ASSERT_EQ(page.slots->Style(), csOwnerDrawFixed);
    const TRect face = PlaceIn(page.slots, &page.form);
    // Slots that no control of the page shows as its own colour.
    for (int slot : {6, 12, 17, 20}) {
        SCOPED_TRACE(slot);
        page.slots->SetItemIndex(slot);
        auto grab = page.Grab();
        // A swatch 18 wide and a few pixels less high than the face, framed in black.
        EXPECT_GE(Count(grab.get(), face, SlotColour(200, slot)), 16 * 8);
        EXPECT_GE(Count(grab.get(), face, clBlack), 2 * 18);
        // Another such slot's colour is not shown.
        EXPECT_EQ(Count(grab.get(), face, SlotColour(200, slot == 17 ? 16 : 17)), 0);
    }
    // Another scheme in the scheme box: the swatch follows the edited scheme.
    page.schemes->SetItemIndex(IndexOf("Dark"));
    page.schemes->OnChange(page.schemes);
    PendingCallsTimerCall(nullptr);
    page.slots->SetItemIndex(12);
    auto grab = page.Grab();
    EXPECT_GE(Count(grab.get(), face, SlotColour(20, 12)), 16 * 8);
    EXPECT_EQ(Count(grab.get(), face, SlotColour(200, 12)), 0);
}

TEST_F(AppearancePageLook, ChoosingASchemeRecoloursThePageBeforeItIsApplied) {
    ThemedPage page;
    ColorSchemeSetComboBox(page.schemes, page.slots, page.colour, page.box, page.c);
    struct Case {
        const char* scheme;
        int red;
    };
    for (const Case& k : {Case{"Dark", 20}, Case{"Red", 200}, Case{"Dark", 20}}) {
        SCOPED_TRACE(k.scheme);
        page.schemes->SetItemIndex(IndexOf(k.scheme));
        page.schemes->OnChange(page.schemes);
        PendingCallsTimerCall(nullptr);
        auto grab = page.Grab();
        // "Window Background" on the panel, "Text Area Background" in the edit, and the
        // selected slot's colour on the colour button's face.
        TRect panel = PlaceIn(page.sample, &page.form);
        EXPECT_GT(Count(grab.get(), panel, SlotColour(k.red, 0)), panel.Width() * 60);
        TRect edit = PlaceIn(page.text, &page.form);
        EXPECT_GT(Count(grab.get(), edit, SlotColour(k.red, 1)), edit.Width() * 10);
        TRect button = PlaceIn(page.colour, &page.form);
        EXPECT_GT(Count(grab.get(), button, SlotColour(k.red, page.slots->ItemIndex())), 500);
    }
    // Nothing was applied.
    EXPECT_EQ(ColorSchemes.Item(CurrentSchemeIndex).name, "Red");
}

TEST_F(AppearancePageLook, APictureChosenOnThePageShowsBehindItsControls) {
    TBitmap bitmap;
    bitmap.SetSize(8, 8);
    bitmap.Canvas()->Brush()->SetColor(static_cast<TColor>(RGB(0, 120, 60)));
    bitmap.Canvas()->FillRect(Rect(0, 0, 8, 8));
    const std::string file = Temp("look-page-picture.bmp");
    bitmap.SaveToFile(file.c_str());

    ThemedPage page;
    ColorSchemeSetComboBox(page.schemes, page.slots, page.colour, page.box, page.c);
    TRect panel = PlaceIn(page.sample, &page.form);
    auto before = page.Grab();
    EXPECT_EQ(Count(before.get(), panel, static_cast<TColor>(RGB(0, 120, 60))), 0);

    page.c.BackgroundImageCheckbox->SetChecked(true);
    page.c.TileCheckbox->SetChecked(true);
    page.c.BackgroundImageFileName->SetText(file.c_str());
    DoPreviewImages();
    auto after = page.Grab();
    EXPECT_GT(Count(after.get(), panel, static_cast<TColor>(RGB(0, 120, 60))),
              panel.Width() * panel.Height() * 9 / 10);
    // The applied scheme has no picture yet.
    EXPECT_FALSE(CurrentBackgroundSettings.enabled);
    std::remove(file.c_str());
}

} // namespace
