// A fixture for the shared-file index tests: an empty index, the tables at their defaults, a
// preference store with one account (its preferences at their defaults) over a fresh
// temporary folder that also holds the shared folder, and a scheduler without waiting calls.
#pragma once

#include "prefs/store/preferences.h"
#include "runtime/scheduler.h"
#include "sync/xfilehooks.h"
#include "sync/xfileindex.h"
#include "sync/xfileindexfile.h"
#include "sync/xfilestatus.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>

class XFileIndexTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SchedulerTestingReset();
        XFileClear();
        SharedFilesWindow() = SharedFilesWindowHooks();
        XFileSession() = XFileSessionHooks();
        XFileIndexSavePending = false;
        static int serial = 0;
        dir_ = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/xfileindex" +
               std::to_string(++serial);
        std::filesystem::remove_all(dir_);
        account_ = dir_ + "/user/ann@example.org";
        std::filesystem::create_directories(account_);
        std::filesystem::create_directories(dir_ + "/shared");
        prefs_ = std::make_unique<TPreferences>(
            PrefsFolders{(dir_ + "/user/").c_str(), (dir_ + "/program/").c_str()});
        prefs_->upload_email = "ann@example.org";
        prefs_->AccountsInit();
        Preferences = prefs_.get();
        sync_shared_folder = (dir_ + "/shared").c_str();
        SyncSetAnythingToSave(false);
        SyncSetAnythingToLoad(false);
    }
    void TearDown() override {
        // No save of this test lands in a folder gone or in a later test's.
        SyncXFileIndexWritesFinish();
        SchedulerTestingReset();
        XFileClear();
        SharedFilesWindow() = SharedFilesWindowHooks();
        XFileSession() = XFileSessionHooks();
        Preferences = nullptr;
        prefs_.reset();
        sync_shared_folder = AnsiString();
    }

    // Adds a plain record of the name, counted in its folders; gives its position.
    static int Add(const char* name, bool saved = false, bool load = false) {
        XFileIndex r;
        r.name = name;
        r.saved_on_server = saved;
        r.load_from_server = load;
        XFileAdd(r, true);
        return XFiles.Count() - 1;
    }
    static XFileIndex& At(const char* name) { return XFiles.Item(XFileFindIndex(name, -1)); }

    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void Write(const std::string& path, const std::string& bytes) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream out(path, std::ios::binary);
        out << bytes;
    }

    std::string dir_;
    std::string account_; // the first account's folder, where the index file lies
    std::unique_ptr<TPreferences> prefs_;
};
