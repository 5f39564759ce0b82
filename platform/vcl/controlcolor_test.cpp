// Tests of a control's colour: ParentColor follows the parent's Color down the tree until the
// control gets a colour of its own, and one-line edits and memos show their Color (and their
// font's colour) in a grab of the form, also after a change while shown.
#include <gtest/gtest.h>

#include <memory>

#include "platform/vcl/application.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"

namespace {

constexpr TColor kGreen = static_cast<TColor>(0x1EC80A);  // RGB(10, 200, 30)
constexpr TColor kPurple = static_cast<TColor>(0x902060); // RGB(96, 32, 144)

TEST(ParentColor, FollowsTheParentUntilTheControlHasAColourOfItsOwn) {
    TForm form(nullptr);
    form.SetColor(clYellow);
    auto* outer = new TPanel(&form);
    auto* inner = new TPanel(&form);
    auto* own = new TPanel(&form);
    outer->SetParent(&form);
    inner->SetParent(outer);
    own->SetParent(outer);
    own->SetColor(clBlue);
    EXPECT_FALSE(outer->ParentColor());

    // Set before it stands on a parent: it takes the colour when put there.
    inner->SetParent(nullptr);
    inner->SetParentColor(true);
    outer->SetParentColor(true);
    EXPECT_EQ(outer->Color(), clYellow);
    inner->SetParent(outer);
    EXPECT_EQ(inner->Color(), clYellow);

    // A change of the form's colour reaches every follower down the chain, not the others.
    form.SetColor(kGreen);
    EXPECT_EQ(outer->Color(), kGreen);
    EXPECT_EQ(inner->Color(), kGreen);
    EXPECT_EQ(own->Color(), clBlue);

    // A colour of its own ends the following; so does clearing the flag, which keeps the
    // colour shown.
    outer->SetColor(clRed);
    EXPECT_FALSE(outer->ParentColor());
    EXPECT_EQ(inner->Color(), clRed);
    inner->SetParentColor(false);
    outer->SetColor(kPurple);
    form.SetColor(clWhite);
    EXPECT_EQ(outer->Color(), kPurple);
    EXPECT_EQ(inner->Color(), clRed);
}

class ShownColour : public testing::Test {
  protected:
    void SetUp() override {
        form = std::make_unique<TForm>(nullptr);
        form->SetBounds(0, 0, 320, 240);
        form->SetColor(clYellow);
    }
    std::unique_ptr<TBitmap> Grab() {
        form->Show();
        Application->ProcessMessages();
        Application->ProcessMessages();
        return std::unique_ptr<TBitmap>(form->GetFormImage());
    }
    static TColor At(TBitmap* grab, int x, int y) { return grab->Canvas()->Pixel(x, y); }
    // Whether a pixel of about the colour lies in the rectangle (text edges are smoothed).
    static bool InkIn(TBitmap* grab, const TRect& r, TColor colour) {
        auto near = [](int a, int b) { return a - b <= 60 && b - a <= 60; };
        auto c = static_cast<unsigned>(colour);
        for (int y = r.Top; y < r.Bottom; y++)
            for (int x = r.Left; x < r.Right; x++) {
                auto s = static_cast<unsigned>(At(grab, x, y));
                if (near(GetRValue(s), GetRValue(c)) && near(GetGValue(s), GetGValue(c)) &&
                    near(GetBValue(s), GetBValue(c)))
                    return true;
            }
        return false;
    }
    std::unique_ptr<TForm> form;
};

TEST_F(ShownColour, AFollowingPanelShowsTheParentsNewColour) {
    auto* panel = new TPanel(form.get());
    panel->SetParent(form.get());
    panel->SetBounds(10, 10, 100, 80);
    panel->SetBevelOuter(bvNone);
    panel->SetParentColor(true);
    EXPECT_EQ(At(Grab().get(), 50, 40), clYellow);
    form->SetColor(kGreen);
    EXPECT_EQ(At(Grab().get(), 50, 40), kGreen);
}

TEST_F(ShownColour, EditsAndMemosShowTheirColourAndTextColour) {
    auto* edit = new TEdit(form.get());
    edit->SetParent(form.get());
    edit->SetBounds(10, 10, 200, 24);
    edit->SetText("WWW");
    edit->SetColor(kGreen);
    edit->Font()->SetColor(clRed);
    auto* memo = new TMemo(form.get());
    memo->SetParent(form.get());
    memo->SetBounds(10, 50, 200, 80);
    memo->SetText("WWW");
    memo->SetColor(kPurple);
    memo->Font()->SetColor(clBlue);
    {
        auto grab = Grab();
        // Right of the texts: the text areas in their colours.
        EXPECT_EQ(At(grab.get(), 150, 22), kGreen);
        EXPECT_EQ(At(grab.get(), 150, 100), kPurple);
        EXPECT_TRUE(InkIn(grab.get(), TRect(12, 12, 80, 32), clRed));
        EXPECT_TRUE(InkIn(grab.get(), TRect(12, 52, 80, 75), clBlue));
    }
    // A change while shown, and a read-only edit, still show the colour.
    edit->SetColor(kPurple);
    memo->SetReadOnly(true);
    memo->SetColor(kGreen);
    auto grab = Grab();
    EXPECT_EQ(At(grab.get(), 150, 22), kPurple);
    EXPECT_EQ(At(grab.get(), 150, 100), kGreen);
}

TEST_F(ShownColour, AnEditWithoutAColourOfItsOwnLooksAsBefore) {
    auto* edit = new TEdit(form.get());
    edit->SetParent(form.get());
    edit->SetBounds(10, 10, 200, 24);
    EXPECT_EQ(At(Grab().get(), 150, 22), clWhite);
}

} // namespace
