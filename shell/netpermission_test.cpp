// Tests of the network permission rule of start-up, the line socket's can-attempt hook: the
// preference check_connected_to_internet, a modem that is offline or online (the system layer's
// connection state reads interfaces given in place of this machine's own, which cannot be made
// to hold a modem), the one attempt that a force lets pass, and the rule at work in the real line
// socket against a loopback peer.
#include "foundation/connection.h"
#include "net/guisocket.h"
#include "platform/vcl/application.h"
#include "platform/win/netinterfaces.h"
#include "shell/startmodules.h"
#include "shell/startup.h"
#include "tests/quillpost/peer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using qm::win::InterfaceState;

namespace {

bool check_preference = true;
std::vector<InterfaceState> interfaces;

std::vector<InterfaceState> GivenInterfaces() {
    return interfaces;
}

const InterfaceState kLoopback{"lo", true, true, true};
const InterfaceState kModemOffline{"ppp0", false, false, false};
const InterfaceState kModemDialling{"ppp0", true, false, false}; // up, no address yet
const InterfaceState kModemOnline{"ppp0", true, false, true};
const InterfaceState kLan{"eth0", true, false, true};

bool PumpUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!done() && std::chrono::steady_clock::now() < end) {
        Application->ProcessMessages();
        std::this_thread::sleep_for(1ms);
    }
    return done();
}

class NetworkPermission : public ::testing::Test {
  protected:
    void SetUp() override {
        IsConnectedToInternetFree();
        qm::win::SetInterfaceSource(&GivenInterfaces);
        StartupModuleHooks().check_connected_to_internet = [] { return check_preference; };
        UseUpAForce();
    }
    void TearDown() override {
        UseUpAForce();
        StartupModuleHooks().check_connected_to_internet = nullptr;
        qm::win::SetInterfaceSource(nullptr);
        IsConnectedToInternetFree();
        SocketSetOnCanAttemptNetworkConnections(nullptr);
    }
    // A force left waiting is used up by one attempt with the preference on while online.
    static void UseUpAForce() {
        check_preference = true;
        interfaces = {kLoopback, kModemOnline};
        QuillmateCanAttemptNetworkConnections();
    }
};

TEST_F(NetworkPermission, AnOfflineModemRefusesOnlyWhileThePreferenceIsOn) {
    struct Row {
        const char* name;
        bool preference;
        std::vector<InterfaceState> interfaces;
        bool allowed;
    } rows[] = {
        {"modem offline", true, {kLoopback, kModemOffline}, false},
        {"modem up without an address", true, {kLoopback, kModemDialling}, false},
        {"modem online", true, {kLoopback, kModemOnline}, true},
        {"modem offline beside a LAN", true, {kLoopback, kModemOffline, kLan}, true},
        {"a LAN alone", true, {kLoopback, kLan}, true},
        {"no network at all, no modem", true, {kLoopback}, true},
        {"modem offline, preference off", false, {kLoopback, kModemOffline}, true},
    };
    for (const Row& row : rows) {
        check_preference = row.preference;
        interfaces = row.interfaces;
        // The same answer every time: no force waits.
        EXPECT_EQ(row.allowed, QuillmateCanAttemptNetworkConnections()) << row.name;
        EXPECT_EQ(row.allowed, QuillmateCanAttemptNetworkConnections()) << row.name;
    }
}

TEST_F(NetworkPermission, AForceLetsExactlyOneAttemptPassWhileTheModemIsOffline) {
    interfaces = {kLoopback, kModemOffline};
    EXPECT_FALSE(QuillmateCanAttemptNetworkConnections());
    QuillmateForceNextConnection();
    QuillmateForceNextConnection(); // two forces still pass one attempt
    EXPECT_TRUE(QuillmateCanAttemptNetworkConnections());
    EXPECT_FALSE(QuillmateCanAttemptNetworkConnections());
    EXPECT_FALSE(QuillmateCanAttemptNetworkConnections());

    // A refused attempt does not use a force up: only the next one that passes does.
    QuillmateForceNextConnection();
    interfaces = {kLoopback, kModemOnline};
    EXPECT_TRUE(QuillmateCanAttemptNetworkConnections());
    interfaces = {kLoopback, kModemOffline};
    EXPECT_FALSE(QuillmateCanAttemptNetworkConnections()) << "the online attempt used it";
}

TEST_F(NetworkPermission, WithThePreferenceOffAForceWaitsForThePreference) {
    check_preference = false;
    interfaces = {kLoopback, kModemOffline};
    QuillmateForceNextConnection();
    EXPECT_TRUE(QuillmateCanAttemptNetworkConnections());
    EXPECT_TRUE(QuillmateCanAttemptNetworkConnections());
    check_preference = true;
    EXPECT_TRUE(QuillmateCanAttemptNetworkConnections()) << "the force still waited";
    EXPECT_FALSE(QuillmateCanAttemptNetworkConnections());
}

TEST_F(NetworkPermission, TheLineSocketIsRefusedWhileTheModemIsOfflineAndConnectsOnline) {
    SocketSetOnCanAttemptNetworkConnections(&QuillmateCanAttemptNetworkConnections);
    quillpost::LoopbackPeer peer(
        [](quillpost::PeerConnection& connection) { connection.ReadUntilClosed(10s); });
    GuiSocket socket("127.0.0.1", peer.port(), false, 30);
    std::vector<int> reasons;
    std::vector<std::string> texts;
    struct Owner : TObject {
        std::vector<int>* reasons;
        std::vector<std::string>* texts;
        void Closed(GuiSocket*, int reason, const char* text) {
            reasons->push_back(reason);
            texts->push_back(text);
        }
    } owner;
    owner.reasons = &reasons;
    owner.texts = &texts;
    socket.OnClosed = GuiSocketClosed(&owner, &Owner::Closed);

    interfaces = {kLoopback, kModemOffline};
    socket.Open();
    ASSERT_EQ(std::vector<int>{2}, reasons);
    EXPECT_EQ("Internet connection not available", texts[0]);
    EXPECT_FALSE(socket.Connecting());
    EXPECT_EQ(-1, socket.Channel()) << "no channel was made";

    interfaces = {kLoopback, kModemOnline};
    socket.Open();
    ASSERT_TRUE(PumpUntil([&] { return socket.Connected() || reasons.size() > 1; }));
    EXPECT_TRUE(socket.Connected());
    EXPECT_EQ(1u, reasons.size());
    socket.Close();
    EXPECT_EQ((std::vector<int>{2, 3}), reasons);
}

} // namespace
