// Messages by id: memory-only messages, reading back with its reports, and the cache.
#include "mail/store_testing.h"

#include "mail/cache.h"
#include "mail/headers.h"
#include "runtime/logring_testing.h"

#include <algorithm>

namespace {

bool LogHas(const std::string& part) {
    const auto lines = LogRingLines();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

class MessageCache : public MailStoreTest {
  protected:
    // Uses EXPECT because ASSERT works only in functions returning void. After a failed add the id
    // is still -1, which the reading functions refuse.
    int Add(const std::string& text) {
        int id = -1;
        EXPECT_TRUE(MessageAdd("A/Inbox", text.c_str(), MessageReadFlags(), false, true, &id));
        return id;
    }
};

// The body already has lines starting with >From and >>From, so a reader that strips one mark too
// many or too few changes the text.
const char kMessage[] = "From: Ann <ann@example.com>\r\nTo: bob@example.com\r\nSubject: Hi\r\n"
                        "\r\n>From the start\r\n>>From two\r\nbody\r\n";

TEST_F(MessageCache, NegativeIdsReadNothing) {
    Load({"A"});
    EXPECT_EQ(MessageGet(-1, false), nullptr);
    AnsiString text;
    EXPECT_FALSE(MessageGetSource(-1, &text));
    EXPECT_EQ(msg_cache_count(), 0);
}

TEST_F(MessageCache, MemoryOnlyMessagesHaveTheirOwnRangeAndComeFirst) {
    Load({"A"});
    const int first = VirtualMessageAdd("Subject: attached\r\n\r\nx\r\n");
    const int second = VirtualMessageAdd("Subject: other\r\n\r\ny\r\n");
    // The counter runs on after VirtualMessagesFree, so these exact numbers hold only if no
    // memory-only message was added earlier in the same process.
    EXPECT_EQ(first, 2101346305);
    EXPECT_EQ(second, 2101346306);
    ASSERT_NE(MessageIndexGet(first), nullptr);
    EXPECT_TRUE(MessageIndexGet(first)->is_virtual);
    EXPECT_STREQ(MessageIndexGet(first)->subject, "attached");
    // Its records stay where they are while more memory-only messages come and go.
    const MessageIndex* kept = MessageIndexGet(first);
    // Fifty more entries make the list's own storage move, while the index record must stay at its
    // address.
    for (int i = 0; i < 50; ++i)
        VirtualMessageAdd("Subject: more\r\n\r\n");
    EXPECT_EQ(MessageIndexGet(first), kept);
    // Both calls give the message's own record and not a copy, and the cache stays empty.
    EXPECT_EQ(MessageGet(first, false), MessageRead(first, nullptr, false));
    EXPECT_EQ(msg_cache_count(), 0);
    // No folder can reach the range: the 502nd folder is refused.
    for (int i = MessageFolders().Count(); i < 501; ++i)
        ASSERT_TRUE(MessageFolderAdd(0, ("A/f" + std::to_string(i)).c_str(), kFolderOther)) << i;
    EXPECT_FALSE(MessageFolderAdd(0, "A/one too many", kFolderOther));
    EXPECT_EQ(MessageFolders().Count(), 501);
    // The next test counts on this: a message left over here would be dropped in place of its
    // second one.
    VirtualMessagesFree();
}

TEST_F(MessageCache, AnUnshownMemoryOnlyMessageIsDroppedOneAtATime) {
    const int first = VirtualMessageAdd("Subject: a\r\n\r\n");
    const int second = VirtualMessageAdd("Subject: b\r\n\r\n");
    // Static, so that the lambda can read it without a capture; only a lambda without captures
    // converts to the plain function pointer.
    static int shown;
    shown = first;
    SetVirtualMessageInUse([](int id) { return id == shown; });
    // The first message is in use and passed over, so the second goes. The next call finds none to
    // drop and changes nothing.
    VirtualMessageDropUnshown();
    EXPECT_NE(MessageIndexGet(first), nullptr);
    EXPECT_EQ(MessageIndexGet(second), nullptr);
    VirtualMessageDropUnshown();
    EXPECT_NE(MessageIndexGet(first), nullptr);
    // Zero is the id of neither message, so the first is no longer held.
    shown = 0;
    VirtualMessageDropUnshown();
    EXPECT_EQ(MessageIndexGet(first), nullptr);
    // The function pointer is global and would otherwise go on answering in later tests.
    SetVirtualMessageInUse(nullptr);
}

TEST_F(MessageCache, AStoredMessageReadsBackOnceWithItsQuotingUndone) {
    Load({"A"});
    const int id = Add(kMessage);
    // Freeing and loading again makes the message come from the disk files instead of what adding
    // it left in memory.
    MessagesFreeAll();
    Load({"A"});
    ParsedMessage* first = MessageGet(id, false);
    ASSERT_NE(first, nullptr);
    // The same address shows that the second call was served by the cache.
    EXPECT_EQ(MessageGet(id, false), first);
    EXPECT_EQ(msg_cache_count(), 1);
    EXPECT_STREQ(first->body_text.c_str(), ">From the start\r\n>>From two\r\nbody\r\n");
    EXPECT_STREQ(MessageHeader(first, "subject").c_str(), "Hi");
    EXPECT_STREQ(MessageHeader(first, "X-None").c_str(), "");
    AnsiString source;
    ASSERT_TRUE(MessageGetSource(id, &source));
    // The source is read from disk once more and must equal the added text byte for byte, with the
    // storage quoting removed.
    EXPECT_STREQ(source.c_str(), kMessage);
}

TEST_F(MessageCache, EveryCorruptionIsReportedAndShowsNothing) {
    Load({"A"});
    const int id = Add(kMessage);
    // The intact file is kept as the base, and each case damages a copy of it, so the damages do
    // not add up.
    const std::string data = Read(File("A/Inbox", false));
    struct Case {
        const char* what;
        std::string data;
        const char* report;
    } cases[] = {
        {"separator gone", "X" + data.substr(1), "Failed to find start of message at offset 0"},
        {"subject changed", std::string(data).replace(data.find("Hi"), 2, "Ho"),
         "Message disk data did not match index data. (Ho!=Hi)"},
        {"last line cut off", data.substr(0, data.size() - 5),
         "Failed to read entire message data"},
        {"a line longer", std::string(data).insert(data.find("body"), "x"),
         "does not end where its index record says"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Frees before the file is written and loads after it, so that each case starts from the
        // damaged file and not from a record still cached.
        MessagesFreeAll();
        Write(File("A/Inbox", false), c.data);
        Load({"A"});
        EXPECT_EQ(MessageGet(id, false), nullptr);
        EXPECT_TRUE(LogHas(c.report));
    }
    // Id 99 * 4194304 + 1 stands for folder 99, position 0, and only 5 folders exist. The id below
    // it gives folder 1, position 6, where a single message is stored.
    EXPECT_EQ(MessageRead(99 * 4194304 + 1, nullptr, false), nullptr);
    EXPECT_TRUE(LogHas("Folder index out of range 99 of 5"));
    EXPECT_EQ(MessageRead(4194304 + 7, nullptr, false), nullptr);
    EXPECT_TRUE(LogHas("Message index out of range 6 of 1"));
}

TEST_F(MessageCache, TheCacheKeepsItsLimitDroppingTheLeastRecentlyUsed) {
    Load({"A"});
    std::vector<int> ids;
    // Ten more than the cache holds, so ten records have to go.
    for (int i = 0; i < kMessageCacheLimit + 10; ++i)
        ids.push_back(Add("Subject: " + std::to_string(i) + "\r\n\r\nx\r\n"));
    ParsedMessage* kept = MessageGet(ids[0], false);
    for (size_t i = 1; i < ids.size(); ++i) {
        ASSERT_NE(MessageGet(ids[i], false), nullptr);
        // Asking for the first message every hundred steps moves it back to the front, so it
        // outlives messages read after it. The ten dropped are ids[1] to ids[10].
        if (i % 100 == 0) {
            EXPECT_EQ(MessageGet(ids[0], false), kept); // kept in use
        }
    }
    EXPECT_EQ(msg_cache_count(), kMessageCacheLimit);
    EXPECT_EQ(msg_cache_get(ids[0]), kept);
    EXPECT_EQ(msg_cache_get(ids[1]), nullptr);
}

TEST_F(MessageCache, RemovingARecordUnlinksThatRecordOnly) {
    Load({"A"});
    const int id = Add(kMessage);
    ParsedMessage* cached = MessageGet(id, false);
    // MessageRead makes a second record of the same id outside the cache, and the test has to
    // release it itself.
    ParsedMessage* stray = MessageRead(id, nullptr, false);
    msg_cache_remove(stray); // not in the cache: left alone
    EXPECT_EQ(msg_cache_get(id), cached);
    MessageFree(stray);
    msg_cache_remove(cached);
    EXPECT_EQ(msg_cache_get(id), nullptr);
}

// The base64 text decodes to the four bytes PDF!. The plain text part becomes the body, so only
// the attachment counts among the parts.
const char kAttached[] = "Subject: att\r\nMIME-Version: 1.0\r\n"
                         "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
                         "--b\r\nContent-Type: text/plain\r\n\r\nhello\r\n"
                         "--b\r\nContent-Type: application/pdf; name=\"a.pdf\"\r\n"
                         "Content-Transfer-Encoding: base64\r\n\r\nUERGIQ==\r\n--b--\r\n";

TEST_F(MessageCache, PartDataAreLoadedOnRequestAndDroppedInALaterSecond) {
    Load({"A"});
    const int one = Add(kAttached), two = Add(kAttached), three = Add(kAttached);
    ParsedMessage* a = MessageGet(one, false);
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->parts.size(), 1u);
    EXPECT_FALSE(a->parts[0].has_data);
    // The length is known even though the decoded data were not kept.
    EXPECT_EQ(a->parts[0].length, 4);
    // The pointer has to be replaced, since the fresh read deletes the record it pointed to.
    a = MessageCheckGotPartData(a);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->has_part_data);
    EXPECT_STREQ(a->parts[0].data.data(), "PDF!");
    ParsedMessage* b = MessageCheckGotPartData(MessageGet(two, false));
    // Both loads fall within one second of the test's clock, so the second does not take the first
    // one's data.
    EXPECT_TRUE(a->has_part_data && b->has_part_data);
    // Moves the clock into a later second, so the next load with part data first empties the other
    // cached records.
    rtl_clock_advance(1000000);
    ParsedMessage* c = MessageCheckGotPartData(MessageGet(three, false));
    EXPECT_TRUE(c->has_part_data);
    EXPECT_FALSE(msg_cache_get(one)->has_part_data);
    EXPECT_FALSE(msg_cache_get(two)->has_part_data);
    // A message without parts holds all its part data as it is.
    const int plain = Add(kMessage);
    ParsedMessage* p = MessageGet(plain, false);
    // With no parts there is nothing to load, so the same record comes back, now marked as having
    // its data.
    EXPECT_EQ(MessageCheckGotPartData(p), p);
    EXPECT_TRUE(p->has_part_data);
}

} // namespace
