// The question about the calendar when the user's e-mail address changes in the preferences
// window: when it is asked, what each answer does to the event store, the calendar files of
// the old and the new account and the session's queue, and that a cancelled question keeps
// every value and the window open.
#include "prefs/window/prefswindow.h"
#include "prefs/window/prefswindow_testing.h"

#include "appearance/fixform.h"
#include "calendar/model/event.h"
#include "calendar/model/store.h"
#include "controls/icheckbox.h"
#include "controls/iedit.h"
#include "controls/zrichedit.h"
#include "lang/confirm_testing.h"
#include "prefs/store/preferences.h"
#include "sync/calendarsync.h"
#include "sync/session.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<std::string> queued;
int refreshes = 0;

// The file as it stands once the calendar's saves under way have taken their place.
std::string ReadFile(const fs::path& path) {
    CalendarEventSaveDiskFinish();
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

const char* const kOldCalendar = "Version 2\r\n"
                                 "3  x_name=\"Mine\" p_change=\"5\"\r\n"
                                 "4  z_user=\"bob@y.com\" x_name=\"Bobs\" p_change=\"2\"\r\n";
const char* const kNewCalendar = "Version 2\r\n9  x_name=\"Waiting\" p_change=\"1\"\r\n";

// A preference store of the program (Preferences) in a folder of its own, its account at the
// old address, the old account's calendar loaded and the new account's file on disk.
class EmailChange : public testing::Test {
  protected:
    EmailChange() : old_prefs_(Preferences) {}
    void SetUp() override { Prepare(); }
    void TearDown() override { Clean(); }
    void Prepare() {
        root_ = fs::path(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") /
                ("emailchange_" +
                 std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "program");
        WriteFile(root_ / "user" / "old@x.com" / "calendar.txt", kOldCalendar);
        WriteFile(root_ / "user" / "new@x.com" / "calendar.txt", kNewCalendar);
        store_ = std::make_unique<TPreferences>(
            PrefsFolders{(root_ / "user").string().append("/").c_str(),
                         (root_ / "program").string().append("/").c_str()});
        store_->PrefsCreate();
        store_->upload_email = "old@x.com";
        store_->user_dom = "old@x.com";
        store_->AccountsInit();
        store_->SetOldValues();
        Preferences = store_.get();
        queued.clear();
        refreshes = 0;
        CalendarModelCalls.save_list_add = [](const EventID& id) {
            queued.push_back(std::to_string(id.id) + " " + id.user.str());
        };
        CalendarWindowCalls.days_refresh = [](const EventID&) { refreshes++; };
        CalendarEventLoadDisk();
        queued.clear();
    }
    void Clean() {
        CalendarModelCalls = CalendarModelHooks();
        CalendarWindowCalls = CalendarWindowHooks();
        CalendarEventsFreeAll();
        Preferences = old_prefs_;
        fs::remove_all(root_);
    }
    // The stored events as "<number> <owner> <name> <p_change>".
    static std::vector<std::string> Events() {
        std::vector<std::string> out;
        for (int i = 0; i < CalendarEvents.Count(); i++) {
            const CalendarEvent& e = *CalendarEvents.Item(i);
            out.push_back(std::to_string(e.id.id) + " " + e.id.user.str() + " " + e.x_name.str() +
                          " " + std::to_string(e.p_change));
        }
        return out;
    }
    // Clicks the question's button with that caption (empty: closes it otherwise).
    static void Answer(const std::string& caption, std::string& asked, std::string& buttons) {
        asked = Confirm->message->Text().c_str();
        buttons.clear();
        for (TButton* b : {static_cast<TButton*>(Confirm->FirstButton),
                           static_cast<TButton*>(Confirm->SecondButton),
                           static_cast<TButton*>(Confirm->ThirdButton)})
            buttons += std::string(b->Caption().c_str()) + "|";
        for (TButton* b : {static_cast<TButton*>(Confirm->FirstButton),
                           static_cast<TButton*>(Confirm->SecondButton),
                           static_cast<TButton*>(Confirm->ThirdButton)})
            if (!caption.empty() && caption == b->Caption().c_str()) {
                b->Click();
                return;
            }
        Confirm->ModalResult = 2;
    }
    fs::path root_;
    std::unique_ptr<TPreferences> store_;
    TPreferences* old_prefs_ = nullptr;
};

const char* const kQuestion =
    "Your email address has changed and you have calendar events stored under your old email "
    "address. Would you like to store these same calendar events under your new email address "
    "too? If you choose yes, this will replace all existing events under your new email "
    "address";

std::string Flat(std::string text) {
    std::string out;
    for (char c : text)
        out += c == '\r' || c == '\n' ? ' ' : c;
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    std::string squeezed;
    for (char c : out)
        if (!(c == ' ' && !squeezed.empty() && squeezed.back() == ' ')) squeezed += c;
    return squeezed;
}

TEST_F(EmailChange, EachAnswerActsOnTheCalendarOfTheAccountAsRebuilt) {
    struct Case {
        const char* answer; // a button caption; empty: the question is closed
        bool applied;
        std::vector<std::string> events;
        std::vector<std::string> queued;
        int refreshes;
        const char* new_file_holds; // a name the new account's file then holds
    } cases[] = {
        // Yes: the store is kept and written under the new address; only the own event is
        // marked as never stored on the server and queued.
        {"Yes", true, {"3  Mine 0", "4 bob@y.com Bobs 2"}, {"3 "}, 0, "Mine"},
        // No: the new address's own calendar is read and shown.
        {"No", true, {"9  Waiting 1"}, {}, 1, "Waiting"},
        // Cancel, or the question closed: nothing is taken, nothing changes.
        {"Cancel", false, {"3  Mine 5", "4 bob@y.com Bobs 2"}, {}, 0, "Waiting"},
        {"", false, {"3  Mine 5", "4 bob@y.com Bobs 2"}, {}, 0, "Waiting"},
    };
    for (const Case& c : cases) {
        Clean();
        Prepare();
        TPreferencesWindow w(store_.get());
        w.FillForm(false);
        auto* sound = dynamic_cast<TCheckBox*>(w.FindComponent("Cplay_sound"));
        bool sound_before = store_->play_sound;
        sound->SetChecked(!sound_before);
        dynamic_cast<TCustomEdit*>(w.FindComponent("Cupload_email"))->SetText("new@x.com");
        std::string asked, buttons;
        qm::lang::test::ModalSteps steps({[&] { Answer(c.answer, asked, buttons); }});
        EXPECT_EQ(w.ParseForm(), c.applied) << c.answer;
        EXPECT_EQ(Flat(asked), kQuestion) << c.answer;
        EXPECT_EQ(buttons, "No|Yes|Cancel|") << c.answer;
        EXPECT_EQ(Events(), c.events) << c.answer;
        EXPECT_EQ(queued, c.queued) << c.answer;
        EXPECT_EQ(refreshes, c.refreshes) << c.answer;
        EXPECT_NE(ReadFile(root_ / "user" / "new@x.com" / "calendar.txt").find(c.new_file_holds),
                  std::string::npos)
            << c.answer;
        // The old account's calendar is never touched.
        EXPECT_EQ(ReadFile(root_ / "user" / "old@x.com" / "calendar.txt"), kOldCalendar);
        if (c.applied) {
            EXPECT_EQ(store_->upload_email.str(), "new@x.com");
            EXPECT_EQ(store_->accounts.Item(0).email.str(), "new@x.com");
            EXPECT_TRUE(store_->user_dom.IsEmpty());
            EXPECT_EQ(store_->play_sound, !sound_before);
        } else {
            EXPECT_EQ(store_->upload_email.str(), "old@x.com");
            EXPECT_EQ(store_->accounts.Item(0).email.str(), "old@x.com");
            EXPECT_EQ(store_->user_dom.str(), "old@x.com");
            EXPECT_EQ(store_->play_sound, sound_before);
        }
    }
}

TEST_F(EmailChange, NoQuestionWithoutAnOldAddressAnEventOrAChange) {
    struct Case {
        const char* old_email;
        const char* typed;
        bool events;
    } cases[] = {
        {"", "new@x.com", true},
        {"old@x.com", "old@x.com", true},
        {"old@x.com", "new@x.com", false},
    };
    for (const Case& c : cases) {
        store_->upload_email = c.old_email;
        if (!c.events) CalendarEventsFreeAll();
        TPreferencesWindow w(store_.get());
        w.FillForm(false);
        dynamic_cast<TCustomEdit*>(w.FindComponent("Cupload_email"))->SetText(c.typed);
        int asked = 0;
        qm::lang::test::ModalSteps steps({[&] {
            asked++;
            Confirm->ModalResult = 2;
        }});
        EXPECT_TRUE(w.ParseForm()) << c.old_email << " " << c.typed;
        EXPECT_EQ(asked, 0) << c.old_email << " " << c.typed;
        EXPECT_EQ(store_->upload_email.str(), c.typed);
    }
}

TEST_F(EmailChange, SaveChangesWithTheQuestionCancelledKeepsTheWindowOpenAndUnsaved) {
    TPreferencesWindow w(store_.get());
    w.Show();
    dynamic_cast<TCustomEdit*>(w.FindComponent("Cupload_email"))->SetText("new@x.com");
    std::vector<std::string> asked;
    qm::lang::test::ModalSteps steps({[&] {
                                          asked.push_back(Confirm->message->Text().c_str());
                                          Confirm->SecondButton->Click(); // "Save Changes"
                                      },
                                      [&] {
                                          asked.push_back(Confirm->message->Text().c_str());
                                          Confirm->ThirdButton->Click(); // "Cancel"
                                      }});
    w.Close();
    ASSERT_EQ(asked.size(), 2u);
    // The changed preference is named by its label, not by its internal key.
    EXPECT_NE(asked[0].find("(Your email address)"), std::string::npos) << asked[0];
    EXPECT_EQ(Flat(asked[1]), kQuestion);
    EXPECT_TRUE(w.Visible());
    EXPECT_EQ(store_->upload_email.str(), "old@x.com");
    EXPECT_EQ(std::string(w.AnyFormValueChanged().c_str()), "upload_email");
    EXPECT_FALSE(fs::exists(root_ / "user" / "Quillmate_Global_Prefs.txt"));
    EXPECT_FALSE(fs::exists(root_ / "user" / "Quillmate_Local_Prefs.txt"));
    w.Hide();
}

} // namespace

namespace {

// With the session's own calendar queues in place of the recording hooks: "Yes" leaves the
// user's event, and only it, on the session's list of events to store on the server.
TEST_F(EmailChange, YesPutsOnlyTheOwnEventOnTheSessionsSaveList) {
    SyncCalendarStart();
    CalendarEventLoadDisk();
    SyncCalendarClear();
    TPreferencesWindow w(store_.get());
    w.FillForm(false);
    dynamic_cast<TCustomEdit*>(w.FindComponent("Cupload_email"))->SetText("new@x.com");
    std::string asked, buttons;
    qm::lang::test::ModalSteps steps({[&] { Answer("Yes", asked, buttons); }});
    ASSERT_TRUE(w.ParseForm());
    ASSERT_EQ(SyncSaveList.Count(), 1);
    EXPECT_EQ(SyncSaveList.Item(0).id, 3);
    EXPECT_TRUE(SyncSaveList.Item(0).user.IsEmpty());
    EXPECT_EQ(SyncDelList.Count(), 0);
    SyncCalendarClear();
    SyncTestingReset();
}

} // namespace
