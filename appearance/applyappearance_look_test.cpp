// A themed form as it looks after the scheme is applied, grabbed offscreen: the scheme's
// picture behind the form and its panel on one continuous grid, and text areas plain in the
// scheme's text-area colour unless the scheme puts its picture on text areas too.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "appearance/applyappearance.h"
#include "appearance/colorschemes.h"
#include "controls/backdrop_testing.h"
#include "controls/iedit.h"
#include "controls/ipanel.h"

namespace {

std::string Temp(const std::string& name) {
    return std::string(std::getenv("TMPDIR")) + "/" + name;
}

class AppliedLook : public Backdrop {
  protected:
    // Applies a scheme whose picture is the fixture's, tiled, on text areas or not.
    void Scheme(bool text_areas) {
        std::string file = Temp("look.bmp");
        picture->Bitmap()->SaveToFile(file.c_str());
        std::string colours = "colors";
        for (int i = 0; i < COLOR_SLOTS; ++i)
            colours += " " + std::to_string(0x303000 + i);
        std::ofstream(Temp("look-default.txt"), std::ios::binary)
            << "*name Look\n"
            << colours << "\nbackground_image 1 " << file
            << "\nbackground_image_adjust 0 0 0 0 0 0 0 0 0 0 0 0 " << (text_areas ? 1 : 0)
            << " 1 0 0 0 0\n";
        std::ofstream(Temp("look-user.txt"), std::ios::binary) << "";
        PreviewingColors = false;
        AppearanceInit(Temp("look-user.txt").c_str(), Temp("look-default.txt").c_str());
    }
    void Build() {
        form->BackPicture.Reset();
        form->SetColor(clYellow);
        panel = new IPanel(form.get());
        panel->SetParent(form.get());
        panel->SetBounds(10, 10, 200, 150);
        panel->SetBevelOuter(bvNone);
        edit = new IEdit(form.get());
        edit->SetParent(panel);
        edit->SetBounds(10, 10, 150, 24);
        edit->SetText("ab");
    }
    IPanel* panel = nullptr;
    IEdit* edit = nullptr;
};

TEST_F(AppliedLook, ThePictureShowsBehindSurfacesAndTextAreasStayPlain) {
    Scheme(false);
    Build();
    ApplyAppearance(form.get());
    ASSERT_TRUE(form->BackPicture);
    auto grab = Grab();
    // Form and panel show one continuous picture (client positions of the form).
    EXPECT_TRUE(PictureIn(grab.get(), TRect(220, 10, 380, 260)));
    EXPECT_TRUE(PictureIn(grab.get(), TRect(12, 50, 208, 158)));
    // Inside the edit, right of its text, no picture: the edit's own background, in the
    // scheme's text-area colour.
    EXPECT_FALSE(PictureIn(grab.get(), TRect(60, 24, 150, 32)));
    EXPECT_EQ(edit->Color(), static_cast<TColor>(0x303001));
    for (int x : {100, 120, 150})
        EXPECT_EQ(grab->Canvas()->Pixel(x, 28), static_cast<TColor>(0x303001)) << x;
}

TEST_F(AppliedLook, TextAreasShowThePictureWhenTheSchemeSaysSo) {
    Scheme(true);
    Build();
    ApplyAppearance(form.get());
    ASSERT_TRUE(edit->BackPicture);
    auto grab = Grab();
    EXPECT_TRUE(PictureIn(grab.get(), TRect(12, 50, 208, 158)));
    EXPECT_TRUE(PictureIn(grab.get(), TRect(60, 24, 150, 32)));
}

// The focus, a selection and a text changed while focused keep the text-area picture behind
// a themed edit's text; so does losing the focus again.
TEST_F(AppliedLook, AFocusedEditKeepsTheTextAreaPicture) {
    Scheme(true);
    Build();
    auto* other = new IEdit(form.get());
    other->SetParent(form.get());
    other->SetBounds(230, 200, 100, 24);
    ApplyAppearance(form.get());
    Grab();
    struct Step {
        const char* what;
        void (*run)(IEdit* edit, IEdit* other);
    };
    const Step steps[] = {
        {"focused", [](IEdit* e, IEdit*) { e->SetFocus(); }},
        {"selected", [](IEdit* e, IEdit*) { e->Perform(EM_SETSEL, 0, 1); }},
        {"changed while focused", [](IEdit* e, IEdit*) { e->SetText("abc"); }},
        {"focus gone", [](IEdit*, IEdit* o) { o->SetFocus(); }},
        {"focused again", [](IEdit* e, IEdit*) { e->SetFocus(); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.run(edit, other);
        auto grab = Grab();
        EXPECT_TRUE(PictureIn(grab.get(), TRect(60, 24, 150, 32)));
    }
}

// A scheme applied while the edit has the focus (a scheme change from the preferences, whose
// edits keep the focus) shows its text-area picture behind the edit at once.
TEST_F(AppliedLook, ASchemeAppliedWhileAnEditHasTheFocusShowsItsPictureThere) {
    Scheme(false);
    Build();
    ApplyAppearance(form.get());
    Grab();
    edit->SetFocus();
    auto plain = Grab();
    EXPECT_FALSE(PictureIn(plain.get(), TRect(60, 24, 150, 32)));
    Scheme(true);
    ApplyAppearance(form.get());
    auto pictured = Grab();
    EXPECT_TRUE(PictureIn(pictured.get(), TRect(60, 24, 150, 32)));
}

} // namespace
