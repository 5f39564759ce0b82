// The shared files window's links and list buttons on a real X server (run under xvfb-run), in
// the default scheme and in a dark one that keeps the default dark blue links (as a scheme made
// from the defaults with a black ground does), read from a grab of the shown window: each link
// is drawn in a colour that reads at 3:1 at least on the ground the grab shows behind it, and
// the Back, Forward and Up buttons, disabled in the top folder, are drawn greyed: no pixel of
// their captions is in the ink of the enabled "New folder" beside them, though their captions
// are drawn.
#include "sharing/putfile_testing.h"

#include "appearance/colorschemes.h"
#include "appearance/fonts.h"
#include "appearance/langhooks.h"
#include "appearance/pictures.h"
#include "controls/textfit_testing.h"
#include "lang/appearancehooks.h"
#include "platform/rtl/environ.h"
#include "platform/vcl/application_testing.h"
#include "platform/vcl/hints.h"
#include "platform/vcl/screengrab.h"
#include "platform/win/process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>

namespace {

using qm::vcl::test::LoopUntil;

struct SchemeCase {
    const char* name;
    bool dark;
};

// A scheme applied from a file for the object's lifetime: the slots' defaults, with a near
// black ground, black text areas and light texts when dark.
class SchemeFile {
  public:
    explicit SchemeFile(const SchemeCase& s) {
        const std::string prefix =
            std::string(rtl_getenv("TMPDIR") ? rtl_getenv("TMPDIR") : "/tmp") + "/putfilescheme-" +
            s.name + "-" + std::to_string(GetCurrentProcessId());
        std::string text;
        if (s.dark) {
            std::string colours = "colors";
            for (int i = 0; i < COLOR_SLOTS; ++i) {
                TColor c = kColorSlots[i].default_color;
                if (i == 0) c = static_cast<TColor>(RGB(16, 16, 24));
                if (i == 1) c = static_cast<TColor>(RGB(0, 0, 0));
                if (i == 2 || i == 3) c = static_cast<TColor>(RGB(200, 255, 255));
                colours += " " + std::to_string(static_cast<int>(c));
            }
            text = "*name Dark\n" + colours + "\n";
        }
        user_ = prefix + "-user.txt";
        defaults_ = prefix + "-default.txt";
        std::ofstream(user_, std::ios::binary) << "";
        std::ofstream(defaults_, std::ios::binary) << text;
        FontsForget();
        PreviewingColors = false;
        EditedSchemeIndex = -1;
        AppearanceInit(user_.c_str(), defaults_.c_str());
        AppearanceInstallLangHooks();
    }
    ~SchemeFile() {
        LangAppearance() = LangAppearanceHooks();
        FontsForget();
        SetHintColor(clInfoBk);
        FreePictureCache();
        std::remove(user_.c_str());
        std::remove(defaults_.c_str());
    }
    SchemeFile(const SchemeFile&) = delete;
    SchemeFile& operator=(const SchemeFile&) = delete;

  private:
    std::string user_, defaults_;
};

bool Near(TColor a, TColor b, int tolerance) {
    return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance &&
           std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
           std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

TRect OnScreen(TControl* control) {
    const TPoint origin = control->ClientToScreen(TPoint{0, 0});
    return TRect(origin.x, origin.y, origin.x + control->Width(), origin.y + control->Height());
}

// What a grab of a control shows: its most common colour (the ground), the pixels near a
// colour, and the pixels plainly apart from the ground (what is drawn on it).
struct Seen {
    std::unique_ptr<TBitmap> grab;
    TColor ground = clNone;
    explicit Seen(TControl* control, int inset = 0) {
        TRect r = OnScreen(control);
        grab =
            GrabScreenRect(TRect(r.Left + inset, r.Top + inset, r.Right - inset, r.Bottom - inset));
        std::map<unsigned, int> counts;
        int best = 0;
        for (int y = 0; grab && y < grab->Height(); ++y)
            for (int x = 0; x < grab->Width(); ++x) {
                const TColor c = grab->Canvas()->Pixel(x, y);
                if (++counts[static_cast<unsigned>(c)] > best) best = counts[c], ground = c;
            }
    }
    int CountNear(TColor colour, int tolerance) const {
        int n = 0;
        for (int y = 0; grab && y < grab->Height(); ++y)
            for (int x = 0; x < grab->Width(); ++x)
                n += Near(grab->Canvas()->Pixel(x, y), colour, tolerance);
        return n;
    }
    int Drawn() const {
        int n = 0;
        for (int y = 0; grab && y < grab->Height(); ++y)
            for (int x = 0; x < grab->Width(); ++x)
                n += !Near(grab->Canvas()->Pixel(x, y), ground, 16);
        return n;
    }
};

class PutFileSchemeOnX : public PutFileTest, public testing::WithParamInterface<SchemeCase> {};

TEST_P(PutFileSchemeOnX, LinksReadOnTheirGroundAndDisabledButtonsAreDrawnGreyed) {
    if (!rtl_getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (xvfb-run)";
    SchemeFile scheme(GetParam());
    TPutFile* w = Window();
    ASSERT_NE(w, nullptr);
    w->Show();
    ASSERT_FALSE(w->BackButton->Enabled());
    ASSERT_FALSE(w->ForwardButton->Enabled());
    ASSERT_FALSE(w->UpButton->Enabled()) << "the top folder has no folder above it";
    ASSERT_TRUE(w->NewFolderButton->Enabled());

    // The links: drawn in their font's colour, which reads on the ground behind them.
    for (ILabel* link : {w->WebLocation, w->LocalLocation}) {
        SCOPED_TRACE(link->Caption().c_str());
        const TColor ink = ColorToRGB(link->Font()->Color());
        std::unique_ptr<Seen> seen;
        EXPECT_TRUE(LoopUntil([&] {
            seen = std::make_unique<Seen>(link);
            return seen->CountNear(ink, 40) >= 20;
        })) << "the link is drawn in its colour";
        EXPECT_GE(text_fit_testing::ContrastRatio(ink, seen->ground), 3.0)
            << std::hex << "link 0x" << static_cast<unsigned>(ink) << " on 0x"
            << static_cast<unsigned>(seen->ground);
    }

    // The buttons: the enabled one's caption is drawn in its ink; the disabled ones' captions
    // are drawn, none of it in that ink.
    const TColor ink =
        ColorToRGB(GetParam().dark ? w->NewFolderButton->Font()->Color() : clBtnText);
    std::unique_ptr<Seen> enabled;
    EXPECT_TRUE(LoopUntil([&] {
        enabled = std::make_unique<Seen>(w->NewFolderButton, 3);
        return enabled->CountNear(ink, 60) >= 20;
    })) << "\"New folder\" is drawn in the button ink";
    for (IButton* button : {w->BackButton, w->ForwardButton, w->UpButton}) {
        SCOPED_TRACE(button->Caption().c_str());
        Seen disabled(button, 3);
        EXPECT_GE(disabled.Drawn(), 20) << "the caption is drawn";
        EXPECT_EQ(disabled.CountNear(ink, 60), 0) << "drawn as an enabled caption";
    }
    w->Hide();
}

INSTANTIATE_TEST_SUITE_P(Schemes, PutFileSchemeOnX,
                         testing::Values(SchemeCase{"default", false}, SchemeCase{"dark", true}),
                         [](const testing::TestParamInfo<SchemeCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
