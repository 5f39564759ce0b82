// The common fixture of the test server's own tests: a started server with two users,
// "alice" and "bob", and raw clients logged in through the product login.
#pragma once

#include "tests/quillpost/rawclient.h"
#include "tests/quillpost/testserver.h"

#include <gtest/gtest.h>
#include <memory>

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

} // namespace quillpost
