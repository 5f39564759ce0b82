// The presence text built and parsed, and the contact presence table filled from report
// lines under a set clock.
#include "contacts/presence.h"

#include "platform/rtl/clock.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks the presence functions against tables of inputs and expected results, then the contact
// table through report lines. The text tests need no set-up, as those functions work only on their
// arguments. The table tests use a fixture that stops the clock at a known second, so start and
// update times can be compared exactly, and that empties the table afterwards because it is shared
// by the whole process.
TEST(PresenceText, TheOwnTextIsBuiltFromStateAgoAndMessage) {
    const std::string m494(494, 'm'), m495(495, 'm');
    struct Case {
        int state, ago;
        const char* message; // may be null
        std::string text;
    };
    // The rows cover the omissions: online drops any age, an age of 0 is left out but -1 is
    // written, and null and empty messages are treated alike. A message of 494 characters is the
    // longest of this kind kept; at 495 the whole item is dropped, not cut.
    const Case cases[] = {
        {3, 120, nullptr, "state=online"},
        {3, -1, "", "state=online"},
        {2, 0, nullptr, "state=idle"},
        {2, -1, nullptr, "state=idle ago=-1"},
        {1, 300, "", "state=offline ago=300"},
        {0, 5, nullptr, "state=unknown ago=5"},
        {7, 0, nullptr, "state=unknown2"},
        {-1, 0, nullptr, "state=unknown2"},
        {3, 9, "at lunch", "state=online msg=\"at lunch\" "},
        {2, 60, "say \"hi\" c:\\x", "state=idle ago=60 msg=\"say \\\"hi\\\" c:\\\\x\" "},
        {2, 0, m494.c_str(), "state=idle msg=\"" + m494 + "\" "},
        {2, 0, m495.c_str(), "state=idle"},
        {1, 7, m495.c_str(), "state=offline ago=7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        char buffer[999];
        // Compares addresses: the function must return the caller's own buffer.
        EXPECT_EQ(buffer, online_status_build(buffer, sizeof buffer, c.state, c.ago, c.message));
        EXPECT_EQ(c.text, buffer);
    }
    // Of 12 bytes the builder passes on 11, which leaves 10 characters and the final zero.
    // "state=idle" fills those 10, so " ago=300" falls away.
    char small[12];
    online_status_build(small, sizeof small, 2, 300, nullptr);
    EXPECT_STREQ("state=idle", small) << "cut to size - 2 characters";
}

TEST(PresenceText, ATextIsParsedIntoStateAgoAndMessage) {
    struct Case {
        const char* text;
        int state, ago;
        std::string message;
    };
    // A bare value ends at the first blank, so "bare words" gives "bare", and "12x" is read as 12
    // but "abc" as 0. A name without "=" yields no item, and in the last row msg after it is not
    // read either.
    const Case cases[] = {
        {"STATE=IdLe", 2, 0, ""},
        {"state=online ago=30", 3, 30, ""},
        {"state=busy", 1, 0, ""},
        {"state=unknown ago=-1", 0, -1, ""},
        {"ago=12x msg=bare words", 0, 12, "bare"},
        {"msg=\"quoted words\" state=offline", 1, 0, "quoted words"},
        {"msg=\"a \\\"b\\\" \\\\c\"", 0, 0, "a \"b\" \\c"},
        {"state=idle state=online", 3, 0, ""},
        {"ago=abc other=1 state=idle", 2, 0, ""},
        {"state", 0, 0, ""},
        {"", 0, 0, ""},
        {"state=idle noequals msg=x", 2, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starting from -9, which no row expects, shows that the parser sets both results even
        // when the text is empty.
        int state = -9, ago = -9;
        char message[100];
        EXPECT_EQ(1, online_status_parse(c.text, &state, &ago, message, sizeof message));
        EXPECT_EQ(c.state, state);
        EXPECT_EQ(c.ago, ago);
        EXPECT_EQ(c.message, message);
    }
    // A built text parses back.
    char built[999];
    // Quotes and backslashes are the characters that need escaping, so they test the round trip
    // best.
    online_status_build(built, sizeof built, 2, 45, "back \"and\" \\ forth");
    int state = 0, ago = 0;
    char message[100];
    online_status_parse(built, &state, &ago, message, sizeof message);
    EXPECT_EQ(2, state);
    EXPECT_EQ(45, ago);
    EXPECT_STREQ("back \"and\" \\ forth", message);
    // The message is cut to size - 1.
    online_status_parse("msg=abcdef", &state, &ago, message, 4);
    EXPECT_STREQ("abc", message);
}

TEST(PresenceText, StateWordsAgoAndSince) {
    EXPECT_EQ(std::string("offline"), online_state_name(1));
    EXPECT_EQ(3, online_state_parse("ONLINE"));
    EXPECT_EQ(0, online_state_parse("Unknown"));
    // The name written for an unlisted state is not one of the four words, so it reads back as
    // offline.
    EXPECT_EQ(1, online_state_parse("unknown2"));
    EXPECT_EQ(-1, online_status_ago(0, 1000));
    EXPECT_EQ(400, online_status_ago(600, 1000));
    // A start 200 seconds ahead of now gives 0 rather than a negative age.
    EXPECT_EQ(0, online_status_ago(1200, 1000));
    EXPECT_EQ(0, online_status_since(-1, 1000));
    EXPECT_EQ(1000, online_status_since(-20, 1000));
    EXPECT_EQ(940, online_status_since(60, 1000));
    EXPECT_EQ("Online", StateText(3));
    EXPECT_EQ("Idle", StateText(2));
    EXPECT_EQ("Offline", StateText(1));
    EXPECT_EQ("Unknown status 5", StateText(5));
    // State 0 has a word in the presence text but no translated one, so it is shown by number.
    EXPECT_EQ("Unknown status 0", StateText(0));
}

class PresenceTable : public testing::Test {
  protected:
    // The clock is set in microseconds, hence the factor of a million on the seconds in kNow.
    void SetUp() override { rtl_clock_set(kNow * 1'000'000); }
    void TearDown() override {
        online_htable_free();
        rtl_clock_real();
    }
    // 64 bits wide so that the product in SetUp fits, yet small enough for the casts to int32_t in
    // the tests.
    static constexpr int64_t kNow = 1'700'000'000;
};

TEST_F(PresenceTable, ReportLinesSetEntriesMatchedIgnoringCase) {
    struct Case {
        const char* line;
        const char* user; // looked up afterwards; null: the line is ignored
        int state;
        int32_t since;
        const char* status;
    };
    // The order matters: the second row updates the entry made by the first under another
    // spelling. An age of 60 gives kNow - 60, -1 gives 0 for unknown, and -20 counts as 0 and so
    // gives kNow. The row without a state expects 0, although a new entry starts at 1.
    const Case cases[] = {
        {"ann@x.example state=online", "ann@x.example", 3, int32_t(kNow), ""},
        {"Ann@X.Example state=idle ago=60 msg=\"at lunch\"", "ANN@x.example", 2, int32_t(kNow - 60),
         "at lunch"},
        {"bo@y.example state=offline ago=-1", "bo@Y.example", 1, 0, ""},
        {"cy@z.example ago=-20", "cy@z.example", 0, int32_t(kNow), ""},
        {"nobody-without-a-blank", nullptr, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        OnlineContactStatusSet(c.line);
        if (!c.user) {
            // Looks up the whole line as a name, since without a blank there is no user part to
            // split off.
            EXPECT_EQ(nullptr, online_find(c.line, false));
            continue;
        }
        const OnlineStatusEntry* e = online_find(c.user, false);
        ASSERT_NE(nullptr, e);
        EXPECT_EQ(c.state, e->state);
        EXPECT_EQ(c.since, e->since);
        EXPECT_EQ(int32_t(kNow), e->update);
        EXPECT_EQ(c.status, e->status_text);
    }
    const OnlineStatusEntry* ann = online_find("aNN@x.EXAMPLE", false);
    ASSERT_NE(nullptr, ann);
    EXPECT_EQ("ann@x.example", ann->user) << "the name as first reported";
    EXPECT_EQ(online_hash("ann@x.example"), online_hash("ANN@X.EXAMPLE"));
    EXPECT_EQ(nullptr, online_find("zed@z.example", false)) << "a lookup creates nothing";
    OnlineContactStatusAllBegin();
    EXPECT_EQ(nullptr, online_find("ann@x.example", false));
    OnlineContactStatusAllEnd();
}

TEST_F(PresenceTable, ACreatedEntryStartsOfflineAndManyNamesShareChains) {
    OnlineStatusEntry* e = online_find("new@x", true);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(1, e->state);
    EXPECT_EQ(0, e->since);
    // Asking to create a name that exists under another case returns the same entry, not a second
    // one.
    EXPECT_EQ(e, online_find("NEW@X", true));
    // With the entry above this makes 501 names in 100 chains, so at least one chain holds six or
    // more and lookups must follow the links.
    for (int i = 0; i < 500; ++i)
        OnlineContactStatusSet(("u" + std::to_string(i) + " state=idle").c_str());
    for (int i = 0; i < 500; ++i) {
        const OnlineStatusEntry* u = online_find(("U" + std::to_string(i)).c_str(), false);
        ASSERT_NE(nullptr, u) << i;
        EXPECT_EQ(2, u->state);
    }
    // The last name has bytes above 127, which are negative where char is signed; the chain must
    // still lie between 0 and 99.
    for (const char* name : {"", "a", "zz", "\xe9t\xe9"}) {
        const int h = online_hash(name);
        EXPECT_GE(h, 0);
        EXPECT_LT(h, 100);
    }
}

} // namespace
