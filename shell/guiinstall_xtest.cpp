// The installer window on a real X server in a dark colour scheme, as the user sees it when
// the installer starts: the scheme's colours on its panels and edits, and its buttons drawn
// with their pictures beside their captions. The grab is kept as a screenshot
// ("screenshots/installer-dark.png" under QM_TEST_BIN_DIR).
#include "shell/guiinstall.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "appearance/fonts.h"
#include "appearance/theme_testing.h"
#include "controls/textfit_testing.h"
#include "platform/vcl/application.h"
#include "platform/vcl/application_testing.h"

namespace {

using qm::vcl::test::RunLoopFor;
using themetest::CountNear;

TRect PlaceIn(TControl* control, TCustomForm* form) {
    TPoint at = control->ClientOrigin();
    TPoint origin = form->ClientOrigin();
    int left = at.x - origin.x, top = at.y - origin.y;
    return TRect(left, top, left + control->Width(), top + control->Height());
}

TEST(GuiInstallOnScreen, TheDarkSchemeAndTheButtonPicturesShow) {
    themetest::DarkScheme scheme("install-screen");
    // A form that outlives the window lends the font, as the shell's first form does.
    TIForm first(nullptr);
    FontFixForm(&first);
    {
        auto window = std::make_unique<TGuiInstall>(nullptr);
        window->InstallButton->ImageName =
            scheme.ButtonPicture("InstallScreenOK", 0x30D040, 14, 14).c_str();
        window->CancelButton->ImageName =
            scheme.ButtonPicture("InstallScreenNo", 0xE04030, 14, 14).c_str();
        window->DoLang(false);
        window->LayOut();
        window->Show();
        window->dest->SetFocus();
        RunLoopFor(400);
        // Every text whole and readable in the dark scheme (the shared text-fit and contrast
        // check).
        EXPECT_EQ("", text_fit_testing::TextFitFaults(window.get()));
        std::unique_ptr<TBitmap> grab(window->GetFormImage());

        TRect panel = PlaceIn(window->Panel1, window.get());
        EXPECT_GT(CountNear(grab.get(), panel, themetest::kBack, 6),
                  panel.Width() * panel.Height() / 2);
        TRect edit = PlaceIn(window->dest, window.get());
        EXPECT_GT(CountNear(grab.get(), edit, themetest::kArea, 6), edit.Width() * 10);
        for (auto [button, colour] :
             {std::pair<TButton*, TColor>{window->InstallButton, RGB(0x30, 0xD0, 0x40)},
              std::pair<TButton*, TColor>{window->CancelButton, RGB(0xE0, 0x40, 0x30)}}) {
            TRect r = PlaceIn(button, window.get());
            EXPECT_EQ(CountNear(grab.get(), r, colour, 0), 14 * 14) << button->Name.c_str();
            EXPECT_GT(CountNear(grab.get(), r, themetest::kText, 60), 10) << button->Name.c_str();
        }

        const char* bin = std::getenv("QM_TEST_BIN_DIR");
        std::filesystem::path dir = std::filesystem::path(bin ? bin : ".") / "screenshots";
        std::filesystem::create_directories(dir);
        grab->SaveToFile((dir / "installer-dark.png").string().c_str());
        window->SetVisible(false);
    }
    FontsForget();
}

} // namespace
