// A calendar store in a folder of its own for tests and the benchmark: a preference store
// whose user folder is <root>/user/, its account "me@x.com", and the calendar hooks recorded.
#pragma once

#include "calendar/model/dayindex.h"
#include "calendar/model/reminderkeep.h"
#include "calendar/model/storefile.h"
#include "calendar/model/store.h"
#include "prefs/store/preferences.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// The file as it stands once the saves under way have taken its place.
inline std::string ReadOnceSaved(const std::filesystem::path& path) {
    CalendarEventSaveDiskFinish();
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

struct CalendarStoreRecord {
    std::vector<std::string> calls;      // "save_list_add 3 bob@x", "notify 3  1800000000"...
    std::map<std::string, int> contacts; // address -> 1 show, 2 can edit (bits)
    int load_list_length = 0;            // what sync_load_list_length answers
    int refreshes = 0;                   // calls of days_refresh
    std::vector<std::pair<EventID, int32_t>> reminders;
};

// Installs the preference store and the recording hooks; Remove undoes both.
class CalendarStoreFixture {
  public:
    explicit CalendarStoreFixture(const std::filesystem::path& root);
    ~CalendarStoreFixture();
    std::filesystem::path Account() const { return root_ / "user" / "me@x.com"; }
    TPreferences& prefs() { return *prefs_; }
    static CalendarStoreRecord& record();

  private:
    std::filesystem::path root_;
    TPreferences* prefs_ = nullptr;
    TPreferences* old_ = nullptr;
};

namespace calendar_store_testing {

inline std::string Id(const EventID& id) {
    return std::to_string(id.id) + " " + id.user.str();
}

inline int Contact(const AnsiString& owner) {
    // The address book matches addresses without regard to letter case.
    for (const auto& [address, bits] : CalendarStoreFixture::record().contacts)
        if (AnsiString(address).AnsiCompareIC(owner) == 0) return bits;
    return -1;
}

// Records the model's notice of saved and deleted events as the server session would see it.
inline void RecordChange(void*, CalendarEventChange& change) {
    CalendarStoreFixture::record().calls.push_back(
        (change.deleted ? "event_del_server " : "event_save_server ") + Id(change.event.id));
}
inline Closure<void(CalendarEventChange&)> ChangeListener() {
    return Closure<void(CalendarEventChange&)>(&RecordChange, nullptr);
}

} // namespace calendar_store_testing

inline CalendarStoreRecord& CalendarStoreFixture::record() {
    static CalendarStoreRecord r;
    return r;
}

inline CalendarStoreFixture::CalendarStoreFixture(const std::filesystem::path& root) : root_(root) {
    // A save of the store before still under way reaches its own folder first.
    CalendarEventSaveDiskFinish();
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(Account());
    std::filesystem::create_directories(root_ / "program");
    prefs_ = new TPreferences({AnsiString((root_ / "user").string() + "/"),
                               AnsiString((root_ / "program").string() + "/")});
    prefs_->upload_email = "me@x.com";
    prefs_->AccountsInit();
    old_ = Preferences;
    Preferences = prefs_;
    record() = CalendarStoreRecord();
    CalendarModelHooks& h = CalendarModelCalls;
    h.save_list_clear = [] { record().calls.push_back("save_list_clear"); };
    h.save_list_add = [](const EventID& id) {
        record().calls.push_back("save_list_add " + calendar_store_testing::Id(id));
    };
    h.del_list_clear = [] { record().calls.push_back("del_list_clear"); };
    h.del_list_add = [](const EventID& id) {
        record().calls.push_back("del_list_add " + calendar_store_testing::Id(id));
    };
    h.do_next_pending_operation = [] { record().calls.push_back("do_next_pending_operation"); };
    CalendarEventChangeNotice().Add(calendar_store_testing::ChangeListener());
    h.sync_load_list_length = [] { return record().load_list_length; };
    h.notify_for_calendar_event = [](const EventID& id, int32_t due) {
        record().reminders.push_back({id, due});
    };
    h.contact_show_their_calendar = [](const AnsiString& owner) {
        const int bits = calendar_store_testing::Contact(owner);
        return bits >= 0 && (bits & 1) != 0;
    };
    h.contact_can_edit_their_calendar = [](const AnsiString& owner) {
        const int bits = calendar_store_testing::Contact(owner);
        return bits >= 0 && (bits & 2) != 0;
    };
    CalendarWindowCalls.days_refresh = [](const EventID&) { ++record().refreshes; };
    for (int i = 0; i < CalendarEvents.Count(); ++i)
        delete CalendarEvents.Item(i);
    CalendarEvents.SetCount(0);
    CalendarDayIndexForget();
    CalendarFileLinesClear();
    CalendarRemindersForget();
    CalendarChangeValues.SetCount(0);
    CalendarNextNotifyTime = 0;
}

inline CalendarStoreFixture::~CalendarStoreFixture() {
    CalendarEventSaveDiskFinish();
    for (int i = 0; i < CalendarEvents.Count(); ++i)
        delete CalendarEvents.Item(i);
    CalendarEvents.SetCount(0);
    CalendarDayIndexForget();
    CalendarFileLinesClear();
    CalendarRemindersForget();
    CalendarChangeValues.SetCount(0);
    CalendarModelCalls = CalendarModelHooks();
    CalendarEventChangeNotice().Remove(calendar_store_testing::ChangeListener());
    CalendarWindowCalls.days_refresh = nullptr;
    Preferences = old_;
    delete prefs_;
}
