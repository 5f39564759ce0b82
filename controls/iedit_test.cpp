// Edits, memos, labels and static texts over a picture: the text drawn over the picture with
// no remains of replaced text, the whole redraw posted only while a picture is set, a shrinking
// label's old area given back to the picture, and a link-style static text.
#include "controls/iedit.h"

#include <gtest/gtest.h>

#include <functional>

#include "controls/backdrop_testing.h"
#include "controls/icommon.h"

namespace {

// Counts the whole redraws that reach the edit.
template <class Base> class Counted : public Base {
  public:
    using Base::Base;
    int redraws = 0;
    void WndProc(TMessage& message) override {
        if (message.Msg == WM_MYINVALIDATE) redraws++;
        Base::WndProc(message);
    }
};

TEST_F(Backdrop, AnEditShowsThePictureBehindItsTextAndNoRemainsAfterAChange) {
    auto make = [&](const char* text, bool read_only) {
        auto* edit = new IEdit(form.get());
        edit->SetParent(form.get());
        edit->SetBounds(20, 20, 200, 24);
        edit->BackPicture = picture;
        edit->SetReadOnly(read_only);
        edit->SetText(text);
        return edit;
    };
    for (bool read_only : {false, true}) {
        IEdit* edit = make("WWWWWWWWWWWWWWWWWWWW", read_only);
        auto before = Grab();
        ASSERT_FALSE(Empty(InkOf(before.get(), TRect(150, 20, 220, 44), clBlack))) << read_only;
        edit->SetText("ab");
        auto changed = Grab();
        EXPECT_FALSE(Empty(InkOf(changed.get(), TRect(20, 20, 50, 44), clBlack))) << read_only;
        // Right of the new text, inside the frame, only the picture shows.
        EXPECT_TRUE(PictureIn(changed.get(), TRect(50, 26, 210, 38))) << read_only;
        delete edit;
    }
}

// The focus, a selection and a change of text while focused keep the picture behind the text.
TEST_F(Backdrop, AFocusedEditKeepsThePictureBehindItsText) {
    auto* other = new IEdit(form.get());
    other->SetParent(form.get());
    other->SetBounds(20, 100, 200, 24);
    auto* edit = new IEdit(form.get());
    edit->SetParent(form.get());
    edit->SetBounds(20, 20, 200, 24);
    edit->BackPicture = picture;
    edit->SetText("ab");
    struct Step {
        const char* what;
        std::function<void()> run;
    };
    const Step steps[] = {
        {"focused", [&] { edit->SetFocus(); }},
        {"selected", [&] { edit->Perform(EM_SETSEL, 0, 1); }},
        {"changed while focused", [&] { edit->SetText("abc"); }},
        {"focus gone", [&] { other->SetFocus(); }},
        {"focused again", [&] { edit->SetFocus(); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        Grab();
        step.run();
        auto shown = Grab();
        // Right of the text, inside the frame, only the picture shows.
        EXPECT_TRUE(PictureIn(shown.get(), TRect(80, 26, 210, 38)));
    }
}

TEST_F(Backdrop, OnlyAnEditOrMemoWithAPictureAsksForWholeRedraws) {
    auto* edit = new Counted<IEdit>(form.get());
    edit->SetParent(form.get());
    edit->SetBounds(20, 20, 200, 24);
    auto* memo = new Counted<IMemo>(form.get());
    memo->SetParent(form.get());
    memo->SetBounds(20, 60, 200, 80);
    Grab();
    edit->SetText("typed");
    memo->SetText("typed");
    edit->Perform(EM_SETSEL, 0, 2);
    Application->ProcessMessages();
    EXPECT_EQ(edit->redraws, 0);
    EXPECT_EQ(memo->redraws, 0);
    edit->BackPicture = picture;
    memo->BackPicture = picture;
    edit->SetText("again");
    memo->SetText("again");
    Application->ProcessMessages();
    EXPECT_GE(edit->redraws, 1);
    EXPECT_GE(memo->redraws, 1);
}

TEST_F(Backdrop, AShrinkingLabelGivesItsOldAreaBackToThePicture) {
    auto* label = new ILabel(form.get());
    label->SetParent(form.get());
    label->SetLeft(20);
    label->SetTop(100);
    label->Transparent = true;
    label->SetCaption("A label with a long text");
    auto before = Grab();
    ASSERT_FALSE(Empty(InkOf(before.get(), TRect(20, 100, 250, 120), clBlack)));
    label->SetCaption("A");
    auto after = Grab();
    TRect ink = InkOf(after.get(), TRect(20, 100, 250, 120), clBlack);
    EXPECT_LT(ink.Right, 35);
    EXPECT_TRUE(PictureIn(after.get(), TRect(40, 100, 250, 120)));
}

TEST_F(Backdrop, ALinkStyleStaticTextTakesTheLinkColourAfterEachChange) {
    auto* text = new IStaticText(form.get());
    text->SetParent(form.get());
    text->SetBounds(20, 150, 150, 20);
    text->BackPicture = picture;
    text->UrlStyle = true;
    text->SetCaption("www.example.org");
    EXPECT_EQ(text->Font()->Color(), static_cast<TColor>(0xFF0000));
    auto grab = Grab();
    EXPECT_FALSE(Empty(InkOf(grab.get(), TRect(20, 150, 170, 170), static_cast<TColor>(0xFF0000))));
    EXPECT_TRUE(PictureIn(grab.get(), TRect(20, 150, 170, 151)));
    text->MouseOverDo(true);
    EXPECT_TRUE(text->Font()->Style().Contains(fsUnderline));
    text->MouseOverDo(false);
    EXPECT_FALSE(text->Font()->Style().Contains(fsUnderline));
}

} // namespace
