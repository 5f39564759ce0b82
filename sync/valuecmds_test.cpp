// The readers of the value and presence replies, without a server: the version reply and its
// failure texts, the values after a key, the number after the first blank, and the presence
// acknowledgement when the presence changed while its command was in flight.
#include "sync/session.h"

#include "runtime/version.h"
#include "sync/session_testing.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ValueReplyTest = SessionTest;

// A missing key and a key with nothing after it both give the empty text, so a caller cannot tell
// them apart. The key is matched by case: "Server=" does not answer for "server=".
TEST(PopGetValue, TakesTheTextAfterTheKeyUpToABlankOrLineEnd) {
    const struct {
        const char* reply;
        const char* key;
        const char* value;
    } cases[] = {
        {"+OK server=1.4e beta=1.5b", "server=", "1.4e"},
        {"+OK server=1.4e beta=1.5b", "beta=", "1.5b"},
        {"+OK server=1.4e\r\n", "server=", "1.4e"},
        {"+OK server=", "server=", ""},
        {"+OK release=2.0", "beta=", ""},
        {"+OK Server=1.4e", "server=", ""},
        {"+OK sms=1", "sms=", "1"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(PopGetValue(c.reply, c.key).c_str(), c.value) << c.reply << " " << c.key;
    // No blank or line end stops this value of 2000 nines, so the length limit does: 999
    // characters come back and the rest is dropped.
    EXPECT_EQ(PopGetValue(AnsiString(("+OK server=" + std::string(2000, '9')).c_str()), "server=")
                  .Length(),
              999);
}

// The status word plays no part, so "-ERR 3 left" gives 3 and a caller has to look at it
// separately. Text that does not start with a number gives 0, the same as no text at all.
TEST(PopResponseIntValue, ReadsTheNumberAfterTheFirstBlank) {
    EXPECT_EQ(PopResponseIntValue("+OK 17"), 17);
    EXPECT_EQ(PopResponseIntValue("+OK"), 0);
    EXPECT_EQ(PopResponseIntValue("+OK change=5"), 0);
    EXPECT_EQ(PopResponseIntValue("-ERR 3 left"), 3);
}

TEST_F(ValueReplyTest, TheVersionReplyPassesOrFailsWithItsText) {
    const std::string mine = ProgramVersion();
    const struct {
        std::string reply;
        bool passes;
        std::string failure;
        bool sms;
    } cases[] = {
        {"+OK server=1.4e beta=1.5b release=1.5 require=1.0 sms=1", true, "", true},
        {"+OK server=1.4e sms=0", true, "", false},
        {"+OK server=1.4e sms=yes", true, "", false},
        {"+OK server=1.2b", true, "", false},
        {"+OK server=1.2", false,
         "The server (version 1.2) is too old to handle your version (" + mine + ")", false},
        {"-ERR unknown command", false, "The server version is too old to support Quillmate",
         false},
        {"+OK server=1.4e require=99.0", false,
         "Your version (" + mine + ") is too old. You need to upgrade to version 99.0 or later",
         false},
    };
    for (const auto& c : cases) {
        // Each row starts from an empty failure text, else a passing row could show the text of
        // the row before it.
        SyncFail("");
        sync_check_version = true;
        // Starts as the opposite of what the row expects, so a passing row succeeds only if the
        // callback itself writes the flag: the "sms=1" row begins with false.
        sync_sms_allowed = !c.sms;
        EXPECT_EQ(PopCheckVersionCallback(c.reply.c_str()), c.passes) << c.reply;
        EXPECT_EQ(std::string(SyncFailMessage().c_str()), c.failure) << c.reply;
        // A pass clears the request for a check; a failure leaves it set.
        EXPECT_EQ(sync_check_version, !c.passes) << c.reply;
        if (c.passes) {
            EXPECT_EQ(SyncAllowSMS(), c.sms) << c.reply;
        }
    }
    // The first row named beta 1.5b, but later passing rows had no "beta=", and by now the
    // preference must be empty again.
    EXPECT_STREQ(prefs_->upgrade_latest_beta.c_str(), "");
    PopCheckVersionCallback("+OK server=1.4e beta=1.5b release=1.5");
    EXPECT_STREQ(prefs_->current_server_version.c_str(), "1.4e");
    EXPECT_STREQ(prefs_->upgrade_latest_beta.c_str(), "1.5b");
    EXPECT_STREQ(prefs_->upgrade_latest_release.c_str(), "1.5");
}

TEST_F(ValueReplyTest, APresenceChangedWhileItsCommandWasInFlightStaysUnsent) {
    sync_online_state = 2;
    sync_online_since = 1'000;
    sync_online_sent_state = 2;
    sync_online_sent_since = 1'000;
    // The user goes offline before the reply to "idle" comes.
    sync_online_state = 1;
    sync_online_since = 2'000;
    // This reply answers the pair 2 and 1'000, while the current pair is 1 and 2'000, so the newer
    // presence must still count as unsent.
    PopXStatusSetCallback("+OK");
    EXPECT_FALSE(sync_online_sent);
    sync_online_sent_state = 1;
    sync_online_sent_since = 2'000;
    PopXStatusSetCallback("-ERR refused");
    EXPECT_TRUE(sync_online_sent) << "an error reply counts as acknowledged";
}

TEST_F(ValueReplyTest, TheUsersAddressIsTakenFromItsReplyAndAnErrorKeepsIt) {
    prefs_->user_dom = "kept@example.org";
    PopGetUserDomCallback("-ERR no");
    EXPECT_STREQ(prefs_->user_dom.c_str(), "kept@example.org");
    // The error reply also ends the request, though the address is kept.
    EXPECT_FALSE(sync_get_user_dom);
    PopGetUserDomCallback("+OK ann@example.org\r\nrest");
    EXPECT_STREQ(prefs_->user_dom.c_str(), "ann@example.org");
}

} // namespace
