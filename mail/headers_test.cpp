// Header parsing, the completion of records, the address hash and the line splitter.
#include "mail/store_testing.h"

#include "baselib/pool.h"
#include "mail/headers.h"

#include <string>

namespace {

// Each test gets its own pool, and the records that Parse returns point into it. Their texts
// therefore stay readable through the whole test, across several calls of Parse, but not beyond
// TearDown. parsed_ is different: every call of Parse clears and refills it, so it describes the
// latest message only.
class Headers : public MailStoreTest {
  protected:
    void SetUp() override {
        MailStoreTest::SetUp();
        strings_ = pool_new(1000, __FILE__, __LINE__);
    }
    void TearDown() override {
        pool_free(strings_, __FILE__, __LINE__);
        MailStoreTest::TearDown();
    }
    // Uses the full form (index_only false), so parsed_ gets its header lists as well as the
    // record, but no part data is asked for. Without a folder the message is a memory-only one.
    // The length is passed along, so the text needs no terminator of its own.
    MessageIndex Parse(const std::string& text, const MESSAGE_FOLDER* folder = nullptr) {
        MessageIndex record;
        MessageParse(folder, strings_, AnsiString(text.data(), int(text.size())), &parsed_, &record,
                     false, false);
        return record;
    }
    pool* strings_ = nullptr;
    ParsedMessage parsed_;
};

TEST_F(Headers, TheSubjectTable) {
    // Longer than any limit, so the cut falls inside the value. In the unfolded row "Subject: "
    // takes 9 of the line's 999 characters, which leaves 990 for the value. In the folded row both
    // lines are short enough, and the cut comes on the joined value: 600 letters, one blank and
    // 398 more make 999. In the row after it, 990 letters and a blank leave room for 8 of the 9
    // digits.
    const std::string long_value(1200, 'v');
    struct Case {
        const char* what;
        std::string text;
        std::string subject;
    } cases[] = {
        {"folded with a blank", "Subject: Hello\r\n World\r\n\r\nbody", "Hello World"},
        {"folded with a tab", "Subject: Hello\r\n\tWorld\r\n\r\n", "Hello\tWorld"},
        {"a line without colon between", "Subject: Hello\r\nnocolon\r\n World\r\n\r\n",
         "Hello World"},
        {"folded from an empty first line", "Subject:\r\n Hello\r\n\r\n", "Hello"},
        {"blanks at both ends are trimmed", "Subject:   Hi there  \t\r\n\r\n", "Hi there"},
        {"encoded CR and LF become blanks", "Subject: =?utf-8?Q?a=0Db=0Ac?=\r\n\r\n", "a b c"},
        {"encoded word", "Subject: =?iso-8859-1?B?SGFsbG8=?=\r\n", "Hallo"},
        {"a later Subject replaces", "Subject: one\r\nSubject: two\r\n\r\n", "two"},
        {"name in any case", "SUBJECT: loud\r\n\r\n", "loud"},
        {"no empty line: all headers parsed", "To: a@b.c\r\nSubject: last", "last"},
        {"bare line feeds", "Subject: lf\n\nSubject: body", "lf"},
        {"a line keeps its first 999 characters", "Subject: " + long_value + "\r\n\r\n",
         long_value.substr(0, 990)},
        {"a folded value of 1,200 characters keeps 999",
         "Subject: " + long_value.substr(0, 600) + "\r\n " + long_value.substr(0, 599) + "\r\n",
         (long_value.substr(0, 600) + " " + long_value.substr(0, 599)).substr(0, 999)},
        {"folded past 999 characters",
         "Subject: " + long_value.substr(0, 990) + "\r\n 123456789\r\n",
         long_value.substr(0, 990) + " 12345678"},
        {"continuation before any header starts one, named as it stands", " Subject: early\r\n\r\n",
         "No Subject header"},
        {"no Subject header", "From: x@y.z\r\n\r\nSubject: in body", "No Subject header"},
    };
    // Rows without a Subject expect the completed text and not an empty one, because MessageParse
    // hands back a record that has its missing values filled in. The row that begins with a blank
    // shows that such a name keeps its blank and so does not match Subject.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(std::string(Parse(c.text).subject), c.subject);
    }
}

// Three different causes end in the current time: a date later than kNow, no Date header, and one
// that cannot be read. The last check is the counterpart, a past date that is kept, with its zone
// taken off: 10:00 at +0100 is 09:00 UTC, which is 1099904400.
TEST_F(Headers, DatesInTheFutureAndMissingOnesBecomeNow) {
    EXPECT_EQ(Parse("Date: Fri, 12 Nov 2004 11:33:20 +0000\r\n\r\n").date, kNow);
    EXPECT_EQ(parsed_.date, kNow);
    EXPECT_EQ(Parse("Subject: no date\r\n\r\n").date, kNow);
    EXPECT_EQ(Parse("Date: rubbish\r\n\r\n").date, kNow);
    EXPECT_EQ(Parse("Date: Mon, 08 Nov 2004 10:00:00 +0100\r\n\r\n").date, 1099904400);
}

TEST_F(Headers, MissingHeadersGetTheirFixedTexts) {
    const MessageIndex r = Parse("X-Other: 1\r\n\r\n");
    EXPECT_STREQ(r.from, "No From header");
    EXPECT_STREQ(r.to, "No To header");
    EXPECT_STREQ(r.subject, "No Subject header");
    EXPECT_STREQ(r.message_id, "");
    // The sender's address is worked out from the completed text, so it repeats the fixed words.
    // The recipients' fixed text yields no address at all, and the list ends at its first entry.
    EXPECT_STREQ(r.from_address, "No From header");
    EXPECT_EQ(r.to_addresses[0], nullptr);
    // The length counts the whole raw text: 10 characters of header and two line ends of 2 each.
    EXPECT_EQ(r.data_length, 14);
}

TEST_F(Headers, EveryHeaderIsListedInOrder) {
    // The folded header fills one entry, so Subject is entry 3 although it stands on the fifth
    // line. The Body line looks like a header but comes after the empty line and must not be
    // listed.
    Parse("From: a@b.c\r\nCc: d@e.f\r\nX-Folded: one\r\n two\r\nSubject: s\r\n\r\nBody: no\r\n");
    ASSERT_EQ(parsed_.header_names.size(), 4u);
    EXPECT_STREQ(parsed_.header_names[1].c_str(), "Cc");
    EXPECT_STREQ(parsed_.header_values[2].c_str(), "one two");
    EXPECT_STREQ(parsed_.header_names[3].c_str(), "Subject");
}

TEST_F(Headers, ToFromShowsTheRecipientsInOnesOwnFoldersAndTheSenderElsewhere) {
    const std::string text = "From: Ann Smith <ann@example.com>\r\n"
                             "To: Carl Jones <carl@example.com>, dave@example.com\r\n\r\n";
    MESSAGE_FOLDER sent;
    sent.is_sent = true;
    MESSAGE_FOLDER inbox;
    inbox.is_inbox = true;
    // A recipient with a display name is shown by that name, one without by the bare address, and
    // the two are joined in the order of the header.
    EXPECT_STREQ(Parse(text, &sent).to_from, "Carl Jones, dave@example.com");
    EXPECT_TRUE(Parse(text, &sent).in_sent);
    EXPECT_STREQ(Parse(text, &inbox).to_from, "Ann Smith");
    EXPECT_STREQ(Parse("From: ann@example.com\r\n\r\n", &inbox).to_from, "ann@example.com");
    MESSAGE_FOLDER drafts;
    drafts.is_drafts = true;
    EXPECT_TRUE(MessageIsSentInFolder(&drafts));
    EXPECT_FALSE(MessageIsSentInFolder(&inbox));
    EXPECT_FALSE(MessageIsSentInFolder(nullptr));
}

TEST_F(Headers, AHundredAndFiftyToAddressesKeepTheFirstHundred) {
    // The first hundred addresses take 989 characters with their commas, and 993 with "To: "
    // before them, so all hundred are complete within the 999 characters of the line.
    std::string to;
    for (int i = 0; i < 150; ++i)
        to += (i ? "," : "") + std::string("u") + std::to_string(i) + "@x.org";
    // More than 100 of them lie within the 999 characters that are read; 100 are kept.
    const MessageIndex r = Parse("To: " + to + "\r\n\r\n");
    for (int i = 0; i < 100; ++i) {
        ASSERT_NE(r.to_addresses[i], nullptr) << i;
        EXPECT_EQ(std::string(r.to_addresses[i]), "u" + std::to_string(i) + "@x.org");
        EXPECT_EQ(r.to_hashes[i], msg_user_hash(r.to_addresses[i]));
    }
    // The entry after the last address is null even when the list is full, so a reader can stop at
    // the first null.
    EXPECT_EQ(r.to_addresses[100], nullptr);
}

TEST_F(Headers, TheAddressHashIgnoresTheCaseOfLetters) {
    // Literal results hold the formula itself in place. Comparing only two calls with each other,
    // as the check after the loop does, would still pass if the formula changed.
    struct Case {
        const char* address;
        int32_t hash;
    } cases[] = {
        {"abc", 26499},
        {"ABC", 26499},
        {"abcdefgh", 44358056},
        {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(msg_user_hash(c.address), c.hash) << c.address;
    EXPECT_EQ(msg_user_hash("Ann@Example.COM"), msg_user_hash("ann@example.com"));
    // Bytes above 127 count as negative values, as the stored hashes were made.
    EXPECT_EQ(msg_user_hash("\xe9"), 68435225);
}

TEST_F(Headers, NextLineSplitsAtEveryKindOfLineEnd) {
    // A size of 4 leaves room for 3 characters, so "abcdef" gives "abc", and the rest still starts
    // behind the line end, not at "def". LF followed by CR is two line ends: the CR stays in the
    // rest. At the end of the text the returned pointer stays on the terminator.
    struct Case {
        const char* text;
        int size;
        const char* line;
        const char* rest;
    } cases[] = {
        {"ab\r\ncd", 100, "ab", "cd"},   {"ab\rcd", 100, "ab", "cd"},  {"ab\ncd", 100, "ab", "cd"},
        {"ab\n\rcd", 100, "ab", "\rcd"}, {"abcdef\nx", 4, "abc", "x"}, {"", 100, "", ""},
        {"tail", 100, "tail", ""},
    };
    for (const Case& c : cases) {
        char buffer[100];
        const char* rest = next_line(buffer, c.size, c.text);
        EXPECT_STREQ(buffer, c.line) << c.text;
        EXPECT_STREQ(rest, c.rest) << c.text;
    }
}

TEST_F(Headers, TheFlagPresets) {
    const MessageFlags none = MessageDefaultFlags();
    const MessageFlags read = MessageReadFlags();
    EXPECT_FALSE(none.read || none.answered || none.seen);
    EXPECT_TRUE(read.read && read.seen && !read.answered);
}

// A value parsed, stored and read back after a restart is the same text, so the check of a
// stored message against its record holds.
TEST_F(Headers, AFoldedSubjectReadsBackTheSameAfterARestart) {
    Load({"A"});
    // Both values would begin with a blank if they were not trimmed: Subject has an empty first
    // line and an indented continuation, and the underscore of a Q-encoded word decodes to a blank
    // before Ann.
    const char text[] = "Subject:\r\n   Hello  \r\nFrom: =?utf-8?Q?_Ann?= <a@b.c>\r\n\r\nx\r\n";
    int id = 0;
    ASSERT_TRUE(MessageAdd("A/Inbox", text, MessageReadFlags(), false, true, &id));
    // The id is still valid after the reload, which is why the record can be looked up by it
    // again.
    Reload({"A"});
    const MessageIndex* stored = MessageIndexGet(id);
    ASSERT_NE(stored, nullptr);
    const MessageIndex again = Parse(text);
    EXPECT_STREQ(stored->subject, "Hello");
    EXPECT_STREQ(stored->subject, again.subject);
    EXPECT_STREQ(stored->from, again.from);
    EXPECT_STREQ(stored->from, "Ann <a@b.c>");
}

} // namespace
