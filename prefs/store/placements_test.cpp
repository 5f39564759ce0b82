// The windows that keep their placement in the store: each class finds its own record, the
// window registry restores it when the window opens and saves it when the window closes, the
// local preference file keeps it, and a store read back from the files restores the same
// placement. Windows of other classes keep nothing.
#include "prefs/store/placements.h"

#include "platform/vcl/application.h"
#include "platform/win/wndmgr.h"
#include "prefs/store/preferences.h"
#include "shell/prefshooks.h"
#include "shell/windowregistry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// Stand-ins named like the windows of the modules above the store.
struct TPutFile : TIForm {
    TPutFile() : TIForm(nullptr) { SetBounds(5, 5, 400, 300); }
};
struct TChooseFolder : TIForm {
    TChooseFolder() : TIForm(nullptr) { SetBounds(5, 5, 400, 300); }
};
struct TNotifyCalendarEvent : TIForm {
    TNotifyCalendarEvent() : TIForm(nullptr) { SetBounds(5, 5, 400, 300); }
};
struct TSomeDialog : TIForm {
    TSomeDialog() : TIForm(nullptr) { SetBounds(5, 5, 400, 300); }
};

namespace {

namespace fs = std::filesystem;

std::vector<int> Bounds(const TCustomForm& f) {
    return {f.Left(), f.Top(), f.Width(), f.Height()};
}
std::vector<int> Fields(const WinInfo& w) {
    return {w.left, w.top, w.width, w.height, w.state};
}

// The value of a key's line in a preference file, or empty.
std::string ValueIn(const fs::path& path, const std::string& key) {
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t colon = line.find(':');
        if (colon != std::string::npos && line.compare(colon + 1, key.size() + 1, key + " ") == 0)
            return line.substr(colon + key.size() + 2);
    }
    return "";
}

class Placements : public testing::Test {
  protected:
    void SetUp() override {
        Application->Initialize();
        QuillmateSetKeepRunning(true);
        qm::ScreenLayout layout = qm::GetScreenLayout();
        layout.width = 1280;
        layout.height = 1024;
        layout.work_area = RECT{0, 0, 1280, 1000};
        qm::SetScreenLayout(layout);
        root_ = fs::path(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") /
                ("placements_" +
                 std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "user");
        fs::create_directories(root_ / "program");
        saved_ = Preferences;
        Preferences = NewStore().release();
        SetPreferencesSaver([] { Preferences->Save(); });
        AddStoreWindowPlacementFinders();
    }
    void TearDown() override {
        QuillmateCloseAllWindows();
        RemoveWindowPlacementFinder(&PutFileWindowPlacement);
        RemoveWindowPlacementFinder(&ChooseFolderWindowPlacement);
        RemoveWindowPlacementFinder(&NotifyEventWindowPlacement);
        SetPreferencesSaver(nullptr);
        delete Preferences;
        Preferences = saved_;
        qm::ResetScreenLayout();
        fs::remove_all(root_);
    }
    std::unique_ptr<TPreferences> NewStore() {
        auto store = std::make_unique<TPreferences>(
            PrefsFolders{(root_ / "user").string().append("/").c_str(),
                         (root_ / "program").string().append("/").c_str()});
        store->Load();
        return store;
    }
    fs::path LocalFile() const { return root_ / "user" / "Quillmate_Local_Prefs.txt"; }

    fs::path root_;
    TPreferences* saved_ = nullptr;
};

TEST_F(Placements, EachWindowClassHasItsRecordSavedInTheLocalFileAndRestoredFromIt) {
    struct Case {
        const char* key;
        std::function<TIForm*()> make;
        WinInfo TPreferences::*record;
        // The window first opened from the built-in record: centred with its own size, and
        // maximised when the record says so.
        bool maximised_at_first;
    };
    const std::vector<Case> cases = {
        {"putfile_window", [] { return new TPutFile; }, &TPreferences::putfile_window, true},
        {"choose_folder_window", [] { return new TChooseFolder; },
         &TPreferences::choose_folder_window, false},
        {"notify_event_window", [] { return new TNotifyCalendarEvent; },
         &TPreferences::notify_event_window, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        std::unique_ptr<TIForm> form(c.make());
        EXPECT_EQ(&(Preferences->*c.record), PlacementOfClass(*Preferences, form->ClassName()));
        OpenWindow(form.get());
        EXPECT_EQ(Bounds(*form), (std::vector<int>{440, 350, 400, 300})); // centred
        EXPECT_EQ(c.maximised_at_first, form->WindowState() == wsMaximized);
        form->SetWindowState(wsNormal);
        form->SetBounds(30, 40, 500, 320);
        ASSERT_TRUE(QuillCloseWindow(form.get()));
        EXPECT_EQ(Fields(Preferences->*c.record), (std::vector<int>{30, 40, 500, 320, 0}));
        EXPECT_EQ("30:40:500:320:0:", ValueIn(LocalFile(), c.key));

        // A store read back from the files gives the window the same place.
        std::unique_ptr<TPreferences> again = NewStore();
        EXPECT_EQ(Fields(again.get()->*c.record), (std::vector<int>{30, 40, 500, 320, 0}));
        TPreferences* first = Preferences;
        Preferences = again.get();
        std::unique_ptr<TIForm> reopened(c.make());
        OpenWindow(reopened.get());
        EXPECT_EQ(Bounds(*reopened), (std::vector<int>{30, 40, 500, 320}));
        EXPECT_EQ(wsNormal, reopened->WindowState());
        // Closed maximised: the normal bounds stay, the state is kept.
        reopened->SetWindowState(wsMaximized);
        ASSERT_TRUE(QuillCloseWindow(reopened.get()));
        EXPECT_EQ("30:40:500:320:2:", ValueIn(LocalFile(), c.key));
        Preferences = first;
    }
}

TEST_F(Placements, OtherWindowsHaveNoRecordAndLeaveTheFileAlone) {
    TSomeDialog form;
    EXPECT_EQ(nullptr, PlacementOfClass(*Preferences, form.ClassName()));
    EXPECT_EQ(nullptr, PutFileWindowPlacement(&form));
    OpenWindow(&form);
    EXPECT_EQ(Bounds(form), (std::vector<int>{440, 350, 400, 300}));
    form.SetBounds(30, 40, 500, 320);
    ASSERT_TRUE(QuillCloseWindow(&form));
    EXPECT_FALSE(fs::exists(LocalFile()));
    // Nor has any form while there is no store.
    TPutFile shared;
    TPreferences* store = Preferences;
    Preferences = nullptr;
    EXPECT_EQ(nullptr, PutFileWindowPlacement(&shared));
    Preferences = store;
    EXPECT_EQ(&Preferences->putfile_window, PutFileWindowPlacement(&shared));
}

} // namespace
