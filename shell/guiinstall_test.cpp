// The installer window: its two layouts, the destination it takes from each, Enter in an edit,
// the refusal of a destination that cannot be a folder, and the disk space lines.
#include "shell/guiinstall.h"

#include "platform/vcl/dialogs.h"
#include "shell/installcore.h"
#include "shell/installer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

TEST(GuiInstallWindow, AnExistingLocationLosesOneTrailingSeparator) {
    const std::pair<const char*, const char*> cases[] = {
        {"/opt/P/", "/opt/P"}, {"C:\\P\\", "C:\\P"}, {"C:", "C:"}, {"C:\\", "C:"}, {"ab", "ab"}};
    auto window = std::make_unique<TGuiInstall>(nullptr);
    for (auto [given, kept] : cases) {
        window->SetExistingLocation(given);
        EXPECT_EQ(window->ExistingLocation().str(), kept) << given;
    }
}

TEST(GuiInstallWindow, ThePlainLayoutInstallsToItsOneEdit) {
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

TEST(GuiInstallWindow, TheUpgradeLayoutOffersTheExistingAndANewFolder) {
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
    EXPECT_TRUE(window->InstallButton->Enabled());
    EXPECT_TRUE(window->CancelButton->Enabled());
    window->SetVisible(false);
}

} // namespace
