// The accounts' POP polling against a real dovecot on a loopback port: fetched messages land
// in the Inbox unread and unseen (with their ids in "inbox.uidl" and a notification waiting),
// the checks' pacing with the clock held, the growing wait after a failing server, which
// accounts get a client at all, and AccountIsMe's letter case.
#include "mail/store_testing.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "mail/accounts.h"
#include "mail/flags.h"
#include "mail/unseen.h"
#include "net/tcptest_testing.h"
#include "prefs/store/preferences.h"
#include "tests/quillpost/dovecot.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Drives the polling through a fixture that puts the test login in the environment and runs a POP
// server on a loopback port. A test starts the server first, because StartServer publishes its
// port in the environment and the client reads it while LoadAccount runs. WaitForCheck then pumps
// events until the check is over, Advance moves the clock by hand, and the outcome is read from
// Status and the Inbox. The AccountIsMe test uses no fixture and swaps the global Preferences for
// a local one.
constexpr char kAccount[] = "me@example.com";

const char kFirst[] = "From: Ann <ann@example.org>\r\nTo: me@example.com\r\nSubject: first\r\n"
                      "Date: Tue, 09 Nov 2004 11:00:00 +0000\r\n\r\nhello\r\n";
const char kSecond[] = "From: bob@example.org\r\nTo: me@example.com\r\nSubject: second\r\n"
                       "Date: Tue, 09 Nov 2004 11:10:00 +0000\r\n\r\nagain\r\n";

class AccountPolling : public MailStoreTest {
  protected:
    void SetUp() override {
        MailStoreTest::SetUp();
        setenv("QUILLMATE_TEST_MAIL_ADDRESS", kAccount, 1);
        setenv("QUILLMATE_TEST_MAIL_USER", "carol", 1);
        setenv("QUILLMATE_TEST_MAIL_PASSWORD", "s3cret", 1);
    }
    void TearDown() override {
        // The store goes before the server, so its POP clients are dropped while the server still
        // exists.
        MessagesFreeAll();
        dovecot_.reset();
        unsetenv("QUILLMATE_TEST_MAIL_ADDRESS");
        unsetenv("QUILLMATE_TEST_MAIL_USER");
        unsetenv("QUILLMATE_TEST_MAIL_PASSWORD");
        unsetenv("QUILLMATE_TEST_MAIL_PORT");
        MailStoreTest::TearDown();
    }
    bool StartServer(std::vector<std::string> messages) {
        if (!quillpost::Dovecot::Installed()) {
            ADD_FAILURE() << "dovecot-pop3d is not installed (scripts/setup.sh installs it)";
            return false;
        }
        quillpost::DovecotConfig config;
        config.tls = false;
        config.users.push_back({"carol", "s3cret", std::move(messages)});
        dovecot_ = std::make_unique<quillpost::Dovecot>(config);
        std::string error;
        if (!dovecot_->Start(&error)) {
            ADD_FAILURE() << error;
            return false;
        }
        setenv("QUILLMATE_TEST_MAIL_PORT", std::to_string(dovecot_->port()).c_str(), 1);
        return true;
    }
    // Loads the store with the account (its address the test address): it connects at once.
    void LoadAccount(const char* email = kAccount) {
        AList<EmailAccount> accounts = Accounts({kAccount});
        // Only the address varies; the name stays kAccount, so Status and Inbox look up the same
        // account whether or not it got a client.
        accounts.Item(0).email = email;
        MessagesLoad(accounts);
    }
    // The lookup's result is ignored: without a poll the defaults come back, with checking false
    // and no checks started.
    static AccountPollStatus Status() {
        AccountPollStatus status;
        AccountPollStatusGet(kAccount, status);
        return status;
    }
    // Waits for the end of a check, not for its success, and returns at once when no poll exists.
    // Tests therefore look at failures or checks_started as well.
    static bool WaitForCheck() {
        return PumpUntil([] { return !Status().checking; }, 30s);
    }
    static MESSAGE_FOLDER* Inbox() {
        return MessageFolderFind((std::string(kAccount) + "/Inbox").c_str());
    }
    static void Advance(int seconds) {
        rtl_clock_set(rtl_clock_now_us() + int64_t(seconds) * 1000000);
    }
    std::unique_ptr<quillpost::Dovecot> dovecot_;
};

TEST_F(AccountPolling, FetchedMessagesLandInTheInboxUnreadAndUnseenAndTheirIdsAreKept) {
    ASSERT_TRUE(StartServer({kFirst, kSecond}));
    LoadAccount();
    EXPECT_EQ(1, Status().checks_started) << "the account is polled at once";
    ASSERT_TRUE(WaitForCheck());
    EXPECT_EQ(0, Status().failures) << Status().last_error.c_str();
    ASSERT_NE(nullptr, Inbox());
    ASSERT_EQ(2, Inbox()->count);
    EXPECT_EQ(2, Inbox()->unread_count);
    for (int position = 0; position < 2; ++position) {
        // Positions in the folder are not message ids; the index and the unseen list are both
        // asked by id.
        const int id = MessageFolderIndexToID(*Inbox(), position);
        const MessageIndex* record = MessageIndexGet(id);
        ASSERT_NE(nullptr, record);
        EXPECT_FALSE(record->read);
        EXPECT_FALSE(record->seen);
        EXPECT_TRUE(MessageUnSeenList().Contains(id));
    }
    EXPECT_STREQ("first", MessageIndexGet(MessageFolderIndexToID(*Inbox(), 0))->subject);
    // Both ids are in the account's store of fetched messages.
    const std::string uidl = Read(std::string(MessageFolderFile(kAccount).c_str()) + "/inbox.uidl");
    // One line per id is expected, so two newlines stand for two remembered messages.
    EXPECT_EQ(2, std::count(uidl.begin(), uidl.end(), '\n')) << uidl;
    // After a restart the messages are read back from disk; a later check fetches nothing new.
    Reload({kAccount});
    ASSERT_NE(nullptr, Inbox());
    EXPECT_EQ(2, Inbox()->count);
}

TEST_F(AccountPolling, TwoCallsASecondApartStartOneCheckAndTheThirdStartsTheNext) {
    ASSERT_TRUE(StartServer({kFirst}));
    LoadAccount();
    ASSERT_TRUE(WaitForCheck());
    EmailAccount account;
    account.name = kAccount;
    // This record is new and has not been polled, so the 2 second limit does not hold it back
    // although the clock still shows the time of the first check. From here on its own last_check
    // sets the pace: one second later is too early, two seconds later is due.
    AccountEvery1(account);
    EXPECT_EQ(2, Status().checks_started);
    ASSERT_TRUE(WaitForCheck());
    Advance(1);
    AccountEvery1(account);
    EXPECT_EQ(2, Status().checks_started);
    Advance(1);
    AccountEvery1(account);
    EXPECT_EQ(3, Status().checks_started);
    ASSERT_TRUE(WaitForCheck());
    EXPECT_EQ(1, Inbox()->count) << "a message already fetched is not stored again";
}

TEST_F(AccountPolling, AFailingServerIsPolledWithAGrowingWait) {
    // A port where nothing listens: a server that started and stopped.
    ASSERT_TRUE(StartServer({}));
    // The port stays in the environment after the stop, so the client connects to an address where
    // nobody answers.
    dovecot_->Stop();
    LoadAccount();
    ASSERT_TRUE(WaitForCheck());
    AccountPollStatus status = Status();
    EXPECT_EQ(1, status.failures);
    EXPECT_EQ(kNow + 4, status.retry_at);
    EXPECT_FALSE(status.last_error.IsEmpty());
    EmailAccount account;
    account.name = kAccount;
    Advance(2);
    // At kNow + 2 the new record is due, but retry_at is kNow + 4, so only last_check moves. At
    // kNow + 4 both limits are met exactly, and the second check starts.
    AccountEvery1(account);
    EXPECT_EQ(1, Status().checks_started) << "still waiting";
    Advance(2);
    AccountEvery1(account);
    EXPECT_EQ(2, Status().checks_started);
    ASSERT_TRUE(WaitForCheck());
    EXPECT_EQ(2, Status().failures);
    // The second failure happens at kNow + 4 and its wait is 4 doubled once, so the next check may
    // start at kNow + 12.
    EXPECT_EQ(kNow + 4 + 8, Status().retry_at);
}

TEST_F(AccountPolling, OnlyTheConfiguredTestAccountGetsAClientAndEveryAccountsTimeAdvances) {
    LoadAccount("other@example.com");
    AccountPollStatus status;
    EXPECT_FALSE(AccountPollStatusGet(kAccount, status));
    MessagesFreeAll();
    unsetenv("QUILLMATE_TEST_MAIL_ADDRESS");
    LoadAccount();
    EXPECT_FALSE(AccountPollStatusGet(kAccount, status)) << "no test address: nobody is polled";
    // The walk sets the time of an account without a client and starts nothing.
    EmailAccount account;
    account.name = kAccount;
    AccountEvery1(account);
    EXPECT_EQ(kNow, account.last_check);
    Advance(1);
    AccountEvery1(account);
    // One second is too early, so the poll returns before it touches last_check; the next call, at
    // kNow + 2, moves it.
    EXPECT_EQ(kNow, account.last_check);
    Advance(1);
    AccountEvery1(account);
    EXPECT_EQ(kNow + 2, account.last_check);
}

TEST_F(AccountPolling, AMessageForAnAccountWithoutAnInboxIsNotTakenAsStored) {
    // The other address keeps a client from being made, yet the store still holds the account and
    // its Inbox. NewMessage can so be called directly, without a server.
    LoadAccount("other@example.com");
    EXPECT_FALSE(NewMessage("nobody@example.com", kFirst));
    EXPECT_TRUE(NewMessage(kAccount, kFirst));
    EXPECT_EQ(1, Inbox()->count);
}

TEST_F(AccountPolling, AChangedLoginGivesANewClientAndAGoneAccountNone) {
    ASSERT_TRUE(StartServer({kFirst}));
    LoadAccount();
    ASSERT_TRUE(WaitForCheck());
    // Moves the clock past the 2 second limit of the poll made at load, so that the replacement
    // client further down can start its check at once.
    Advance(2);
    EmailAccount account;
    account.name = kAccount;
    AccountEvery1(account);
    ASSERT_EQ(2, Status().checks_started);
    ASSERT_TRUE(WaitForCheck());
    AList<EmailAccount> accounts = MessageStoreAccounts();
    // The same values again keep the client.
    MessagesFollowAccounts(accounts);
    // A replaced client would start counting anew, so an unchanged 2 shows that the same entry is
    // still there; the 1 after the new password shows a fresh one.
    EXPECT_EQ(2, Status().checks_started);
    // A new password: the old client goes, a new one polls at once.
    accounts.Item(0).password = "changed";
    MessagesFollowAccounts(accounts);
    EXPECT_EQ(1, Status().checks_started);
    ASSERT_TRUE(WaitForCheck());
    // The changed password does not make the login fail, because the one the server accepts comes
    // from the environment.
    EXPECT_EQ(0, Status().failures) << Status().last_error.c_str();
    EXPECT_EQ(1, Inbox()->count) << "the message fetched before is not fetched again";
    // The account renamed: no client is left under the old name.
    accounts.Item(0).name = "renamed@example.com";
    MessagesFollowAccounts(accounts);
    AccountPollStatus status;
    EXPECT_FALSE(AccountPollStatusGet(kAccount, status));
    EXPECT_TRUE(AccountPollStatusGet("renamed@example.com", status));
}

TEST(AccountIsMe, TheFirstAccountsAddressInAnyLetterCase) {
    TPreferences store({"/nonexistent-user/", "/nonexistent-program/"});
    TPreferences* before = Preferences;
    Preferences = &store;
    EXPECT_FALSE(AccountIsMe("ann@example.org")) << "no account";
    EmailAccount first, second;
    first.email = "Ann@Example.org";
    second.email = "bob@example.org";
    store.accounts.SetCount(0);
    store.accounts.Add(first);
    store.accounts.Add(second);
    EXPECT_TRUE(AccountIsMe("ann@example.org"));
    EXPECT_TRUE(AccountIsMe("ANN@EXAMPLE.ORG"));
    EXPECT_FALSE(AccountIsMe("bob@example.org"));
    EXPECT_FALSE(AccountIsMe(""));
    // Has to run before the local store goes out of scope, or the global would point to a dead
    // object. The checks above are EXPECT, which do not leave the test early.
    Preferences = before;
}

} // namespace
