// The folder list: loading from accounts, the discovery of folders on disk, ids, counts and
// the unseen and reminder lists.
#include "mail/store_testing.h"

#include "mail/headers.h"
#include "mail/unseen.h"
#include "foundation/timeconv.h"

#include <vector>

namespace {

using MailFolders = MailStoreTest;

// Checks the folder list against a mail directory on disk: names and numbers after a load, ids,
// counts, the unseen and reminder lists, import and freeing. Tests that need files on disk write
// them before the load, which is when they are read. Names returns the folder names in list order
// and checks on the way that each folder's number is its position, so a comparison of names tests
// the numbering too. With the single account "A", the standard folders take the numbers 0 to 4, on
// which the expected ids and counts rest.
std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int i = 0; i < MessageFolders().Count(); ++i) {
        EXPECT_EQ(MessageFolders().Item(i).number, i);
        names.push_back(MessageFolders().Item(i).name);
    }
    return names;
}

TEST_F(MailFolders, TwoAccountsGiveTheirStandardFoldersInOrder) {
    Load({"A", "B"});
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "A/Inbox", "A/Sent", "A/Drafts", "A/Trash",
                                                 "B", "B/Inbox", "B/Sent", "B/Drafts", "B/Trash"}));
    // A's five folders take 0 to 4 and B's top folder 5, which leaves 6 for its Inbox.
    EXPECT_EQ(MessageFolderFind("B/Inbox")->number, 6);
    EXPECT_TRUE(MessageFolderFind("A")->is_account);
    EXPECT_TRUE(MessageFolderFind("A/Inbox")->is_inbox);
    EXPECT_TRUE(MessageFolderFind("A/Sent")->is_sent);
    EXPECT_TRUE(MessageFolderFind("A/Drafts")->is_drafts);
    EXPECT_TRUE(MessageFolderFind("A/Trash")->is_trash);
    EXPECT_EQ(MessageFolderFind("B/Inbox")->account, 1);
    // The top folder has no files.
    EXPECT_FALSE(std::filesystem::exists(File("A", true)));
    EXPECT_TRUE(std::filesystem::exists(File("A/Inbox", true)));
}

// "Archive" exists as an index file and as a directory but gives one folder, while
// "Deep/er/most.index" gives three, one for each directory and one for the file. "x.INDEX" is
// ignored because the case of the ending counts. "A/.." comes first since the order is that of the
// encoded names, and "%" sorts before the letters.
TEST_F(MailFolders, FoldersOnDiskAreFoundOnceAndOtherFilesAreIgnored) {
    const std::string a = mail_ + "A/";
    for (const char* file : {"Archive.index", "Archive/2004.index", "notes.index.bak", "x.INDEX",
                             "inbox.uidl", "Inbox.data", "Deep/er/most.index", "%2E%2E.index"})
        Write(a + file, "");
    Load({"A"});
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "A/Inbox", "A/Sent", "A/Drafts", "A/Trash",
                                                 "A/..", "A/Archive", "A/Archive/2004", "A/Deep",
                                                 "A/Deep/er", "A/Deep/er/most"}));
    // A folder named ".." keeps its files inside the account's folder.
    EXPECT_EQ(File("A/..", true), a + "%2E%2E.index");
    // The first load created the index files of the standard folders, so this scan meets them on
    // disk and must still end with the same 11 folders.
    Reload({"A"});
    EXPECT_EQ(Names().size(), 11u);
}

TEST_F(MailFolders, FolderNamesCountTheirCase) {
    Load({"A"});
    EXPECT_FALSE(MessageFolderAdd(0, "A/Inbox", kFolderOther));
    // Another case makes another name, so this becomes a sixth folder beside "A/Inbox".
    EXPECT_TRUE(MessageFolderAdd(0, "A/inbox", kFolderOther));
    EXPECT_EQ(MessageFolders().Count(), 6);
    EXPECT_EQ(MessageFolderFind("A/INBOX"), nullptr);
}

TEST_F(MailFolders, IdsAreFolderAndPositionByArithmetic) {
    MESSAGE_FOLDER folder;
    struct Case {
        int number, position, id;
    } cases[] = {{0, 0, 1}, {1, 0, 4194305}, {3, 10, 12582923}};
    // The folder needs nothing but its number here, as the id is pure arithmetic: 3 * 4194304 + 10
    // + 1 = 12582923.
    for (const Case& c : cases) {
        folder.number = c.number;
        EXPECT_EQ(MessageFolderIndexToID(folder, c.position), c.id);
    }
    Load({"A"});
    int id = 0;
    // Drafts is folder 3 and the eleventh message has position 10, so the last id has to match the
    // third case above.
    for (int i = 0; i < 11; ++i)
        ASSERT_TRUE(
            MessageAdd("A/Drafts", "Subject: d\r\n\r\n", MessageReadFlags(), false, false, &id));
    EXPECT_EQ(id, 12582923);
    EXPECT_EQ(MessageIndexGet(id)->position, 10);
    EXPECT_EQ(MessageFolderGet(id)->number, 3);
    // The ids that must find nothing: one past the last message, a negative one, a bare multiple
    // of the step (position -1), and one in a folder that does not exist.
    EXPECT_EQ(MessageIndexGet(id + 1), nullptr);
    EXPECT_EQ(MessageIndexGet(-1), nullptr);
    EXPECT_EQ(MessageIndexGet(3 * 4194304), nullptr);
    EXPECT_EQ(MessageIndexGet(99 * 4194304 + 1), nullptr);
    EXPECT_EQ(MessageFolderGetByFolderNum(5), nullptr);
}

TEST_F(MailFolders, FlagsDecideTheCountsAndTheUnseenList) {
    Load({"A"});
    MESSAGE_FOLDER* inbox = MessageFolderFind("A/Inbox");
    // The read flags set both read and seen, so this message raises the count only; the default
    // flags further down raise the unread count and the unseen list as well.
    ASSERT_TRUE(MessageAdd(inbox, "Subject: r\r\n\r\n", MessageReadFlags(), false, true, nullptr));
    EXPECT_EQ(inbox->count, 1);
    EXPECT_EQ(inbox->unread_count, 0);
    EXPECT_EQ(MessageUnSeenList().Count(), 0);
    ASSERT_TRUE(
        MessageAdd(inbox, "Subject: n\r\n\r\n", MessageDefaultFlags(), false, true, nullptr));
    EXPECT_EQ(inbox->count, 2);
    EXPECT_EQ(inbox->unread_count, 1);
    EXPECT_EQ(MessageUnSeenList().Count(), 1);
    // An unknown name must not create a folder on the way, neither in the list nor on disk.
    EXPECT_FALSE(
        MessageAdd("A/Nowhere", "Subject: x\r\n\r\n", MessageReadFlags(), false, true, nullptr));
    EXPECT_FALSE(std::filesystem::exists(File("A/Nowhere", true)));
    EXPECT_FALSE(MessageAdd(static_cast<MESSAGE_FOLDER*>(nullptr), "x", MessageReadFlags(), false,
                            true, nullptr));
}

// The first two records are deleted and count nowhere. The third is read but not seen and the
// fourth seen but not read, which gives a count of 2, one unread and one unseen message. The
// reminders are stored as 300 and then 100, so the expected order shows that they are sorted.
TEST_F(MailFolders, DeletedAndReadRecordsCountAsTheyWereStored) {
    const std::string index = std::string(kMessageIndexVersionLine) +
                              "\r\nFlag:D.......\r\nData:0,0\r\n\r\n"
                              "Flag:RSD.....\r\nData:0,0\r\n\r\n"
                              "Flag:R.......\r\nRmnd:300........\r\nData:0,0\r\n\r\n"
                              "Flag:S.......\r\nRmnd:100........\r\nData:0,0\r\n\r\n";
    Write(File("A/Inbox", true), index);
    Load({"A"});
    const MESSAGE_FOLDER* inbox = MessageFolderFind("A/Inbox");
    EXPECT_EQ(inbox->count, 2);
    EXPECT_EQ(inbox->unread_count, 1);
    // A deleted record is in neither list; reminders are in time order.
    EXPECT_EQ(MessageUnSeenList().Count(), 1);
    ASSERT_EQ(MessageReminderList().Count(), 2);
    EXPECT_EQ(MessageIndexGet(MessageReminderList().Item(0))->reminder, 100);
    EXPECT_EQ(MessageIndexGet(MessageReminderList().Item(1))->reminder, 300);
}

TEST_F(MailFolders, TheUnseenListIsInDateOrderUpToTwoHundred) {
    Load({"A"});
    auto add = [](int32_t date) {
        int id = 0;
        const std::string text =
            "Subject: u\r\nDate: " + std::string(LibMailTime(date).c_str()) + "\r\n\r\n";
        EXPECT_TRUE(MessageAdd("A/Inbox", text.c_str(), MessageDefaultFlags(), false, false, &id));
        EXPECT_EQ(MessageIndexGet(id)->date, date);
        return id;
    };
    // Added as 30, 10, 20 so that neither appending nor inserting at the front would give the
    // expected order by chance.
    const int d30 = add(30), d10 = add(10), d20 = add(20);
    EXPECT_EQ(MessageUnSeenList().Item(0), d10);
    EXPECT_EQ(MessageUnSeenList().Item(1), d20);
    EXPECT_EQ(MessageUnSeenList().Item(2), d30);
    while (MessageUnSeenList().Count() < 200)
        add(1000);
    // The 201st entry has the earliest date of all but lands at position 200, the end: beyond 200
    // entries a new id is appended without being sorted in.
    const int oldest = add(1);
    EXPECT_EQ(MessageUnSeenList().Item(200), oldest);
}

TEST_F(MailFolders, FreeingTwiceFreesOnceAndALoadHappensOnce) {
    Load({"A"});
    // The store is loaded already, so B is not taken in and the count stays at 5 instead of 10.
    Load({"A", "B"});
    EXPECT_EQ(MessageFolders().Count(), 5);
    MessagesFreeAll();
    EXPECT_FALSE(MessagesLoaded());
    EXPECT_EQ(MessageFolders().Count(), 0);
    MessagesFreeAll();
    EXPECT_FALSE(MessagesLoaded());
}

// MessagesInit asks MessagingAllowed first, which MessagesLoad does not; with the client off, not
// even the mail directory may appear.
TEST_F(MailFolders, TheSwitchedOffClientLoadsNothing) {
    MessagesInit();
    EXPECT_FALSE(MessagesLoaded());
    EXPECT_EQ(MessageFolders().Count(), 0);
    EXPECT_FALSE(std::filesystem::exists(mail_));
}

TEST_F(MailFolders, ImportAddsEveryMatchingFileAsAReadMessage) {
    const std::string from = mail_ + "../import/";
    Write(from + "one.eml", "Subject: one\r\n\r\n1\r\n");
    Write(from + "two.eml", "Subject: two\r\n\r\n2\r\n");
    Write(from + "skip.txt", "Subject: no\r\n\r\n");
    Load({"A"});
    // "Inbox" is completed to "A/Inbox" with the first account's name, and "skip.txt" does not
    // match the pattern.
    EXPECT_EQ(MessageImport((from + "*.eml").c_str(), "Inbox"), 2);
    const MESSAGE_FOLDER* inbox = MessageFolderFind("A/Inbox");
    ASSERT_EQ(inbox->messages.Count(), 2);
    EXPECT_TRUE(inbox->messages.Item(0).read && inbox->messages.Item(0).seen);
    // "A/Nowhere" is not in the list, so both files are skipped and none is counted as added.
    EXPECT_EQ(MessageImport((from + "*.eml").c_str(), "Nowhere"), 0);
    std::filesystem::remove_all(from);
}

} // namespace
