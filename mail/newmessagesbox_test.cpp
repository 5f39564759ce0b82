// The "New Messages" question, answered through the real confirmation window.
#include "mail/store_testing.h"

#include "lang/confirm_testing.h"
#include "lang/guiconfirm.h"
#include "mail/headers.h"
#include "mail/notices.h"
#include "mail/unseen.h"
#include "notify/notifyqueue.h"
#include "platform/vcl/application.h"

namespace {

using qm::lang::test::ModalSteps;

// Drives the "New Messages" question with three unseen messages waiting and checks what each
// answer does to the unseen list, the queue and the list window. Answer scripts the click first
// and then opens the question, because the call returns only once the window has closed. Count
// tells the notification types apart: 2 is one message, 3 the notice that gives a number.
class NewMessagesBox : public MailStoreTest {
  protected:
    void SetUp() override {
        MailStoreTest::SetUp();
        Application->Initialize();
        ConfirmCreationCheck();
        // The queue outlives a test, so leftovers of both kinds are withdrawn before the messages
        // are added.
        NotifyClearAllOfType(2);
        NotifyWithCallbackCancel();
        Load({"A"});
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(MessageAdd("A/Inbox", "Subject: n\r\n\r\n", MessageDefaultFlags(), false,
                                   true, nullptr));
        // The hook is a plain function pointer, which is why list_shown is a static member and not
        // a field.
        MailWindowCalls().show_message_list = [] { ++list_shown; };
        list_shown = 0;
    }
    void TearDown() override {
        MailWindowCalls().show_message_list = nullptr;
        NotifyClearAllOfType(2);
        NotifyWithCallbackCancel();
        ConfirmFree();
        MailStoreTest::TearDown();
    }
    // Answers the question with the button of that caption (empty: its close box).
    static void Answer(const char* caption) {
        ModalSteps steps({[caption] {
            if (!*caption) {
                Confirm->Close();
                return;
            }
            for (IButton* b : {Confirm->FirstButton, Confirm->SecondButton, Confirm->ThirdButton}) {
                if (b->Caption() == caption) {
                    b->Click();
                    return;
                }
            }
            ADD_FAILURE() << "no button " << caption;
            // Closes the window even after a failure; otherwise the modal call would never return
            // and the test would hang.
            Confirm->Close();
        }});
        ShowNewMessagesBox(nullptr);
        // Fails if the scripted step never ran, that is, if no question came up.
        EXPECT_TRUE(steps.Done());
    }
    static int Count(int type) {
        int n = 0;
        for (int i = 0; i < NotifyEvents.Count(); ++i)
            n += NotifyEvents.Item(i).type == type;
        return n;
    }
    static inline int list_shown = 0;
};

TEST_F(NewMessagesBox, ViewMessagesMarksAllSeenAndShowsTheList) {
    Answer("View messages");
    EXPECT_EQ(MessageUnSeenList().Count(), 0);
    EXPECT_EQ(list_shown, 1);
}

TEST_F(NewMessagesBox, TheCloseBoxMarksAllSeen) {
    // The close box gives neither 7 nor 1, so the messages are marked seen but the list window
    // stays shut.
    Answer("");
    EXPECT_EQ(MessageUnSeenList().Count(), 0);
    EXPECT_EQ(list_shown, 0);
}

TEST_F(NewMessagesBox, OneAtATimeQueuesEachMessageUntilTheListEmpties) {
    Answer("Show messages one at a time");
    // One notification per message, the first of them taken off the queue and shown at once.
    EXPECT_EQ(MessageUnSeenList().Count(), 3);
    // Three messages were queued and NotifyDisplayNext took one off: 3 - 1 = 2.
    EXPECT_EQ(Count(2), 2);
    EXPECT_EQ(Count(3), 0);
    // Another pass must not fall back to the count notice, though three unseen messages are over
    // its threshold of two: the choice still holds.
    MessagesGenerateNotifies();
    EXPECT_EQ(Count(3), 0);
    // Once the list has emptied, new messages are announced by count again.
    MessagesSetAllSeen();
    // Two messages are the fewest that are announced by count.
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(MessageAdd("A/Inbox", "Subject: m\r\n\r\n", MessageDefaultFlags(), false, true,
                               nullptr));
    EXPECT_EQ(Count(3), 1);
}

} // namespace
