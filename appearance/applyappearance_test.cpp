// Applying a scheme to a form that holds every kind of themed control: which picture each
// class gets (and none without pictures), labels made transparent, colours and the owner
// form's font by class, button and caption bar images from files beside the program (the
// form-class name first, the image name when that file is missing, the greyed fallback), and
// nothing at all before the schemes are read.
#include "appearance/applyappearance.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "appearance/colorschemes.h"
#include "appearance/gif_testing.h"
#include "appearance/pictures.h"
#include "controls/ibutton.h"
#include "controls/icheckbox.h"
#include "controls/icombobox.h"
#include "controls/iedit.h"
#include "controls/iform.h"
#include "controls/iheader.h"
#include "controls/ihotkey.h"
#include "controls/ilistbox.h"
#include "platform/vcl/checklst.h"
#include "platform/vcl/datetimepicker.h"
#include "controls/ilistview.h"
#include "controls/ipanel.h"
#include "controls/istatusbar.h"
#include "controls/istringgrid.h"
#include "controls/itreeview.h"
#include "controls/zrichedit.h"
#include "foundation/paths.h"
#include "platform/vcl/application.h"
#include "platform/win/process.h"
#include "runtime/translate.h"

namespace {

// TMPDIR must be set in the environment, as a std::string cannot be built from a null pointer.
std::string Temp(const std::string& name) {
    return std::string(std::getenv("TMPDIR")) + "/" + name;
}

// Replaces whatever the file held. The stream is a temporary that closes at the end of the
// statement, so the text is complete on disk before the caller goes on to read it; binary mode
// keeps the line ends as written.
void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Scheme colours that are no slot's default: slot i is 0x101000 + i.
TColor SlotColour(int i) {
    // Neighbouring slots differ by one, so a control that took the wrong slot fails its
    // comparison: slot 2 is 0x101002 and slot 3 is 0x101003.
    return static_cast<TColor>(0x101000 + i);
}

// The colours go out as decimal numbers on one line, COLOR_SLOTS of them in slot order, so slot 0
// is written as 1052672 (0x101000). Lines given in extra follow the colours.
std::string SchemeFile(const std::string& extra = "") {
    std::string line = "colors";
    for (int i = 0; i < COLOR_SLOTS; ++i)
        line += " " + std::to_string(static_cast<int>(SlotColour(i)));
    return "*name Test\n" + line + "\n" + extra;
}

// The form of the preferences window's class, so that button images are named after it.
class TPreferences : public TIForm {
  public:
    explicit TPreferences(TComponent* owner) : TIForm(owner) {}
};

// A form holding one control of every themed kind, some of them inside containers.
struct EveryControl {
    // Owner of the controls below, which are plain pointers and are freed with the form. A test
    // must not delete them itself or use them once the EveryControl is gone.
    TPreferences form{nullptr};
    IPanel* panel;
    IGroupBox* group;
    IPageControl* pages;
    ITabSheet* sheet;
    ILabel* label;
    IListView* list;
    IEdit* edit;
    IMemo* memo;
    IStaticText* text;
    IScrollBox* scroll;
    IButton* button;
    IHeader* header;
    IStatusBar* bar;
    IHeaderControl* sections;
    ICheckBox* check;
    IRadioButton* radio;
    IHotKey* hotkey;
    TComboBox* combo;
    ITreeView* tree;
    TDateTimePicker* picker;
    IListBox* listbox;
    IComboBox* themed_combo;
    IStringGrid* grid;
    TCheckListBox* checks;

    // The form is the owner whatever the parent is. The two serve different ends in the code under
    // test: the walks reach a control through its parent, while the font copied into it is that of
    // its owner. The bounds are only a default size, which the containers replace afterwards.
    template <class C> C* Make(TWinControl* parent, int left, int top) {
        C* c = new C(&form);
        c->SetParent(parent);
        c->SetBounds(left, top, 80, 21);
        return c;
    }
    // Containers are made before what they hold, as Make needs the parent's pointer. The nesting
    // is two deep on purpose of the walk: form, panel, group box, edit on one branch and form,
    // page control, sheet, memo on the other, so a walk that stopped at the form's own children
    // would miss most kinds.
    EveryControl() {
        form.SetBounds(0, 0, 640, 480);
        panel = Make<IPanel>(&form, 0, 0);
        panel->SetBounds(0, 0, 300, 200);
        group = Make<IGroupBox>(panel, 5, 5);
        group->SetBounds(5, 5, 280, 180);
        pages = Make<IPageControl>(&form, 310, 0);
        pages->SetBounds(310, 0, 300, 200);
        // A sheet joins its page control through SetPageControl instead of SetParent and bounds,
        // so it does not go through Make.
        sheet = new ITabSheet(&form);
        sheet->SetPageControl(pages);
        label = Make<ILabel>(group, 10, 20);
        list = Make<IListView>(group, 10, 50);
        edit = Make<IEdit>(group, 100, 20);
        memo = Make<IMemo>(sheet, 10, 10);
        text = Make<IStaticText>(sheet, 10, 40);
        scroll = Make<IScrollBox>(sheet, 10, 70);
        button = Make<IButton>(&form, 10, 220);
        // With the form's class this makes the image base "Preferences_ApplyButton". Tests that
        // write image files rename the button first, so that its files carry the process number.
        button->Name = "ApplyButton";
        header = Make<IHeader>(&form, 100, 220);
        bar = Make<IStatusBar>(&form, 0, 440);
        sections = Make<IHeaderControl>(&form, 200, 220);
        check = Make<ICheckBox>(group, 100, 50);
        radio = Make<IRadioButton>(group, 100, 80);
        hotkey = Make<IHotKey>(&form, 300, 220);
        combo = Make<TComboBox>(&form, 400, 220);
        tree = Make<ITreeView>(sheet, 100, 10);
        picker = Make<TDateTimePicker>(&form, 500, 220);
        listbox = Make<IListBox>(group, 10, 110);
        themed_combo = Make<IComboBox>(sheet, 100, 100);
        grid = Make<IStringGrid>(&form, 10, 260);
        checks = Make<TCheckListBox>(sheet, 100, 130);
    }
};

// A picture set whose five pictures can be told apart by identity.
struct Pictures {
    // The set given to the pictures' walk. It starts without pictures, and the constructor below
    // fills in five of its picture fields.
    BackgroundImageDataType set;
    DPicture* background = new DPicture;
    DPicture* button = new DPicture;
    DPicture* highlight = new DPicture;
    DPicture* text_area = new DPicture;
    Pictures() {
        set.background_image = background;
        set.effective_button_image = button;
        set.button_highlight_image = highlight;
        set.effective_text_area_image = text_area;
        // The button picture serves a second time here, so the selection rows of a test expect
        // p.button. The two uses cannot be confused: the button field goes to buttons alone, and
        // this one to the selected items of lists, combo boxes and trees.
        set.text_area_highlight_image = button;
        // Differs from the scheme's slot colours, so a combo box's colour tells whether the
        // pictures' walk or the colours' walk set it last.
        set.text_area_average_color = 0x123456;
    }
    // Released and not deleted, because the tests create the controls first: this set goes away
    // while the controls' picture fields may still refer to its pictures.
    ~Pictures() {
        for (DPicture* p : {background, button, highlight, text_area})
            DPicture::Release(p);
    }
};

class ApplyAppearanceTest : public testing::Test {
  protected:
    // The applied scheme, the preview flag and the edited scheme are globals that outlive a test,
    // so they are set anew before each one instead of being trusted from the last.
    void SetUp() override {
        PreviewingColors = false;
        // A preview shows the scheme being edited; with none chosen it shows the applied one,
        // whatever an earlier test of the appearance page left behind.
        EditedSchemeIndex = -1;
        Write(Temp("apply-user.txt"), "");
        Write(Temp("apply-default.txt"), SchemeFile());
        AppearanceInit(Temp("apply-user.txt").c_str(), Temp("apply-default.txt").c_str());
        // Proves that the scheme just written is the applied one. A fatal failure here keeps the
        // test body from running, where the colour comparisons would fail one after another
        // without showing the cause.
        ASSERT_EQ(ColorGetIndex(0), SlotColour(0));
    }
    // The cache is emptied as well as the files removed: Unique gives the same name throughout a
    // process, so a picture cached in one test could otherwise stand in for a file of the same
    // name in a later one.
    void TearDown() override {
        FreePictureCache();
        for (const std::string& file : files)
            std::remove(file.c_str());
    }
    // A 4 by 4 GIF of one colour beside the program, removed after the test.
    void WriteGif(const std::string& name, giftest::Rgb colour) {
        // The picture is a single frame filled with palette entry 0, the given colour; black only
        // fills up the palette. The colour is written red first, so 0xFF0000 is red and reads back
        // as RGB(255, 0, 0), unlike a TColor literal, which has red in its lowest byte.
        giftest::Gif gif;
        gif.global = {colour, 0x000000};
        gif.frames.push_back(giftest::Solid(0, 0, 4, 4, 0));
        std::string path = PathFile(name.c_str()).c_str();
        Write(path, giftest::Encode(gif));
        files.push_back(path);
    }
    // A name no other test process uses, as the files lie in the shared program folder.
    static std::string Unique(const std::string& name) {
        // The number is the same on each call within a process, so a control's name and its file's
        // name can be built separately and still agree. It goes before suffix and extension:
        // Unique("OKButton") + "_highlight.gif" is the companion of Unique("OKButton") + ".gif".
        return name + std::to_string(GetCurrentProcessId());
    }
    std::vector<std::string> files;
};

// One call on the form has to reach all the controls. The table compares pointers and not pixels,
// so it shows which field of the set a control was given even though the pictures are blank.
TEST_F(ApplyAppearanceTest, EveryClassGetsItsPicture) {
    EveryControl f;
    Pictures p;
    ApplyTransparencyAndBackgroundImage(&f.form, p.set);

    struct Case {
        const char* control;
        DPicture* shown;
        DPicture* expected;
    } cases[] = {
        {"form", f.form.BackPicture.Get(), p.background},
        {"panel", f.panel->BackPicture.Get(), p.background},
        {"group box", f.group->BackPicture.Get(), p.background},
        {"page control", f.pages->BackPicture.Get(), p.background},
        {"tab sheet", f.sheet->BackPicture.Get(), p.background},
        {"static text", f.text->BackPicture.Get(), p.background},
        {"scroll box", f.scroll->BackPicture.Get(), p.background},
        {"status bar", f.bar->BackPicture.Get(), p.background},
        {"header control", f.sections->BackPicture.Get(), p.background},
        {"check box", f.check->BackPicture.Get(), p.background},
        {"radio button", f.radio->BackPicture.Get(), p.background},
        {"caption bar", f.header->BackPicture.Get(), p.background},
        {"caption bar hover", f.header->HoverBackPicture.Get(), p.highlight},
        {"button", f.button->BackPicture.Get(), p.button},
        {"button hover", f.button->HoverBackPicture.Get(), p.highlight},
        {"edit", f.edit->BackPicture.Get(), p.text_area},
        {"memo", f.memo->BackPicture.Get(), p.text_area},
        {"list view rows", f.list->BackPicture.Get(), p.text_area},
        {"list view header", f.list->header_picture.Get(), p.background},
        {"tree view", f.tree->GetBImage(), p.text_area},
        {"tree view selection", f.tree->GetHImage(), p.button},
        {"list box", f.listbox->GetBImage(), p.text_area},
        {"list box selection", f.listbox->GetHImage(), p.button},
        {"combo box", f.themed_combo->BackPicture.Get(), p.text_area},
        {"combo box selection", f.themed_combo->HighlightBackPicture.Get(), p.button},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.shown, c.expected) << c.control;
    EXPECT_TRUE(f.label->Transparent);
    EXPECT_TRUE(f.memo->DoubleBuffered);
    // Over the text-area picture a combo box takes the picture's average colour; a list box
    // with a picture draws its own items.
    EXPECT_EQ(f.themed_combo->Color(), static_cast<TColor>(0x123456));
    EXPECT_EQ(f.listbox->Style(), lbOwnerDrawFixed);
}

TEST_F(ApplyAppearanceTest, WithoutPicturesEveryFieldBecomesNoneAndLabelsStayTransparent) {
    EveryControl f;
    {
        // A first pass fills the fields, so that the nulls expected below must come from the
        // second pass having overwritten them. The set is gone by then, which leaves nothing of it
        // to fall back on.
        Pictures p;
        ApplyTransparencyAndBackgroundImage(&f.form, p.set);
    }
    // A scheme without picture (and a button image file for the button).
    WriteGif(Unique("Preferences_PlainButton") + ".gif", 0xFF0000);
    // The button's base becomes "Preferences_PlainButton" plus the process number, which is the
    // file written above. ImageName stays empty, so no other base comes into question.
    f.button->Name = Unique("PlainButton").c_str();
    // Undoes the first pass, so that the second one has to make the label transparent again
    // although its set holds no pictures.
    f.label->Transparent = false;
    BackgroundImageDataType none;
    ApplyTransparencyAndBackgroundImage(&f.form, none);

    DPicture* fields[] = {f.form.BackPicture.Get(),
                          f.panel->BackPicture.Get(),
                          f.group->BackPicture.Get(),
                          f.pages->BackPicture.Get(),
                          f.sheet->BackPicture.Get(),
                          f.text->BackPicture.Get(),
                          f.scroll->BackPicture.Get(),
                          f.bar->BackPicture.Get(),
                          f.sections->BackPicture.Get(),
                          f.check->BackPicture.Get(),
                          f.radio->BackPicture.Get(),
                          f.header->BackPicture.Get(),
                          f.header->HoverBackPicture.Get(),
                          f.button->BackPicture.Get(),
                          f.button->HoverBackPicture.Get(),
                          f.edit->BackPicture.Get(),
                          f.memo->BackPicture.Get(),
                          f.list->BackPicture.Get(),
                          f.list->header_picture.Get(),
                          f.listbox->GetBImage(),
                          f.listbox->GetHImage(),
                          f.themed_combo->BackPicture.Get(),
                          f.themed_combo->HighlightBackPicture.Get()};
    // The message gives only an index into the array above, counted from 0: field 3 is the page
    // control.
    for (size_t i = 0; i < std::size(fields); i++)
        EXPECT_EQ(fields[i], nullptr) << "field " << i;
    EXPECT_TRUE(f.label->Transparent);
    // A button's images come from files by name and not from the picture set, so they are there
    // even under a scheme without pictures.
    EXPECT_NE(f.button->ImagePicture.Get(), nullptr);
    // Without a text-area picture the combo box keeps the colour it had.
    EXPECT_EQ(f.themed_combo->Color(), static_cast<TColor>(0x123456));
}

// The first row meets all the conditions at once, and each other row breaks one: the parent is the
// form and not an IPanel, the panel holds a second control, the alignment is alTop, or the set has
// no text-area picture. Only the first may turn out transparent.
TEST_F(ApplyAppearanceTest, RichEditsAreTransparentOnlyWhenTheyFillAPanelOfTheirOwn) {
    struct Case {
        const char* place;
        bool text_picture;
        bool in_panel;
        bool fills;
        bool alone;
        bool transparent;
        bool panel_shows_text_picture;
    } cases[] = {
        {"filling a panel of its own", true, true, true, true, true, true},
        {"on the form", true, false, true, true, false, false},
        {"filling a panel with another control", true, true, true, false, false, false},
        {"at the top of a panel of its own", true, true, false, true, false, false},
        {"without a text-area picture", false, true, true, true, false, false},
    };
    for (const Case& c : cases) {
        EveryControl f;
        Pictures p;
        // The panel then keeps background_image and the rich edit's own field becomes null, which
        // is what the last row expects.
        if (!c.text_picture) p.set.effective_text_area_image = nullptr;
        auto* holder = new IPanel(&f.form);
        holder->SetParent(&f.form);
        holder->SetBounds(0, 300, 200, 100);
        auto* rich = new ZRichEdit(&f.form);
        // The cast gives both branches a common type, as a pointer to IPanel and one to
        // TPreferences do not convert to each other.
        rich->SetParent(c.in_panel ? static_cast<TWinControl*>(holder) : &f.form);
        rich->SetAlign(c.fills ? alClient : alTop);
        if (!c.alone) (new IEdit(&f.form))->SetParent(holder);
        // Starts from the opposite of the expected value, so the row passes only if the walk
        // really sets it. PaintedOnce is preset to true below for the same reason.
        rich->SetTransparent(!c.transparent);
        rich->PaintedOnce = true;
        ApplyTransparencyAndBackgroundImage(&f.form, p.set);
        EXPECT_EQ(rich->Transparent(), c.transparent) << c.place;
        EXPECT_EQ(rich->BackPicture.Get(), c.text_picture ? p.text_area : nullptr) << c.place;
        EXPECT_FALSE(rich->PaintedOnce) << c.place;
        // The order of the walk matters here. The panel is visited first and takes
        // background_image; its child, the rich edit, comes after and replaces that with the
        // text-area picture. Children visited before their parent would leave the panel with the
        // background.
        EXPECT_EQ(holder->BackPicture.Get(),
                  c.panel_shows_text_picture ? p.text_area : p.background)
            << c.place;
    }
}

// The rich edit fills a panel of its own, the very place that would otherwise make it transparent
// and give the panel the text-area picture. The parent's colour has to win over that, for either
// starting value of Transparent.
TEST_F(ApplyAppearanceTest, ARichEditOfItsParentsColourTakesTheBackgroundAndKeepsItsTransparency) {
    for (bool transparent : {true, false}) {
        EveryControl f;
        Pictures p;
        auto* holder = new IPanel(&f.form);
        holder->SetParent(&f.form);
        auto* rich = new ZRichEdit(&f.form);
        rich->SetParent(holder);
        rich->SetAlign(alClient);
        rich->SetParentColor(true);
        rich->SetTransparent(transparent);
        rich->PaintedOnce = true;
        ApplyTransparencyAndBackgroundImage(&f.form, p.set);
        EXPECT_EQ(rich->BackPicture.Get(), p.background) << transparent;
        EXPECT_EQ(rich->Transparent(), transparent);
        // Still true, as this case returns before the step that resets it. A reset here would mean
        // that the walk had gone on to the handling of the other rich edits.
        EXPECT_TRUE(rich->PaintedOnce) << transparent;
        // The panel it fills keeps the surface's picture.
        EXPECT_EQ(holder->BackPicture.Get(), p.background) << transparent;
    }
}

TEST_F(ApplyAppearanceTest, ColoursAndOwnerFontByClass) {
    EveryControl f;
    f.form.Font()->SetName("DejaVu Serif");
    f.form.Font()->SetHeight(-15);
    // The controls whose own Font() must end up as a copy of the form's. They start with another
    // face and height, so a control that was skipped shows it. The hot key box is treated apart
    // below because its text font is the one GetMyFont returns.
    TControl* owned[] = {f.panel,  f.group,   f.memo,         f.bar,  f.list,
                         f.button, f.pages,   f.sections,     f.edit, f.text,
                         f.header, f.listbox, f.themed_combo, f.grid, f.checks};
    for (TControl* c : owned) {
        c->Font()->SetName("DejaVu Sans Mono");
        c->Font()->SetHeight(-20);
    }
    f.hotkey->GetMyFont()->SetName("DejaVu Sans Mono");
    // Kept for comparison after the pass, which is expected to fit the list's length to the room
    // it has.
    int drop_down = f.combo->DropDownCount;
    // The form is visited first and its font gets the window text colour; the controls then copy
    // that font. Text areas must set their own colour after the copy, since Assign brings the
    // form's colour along: an edit that did it the other way round would show slot 2 instead of
    // slot 3.
    ApplyColors(&f.form);

    // The slots that the designed colours clBtnFace, clWindow and clWindowText lead to, and the
    // text-area text. Some values are looked up a second time, such as the grid's text; a colour
    // that already is the scheme's must come through that unchanged.
    const TColor face = SlotColour(0), window = SlotColour(1), window_text = SlotColour(2),
                 text_area_text = SlotColour(3);
    // The memo is the exception among the text areas: its ground is the window colour like theirs,
    // but its text takes window_text and not text_area_text. The themed combo box shows the plain
    // window colour because this scheme has no text-area picture.
    struct Case {
        const char* control;
        TColor shown;
        TColor expected;
    } cases[] = {
        {"form colour", f.form.Color(), face},
        {"form text", f.form.Font()->Color(), window_text},
        {"panel colour", f.panel->Color(), face},
        {"panel text", f.panel->Font()->Color(), window_text},
        {"caption bar colour", f.header->Color(), face},
        {"caption bar text", f.header->Font()->Color(), window_text},
        {"group box colour", f.group->Color(), face},
        {"group box text", f.group->Font()->Color(), window_text},
        {"status bar colour", f.bar->Color(), face},
        {"status bar text", f.bar->Font()->Color(), window_text},
        {"memo colour", f.memo->Color(), window},
        {"memo text", f.memo->Font()->Color(), window_text},
        {"list view colour", f.list->Color(), window},
        {"list view text", f.list->Font()->Color(), text_area_text},
        {"list view header text", f.list->header_text_color, window_text},
        {"list view header colour", f.list->BColor, face},
        {"tab sheet colour", f.sheet->Color(), face},
        {"tab sheet text", f.sheet->Font()->Color(), window_text},
        {"button colour", f.button->BackgroundColor, face},
        {"button text", f.button->Font()->Color(), window_text},
        {"page control colour", f.pages->GetBColor(), face},
        {"page control text", f.pages->Font()->Color(), window_text},
        {"header control colour", f.sections->GetBColor(), face},
        {"header control text", f.sections->Font()->Color(), window_text},
        {"edit colour", f.edit->Color(), window},
        {"edit text", f.edit->Font()->Color(), text_area_text},
        {"hot key colour", f.hotkey->GetBColor(), window},
        {"hot key text", f.hotkey->GetFColor(), text_area_text},
        {"hot key font colour", f.hotkey->GetMyFont()->Color(), text_area_text},
        {"static text link", f.text->UrlColor, SlotColour(12)},
        {"tree view colour", f.tree->Color(), window},
        {"tree view text", f.tree->Font()->Color(), text_area_text},
        {"date picker text", f.picker->Font()->Color(), text_area_text},
        {"list box colour", f.listbox->Color(), window},
        {"list box text", f.listbox->Font()->Color(), text_area_text},
        {"list box highlight", f.listbox->HighlightColor, SlotColour(4)},
        {"list box highlight text", f.listbox->HighlightTextColor, SlotColour(5)},
        {"combo box colour", f.themed_combo->Color(), window},
        {"combo box text", f.themed_combo->Font()->Color(), text_area_text},
        {"combo box highlight", f.themed_combo->HighlightColor, SlotColour(4)},
        {"combo box highlight text", f.themed_combo->HighlightTextColor, SlotColour(5)},
        {"combo box disabled text", f.themed_combo->DisabledTextColor, SlotColour(8)},
        {"grid colour", f.grid->BackgroundColor, window},
        {"grid font", f.grid->Font()->Color(), text_area_text},
        {"grid text", f.grid->FontColor, text_area_text},
        {"check list colour", f.checks->Color(), window},
        {"check list text", f.checks->Font()->Color(), text_area_text},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.shown, c.expected) << c.control;

    // Name and height are both compared, so a copy of the face alone would not pass.
    for (TControl* c : owned) {
        EXPECT_EQ(c->Font()->Name(), "DejaVu Serif") << c->ClassName().c_str();
        EXPECT_EQ(c->Font()->Height(), -15) << c->ClassName().c_str();
    }
    EXPECT_EQ(f.hotkey->GetMyFont()->Name(), "DejaVu Serif");
    EXPECT_EQ(f.hotkey->Translate, &alang_get);
    // The form keeps its own font; the combo box's list length follows the room below it.
    EXPECT_EQ(f.form.Font()->Height(), -15);
    EXPECT_NE(f.combo->DropDownCount, drop_down);
    EXPECT_GE(f.combo->DropDownCount, 10);
    // The themed combo box is a combo box too; the list box now draws its own items.
    EXPECT_GE(f.themed_combo->DropDownCount, 10);
    EXPECT_EQ(f.listbox->Style(), lbOwnerDrawFixed);
}

// The picture is put into one set and left out of the other, so reading the wrong set gives a
// wrong colour in each row. With the preview on and only the applied set holding a picture, for
// instance, the result must be slot 1 and not 0x0A0B0C.
TEST_F(ApplyAppearanceTest, ComboBoxesTakeTheAverageColourOfTheTextAreaPictureShown) {
    struct Case {
        const char* pictures;
        bool previewing;
        bool current_picture;
        bool preview_picture;
        TColor expected;
    } cases[] = {
        {"applied set with a text-area picture", false, true, false, 0x0A0B0C},
        {"applied set without one", false, false, true, SlotColour(1)},
        {"preview with a text-area picture", true, false, true, 0x0D0E0F},
        {"preview without one", true, true, false, SlotColour(1)},
    };
    DPicture* picture = new DPicture;
    for (const Case& c : cases) {
        EveryControl f;
        CurrentBackgroundImageData.effective_text_area_image =
            c.current_picture ? picture : nullptr;
        // Both average colours are set in each round, picture or not, so that it is the picture's
        // presence that decides and not a colour left at zero.
        CurrentBackgroundImageData.text_area_average_color = 0x0A0B0C;
        PreviewBackgroundImageData.effective_text_area_image =
            c.preview_picture ? picture : nullptr;
        PreviewBackgroundImageData.text_area_average_color = 0x0D0E0F;
        PreviewingColors = c.previewing;
        ApplyColors(&f.form);
        // Switched off before the comparison, so the flag does not reach the next round, where a
        // new form is built, or a later test.
        PreviewingColors = false;
        EXPECT_EQ(f.themed_combo->Color(), c.expected) << c.pictures;
    }
    // Both sets are globals. They must let go of the picture before it is released, or later tests
    // would find a picture in them that no longer belongs to anyone.
    CurrentBackgroundImageData.effective_text_area_image = nullptr;
    PreviewBackgroundImageData.effective_text_area_image = nullptr;
    DPicture::Release(picture);
}

// The owner is a plain TForm, so there is no themed form to copy a font from. The colours do not
// depend on the owner, and the panel still takes the scheme's face colour.
TEST_F(ApplyAppearanceTest, ControlsOfAFormOfAnotherClassKeepTheirFont) {
    TForm plain(nullptr);
    plain.Font()->SetName("DejaVu Serif");
    auto* panel = new IPanel(&plain);
    panel->SetParent(&plain);
    panel->Font()->SetName("DejaVu Sans Mono");
    ApplyColors(&plain);
    EXPECT_EQ(panel->Font()->Name(), "DejaVu Sans Mono");
    EXPECT_EQ(panel->Color(), SlotColour(0));
}

TEST_F(ApplyAppearanceTest, NothingChangesBeforeTheSchemesAreRead) {
    EveryControl f;
    Pictures p;
    // The scheme itself stays loaded and only the flag is cleared, so nothing but the check of the
    // flag can hold the walks back.
    AppearanceInitialised = false;
    ApplyAppearance(&f.form);
    // Passes a filled set, as the applied scheme has no pictures and its set alone would leave the
    // fields null in any case.
    ApplyTransparencyAndBackgroundImage(&f.form, p.set);
    // Restored before the call without a control at the end, so that call is stopped by the test
    // for null and not by the flag.
    AppearanceInitialised = true;
    EXPECT_EQ(f.form.BackPicture.Get(), nullptr);
    EXPECT_EQ(f.panel->BackPicture.Get(), nullptr);
    EXPECT_FALSE(f.label->Transparent);
    EXPECT_EQ(f.panel->Color(), clBtnFace);
    EXPECT_EQ(f.edit->Color(), clWindow);
    EXPECT_EQ(f.button->BackgroundColor, clBtnFace);
    // No control at all is not an error.
    ApplyAppearance(nullptr);
}

// The colour of a picture's top-left pixel.
TColor Colour(DPicture* picture) {
    // One pixel is enough, as the GIFs written by these tests are of a single colour.
    return picture->Bitmap()->Canvas()->Pixel(0, 0);
}

TEST_F(ApplyAppearanceTest, ButtonImagesFallBackToTheImageNameAndTheGreyedPicture) {
    EveryControl f;
    // No file exists yet under the form's class and this name, so the base falls to ImageName. It
    // has a highlight companion but no "_disabled" one, which leads to the greyed picture.
    f.button->Name = Unique("ApplyButton").c_str();
    f.button->ImageName = Unique("OKButton").c_str();
    WriteGif(Unique("OKButton") + ".gif", 0x0000FF);
    WriteGif(Unique("OKButton") + "_highlight.gif", 0x00FF00);
    BackgroundImageDataType none;
    ApplyTransparencyAndBackgroundImage(&f.form, none);

    ASSERT_NE(f.button->ImagePicture.Get(), nullptr);
    ASSERT_NE(f.button->ImageHighlightPicture.Get(), nullptr);
    ASSERT_NE(f.button->ImageDisabledPicture.Get(), nullptr);
    EXPECT_EQ(Colour(f.button->ImagePicture.Get()), RGB(0, 0, 255));
    EXPECT_EQ(Colour(f.button->ImageHighlightPicture.Get()), RGB(0, 255, 0));
    // Greyed: (0 + 0 + 255) / 3 + 60 in every channel.
    EXPECT_EQ(Colour(f.button->ImageDisabledPicture.Get()), RGB(145, 145, 145));
    EXPECT_EQ(f.button->ImageRightPicture.Get(), nullptr);

    // A file named after the form and the button wins, with its own companions.
    WriteGif("Preferences_" + Unique("ApplyButton") + ".gif", 0xFFFF00);
    // The file must win over the greyed picture. The two can be told apart: greying the yellow
    // image would give (255 + 255 + 0) / 3 + 60 = 230 in each channel, while the file has 128.
    WriteGif("Preferences_" + Unique("ApplyButton") + "_disabled.gif", 0x808080);
    ApplyTransparencyAndBackgroundImage(&f.form, none);
    EXPECT_EQ(Colour(f.button->ImagePicture.Get()), RGB(255, 255, 0));
    // One base serves the whole set: the highlight file of the image name still exists, but it is
    // not mixed in once the form's own file is found. The field is emptied instead of keeping the
    // green picture of the first pass.
    EXPECT_EQ(f.button->ImageHighlightPicture.Get(), nullptr);
    EXPECT_EQ(Colour(f.button->ImageDisabledPicture.Get()), RGB(128, 128, 128));
}

TEST_F(ApplyAppearanceTest, ButtonWithoutImageNameLooksOnlyUnderItsFormAndName) {
    EveryControl f;
    f.button->Name = Unique("LonelyButton").c_str();
    // The right-hand images take this name as it stands, without the form's class in front and
    // without looking for a file named after the button.
    f.button->ImageRightName = Unique("Arrow").c_str();
    WriteGif(Unique("LonelyButton") + ".gif", 0x0000FF); // not under the form's name
    WriteGif(Unique("Arrow") + ".gif", 0xFF0000);
    WriteGif(Unique("Arrow") + "_highlight.gif", 0x00FF00);
    BackgroundImageDataType none;
    ApplyTransparencyAndBackgroundImage(&f.form, none);
    EXPECT_EQ(f.button->ImagePicture.Get(), nullptr);
    EXPECT_EQ(f.button->ImageHighlightPicture.Get(), nullptr);
    // The fallback greys the normal picture, so where that file is missing too there is no
    // disabled image either.
    EXPECT_EQ(f.button->ImageDisabledPicture.Get(), nullptr);
    ASSERT_NE(f.button->ImageRightPicture.Get(), nullptr);
    EXPECT_EQ(Colour(f.button->ImageRightPicture.Get()), RGB(255, 0, 0));
    EXPECT_EQ(Colour(f.button->ImageRightHighlightPicture.Get()), RGB(0, 255, 0));
    EXPECT_EQ(Colour(f.button->ImageRightDisabledPicture.Get()), RGB(145, 145, 145));
}

TEST_F(ApplyAppearanceTest, CaptionBarPicturesComeFromTheirFiles) {
    EveryControl f;
    // These names carry their extension, as the caption bar loads the file exactly as named, where
    // a button adds ".gif" to a base. The three pictures cover three cases: a file that exists, a
    // name whose file is missing, and a name left empty.
    f.header->CloseImageName = (Unique("close") + ".gif").c_str();
    f.header->ExpandImageName = (Unique("missing") + ".gif").c_str();
    WriteGif(Unique("close") + ".gif", 0xFF0000);
    BackgroundImageDataType none;
    ApplyTransparencyAndBackgroundImage(&f.form, none);
    ASSERT_NE(f.header->CloseImage.Get(), nullptr);
    EXPECT_EQ(Colour(f.header->CloseImage.Get()), RGB(255, 0, 0));
    EXPECT_EQ(f.header->ExpandImage.Get(), nullptr);
    EXPECT_EQ(f.header->ContractImage.Get(), nullptr);
}

// Only the selected bit counts: focus and the disabled bit change nothing. The last two rows clear
// the flag and expect the system's colours, as item colours are still set before the schemes are
// read, unlike what the two walks do.
TEST_F(ApplyAppearanceTest, ItemColoursBySelection) {
    TBitmap bitmap;
    bitmap.SetSize(4, 4);
    TCanvas* canvas = bitmap.Canvas();
    struct Case {
        bool read;
        TOwnerDrawState state;
        TColor brush, font;
    } cases[] = {
        {true, odSelected, SlotColour(4), SlotColour(5)},
        {true, odSelected | odFocused, SlotColour(4), SlotColour(5)},
        {true, 0, SlotColour(1), SlotColour(3)},
        {true, odFocused | odDisabled, SlotColour(1), SlotColour(3)},
        {false, odSelected, clHighlight, clHighlightText},
        {false, 0, clWindow, clWindowText},
    };
    for (const Case& c : cases) {
        AppearanceInitialised = c.read;
        // The form without a control, so the state's bit is taken as it is and no list box's
        // hidden selection comes into play.
        CanvasColorFix(canvas, c.state);
        EXPECT_EQ(canvas->Brush()->Color(), c.brush) << c.state << " " << c.read;
        EXPECT_EQ(canvas->Font()->Color(), c.font) << c.state << " " << c.read;
    }
    AppearanceInitialised = true;
}

// Needs no scheme and so no fixture. The edit's owner is the outer panel but its parent is the
// inner one, so hiding the inner panel shows that the chain followed is that of parents.
TEST(RecursiveIsVisible, FollowsEveryParent) {
    IPanel outer(nullptr);
    auto* inner = new IPanel(&outer);
    inner->SetParent(&outer);
    auto* edit = new IEdit(&outer);
    edit->SetParent(inner);
    EXPECT_TRUE(RecursiveIsVisible(nullptr));
    EXPECT_TRUE(RecursiveIsVisible(edit));
    inner->Hide();
    EXPECT_FALSE(RecursiveIsVisible(edit));
    EXPECT_TRUE(RecursiveIsVisible(&outer));
    // Shown again so that the next false can come only from the outer panel, two levels above the
    // edit.
    inner->Show();
    outer.Hide();
    EXPECT_FALSE(RecursiveIsVisible(edit));
    EXPECT_FALSE(RecursiveIsVisible(&outer));
}

} // namespace
