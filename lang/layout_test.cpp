// Sizing and aligning controls: the width table, the button rule, the row and pair functions,
// the edits inside a caption, the tab order by position, and what the text-width cache
// answers (counted in measurements of the measuring form's canvas).
#include "lang/layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "controls/ibutton.h"
#include "controls/iform.h"
#include "controls/ilistbox.h"
#include "foundation/format.h"
#include "lang/lang.h"
#include "platform/vcl/datetimepicker.h"
#include "platform/vcl/statictext.h"
#include "platform/vcl/application.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/textmeasure.h"

namespace {

class Layout : public testing::Test {
  protected:
    void SetUp() override {
        TextWidthSetMeasuringForm(&measuring_);
        TextWidthCacheFree();
        form_.SetBounds(0, 0, 600, 400);
    }
    void TearDown() override {
        TextWidthCacheFree();
        TextWidthSetMeasuringForm(nullptr);
    }
    // A text's width in a font, as the layer's canvas measures it (no cache involved).
    static int Measure(TFont* font, const char* text) {
        TCanvas canvas;
        canvas.Font()->Assign(font);
        return canvas.TextWidth(text);
    }
    template <class C> C* Make(int left, int top, int width, int height, const char* caption) {
        C* c = new C(&form_);
        c->SetParent(&form_);
        c->SetBounds(left, top, width, height);
        c->SetCaption(caption);
        return c;
    }
    TForm measuring_{nullptr};
    TForm form_{nullptr};
};

TEST_F(Layout, CacheMeasuresATextOnceAndAnotherFontEmptiesIt) {
    TFont font;
    font.SetSize(10);
    int start = TextWidthMeasureCount();
    int ok = TextWidth(nullptr, &font, "OK");
    EXPECT_EQ(TextWidth(nullptr, &font, "OK"), ok);
    EXPECT_EQ(TextWidthMeasureCount() - start, 1);
    // The bold copy is another font: the cache empties and "OK" is measured again, and so it
    // is once more back in the plain font.
    int bold = TextWidth(static_cast<TControl*>(nullptr), &font, "OK", true);
    EXPECT_GT(bold, ok);
    EXPECT_EQ(TextWidthMeasureCount() - start, 2);
    EXPECT_EQ(TextWidth(nullptr, &font, "OK"), ok);
    EXPECT_EQ(TextWidthMeasureCount() - start, 3);
    // An equal font (another object, another colour) is the same font.
    TFont copy;
    copy.Assign(&font);
    copy.SetColor(clRed);
    EXPECT_EQ(TextWidth(nullptr, &copy, "OK"), ok);
    EXPECT_EQ(TextWidthMeasureCount() - start, 3);
}

TEST_F(Layout, TheTwentySixthTextReplacesTheOldest) {
    TFont font;
    TextWidth(nullptr, &font, "warm-up"); // the canvas has the font; "warm-up" is text 0
    TextWidthCacheFree();
    int start = TextWidthMeasureCount();
    for (int i = 1; i <= 26; i++)
        TextWidth(nullptr, &font, AnsiString(("text " + std::to_string(i)).c_str()));
    EXPECT_EQ(TextWidthMeasureCount() - start, 26);
    TextWidth(nullptr, &font, "text 26"); // newest: cached
    TextWidth(nullptr, &font, "text 2");  // second oldest: still cached
    EXPECT_EQ(TextWidthMeasureCount() - start, 26);
    TextWidth(nullptr, &font, "text 1"); // the oldest was replaced by the 26th
    EXPECT_EQ(TextWidthMeasureCount() - start, 27);
}

TEST_F(Layout, WidthTable) {
    TFont* f = form_.Font();
    struct Case {
        TControl* control;
        int expected;
    } cases[] = {
        {Make<TCheckBox>(0, 0, 99, 20, ""), 17},
        {Make<TCheckBox>(0, 0, 99, 20, "Remember me"), Measure(f, "Remember me") + 19},
        {Make<TRadioButton>(0, 0, 99, 20, "Daily"), Measure(f, "Daily") + 19},
        {Make<TLabel>(0, 0, 99, 20, "Name:"), Measure(f, "Name:") + 5},
        {Make<TButton>(0, 0, 99, 20, "Apply changes"), Measure(f, "Apply changes") + 9},
        {Make<TButton>(0, 0, 99, 20, "."), 20},      // never under 20
        {Make<TEdit>(0, 0, 77, 20, "anything"), 77}, // other classes keep Width
        {Make<TComboBox>(0, 0, 99, 20, ""), 40},     // no items
    };
    for (const Case& c : cases)
        EXPECT_EQ(ControlCaptionWidth(c.control), c.expected) << c.control->Caption().c_str();

    auto* text = new TStaticText(&form_);
    text->SetParent(&form_);
    text->SetCaption("Status: online");
    EXPECT_EQ(ControlCaptionWidth(text), Measure(text->Font(), "Status: online") + 5);
    // A picker is as wide as its longest text plus its button, whatever the value shown;
    // the date's sample text is translated.
    auto* picker = new TDateTimePicker(&form_);
    picker->SetParent(&form_);
    picker->SetDateTime(EncodeDate(2024, 5, 1));
    EXPECT_EQ(ControlCaptionWidth(picker),
              Measure(picker->Font(), "Wednesday, 23 September 2004") + 30);
    picker->SetKind(dtkTime);
    EXPECT_EQ(ControlCaptionWidth(picker), Measure(picker->Font(), "23:23 p.m.") + 30);
    picker->SetKind(dtkDate);
    lang_init();
    lang_htable_add("Wednesday, 23 September 2004", "Mittwoch, 23. September 2004 (lang)");
    EXPECT_EQ(ControlCaptionWidth(picker),
              Measure(picker->Font(), "Mittwoch, 23. September 2004 (lang)") + 30);
    lang_free_current();

    TComboBox* combo = Make<TComboBox>(0, 0, 99, 20, "");
    combo->Items()->Add("Short");
    combo->Items()->Add("A much longer item");
    EXPECT_EQ(ControlCaptionWidth(combo), Measure(f, "A much longer item") + 30);
}

TEST_F(Layout, ButtonRuleWithPictures) {
    TButton* b = Make<TButton>(0, 0, 10, 20, "");
    TFont* f = b->Font();
    // The arrow captions are dropped for one more gap; pictures and gaps add up.
    EXPECT_EQ(ButtonWidthFor(b, f, ">>", 16, 0, false), 16 + 4 + 4);
    EXPECT_EQ(ButtonWidthFor(b, f, "", 16, 8, false), 16 + 4 + 4 + 8 + 4);
    EXPECT_EQ(ButtonWidthFor(b, f, "<", 10, 0, true), 20); // 10 + 1 + 1, raised to 20
    // A caption beside a picture loses its arrow mark before it is measured.
    EXPECT_EQ(ButtonWidthFor(b, f, "Next >>", 16, 0, false), 16 + 4 + Measure(f, "Next") + 9);
    EXPECT_EQ(ButtonWidthFor(b, f, "Next", 0, 0, true), Measure(f, "Next") + 5);
}

// A themed button sized to its pictures and caption draws them apart: the caption's dark
// pixels lie between the pictures and inside the button's face, for each placement.
TEST_F(Layout, AThemedButtonIsWideEnoughForItsPicturesAndCaption) {
    // A solid picture of a size and colour, held by the test.
    auto solid = [](int width, TColor colour) {
        TBitmap bitmap;
        bitmap.SetSize(width, 16);
        bitmap.Canvas()->Brush()->SetColor(colour);
        bitmap.Canvas()->FillRect(Rect(0, 0, width, 16));
        auto* picture = new DPicture;
        picture->SetGraphic(&bitmap);
        return DPictureRef::Adopt(picture);
    };
    struct Case {
        const char* caption;
        int left;  // width of the picture at the left (0: none)
        int right; // width of the right picture (0: none)
        bool compact;
        const char* measured; // the caption as measured beside the pictures
    };
    const Case cases[] = {
        {"Apply changes", 16, 0, false, "Apply changes"},
        {"Apply changes", 16, 0, true, "Apply changes"},
        {"Options >>", 0, 12, false, "Options"},
        {"<< Back", 16, 12, false, "Back"},
        {"Delete all", 24, 24, true, "Delete all"},
        {"Plain", 0, 0, false, "Plain"},
    };
    TIForm form(nullptr);
    form.SetBounds(0, 0, 600, 200);
    // Holds the focus, so that no focus rectangle crosses the button's face.
    auto* focus = new TEdit(&form);
    focus->SetParent(&form);
    focus->SetBounds(10, 100, 80, 21);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption + std::string(c.compact ? " compact" : ""));
        auto* button = new IButton(&form);
        button->SetParent(&form);
        button->SetBounds(10, 10, 30, 30);
        button->SetCaption(c.caption);
        button->CompactWidth = c.compact;
        button->BackgroundColor = clAqua; // the button draws itself
        if (c.left) button->ImagePicture = solid(c.left, clRed);
        if (c.right) button->ImageRightPicture = solid(c.right, clLime);
        ControlFixSize(button);
        const int gap = c.compact ? 1 : 4;
        int expected = Measure(button->Font(), c.measured) + (c.compact ? 5 : 9);
        if (c.left) expected += c.left + gap;
        if (c.right) expected += gap + c.right;
        EXPECT_EQ(button->Width(), expected);

        form.Show();
        focus->SetFocus();
        Application->ProcessMessages();
        Application->ProcessMessages();
        std::unique_ptr<TBitmap> grab(form.GetFormImage());
        // Columns of the left picture, the right picture and the dark caption pixels.
        int red_last = -1, lime_first = 10000, text_first = 10000, text_last = -1;
        for (int y = 10; y < 40; y++)
            for (int x = 10; x < 10 + button->Width(); x++) {
                TColor shown = grab->Canvas()->Pixel(x, y);
                int r = GetRValue(shown), g = GetGValue(shown), b = GetBValue(shown);
                if (shown == clRed) red_last = std::max(red_last, x);
                if (shown == clLime) lime_first = std::min(lime_first, x);
                if (r < 90 && g < 90 && b < 90 && x > 12 && x < 10 + button->Width() - 3 &&
                    y > 12 && y < 37) {
                    text_first = std::min(text_first, x);
                    text_last = std::max(text_last, x);
                }
            }
        ASSERT_LE(text_first, text_last) << "no caption drawn";
        if (c.left) {
            EXPECT_GT(text_first, red_last);
        }
        if (c.right) {
            EXPECT_LT(text_last, lime_first);
        }
        // The whole caption is drawn: as wide as measured, give or take its side bearings.
        EXPECT_GE(text_last - text_first + 1, Measure(button->Font(), c.measured) - 3);
        form.Hide();
        delete button;
    }
}

TEST_F(Layout, ControlsAlignRunsLeftToRightWithFiveApart) {
    TCheckBox* a = Make<TCheckBox>(10, 5, 300, 20, "");
    TCheckBox* hidden = Make<TCheckBox>(10, 5, 300, 20, "");
    hidden->SetVisible(false);
    TEdit* stretch = Make<TEdit>(0, 5, 100, 20, "");
    stretch->SetAnchors(TAnchors() << akLeft << akTop << akRight); // right edge at 100
    ControlsAlign(a, hidden, stretch, nullptr);
    EXPECT_EQ(a->Left(), 10);
    EXPECT_EQ(a->Width(), 17);
    EXPECT_EQ(hidden->Left(), 10); // invisible: untouched, takes no room
    EXPECT_EQ(stretch->Left(), 10 + 17 + 5);
    EXPECT_EQ(stretch->Left() + stretch->Width(), 100);

    // A right-anchored last control keeps its right edge and the previous visible one ends
    // five pixels before it.
    TEdit* first = Make<TEdit>(20, 40, 50, 20, "");
    TCheckBox* right = Make<TCheckBox>(400, 40, 100, 20, "");
    right->SetAnchors(TAnchors() << akTop << akRight);
    ControlsAlign(first, right, nullptr);
    EXPECT_EQ(right->Left() + right->Width(), 500);
    EXPECT_EQ(right->Width(), 17);
    EXPECT_EQ(first->Left() + first->Width(), right->Left() - 5);
}

TEST_F(Layout, PairsAndPanels) {
    TLabel* label = Make<TLabel>(10, 0, 200, 20, "");
    TEdit* edit = Make<TEdit>(100, 0, 100, 20, "");
    LabelControlAlign(label, edit); // no room: the edit keeps 20 pixels and its right edge
    EXPECT_EQ(edit->Left(), 180);
    EXPECT_EQ(edit->Width(), 20);
    label->SetWidth(30);
    LabelControlAlign(label, edit);
    EXPECT_EQ(edit->Left(), 45);
    EXPECT_EQ(edit->Width(), 155);

    TEdit* e2 = Make<TEdit>(10, 50, 50, 20, "");
    TButton* go = Make<TButton>(300, 50, 10, 20, "Go");
    EditButtonAlign(e2, go);
    EXPECT_EQ(go->Width(), ButtonWidth(go)); // sized to "Go" first
    EXPECT_EQ(e2->Width(), go->Left() - 10 - 5);

    TCheckBox* p1 = Make<TCheckBox>(8, 0, 1, 20, "");
    TCheckBox* p2 = Make<TCheckBox>(0, 0, 1, 20, "");
    TEdit* holder = Make<TEdit>(0, 0, 1, 20, "");
    PanelControlsAlign(holder, p1, p2, nullptr);
    EXPECT_EQ(p2->Left(), 8 + 17 + 5);
    EXPECT_EQ(holder->Width(), 8 + 17 + 5 + 17 + 5); // trailing gap included
    EXPECT_EQ(ControlsMaxRight(p1, p2, nullptr), 8 + 17 + 5 + 17);
}

TEST_F(Layout, VerticalCentring) {
    TEdit* ref = Make<TEdit>(0, 100, 50, 21, "");
    TCheckBox* small = Make<TCheckBox>(0, 0, 10, 13, "");
    TEdit* tall = Make<TEdit>(0, 0, 10, 41, "");
    VAlignControlList(ref, small, tall, nullptr);
    EXPECT_EQ(small->Top(), 100 + 10 - 6);
    EXPECT_EQ(tall->Top(), 100 + 10 - 20);
    // With a top: the highest of the row (the tall edit) lands at 30.
    VAlignControlList(30, ref, small, tall, nullptr);
    EXPECT_EQ(tall->Top(), 30);
    EXPECT_EQ(ref->Top(), 40);
    EXPECT_EQ(small->Top(), 40 + 10 - 6);
}

TEST_F(Layout, EditsStandInTheSlotsOfTheCaption) {
    TFont* f = form_.Font();
    TEdit* e1 = Make<TEdit>(0, 0, 30, 20, "");
    TEdit* e2 = Make<TEdit>(0, 0, 40, 20, "");
    TEdit* e3 = Make<TEdit>(0, 0, 40, 20, "");
    e3->SetLeft(-7);
    AnsiString shown = ControlSubEditAlign(&form_, 12, f, e1, e2, e3, "&Notify %s %s 100%% prior");
    AnsiString run1 = MakeSpacesFor(&form_, f, e1);
    AnsiString run2 = MakeSpacesFor(&form_, f, e2);
    EXPECT_EQ(e1->Left(), 12 + Measure(f, "Notify "));
    EXPECT_EQ(e2->Left(), e1->Left() + Measure(f, (AnsiString(" ") + run1).c_str()));
    EXPECT_EQ(e3->Left(), -7); // no third slot: stays
    EXPECT_EQ(std::string(shown.c_str()),
              "&Notify " + std::string(run1.c_str()) + " " + run2.c_str() + " 100% prior")
        << "the shown caption reads the format's %% as the one '%' that was measured";
    // Check box: measured from its Left plus 20, the caption set.
    TCheckBox* box = Make<TCheckBox>(40, 0, 200, 20, "");
    CheckboxSubEditAlign(box, e1, "Every %s days");
    EXPECT_EQ(e1->Left(), 60 + Measure(box->Font(), "Every "));
    EXPECT_EQ(box->Caption().Pos("%s"), 0); // the slot is filled
}

TEST_F(Layout, TabOrderByRowsThenColumns) {
    TEdit* lower_right = Make<TEdit>(200, 50, 10, 10, "");
    TEdit* upper_right = Make<TEdit>(200, 10, 10, 10, "");
    TEdit* lower_left = Make<TEdit>(10, 50, 10, 10, "");
    TEdit* upper_left = Make<TEdit>(10, 10, 10, 10, "");
    TEdit* far_away = Make<TEdit>(10, 10000, 10, 10, "");
    far_away->TabOrder = 77;
    FixTabOrder(&form_);
    EXPECT_EQ(upper_left->TabOrder, 0);
    EXPECT_EQ(upper_right->TabOrder, 1);
    EXPECT_EQ(lower_left->TabOrder, 2);
    EXPECT_EQ(lower_right->TabOrder, 3);
    EXPECT_EQ(far_away->TabOrder, 77); // given no number
}

TEST(LayoutLineHeight, ByFontHeightAndPixelsPerInch) {
    TFont font;
    font.SetHeight(-11);
    EXPECT_EQ(GetLineHeight(&font), 13);
    font.PixelsPerInch = 120;
    EXPECT_EQ(GetLineHeight(&font), 16);
}

TEST(DrawSelected, TheSelectedBitTheFocusAndAListsHiddenSelectionDecide) {
    TForm form(nullptr);
    form.SetBounds(0, 0, 300, 200);
    auto* list = new IListBox(&form);
    list->SetParent(&form);
    list->SetBounds(0, 0, 100, 100);
    auto* combo = new TComboBox(&form);
    combo->SetParent(&form);
    combo->SetBounds(0, 120, 100, 21);
    auto* edit = new TEdit(&form);
    edit->SetParent(&form);
    edit->SetBounds(150, 0, 100, 21);
    form.Show();
    Application->ProcessMessages();
    edit->SetFocus();
    ASSERT_TRUE(edit->Focused());
    struct Case {
        TWinControl* control;
        bool hide;
        TOwnerDrawState state;
        bool expected;
    };
    const Case cases[] = {
        {list, false, odSelected, true},
        {list, true, odSelected, false}, // unfocused and hiding
        {list, true, odFocused, false},  // not selected
        {combo, false, odSelected | odFocused, true},
        {combo, false, odDisabled, false},
        {nullptr, false, odSelected, true},
    };
    for (const Case& c : cases) {
        list->HideSelection = c.hide;
        EXPECT_EQ(c.expected, DrawSelected(c.state, c.control))
            << (c.control == list ? "list " : "other ") << c.hide << " " << c.state;
    }
    list->HideSelection = true;
    list->SetFocus();
    ASSERT_TRUE(list->Focused());
    EXPECT_TRUE(DrawSelected(odSelected, list)); // focused: shown even when hiding
    EXPECT_FALSE(DrawSelected(0, list));
}

} // namespace
