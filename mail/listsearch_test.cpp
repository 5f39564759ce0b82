// The message list's search: the parsing of the search box with its limits, the matching of
// records by user and by word (fast and slow), and the summary texts.
#include "mail/store_testing.h"

#include <filesystem>
#include <string>
#include <vector>

#include "mail/cache.h"
#include "mail/headers.h"
#include "mail/listsearch.h"
#include "shell/messagequeue.h"

namespace {

// Puts each word in brackets so that a quoted word with a blank, "[big apple]", can be told from
// two words, "[big][apple]"; a search without words gives the empty text.
std::string Words(const MessageSearch& search) {
    std::string out;
    for (const AnsiString& word : search.words)
        out += std::string("[") + word.c_str() + "]";
    return out;
}

// Keeps the order of the list, so comparing the result also checks which user was taken first.
std::string Users(const MessageSearch& search) {
    std::string out;
    for (int i = 0; i < search.users.Count(); ++i)
        out += std::string("<") + search.users.Item(i).c_str() + ">";
    return out;
}

TEST(MessageSearchPrepare, SplitsTheBoxIntoWordsUsersAndTheMatchRule) {
    const struct {
        const char* text;
        const char* words;
        const char* users;
        // False only when the first word is exactly "OR". In the case where just a history:
        // address follows it no words are left, and MessageSearchWordsMatch then answers true
        // before it looks at match_all.
        bool match_all;
    } cases[] = {
        {"", "", "", true},
        {"apple pear", "[apple][pear]", "", true},
        {"OR apple pear", "[apple][pear]", "", false},
        // Only the upper-case first word is the rule; elsewhere it is a word.
        {"or apple pear", "[or][apple][pear]", "", true},
        {"apple OR pear", "[apple][OR][pear]", "", true},
        {"\"big apple\"\tpear\r\n", "[big apple][pear]", "", true},
        {"history:ann@x.org lunch", "[lunch]", "<ann@x.org>", true},
        {"lunch HISTORY:Ann@X.org History:bo@y.org", "[lunch]", "<Ann@X.org><bo@y.org>", true},
        {"OR history:ann@x.org", "", "<ann@x.org>", false},
        // "history" without its colon is a word.
        {"history ann", "[history][ann]", "", true},
    };
    for (const auto& c : cases) {
        const MessageSearch search = MessageSearchPrepare(c.text, AList<AnsiString>());
        // Words returns a std::string, so this compares the characters and not two pointers.
        EXPECT_EQ(c.words, Words(search)) << c.text;
        EXPECT_EQ(c.users, Users(search)) << c.text;
        EXPECT_EQ(c.match_all, search.match_all) << c.text;
        // An ASSERT, because the loop below indexes user_hashes by the user's position and would
        // read past the end of a shorter vector.
        ASSERT_EQ(size_t(search.users.Count()), search.user_hashes.size());
        for (int i = 0; i < search.users.Count(); ++i)
            EXPECT_EQ(msg_user_hash(search.users.Item(i).c_str()), search.user_hashes[i]);
    }
}

TEST(MessageSearchPrepare, KeepsAtMost99WordsAnd999Users) {
    std::string text;
    // Words w0 to w119; the split keeps the first 99 of them, so the last one kept is w98.
    for (int i = 0; i < 120; ++i)
        text += "w" + std::to_string(i) + " ";
    const MessageSearch words = MessageSearchPrepare(text.c_str(), AList<AnsiString>());
    // Stops the test here on a wrong count, since back() on an empty vector is undefined.
    ASSERT_EQ(99u, words.words.size());
    EXPECT_EQ("w98", std::string(words.words.back().c_str()));

    // The selected contacts come first; "history:" addresses fill up to 999 and no further.
    AList<AnsiString> contacts;
    for (int i = 0; i < 998; ++i)
        contacts.Add(("c" + std::to_string(i) + "@x.org").c_str());
    const MessageSearch users =
        MessageSearchPrepare("history:a@x.org history:b@x.org apple", contacts);
    ASSERT_EQ(999, users.users.Count());
    EXPECT_EQ("c0@x.org", std::string(users.users.Item(0).c_str()));
    EXPECT_EQ("a@x.org", std::string(users.users.Item(998).c_str()));
    EXPECT_EQ("[apple]", Words(users)) << "a dropped history: address is no word either";
    // Now the contacts alone, 998 + 1200 = 2198 of them, pass the limit with no history: word
    // involved.
    for (int i = 0; i < 1200; ++i)
        contacts.Add("more@x.org");
    EXPECT_EQ(999, MessageSearchPrepare("", contacts).users.Count());
}

// Takes each check through the whole path: a raw message goes into the store, its index record
// comes back by id, and the prepared search is matched against that record.
class MessageSearchMatch : public MailStoreTest {
  protected:
    void SetUp() override {
        MailStoreTest::SetUp();
        // The one account of these tests; the folders used below are all under its name.
        Load({"me@example.com"});
    }
    // Returns the new message's id. It returns a value, so it cannot use ASSERT: a failed add is
    // recorded and the test goes on, with -1 if no id was set.
    static int Add(const char* folder, const std::string& text) {
        int id = -1;
        EXPECT_TRUE(MessageAdd(folder, text.c_str(), MessageDefaultFlags(), false, true, &id));
        return id;
    }
    // Users are matched before words, so a record of other people is turned down without a look at
    // its body. An id that has no record counts as no match.
    static bool Matches(const char* box, int id, bool slow) {
        const MessageSearch search = MessageSearchPrepare(box, AList<AnsiString>());
        const MessageIndex* record = MessageIndexGet(id);
        return record && MessageSearchUsersMatch(search, *record) &&
               MessageSearchWordsMatch(search, *record, slow);
    }
};

TEST_F(MessageSearchMatch, WordsMatchFromToAndSubjectFastAndTheBodyOnlySlow) {
    // "apple" stands only in the subject and "pear" only in the body, so "apple pear" needs the
    // slow search, with each word found in a different place.
    const int apple = Add("me@example.com/Inbox",
                          "From: Ann <ann@x.net>\r\nTo: me@example.com\r\nSubject: Apple pie\r\n"
                          "\r\nWith a big pear inside\r\n");
    // "pear" is found inside "Pearl" in the From text: a word matches as any part of a text, not
    // only as a whole word.
    const int pear = Add("me@example.com/Inbox",
                         "From: Pearl <pearl@y.net>\r\nTo: me@example.com\r\nSubject: hello\r\n"
                         "\r\nnothing\r\n");
    const struct {
        const char* box;
        // Slow looks in the body in addition to the three record texts, so wherever a fast column
        // is true its slow one must be true too.
        bool apple_fast, apple_slow, pear_fast, pear_slow;
    } cases[] = {
        {"", true, true, true, true},
        {"APPLE", true, true, false, false},
        {"apple pear", false, true, false, false},
        {"OR apple pear", true, true, true, true},
        {"or apple", false, false, false, false}, // "or" is a word of its own here
        {"\"big pear\"", false, true, false, false},
        {"\"pear inside\" apple", false, true, false, false},
        {"EXAMPLE.COM", true, true, true, true}, // the To text
        {"nothing", false, false, false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.apple_fast, Matches(c.box, apple, false)) << c.box;
        EXPECT_EQ(c.apple_slow, Matches(c.box, apple, true)) << c.box;
        EXPECT_EQ(c.pear_fast, Matches(c.box, pear, false)) << c.box;
        EXPECT_EQ(c.pear_slow, Matches(c.box, pear, true)) << c.box;
    }
}

TEST_F(MessageSearchMatch, UsersMatchTheSenderOrAnyRecipientWithLetterCaseIgnored) {
    // The sender is stored in mixed case and searched in lower case. SameAddress compares the
    // hashes before the texts, so this matches only if msg_user_hash gives both spellings the same
    // value.
    const int from_ann = Add("me@example.com/Inbox",
                             "From: Ann <Ann@X.org>\r\nTo: me@example.com\r\nSubject: a\r\n\r\n.\r\n");
    const int to_ann = Add("me@example.com/Sent", "From: me@example.com\r\nTo: bo@y.org, "
                                                  "ann@x.org\r\nSubject: b\r\n\r\n.\r\n");
    const int other = Add("me@example.com/Inbox",
                          "From: annie@x.org\r\nTo: me@example.com\r\nSubject: c\r\n\r\n.\r\n");
    EXPECT_TRUE(Matches("history:ann@x.org", from_ann, false));
    EXPECT_TRUE(Matches("history:ANN@x.org", to_ann, false));
    EXPECT_FALSE(Matches("history:ann@x.org", other, false));
    EXPECT_TRUE(Matches("history:ann@x.org a", from_ann, false));
    // The user matches but "zzz" stands in none of the record's texts; both conditions must hold.
    EXPECT_FALSE(Matches("history:ann@x.org zzz", from_ann, false));
    AList<AnsiString> contacts;
    contacts.Add("bo@y.org");
    // The same user search made from a selected contact with an empty box, so there are no words
    // and only the address decides.
    const MessageSearch search = MessageSearchPrepare("", contacts);
    EXPECT_TRUE(MessageSearchUsersMatch(search, *MessageIndexGet(to_ann)));
    EXPECT_FALSE(MessageSearchUsersMatch(search, *MessageIndexGet(from_ann)));
    // The history text of a received message names its sender, of a sent one its first
    // recipient.
    EXPECT_EQ("History:Ann@X.org", std::string(SearchBoxHistoryText(MessageIndexGet(from_ann)).c_str()));
    EXPECT_EQ("History:bo@y.org", std::string(SearchBoxHistoryText(MessageIndexGet(to_ann)).c_str()));
    // No record gives a wholly empty text, not a bare "History:".
    EXPECT_EQ("", std::string(SearchBoxHistoryText(nullptr).c_str()));
}

TEST_F(MessageSearchMatch, ASlowSearchOfAMessageThatCannotBeReadDoesNotMatchByItsBody) {
    const int id = Add("me@example.com/Inbox",
                       "From: a@x.org\r\nSubject: s\r\n\r\nsecret word\r\n");
    // Shows that the word is found while the message can be read, so that the false below comes
    // from the lost data and not from a wrong word.
    ASSERT_TRUE(Matches("secret", id, true));
    // The data file loses the message: the body can no longer be read back.
    msg_cache_free();
    MESSAGE_FOLDER* inbox = MessageFolderFind("me@example.com/Inbox");
    MessageFoldersFlush();
    ASSERT_NE(nullptr, inbox);
    // Only the file is emptied; the index record stays in memory, which is why its From and
    // subject texts can still be matched at the end.
    std::filesystem::resize_file(File("me@example.com/Inbox", false), 0);
    // With the cache empty and the stored text unreadable, plain_ stays false, so BodyLook goes on
    // to MessageGet, whose failure means no match.
    EXPECT_FALSE(Matches("secret", id, true));
    EXPECT_GE(WaitingMessageCount(), 1) << "the failed read was reported";
    // Takes away the report this test caused on purpose; the next test expects that none are
    // waiting.
    WaitingMessagesFree();
    // The subject is "s", so the word is found before the body is asked for.
    EXPECT_TRUE(Matches("s", id, true)) << "the record's own texts still match";
}

// What a slow search finds is what the parsed bodies hold, whether the stored text shows the
// word as it is (a quick look at the stored text decides) or only once decoded or converted
// (the message is parsed); a word found only outside the body (another header, a part's name)
// is no match, also where the stored text holds it.
TEST_F(MessageSearchMatch, ASlowSearchFindsTheWordsOfTheParsedBodyAsItIsStoredOrEncoded) {
    // Ends after a complete header line but without the empty line, so that a case can add further
    // headers before it starts the body.
    const std::string head = "From: a@x.org\r\nTo: me@example.com\r\nSubject: s\r\n";
    // Stops just after the first boundary line; each case that uses it goes on with that part's
    // own headers and closes with "--B--".
    const std::string mixed = "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"B\"\r\n"
                              "\r\n--B\r\n";
    const struct {
        const char* name;
        std::string text;
        // Whether the parsed body holds "zebra", not whether the stored text does. With "X-Note:
        // zebra" the first look over the whole text finds it, but the second, from body_ on, does
        // not. A "name=" or "content-disposition" header keeps single_ false, so there the parser
        // decides.
        bool zebra;
    } cases[] = {
        {"plain body", head + "\r\nA Zebra here\r\n", true},
        {"plain body without", head + "\r\nA horse here\r\n", false},
        {"only in another header", head + "X-Note: zebra\r\n\r\nA horse\r\n", false},
        {"plain text with its charset",
         head + "Content-Type: Text/Plain; charset=utf-8\r\n\r\nzebra\r\n", true},
        {"bare line feeds", "From: a@x.org\nSubject: s\n\nA\nzebra\n", true},
        {"headers without a body", head + "X-Zebra: 1\r\n", false},
        {"one named part", head + "Content-Type: text/plain; name=\"a.txt\"\r\n\r\nzebra\r\n",
         false},
        {"one attached part",
         head + "Content-Disposition: attachment; filename=\"a.txt\"\r\n\r\n"
                "zebra\r\n",
         false},
        {"base64 part",
         head + mixed +
             "Content-Type: text/plain\r\n"
             "Content-Transfer-Encoding: base64\r\n\r\n"
             "QSB6ZWJyYSBoZXJl\r\n--B--\r\n", // "A zebra here"
         true},
        {"quoted-printable part",
         head + mixed +
             "Content-Type: text/plain\r\n"
             "Content-Transfer-Encoding: quoted-printable\r\n"
             "\r\nA ze=62ra here\r\n--B--\r\n",
         true},
        {"html only", head + "Content-Type: text/html\r\n\r\n<p>A <b>ze</b>bra</p>\r\n", true},
        {"part name only",
         head + mixed +
             "Content-Type: text/plain\r\n\r\nA horse\r\n"
             "--B\r\nContent-Type: image/png; name=\"zebra.png\"\r\n"
             "\r\nxx\r\n--B--\r\n",
         false},
        {"second text part only",
         head + mixed +
             "Content-Type: text/plain\r\n\r\nA horse\r\n"
             "--B\r\nContent-Type: text/plain\r\n\r\nzebra\r\n"
             "--B--\r\n",
         false},
    };
    for (const auto& c : cases) {
        const int id = Add("me@example.com/Inbox", c.text);
        // Read from the disk, and from the cache once a window has parsed it.
        msg_cache_free();
        // With nothing cached, this goes through the stored text and parses only if that cannot
        // decide.
        EXPECT_EQ(c.zebra, Matches("zebra", id, true)) << c.name;
        // Parses the message and leaves it in the cache, so the next match is answered by the
        // msg_cache_get branch of BodyLook; both ways must agree.
        ASSERT_NE(nullptr, MessageGet(id, false));
        EXPECT_EQ(c.zebra, Matches("zebra", id, true)) << c.name << ", cached";
        // None of the cases has the word in From, To or subject, so a fast search must miss it
        // even where the body has it.
        EXPECT_FALSE(Matches("zebra", id, false)) << c.name << ", fast";
    }
    // An unreadable message would also give false and so pass the cases that expect no match; a
    // count of 0 rules that out.
    EXPECT_EQ(0, WaitingMessageCount()) << "nothing failed to be read";
}

// The quick look parses nothing that cannot match, and a message of one plain text part not
// even when it matches: a search leaves the cache as the windows left it, but for the
// messages of several parts that hold the word.
TEST_F(MessageSearchMatch, ASlowSearchParsesOnlyTheMessagesOfSeveralPartsThatMayMatch) {
    std::vector<int> ids;
    // Messages without a Content-Type, so single_ is true and the stored text answers; i = 0, 5,
    // 10 and 15 hold the word, 4 in all.
    for (int i = 0; i < 20; ++i)
        ids.push_back(Add("me@example.com/Inbox",
                          "From: a@x.org\r\nSubject: s\r\n\r\nbody " + std::to_string(i) +
                              (i % 5 == 0 ? " zebra" : "") + "\r\n"));
    // The boundary in the headers rules out single_, so the two that hold the word (i = 0 and 5)
    // must be parsed; the other eight are turned down by the look at the stored text.
    for (int i = 0; i < 10; ++i)
        ids.push_back(Add("me@example.com/Inbox",
                          "From: a@x.org\r\nSubject: s\r\nContent-Type: multipart/mixed; "
                          "boundary=\"B\"\r\n\r\n--B\r\n\r\nbody " +
                              std::to_string(i) + (i % 5 == 0 ? " zebra" : "") + "\r\n--B--\r\n"));
    // Starts from an empty cache, so that the count at the end shows only what the search itself
    // parsed.
    msg_cache_free();
    int found = 0;
    for (const int id : ids)
        found += Matches("zebra", id, true);
    // 4 messages of one part and 2 of several parts.
    EXPECT_EQ(6, found);
    EXPECT_EQ(2, msg_cache_count()) << "only the messages of several parts holding the word";
}

TEST(MessageSearchSummary, NamesWhatTheListShowsAndTheProgress) {
    MessageSearchProgress progress;
    // The four counts all differ, so a text that used the wrong one would show it.
    progress.shown = 3;
    progress.searched = 40;
    progress.examined = 41;
    progress.total = 100;
    const MessageSearch none = MessageSearchPrepare("", AList<AnsiString>());
    const MessageSearch words = MessageSearchPrepare("apple \"big pear\"", AList<AnsiString>());
    const MessageSearch users = MessageSearchPrepare("history:ann@x.org", AList<AnsiString>());
    const MessageSearch both = MessageSearchPrepare("history:ann@x.org apple", AList<AnsiString>());
    // Without users and words only the shown count appears, not the searched one.
    EXPECT_EQ("Displaying all messages (3)", std::string(MessageSearchSummary(none, "", progress).c_str()));
    // The box's text is put in as typed, with its own quotes inside those of the sentence.
    EXPECT_EQ("Displaying messages matching \"apple \"big pear\"\" (3 of 40)",
              std::string(MessageSearchSummary(words, "apple \"big pear\"", progress).c_str()));
    EXPECT_EQ("Displaying messages to or from \"ann@x.org\" (3 of 40)",
              std::string(MessageSearchSummary(users, "history:ann@x.org", progress).c_str()));
    // The box's text keeps its history: part here, although that part became a user and not a
    // word.
    EXPECT_EQ("Displaying messages to or from \"ann@x.org\" matching \"history:ann@x.org apple\" "
              "(3 of 40)",
              std::string(MessageSearchSummary(both, "history:ann@x.org apple", progress).c_str()));
    progress.filling = true;
    EXPECT_EQ("Displaying all messages (3) (searched 41 of 100 messages)",
              std::string(MessageSearchSummary(none, "", progress).c_str()));
    // filling is still true: the cancelled text replaces the progress text and is not added to it.
    progress.cancelled = true;
    EXPECT_EQ("Displaying all messages (3) (search cancelled)",
              std::string(MessageSearchSummary(none, "", progress).c_str()));
}

} // namespace
