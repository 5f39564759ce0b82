// The common fixtures of the test server's own tests: a started server with two users,
// "alice" and "bob", and raw clients logged in through the product login; the same with a
// certificate (TLS port and "stls").
#pragma once

#include "tests/quillpost/rawclient.h"
#include "tests/quillpost/testserver.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace quillpost {

class ServerTest : public ::testing::Test {
  protected:
    void SetUp() override { StartWith({}); }

    void StartWith(Config config) {
        server_ = std::make_unique<Server>(std::move(config));
        server_->store().AddUser("alice", "alice-pw");
        server_->store().AddUser("bob", "bob-pw");
        std::string error;
        ASSERT_TRUE(server_->Start(&error)) << error;
    }

    // A client that has read the greeting and logged in with the product login.
    std::unique_ptr<RawClient> LoggedIn(const std::string& user = "alice") {
        auto client = std::make_unique<RawClient>();
        EXPECT_TRUE(client->Connect(server_->plain_port()));
        EXPECT_EQ(client->ReadLine().value_or(""), server_->config().greeting);
        EXPECT_EQ(client->Command("quillmate_user " + user + " 1.0.0"), "+OK");
        EXPECT_EQ(client->Command("quillmate_pass " + user + "-pw"), "+OK logged in");
        return client;
    }

    Server& server() { return *server_; }

    std::unique_ptr<Server> server_;
};

class TlsTest : public ServerTest {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("qptls." + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        std::string error;
        ASSERT_TRUE(WriteTestCertificate(dir_.string(), &cert_, &key_, &error)) << error;
        Config config;
        config.certificate_file = cert_;
        config.key_file = key_;
        StartWith(config);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::filesystem::path dir_;
    std::string cert_, key_;
};

} // namespace quillpost
