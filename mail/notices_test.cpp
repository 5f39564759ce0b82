// The store's notifications with the real notification queue.
#include "mail/store_testing.h"

#include "mail/cache.h"
#include "mail/flags.h"
#include "mail/headers.h"
#include "mail/notices.h"
#include "mail/unseen.h"
#include "notify/notifyqueue.h"

namespace {

// Runs the store's notification passes against the real queue with a clock the tests move by hand.
// Add puts a message into the one loaded folder, Count and Find look into the queue by type: 1
// reminder, 2 single message, 3 count notice. Where a flag has to survive, the test frees the
// store and loads the folder again, so the value read comes from what was written and not from
// memory.
class Notices : public MailStoreTest {
  protected:
    void SetUp() override {
        MailStoreTest::SetUp();
        NotifyClear();
        NotifyClearAllOfType(1);
        NotifyClearAllOfType(2);
        NotifyWithCallbackCancel();
        Load({"A"});
    }
    void TearDown() override {
        NotifyClearAllOfType(1);
        NotifyClearAllOfType(2);
        NotifyWithCallbackCancel();
        MailStoreTest::TearDown();
    }
    // With the default flags the message arrives unseen; the reminder tests pass MessageReadFlags
    // so that no new-message notifications mix in.
    static int Add(MessageFlags flags = MessageDefaultFlags()) {
        int id = -1;
        EXPECT_TRUE(MessageAdd("A/Inbox", "From: Ann <ann@example.com>\r\nSubject: s\r\n\r\nb\r\n",
                               flags, false, true, &id));
        return id;
    }
    static int Count(int type) {
        int n = 0;
        for (int i = 0; i < NotifyEvents.Count(); ++i)
            n += NotifyEvents.Item(i).type == type;
        return n;
    }
    static const NotifyEvent* Find(int type) {
        for (int i = 0; i < NotifyEvents.Count(); ++i)
            if (NotifyEvents.Item(i).type == type) return &NotifyEvents.Item(i);
        return nullptr;
    }
};

TEST_F(Notices, OneUnseenMessageGivesOneNotificationEverySecondTheSame) {
    const int id = Add();
    for (int second = 0; second < 3; ++second) {
        MessagesGenerateNotifies();
        // The clock counts microseconds, so this is one second.
        rtl_clock_advance(1000000);
    }
    EXPECT_EQ(Count(2), 1);
    EXPECT_EQ(Count(3), 0);
    ASSERT_NE(Find(2), nullptr);
    EXPECT_EQ(Find(2)->number, id);
}

TEST_F(Notices, ThreeUnseenMessagesAreAnnouncedByCount) {
    Add();
    Add();
    Add();
    MessagesGenerateNotifies();
    // A second pass with the same count must leave one notice, not two.
    MessagesGenerateNotifies();
    EXPECT_EQ(Count(2), 0);
    ASSERT_EQ(Count(3), 1);
    EXPECT_STREQ(Find(3)->text.c_str(), "You have 3 new messages");
    // The count goes from 3 to 4, so the old notice has to be withdrawn for the queue to hold just
    // the new text.
    Add();
    MessagesGenerateNotifies();
    ASSERT_EQ(Count(3), 1);
    EXPECT_STREQ(Find(3)->text.c_str(), "You have 4 new messages");
}

TEST_F(Notices, SettingAllSeenEmptiesTheListAndWritesTheFlags) {
    const int a = Add(), b = Add();
    MessagesSetAllSeen();
    EXPECT_EQ(MessageUnSeenList().Count(), 0);
    EXPECT_EQ(Count(2) + Count(3), 0);
    // Dropping the store and loading it again shows that the seen flags reached the folder's file.
    MessagesFreeAll();
    Load({"A"});
    EXPECT_TRUE(MessageIndexGet(a)->seen && MessageIndexGet(b)->seen);
}

TEST_F(Notices, RemindersFireWhenDueAndNeverForADeletedMessage) {
    const int early = Add(MessageReadFlags()), late = Add(MessageReadFlags()),
              gone = Add(MessageReadFlags());
    MessageIndexGet(early)->reminder = kNow + 100;
    MessageReminderChanged(*MessageIndexGet(early));
    MessageIndexGet(late)->reminder = kNow + 300;
    MessageReminderChanged(*MessageIndexGet(late));
    // Due before the other two, so it would fire in the first pass if the move to the trash left
    // it on the reminder list.
    MessageIndexGet(gone)->reminder = kNow + 50;
    MessageReminderChanged(*MessageIndexGet(gone));
    ASSERT_TRUE(MessageMoveToTrash(gone, true));
    // 200 seconds on, the reminder at +100 is due and the one at +300 is not.
    rtl_clock_advance(200 * 1000000LL);
    MessagesGenerateNotifies();
    ASSERT_EQ(Count(1), 1);
    EXPECT_EQ(Find(1)->number, early);
    // Now exactly at +300: a reminder is due from its own second on. The early one is still
    // queued, which makes two.
    rtl_clock_advance(100 * 1000000LL);
    MessagesGenerateNotifies();
    EXPECT_EQ(Count(1), 2);
}

TEST_F(Notices, AShownReminderMovesToReminderShownAndIsRewritten) {
    const int id = Add(MessageReadFlags());
    MessageIndexGet(id)->reminder = kNow - 1;
    MessageReminderChanged(*MessageIndexGet(id));
    static int opened;
    // Set apart from the declaration, because a static's initialiser runs only once, even if the
    // test is repeated. It is static so that the captureless lambda can reach it.
    opened = 0;
    MailWindowCalls().open_message_window = [](int message) {
        opened = message;
        return true;
    };
    EXPECT_TRUE(MessagesShowReminder(id));
    MailWindowCalls().open_message_window = nullptr;
    EXPECT_EQ(opened, id);
    EXPECT_EQ(MessageIndexGet(id)->reminder, 0);
    EXPECT_EQ(MessageIndexGet(id)->reminder_shown, kNow - 1);
    EXPECT_EQ(MessageNumReminders(), 0);
    MessagesFreeAll();
    Load({"A"});
    EXPECT_EQ(MessageIndexGet(id)->reminder, 0);
    // An id far outside the one loaded folder has no record, so the answer is false.
    EXPECT_FALSE(MessagesShowReminder(99 * 4194304 + 1));
}

TEST_F(Notices, WithTheSwitchOffTheSecondsDoNothing) {
    Add();
    // Takes away whatever adding the message queued by itself, so that anything counted below
    // could only come from MessagesEvery1.
    NotifyClearAllOfType(2);
    MessagesEvery1();
    EXPECT_EQ(Count(2), 0);
}

} // namespace
