// The confirmation window with a three-line message, and a form of the themed controls, in the
// default scheme, a dark scheme and a scheme with a background picture, as a person sees them
// on a real X server (run under xvfb-run). Each is saved as a screenshot ("confirm-<scheme>.png",
// "form-<scheme>.png" in the folder QM_SCREENSHOT_DIR names, else in the build folder's
// "screenshots" folder), and the grab is read: every line of the message on a band of its own
// in the scheme's window text colour, the message as high as the lines of the font it is drawn
// in, and the text of every control class in the colour the scheme gives it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "appearance/applyappearance.h"
#include "appearance/colorschemes.h"
#include "appearance/fonts.h"
#include "appearance/langhooks.h"
#include "appearance/pictures.h"
#include "controls/ibutton.h"
#include "controls/icheckbox.h"
#include "controls/icombobox.h"
#include "controls/iedit.h"
#include "controls/iform.h"
#include "controls/ilistbox.h"
#include "controls/ilistview.h"
#include "controls/ipanel.h"
#include "controls/zrichedit.h"
#include "lang/appearancehooks.h"
#include "lang/guiconfirm.h"
#include "platform/vcl/application.h"
#include "platform/vcl/hints.h"
#include "platform/win/process.h"

namespace {

constexpr TColor kDarkBack = static_cast<TColor>(RGB(16, 16, 24));
constexpr TColor kDarkArea = static_cast<TColor>(RGB(0, 0, 0));
constexpr TColor kDarkText = static_cast<TColor>(RGB(0, 255, 0));
constexpr TColor kDarkAreaText = static_cast<TColor>(RGB(120, 255, 255));
constexpr TColor kPictureText = static_cast<TColor>(RGB(120, 0, 40));
constexpr TColor kPictureAreaText = static_cast<TColor>(RGB(0, 40, 140));

std::string Temp(const std::string& name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/" + name;
}

std::filesystem::path ShotFolder() {
    if (const char* dir = std::getenv("QM_SCREENSHOT_DIR")) return dir;
    const char* bin = std::getenv("QM_TEST_BIN_DIR");
    return std::filesystem::path(bin ? bin : ".") / "screenshots";
}

struct Scheme {
    const char* name;
    // Slots 0 to 3 (window background, text area background, window text, text area text);
    // clNone keeps the slot's default.
    TColor back, area, text, area_text;
    bool picture;
};

const Scheme kSchemes[] = {
    {"default", clNone, clNone, clNone, clNone, false},
    {"dark", kDarkBack, kDarkArea, kDarkText, kDarkAreaText, false},
    {"picture", static_cast<TColor>(RGB(236, 226, 200)), static_cast<TColor>(RGB(252, 248, 236)),
     kPictureText, kPictureAreaText, true},
};

// The scheme applied from a file for the object's lifetime, the translation layer's windows
// wired to the appearance.
class Applied {
  public:
    explicit Applied(const Scheme& s) {
        std::string prefix = std::string("schemescreens-") + s.name;
        std::string colours = "colors";
        const TColor own[] = {s.back, s.area, s.text, s.area_text};
        for (int i = 0; i < COLOR_SLOTS; ++i) {
            TColor c = i < 4 && own[i] != clNone ? own[i] : kColorSlots[i].default_color;
            colours += " " + std::to_string(static_cast<int>(c));
        }
        // The default scheme is the list's own first one, applied when no scheme is starred.
        std::string text = s.back == clNone
                               ? std::string()
                               : std::string("*name ") + s.name + "\n" + colours + "\n";
        if (s.picture) {
            // Soft stripes, tiled over every window.
            picture_ = Temp(prefix + ".bmp");
            TBitmap stripes;
            stripes.SetSize(64, 64);
            for (int y = 0; y < 64; y++) {
                stripes.Canvas()->Brush()->SetColor(y % 16 < 8
                                                        ? static_cast<TColor>(RGB(236, 226, 200))
                                                        : static_cast<TColor>(RGB(196, 222, 236)));
                stripes.Canvas()->FillRect(TRect(0, y, 64, y + 1));
            }
            stripes.SaveToFile(picture_.c_str());
            text += "background_image 1 " + picture_ + "\n";
            text += "background_image_adjust 0 0 0 0 0 0 0 0 0 0 0 0 0 1 0 0 0 0\n";
        }
        user_ = Temp(prefix + "-user.txt");
        defaults_ = Temp(prefix + "-default.txt");
        std::ofstream(user_, std::ios::binary) << "";
        std::ofstream(defaults_, std::ios::binary) << text;
        FontsForget();
        AppearanceInit(user_.c_str(), defaults_.c_str());
        AppearanceInstallLangHooks();
    }
    ~Applied() {
        LangAppearance() = LangAppearanceHooks();
        FontsForget();
        SetHintColor(clInfoBk);
        FreePictureCache();
        std::remove(user_.c_str());
        std::remove(defaults_.c_str());
        if (!picture_.empty()) std::remove(picture_.c_str());
    }
    Applied(const Applied&) = delete;
    Applied& operator=(const Applied&) = delete;

  private:
    std::string user_, defaults_, picture_;
};

void Settle() {
    for (int i = 0; i < 20; i++) {
        Application->ProcessMessages();
        Sleep(10);
    }
}

std::unique_ptr<TBitmap> GrabAndSave(TCustomForm* form, const std::string& file) {
    Settle();
    std::unique_ptr<TBitmap> grab(form->GetFormImage());
    std::filesystem::create_directories(ShotFolder());
    grab->SaveToFile((ShotFolder() / file).string().c_str());
    return grab;
}

bool Near(TColor shown, TColor colour, int tolerance) {
    auto a = static_cast<unsigned>(ColorToRGB(shown)),
         b = static_cast<unsigned>(ColorToRGB(colour));
    return std::abs(int(GetRValue(a)) - int(GetRValue(b))) <= tolerance &&
           std::abs(int(GetGValue(a)) - int(GetGValue(b))) <= tolerance &&
           std::abs(int(GetBValue(a)) - int(GetBValue(b))) <= tolerance;
}

TRect PlaceIn(TControl* control, TCustomForm* form) {
    TPoint at = control->ClientOrigin();
    TPoint origin = form->ClientOrigin();
    const int left = at.x - origin.x, top = at.y - origin.y;
    return TRect(left, top, left + control->Width(), top + control->Height());
}

int CountNear(TBitmap* grab, const TRect& r, TColor colour, int tolerance = 50) {
    int n = 0;
    for (int y = std::max(0, r.Top); y < std::min(grab->Height(), r.Bottom); y++)
        for (int x = std::max(0, r.Left); x < std::min(grab->Width(), r.Right); x++)
            if (Near(grab->Canvas()->Pixel(x, y), colour, tolerance)) n++;
    return n;
}

// The runs of rows of the rectangle that hold pixels of the colour: the drawn lines.
std::vector<std::pair<int, int>> Bands(TBitmap* grab, const TRect& r, TColor colour) {
    std::vector<std::pair<int, int>> bands;
    bool in = false;
    for (int y = r.Top; y < r.Bottom; y++) {
        bool row = CountNear(grab, TRect(r.Left, y, r.Right, y + 1), colour, 90) > 0;
        if (row && !in) bands.push_back({y, y});
        if (row) bands.back().second = y;
        in = row;
    }
    return bands;
}

void PrintTo(const Scheme& s, std::ostream* out) {
    *out << s.name;
}

class SchemeScreens : public testing::TestWithParam<Scheme> {
  protected:
    void SetUp() override { Application->Initialize(); }
};

TEST_P(SchemeScreens, TheConfirmationWindowShowsEveryLineInTheSchemesTextColour) {
    const Scheme& s = GetParam();
    Applied applied(s);
    ConfirmFree();
    ConfirmCreationCheck();
    ConfirmParameters p;
    ConfirmParametersClear(p);
    p.Title = "Restore the color schemes";
    p.Lines.Add("Restore all the default color schemes?");
    p.Lines.Add("You will lose any schemes you have created");
    p.Lines.Add("in /home/someone/.config/quillmate/schemes.txt");
    p.FirstCaption = "Cancel";
    p.SecondCaption = "Restore";
    bool again = true;
    p.Check1Value = &again;
    p.Check1Text = "Ask me again";
    ASSERT_TRUE(FormatConfirmWindow(Confirm, nullptr, p));
    Confirm->Show();
    auto grab = GrabAndSave(Confirm, std::string("confirm-") + s.name + ".png");

    // The message is as high as three lines of the font it is drawn in, by the appearance's
    // rule, and each line is drawn on a band of its own in the scheme's window text colour,
    // inside the message.
    EXPECT_EQ(Confirm->message->Height(), FontItemHeight(Confirm->message->Font()) * 3 + 10);
    const TColor text = ColorWindowText();
    const TRect message = PlaceIn(Confirm->message, Confirm);
    auto bands = Bands(grab.get(), message, text);
    ASSERT_EQ(bands.size(), 3u);
    EXPECT_GT(bands.front().first, message.Top);
    EXPECT_LT(bands.back().second, message.Bottom - 1);
    for (const auto& band : bands)
        EXPECT_GT(CountNear(grab.get(),
                            TRect(message.Left, band.first, message.Right, band.second + 1), text),
                  40);
    // The check box caption, too, is in the scheme's text colour.
    EXPECT_GT(CountNear(grab.get(), PlaceIn(Confirm->Checkbox1, Confirm), text), 15);
    Confirm->Hide();
    ConfirmFree();
}

// The program's own button pictures (pictures/, beside the program) as a question shows them
// in a scheme where the buttons draw themselves (in the standard scheme the class library
// draws them plainly, without pictures): the picture its caption asks for left of
// each caption, in its own colours (a green tick for Yes, a red cross for Cancel, a grey bin
// with a red lid for Delete), the caption drawn beside it in the scheme's text colour. Saved
// as "confirm-buttons-<scheme>.png".
TEST_P(SchemeScreens, AQuestionsButtonsShowTheProgramsPicturesBesideTheirCaptions) {
    const Scheme& s = GetParam();
    Applied applied(s);
    ConfirmFree();
    ConfirmCreationCheck();
    ConfirmParameters p;
    ConfirmParametersClear(p);
    p.Title = "Delete the event";
    p.Lines.Add("Delete the event \"Board meeting\" from your calendar?");
    p.FirstCaption = "Cancel";
    p.SecondCaption = "Yes";
    p.ThirdCaption = "Delete";
    ASSERT_TRUE(FormatConfirmWindow(Confirm, nullptr, p));
    Confirm->Show();
    auto grab = GrabAndSave(Confirm, std::string("confirm-buttons-") + s.name + ".png");
    const TColor green = static_cast<TColor>(RGB(0x1E, 0x8E, 0x3E));
    const TColor red = static_cast<TColor>(RGB(0xC6, 0x28, 0x28));
    const TColor grey = static_cast<TColor>(RGB(0x4A, 0x4F, 0x55));
    if (s.back == clNone) {
        // The standard scheme's buttons are the class library's plain ones, without pictures.
        for (IButton* b : {Confirm->FirstButton, Confirm->SecondButton, Confirm->ThirdButton}) {
            EXPECT_EQ(CountNear(grab.get(), PlaceIn(b, Confirm), green, 40), 0);
            EXPECT_EQ(CountNear(grab.get(), PlaceIn(b, Confirm), red, 40), 0);
        }
        Confirm->Hide();
        ConfirmFree();
        return;
    }
    struct Seen {
        IButton* button;
        const char* picture;
        TColor colour;
        TColor absent;
    } seen[] = {{Confirm->FirstButton, "CancelButton", red, green},
                {Confirm->SecondButton, "OKButton", green, red},
                {Confirm->ThirdButton, "DeleteButton", grey, green}};
    for (const Seen& b : seen) {
        SCOPED_TRACE(b.picture);
        EXPECT_EQ(b.button->ImageName, AnsiString(b.picture));
        ASSERT_TRUE(HasPicture(b.button->ImagePicture.Get())) << "drawn beside the program";
        // The picture's place: the button's left part, before its caption.
        const TRect button = PlaceIn(b.button, Confirm);
        const TRect picture(button.Left, button.Top, button.Left + 4 + 16 + 2, button.Bottom);
        EXPECT_GE(CountNear(grab.get(), picture, b.colour, 40), 8);
        EXPECT_EQ(CountNear(grab.get(), picture, b.absent, 40), 0);
        const TRect caption(picture.Right + 2, button.Top, button.Right, button.Bottom);
        EXPECT_EQ(CountNear(grab.get(), caption, b.colour, 20), 0)
            << "the caption's room holds no picture";
        EXPECT_GE(CountNear(grab.get(), caption, ColorWindowText(), 60), 10)
            << "the caption is drawn beside the picture";
    }
    EXPECT_GE(CountNear(grab.get(), PlaceIn(Confirm->ThirdButton, Confirm), red, 40), 4)
        << "the bin's red lid";
    Confirm->Hide();
    ConfirmFree();
}

TEST_P(SchemeScreens, EveryControlOfAFormShowsItsTextInTheSchemesColour) {
    const Scheme& s = GetParam();
    Applied applied(s);
    TIForm form(nullptr);
    form.SetCaption(AnsiString("Controls in the ") + s.name + " scheme");
    form.SetBounds(40, 40, 520, 330);
    auto place = [&](TControl* c, int left, int top, int width, int height) {
        c->SetParent(&form);
        c->SetBounds(left, top, width, height);
        return c;
    };
    auto* label = new ILabel(&form);
    place(label, 12, 10, 240, 16);
    label->SetAutoSize(false);
    label->SetCaption("A label over the window");
    auto* check = new ICheckBox(&form);
    place(check, 12, 34, 240, 20);
    check->SetCaption("Check box caption");
    check->SetChecked(true);
    auto* radio = new IRadioButton(&form);
    place(radio, 12, 58, 240, 20);
    radio->SetCaption("Radio button caption");
    auto* combo = new IComboBox(&form);
    place(combo, 12, 84, 240, 24);
    combo->Items()->Add("Combo box item");
    combo->SetItemIndex(0);
    auto* edit = new IEdit(&form);
    place(edit, 12, 116, 240, 24);
    edit->SetText("Edit text");
    auto* memo = new IMemo(&form);
    place(memo, 12, 148, 240, 60);
    memo->SetText("Memo line one\r\nMemo line two");
    auto* list = new IListView(&form);
    place(list, 264, 10, 240, 130);
    list->Columns()->Add()->SetCaption("Name");
    list->Columns()->Items(0)->SetWidth(200);
    list->Items()->Add()->SetCaption("First list row");
    list->Items()->Add()->SetCaption("Second list row");
    auto* box = new IListBox(&form);
    place(box, 264, 148, 240, 60);
    box->Items()->Add("List box item");
    box->Items()->Add("Another item");
    ApplyAppearance(&form);
    form.Show();
    auto grab = GrabAndSave(&form, std::string("form-") + s.name + ".png");

    // Each control's text is in the colour the scheme gave its font, which is one of the
    // scheme's text colours (never the class library's black or white of a dark scheme).
    struct Case {
        const char* name;
        TControl* control;
    };
    const Case cases[] = {
        {"label", label}, {"check box", check}, {"radio button", radio}, {"combo box", combo},
        {"edit", edit},   {"memo", memo},       {"list view", list},     {"list box", box},
    };
    const TColor window = static_cast<TColor>(ColorToRGB(ColorWindowText()));
    const TColor area = static_cast<TColor>(ColorToRGB(ColorTextAreaText()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TColor font = static_cast<TColor>(ColorToRGB(c.control->Font()->Color()));
        EXPECT_TRUE(font == window || font == area) << std::hex << font;
        EXPECT_GT(CountNear(grab.get(), PlaceIn(c.control, &form), font), 20);
    }
    // The controls that stand on the window show its colour behind their text.
    const TColor back = static_cast<TColor>(ColorToRGB(ColorWindowBackground()));
    if (!s.picture)
        for (TControl* c : {static_cast<TControl*>(label), static_cast<TControl*>(check),
                            static_cast<TControl*>(radio)}) {
            const TRect r = PlaceIn(c, &form);
            EXPECT_GT(CountNear(grab.get(), r, back, 6), r.Width() * r.Height() / 2);
        }
}

INSTANTIATE_TEST_SUITE_P(Schemes, SchemeScreens, testing::ValuesIn(kSchemes),
                         [](const testing::TestParamInfo<Scheme>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
