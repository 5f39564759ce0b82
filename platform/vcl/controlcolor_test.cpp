// Tests of a control's colour: ParentColor follows the parent's Color down the tree until the
// control gets a colour of its own; one-line edits and memos show their Color (and their
// font's colour) in a grab of the form, also after a change while shown; every class of
// control draws its text in its font's colour over its Color (green on black gives green
// text pixels in each), ParentFont carries the colour down, and a hollow answer to the colour
// request leaves what lies behind the control.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/vcl/application.h"
#include "platform/vcl/ctlmsgs.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/listbox.h"
#include "platform/vcl/listview.h"
#include "platform/vcl/statictext.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/treeview.h"
#include "platform/win/messages.h"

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
        return CountIn(grab, r, colour) > 0;
    }
    // The pixels of about the colour in the rectangle.
    static int CountIn(TBitmap* grab, const TRect& r, TColor colour) {
        auto near = [](int a, int b) { return a - b <= 60 && b - a <= 60; };
        auto c = static_cast<unsigned>(ColorToRGB(colour));
        int n = 0;
        for (int y = r.Top; y < r.Bottom; y++)
            for (int x = r.Left; x < r.Right; x++) {
                auto s = static_cast<unsigned>(At(grab, x, y));
                if (near(GetRValue(s), GetRValue(c)) && near(GetGValue(s), GetGValue(c)) &&
                    near(GetBValue(s), GetBValue(c)))
                    n++;
            }
        return n;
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

// A control of each class, with a text to show, on the form at the rectangle.
struct ControlCase {
    const char* name;
    TControl* (*make)(TForm* form);
};

template <class T> T* Put(TForm* form, int height) {
    auto* c = new T(form);
    c->SetParent(form);
    c->SetBounds(10, 10, 240, height);
    return c;
}

const ControlCase kControls[] = {
    {"check box",
     [](TForm* f) -> TControl* {
         auto* c = Put<TCheckBox>(f, 24);
         c->SetCaption("WWW MMM WWW");
         return c;
     }},
    {"radio button",
     [](TForm* f) -> TControl* {
         auto* c = Put<TRadioButton>(f, 24);
         c->SetCaption("WWW MMM WWW");
         return c;
     }},
    {"combo box",
     [](TForm* f) -> TControl* {
         auto* c = Put<TComboBox>(f, 24);
         c->Items()->Add("WWW MMM WWW");
         c->SetItemIndex(0);
         return c;
     }},
    {"drop-down list",
     [](TForm* f) -> TControl* {
         auto* c = Put<TComboBox>(f, 24);
         c->SetStyle(csDropDownList);
         c->Items()->Add("WWW MMM WWW");
         c->SetItemIndex(0);
         return c;
     }},
    {"list view rows",
     [](TForm* f) -> TControl* {
         auto* c = Put<TListView>(f, 120);
         c->Columns()->Add()->SetCaption("Name");
         c->Columns()->Items(0)->SetWidth(200);
         c->Items()->Add()->SetCaption("WWW MMM WWW");
         c->Items()->Add()->SetCaption("MMM WWW MMM");
         return c;
     }},
    {"tree view",
     [](TForm* f) -> TControl* {
         auto* c = Put<TTreeView>(f, 120);
         c->Items()->Add(nullptr, "WWW MMM WWW");
         c->Items()->Add(nullptr, "MMM WWW MMM");
         return c;
     }},
    {"list box",
     [](TForm* f) -> TControl* {
         auto* c = Put<TListBox>(f, 120);
         c->Items()->Add("WWW MMM WWW");
         c->Items()->Add("MMM WWW MMM");
         return c;
     }},
    {"label",
     [](TForm* f) -> TControl* {
         auto* c = Put<TLabel>(f, 24);
         c->SetAutoSize(false);
         c->SetBounds(10, 10, 240, 24);
         c->SetCaption("WWW MMM WWW");
         return c;
     }},
    {"static text",
     [](TForm* f) -> TControl* {
         auto* c = Put<TStaticText>(f, 24);
         c->SetAutoSize(false);
         c->SetBounds(10, 10, 240, 24);
         c->SetCaption("WWW MMM WWW");
         return c;
     }},
    {"edit",
     [](TForm* f) -> TControl* {
         auto* c = Put<TEdit>(f, 24);
         c->SetText("WWW MMM WWW");
         return c;
     }},
    {"read-only edit",
     [](TForm* f) -> TControl* {
         auto* c = Put<TEdit>(f, 24);
         c->SetText("WWW MMM WWW");
         c->SetReadOnly(true);
         return c;
     }},
    {"memo",
     [](TForm* f) -> TControl* {
         auto* c = Put<TMemo>(f, 80);
         c->SetText("WWW MMM WWW\r\nMMM WWW MMM");
         return c;
     }},
};

TRect BoundsOf(TControl* c) {
    return TRect(c->Left(), c->Top(), c->Left() + c->Width(), c->Top() + c->Height());
}

TEST_F(ShownColour, EveryClassDrawsItsTextInItsFontColourOverItsColour) {
    constexpr TColor kText = static_cast<TColor>(0x00FF00); // RGB(0, 255, 0)
    for (const ControlCase& k : kControls) {
        SetUp();
        TControl* c = k.make(form.get());
        // Before: the usual look has no green at all.
        const TRect r = BoundsOf(c);
        EXPECT_EQ(CountIn(Grab().get(), r, kText), 0) << k.name;
        c->Font()->SetColor(kText);
        c->SetColor(clBlack);
        auto grab = Grab();
        const int text = CountIn(grab.get(), r, kText);
        const int back = CountIn(grab.get(), r, clBlack);
        EXPECT_GT(text, 15) << k.name;
        // The background is the control's colour: most of what is not text is black.
        EXPECT_GT(back, r.Width() * r.Height() / 3) << k.name << " black " << back;
    }
}

TEST_F(ShownColour, AFontColourOfTheParentReachesEveryClass) {
    constexpr TColor kText = static_cast<TColor>(0x00FF00);
    for (const ControlCase& k : kControls) {
        SetUp();
        auto* panel = new TPanel(form.get());
        panel->SetParent(form.get());
        panel->SetBounds(0, 0, 320, 200);
        panel->SetBevelOuter(bvNone);
        TControl* c = k.make(form.get());
        c->SetParent(panel);
        c->SetColor(clBlack);
        // A dark scheme sets the colour on the parent; the child follows (ParentFont).
        panel->Font()->SetColor(kText);
        EXPECT_GT(CountIn(Grab().get(), BoundsOf(c), kText), 15) << k.name;
        // A font of its own ends the following.
        c->Font()->SetColor(clRed);
        panel->Font()->SetColor(clBlue);
        auto grab = Grab();
        EXPECT_GT(CountIn(grab.get(), BoundsOf(c), clRed), 15) << k.name;
        EXPECT_EQ(CountIn(grab.get(), BoundsOf(c), clBlue), 0) << k.name;
    }
}

// A check box and a radio button that answer their colour request with the hollow brush and a
// text colour of their own, as the themed controls do over a picture.
template <class Base> class Hollow : public Base {
  public:
    explicit Hollow(TComponent* owner) : Base(owner) {}
    void WndProc(TMessage& message) override {
        if (message.Msg == CN_CTLCOLORSTATIC) {
            SetTextColor(reinterpret_cast<HDC>(message.WParam), 0x0000FF); // red
            message.Result = reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
            return;
        }
        Base::WndProc(message);
    }
};

TEST_F(ShownColour, AHollowAnswerLeavesWhatIsBehindAndDrawsTheAnsweredTextColour) {
    auto* panel = new TPanel(form.get());
    panel->SetParent(form.get());
    panel->SetBounds(0, 0, 320, 200);
    panel->SetBevelOuter(bvNone);
    panel->SetColor(kPurple);
    auto* check = new Hollow<TCheckBox>(form.get());
    check->SetParent(panel);
    check->SetBounds(10, 10, 240, 24);
    check->SetCaption("WWW MMM WWW");
    check->SetColor(clBlack);
    auto* radio = new Hollow<TRadioButton>(form.get());
    radio->SetParent(panel);
    radio->SetBounds(10, 50, 240, 24);
    radio->SetCaption("WWW MMM WWW");
    radio->SetColor(clBlack);
    auto grab = Grab();
    for (TControl* c : {static_cast<TControl*>(check), static_cast<TControl*>(radio)}) {
        const TRect r = BoundsOf(c);
        EXPECT_EQ(CountIn(grab.get(), r, clBlack), 0);
        EXPECT_GT(CountIn(grab.get(), r, kPurple), r.Width() * r.Height() / 2);
        EXPECT_GT(CountIn(grab.get(), r, clRed), 15);
    }
}

TEST_F(ShownColour, LabelsCheckBoxesAndRadioButtonsStandInTheirParentsColour) {
    // Until given a colour of their own they follow the panel they stand on, as a scheme's
    // window colour reaches them through it.
    auto* panel = new TPanel(form.get());
    panel->SetParent(form.get());
    panel->SetBounds(0, 0, 320, 200);
    panel->SetBevelOuter(bvNone);
    std::vector<TControl*> controls = {new TLabel(form.get()), new TCheckBox(form.get()),
                                       new TRadioButton(form.get())};
    int top = 10;
    for (TControl* c : controls) {
        EXPECT_TRUE(c->ParentColor());
        c->SetParent(panel);
        c->SetCaption("WWW");
        if (auto* label = dynamic_cast<TLabel*>(c)) label->SetAutoSize(false);
        c->SetBounds(10, top, 200, 24);
        top += 40;
    }
    panel->SetColor(kPurple);
    {
        auto grab = Grab();
        for (TControl* c : controls) {
            const TRect r = BoundsOf(c);
            EXPECT_GT(CountIn(grab.get(), r, kPurple), r.Width() * r.Height() / 2)
                << c->ClassName().c_str();
        }
    }
    for (TControl* c : controls)
        c->SetColor(kGreen);
    panel->SetColor(clBlue);
    auto grab = Grab();
    for (TControl* c : controls) {
        const TRect r = BoundsOf(c);
        EXPECT_FALSE(c->ParentColor());
        EXPECT_GT(CountIn(grab.get(), r, kGreen), r.Width() * r.Height() / 2)
            << c->ClassName().c_str();
        EXPECT_EQ(CountIn(grab.get(), r, clBlue), 0) << c->ClassName().c_str();
    }
}

} // namespace
