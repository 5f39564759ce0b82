// A fixture for the session's tests: the session reset, a preference store over a fresh
// temporary folder (the user data, program and documents folders inside it), and a recorder
// of the session's state notice.
#pragma once

#include "calendar/model/event.h"
#include "contacts/contact.h"
#include "contacts/presence.h"
#include "platform/rtl/environ.h"
#include "prefs/store/preferences.h"
#include "runtime/scheduler.h"
#include "shell/upgradewindow.h"
#include "sync/session.h"
#include "sync/xfileindex.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class SessionTest : public ::testing::Test {
  public:
    void SetUp() override {
        SchedulerTestingReset();
        SyncTestingReset();
        XFileClear();
        FreeModels();
        static int serial = 0;
        dir_ = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/qmsession" +
               std::to_string(rtl_getpid()) + "-" + std::to_string(++serial);
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_ + "/user");
        std::filesystem::create_directories(dir_ + "/program");
        prefs_ = std::make_unique<TPreferences>(
            PrefsFolders{(dir_ + "/user/").c_str(), (dir_ + "/program/").c_str()});
        Preferences = prefs_.get();
        SyncStateNotice().Add(Closure<void(int)>(&SessionTest::Heard, this));
    }
    void TearDown() override {
        SyncStateNotice().Remove(Closure<void(int)>(&SessionTest::Heard, this));
        SyncTestingReset();
        SchedulerTestingReset();
        XFileClear();
        FreeModels();
        Preferences = nullptr;
        prefs_.reset();
        std::filesystem::remove_all(dir_);
    }

    // The calendar's events and counters, the address book and the presence table: empty.
    static void FreeModels() {
        // The upgrade window lives on once made, as in the program; its offer is forgotten.
        if (Upgrade) {
            Upgrade->version = "";
            Upgrade->download_name = "";
            Upgrade->download_names.clear();
            Upgrade->downloading = false;
        }
        CalendarEventsFreeAll();
        CalendarChangeValues.SetCount(0);
        ContactsFree();
        online_htable_free();
    }

    // Fills in every account preference the session needs.
    void SetAccount(const std::string& host, const std::string& user = "alice",
                    const std::string& password = "secret") {
        TPreferences& p = *prefs_;
        p.upload_pop_server = host.c_str();
        p.upload_email = (user + "@example.org").c_str();
        p.upload_smtp_server = "127.0.0.1";
        p.upload_smtp_auth_user = user.c_str();
        p.upload_smtp_auth_pass = password.c_str();
        p.AccountsInit();
    }

    static void Heard(void* self, int kind) {
        static_cast<SessionTest*>(self)->heard_.push_back(kind);
        // What a listener reads back when it hears that the user's presence changed.
        if (kind == kSyncNoticeOwnStatus)
            static_cast<SessionTest*>(self)->own_status_heard_.push_back(SyncGetStatus());
    }
    int HeardCount(int kind) const {
        int n = 0;
        for (int k : heard_)
            n += k == kind;
        return n;
    }

    std::string dir_;
    std::unique_ptr<TPreferences> prefs_;
    std::vector<int> heard_;
    std::vector<int> own_status_heard_;
};
