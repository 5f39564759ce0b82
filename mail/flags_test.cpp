// Flags, copies, moves, trash, reply addresses and Message-IDs.
#include "mail/store_testing.h"

#include "mail/cache.h"
#include "mail/flags.h"
#include "mail/headers.h"
#include "mail/unseen.h"

namespace {

// Exercises the message operations against a real store with one account, checking both the
// records in memory and the index text on disk. Each test starts from a freshly loaded store, adds
// messages through Add, changes them by id and then looks at the folder counters, the unseen and
// reminder lists and the flag letters in the file. Two tests free all messages and load them
// again, which proves that a change was written and not only held in memory. Ids stay valid over
// such a reload because they follow from a record's place in its folder.
class Flags : public MailStoreTest {
  protected:
    void SetUp() override {
        MailStoreTest::SetUp();
        AList<EmailAccount> accounts = Accounts({"me@example.com"});
        accounts.Item(0).email = "me@example.com";
        MessagesLoad(accounts);
    }
    static MESSAGE_FOLDER* Inbox() { return MessageFolderFind("me@example.com/Inbox"); }
    static MESSAGE_FOLDER* Trash() { return MessageFolderFind("me@example.com/Trash"); }
    static MESSAGE_FOLDER* Sent() { return MessageFolderFind("me@example.com/Sent"); }
    // Fails the running test when the message is not stored, and then returns the -1 that id began
    // with.
    static int Add(MESSAGE_FOLDER* folder, const std::string& text, MessageFlags flags) {
        int id = -1;
        EXPECT_TRUE(MessageAdd(folder, text.c_str(), flags, false, true, &id));
        return id;
    }
    // Reads the index from disk without flushing first. Changes show up at once because the
    // folder's files are opened unbuffered.
    static std::string IndexText() {
        return Read(MessageFolderFile("me@example.com/Inbox", true).c_str());
    }
};

// The account's own address stands in both To and CC beside a foreign one, so a reply to all has
// something to drop and something to keep in each list.
const char kReceived[] = "From: X <x@example.com>\r\nTo: me@example.com, Y <y@example.com>\r\n"
                         "CC: z@example.com, me@example.com\r\nSubject: s\r\n"
                         "Message-ID: <abc@x>\r\n\r\nbody\r\n";

TEST_F(Flags, ReadAndSeen) {
    const int id = Add(Inbox(), kReceived, MessageDefaultFlags());
    EXPECT_EQ(Inbox()->unread_count, 1);
    EXPECT_TRUE(MessageUnSeenList().Contains(id));
    EXPECT_TRUE(MessageSetRead(id, true, true));
    EXPECT_TRUE(MessageIndexGet(id)->read && MessageIndexGet(id)->seen);
    EXPECT_EQ(Inbox()->unread_count, 0);
    EXPECT_FALSE(MessageUnSeenList().Contains(id));
    EXPECT_FALSE(MessageSetRead(id, true, true));
    // The flag value is eight characters wide: the letters R and S, then six dots of padding.
    EXPECT_NE(IndexText().find("Flag:RS......"), std::string::npos);
    // Turning read off raises the unread count again but leaves seen set, which the reload below
    // confirms.
    EXPECT_TRUE(MessageSetRead(id, false, false));
    EXPECT_EQ(Inbox()->unread_count, 1);
    EXPECT_FALSE(MessageGetRead(id));
    // Without flush an unseen message is marked seen but stays listed.
    const int other = Add(Inbox(), kReceived, MessageDefaultFlags());
    EXPECT_TRUE(MessageSetRead(other, true, false));
    EXPECT_TRUE(MessageIndexGet(other)->seen);
    EXPECT_TRUE(MessageUnSeenList().Contains(other));
    // After a restart the flags read back as written.
    MessageFoldersFlush();
    MessagesFreeAll();
    AList<EmailAccount> accounts = Accounts({"me@example.com"});
    MessagesLoad(accounts);
    EXPECT_FALSE(MessageIndexGet(id)->read);
    EXPECT_TRUE(MessageIndexGet(id)->seen);
    EXPECT_TRUE(MessageIndexGet(other)->read);
}

TEST_F(Flags, RepliedChangesOnlyOnce) {
    const int id = Add(Inbox(), kReceived, MessageReadFlags());
    EXPECT_TRUE(MessageSetReplied(id, true, true));
    const std::string after = IndexText();
    // The flag already has the wanted value, so the call reports no change and the index text
    // stays identical.
    EXPECT_FALSE(MessageSetReplied(id, true, true));
    EXPECT_EQ(IndexText(), after);
    // Letters are packed without gaps, so A directly follows RS when the message is not deleted.
    EXPECT_NE(after.find("Flag:RSA....."), std::string::npos);
}

TEST_F(Flags, RemovingCountsOnceAndLeavesTheListsAndTheReminder) {
    const int id = Add(Inbox(), kReceived, MessageDefaultFlags());
    // The caller sets the field first and then reports the change. The time lies before kNow, so
    // this reminder is already due.
    MessageIndexGet(id)->reminder = kNow - 10;
    MessageReminderChanged(*MessageIndexGet(id));
    EXPECT_EQ(MessageNumReminders(), 1);
    EXPECT_TRUE(MessageRemoveFromFolder(id, true));
    EXPECT_EQ(Inbox()->count, 0);
    EXPECT_EQ(Inbox()->unread_count, 0);
    EXPECT_FALSE(MessageUnSeenList().Contains(id));
    EXPECT_EQ(MessageNumReminders(), 0);
    // Removing a deleted message again still succeeds, but must not lower the counters a second
    // time.
    EXPECT_TRUE(MessageRemoveFromFolder(id, true));
    EXPECT_EQ(Inbox()->count, 0);
    // A deleted record loads into neither list.
    MessagesFreeAll();
    MessagesLoad(Accounts({"me@example.com"}));
    EXPECT_TRUE(MessageIndexGet(id)->deleted);
    EXPECT_EQ(MessageNumReminders(), 0);
    EXPECT_FALSE(MessageUnSeenList().Contains(id));
}

TEST_F(Flags, MoveToTrashStoresAReadSeenCopyAndDeletesTheOriginal) {
    const int id = Add(Inbox(), kReceived, MessageDefaultFlags());
    ASSERT_TRUE(MessageMoveToTrash(id, true));
    EXPECT_TRUE(MessageIndexGet(id)->deleted);
    ASSERT_EQ(Trash()->messages.Count(), 1);
    const MessageIndex& copy = Trash()->messages.Item(0);
    EXPECT_TRUE(copy.read && copy.seen);
    EXPECT_FALSE(MessageUnSeenList().Contains(copy.id));
    // The original is already deleted. The empty Sent folder shows that the refusal comes before a
    // copy is stored.
    EXPECT_FALSE(MessageMoveToFolder(id, Sent(), false, true));
    EXPECT_EQ(Sent()->messages.Count(), 0);
    AnsiString a, b;
    ASSERT_TRUE(MessageGetSource(id, &a));
    ASSERT_TRUE(MessageGetSource(copy.id, &b));
    EXPECT_EQ(a, b);
}

TEST_F(Flags, MemoryOnlyMessagesAreNeverChanged) {
    const int id = VirtualMessageAdd(kReceived);
    EXPECT_FALSE(MessageSetRead(id, true, true));
    EXPECT_FALSE(MessageSetReplied(id, true, true));
    EXPECT_FALSE(MessageRemoveFromFolder(id, true));
    EXPECT_FALSE(MessageMoveToTrash(id, true));
    EXPECT_FALSE(MessageIndexGet(id)->read);
    VirtualMessagesFree();
}

TEST_F(Flags, ReplyAddresses) {
    const int received = Add(Inbox(), std::string(kReceived), MessageDefaultFlags());
    const int with_reply_to = Add(
        Inbox(), "From: x@example.com\r\nReply-To: list@example.com\r\nTo: me@example.com\r\n\r\n",
        MessageDefaultFlags());
    const int sent =
        Add(Sent(), "From: me@example.com\r\nTo: Q <q@example.com>, r@example.com\r\n\r\n",
            MessageReadFlags());
    const int only_me =
        Add(Inbox(), "From: x@example.com\r\nTo: me@example.com\r\n\r\n", MessageDefaultFlags());
    // Three cases of choosing the address: Reply-To wins over From, one's own sent message goes to
    // its first To address, and a plain received message goes back to From. The display name is
    // kept.
    EXPECT_STREQ(MessageGetReplyAddress(*MessageIndexGet(with_reply_to)).c_str(),
                 "list@example.com");
    EXPECT_STREQ(MessageGetReplyAddress(*MessageIndexGet(sent)).c_str(), "Q <q@example.com>");
    EXPECT_STREQ(MessageGetReplyAddress(*MessageIndexGet(received)).c_str(), "X <x@example.com>");
    AnsiString cc;
    // The sender leads the To list, followed by the original To addresses without one's own.
    EXPECT_STREQ(MessageGetReplyAllAddresses(*MessageIndexGet(received), cc).c_str(),
                 "X <x@example.com>, Y <y@example.com>");
    EXPECT_STREQ(cc.c_str(), "z@example.com");
    EXPECT_TRUE(MessageCanReplyAll(MessageIndexGet(received)));
    // Only one address is left here once one's own is removed, and the next message is one's own.
    EXPECT_FALSE(MessageCanReplyAll(MessageIndexGet(only_me)));
    EXPECT_FALSE(MessageCanReplyAll(MessageIndexGet(sent)));
    EXPECT_FALSE(MessageCanReplyAll(nullptr));
}

TEST_F(Flags, MessageIdsAreFoundExactly) {
    const int id = Add(Inbox(), kReceived, MessageDefaultFlags());
    EXPECT_EQ(MessageIDToMid("<abc@x>"), id);
    EXPECT_EQ(MessageIDToMid("<ABC@x>"), -1);
    EXPECT_EQ(MessageIDToMid(""), -1);
}

TEST_F(Flags, SpecialFoldersOfAnAccount) {
    const int id = Add(Inbox(), kReceived, MessageDefaultFlags());
    const EmailAccount* account = GetAccountForMessage(id);
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(GetInboxFolderForAccount(account), Inbox());
    EXPECT_EQ(GetSentFolderForAccount(account), Sent());
    EXPECT_EQ(GetTrashFolderForMessage(id), Trash());
    EXPECT_EQ(GetDraftsFolderForAccount(nullptr), nullptr);
    // Built like the ids of MessageFolderReadIndexAdd: a folder number times a step, plus 1 for
    // the first record. No folder has the number 77 here.
    EXPECT_EQ(GetAccountForMessage(77 * 4194304 + 1), nullptr);
}

} // namespace
