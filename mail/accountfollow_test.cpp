// The store following a change of the accounts: a gone account's folders put away with their
// ids out of the lists and their notifications withdrawn, the kept accounts' folders and ids
// untouched, a new account's folders loaded, an account that comes back under its old
// numbers, and the preferences' notice reaching the store.
#include "mail/store_testing.h"

#include <filesystem>
#include <string>

#include "mail/flags.h"
#include "mail/headers.h"
#include "mail/notices.h"
#include "mail/unseen.h"
#include "notify/notifyqueue.h"
#include "prefs/store/preferences.h"

namespace {

class AccountsFollow : public MailStoreTest {
  protected:
    void SetUp() override {
        MailStoreTest::SetUp();
        NotifyClear();
        NotifyClearAllOfType(1);
        NotifyClearAllOfType(2);
        NotifyWithCallbackCancel();
    }
    void TearDown() override {
        NotifyClearAllOfType(1);
        NotifyClearAllOfType(2);
        NotifyWithCallbackCancel();
        MailStoreTest::TearDown();
    }
    // An unseen message with a reminder that is due now.
    static int AddReminded(const char* folder, const char* subject) {
        int id = -1;
        const std::string text = std::string("From: Ann <ann@example.com>\r\nSubject: ") +
                                 subject + "\r\n\r\nbody\r\n";
        EXPECT_TRUE(MessageAdd(folder, text.c_str(), MessageDefaultFlags(), false, true, &id));
        MessageIndex* record = MessageIndexGet(id);
        record->reminder = kNow;
        MessageReminderChanged(*record);
        return id;
    }
    static bool Queued(int type, int id) {
        for (int i = 0; i < NotifyEvents.Count(); ++i)
            if (NotifyEvents.Item(i).type == type && NotifyEvents.Item(i).number == id)
                return true;
        return false;
    }
    static int Number(const char* name) {
        const MESSAGE_FOLDER* folder = MessageFolderFind(name);
        return folder ? folder->number : -1;
    }
};

TEST_F(AccountsFollow, AGoneAccountsFoldersArePutAwayWhileTheOthersKeepTheirMessages) {
    Load({"A", "B"});
    const int a = AddReminded("A/Inbox", "for A");
    const int b = AddReminded("B/Inbox", "for B");
    MessagesGenerateNotifies();
    ASSERT_TRUE(Queued(1, a) && Queued(1, b));
    const int generation = MessageStoreGeneration();

    // A is renamed C: A leaves, C comes, B stays (second now).
    MessagesFollowAccounts(Accounts({"C", "B"}));

    EXPECT_NE(generation, MessageStoreGeneration());
    EXPECT_EQ(nullptr, MessageFolderFind("A/Inbox"));
    EXPECT_EQ(nullptr, MessageIndexGet(a)) << "a gone folder's id names no message";
    EXPECT_FALSE(MessageUnSeenList().Contains(a));
    EXPECT_FALSE(MessageReminderList().Contains(a));
    EXPECT_FALSE(Queued(1, a)) << "its reminder is withdrawn";
    EXPECT_FALSE(Queued(2, a));
    EXPECT_TRUE(MessageFolderGetByFolderNum(1)->gone);
    EXPECT_STREQ("A/Inbox", MessageFolderGetByFolderNum(1)->name);
    EXPECT_EQ(0, MessageFolderGetByFolderNum(1)->count);
    // Its files stay where they are.
    EXPECT_NE(std::string::npos, Read(File("A/Inbox", false)).find("for A"));

    // B's message keeps its id, its place in the lists and its account.
    ASSERT_NE(nullptr, MessageIndexGet(b));
    EXPECT_STREQ("for B", MessageIndexGet(b)->subject);
    EXPECT_EQ(6, Number("B/Inbox"));
    EXPECT_TRUE(MessageUnSeenList().Contains(b));
    EXPECT_TRUE(MessageReminderList().Contains(b));
    EXPECT_TRUE(Queued(1, b));
    ASSERT_NE(nullptr, GetAccountForMessage(b));
    EXPECT_EQ("B", GetAccountForMessage(b)->name);

    // C gets its folders after every earlier number; its Inbox takes mail.
    EXPECT_EQ(10, Number("C"));
    EXPECT_EQ(11, Number("C/Inbox"));
    EXPECT_EQ(14, Number("C/Trash"));
    EmailAccount c;
    c.name = "C";
    EXPECT_EQ(MessageFolderFind("C/Inbox"), GetInboxFolderForAccount(&c));
    EXPECT_TRUE(MessageAdd("C/Inbox", "Subject: new\r\n\r\n.\r\n", MessageDefaultFlags(), false,
                           true, nullptr));
    EXPECT_FALSE(MessageAdd("A/Inbox", "Subject: new\r\n\r\n.\r\n", MessageDefaultFlags(), false,
                            true, nullptr))
        << "a put-away folder takes nothing";
}

TEST_F(AccountsFollow, AnAccountThatComesBackHasItsFoldersUnderTheirOldNumbers) {
    Write(mail_ + "A/Archive.index", "");
    Load({"A"});
    const int a = AddReminded("A/Inbox", "kept");
    MessagesFollowAccounts(Accounts({"C"}));
    ASSERT_EQ(nullptr, MessageIndexGet(a));
    const int folders = MessageFolders().Count();

    MessagesFollowAccounts(Accounts({"A"}));

    EXPECT_EQ(folders, MessageFolders().Count()) << "no new numbers are taken";
    EXPECT_EQ(1, Number("A/Inbox"));
    EXPECT_EQ(5, Number("A/Archive"));
    ASSERT_NE(nullptr, MessageIndexGet(a)) << "the old id names the same message again";
    EXPECT_STREQ("kept", MessageIndexGet(a)->subject);
    EXPECT_TRUE(MessageUnSeenList().Contains(a));
    EXPECT_TRUE(MessageReminderList().Contains(a));
    EXPECT_EQ(nullptr, MessageFolderFind("C/Inbox"));
    EXPECT_EQ(0, MessageFolderFind("A")->account);
    EXPECT_TRUE(MessageFolderFind("A/Inbox")->is_inbox);
}

TEST_F(AccountsFollow, TheSameAccountsChangeNothingAndAnUnloadedStoreFollowsNothing) {
    MessagesFollowAccounts(Accounts({"A"}));
    EXPECT_FALSE(MessagesLoaded());
    EXPECT_EQ(0, MessageFolders().Count());

    Load({"A", "B"});
    const int generation = MessageStoreGeneration();
    MessagesFollowAccounts(Accounts({"A", "B"}));
    EXPECT_EQ(generation, MessageStoreGeneration());
    EXPECT_EQ(10, MessageFolders().Count());

    // The same names in another order: the folders stay, their accounts follow the order.
    MessagesFollowAccounts(Accounts({"B", "A"}));
    EXPECT_EQ(10, MessageFolders().Count());
    EXPECT_EQ(1, MessageFolderFind("A/Inbox")->account);
    EXPECT_EQ(0, MessageFolderFind("B/Inbox")->account);
    EXPECT_EQ("B", MessageStoreAccounts().Item(0).name);
}

TEST_F(AccountsFollow, TheRebuiltAccountsOfThePreferencesReachTheStoreThroughTheirNotice) {
    TPreferences store({"/nonexistent-user/", "/nonexistent-program/"});
    TPreferences* before = Preferences;
    Preferences = &store;
    store.upload_email = "old@example.com";
    store.AccountsInit();
    MessagesLoad(store.accounts);
    const int id = AddReminded("old@example.com/Inbox", "old");

    store.upload_email = "new@example.com";
    store.AccountsInit();
    PrefsChangedOrLoaded().Notify(false);

    EXPECT_EQ(nullptr, MessageFolderFind("old@example.com/Inbox"));
    EXPECT_EQ(nullptr, MessageIndexGet(id));
    EXPECT_NE(nullptr, MessageFolderFind("new@example.com/Inbox"));
    EXPECT_EQ("new@example.com", MessageStoreAccounts().Item(0).name);

    // A change whose notice never came (its save failed): the once-a-second work follows it.
    store.upload_email = "old@example.com";
    store.AccountsInit();
    MessagesFollowPreferences();
    EXPECT_NE(nullptr, MessageIndexGet(id));
    Preferences = before;
}

} // namespace
