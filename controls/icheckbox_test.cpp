// Check boxes, radio buttons and group boxes over a picture: no remains of an old caption, a
// radio button's caption in its static text, the group box's frame stopping at its caption,
// and multi-line captions.
#include "controls/icheckbox.h"

#include <gtest/gtest.h>

#include "controls/backdrop_testing.h"

namespace {

TEST_F(Backdrop, ACheckBoxCaptionChangedOverThePictureLeavesNoRemains) {
    auto make = [&](const char* caption) {
        auto* box = new ICheckBox(form.get());
        box->SetParent(form.get());
        box->SetBounds(20, 20, 200, 20);
        box->BackPicture = picture;
        box->SetCaption(caption);
        return box;
    };
    ICheckBox* box = make("A much longer caption");
    Grab();
    box->SetCaption("Short");
    auto changed = Grab();
    delete box;
    make("Short");
    auto fresh = Grab();
    EXPECT_TRUE(SameIn(changed.get(), fresh.get(), TRect(20, 20, 220, 40)));
    // Right of the short caption only the picture shows.
    EXPECT_TRUE(PictureIn(changed.get(), TRect(120, 20, 220, 40)));
}

TEST_F(Backdrop, ARadioButtonShowsItsCaptionInItsStaticText) {
    auto* label = new IStaticText(form.get());
    label->SetParent(form.get());
    auto* radio = new IRadioButton(form.get());
    radio->SetParent(form.get());
    radio->SetFLabel(label);
    radio->SetBounds(30, 40, 150, 20);
    EXPECT_EQ(label->Left(), 47);
    EXPECT_EQ(label->Top(), 40);
    EXPECT_EQ(label->Width(), 133);
    radio->SetCaption("Every day");
    EXPECT_EQ(label->Caption(), "Every day");
    EXPECT_EQ(radio->Perform(WM_GETTEXTLENGTH, 0, 0), 0); // its own window holds no text
    char buffer[5] = "zzzz";
    EXPECT_EQ(radio->Perform(WM_GETTEXT, 5, reinterpret_cast<LPARAM>(buffer)), 4);
    EXPECT_STREQ(buffer, "Ever");
    radio->SetEnabled(false);
    EXPECT_FALSE(label->Enabled());
}

TEST_F(Backdrop, AGroupBoxFrameStopsThreePixelsEachSideOfItsCaption) {
    auto* group = new IGroupBox(form.get());
    group->SetParent(form.get());
    group->SetBounds(20, 20, 300, 120);
    group->BackPicture = picture;
    TCanvas measure;
    measure.Font()->Assign(group->Font());
    const int line = 20 + measure.TextHeight("0") / 2 - 1; // the shadow line of the top edge
    auto framed = Grab();
    for (int x : {21, 25, 160, 300})
        EXPECT_EQ(framed->Canvas()->Pixel(x, line), clGray) << x; // clBtnShadow
    group->SetCaption("Options");
    auto captioned = Grab();
    const int text_right = 20 + 8 + measure.TextWidth("Options");
    EXPECT_EQ(captioned->Canvas()->Pixel(20 + 4, line), clGray);
    EXPECT_EQ(captioned->Canvas()->Pixel(20 + 5, line), Tiled(25, line));
    EXPECT_EQ(captioned->Canvas()->Pixel(text_right + 2, line), Tiled(text_right + 2, line));
    EXPECT_EQ(captioned->Canvas()->Pixel(text_right + 3, line), clGray);
    // Inside the frame the picture runs on.
    EXPECT_TRUE(PictureIn(captioned.get(), TRect(30, 50, 300, 130)));
}

TEST(CheckBoxLines, MoreThanOneLineAsksForAWrappedTopAlignedCaption) {
    struct Probe : ICheckBox {
        using ICheckBox::ICheckBox;
        LONG Style() {
            TCreateParams p;
            CreateParams(p);
            return p.Style;
        }
    };
    for (int lines : {1, 3}) {
        Probe box(nullptr);
        box.LineCount = lines;
        EXPECT_EQ((box.Style() & (BS_MULTILINE | BS_TOP)) != 0, lines > 1) << lines;
    }
}

} // namespace
