// The Upgrading and Appearance pages of the preferences window on a real X server: what they
// draw. With QM_SCREENSHOT_DIR set, the grabs are kept there as "preferences-upgrading.png" and
// "preferences-appearance.png" (docs/screenshots/ holds them).
#include "prefs/window/prefswindow.h"
#include "prefs/window/prefswindow_testing.h"

#include "appearance/colorschemes.h"
#include "controls/ibutton.h"
#include "controls/ipanel.h"
#include "platform/rtl/environ.h"
#include "platform/vcl/application.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/textmeasure.h"
#include "prefs/store/preferences.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

bool Dark(TColor c) {
    int v = static_cast<int>(c);
    return (v & 0xFF) < 90 && ((v >> 8) & 0xFF) < 90 && ((v >> 16) & 0xFF) < 90;
}

// The left and right edge (exclusive) of the dark pixels in a rectangle; (0, 0) for none.
std::pair<int, int> DarkExtent(TBitmap* grab, const TRect& r) {
    int left = r.Right, right = r.Left;
    for (int y = r.Top; y < r.Bottom; y++)
        for (int x = r.Left; x < r.Right; x++)
            if (Dark(grab->Canvas()->Pixel(x, y))) {
                left = std::min(left, x);
                right = std::max(right, x + 1);
            }
    return left < right ? std::make_pair(left, right) : std::make_pair(0, 0);
}

TRect InForm(TIForm& form, TControl* control) {
    TPoint origin = form.ClientOrigin();
    TPoint at = control->ClientOrigin();
    return TRect{at.x - origin.x, at.y - origin.y, at.x - origin.x + control->Width(),
                 at.y - origin.y + control->Height()};
}

class PrefsPagesX : public testing::Test {
  protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / "prefspages_xtest";
        fs::remove_all(root_);
        fs::create_directories(root_ / "user");
        fs::create_directories(root_ / "program");
        store_ = std::make_unique<TPreferences>(
            PrefsFolders{(root_ / "user").string().append("/").c_str(),
                         (root_ / "program").string().append("/").c_str()});
        store_->PrefsCreate();
        store_->SetOldValues();
    }
    void TearDown() override { fs::remove_all(root_); }
    std::unique_ptr<TBitmap> ShowPage(TPreferencesWindow& w, const char* page, const char* shot) {
        w.Show();
        w.MainTab()->SetActivePage(dynamic_cast<TTabSheet*>(w.FindComponent(page)));
        w.TreeTab()->TreeTabChange();
        for (int k = 0; k < 20; k++)
            Application->ProcessMessages();
        std::unique_ptr<TBitmap> grab(w.GetFormImage());
        if (grab)
            if (const char* dir = rtl_getenv("QM_SCREENSHOT_DIR"))
                grab->SaveToFile((std::string(dir) + "/" + shot + ".png").c_str());
        return grab;
    }
    fs::path root_;
    std::unique_ptr<TPreferences> store_;
};

// The offer of a newer release stands after its check box's caption, its own caption drawn
// whole inside the button; the beta button, with nothing to offer, draws nothing.
TEST_F(PrefsPagesX, UpgradingPageDrawsTheOfferAfterItsCheckBox) {
    store_->upgrade_latest_release = "999.1";
    TPreferencesWindow w(store_.get());
    std::unique_ptr<TBitmap> grab = ShowPage(w, "UpgradingTab", "preferences-upgrading");
    ASSERT_TRUE(grab);
    IButton* release = w.Upgrading()->ReleaseButton();
    auto* box = dynamic_cast<TControl*>(w.FindComponent("Cnotify_new_versions"));
    ASSERT_TRUE(release->Visible());
    ASSERT_FALSE(w.Upgrading()->BetaButton()->Visible());
    const TRect box_rect = InForm(w, box);
    const TRect button_rect = InForm(w, release);
    const auto box_text = DarkExtent(grab.get(), box_rect);
    const auto button_text =
        DarkExtent(grab.get(), TRect{button_rect.Left + 2, button_rect.Top + 3,
                                     button_rect.Right - 2, button_rect.Bottom - 3});
    ASSERT_GT(box_text.second, 0);
    ASSERT_GT(button_text.second, 0);
    EXPECT_LT(box_text.second, button_rect.Left); // the check box's text ends before the button
    const int measured = TextWidth(release, release->Font(), release->Caption());
    EXPECT_GE(button_text.second - button_text.first, measured - 4);
    EXPECT_LE(button_text.second - button_text.first, measured + 4);
    w.Hide();
}

// The colour scheme group draws its caption, the restore button its caption inside it, and
// the fixed-width font row is not drawn.
TEST_F(PrefsPagesX, AppearancePageDrawsTheSchemeGroupAndTheRestoreButton) {
    std::ofstream(root_ / "user" / "ColorSchemes.txt", std::ios::binary) << "";
    std::ofstream(root_ / "program" / "ColorSchemes.default", std::ios::binary)
        << "*name Meadow\ncolors 12639424\nname Slate\ncolors 8421504\n";
    AppearanceInit((root_ / "user" / "ColorSchemes.txt").string().c_str(),
                   (root_ / "program" / "ColorSchemes.default").string().c_str());
    TPreferencesWindow w(store_.get());
    std::unique_ptr<TBitmap> grab = ShowPage(w, "AppearanceTab", "preferences-appearance");
    ASSERT_TRUE(grab);
    auto* restore = dynamic_cast<TWinControl*>(w.FindComponent("ColorRestoreDefaultsButton"));
    auto* group = dynamic_cast<TControl*>(w.FindComponent("ColorBox"));
    auto* second = dynamic_cast<TControl*>(w.FindComponent("FontPanel2"));
    ASSERT_TRUE(restore && group && second);
    const TRect r = InForm(w, restore);
    const auto text =
        DarkExtent(grab.get(), TRect{r.Left + 2, r.Top + 3, r.Right - 2, r.Bottom - 3});
    ASSERT_GT(text.second, 0);
    const int measured = TextWidth(restore, restore->Font(), restore->Caption());
    EXPECT_GE(text.second - text.first, measured - 4);
    const TRect g = InForm(w, group);
    EXPECT_GT(DarkExtent(grab.get(), TRect{g.Left, g.Top, g.Right, g.Top + 14}).second, 0);
    EXPECT_FALSE(second->Visible());
    // The scheme box shows the applied scheme's name.
    auto* schemes = dynamic_cast<TComboBox*>(w.FindComponent("ColorCombo1"));
    EXPECT_STREQ("Meadow", schemes->Text().c_str());
    w.Hide();
    ColorSchemeSet(0);
}

} // namespace
