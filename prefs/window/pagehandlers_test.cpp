// The calendar sharing and sound controls follow their check boxes without changing a value,
// as the shown window draws them, and Choose File plays only the stored sound before it asks
// for a file.
#include "prefs/window/pagehandlers.h"

#include "controls/ipanel.h"
#include "platform/vcl/application.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/dialogs.h"
#include "prefs/store/preferences.h"
#include "prefs/window/prefswindow.h"
#include "prefs/window/prefswindow_testing.h"
#include "runtime/log.h"
#include "runtime/logring_testing.h"
#include "shell/prefshooks.h"
#include "shell/windowregistry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Gives each test its own folders, preferences store and window. The tests set what the scripted
// file dialog answers through answer_ and read what it was asked from requests_.
class PageHandlers : public testing::Test {
  protected:
    void SetUp() override {
        Application->Initialize();
        QuillmateSetKeepRunning(true);
        // The script stands in for the file dialog: it records the request, then accepts with
        // answer_ as the only file, or declines when answer_ is empty. It captures this fixture,
        // so TearDown has to remove it before the fixture is destroyed.
        qm::SetDialogScript([this](const qm::DialogRequest& request) {
            requests_.push_back(request);
            qm::DialogAnswer a;
            a.accepted = !answer_.empty();
            if (a.accepted) a.files = {answer_.c_str()};
            return a;
        });
        root_ = fs::path(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") /
                ("pagehandlers_" +
                 std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        // The folder is named after the test, so a run that ended early can leave it behind;
        // removing it first keeps old files out of the new store.
        fs::remove_all(root_);
        fs::create_directories(root_ / "user");
        fs::create_directories(root_ / "program");
        store_ = std::make_unique<TPreferences>(
            PrefsFolders{(root_ / "user").string().append("/").c_str(),
                         (root_ / "program").string().append("/").c_str()});
        store_->PrefsCreate();
        store_->SetOldValues();
        window_ = std::make_unique<TPreferencesWindow>(store_.get());
    }
    void TearDown() override {
        // The window was built on a raw pointer to the store, so it goes first, while the store
        // still exists.
        window_.reset();
        qm::SetDialogScript(nullptr);
        // ShellPrefs() is shared by the whole process, so the values one test sets are put back to
        // the defaults for the next.
        ShellPrefs() = ShellPreferences();
        fs::remove_all(root_);
    }
    template <class T> T* Find(const char* name) {
        return dynamic_cast<T*>(window_->FindComponent(name));
    }
    // The lookup's result is used unchecked, so each name has to be an existing control of the
    // window.
    std::vector<bool> EnabledOf(std::initializer_list<const char*> names) {
        std::vector<bool> out;
        for (const char* name : names)
            out.push_back(Find<TControl>(name)->Enabled());
        return out;
    }
    // The darkest pixel of a control's middle row on a grab of the shown window.
    int DarkestIn(const char* page, const char* name) {
        window_->Show();
        window_->MainTab()->SetActivePage(Find<TTabSheet>(page));
        // Showing the window and switching its page leave messages waiting; they are handled here
        // so that the grab shows the finished page.
        for (int i = 0; i < 3; i++)
            Application->ProcessMessages();
        std::unique_ptr<TBitmap> grab(window_->GetFormImage());
        auto* control = Find<TControl>(name);
        // The grab starts at the form's client origin, so the control's place in it is the
        // difference of two screen positions. A control at (320, 250) on a form at (300, 200) is
        // read from (20, 50).
        const TPoint at = control->ClientToScreen(TPoint(0, 0));
        const TPoint form = window_->ClientToScreen(TPoint(0, 0));
        // Brightness is the sum of the three colour channels, from 0 for black to 765 for white.
        // The search starts at white and scans the control's whole area, so a control without size
        // yields 765.
        int darkest = 255 * 3;
        for (int y = 0; y < control->Height(); y++)
            for (int x = 0; x < control->Width(); x++) {
                const auto p = static_cast<std::uint32_t>(
                    grab->Canvas()->Pixel(at.x - form.x + x, at.y - form.y + y));
                darkest = std::min(darkest, GetRValue(p) + GetGValue(p) + GetBValue(p));
            }
        return darkest;
    }

    fs::path root_;
    std::unique_ptr<TPreferences> store_;
    std::unique_ptr<TPreferencesWindow> window_;
    std::vector<qm::DialogRequest> requests_;
    std::string answer_;
};

TEST_F(PageHandlers, CalendarSharingFollowsTheServerCheckBoxWithoutChangingValues) {
    const auto sharing = {"CalendarShareContactsLabel", "EditContactsButton",
                          "Ccalendar_share_with_all_local_users"};
    // Set to true so that a handler that cleared the box or the stored value while disabling it
    // would be noticed below.
    store_->calendar_share_with_all_local_users = true;
    for (bool stored : {true, false}) {
        SCOPED_TRACE(stored);
        store_->store_calendar_on_server = stored;
        window_->FillForm(false);
        EXPECT_EQ(std::vector<bool>(3, stored), EnabledOf(sharing));
        auto* box = Find<TCheckBox>("Cstore_calendar_on_server");
        // Changing the state in code must run the click handler just as a person's click does; the
        // flip, the return and the second flip test both directions for each stored value.
        box->SetChecked(!stored);
        EXPECT_EQ(std::vector<bool>(3, !stored), EnabledOf(sharing));
        box->SetChecked(stored);
        EXPECT_EQ(std::vector<bool>(3, stored), EnabledOf(sharing));
        box->SetChecked(!stored);
        // Nothing is stored before the apply; the local users' box keeps its tick.
        EXPECT_EQ(stored, store_->store_calendar_on_server);
        EXPECT_TRUE(Find<TCheckBox>("Ccalendar_share_with_all_local_users")->Checked());
        EXPECT_TRUE(store_->calendar_share_with_all_local_users);
    }
    // What the person sees: the label's text is greyed while the box is unticked (showing the
    // window fills it from the stored value first).
    store_->store_calendar_on_server = true;
    const int enabled = DarkestIn("CalendarTab", "CalendarShareContactsLabel");
    // DarkestIn calls Show again for the second grab, and the box has to stay unticked through
    // that call for the two grabs to differ.
    Find<TCheckBox>("Cstore_calendar_on_server")->SetChecked(false);
    const int disabled = DarkestIn("CalendarTab", "CalendarShareContactsLabel");
    // Of the possible 765, enabled text must have a pixel darker than 150, and the disabled text
    // must be more than 100 brighter at its darkest: with 30 when enabled, at least 131 when
    // disabled.
    EXPECT_LT(enabled, 150);
    EXPECT_GT(disabled, enabled + 100);
}

TEST_F(PageHandlers, SoundControlsFollowPlaySound) {
    const auto sound = {"SoundLabel", "Csound_filename", "SoundBrowse", "Csound_internal_speaker"};
    for (bool stored : {true, false}) {
        SCOPED_TRACE(stored);
        // Stored as true, all four controls start enabled and the flip disables them; stored as
        // false, the reverse. The stored value must not follow the box in either case.
        store_->play_sound = stored;
        window_->FillForm(false);
        EXPECT_EQ(std::vector<bool>(4, stored), EnabledOf(sound));
        Find<TCheckBox>("Cplay_sound")->SetChecked(!stored);
        EXPECT_EQ(std::vector<bool>(4, !stored), EnabledOf(sound));
        EXPECT_EQ(stored, store_->play_sound);
    }
    store_->play_sound = true;
    const int enabled = DarkestIn("AttentionTab", "SoundLabel");
    Find<TCheckBox>("Cplay_sound")->SetChecked(false);
    const int disabled = DarkestIn("AttentionTab", "SoundLabel");
    EXPECT_LT(enabled, 150);
    EXPECT_GT(disabled, enabled + 100);
}

TEST_F(PageHandlers, ChooseFilePlaysOnlyTheStoredSoundAndTakesAChosenFile) {
    log_set_level(3);
    // Sounds are observed through the log: a line containing "sound: " counts as one, and the ring
    // is set up anew before each click so that earlier lines are not counted.
    auto sounds = [] {
        std::vector<std::string> said;
        for (const std::string& line : LogRingLines())
            if (line.find("sound: ") != std::string::npos) said.push_back(line);
        return said;
    };
    auto* file = Find<TCustomEdit>("Csound_filename");
    auto* browse = Find<TButton>("SoundBrowse");
    window_->FillForm(false);
    Find<TCheckBox>("Cplay_sound")->SetChecked(true); // ticked, not applied
    file->SetText((root_ / "program" / "old.wav").string().c_str());

    // Stored without sound: the dialog opens silently; cancelling keeps the file name.
    msg_ring_init(100);
    // The sound to play is read from ShellPrefs(), not from the page. The box is ticked while this
    // is false, so a handler that used the page's state would leave a sound line.
    ShellPrefs().play_sound = false;
    // With an empty answer the script declines the dialog, which stands for cancelling.
    answer_.clear();
    browse->Click();
    EXPECT_TRUE(sounds().empty());
    // An assertion that stops the test, because the first request is indexed right after it.
    ASSERT_EQ(1u, requests_.size());
    EXPECT_EQ(qm::DialogRequest::OpenFile, requests_[0].kind);
    // The dialog has to open in the folder of the edit's file: for program/old.wav that is
    // program.
    EXPECT_EQ((root_ / "program").string(), std::string(requests_[0].folder.c_str()));
    EXPECT_EQ((root_ / "program" / "old.wav").string(), file->Text().c_str());

    // Stored with the speaker: it beeps, then the chosen file becomes the edit's text only.
    msg_ring_init(100);
    ShellPrefs().play_sound = true;
    ShellPrefs().sound_internal_speaker = true;
    answer_ = "/sounds/new.wav";
    browse->Click();
    const std::vector<std::string> said = sounds();
    ASSERT_EQ(1u, said.size());
    EXPECT_NE(std::string::npos, said[0].find("sound: the simple beep"));
    // The requests are not cleared between the clicks, so two means one dialog for each click.
    EXPECT_EQ(2u, requests_.size());
    EXPECT_STREQ("/sounds/new.wav", file->Text().c_str());
    // The store still holds the name it had before the click, since nothing was applied.
    EXPECT_STREQ("Gong_Cuckoo.wav", store_->sound_filename.c_str());
}

} // namespace
