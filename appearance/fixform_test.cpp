// The per-form fix-up: its seven steps recorded in their order with what each one left on a
// themed form, the heights of check boxes, radio buttons and status strips, and rich edits
// that show a text or a label in the scheme's colours.
#include "appearance/fixform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "appearance/colorschemes.h"
#include "appearance/fonts.h"
#include "controls/ibutton.h"
#include "controls/icheckbox.h"
#include "controls/iedit.h"
#include "controls/iform.h"
#include "controls/ipanel.h"
#include "controls/istatusbar.h"
#include "controls/zrichedit.h"
#include "lang/layout.h"
#include "platform/vcl/hints.h"
#include "platform/vcl/richedit.h"
#include "platform/win/wndmgr.h"

namespace {

std::string Temp(const std::string& name) {
    return std::string(std::getenv("TMPDIR")) + "/" + name;
}

void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

TColor SlotColour(int i) {
    return static_cast<TColor>(0x202000 + i);
}

// A scheme of colours that are no slot's default, with a tiled background picture.
void InitScheme() {
    TBitmap bitmap;
    bitmap.SetSize(8, 8);
    bitmap.Canvas()->Brush()->SetColor(static_cast<TColor>(0x336699));
    bitmap.Canvas()->FillRect(Rect(0, 0, 8, 8));
    bitmap.SaveToFile(Temp("fixform.bmp").c_str());
    std::string colours = "colors";
    for (int i = 0; i < COLOR_SLOTS; ++i)
        colours += " " + std::to_string(static_cast<int>(SlotColour(i)));
    Write(Temp("fixform-user.txt"), "");
    Write(Temp("fixform-default.txt"), "*name Fix\n" + colours + "\nbackground_image 1 " +
                                           Temp("fixform.bmp") +
                                           "\nbackground_image_adjust 0 0 0 0 0 0 0 0 0 0 0 0 "
                                           "0 1 0 0 0 0\n");
    PreviewingColors = false;
    AppearanceInit(Temp("fixform-user.txt").c_str(), Temp("fixform-default.txt").c_str());
}

// What the form looked like after one step.
struct Seen {
    std::string step;
    bool picture;        // the panel shows the scheme's picture
    TColor panel_colour; // the panel's background colour
    int font_height;     // the form's font height
    int edit_font_height;
    TColor hint;
    int check_height;
    int tab_order; // of the lower edit
};
std::vector<Seen> seen;
IPanel* watched_panel = nullptr;
IEdit* watched_edit = nullptr;
ICheckBox* watched_check = nullptr;

void Record(const char* step, TIForm* form) {
    seen.push_back({step, static_cast<bool>(watched_panel->BackPicture), watched_panel->Color(),
                    form->Font()->Height(), watched_edit->Font()->Height(), GetHintColor(),
                    watched_check->Height(), watched_edit->TabOrder});
}

class FixForm : public testing::Test {
  protected:
    void SetUp() override {
        FontsForget();
        qm::ScreenLayout layout = qm::GetScreenLayout();
        layout.dpi = 96;
        layout.message_font_height = -13;
        qm::SetScreenLayout(layout);
        InitScheme();
        seen.clear();
    }
    void TearDown() override {
        SetFixFormStepObserver(nullptr);
        FontsForget();
        SetHintColor(clInfoBk);
        qm::ResetScreenLayout();
    }
};

TEST_F(FixForm, StepsRunInTheirOrder) {
    // The hidden first form lends the font, as the shell's dummy form does.
    TIForm dummy(nullptr);
    dummy.Font()->SetName("DejaVu Sans");
    dummy.Font()->SetHeight(-11);
    FontFixForm(&dummy);
    SetCurrentFontName("DejaVu Serif");
    SetCurrentFontSize(12);
    ASSERT_TRUE(FontChangeCheck());

    TIForm form(nullptr);
    form.SetBounds(0, 0, 400, 300);
    form.Font()->SetHeight(-11);
    watched_panel = new IPanel(&form);
    watched_panel->SetParent(&form);
    watched_panel->SetBounds(0, 0, 400, 300);
    auto* upper = new IEdit(&form);
    upper->SetParent(watched_panel);
    upper->SetBounds(10, 10, 100, 21);
    watched_edit = new IEdit(&form);
    watched_edit->SetParent(watched_panel);
    watched_edit->SetBounds(10, 100, 100, 21);
    watched_edit->TabOrder = 5;
    watched_edit->Font()->SetHeight(-20);
    watched_check = new ICheckBox(&form);
    watched_check->SetParent(watched_panel);
    watched_check->SetBounds(10, 50, 100, 40);
    SetFixFormStepObserver(Record);
    GuiAppearanceFixForm(&form);

    const int line = GetLineHeight(form.Font()) + 2;
    ASSERT_EQ(seen.size(), 7u);
    // step, picture, panel colour, form font, edit font, hint, check box height, tab order
    Seen expected[] = {
        {"FixTabOrder", false, clBtnFace, -11, -20, clInfoBk, 40, 2},
        {"ApplyTransparencyAndBackgroundImage", true, clBtnFace, -11, -20, clInfoBk, 40, 2},
        {"RecursiveComponentInvalidateAndUpdate", true, clBtnFace, -11, -20, clInfoBk, 40, 2},
        {"FontFixForm", true, clBtnFace, -16, -20, clInfoBk, 40, 2},
        {"ApplyColors", true, SlotColour(0), -16, -16, clInfoBk, 40, 2},
        {"HintColor", true, SlotColour(0), -16, -16, SlotColour(15), 40, 2},
        {"GuiAppearanceFixCheckboxHeight", true, SlotColour(0), -16, -16, SlotColour(15), line, 2},
    };
    for (size_t i = 0; i < seen.size(); i++) {
        const Seen& s = seen[i];
        const Seen& e = expected[i];
        EXPECT_EQ(s.step, e.step) << i;
        EXPECT_EQ(s.picture, e.picture) << s.step;
        EXPECT_EQ(s.panel_colour, e.panel_colour) << s.step;
        EXPECT_EQ(s.font_height, e.font_height) << s.step;
        EXPECT_EQ(s.edit_font_height, e.edit_font_height) << s.step;
        EXPECT_EQ(s.hint, e.hint) << s.step;
        EXPECT_EQ(s.check_height, e.check_height) << s.step;
        EXPECT_EQ(s.tab_order, e.tab_order) << s.step;
    }
    for (int i = 0; i < kFixFormStepCount; i++)
        EXPECT_EQ(kFixFormSteps[i].name, expected[i].step);
    EXPECT_EQ(form.Font()->Name(), "DejaVu Serif");
    EXPECT_GT(line, 15) << "measured in the new 16-pixel font";
}

// A themed button sized to its caption is as wide as its caption needs in the font the form's
// fix-up gives it (the form's new font, set after the pictures' step sized the button), so
// the caption is drawn whole.
TEST_F(FixForm, AButtonIsSizedToItsCaptionInTheFontItIsGiven) {
    TIForm dummy(nullptr);
    dummy.Font()->SetName("DejaVu Sans");
    dummy.Font()->SetHeight(-11);
    FontFixForm(&dummy);
    SetCurrentFontSize(12);
    ASSERT_TRUE(FontChangeCheck());

    TIForm form(nullptr);
    form.SetBounds(0, 0, 400, 300);
    form.Font()->SetHeight(-11);
    auto* button = new IButton(&form);
    button->SetParent(&form);
    button->SetBounds(8, 8, 100, 25);
    button->SetCaption("Start Quillmate in system tray");
    GuiAppearanceFixForm(&form);

    EXPECT_EQ(button->Font()->Height(), -16);
    EXPECT_EQ(button->Width(), ButtonWidth(button));
    TBitmap measure;
    measure.Canvas()->Font()->Assign(button->Font());
    EXPECT_GE(button->Width(), measure.Canvas()->TextWidth(button->Caption()) + 9);
}

TEST_F(FixForm, CheckBoxRadioButtonAndStatusStripHeights) {
    TIForm form(nullptr);
    form.SetBounds(0, 0, 400, 300);
    auto* one = new ICheckBox(&form);
    one->SetParent(&form);
    auto* three = new ICheckBox(&form);
    three->SetParent(&form);
    three->LineCount = 3;
    auto* radio = new IRadioButton(&form);
    radio->SetParent(&form);
    radio->LineCount = 2;
    auto* loose = new IStatusBar(&form);
    loose->SetParent(&form);
    loose->SetAlign(alBottom);

    // A bar filling a bottom panel: the panel.
    auto* bottom = new IPanel(&form);
    bottom->SetParent(&form);
    bottom->SetAlign(alBottom);
    auto* in_bottom = new IStatusBar(&form);
    in_bottom->SetParent(bottom);
    in_bottom->SetAlign(alClient);

    // A bar filling a left panel inside another panel: the outer panel.
    auto* outer = new IPanel(&form);
    outer->SetParent(&form);
    outer->SetBounds(0, 0, 300, 100);
    auto* left = new IPanel(&form);
    left->SetParent(outer);
    left->SetAlign(alLeft);
    left->SetHeight(60);
    auto* in_left = new IStatusBar(&form);
    in_left->SetParent(left);
    in_left->SetAlign(alClient);

    // A bar inside a panel but not filling it: the bar itself.
    auto* holder = new IPanel(&form);
    holder->SetParent(&form);
    holder->SetBounds(0, 100, 300, 80);
    auto* not_filling = new IStatusBar(&form);
    not_filling->SetParent(holder);
    not_filling->SetAlign(alTop);

    GuiAppearanceFixCheckboxHeight(&form, 13 + 2);
    struct Case {
        const char* control;
        int height, expected;
    } cases[] = {
        {"check box", one->Height(), 15},
        {"three-line check box", three->Height(), 45},
        {"two-line radio button", radio->Height(), 30},
        {"status bar on the form", loose->Height(), 19},
        {"bottom panel of a bar", bottom->Height(), 19},
        {"outer panel of a bar in a left panel", outer->Height(), 19},
        {"bar at the top of a panel", not_filling->Height(), 19},
        {"the panel of that bar", holder->Height(), 80},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.height, c.expected) << c.control;
}

// The text colour at a character position of a rich edit.
TColor ColourAt(ZRichEdit* rich, int position) {
    rich->Perform(EM_SETSEL, position, position + 1);
    CHARFORMATA format{};
    format.cbSize = sizeof format;
    rich->Perform(EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
    return static_cast<TColor>(format.crTextColor);
}

TEST_F(FixForm, RichEditLabelsAndTextsInTheSchemeColours) {
    TIForm form(nullptr);
    form.SetBounds(0, 0, 400, 300);
    auto* rich = new ZRichEdit(&form);
    rich->SetParent(&form);
    rich->SetBounds(0, 0, 300, 100);
    form.Show();
    const AnsiString text = "see www.example.com now";
    const int link = 6;

    GuiAppearanceRichEditSetLabelText(rich, text, SlotColour(6), true);
    EXPECT_EQ(ColourAt(rich, 0), ColorToRGB(SlotColour(6)));
    EXPECT_EQ(ColourAt(rich, link), ColorToRGB(SlotColour(12)));

    rich->SetEnabled(false);
    GuiAppearanceRichEditSetLabelText(rich, text);
    EXPECT_EQ(ColourAt(rich, 0), ColorToRGB(SlotColour(8)));
    EXPECT_EQ(ColourAt(rich, link), ColorToRGB(SlotColour(8)));

    rich->SetEnabled(true);
    GuiAppearanceRichEditSetText(rich, "plain\n> quoted www.example.com");
    EXPECT_EQ(ColourAt(rich, 0), ColorToRGB(SlotColour(3)));
    EXPECT_EQ(ColourAt(rich, 8), ColorToRGB(SlotColour(9)));
}

} // namespace
