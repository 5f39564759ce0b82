// Tests of the connection state: the modem, LAN, neither and failing answers of the library
// function (through a stand-in, since this machine's interfaces are what they are), the real
// built-in module, and a library that fails to load and is tried again.
#include "foundation/connection.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

unsigned long given_flags = 0;
int given_result = 0;
bool throws = false;
int calls = 0;

int StandIn(unsigned long* flags, unsigned long reserved) {
    EXPECT_EQ(reserved, 0u);
    ++calls;
    if (throws) throw std::runtime_error("the library call failed");
    *flags = given_flags;
    return given_result;
}

class ConnectionState : public ::testing::Test {
  protected:
    void SetUp() override {
        IsConnectedToInternetFree();
        SetConnectionStateSource(nullptr, &StandIn);
        throws = false;
        calls = 0;
    }
    void TearDown() override {
        IsConnectedToInternetFree();
        SetConnectionStateSource(nullptr, nullptr);
    }
};

TEST_F(ConnectionState, OnlyAModemWithoutALanCanBeOffline) {
    constexpr unsigned long kModem = 0x01;
    constexpr unsigned long kLan = 0x02;
    struct Row {
        unsigned long flags;
        int result;
        bool throws;
        bool connected;
    } rows[] = {
        {kModem, 0, false, false},       // a modem that is not connected: offline
        {kModem, 1, false, true},        // a modem that is
        {kLan, 0, false, true},          // a LAN always counts as connected
        {kModem | kLan, 0, false, true}, // a LAN beside the modem too
        {0, 0, false, true},             // neither: no modem to be offline with
        {0x40, 0, false, true},          // only "configured"
        {kModem, 0, true, true},         // a call that fails counts as connected
    };
    for (const Row& row : rows) {
        given_flags = row.flags;
        given_result = row.result;
        throws = row.throws;
        EXPECT_EQ(IsConnectedToInternet(), row.connected)
            << "flags " << row.flags << " result " << row.result << " throws " << row.throws;
    }
    EXPECT_EQ(calls, 7) << "the library is loaded once and asked at every check";
}

TEST_F(ConnectionState, ALibraryThatFailsToLoadCountsAsConnectedAndIsTriedAgain) {
    given_flags = 0x01;
    given_result = 0;
    SetConnectionStateSource("no_such_connection_library.dll", &StandIn);
    EXPECT_TRUE(IsConnectedToInternet());
    EXPECT_TRUE(IsConnectedToInternet());
    EXPECT_EQ(calls, 0);
    // The library can be loaded now: the next check loads it, without a free in between.
    SetConnectionStateSource(nullptr, &StandIn);
    EXPECT_FALSE(IsConnectedToInternet());
    EXPECT_EQ(calls, 1);
}

TEST_F(ConnectionState, TheBuiltInModuleAnswersAndAFreeLoadsItAgain) {
    SetConnectionStateSource(nullptr, nullptr);
    IsConnectedToInternetFree();
    IsConnectedToInternetFree();
    // This machine's interfaces decide; the answer is the same after the module was freed
    // and loaded again.
    const bool first = IsConnectedToInternet();
    IsConnectedToInternetFree();
    EXPECT_EQ(first, IsConnectedToInternet());
    EXPECT_EQ(calls, 0) << "the stand-in is not used";
}

} // namespace
