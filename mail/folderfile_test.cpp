// The folder files: byte-exact golden files, in-place rewrites, reading back, the cut-off and
// refused files, and a full device.
#include "mail/store_testing.h"

#include "mail/headers.h"
#include "mail/unseen.h"
#include "platform/rtl/spawn.h"
#include "platform/rtl/testbindir_testing.h"
#include "runtime/logring_testing.h"

#include <algorithm>
#include <cstdio>

namespace {

// The two bodies differ only by an added ">" from what is stored. "From here on" and ">From there"
// each gain one, so the 174 bytes here become a data_length of 176. The first header line begins
// with "From:" and not "From " with a blank, so it is stored as it stands.
const char kFirst[] = "From: Ann Smith <ann@example.com>\r\n"
                      "To: bob@example.com\r\n"
                      "Subject: Hello\r\n"
                      "Date: Mon, 08 Nov 2004 10:00:00 +0000\r\n"
                      "Message-ID: <1@example.com>\r\n"
                      "\r\n"
                      "From here on\r\n"
                      ">From there\r\n"
                      "bye\r\n";
// Bare line feeds and no final line break: stored with CR LF all the same.
const char kSecond[] = "Subject: Second\nTo: Carl <carl@example.com>, dave@example.com\n\nline";

// Matches any part of any line in the log ring, so a test names only the stretch of a report it
// depends on. Changing that wording in a report breaks the tests that look for it.
bool LogHas(const std::string& part) {
    const auto lines = LogRingLines();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

// Shared ground of the folder tests: one fixed pair of messages, the "A/Inbox" folder and the
// reading back of a stored message.
class FolderFiles : public MailStoreTest {
  protected:
    // Produces the folder that the golden files describe. The texts, their order and the flags
    // (the first message read, the second with the default flags) are all part of those bytes, so
    // a change here needs new golden files.
    void AddGoldenPair() {
        Load({"A"});
        ASSERT_TRUE(MessageAdd("A/Inbox", kFirst, MessageReadFlags(), false, false, nullptr));
        ASSERT_TRUE(MessageAdd("A/Inbox", kSecond, MessageDefaultFlags(), false, true, nullptr));
    }
    // Looks the folder up anew on each call, so the tests use it on both sides of a Reload.
    // Account "A" has to be loaded first, because the result is dereferenced at once.
    static MESSAGE_FOLDER& Inbox() { return *MessageFolderFind("A/Inbox"); }
    // Uses EXPECT and not ASSERT because a googletest ASSERT can only stand in a function that
    // returns void. After a failed read the test goes on with whatever text was filled in, and the
    // report appears in the failure message.
    static std::string Text(const MessageIndex& record) {
        std::string text;
        AnsiString report;
        EXPECT_TRUE(FolderReadMessageData(Inbox(), record, &text, &report)) << report.c_str();
        return text;
    }
};

TEST_F(FolderFiles, ANewFolderHoldsTheTwoHeaderLinesAndAnEmptyDataFile) {
    Load({"A"});
    EXPECT_EQ(Read(File("A/Sent", true)),
              "# QM-VER 1\r\n# If any values are manually editing, make sure to keep the index "
              "size the same by padding values with trailing . characters\r\n");
    EXPECT_EQ(Read(File("A/Sent", false)), "");
    // An index with only its header lines must load as an empty folder, neither refused nor taken
    // for a cut-off one.
    Reload({"A"});
    EXPECT_EQ(MessageFolderFind("A/Sent")->messages.Count(), 0);
}

TEST_F(FolderFiles, TwoMessagesGiveTheGoldenFilesByteForByte) {
    AddGoldenPair();
    EXPECT_EQ(Read(File("A/Inbox", true)), Golden("Inbox.index"));
    EXPECT_EQ(Read(File("A/Inbox", false)), Golden("Inbox.data"));
}

TEST_F(FolderFiles, TheGoldenFilesReadBackEveryField) {
    // Both files are put in place before Load, so opening the folder reads them instead of
    // creating new ones.
    Write(File("A/Inbox", true), Golden("Inbox.index"));
    Write(File("A/Inbox", false), Golden("Inbox.data"));
    Load({"A"});
    const std::string index = Golden("Inbox.index");
    const MESSAGE_FOLDER& inbox = Inbox();
    ASSERT_EQ(inbox.messages.Count(), 2);
    const MessageIndex& a = inbox.messages.Item(0);
    const MessageIndex& b = inbox.messages.Item(1);
    EXPECT_EQ(a.date, 1099908000);
    EXPECT_STREQ(a.from, "Ann Smith <ann@example.com>");
    EXPECT_STREQ(a.to, "bob@example.com");
    EXPECT_STREQ(a.to_from, "Ann Smith");
    EXPECT_STREQ(a.subject, "Hello");
    EXPECT_STREQ(a.message_id, "<1@example.com>");
    EXPECT_STREQ(a.from_address, "ann@example.com");
    EXPECT_EQ(a.from_hash, msg_user_hash("ann@example.com"));
    EXPECT_STREQ(a.to_addresses[0], "bob@example.com");
    EXPECT_EQ(a.to_addresses[1], nullptr);
    EXPECT_TRUE(a.read && a.seen && !a.answered && !a.deleted);
    EXPECT_EQ(a.data_offset, 0);
    // The 174 bytes of kFirst plus the two ">" added in front of its "From " lines.
    EXPECT_EQ(a.data_length, 176);
    // The offsets point at the start of the names "Flag:" and "Rmnd:", not at their values. The
    // search for the second "Rmnd:" starts at the second record's flag line, or it would find the
    // first record's.
    EXPECT_EQ(a.index_offset, int64_t(index.find("Flag:RS")));
    EXPECT_EQ(b.index_offset, int64_t(index.find("Flag:....")));
    EXPECT_EQ(b.reminder_offset, int64_t(index.find("Rmnd:", index.find("Flag:...."))));
    // The second message has no Date line, so its date is the test clock's time.
    EXPECT_EQ(b.date, kNow);
    EXPECT_STREQ(b.message_id, "");
    // The first message takes a separator of 48 bytes, 176 bytes of lines and 2 bytes for the
    // closing empty line: 48 + 176 + 2 = 226.
    EXPECT_EQ(b.data_offset, 226);
    // Counted as stored, with CR LF in place of each bare line feed and one added after "line": 17
    // + 47 + 2 + 6 = 72.
    EXPECT_EQ(b.data_length, 72);
    EXPECT_STREQ(b.to_addresses[0], "carl@example.com");
    EXPECT_STREQ(b.to_addresses[1], "dave@example.com");
    EXPECT_FALSE(b.read || b.seen);
    EXPECT_EQ(inbox.count, 2);
    EXPECT_EQ(inbox.unread_count, 1);
    EXPECT_EQ(MessageUnSeenList().Count(), 1);
    // Ids follow the order of the records: 4194305 is 2^22 + 1, and the next record gets the next
    // number.
    EXPECT_EQ(a.id, 4194305);
    EXPECT_EQ(b.id, 4194306);
    // The stored lines come back whole, the quoting taken off again.
    EXPECT_EQ(Text(a), kFirst);
    EXPECT_EQ(Text(b), "Subject: Second\r\nTo: Carl <carl@example.com>, dave@example.com\r\n"
                       "\r\nline\r\n");
}

TEST_F(FolderFiles, AFlagChangeRewritesOnlyTheFixedWidthValues) {
    AddGoldenPair();
    MessageIndex& a = Inbox().messages.Item(0);
    a.answered = true;
    a.reminder = 1100000000;
    ASSERT_TRUE(FolderWriteMessageHeaderUpdate(Inbox(), a));
    // The rewrite may still be waiting in a buffer, so it is flushed before the file's bytes are
    // compared.
    ASSERT_TRUE(MessageFoldersFlush());
    std::string expected = Golden("Inbox.index");
    // Each replacement has the length of what it replaces: 5 + 8 characters for the flags, 5 + 11
    // for the reminder, where the ten digits of 1100000000 leave room for one dot. find stops at
    // the first match, so only the first record's lines change and the second record's "Rmnd:0"
    // must stay.
    expected.replace(expected.find("Flag:RS......"), 13, "Flag:RSA.....");
    expected.replace(expected.find("Rmnd:0.........."), 16, "Rmnd:1100000000.");
    EXPECT_EQ(Read(File("A/Inbox", true)), expected);
    // An append after the rewrite lands at the end, and every record reads back.
    ASSERT_TRUE(MessageAdd("A/Inbox", kSecond, MessageDefaultFlags(), false, true, nullptr));
    Reload({"A"});
    ASSERT_EQ(Inbox().messages.Count(), 3);
    EXPECT_TRUE(Inbox().messages.Item(0).answered);
    EXPECT_EQ(Inbox().messages.Item(0).reminder, 1100000000);
    // The reminder list is filled again from the index on loading, so one entry here shows that
    // the rewritten value was parsed as a reminder.
    EXPECT_EQ(MessageReminderList().Count(), 1);
    EXPECT_STREQ(Inbox().messages.Item(1).subject, "Second");
    EXPECT_STREQ(Inbox().messages.Item(2).subject, "Second");
    EXPECT_EQ(Text(Inbox().messages.Item(2)), Text(Inbox().messages.Item(1)));
}

TEST_F(FolderFiles, AHandEditedRecordIsNotRewrittenAtAShiftedWidth) {
    std::string index = Golden("Inbox.index");
    // Leaves a flag value of 2 characters where 8 are expected. Writing 8 characters at that place
    // would run over the line's CR LF and the first 4 characters of the next line.
    index.replace(index.find("Flag:RS......"), 13, "Flag:RS");
    Write(File("A/Inbox", true), index);
    Write(File("A/Inbox", false), Golden("Inbox.data"));
    Load({"A"});
    MessageIndex& a = Inbox().messages.Item(0);
    a.answered = true;
    EXPECT_FALSE(FolderWriteMessageHeaderUpdate(Inbox(), a));
    EXPECT_EQ(Read(File("A/Inbox", true)), index);
    // The second record lies 6 bytes earlier than in the golden file, but its own values have
    // their full widths and its offsets were taken from the file as read, so it can still be
    // rewritten.
    EXPECT_TRUE(FolderWriteMessageHeaderUpdate(Inbox(), Inbox().messages.Item(1)));
}

// Each case is added to the same folder, so the message under test is the last one in the data
// file and, after the first case, starts at an offset above 0. Each is checked twice: the raw
// bytes in the file, then the text that FolderReadMessageData gives back.
TEST_F(FolderFiles, StoredLinesAreQuotedWholeAndCounted) {
    const std::string long_line(1500, 'x');
    struct Case {
        const char* what;
        std::string text;
        std::string stored; // the lines after the separator
    } cases[] = {
        {"from line", "From me\r\n", ">From me\r\n"},
        {"quoted from line", ">From me", ">>From me\r\n"},
        {"From without a blank", "Fromage\n", "Fromage\r\n"},
        {"lone CR ends a line", "a\rb", "a\r\nb\r\n"},
        {"inner empty lines stay", "a\n\n\nb\n", "a\r\n\r\n\r\nb\r\n"},
        {"empty text", "", ""},
        {"a long line whole", long_line, long_line + "\r\n"},
    };
    Load({"A"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int id = 0;
        // The length is passed along with the bytes, so the text is taken by its counted size.
        ASSERT_TRUE(MessageAdd("A/Inbox", AnsiString(c.text.data(), int(c.text.size())),
                               MessageReadFlags(), false, true, &id));
        const MessageIndex& record = *MessageIndexGet(id);
        const std::string data = Read(File("A/Inbox", false));
        // Skips the separator line: the stored lines begin just past the first CR LF found from
        // data_offset on.
        const size_t body = data.find("\r\n", size_t(record.data_offset)) + 2;
        EXPECT_EQ(data.substr(body, size_t(record.data_length)), c.stored);
        // Nothing but the closing empty line may follow the counted lines. This catches a
        // data_length that is too small as well as stray bytes at the file's end.
        EXPECT_EQ(data.substr(body + size_t(record.data_length)), "\r\n");
        std::string back;
        AnsiString report;
        ASSERT_TRUE(FolderReadMessageData(Inbox(), record, &back, &report)) << report.c_str();
        const std::string& expected = c.text;
        // Line ends come back as CR LF, with a final one.
        std::string normal;
        // Builds the expected text apart from the code under test. CR LF, a lone CR and a lone LF
        // each count as one line end, so "a\rb" becomes "a", CR LF, "b", and the step below adds
        // the final CR LF. An empty text stays empty.
        for (size_t i = 0; i < expected.size(); ++i) {
            if (expected[i] == '\r' || expected[i] == '\n') {
                if (expected[i] == '\r' && i + 1 < expected.size() && expected[i + 1] == '\n') ++i;
                normal += "\r\n";
            } else {
                normal += expected[i];
            }
        }
        if (!normal.empty() && normal.compare(normal.size() - 2, 2, "\r\n") != 0) normal += "\r\n";
        EXPECT_EQ(back, normal);
    }
}

TEST_F(FolderFiles, TheNextDataOffsetFollowsTheFirstMessage) {
    AddGoldenPair();
    const MessageIndex& a = Inbox().messages.Item(0);
    const MessageIndex& b = Inbox().messages.Item(1);
    const std::string separator = "From ann@example.com  Tue Nov 09 11:33:20 2004\r\n";
    EXPECT_EQ(b.data_offset, int64_t(separator.size()) + a.data_length + 2);
}

// The header comment line is left out too, since only the version line is required. "DATA:17" has
// no comma and gives length 0, the reminder number may have blanks before it and ends at the first
// character that is no digit, and the missing From: line yields a substitute text.
TEST_F(FolderFiles, IndexLinesAreReadInAnyCaseAndSubjectCountsAsSubj) {
    const std::string index = std::string(kMessageIndexVersionLine) +
                              "\r\nFLAG:R.......\r\nsubject:Mixed\r\nDATA:17\r\n"
                              "MiD:<m>\r\nrmnd:  42xyz\r\n\r\n";
    Write(File("A/Inbox", true), index);
    Load({"A"});
    ASSERT_EQ(Inbox().messages.Count(), 1);
    const MessageIndex& r = Inbox().messages.Item(0);
    EXPECT_TRUE(r.read);
    EXPECT_STREQ(r.subject, "Mixed");
    EXPECT_STREQ(r.message_id, "<m>");
    EXPECT_EQ(r.data_offset, 17);
    EXPECT_EQ(r.data_length, 0);
    EXPECT_EQ(r.reminder, 42);
    EXPECT_STREQ(r.from, "No From header");
}

TEST_F(FolderFiles, ARecordWithoutAFlagLineIsNoRecordAndShiftsNoId) {
    std::string index = Golden("Inbox.index");
    // A stray record between the header and the first record, and a doubled empty line.
    index.insert(index.find("Flag:RS"), "Subj:stray\r\n\r\n\r\n");
    Write(File("A/Inbox", true), index);
    Write(File("A/Inbox", false), Golden("Inbox.data"));
    Load({"A"});
    ASSERT_EQ(Inbox().messages.Count(), 2);
    EXPECT_STREQ(MessageIndexGet(4194305)->subject, "Hello");
    EXPECT_STREQ(MessageIndexGet(4194306)->subject, "Second");
}

// Tries every length from the end of the first record up to one byte short of the whole file. At
// the first cut nothing of the last record is left, so the file is whole as it is.
TEST_F(FolderFiles, AnIndexCutAnywhereInItsLastRecordLoadsItsWholeRecords) {
    const std::string index = Golden("Inbox.index");
    const size_t last = index.find("Flag:....");
    for (size_t cut = last; cut < index.size(); ++cut) {
        SCOPED_TRACE(cut);
        // Frees the store and with it the open files of the previous round before the files are
        // replaced under the same names.
        MessagesFreeAll();
        Write(File("A/Inbox", true), index.substr(0, cut));
        Write(File("A/Inbox", false), Golden("Inbox.data"));
        Load({"A"});
        // The file ends with the Data: line's CR LF and then the CR LF of the empty line. With one
        // or both of the last two bytes gone the Data: line is still whole and the record is kept;
        // with three gone that line has lost its own LF and the record is dropped.
        const bool only_ending_missing = cut >= index.size() - 2;
        ASSERT_EQ(Inbox().messages.Count(), only_ending_missing ? 2 : 1);
        // The file is cut back to (or completed as) whole records, so a new one follows a
        // whole record.
        EXPECT_EQ(Read(File("A/Inbox", true)), only_ending_missing ? index : index.substr(0, last));
        // The append and reload below run for the cuts divisible by 16 and for the two completed
        // files; the other cuts end with the check of the file's bytes.
        if (cut % 16 != 0 && !only_ending_missing) continue;
        ASSERT_TRUE(MessageAdd("A/Inbox", kSecond, MessageDefaultFlags(), false, true, nullptr));
        Reload({"A"});
        ASSERT_EQ(Inbox().messages.Count(), only_ending_missing ? 3 : 2);
        EXPECT_STREQ(Inbox().messages.Item(Inbox().messages.Count() - 1).subject, "Second");
    }
    EXPECT_TRUE(LogHas("ended in a cut-off record"));
}

TEST_F(FolderFiles, AnIndexOfAnotherFormatIsRefusedAndLeftAlone) {
    // The record under the foreign version line is well formed, so only the version can be the
    // reason that no message is loaded.
    const std::string foreign = "# QM-VER 2\r\nFlag:........\r\n\r\n";
    Write(File("A/Inbox", true), foreign);
    Load({"A"});
    EXPECT_TRUE(Inbox().refused);
    EXPECT_EQ(Inbox().messages.Count(), 0);
    EXPECT_FALSE(MessageAdd("A/Inbox", kFirst, MessageReadFlags(), false, true, nullptr));
    EXPECT_EQ(Read(File("A/Inbox", true)), foreign);
    EXPECT_TRUE(LogHas("does not begin with"));
}

// The cases start from the second record, offset 226 and length 72. Offset 233 falls inside its
// separator line, 100226 lies past the file's end and -774 cannot be positioned to. Lengths 73 and
// 71 both miss the sum of the stored lines, one from each side, and share a report.
TEST_F(FolderFiles, AMessageThatDoesNotCheckOutIsRefusedWithItsReport) {
    AddGoldenPair();
    struct Case {
        const char* what;
        int64_t offset_change;
        int length_change;
        const char* report;
    } cases[] = {
        {"offset inside the message", 7, 0, "Failed to find start of message at offset"},
        {"offset past the end", 100000, 0, "Failed to read message from disk"},
        {"length one too long", 0, 1, "does not end where its index record says"},
        {"length one too short", 0, -1, "does not end where its index record says"},
        {"length past the end", 0, 100000, "Failed to read entire message data"},
        {"negative offset", -1000, 0, "Failed to find message offset"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A copy is changed, so the folder's own record stays right for the append and the reading
        // back at the end.
        MessageIndex record = Inbox().messages.Item(1);
        record.data_offset += c.offset_change;
        record.data_length += c.length_change;
        std::string text;
        AnsiString report;
        EXPECT_FALSE(FolderReadMessageData(Inbox(), record, &text, &report));
        EXPECT_NE(std::string(report.c_str()).find(c.report), std::string::npos) << report.c_str();
    }
    // The folder is still whole and goes on taking messages at its end.
    ASSERT_TRUE(MessageAdd("A/Inbox", kSecond, MessageDefaultFlags(), false, true, nullptr));
    // The failed reads left the data file positioned elsewhere, so this also shows that an append
    // goes to the end of the file first.
    EXPECT_EQ(Text(Inbox().messages.Item(2)), Text(Inbox().messages.Item(1)));
}

// Only components made wholly of dots are encoded, which is why "v1.2" keeps its dot. Both "/" and
// "\" separate components.
TEST_F(FolderFiles, FolderNamesNeverLeaveTheMailFolder) {
    struct Case {
        const char* name;
        const char* disk;
    } cases[] = {
        {"Home/Inbox", "Home/Inbox"},       {"../x", "%2E%2E/x"},
        {"a/../../b", "a/%2E%2E/%2E%2E/b"}, {"a\\..\\b", "a\\%2E%2E\\b"},
        {"v1.2/notes", "v1.2/notes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(MessageFolderDiskName(c.name).c_str(), c.disk);
    }
}

// Stops a separate program in the middle of its appends with a signal it cannot handle, so no
// flush or closing code of its own runs. The three rounds share one folder, so later rounds append
// to files that were already recovered once.
TEST_F(FolderFiles, AProcessKilledWhileAppendingLeavesAFolderThatLoads) {
    const std::string program = std::string(QM_TEST_BIN_DIR) + "/append_testprog";
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const char* argv[] = {program.c_str(), nullptr};
        int pid = 0;
        ASSERT_EQ(rtl_spawn(argv, rtl_spawn_options{}, &pid), 0);
        // Killed once it has stored a few more messages, wherever it then is.
        const size_t before = Read(File("A/Inbox", true)).size();
        while (Read(File("A/Inbox", true)).size() < before + 3000) {
            // A wait of 0 only polls: the result 0 means that the program is still running.
            // Without this check the loop would never end if the program stopped early.
            ASSERT_EQ(rtl_spawn_wait(pid, 0, nullptr), 0) << "the appending program ended";
        }
        std::system(("kill -9 " + std::to_string(pid)).c_str());
        int code = 0;
        // Waits until the process is really gone, so that it can no longer write to the files when
        // they are loaded.
        ASSERT_EQ(rtl_spawn_wait(pid, -1, &code), 1);
        // 137 stands for an end by signal 9, so the program did not end by itself before the kill.
        EXPECT_EQ(code, 128 + 9);
        Reload({"A"});
        ASSERT_FALSE(Inbox().refused);
        ASSERT_GT(Inbox().messages.Count(), 0);
        // Every record that loaded reads back whole and is the message it describes.
        const std::string body(2000, 'b');
        for (int i = 0; i < Inbox().messages.Count(); ++i) {
            const MessageIndex& record = Inbox().messages.Item(i);
            // The appending program has to store exactly this form, a Subject line, an empty line
            // and 2000 times "b", for the comparison to hold.
            EXPECT_EQ(Text(record),
                      "Subject: " + std::string(record.subject) + "\r\n\r\n" + body + "\r\n");
        }
        // Closes the files before the next round's program opens and extends them.
        MessagesFreeAll();
    }
}

// A small file system that fills up: needs the right to mount one.
class FullDevice : public FolderFiles {
  protected:
    // The base SetUp runs first, and the directory must exist before anything can be mounted on
    // it. A failed mount is only noted in mounted_, and the test then skips itself.
    void SetUp() override {
        FolderFiles::SetUp();
        std::filesystem::create_directories(mail_);
        const std::string command = "mount -t tmpfs -o size=64k,mode=0700 quillmate-mail-test \"" +
                                    mail_ + "\" 2>/dev/null";
        mounted_ = std::system(command.c_str()) == 0;
    }
    void TearDown() override {
        // The folder's files have to be closed before the unmount, which fails while files on the
        // file system are open.
        MessagesFreeAll();
        if (mounted_) std::system(("umount \"" + mail_ + "\"").c_str());
        FolderFiles::TearDown();
    }
    bool mounted_ = false;
};

TEST_F(FullDevice, AFailedAppendIsReportedAndTheFolderStaysWhole) {
    if (!mounted_) GTEST_SKIP() << "no small file system could be mounted (needs root): skipped";
    Load({"A"});
    const std::string body(3000, 'b');
    int stored = 0;
    std::string index_before, data_before;
    bool failed = false;
    // With 3000 bytes of body each, 22 messages would need 66000 bytes and the device holds 65536,
    // so an add fails long before the limit of 100.
    for (int i = 0; i < 100 && !failed; ++i) {
        // Taken anew before each add, so when the loop ends these hold the files as they were just
        // before the failed one. Both files must match them afterwards, whichever write ran out of
        // room.
        index_before = Read(File("A/Inbox", true));
        data_before = Read(File("A/Inbox", false));
        const std::string text = "Subject: m" + std::to_string(i) + "\r\n\r\n" + body + "\r\n";
        if (MessageAdd("A/Inbox", text.c_str(), MessageReadFlags(), false, true, nullptr))
            ++stored;
        else
            failed = true;
    }
    ASSERT_TRUE(failed) << "the device never filled up";
    EXPECT_TRUE(LogHas("could not be"));
    EXPECT_EQ(Inbox().messages.Count(), stored);
    EXPECT_EQ(Read(File("A/Inbox", true)), index_before);
    EXPECT_EQ(Read(File("A/Inbox", false)), data_before);
    Reload({"A"});
    ASSERT_EQ(Inbox().messages.Count(), stored);
    for (int i = 0; i < stored; ++i) {
        EXPECT_EQ(Text(Inbox().messages.Item(i)),
                  "Subject: m" + std::to_string(i) + "\r\n\r\n" + body + "\r\n");
    }
}

} // namespace
