// The set-up wizard of the account page against the Quillpost test server, through the real
// server session: what the page shows in each state, the one retry on the standard POP ports
// and the port it then keeps.
#include "prefs/window/accountpage.h"

#include "appearance/fonts.h"
#include "controls/ibutton.h"
#include "controls/iedit.h"
#include "controls/ipanel.h"
#include "controls/zrichedit.h"
#include "net/tcplib_testing.h"
#include "net/tcptest_testing.h"
#include "prefs/store/preferences.h"
#include "prefs/window/prefswindow.h"
#include "runtime/log.h"
#include "runtime/logring_testing.h"
#include "runtime/scheduler.h"
#include "sync/session.h"
#include "sync/xfileindex.h"
#include "tests/quillpost/peer.h"
#include "tests/quillpost/rawclient.h"
#include "tests/quillpost/testserver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kWelcome =
    "Welcome to Quillmate. Many features of Quillmate use your email account to store "
    "information. Please enter your email account information below and press the 'Next' "
    "button to continue.";
const std::string kChecking = "Checking your email address and password are correct...";
const std::string kProblem =
    "There is a problem with your email address, password, email server, or internet "
    "connection. Make sure you entered these correctly. ";
const std::string kConnected = "You are currently connected to the email account listed below";

// Where the wizard's server listens.
struct Listen {
    int plain_port = 0; // 0: any free port
    int tls_port = 0;
    bool tls = false; // a certificate: STLS offered, the TLS port opened
    const char* require = ""; // the oldest program version the server serves
};

class AccountWizard : public testing::Test {
  protected:
    void SetUp() override {
        static TForm* const lender = new TForm(nullptr); // lends the fonts for the whole run
        FontFixForm(lender);
        msg_ring_init(20000);
        SchedulerTestingReset();
        SyncTestingReset();
        XFileClear();
        SyncWindows().auth_failed = &PreferencesAuthFailed; // as the program's wiring does
        root_ = fs::path(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") /
                ("accountwizard_" +
                 std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "user");
        fs::create_directories(root_ / "program");
        std::string error;
        ASSERT_TRUE(quillpost::WriteTestCertificate(root_.string(), &certificate_, &key_, &error))
            << error;
        tcp_ssl_set_trusted_file_for_tests(certificate_.c_str());
        tcp_ssl_restart_for_tests();
        store_ = std::make_unique<TPreferences>(
            PrefsFolders{(root_ / "user").string().append("/").c_str(),
                         (root_ / "program").string().append("/").c_str()});
        store_->Load();
        Preferences = store_.get();
    }
    void TearDown() override {
        window_.reset();
        SyncTestingReset();
        SchedulerTestingReset();
        XFileClear();
        servers_.clear();
        Preferences = nullptr;
        store_.reset();
        tcp_ssl_set_trusted_file_for_tests(nullptr);
        tcp_ssl_restart_for_tests();
        fs::remove_all(root_);
    }

    // A server with the user alice. A fixed port that another test holds is waited for.
    // The store knows alice's file version, so that a logged-in session waits in its long
    // poll as the program's does: these tests run no file list fetching, and a session told
    // of a file change it cannot fetch ends, which would end the connected state a test
    // looks at.
    quillpost::Server* Serve(Listen listen) {
        quillpost::Config config;
        config.plain_port = listen.plain_port;
        config.tls_port = listen.tls_port;
        config.required_version = listen.require;
        if (listen.tls) {
            config.certificate_file = certificate_;
            config.key_file = key_;
        }
        std::string error;
        for (int tries = 0; tries < 100; tries++) {
            auto server = std::make_unique<quillpost::Server>(config);
            server->store().AddUser("alice", "secret", "alice@127.0.0.1");
            store_->xfile_last_change_value =
                static_cast<int32_t>(server->store().FileChange("alice"));
            if (server->Start(&error)) {
                servers_.push_back(std::move(server));
                return servers_.back().get();
            }
            std::this_thread::sleep_for(100ms);
        }
        ADD_FAILURE() << "no server: " << error;
        return nullptr;
    }

    // The window shown, the user typing the address, the login name and the password.
    AccountPage* ShowAndType(const char* password) {
        window_ = std::make_unique<TPreferencesWindow>(store_.get());
        window_->Show();
        AccountPage* page = window_->Account();
        page->Email()->SetText("alice@127.0.0.1");
        page->User()->SetText("alice");
        page->Password()->SetText(password);
        return page;
    }
    static std::string Shown(AccountPage* page) { return page->Intro()->ShownText.c_str(); }
    // Runs the program's loop until the attempt has settled (no command running, no switch
    // to another port pending) and the page shows something other than Checking.
    static bool Settle(AccountPage* page) {
        return PumpUntil(
            [&] {
                return !SyncIsSychronizing() && !SyncSwitchingToAltPortNow() &&
                       Shown(page) != kChecking;
            },
            20s);
    }
    // Sessions made since the last Mark() (the log's ring holds the recent lines).
    static void Mark() { imsg("account wizard test: mark"); }
    static int SessionsMade() {
        int n = 0;
        for (const std::string& line : LogRingLines()) {
            if (line.find("account wizard test: mark") != std::string::npos) n = 0;
            n += line.find("Creating POP (") != std::string::npos;
        }
        return n;
    }
    std::string ActivePage() const { return window_->MainTab()->ActivePage()->Name.c_str(); }

    fs::path root_;
    std::string certificate_, key_;
    std::unique_ptr<TPreferences> store_;
    std::unique_ptr<TPreferencesWindow> window_;
    std::vector<std::unique_ptr<quillpost::Server>> servers_;
};

TEST_F(AccountWizard, WelcomeThenCheckingThenConnectedOnTheFeaturesPage) {
    quillpost::Server* server = Serve({});
    ASSERT_TRUE(server);
    store_->default_quillmate_port = server->plain_port();
    window_ = std::make_unique<TPreferencesWindow>(store_.get());
    window_->Show();
    AccountPage* page = window_->Account();
    // Welcome: nothing stored; Next waits for the five edits.
    EXPECT_EQ(Shown(page), kWelcome);
    EXPECT_TRUE(page->ButtonPanel()->Visible());
    EXPECT_FALSE(page->NextButton()->Enabled());
    page->Email()->SetText("alice@127.0.0.1");
    page->User()->SetText("alice");
    EXPECT_FALSE(page->NextButton()->Enabled());
    page->Password()->SetText("secret");
    EXPECT_TRUE(page->NextButton()->Enabled());

    // Next: the values are stored and the session logs in; meanwhile Checking, Next off.
    page->NextButton()->Click();
    EXPECT_EQ(std::string(store_->upload_pop_server.c_str()), "127.0.0.1");
    EXPECT_EQ(Shown(page), kChecking);
    EXPECT_TRUE(page->ButtonPanel()->Visible());
    EXPECT_FALSE(page->NextButton()->Enabled());
    EXPECT_TRUE(page->NextButtonPressed());

    ASSERT_TRUE(PumpUntil([] { return SyncIsConnectedAndAuthenticated(); }, 20s));
    ASSERT_TRUE(Settle(page));
    EXPECT_EQ(Shown(page), kConnected);
    EXPECT_FALSE(page->ButtonPanel()->Visible());
    EXPECT_FALSE(page->NextButtonPressed());
    EXPECT_EQ(ActivePage(), "FeaturesTab");
    EXPECT_FALSE(store_->can_try_switching_to_pop_port);
    // No retry port was tried or stored.
    EXPECT_EQ(std::string(store_->upload_pop_server.c_str()), "127.0.0.1");
    // The same message again does not set the text again.
    const int sets = page->IntroSetCount();
    page->AccountPageCheck();
    EXPECT_EQ(page->IntroSetCount(), sets);
}

// A server that no longer serves this program's version: the page says so, and does not send
// the user to check an address and password that were right.
TEST_F(AccountWizard, ARefusedVersionIsShownAloneNotAsAProblemWithTheAccount) {
    Listen listen;
    listen.require = "99.0";
    quillpost::Server* server = Serve(listen);
    ASSERT_TRUE(server);
    store_->default_quillmate_port = server->plain_port();
    AccountPage* page = ShowAndType("secret");
    page->NextButton()->Click();
    ASSERT_TRUE(Settle(page));
    EXPECT_FALSE(SyncIsConnectedAndAuthenticated());
    EXPECT_TRUE(SyncFailedVersion());
    const std::string shown = Shown(page);
    EXPECT_EQ(shown, SyncFailMessage().c_str());
    EXPECT_NE(shown.find("is too old. You need to upgrade to version 99.0"), std::string::npos)
        << shown;
    EXPECT_EQ(shown.find("There is a problem"), std::string::npos) << shown;
}

TEST_F(AccountWizard, ARefusedLoginShowsTheProblemAndTurnsToTheAccountPageAtNext) {
    quillpost::Server* server = Serve({});
    ASSERT_TRUE(server);
    store_->default_quillmate_port = server->plain_port();
    AccountPage* page = ShowAndType("wrong");
    Mark();
    page->NextButton()->Click();
    ASSERT_TRUE(Settle(page));
    EXPECT_TRUE(page->AuthFailedSeen());
    EXPECT_FALSE(SyncIsConnectedAndAuthenticated());
    EXPECT_EQ(Shown(page), kProblem + SyncFailMessage().c_str());
    EXPECT_FALSE(SyncFailMessage().IsEmpty());
    EXPECT_TRUE(page->ButtonPanel()->Visible());
    EXPECT_TRUE(page->NextButton()->Enabled()); // the user may try again
    EXPECT_FALSE(page->NextButtonPressed());
    EXPECT_EQ(ActivePage(), "AccountTab");
    // A refused login is not a failure to connect: no retry on another port.
    EXPECT_EQ(SessionsMade(), 1);
}

TEST_F(AccountWizard, AFailureToConnectIsRetriedOnceOnTheStandardPort) {
    // The retry goes to the well-known ports themselves: a mail server of this machine (a
    // system dovecot started by its package) would answer there in place of the test's own.
    for (int port : {110, 995}) {
        quillpost::RawClient probe(std::chrono::milliseconds(500));
        if (probe.Connect(port))
            GTEST_SKIP() << "port " << port << " is held by a server of this machine";
    }
    struct Case {
        const char* what;
        int type;           // pop_connection_type
        bool server_at_alt; // a server listens on 110 or 995
        bool port_in_text;  // the POP server text names the (closed) port
        const char* stored; // upload_pop_server afterwards; null: as typed
        const char* state;  // what the page ends on
        int sessions;       // sessions made for the attempt
    } cases[] = {
        {"regular: retried on 110, which logs in (STLS offered) and is kept", 0, true, false,
         "127.0.0.1:110", "connected", 2},
        {"STARTTLS: retried on 110 as well", 1, true, false, "127.0.0.1:110", "connected", 2},
        {"TLS: retried on 995, which logs in and is kept", 2, true, false, "127.0.0.1:995",
         "connected", 2},
        {"nothing on 110 either: one retry, then the problem", 0, false, false, "127.0.0.1",
         "problem", 2},
        {"a port in the server text: no retry", 0, true, true, nullptr, "problem", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        const int closed = quillpost::RefusedPort();
        quillpost::Server* alt = nullptr;
        if (c.server_at_alt) {
            alt = Serve(c.type == 2 ? Listen{0, 995, true} : Listen{110, 0, true});
            ASSERT_TRUE(alt);
        }
        store_->default_quillmate_port = closed;
        store_->default_quillmate_port_secure = closed;
        store_->pop_connection_type = c.type;
        store_->SetOldValues();
        const std::string typed =
            c.port_in_text ? "127.0.0.1:" + std::to_string(closed) : "127.0.0.1";
        AccountPage* page = ShowAndType("secret");
        page->PopServer()->SetText(typed.c_str());
        Mark();
        page->NextButton()->Click();
        ASSERT_TRUE(Settle(page));
        PumpFor(300ms); // nothing further starts
        EXPECT_EQ(SessionsMade(), c.sessions);
        EXPECT_EQ(std::string(store_->upload_pop_server.c_str()), c.stored ? c.stored : typed);
        EXPECT_EQ(std::string(page->PopServer()->Text().c_str()), c.stored ? c.stored : typed);
        if (std::string(c.state) == "connected") {
            EXPECT_EQ(Shown(page), kConnected);
            EXPECT_EQ(SyncGetTryAltPort(), 0);
            if (c.type != 2) {
                // On the standard port the session took up the server's STLS offer.
                bool stls = false;
                for (const quillpost::TranscriptEntry& e : alt->Transcript())
                    stls = stls || (e.direction == 'C' && e.line == "stls");
                EXPECT_TRUE(stls);
            }
            // The kept port is in the saved file, and a later login does not add it again.
            TPreferences reread(store_->Folders());
            reread.Load();
            EXPECT_EQ(std::string(reread.upload_pop_server.c_str()), c.stored);
            page->NextButton()->Click();
            ASSERT_TRUE(Settle(page));
            EXPECT_EQ(std::string(store_->upload_pop_server.c_str()), c.stored);
        } else {
            EXPECT_EQ(Shown(page), kProblem + SyncFailMessage().c_str());
            EXPECT_TRUE(SyncFailedConnect());
            if (alt) {
                EXPECT_EQ(alt->Connections(), 0);
            }
        }
    }
}

TEST_F(AccountWizard, AfterTheSessionsOwnLoginWasRefusedAnApplyCountsAsAnAttempt) {
    quillpost::Server* server = Serve({});
    ASSERT_TRUE(server);
    // An account that logged in before, whose password has since changed on the server.
    store_->default_quillmate_port = server->plain_port();
    store_->can_try_switching_to_pop_port = false;
    store_->upload_email = "alice@127.0.0.1";
    store_->upload_pop_server = "127.0.0.1";
    store_->upload_smtp_server = "127.0.0.1";
    store_->upload_smtp_auth_user = "alice";
    store_->upload_smtp_auth_pass = "old";
    store_->SetOldValues();
    window_ = std::make_unique<TPreferencesWindow>(store_.get());
    window_->Show();
    AccountPage* page = window_->Account();
    SyncDoNextPendingOperation(); // the session's own attempt, not the wizard's
    ASSERT_TRUE(Settle(page));
    ASSERT_TRUE(page->AuthFailedSeen());
    EXPECT_FALSE(page->NextPressed());
    EXPECT_EQ(Shown(page), kProblem + SyncFailMessage().c_str());

    page->Password()->SetText("secret");
    static_cast<IButton*>(window_->FindComponent("ApplyButton"))->Click();
    EXPECT_TRUE(page->NextPressed());
    EXPECT_FALSE(page->NextButtonPressed()); // no waiting cursor
    EXPECT_EQ(Shown(page), kChecking);
    ASSERT_TRUE(PumpUntil([] { return SyncIsConnectedAndAuthenticated(); }, 20s));
    ASSERT_TRUE(Settle(page));
    EXPECT_EQ(Shown(page), kConnected);
    EXPECT_FALSE(page->AuthFailedSeen());
}

} // namespace
