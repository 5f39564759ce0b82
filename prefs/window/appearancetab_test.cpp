// The Appearance page: its picture controls handed over as one record, the restore of the
// default colour schemes asked first and written only by an apply, and the chosen font taken
// over when the window is applied.
#include "prefs/window/appearancetab.h"

#include "appearance/colorschemes.h"
#include "appearance/fonts.h"
#include "controls/zrichedit.h"
#include "lang/confirm_testing.h"
#include "lang/confirmshortcuts.h"
#include "lang/guiconfirm.h"
#include "platform/vcl/application.h"
#include "platform/vcl/dialogs.h"
#include "prefs/store/preferences.h"
#include "prefs/window/prefswindow.h"
#include "prefs/window/prefswindow_testing.h"
#include "shell/windowregistry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Binary mode keeps the "\r\n" line ends as they are on disk. A file that cannot be opened gives
// an empty string rather than an error, so a check that some text is absent needs a second check
// that other text is present.
std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// Each test gets its own folders, store and window, but the colour schemes and the current font
// belong to the whole process, so TearDown has to put them back.
class AppearanceTabTest : public testing::Test {
  protected:
    void SetUp() override {
        Application->Initialize();
        QuillmateSetKeepRunning(true);
        ConfirmInstall();
        qm::SetDialogScript([](const qm::DialogRequest&) { return qm::DialogAnswer(); });
        // The test's name is part of the folder, so two tests of this fixture never share scheme
        // files.
        root_ = fs::path(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") /
                ("appearancetab_" +
                 std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears what a run that ended before its TearDown may have left behind.
        fs::remove_all(root_);
        fs::create_directories(root_ / "user");
        fs::create_directories(root_ / "program");
        // The user's file and the program's file hold differently named schemes, so a name in the
        // list tells which file it came from. Each unnamed stream closes at the end of its
        // statement, so both files are complete before AppearanceInit gets their paths.
        std::ofstream(root_ / "user" / "ColorSchemes.txt", std::ios::binary)
            << "*name Mine\r\ncolors 255\r\n";
        std::ofstream(root_ / "program" / "ColorSchemes.default", std::ios::binary)
            << "name Shipped\ncolors 65280\n";
        AppearanceInit((root_ / "user" / "ColorSchemes.txt").string().c_str(),
                       (root_ / "program" / "ColorSchemes.default").string().c_str());
        store_ = std::make_unique<TPreferences>(
            PrefsFolders{(root_ / "user").string().append("/").c_str(),
                         (root_ / "program").string().append("/").c_str()});
        store_->PrefsCreate();
        store_->SetOldValues();
        window_ = std::make_unique<TPreferencesWindow>(store_.get());
    }
    void TearDown() override {
        // The window goes first, since its Appearance page keeps a plain pointer to the store.
        window_.reset();
        qm::SetDialogScript(nullptr);
        ColorSchemeSet(0);
        SetCurrentFontName("");
        SetCurrentFontSize(0);
        // Takes in the font just reset. The result, on which FontsChangeStuff would translate the
        // windows again, is not needed with the window gone.
        FontChangeCheck();
        fs::remove_all(root_);
    }
    // Gives null both for an unknown name and for a control of another type.
    template <class T> T* Find(const char* name) {
        return dynamic_cast<T*>(window_->FindComponent(name));
    }
    // Reads the names from the drop-down list itself, so the tests compare what the page shows and
    // not the scheme data behind it.
    std::vector<std::string> Schemes() {
        std::vector<std::string> names;
        auto* box = Find<TComboBox>("ColorCombo1");
        for (int i = 0; i < box->Items()->Count(); i++)
            names.push_back(box->Items()->Get(i).c_str());
        return names;
    }
    // Clicks the restore button and answers its question with the button; gives the question.
    std::string RestoreAnswering(bool ok) {
        std::string asked;
        // The step has to be set up before the click below, because the click returns only once
        // the question has been answered.
        qm::lang::test::ModalSteps steps({[&] {
            asked = Confirm->message->Text().c_str();
            asked += "|" + std::string(Confirm->FirstButton->Caption().c_str()) + "|" +
                     Confirm->SecondButton->Caption().c_str();
            (ok ? Confirm->FirstButton : Confirm->SecondButton)->Click();
        }});
        Find<TButton>("ColorRestoreDefaultsButton")->Click();
        // Fails when the question never came up, which an empty text alone would not explain.
        EXPECT_TRUE(steps.Done());
        // Line breaks in the question become single spaces, so a phrase is found even where the
        // text was wrapped inside it.
        for (size_t at; (at = asked.find("\r\n")) != std::string::npos;)
            asked.replace(at, 2, " ");
        return asked;
    }

    // Members are destroyed in reverse order, so the window goes before the store even without the
    // reset in TearDown.
    fs::path root_;
    std::unique_ptr<TPreferences> store_;
    std::unique_ptr<TPreferencesWindow> window_;
};

TEST_F(AppearanceTabTest, ThePictureControlsAreHandedOverAsOneRecord) {
    // No fill is needed here: the page's constructor already makes the controls that the record
    // looks up by name.
    const BackgroundImageControlsType c = window_->Appearance()->GetBackgroundImageControls();
    const std::vector<std::pair<TControl*, const char*>> fields = {
        {c.BackgroundImageCheckbox, "BackgroundImageCheckbox"},
        {c.BackgroundImageFileName, "BackgroundImageFileName"},
        {c.BackgroundImageBrowse, "BackgroundImageBrowse"},
        {c.adjust.check, "ImageAdjustCheckbox"},
        {c.adjust.red, "a_red"},
        {c.adjust.green, "a_green"},
        {c.adjust.blue, "a_blue"},
        {c.button.check, "ButtonImageCheckbox"},
        {c.button.red, "bi_red"},
        {c.button.green, "bi_green"},
        {c.button.blue, "bi_blue"},
        {c.text.check, "TextAdjustCheckbox"},
        {c.text.red, "t_red"},
        {c.text.green, "t_green"},
        {c.text.blue, "t_blue"},
        {c.ApplyTextImage, "ApplyTextImage"},
        {c.TileCheckbox, "TileCheckbox"},
    };
    for (const auto& [control, name] : fields) {
        ASSERT_NE(nullptr, control) << name;
        // Comparing names catches two fields of the same type being swapped, such as a_red handed
        // over as green, which a null check would miss.
        EXPECT_STREQ(name, control->Name.c_str());
    }
    // The page has no highlight controls, so these keep the null that clearing the record gave
    // them.
    EXPECT_EQ(nullptr, c.highlight.check);
    EXPECT_EQ(nullptr, c.highlight.red);
    EXPECT_EQ(nullptr, c.highlight.green);
    EXPECT_EQ(nullptr, c.highlight.blue);
    BackgroundImageControlsType cleared = c;
    BackgroundImageControlsTypeClear(cleared);
    EXPECT_EQ(nullptr, cleared.BackgroundImageCheckbox);
    EXPECT_EQ(nullptr, cleared.text.blue);
    EXPECT_EQ(nullptr, cleared.TileCheckbox);
}

TEST_F(AppearanceTabTest, RestoringTheDefaultSchemesIsAskedAndWrittenOnlyByTheApply) {
    // The scheme list is empty until a fill, and Fill does nothing when told it is a refill, hence
    // false.
    window_->FillForm(false);
    const std::vector<std::string> before = Schemes();
    // Without "Mine" in the list at the start, its later disappearance would prove nothing.
    ASSERT_NE(before.end(), std::find(before.begin(), before.end(), "Mine"));
    // Cancel: the list stays as it was.
    std::string asked = RestoreAnswering(false);
    EXPECT_NE(std::string::npos, asked.find("|OK|Cancel")) << asked;
    EXPECT_NE(std::string::npos, asked.find("restore all the default color schemes")) << asked;
    EXPECT_EQ(before, Schemes());
    // OK: the shipped schemes only, and nothing written yet.
    asked = RestoreAnswering(true);
    // The whole list is compared, order included. "Windows Default" and "Custom" stand in neither
    // scheme file, and the list has changed without another fill.
    EXPECT_EQ((std::vector<std::string>{"Windows Default", "Shipped", "Custom"}), Schemes());
    EXPECT_NE(std::string::npos, Read(root_ / "user" / "ColorSchemes.txt").find("Mine"));
    // The apply writes them.
    ASSERT_TRUE(window_->Apply(false));
    const std::string written = Read(root_ / "user" / "ColorSchemes.txt");
    EXPECT_EQ(std::string::npos, written.find("Mine")) << written;
    // Guards the check above, which an empty or unreadable file would also pass.
    EXPECT_NE(std::string::npos, written.find("Shipped")) << written;
}

TEST_F(AppearanceTabTest, TheChosenFontIsTakenOverAtTheApply) {
    window_->FillForm(false);
    auto* sizes = Find<TComboBox>("FontSize");
    ASSERT_GT(sizes->Items()->Count(), 1);
    EXPECT_EQ(0, sizes->ItemIndex()); // "Default"
    const int before = GetFontSize();
    // Stays -1 when no entry reads 20, which the assertion after the loop reports. The search
    // starts at 1 to pass over the default entry.
    int chosen = -1;
    for (int i = 1; i < sizes->Items()->Count() && chosen < 0; i++)
        if (std::atoi(sizes->Items()->Get(i).c_str()) == 20) chosen = i;
    ASSERT_GE(chosen, 0);
    sizes->SetItemIndex(chosen);
    ASSERT_TRUE(window_->Apply(false));
    // The apply reads the page back through Parse: the size goes into the store first, then
    // FontsChangeStuff hands it on as the current size.
    EXPECT_EQ(20, store_->font_size);
    EXPECT_TRUE(store_->font_name.IsEmpty()); // "Windows Default"
    EXPECT_EQ(20, GetCurrentFontSize());
    // GetFontSize is not the chosen 20 but the value that the window's font height is compared
    // with below, so only a change is expected here.
    EXPECT_NE(before, GetFontSize());
    // A window translated again takes the new height.
    window_->DoLang(false);
    EXPECT_EQ(GetFontSize(), window_->Font()->Height());
}

} // namespace
