// For the message store's tests: a fixture that starts each test with an empty, unloaded store
// and no "mail/" folder, loads it with accounts of given names, and reads files whole.
#pragma once

#include <gtest/gtest.h>

#include "mail/cache.h"
#include "mail/folderfile.h"
#include "mail/folders.h"
#include "platform/rtl/clock.h"
#include "runtime/log.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>

class MailStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        msg_ring_init(200); // the reports of the store are read back from the message ring
        rtl_clock_set(int64_t(kNow) * 1000000);
        MessagesFreeAll();
        mail_ = MessageFolderFile("").c_str();
        std::filesystem::remove_all(mail_);
    }
    void TearDown() override {
        MessagesFreeAll();
        rtl_clock_real();
        std::filesystem::remove_all(mail_);
    }

    static AList<EmailAccount> Accounts(std::initializer_list<const char*> names) {
        AList<EmailAccount> list;
        for (const char* name : names) {
            EmailAccount account;
            account.name = name;
            list.Add(account);
        }
        return list;
    }
    static void Load(std::initializer_list<const char*> names) { MessagesLoad(Accounts(names)); }
    static void Reload(std::initializer_list<const char*> names) {
        MessagesFreeAll();
        Load(names);
    }

    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    static void Write(const std::string& path, const std::string& bytes) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string Golden(const char* name) {
        return Read(std::string(QM_SOURCE_DIR) + "/mail/testdata/golden/" + name);
    }
    static std::string File(const char* folder, bool index) {
        return MessageFolderFile(folder, index).c_str();
    }

    // The clock of every test: Tue Nov  9 11:33:20 2004 UTC.
    static constexpr int32_t kNow = 1100000000;
    std::string mail_;
};
