// The installer window: its two layouts, the destination it takes from each, Enter in an edit,
// the refusal of a destination that cannot be a folder, the disk space lines, and the window
// drawn in a dark scheme with its button pictures.
#include "shell/guiinstall.h"

#include "appearance/fonts.h"
#include "appearance/theme_testing.h"
#include "platform/vcl/application.h"
#include "platform/vcl/dialogs.h"
#include "shell/installcore.h"
#include "shell/installer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class GuiInstallWindow : public testing::Test {
  protected:
    // A form that outlives the windows lends the font, as the shell's first form does.
    void SetUp() override {
        FontsForget();
        FontFixForm(&first_);
    }
    void TearDown() override { FontsForget(); }
    TIForm first_{nullptr};
};

TEST_F(GuiInstallWindow, AnExistingLocationLosesOneTrailingSeparator) {
    const std::pair<const char*, const char*> cases[] = {
        {"/opt/P/", "/opt/P"}, {"C:\\P\\", "C:\\P"}, {"C:", "C:"}, {"C:\\", "C:"}, {"ab", "ab"}};
    auto window = std::make_unique<TGuiInstall>(nullptr);
    for (auto [given, kept] : cases) {
        window->SetExistingLocation(given);
        EXPECT_EQ(window->ExistingLocation().str(), kept) << given;
    }
}

TEST_F(GuiInstallWindow, ThePlainLayoutInstallsToItsOneEdit) {
    auto window = std::make_unique<TGuiInstall>(nullptr);
    window->LayOut();
    window->Show();
    EXPECT_FALSE(window->Radio1->Visible());
    EXPECT_FALSE(window->dest2->Visible());
    EXPECT_EQ(window->dest->Top(), 15);
    EXPECT_EQ(window->GetDestText(), InstallDefaultFolder());
    EXPECT_EQ(window->required->Caption().Pos("Disk Space Required: "), 1);
    EXPECT_EQ(window->required->Caption().Pos("Unknown"), 0) << window->required->Caption().str();
    EXPECT_EQ(window->available->Caption().Pos("Disk Space Available: "), 1);
    EXPECT_TRUE(window->InstallButton->Enabled());
    window->SetVisible(false);
}

TEST_F(GuiInstallWindow, TheUpgradeLayoutOffersTheExistingAndANewFolder) {
    auto window = std::make_unique<TGuiInstall>(nullptr);
    window->SetExistingLocation("/opt/Quillmate/");
    window->LayOut();
    window->Show();
    EXPECT_FALSE(window->dest->Visible());
    EXPECT_TRUE(window->Radio1->Checked());
    EXPECT_TRUE(window->dest1->Enabled());
    EXPECT_FALSE(window->dest2->Enabled());
    EXPECT_EQ(window->Radio1->Top(), 11);
    EXPECT_EQ(window->GetDestText().str(), "/opt/Quillmate");
    window->Radio2->SetChecked(true);
    EXPECT_FALSE(window->dest1->Enabled());
    EXPECT_TRUE(window->dest2->Enabled());
    EXPECT_EQ(window->GetDestText(), InstallDefaultFolder());

    // Enter in the new folder's edit installs there: a one-character folder is refused.
    std::vector<std::string> asked;
    qm::SetDialogScript([&](const qm::DialogRequest& request) {
        asked.push_back(request.title.str() + "|" + request.text.str());
        qm::DialogAnswer answer;
        answer.button = IDOK;
        return answer;
    });
    window->dest2->SetText("x");
    char enter = '\r';
    window->dest2->OnKeyPress(window->dest2, enter);
    qm::SetDialogScript(nullptr);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "Error|Invalid Installation Directory");
    // The failure shows in the exit code of the run the person ends now.
    EXPECT_EQ(1, InstallExitCode());
    EXPECT_TRUE(window->InstallButton->Enabled());
    EXPECT_TRUE(window->CancelButton->Enabled());
    window->SetVisible(false);
}

// Where a control lies in its form's client grab.
TRect PlaceIn(TControl* control, TCustomForm* form) {
    TPoint at = control->ClientOrigin();
    TPoint origin = form->ClientOrigin();
    int left = at.x - origin.x, top = at.y - origin.y;
    return TRect(left, top, left + control->Width(), top + control->Height());
}

TEST_F(GuiInstallWindow, TheWindowIsDrawnInTheSchemeWithItsButtonPictures) {
    using themetest::CountNear;
    themetest::DarkScheme scheme("install-theme");
    auto window = std::make_unique<TGuiInstall>(nullptr);
    window->InstallButton->ImageName = scheme.ButtonPicture("InstallThemeOK", 0xFF0000).c_str();
    window->CancelButton->ImageName = scheme.ButtonPicture("InstallThemeNo", 0x00FF00).c_str();
    // A translation pass, as a language or scheme change makes one, loads the pictures.
    window->DoLang(false);
    window->LayOut();
    window->Show();
    window->InstallButton->SetFocus();
    window->dest->SetFocus();
    Application->ProcessMessages();
    Application->ProcessMessages();
    std::unique_ptr<TBitmap> grab(window->GetFormImage());

    // The panels show the scheme's window colour (the welcome panel between its lines).
    TRect welcome = PlaceIn(window->Panel3, window.get());
    welcome.Top += 22;
    welcome.Bottom = welcome.Top + 8;
    for (TRect r :
         {welcome, PlaceIn(window->Panel1, window.get()), PlaceIn(window->Panel2, window.get())})
        EXPECT_GT(CountNear(grab.get(), r, themetest::kBack, 6), r.Width() * r.Height() / 2)
            << r.Left << "," << r.Top;
    // The destination is a text area: its colours and its text in the scheme's text colour.
    TRect edit = PlaceIn(window->dest, window.get());
    EXPECT_GT(CountNear(grab.get(), edit, themetest::kArea, 6), edit.Width() * edit.Height() / 2);
    EXPECT_GT(CountNear(grab.get(), edit, themetest::kAreaText, 60), 20);
    struct Case {
        TButton* button;
        TColor picture;
    };
    for (const Case& c : {Case{window->InstallButton, clRed}, Case{window->CancelButton, clLime}}) {
        SCOPED_TRACE(c.button->Caption().c_str());
        TRect r = PlaceIn(c.button, window.get());
        EXPECT_EQ(CountNear(grab.get(), r, c.picture, 0), 144); // the whole 12 by 12 picture
        EXPECT_GT(CountNear(grab.get(), r, themetest::kBack, 6), 200);
        int picture_right = -1, text_left = 10000, text_right = -1;
        for (int y = r.Top; y < r.Bottom; y++)
            for (int x = r.Left; x < r.Right; x++) {
                TColor shown = grab->Canvas()->Pixel(x, y);
                if (shown == c.picture) picture_right = std::max(picture_right, x);
                if (themetest::Near(shown, themetest::kText, 60)) {
                    text_left = std::min(text_left, x);
                    text_right = std::max(text_right, x);
                }
            }
        EXPECT_LT(picture_right, text_left) << "the caption clears the picture";
        EXPECT_LT(text_right, r.Right - 2) << "the caption ends inside the face";
    }
    window->SetVisible(false);
}

} // namespace
