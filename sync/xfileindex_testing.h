// A fixture for the shared-file index tests: an empty index, the tables and settings at
// their defaults, a fresh temporary folder for the account folder and the shared folder,
// and a scheduler without waiting calls.
#pragma once

#include "runtime/scheduler.h"
#include "sync/xfilehooks.h"
#include "sync/xfileindex.h"
#include "sync/xfileindexfile.h"
#include "sync/xfilestatus.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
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
        SyncIndexPrefs() = SyncIndexSettings();
        XFileIndexSavePending = false;
        static int serial = 0;
        dir_ = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/xfileindex" +
               std::to_string(++serial);
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_ + "/account");
        std::filesystem::create_directories(dir_ + "/shared");
        SyncIndexPrefs().account_folder = (dir_ + "/account").c_str();
        sync_shared_folder = (dir_ + "/shared").c_str();
        SyncSetAnythingToSave(false);
        SyncSetAnythingToLoad(false);
    }
    void TearDown() override {
        SchedulerTestingReset();
        XFileClear();
        SharedFilesWindow() = SharedFilesWindowHooks();
        XFileSession() = XFileSessionHooks();
        SyncIndexPrefs() = SyncIndexSettings();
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
};
