// The entry points of the built-in mail client that the shell, the preferences, the sync and
// the tray call. The mail client is switched off in this build: MessagingAllowed() answers
// false, holds no state and reads no setting, and every entry point below does what the
// switched-off client does (nothing, or the empty answer). The mail subsystem sits above the
// shell; while the switch is on it will fill these in through SetMessagingModule, so that no
// lower folder includes it.
#pragma once

#include "platform/vcl/ansistring.h"
#include "runtime/placement.h"

class TCustomForm;
class TObject;

// The feature switch: false.
bool MessagingAllowed();
// MessagingAllowed().
bool MessagingEnabled();
// Starts the mail client (loads its folders, with show the message list); nothing while off.
void MessagingStart(bool show);
// The callback of "View messages": MessagingStart(true).
void MessagingShow(TObject* sender);
// Registers the module's actions; nothing while off.
void MessagingCreateActions();
// Opens the compose window addressed to `to`; nothing while off (logged).
void ComposeNewMessageWindowTo(AnsiString to);
// The placement entry of a mail window, null for any other form (and for every form while
// off); the window registry's placement finder.
WinInfo* MessagingWindowPlacement(TCustomForm* form);
// Tells the open message windows that a new message arrived; nothing while off.
void MessagingReDoMessageWindowButtons();
// Refills the message list's contact list after the address book was loaded or changed;
// nothing while off.
void MessageListFillContacts();
// Redraws the mail windows' contact displays after new contact presence arrived; nothing
// while off.
void ContactsRedrawCheck();
// What the notifications show of a message: its correspondent's display text (the index
// record's to_from) and whether it lies in a folder of one's own messages.
struct MessageSummary {
    AnsiString to_from;
    bool in_sent = false;
};
// The summary of the message with that id, or null (always null while off). The answer stays
// valid until the next call.
const MessageSummary* MessageSummaryGet(int message_id);
// Clears the message's due reminder and opens it in a message window / marks it seen and
// opens it; false when there is no such message (always false while off).
bool MessagesShowReminderNow(int message_id);
bool MessagesShowUnSeenNow(int message_id);
// The translation of "Messaging".
AnsiString MessagingShortName();
// The program name, a blank and MessagingShortName().
AnsiString MessagingProgramName();

// What the mail subsystem fills in; consulted only while MessagingAllowed() answers true.
struct MessagingModule {
    void (*start)(bool show) = nullptr;
    void (*create_actions)() = nullptr;
    void (*compose_to)(AnsiString to) = nullptr;
    WinInfo* (*window_placement)(TCustomForm* form) = nullptr;
    void (*redo_message_window_buttons)() = nullptr;
    void (*fill_contacts)() = nullptr;
    void (*contacts_redraw_check)() = nullptr;
    const MessageSummary* (*summary_get)(int message_id) = nullptr;
    bool (*show_reminder_now)(int message_id) = nullptr;
    bool (*show_unseen_now)(int message_id) = nullptr;
};
void SetMessagingModule(const MessagingModule& module);
