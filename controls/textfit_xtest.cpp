// The text-fit and contrast check of every window's test (textfit_testing.h), on a real X
// server's fonts: it passes a window whose texts all fit and read, and names each text that is
// cut (too wide for its control, run past its parent's edge, lines below the control's
// bottom, a combo item wider than the face, a column caption beside its sort arrow) or drawn
// too faint on its background; hidden controls are not looked at.
#include "controls/textfit_testing.h"

#include <gtest/gtest.h>

#include "controls/ibutton.h"
#include "controls/icheckbox.h"
#include "controls/icombobox.h"
#include "controls/iedit.h"
#include "controls/ilistview.h"
#include "controls/ipanel.h"
#include "platform/vcl/forms.h"

namespace {

using text_fit_testing::ContrastRatio;
using text_fit_testing::TextFitFaults;

template <class T>
T* Put(TForm* form, TWinControl* parent, const char* name, const char* text, int left, int top,
       int width, int height) {
    auto* control = new T(form);
    control->Name = name;
    control->SetParent(parent);
    if (text) control->SetCaption(text);
    control->SetBounds(left, top, width, height);
    return control;
}

TEST(ContrastRatioOf, BlackOnWhiteIs21AndAColourOnItselfIs1) {
    EXPECT_NEAR(ContrastRatio(clBlack, clWhite), 21.0, 0.01);
    EXPECT_NEAR(ContrastRatio(clWhite, clBlack), 21.0, 0.01);
    EXPECT_NEAR(ContrastRatio(0x808080, 0x808080), 1.0, 0.001);
    EXPECT_LT(ContrastRatio(clBlack, 0x400000), 3.0); // black on dark blue
    EXPECT_GT(ContrastRatio(clWhite, 0x400000), 3.0);
}

TEST(TextFitFaults, PassesAWindowWhoseTextsFitAndNamesEachOneThatDoesNot) {
    TForm form(nullptr);
    form.SetBounds(0, 0, 400, 300);
    auto* panel = Put<IPanel>(&form, &form, "Panel", nullptr, 0, 0, 400, 300);
    auto* fits = Put<ILabel>(&form, panel, "Fits", "Short", 8, 8, 200, 17);
    fits->SetAutoSize(false);
    Put<IButton>(&form, panel, "Ok", "OK", 8, 30, 75, 25);
    Put<ICheckBox>(&form, panel, "Check", "Remember", 8, 60, 200, 20);
    auto* combo = Put<IComboBox>(&form, panel, "Combo", nullptr, 8, 90, 200, 21);
    combo->Items()->Add("One");
    auto* list = Put<IListView>(&form, panel, "List", nullptr, 8, 120, 380, 100);
    list->ViewStyle = vsReport;
    TListColumn* column = list->Columns()->Add();
    column->SetCaption("Name");
    column->SetWidth(100);
    EXPECT_EQ("", TextFitFaults(&form));

    // Each kind of cut, and a hidden control that would be cut but shows nothing.
    auto* narrow =
        Put<ILabel>(&form, panel, "Narrow", "A caption far wider than its label", 8, 230, 60, 17);
    narrow->SetAutoSize(false);
    Put<ILabel>(&form, panel, "PastTheEdge", "Runs on past the right edge of its panel", 300, 250,
                300, 17)
        ->SetAutoSize(false);
    auto* lines = Put<ILabel>(&form, panel, "Lines", "First line\nSecond line", 220, 8, 150, 17);
    lines->SetAutoSize(false);
    Put<ICheckBox>(&form, panel, "LongCheck",
                   "Also allow all users of a-long-company-domain.example to view", 210, 60, 180,
                   20);
    combo->Items()->Add("An item much wider than the combo box face");
    column->SetCaption("A caption too long for its column");
    auto* hidden =
        Put<ILabel>(&form, panel, "Hidden", "Hidden and far too long for it", 8, 270, 20, 17);
    hidden->SetAutoSize(false);
    hidden->SetVisible(false);
    const std::string faults = TextFitFaults(&form);
    for (const char* expected :
         {"Narrow line 1 \"A caption far wider than its label\": cut",
          "PastTheEdge line 1 \"Runs on past the right edge of its panel\": cut",
          "Lines line 2 \"Second line\": cut",
          "LongCheck caption \"Also allow all users of a-long-company-domain.example to view\": "
          "cut",
          "Combo item 2 \"An item much wider than the combo box face\": cut",
          "List column 1 \"A caption too long for its column\": cut"})
        EXPECT_NE(std::string::npos, faults.find(expected)) << expected << "\n" << faults;
    EXPECT_EQ(std::string::npos, faults.find("Lines line 1")) << faults;
    EXPECT_EQ(std::string::npos, faults.find("Hidden")) << faults;
    EXPECT_EQ(std::string::npos, faults.find("Fits")) << faults;
    EXPECT_EQ(std::string::npos, faults.find("contrast")) << faults;
}

TEST(TextFitFaults, NamesACaptionDrawnTooFaintOnItsBackground) {
    TForm form(nullptr);
    form.SetBounds(0, 0, 300, 100);
    auto* dark = Put<IButton>(&form, &form, "Dark", "Choose Color...", 8, 8, 120, 25);
    dark->SetBColor(0x400000); // dark blue, black text
    dark->Font()->SetColor(clBlack);
    auto* light = Put<IButton>(&form, &form, "Light", "Choose Color...", 140, 8, 120, 25);
    light->SetBColor(0x400000);
    light->Font()->SetColor(clWhite);
    auto* off = Put<IButton>(&form, &form, "Off", "Choose Color...", 8, 40, 120, 25);
    off->SetBColor(0x400000);
    off->SetEnabled(false); // drawn grey on purpose
    const std::string faults = TextFitFaults(&form);
    EXPECT_NE(std::string::npos, faults.find("Dark caption \"Choose Color...\": contrast"))
        << faults;
    EXPECT_EQ(std::string::npos, faults.find("Light")) << faults;
    EXPECT_EQ(std::string::npos, faults.find("Off")) << faults;
}

} // namespace
