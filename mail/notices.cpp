// The notifications of the message store (see notices.h).
#include "mail/notices.h"

#include "foundation/format.h"
#include "foundation/timebind.h"
#include "lang/confirmparams.h"
#include "lang/guiconfirm.h"
#include "mail/cache.h"
#include "mail/flags.h"
#include "mail/folderfile.h"
#include "mail/folders.h"
#include "mail/unseen.h"
#include "notify/notifyqueue.h"
#include "runtime/log.h"
#include "runtime/translate.h"
#include "shell/messaging.h"

namespace {

// Turns the unseen and reminder lists into queued notifications and carries out the answers to
// them. MessagesGenerateNotifies is the centre: the once-a-second work, the "New Messages"
// question and MessagesSetAllSeen all end up there, and it can run again at any time because it
// derives everything from the lists. Three variables steer it between passes: whether the question
// is open, whether the user chose to see messages singly, and the count last announced. The
// windows are reached through a table whose entries may be null, so each is tested before its
// call.
constexpr int kNoticeNumber = 1;

// The click action of the count notice, in the shape the queue calls.
void ShowNewMessagesBoxDo(void*, TObject* sender) {
    ShowNewMessagesBox(sender);
}

// True while the question is on screen; a pass that runs meanwhile leaves the unseen notifications
// as they are.
bool box_open = false;
// Set by the answer "one at a time" and cleared by the first pass that finds the unseen list
// empty.
bool one_at_a_time = false;
int last_count = 0;

} // namespace

MailWindowCallTable& MailWindowCalls() {
    static MailWindowCallTable table;
    return table;
}

void MessageSetSeen(const MessageIndex& record) {
    if (!MessageUnSeenList().Contains(record.id)) return;
    MessageUnSeenDelete(record);
    NotifyCancel(2, record.id);
}

void MessagesSetAllSeen() {
    // Taken by value, not by reference as elsewhere, so the loop keeps its ids whatever the calls
    // inside it do to the list.
    const AList<int> ids = MessageUnSeenList();
    for (int i = 0; i < ids.Count(); ++i) {
        MessageIndex* record = MessageIndexGet(ids.Item(i));
        MESSAGE_FOLDER* folder = MessageFolderGet(ids.Item(i));
        // Virtual messages and those without a folder have nothing to rewrite; they still leave
        // the list with the clear below.
        if (!record || record->is_virtual || !folder) continue;
        record->seen = true;
        FolderWriteMessageHeaderUpdate(*folder, *record);
    }
    // Must come before the pass at the end: finding the list empty, that pass withdraws the count
    // notice and resets one_at_a_time.
    MessageUnSeenClear();
    NotifyClearAllOfType(2);
    MessageFoldersFlush();
    MessagesGenerateNotifies();
}

void NotifyMessageWithdrawn(int id) {
    NotifyCancel(1, id);
    NotifyCancel(2, id);
}

void MessageGenerateReminder(const MessageIndex& record) {
    NotifyForMessageReminder(record.id, record.reminder);
}

void MessageGenerateUnSeen(const MessageIndex& record) {
    NotifyForMessageUnSeen(record.id, record.date);
}

void MessageGenerateNewMessage(int count) {
    // A changed count changes the text, so the old notice goes first: after "3 new messages", a
    // fourth message replaces it instead of adding a second notice. With the same count the equal
    // notice is simply offered again.
    if (count != last_count) NotifyWithCallbackCancel();
    last_count = count;
    NotifyWithCallback(alang_getf("You have %d new messages", count),
                       TNotifyEvent(&ShowNewMessagesBoxDo, nullptr), kNoticeNumber);
}

void ShowNewMessagesBox(TObject*) {
    ConfirmParameters p;
    p.Title = alang_get("New Messages");
    // The first button answers 7 (view the messages), the second 1 (one at a time).
    p.FirstCaption = alang_get("View messages");
    p.SecondCaption = alang_get("Show messages one at a time");
    p.SecondImageName = "OKButton";
    p.CloseIsCancel = true;
    p.FocusButton = 0;
    p.EscapeButton = 2;
    p.Text = alang_getf("You have %d new messages", MessageUnSeenList().Count());
    box_open = true;
    const int result = ShowModalConfirm(nullptr, p);
    // Cleared before the answer is acted on, as each branch below runs a pass that would skip the
    // unseen messages while this is set.
    box_open = false;
    imsg("New Messages question answered %d", result);
    if (result == 7) {
        MessagesSetAllSeen();
        if (MailWindowCalls().show_message_list) MailWindowCalls().show_message_list();
    } else if (result == 1) {
        // Set before the pass; with two or more unseen messages it would otherwise post the count
        // notice again.
        one_at_a_time = true;
        MessagesGenerateNotifies();
        NotifyDisplayNext();
    } else {
        // Any other answer, the close box included, counts as having seen the messages.
        MessagesSetAllSeen();
    }
}

void MessagesGenerateNotifies() {
    const int32_t now = timelib_time(nullptr);
    const AList<int>& unseen = MessageUnSeenList();
    if (unseen.Count() == 0) one_at_a_time = false;
    if (!box_open) {
        // The two forms exclude each other, and each branch withdraws the other's notifications
        // first. One unseen message gets its own notification, three get a single notice, and none
        // leaves just the withdrawal.
        if (unseen.Count() < 2 || one_at_a_time) {
            NotifyWithCallbackCancel();
            for (int i = 0; i < unseen.Count(); ++i) {
                if (const MessageIndex* record = MessageIndexGet(unseen.Item(i)))
                    MessageGenerateUnSeen(*record);
            }
        } else {
            NotifyClearAllOfType(2);
            MessageGenerateNewMessage(unseen.Count());
        }
    }
    const AList<int>& reminders = MessageReminderList();
    for (int i = 0; i < reminders.Count(); ++i) {
        const MessageIndex* record = MessageIndexGet(reminders.Item(i));
        if (!record) continue;
        // Stops at the first reminder still to come, which relies on the list being ordered by
        // time. At 200, with reminders at 100 and 300, the first is queued and the second ends the
        // loop; one at exactly 200 is due.
        if (record->reminder > now) break;
        MessageGenerateReminder(*record);
    }
}

void MessagesEvery1() {
    if (!MessagingAllowed()) return;
    // Also after a change whose notice did not come (a save of the preferences that failed).
    MessagesFollowPreferences();
    MessagesGenerateNotifies();
    VirtualMessageDropUnshown();
}

void MessagesChanged() {
    if (MailWindowCalls().fill_message_list) MailWindowCalls().fill_message_list();
    if (MailWindowCalls().repaint_folder_list) MailWindowCalls().repaint_folder_list();
    if (MailWindowCalls().redo_message_windows) MailWindowCalls().redo_message_windows();
}

void MessagesFoldersChanged() {
    if (MailWindowCalls().folders_changed) MailWindowCalls().folders_changed();
    MessagesChanged();
}

bool MessagesShowReminder(int id) {
    MessageIndex* record = MessageIndexGet(id);
    if (!record) return false;
    // Copied before it is zeroed, and only then is the change reported; a reminder left in place
    // would be due again on the next pass.
    record->reminder_shown = record->reminder;
    record->reminder = 0;
    MessageReminderChanged(*record);
    if (MailWindowCalls().repaint_message) MailWindowCalls().repaint_message(id);
    // The reminder is used up even when no window can be opened; the answer false tells the caller
    // only that nothing was shown.
    return MailWindowCalls().open_message_window && MailWindowCalls().open_message_window(id);
}

bool MessagesShowUnSeen(int id) {
    MessageIndex* record = MessageIndexGet(id);
    if (!record) return false;
    record->seen = true;
    MessageUnSeenChanged(*record);
    return MailWindowCalls().open_message_window && MailWindowCalls().open_message_window(id);
}
