// Tests of TStaticText: its size and look as properties set them (a table over AutoSize,
// ShowAccelChar, BorderStyle, Alignment, the enabled state and line breaks), how its answer
// to the colour request paints it, and which of its events fire (grabs of the form,
// offscreen).
#include "platform/vcl/statictext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>

#include "platform/vcl/application.h"
#include "platform/vcl/ctlmsgs.h"
#include "platform/vcl/forms.h"
#include "platform/win/messages.h"

namespace {

// Checks a static text by its bounds and by pixels read from a grab of the whole form. The fixture
// makes texts on a yellow form, Grab shows and draws that form, and the helpers read colours at
// positions counted from a control's corner. Ink finds the box around pixels close to a colour,
// which lets tests check where a caption lies without knowing the glyphs. Tables pair a setup with
// what must be seen, and controls of one test are stacked downwards so that they don't overlap.
bool Near(TColor shown, TColor wanted) {
    auto s = static_cast<std::uint32_t>(shown);
    auto c = static_cast<std::uint32_t>(ColorToRGB(wanted));
    // Each channel may be off by up to 40, so partly blended letter pixels still count: a grey of
    // 40 passes as black, one of 41 does not.
    return std::abs(GetRValue(s) - GetRValue(c)) <= 40 &&
           std::abs(GetGValue(s) - GetGValue(c)) <= 40 &&
           std::abs(GetBValue(s) - GetBValue(c)) <= 40;
}

// A static text whose answer to the colour request a test chooses; and whose erase can paint
// green, as a control with a picture behind it does.
class AnsweringText : public TStaticText {
  public:
    using TStaticText::TStaticText;
    // Left empty, the control gives its inherited answer.
    std::function<void(TMessage&)> answer;
    bool green_erase = false;
    void WndProc(TMessage& message) override {
        if (message.Msg == CN_CTLCOLORSTATIC && answer) {
            // The inherited handling runs first and sets up the default answer; the test's
            // function then changes only what it wants to, in the context or in the result.
            TStaticText::WndProc(message);
            answer(message);
            return;
        }
        if (message.Msg == WM_ERASEBKGND && green_erase) {
            HDC dc = reinterpret_cast<HDC>(message.WParam);
            RECT r{0, 0, Width(), Height()};
            HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
            FillRect(dc, &r, green);
            DeleteObject(green);
            // A nonzero result says that the background is done. The inherited erase is skipped,
            // so Color never covers the green.
            message.Result = 1;
            return;
        }
        TStaticText::WndProc(message);
    }
};

// Also a TObject, so that its own methods can be bound as event handlers.
class StaticTextWindow : public testing::Test, public TObject {
  protected:
    void SetUp() override {
        form = std::make_unique<TForm>(nullptr);
        form->SetBounds(0, 0, 400, 420);
        form->SetColor(clYellow);
    }
    // White ground and black letters on the yellow form keep the three apart in a grab. The form
    // is the owner, so tests hold a plain pointer.
    AnsweringText* Make(const char* caption, int top = 10) {
        auto* t = new AnsweringText(form.get());
        t->SetParent(form.get());
        t->SetLeft(10);
        t->SetTop(top);
        t->SetColor(clWhite);
        t->Font()->SetColor(clBlack);
        t->SetCaption(caption);
        return t;
    }
    std::unique_ptr<TBitmap> Grab() {
        form->Show();
        Application->ProcessMessages();
        // The second pass handles what was queued while the first one ran.
        Application->ProcessMessages();
        return std::unique_ptr<TBitmap>(form->GetFormImage());
    }
    // The pixel at a point of the control.
    static TColor At(TBitmap* grab, TControl* c, int x, int y) {
        return grab->Canvas()->Pixel(c->Left() + x, c->Top() + y);
    }
    // Whether two controls of the same size show the same pixels.
    static bool SameLook(TBitmap* grab, TControl* a, TControl* b) {
        // Different sizes can't look the same, and equal ones make every point of the loop valid
        // in both controls.
        if (a->Width() != b->Width() || a->Height() != b->Height()) return false;
        for (int y = 0; y < a->Height(); y++)
            for (int x = 0; x < a->Width(); x++)
                if (At(grab, a, x, y) != At(grab, b, x, y)) return false;
        return true;
    }
    // The box of the pixels near a colour in the control (empty when none).
    static TRect Ink(TBitmap* grab, TControl* c, TColor color) {
        // Starts inside out, so the first hit sets all four sides. Right and Bottom are one past
        // the last hit; without a hit Right stays 0, which None takes as empty.
        TRect box(c->Width(), c->Height(), 0, 0);
        for (int y = 0; y < c->Height(); y++)
            for (int x = 0; x < c->Width(); x++)
                if (Near(At(grab, c, x, y), color)) {
                    box.Left = std::min(box.Left, x);
                    box.Top = std::min(box.Top, y);
                    box.Right = std::max(box.Right, x + 1);
                    box.Bottom = std::max(box.Bottom, y + 1);
                }
        return box;
    }
    static bool None(const TRect& r) { return r.Right <= r.Left; }

  public:
    void Clicked(TObject*) { events.push_back("click"); }
    void Entered(TObject*) { events.push_back("enter"); }
    void Gone(TObject*) { events.push_back("leave"); }

  protected:
    std::unique_ptr<TForm> form;
    std::vector<std::string> events;
};

TEST_F(StaticTextWindow, SizeFollowsTheCaptionAsShownAndTheBorder) {
    TCanvas measure;
    // The width depends on the font, so the measuring canvas takes the control's font each time.
    auto width = [&](TControl* c, const char* text) {
        measure.Font()->Assign(c->Font());
        return measure.TextWidth(text);
    };
    auto* probe = Make("x");
    const int line = [&] {
        measure.Font()->Assign(probe->Font());
        return measure.TextHeight("W");
    }();
    struct Case {
        const char* caption;
        bool accel;
        TStaticBorderStyle border;
        // With accelerators on, "&Save" must be as wide as "Save" and "Tom && Jerry" as wide as
        // "Tom & Jerry". Of several lines the widest one counts.
        const char* shown; // the text whose width the control takes
        int lines;
    };
    const Case cases[] = {
        {"Hello", true, sbsNone, "Hello", 1},
        {"&Save", true, sbsNone, "Save", 1},
        {"&Save", false, sbsNone, "&Save", 1},
        {"Tom && Jerry", true, sbsNone, "Tom & Jerry", 1},
        {"Hello", true, sbsSingle, "Hello", 1},
        {"Hello", true, sbsSunken, "Hello", 1},
        {"One\nTwo words", true, sbsNone, "Two words", 2},
        {"", true, sbsNone, "", 1},
    };
    int top = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        // Made empty and filled last, so the final size must reflect the accelerator and border
        // settings made before the caption.
        auto* t = Make("", top);
        t->SetShowAccelChar(c.accel);
        t->SetBorderStyle(c.border);
        t->SetCaption(c.caption);
        // One pixel of padding on each side, and with a border one more on each side.
        const int frame = c.border == sbsNone ? 2 : 4;
        EXPECT_EQ(t->Width(), width(t, c.shown) + frame);
        EXPECT_EQ(t->Height(), c.lines * line + frame);
        top += t->Height() + 4;
    }
    auto* fixed = Make("Hello");
    // From here on the caption no longer sets the width, so the longer text must leave 200 alone.
    fixed->SetAutoSize(false);
    fixed->SetWidth(200);
    fixed->SetCaption("A much longer caption than before");
    EXPECT_EQ(fixed->Width(), 200);
}

TEST_F(StaticTextWindow, TheLookFollowsBorderAccelCharAlignmentAndEnabledState) {
    auto* plain = Make("Save");
    auto* marked = Make("&Save", 40);
    auto* literal = Make("A&B", 70);
    auto* doubled = Make("A&&B", 100);
    literal->SetShowAccelChar(false);
    auto grab = Grab();
    // "&Save" is "Save" with the S underlined: the same but for the underline's rows.
    ASSERT_EQ(plain->Width(), marked->Width());
    EXPECT_FALSE(SameLook(grab.get(), plain, marked));
    const TRect ink = Ink(grab.get(), plain, clBlack);
    // ink.Bottom is one past the lowest row of the letters. Everything above it must match, so the
    // difference found before can only lie below the letters, where the underline is.
    for (int y = 0; y < ink.Bottom; y++)
        for (int x = 0; x < plain->Width(); x++)
            ASSERT_EQ(At(grab.get(), plain, x, y), At(grab.get(), marked, x, y)) << x << "," << y;
    EXPECT_TRUE(SameLook(grab.get(), literal, doubled)); // "&&" shows one ampersand

    struct Case {
        const char* what;
        // Called before the grab to set up the control; check then reads the finished image.
        std::function<void(AnsweringText*)> set;
        std::function<void(TBitmap*, AnsweringText*)> check;
    };
    const Case cases[] = {
        {"no border: Color to the edge", [](AnsweringText*) {},
         [](TBitmap* g, AnsweringText* t) {
             EXPECT_EQ(At(g, t, 0, 0), clWhite);
             EXPECT_EQ(At(g, t, t->Width() - 1, t->Height() - 1), clWhite);
         }},
        {"a single frame", [](AnsweringText* t) { t->SetBorderStyle(sbsSingle); },
         [](TBitmap* g, AnsweringText* t) {
             const TColor frame = ColorToRGB(clWindowFrame);
             for (int x = 0; x < t->Width(); x++) {
                 EXPECT_EQ(At(g, t, x, 0), frame);
                 EXPECT_EQ(At(g, t, x, t->Height() - 1), frame);
             }
             for (int y = 0; y < t->Height(); y++) {
                 EXPECT_EQ(At(g, t, 0, y), frame);
                 EXPECT_EQ(At(g, t, t->Width() - 1, y), frame);
             }
             EXPECT_EQ(At(g, t, 1, 1), clWhite);
         }},
        {"a sunken edge", [](AnsweringText* t) { t->SetBorderStyle(sbsSunken); },
         [](TBitmap* g, AnsweringText* t) {
             // Points 5 pixels along each side stay clear of the corners, where the light and dark
             // edges meet.
             EXPECT_EQ(At(g, t, 5, 0), ColorToRGB(clBtnShadow));
             EXPECT_EQ(At(g, t, 0, 5), ColorToRGB(clBtnShadow));
             EXPECT_EQ(At(g, t, 5, t->Height() - 1), ColorToRGB(clBtnHighlight));
             EXPECT_EQ(At(g, t, t->Width() - 1, 5), ColorToRGB(clBtnHighlight));
         }},
        {"left-justified, one pixel in",
         [](AnsweringText* t) {
             t->SetAutoSize(false);
             t->SetWidth(150);
         },
         [](TBitmap* g, AnsweringText* t) {
             const TRect ink = Ink(g, t, clBlack);
             // The text box starts at 1, and the first letter may leave a few blank columns of its
             // own, hence a range instead of one value.
             EXPECT_GE(ink.Left, 1);
             EXPECT_LE(ink.Left, 4);
         }},
        {"right-justified",
         [](AnsweringText* t) {
             t->SetAutoSize(false);
             t->SetWidth(150);
             t->SetAlignment(taRightJustify);
         },
         [](TBitmap* g, AnsweringText* t) {
             const TRect ink = Ink(g, t, clBlack);
             // The text box ends at 149, one pixel inside the width of 150; up to 4 blank columns
             // after the last letter are allowed.
             EXPECT_LE(ink.Right, 149);
             EXPECT_GE(ink.Right, 145);
         }},
        {"centred",
         [](AnsweringText* t) {
             t->SetAutoSize(false);
             t->SetWidth(150);
             t->SetAlignment(taCenter);
         },
         [](TBitmap* g, AnsweringText* t) {
             const TRect ink = Ink(g, t, clBlack);
             // Compares the blank space on both sides: ink from 60 to 92 leaves 60 and 58, a
             // difference of 2, which passes.
             EXPECT_LE(std::abs(ink.Left - (150 - ink.Right)), 3);
         }},
        {"disabled: embossed", [](AnsweringText* t) { t->SetEnabled(false); },
         [](TBitmap* g, AnsweringText* t) {
             // The caption is drawn in the two emboss colours, so nothing of the black font colour
             // may remain.
             EXPECT_TRUE(None(Ink(g, t, clBlack)));
             const TRect shadow = Ink(g, t, clBtnShadow);
             ASSERT_FALSE(None(shadow));
         }},
    };
    int top = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The four texts above start at 10 to 100, so the first control of the table goes to 140
        // and each later one below its predecessor.
        auto* t = Make("Mail", top + 130);
        c.set(t);
        auto g = Grab();
        c.check(g.get(), t);
        top += t->Height() + 3;
    }
}

TEST_F(StaticTextWindow, ADisabledCaptionIsGreyOverALightCopyOnePixelLowerRight) {
    auto* t = Make("Mail");
    t->SetColor(clBlack); // the light copy shows against it
    // Red occurs in neither emboss colour, so any red pixel would mean that the font colour was
    // used.
    t->Font()->SetColor(clRed);
    t->SetEnabled(false);
    auto g = Grab();
    EXPECT_TRUE(None(Ink(g.get(), t, clRed)));
    ASSERT_FALSE(None(Ink(g.get(), t, clBtnHighlight)));
    int dark = 0;
    // Stops one row and one column early, so the neighbour at x + 1, y + 1 is still inside the
    // control.
    for (int y = 0; y + 1 < t->Height(); y++)
        for (int x = 0; x + 1 < t->Width(); x++)
            if (At(g.get(), t, x, y) == ColorToRGB(clBtnShadow)) {
                dark++;
                // Under every dark pixel, one pixel right and down, lies the light copy (or the
                // dark text over it), never the background.
                EXPECT_FALSE(Near(At(g.get(), t, x + 1, y + 1), clBlack)) << x << "," << y;
            }
    // Without a dark pixel the loop would have checked nothing and passed.
    EXPECT_GT(dark, 0);
    // Enabling must repaint: the font colour returns and the light copy goes.
    t->SetEnabled(true);
    g = Grab();
    EXPECT_FALSE(None(Ink(g.get(), t, clRed)));
    EXPECT_TRUE(None(Ink(g.get(), t, clBtnHighlight)));
}

TEST_F(StaticTextWindow, TheAnswerToTheColourRequestPaintsTheText) {
    struct Case {
        const char* what;
        std::function<void(TMessage&)> answer;
        bool green_erase;
        TColor corner; // the colour around the text
        TColor ink;    // the text's
    };
    const Case cases[] = {
        {"the default answer: Color around the font colour", nullptr, false, clWhite, clBlack},
        {"a brush: the control filled with it",
         [](TMessage& m) {
             // The control fills with the brush after the answer has returned, so the brush has to
             // outlive this call; static keeps one for the whole run.
             static HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
             m.Result = reinterpret_cast<LRESULT>(red);
         },
         false, clRed, clBlack},
        {"a text colour of the answer's",
         [](TMessage& m) { SetTextColor(reinterpret_cast<HDC>(m.WParam), RGB(0, 0, 255)); }, false,
         clWhite, clBlue},
        {"hollow and transparent: the erase shows behind the text",
         [](TMessage& m) {
             // Both halves are needed: the hollow brush stops the fill of the control, and the
             // transparent mode stops the text from painting a box behind its letters.
             SetBkMode(reinterpret_cast<HDC>(m.WParam), TRANSPARENT);
             m.Result = reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
         },
         true, clLime, clBlack},
    };
    int top = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* t = Make("Mail box", top);
        top += 30;
        t->answer = c.answer;
        t->green_erase = c.green_erase;
        auto g = Grab();
        // The caption starts one pixel in, so the corner shows the background alone.
        EXPECT_EQ(At(g.get(), t, 0, 0), c.corner);
        const TRect ink = Ink(g.get(), t, c.ink);
        EXPECT_FALSE(None(ink));
        // Hollow and transparent: no box of Color behind the letters.
        if (c.green_erase) {
            // White is the control's Color, so a single white pixel would mean that something
            // painted over the green erase.
            for (int y = 0; y < t->Height(); y++)
                for (int x = 0; x < t->Width(); x++)
                    ASSERT_NE(At(g.get(), t, x, y), clWhite) << x << "," << y;
        }
    }
}

TEST_F(StaticTextWindow, ClicksAndThePointerFireTheirEventsCodeChangesNone) {
    auto* t = Make("Open");
    t->OnClick = TNotifyEvent(this, &StaticTextWindow::Clicked);
    t->OnMouseEnter = TNotifyEvent(this, &StaticTextWindow::Entered);
    t->OnMouseLeave = TNotifyEvent(this, &StaticTextWindow::Gone);
    // Shows the form first, so the changes below act on a visible control and must still fire
    // nothing.
    Grab();
    t->SetCaption("Open it");
    t->SetAlignment(taCenter);
    t->SetBorderStyle(sbsSunken);
    EXPECT_TRUE(events.empty());
    t->Perform(CM_MOUSEENTER, 0, 0);
    t->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    // Pressed and released at (3, 3) inside the control, which makes the one expected click.
    t->Perform(WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    t->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    t->Perform(WM_LBUTTONUP, 0, MAKELPARAM(300, 3)); // released outside: no click
    t->Perform(CM_MOUSELEAVE, 0, 0);
    // The exact list also proves that the second press, let go at x = 300, added nothing.
    EXPECT_EQ(events, (std::vector<std::string>{"enter", "click", "leave"}));
    t->SetCursor(crHandPoint); // a link's look
    EXPECT_EQ(t->Cursor(), crHandPoint);
}

} // namespace
