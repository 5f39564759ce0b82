// The mail client's entries of the messaging facade and the start-up table (see module.h).
#include "mail/module.h"

#include "mail/accounts.h"
#include "mail/cache.h"
#include "mail/compose.h"
#include "mail/folders.h"
#include "mail/messagelist.h"
#include "mail/messagewindow.h"
#include "mail/messaging.h"
#include "mail/notices.h"
#include "shell/messaging.h"
#include "shell/startmodules.h"

namespace {

// Plugs the mail client into the shell by filling two tables of callbacks, so the shell can reach
// the mail code without naming it. Most entries are the mail functions themselves; Start and
// SummaryGet are small adapters to the shapes the facade expects. Start loads the messages before
// the list window is shown, since the list has them to show.
void Start(bool show) {
    MessagesInit();
    if (show) MessageListShow();
}

const MessageSummary* SummaryGet(int id) {
    // One static record serves every call: a caller must use or copy the result before asking for
    // another id, as the next successful call overwrites it.
    static MessageSummary summary;
    const MessageIndex* record = MessageIndexGet(id);
    if (!record) return nullptr;
    summary.to_from = record->to_from;
    summary.in_sent = record->in_sent;
    return &summary;
}

} // namespace

void MailInstallModule() {
    MessagingModule module;
    module.start = Start;
    module.create_actions = MessagingCreateActionsDo;
    module.compose_to = ComposeNewMessageWindowToDo;
    module.window_placement = MessagingWindowPrefsDo;
    module.summary_get = SummaryGet;
    module.show_reminder_now = MessagesShowReminder;
    module.show_unseen_now = MessagesShowUnSeen;
    module.contacts_redraw_check = ContactsRedrawCheckDo;
    module.redo_message_window_buttons = MessagingReDoMessageWindowButtonsDo;
    SetMessagingModule(module);
    MessageListInstall();
    ComposeInstall();
    StartupModuleHooks().messages_every1 = MessagesEvery1;
    StartupModuleHooks().message_list_every1 = MessageListEvery1;
    StartupModuleHooks().messaging_create_all_forms = MessagingCreateAllForms;
    StartupModuleHooks().account_every1 = [] { AccountEvery1(); };
    StartupModuleHooks().messages_free_all = MessagesFreeAll;
}
