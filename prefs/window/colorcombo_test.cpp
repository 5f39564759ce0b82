// The colour chooser: the items and the colour each selects and reads back, the colour dialog
// (black and white picked there are kept, 0 stays "no colour"), the swatches drawn on an
// offscreen canvas, and the preview button's face as grabbed from a shown form.
#include "prefs/window/colorcombo.h"

#include "appearance/colorschemes.h"
#include "controls/ibutton.h"
#include "controls/icombobox.h"
#include "controls/iform.h"
#include "platform/vcl/application.h"
#include "platform/vcl/dialogs.h"
#include "prefs/store/preferences.h"
#include "prefs/window/prefswindow.h"
#include "runtime/translate.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Whether a drawn pixel is of the colour, give or take the smoothing of text edges.
bool Near(TColor shown, TColor color) {
    auto s = static_cast<std::uint32_t>(ColorToRGB(shown));
    auto c = static_cast<std::uint32_t>(ColorToRGB(color));
    return std::abs(GetRValue(s) - GetRValue(c)) <= 48 &&
           std::abs(GetGValue(s) - GetGValue(c)) <= 48 &&
           std::abs(GetBValue(s) - GetBValue(c)) <= 48;
}

class ColorCombo : public testing::Test {
  protected:
    void SetUp() override {
        root_ = fs::path(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") /
                ("colorcombo_" +
                 std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "user");
        fs::create_directories(root_ / "program");
        store_ = std::make_unique<TPreferences>(
            PrefsFolders{(root_ / "user").string().append("/").c_str(),
                         (root_ / "program").string().append("/").c_str()});
        store_->PrefsCreate();
        store_->SetOldValues();
        saved_ = Preferences;
        Preferences = store_.get();
        form_ = std::make_unique<TIForm>(nullptr);
        form_->SetBounds(40, 40, 320, 200);
        box_ = new IComboBox(form_.get());
        box_->SetStyle(csOwnerDrawFixed);
        box_->SetParent(form_.get());
        box_->SetBounds(10, 10, 180, 24);
    }
    void TearDown() override {
        qm::SetDialogScript(nullptr);
        form_.reset();
        Preferences = saved_;
        fs::remove_all(root_);
    }
    // The colour dialog answers with the colour (or is cancelled); the colours it was started
    // at are kept.
    void DialogAnswers(bool accepted, TColor colour) {
        qm::SetDialogScript([this, accepted, colour](const qm::DialogRequest& request) {
            started_at_.push_back(request.color);
            qm::DialogAnswer a;
            a.accepted = accepted;
            a.color = colour;
            return a;
        });
    }
    std::string GlobalFile() const {
        std::ifstream in(root_ / "user" / "Quillmate_Global_Prefs.txt");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path root_;
    std::unique_ptr<TPreferences> store_;
    TPreferences* saved_ = nullptr;
    std::unique_ptr<TIForm> form_;
    IComboBox* box_ = nullptr;
    std::vector<TColor> started_at_;
};

TEST_F(ColorCombo, FillListsTheTranslatedItemsAndKeepsTheSelectionByIndex) {
    SetTranslateLookup([](const char* text) -> const char* {
        return std::string(text) == "Red" ? "Rouge" : text;
    });
    TColor custom = 0;
    store_->last_custom_color = 0x123456;
    ColorComboFill(box_, custom);
    SetTranslateLookup(nullptr);
    const std::vector<std::pair<std::string, TColor>> expected = {
        {"Default Color", 0xFFFFFF}, {"Rouge", 0x0000FF},  {"Green", 0x008000},
        {"Yellow", 0x00FFFF},        {"Blue", 0xFF0000},   {"Purple", 0x800080},
        {"Orange", 0x007FFF},        {"Olive", 0x008080},  {"Maroon", 0x000080},
        {"Aqua", 0xFFFF00},          {"Lime", 0x00FF00},   {"Navy", 0x800000},
        {"Fuchsia", 0xFF00FF},       {"Custom", 0xFFFFFF},
    };
    ASSERT_EQ(int(expected.size()), box_->Items()->Count());
    ASSERT_EQ(int(expected.size()), ColorComboColors.Count());
    for (int i = 0; i < int(expected.size()); i++) {
        EXPECT_EQ(expected[i].first, box_->Items()->Get(i).c_str()) << i;
        EXPECT_EQ(expected[i].first, ColorComboColors.Item(i).name.c_str()) << i;
        EXPECT_EQ(expected[i].second, ColorComboColors.Item(i).color) << i;
    }
    EXPECT_EQ(0, box_->ItemIndex()); // nothing was selected
    EXPECT_EQ(0x123456, custom);
    // "Custom" read before any dialog gives the last custom colour.
    box_->SetItemIndex(kColorComboCustom);
    EXPECT_EQ(0x123456, ColorComboGet(box_, custom));
    // A second fill keeps the selected index.
    box_->SetItemIndex(5);
    ColorComboFill(box_, custom);
    EXPECT_EQ(5, box_->ItemIndex());
    EXPECT_EQ(14, box_->Items()->Count());
}

TEST_F(ColorCombo, EachColourSelectsItsItemAndReadsBackAsSet) {
    TColor custom = 0;
    ColorComboFill(box_, custom);
    struct Case {
        TColor value;
        int index;
        TColor custom_after; // the custom colour after the set
        TColor read_back;
    };
    const TColor before = 0x445566;
    const Case cases[] = {
        {0, 0, before, 0},                              // no colour: the default item
        {0x0000FF, 1, before, 0x0000FF},                // Red
        {0x007FFF, 6, before, 0x007FFF},                // Orange
        {0xFF00FF, 12, before, 0xFF00FF},               // Fuchsia, the last named item
        {0xFFFFFF, 13, 0xFFFFFF, 0xFFFFFF},             // white is a colour, kept as such
        {0x010203, 13, 0x010203, 0x010203},             // a colour no item holds
        {kChosenBlack, 13, kChosenBlack, kChosenBlack}, // black as picked
    };
    for (const Case& c : cases) {
        custom = before;
        ColorComboSet(box_, c.value, custom);
        EXPECT_EQ(c.index, box_->ItemIndex()) << std::hex << c.value;
        EXPECT_EQ(c.custom_after, custom) << std::hex << c.value;
        EXPECT_EQ(c.read_back, ColorComboGet(box_, custom)) << std::hex << c.value;
    }
    // No selection reads as no colour.
    box_->SetItemIndex(-1);
    EXPECT_EQ(0, ColorComboGet(box_, custom));
}

TEST_F(ColorCombo, BlackAndWhitePickedInTheDialogAreKeptAndZeroStaysNoColour) {
    TColor custom = 0;
    ColorComboFill(box_, custom);
    struct Case {
        TColor picked;
        TColor stored; // what ColorComboGet gives, and so what the caller stores
    };
    const Case cases[] = {{clBlack, kChosenBlack}, {clWhite, clWhite}, {0x203040, 0x203040}};
    for (const Case& c : cases) {
        DialogAnswers(true, c.picked);
        box_->SetItemIndex(0);
        ColorComboButtonClick(form_.get(), box_, custom);
        EXPECT_EQ(kColorComboCustom, box_->ItemIndex());
        const TColor stored = ColorComboGet(box_, custom);
        EXPECT_EQ(c.stored, stored) << std::hex << c.picked;
        EXPECT_NE(0, stored);
        EXPECT_EQ(c.picked, ColorToRGB(stored));
        EXPECT_EQ(c.stored, store_->last_custom_color);
        // Shown again from what was stored: still the picked colour under "Custom".
        TColor other = 0x999999;
        box_->SetItemIndex(0);
        ColorComboSet(box_, stored, other);
        EXPECT_EQ(kColorComboCustom, box_->ItemIndex()) << std::hex << c.picked;
        EXPECT_EQ(c.picked, ColorToRGB(ColorComboGet(box_, other)));
        // Outside the preferences window the pick is saved at once.
        EXPECT_NE(std::string::npos,
                  GlobalFile().find("last_custom_color " + std::to_string(c.stored)))
            << GlobalFile();
    }
    // The dialog starts at the custom colour as drawn.
    EXPECT_EQ(clBlack, started_at_[1]);
    // A cancelled dialog changes nothing.
    DialogAnswers(false, clRed);
    box_->SetItemIndex(3);
    custom = 0x203040;
    ColorComboButtonClick(form_.get(), box_, custom);
    EXPECT_EQ(3, box_->ItemIndex());
    EXPECT_EQ(0x203040, custom);
    EXPECT_EQ(0x203040, store_->last_custom_color);
}

TEST_F(ColorCombo, APickInThePreferencesWindowWaitsForItsApply) {
    TPreferencesWindow window(store_.get());
    TColor custom = 0;
    ColorComboFill(box_, custom);
    DialogAnswers(true, 0x0A0B0C);
    ColorComboButtonClick(&window, box_, custom);
    EXPECT_EQ(0x0A0B0C, store_->last_custom_color);
    EXPECT_FALSE(fs::exists(root_ / "user" / "Quillmate_Global_Prefs.txt"));
    EXPECT_TRUE(store_->OldValuesChanged());
}

// The swatch and caption of every kind of item, drawn on an offscreen canvas.
TEST_F(ColorCombo, ItemsShowTheirSwatchInABlackFrameBeforeTheCaption) {
    TColor custom = 0;
    ColorComboFill(box_, custom);
    box_->Font()->SetColor(clBlack);
    struct Case {
        int index;
        TColor custom;
        bool enabled;
        TColor swatch;
        const char* caption; // its text is drawn 22 pixels in
    };
    const TColor button = ColorSchemeButtonAverageColor();
    const Case cases[] = {
        {0, 0x111111, true, button, "Default Color"},
        {1, 0x111111, true, 0x0000FF, "Red"},
        {9, 0x111111, true, 0xFFFF00, "Aqua"},
        {13, 0x00CC00, true, 0x00CC00, "Custom"},
        {13, kChosenBlack, true, clBlack, "Custom"},
        {-1, 0x111111, true, button, ""},       // no item: the default swatch
        {40, 0x0000AA, true, 0x0000AA, ""},     // past the end: the custom swatch
        {4, 0x111111, false, 0xFF0000, "Blue"}, // disabled: the caption greyed
    };
    const TRect rect(0, 0, 140, 20);
    for (const Case& c : cases) {
        box_->SetEnabled(c.enabled);
        TBitmap bitmap;
        bitmap.SetSize(140, 20);
        bitmap.Canvas()->Brush()->SetColor(clFuchsia);
        bitmap.Canvas()->FillRect(rect);
        box_->Canvas()->SetHandle(bitmap.Canvas()->Handle());
        ColorComboDoDrawItem(box_, c.index, rect, c.custom, 0);
        box_->Canvas()->SetHandle(nullptr);
        TCanvas* drawn = bitmap.Canvas();
        // The swatch spans x 2..19 and y 2..17, its edge black, its inside the colour.
        for (int x = 3; x < 19; x++)
            for (int y = 3; y < 17; y++)
                ASSERT_EQ(ColorToRGB(c.swatch), drawn->Pixel(x, y))
                    << c.index << " " << x << "," << y;
        for (int x = 2; x < 20; x++) {
            EXPECT_EQ(clBlack, drawn->Pixel(x, 2)) << c.index;
            EXPECT_EQ(clBlack, drawn->Pixel(x, 17)) << c.index;
        }
        for (int y = 2; y < 18; y++) {
            EXPECT_EQ(clBlack, drawn->Pixel(2, y)) << c.index;
            EXPECT_EQ(clBlack, drawn->Pixel(19, y)) << c.index;
        }
        // The item's background around it, not the canvas's earlier fill.
        const TColor background = drawn->Pixel(1, 1);
        EXPECT_NE(clFuchsia, background);
        EXPECT_EQ(background, drawn->Pixel(20, 10));
        EXPECT_EQ(background, drawn->Pixel(10, 19));
        // The caption's ink lies right of the swatch, in the text colour.
        const TColor text = c.enabled ? ColorTextAreaText() : ColorUnimportantTextAreaText();
        int ink_left = 1000, ink = 0, ink_in_text_colour = 0;
        for (int x = 0; x < 140; x++)
            for (int y = 0; y < 20; y++) {
                if (x >= 2 && x < 20 && y >= 2 && y < 18) continue;
                TColor p = drawn->Pixel(x, y);
                if (p == background) continue;
                ++ink;
                ink_left = std::min(ink_left, x);
                if (Near(p, text)) ++ink_in_text_colour;
            }
        if (*c.caption) {
            EXPECT_GT(ink, 20) << c.index;
            EXPECT_GE(ink_left, 22) << c.index;
            EXPECT_GT(ink_in_text_colour, 5) << c.index;
        } else {
            EXPECT_EQ(0, ink) << c.index;
        }
    }
    box_->SetEnabled(true);
}

// The colour at the middle of the button as the shown form draws it.
TColor FaceOf(TIForm* form, IButton* button) {
    form->Show();
    Application->ProcessMessages();
    Application->ProcessMessages();
    std::unique_ptr<TBitmap> grab(form->GetFormImage());
    return grab->Canvas()->Pixel(button->Left() + 8, button->Top() + button->Height() / 2);
}

TEST_F(ColorCombo, PreviewButtonShowsThePlainColourWithoutABackgroundPicture) {
    ASSERT_FALSE(GetBackgroundImage());
    TColor custom = 0;
    ColorComboFill(box_, custom);
    auto* button = new IButton(form_.get());
    button->SetParent(form_.get());
    button->SetCaption("");
    button->SetBounds(200, 10, 100, 30);
    DPictureRef holder;
    // A button in the window background colour, as the default item shows it.
    auto* plain = new IButton(form_.get());
    plain->SetParent(form_.get());
    plain->SetCaption("");
    plain->SetBounds(200, 100, 100, 30);
    plain->SetBColor(ColorWindowBackground());
    const TColor plain_face = FaceOf(form_.get(), plain);
    struct Case {
        int index;
        TColor custom;
        TColor face;
    };
    const Case cases[] = {
        {1, 0, clRed},   {0, 0, plain_face}, {13, 0x00AA55, 0x00AA55}, {13, kChosenBlack, clBlack},
        {10, 0, clLime},
    };
    for (const Case& c : cases) {
        box_->SetItemIndex(c.index);
        ColorComboPreview(box_, button, c.custom, holder, true);
        EXPECT_EQ(c.face, FaceOf(form_.get(), button)) << c.index;
        EXPECT_FALSE(holder);
    }
}

TEST_F(ColorCombo, PreviewButtonShowsTheBackgroundPictureTintedTowardsTheColour) {
    // A scheme whose background picture is one grey.
    const fs::path picture = root_ / "grey.bmp";
    {
        TBitmap b;
        b.SetSize(8, 8);
        b.Canvas()->Brush()->SetColor(0x808080);
        b.Canvas()->FillRect(Rect(0, 0, 8, 8));
        b.SaveToFile(picture.string().c_str());
    }
    std::ofstream(root_ / "schemes.txt")
        << "*name Grey\ncolors 1\nbackground_image 1 " << picture.string()
        << "\nbackground_image_adjust 0 0 0 0 0 0 0 0 0 0 0 0 0 1 0 0 0 0\n";
    AppearanceInit((root_ / "schemes.txt").string().c_str(), (root_ / "none.txt").string().c_str());
    ASSERT_TRUE(GetBackgroundImage());
    TColor custom = 0;
    ColorComboFill(box_, custom);
    auto* button = new IButton(form_.get());
    button->SetParent(form_.get());
    button->SetCaption("");
    button->SetBounds(200, 10, 100, 30);
    DPictureRef holder;

    // The default item: the button picture itself.
    box_->SetItemIndex(0);
    ColorComboPreview(box_, button, custom, holder, false);
    EXPECT_TRUE(button->BackPicture == GetBackgroundImage());
    EXPECT_EQ(0x808080, FaceOf(form_.get(), button));

    // Blue without a cached tint: a tint of its own, kept by the holder.
    box_->SetItemIndex(4);
    ColorComboPreview(box_, button, custom, holder, false);
    ASSERT_TRUE(holder);
    EXPECT_TRUE(button->BackPicture == holder);
    const TColor blue_face = FaceOf(form_.get(), button);
    EXPECT_GT(GetBValue(blue_face), 0x80);
    EXPECT_LT(GetRValue(blue_face), 0x80);
    EXPECT_LT(GetGValue(blue_face), 0x80);

    // With make_cached the cached tint is shown and the holder lets its own go.
    ColorComboPreview(box_, button, custom, holder, true);
    EXPECT_FALSE(holder);
    EXPECT_TRUE(button->BackPicture == ColorSchemeAdjustedTowardsImageFind(clBlue));
    EXPECT_EQ(blue_face, FaceOf(form_.get(), button));

    // Back to the default item: the plain picture again.
    box_->SetItemIndex(0);
    ColorComboPreview(box_, button, custom, holder, false);
    EXPECT_EQ(0x808080, FaceOf(form_.get(), button));

    ColorSchemeSet(0);
    AppearanceInitialised = false;
}

// In a dark scheme the button's caption on the default item is the scheme's light window text,
// not the system's black on the dark ground; on a colour it is the one that reads there.
TEST_F(ColorCombo, PreviewButtonCaptionReadsOnADarkSchemesGround) {
    std::string colours = "colors";
    for (int i = 0; i < COLOR_SLOTS; ++i) {
        TColor c = kColorSlots[i].default_color;
        if (i == 0) c = static_cast<TColor>(RGB(16, 16, 24));
        if (i == 1) c = clBlack;
        if (i == 2 || i == 3) c = static_cast<TColor>(RGB(200, 255, 255));
        colours += " " + std::to_string(static_cast<int>(c));
    }
    std::ofstream(root_ / "dark.txt") << "*name Dark\n" << colours << "\n";
    AppearanceInit((root_ / "dark.txt").string().c_str(), (root_ / "none.txt").string().c_str());
    TColor custom = 0;
    ColorComboFill(box_, custom);
    auto* button = new IButton(form_.get());
    button->SetParent(form_.get());
    button->SetCaption("Choose Color ...");
    DPictureRef holder;
    box_->SetItemIndex(0);
    ColorComboPreview(box_, button, custom, holder, false);
    EXPECT_EQ(ColorToRGB(button->Font()->Color()), static_cast<TColor>(RGB(200, 255, 255)));
    EXPECT_GE(ColorContrast(button->Font()->Color(), ColorWindowBackground()), 3.0);
    box_->SetItemIndex(10); // lime: black reads on it
    ColorComboPreview(box_, button, custom, holder, false);
    EXPECT_EQ(ColorToRGB(button->Font()->Color()), clBlack);
    ColorSchemeSet(0);
    AppearanceInitialised = false;
}

} // namespace
