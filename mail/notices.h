// The notifications of the message store: once a second, and whenever a folder is flushed, the
// unseen list becomes one new-message notification per message, or a single "You have %d new
// messages" notice whose click asks the "New Messages" question; and each message whose
// reminder time has come becomes a reminder notification (notify/notifyqueue.h, which keeps
// equal notifications single, so running this every second multiplies nothing). It also
// opens a message when its notification is shown, and frees the store at shutdown.
//
// The mail windows are reached through MailWindowCalls, which they fill in when they exist;
// unset entries do nothing (opening a message then answers false).
//
// User-interface thread only; the question is asked from a notification's click, never from
// the once-a-second work.
#pragma once

#include "mail/store.h"

struct MailWindowCallTable {
    bool (*open_message_window)(int id) = nullptr;
    void (*show_message_list)() = nullptr;
    void (*fill_message_list)() = nullptr;
    void (*repaint_folder_list)() = nullptr;
    // The folders were added or put away (the accounts changed): the tree is built again.
    void (*folders_changed)() = nullptr;
    void (*repaint_message)(int id) = nullptr;
    // A new compose window for the account (by name) addressed to `to` (may be empty).
    void (*open_compose)(AnsiString account, AnsiString to) = nullptr;
    // A compose window replying to the message (to all its recipients with reply_all) from
    // the account (by name); one that replies to it already is raised instead.
    void (*compose_reply)(AnsiString account, int reply_id, bool reply_all) = nullptr;
    // The stored message (a draft, a sent copy) opened in a compose window.
    void (*edit_message)(int id) = nullptr;
    // Every message window sets its buttons again (its message may be gone).
    void (*redo_message_windows)() = nullptr;
};
MailWindowCallTable& MailWindowCalls();

// Takes the message off the unseen list and withdraws its new-message notification.
void MessageSetSeen(const MessageIndex& record);
// Marks every unseen message seen (each record rewritten) and flushes all folders.
void MessagesSetAllSeen();
// Withdraws the reminder and new-message notifications of the message.
void NotifyMessageWithdrawn(int id);

void MessageGenerateReminder(const MessageIndex& record);
void MessageGenerateUnSeen(const MessageIndex& record);
void MessageGenerateNewMessage(int count);
// The "New Messages" question (the click action of the count notice).
void ShowNewMessagesBox(TObject* sender);
// The unseen and reminder lists into notifications.
void MessagesGenerateNotifies();
// Once a second while the mail client is on: the store follows the preferences' accounts,
// the notifications, then one unshown memory-only message dropped.
void MessagesEvery1();
// The list window and the folder tree follow a change of the folders' messages.
void MessagesChanged();
// ... and of the folders themselves (the tree is built again, then filled).
void MessagesFoldersChanged();

// A shown reminder / new-message notification: the message is marked (reminder moved to
// reminder_shown / seen) and opened; false when the id has no record or no window opened.
// The facade's MessagesShowReminderNow and MessagesShowUnSeenNow (shell/messaging.h) call
// them while the mail client is on.
bool MessagesShowReminder(int id);
bool MessagesShowUnSeen(int id);
