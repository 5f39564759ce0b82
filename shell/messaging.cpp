// The switched-off mail client's entry points (see messaging.h).
#include "shell/messaging.h"

#include "runtime/log.h"
#include "runtime/trace.h"
#include "runtime/translate.h"
#include "runtime/version.h"

namespace {
// Holds the hooks behind the entry points below. Static storage starts it zeroed, so until
// SetMessagingModule fills it each forwarding call finds its hook unset and returns a neutral
// result. Each hook is tested on its own, so a module may set only some of them.
MessagingModule mail;
} // namespace

bool MessagingEnabled() {
    // Tells only whether messaging is allowed, not whether a module is set: this can be true while
    // the calls below still do nothing.
    return MessagingAllowed();
}

void MessagingStart(bool show) {
    QM_TRACE();
    if (!MessagingAllowed() || !mail.start) return;
    mail.start(show);
}

void MessagingShow(TObject*) {
    MessagingStart(true);
}

void MessagingCreateActions() {
    QM_TRACE();
    if (!MessagingEnabled() || !mail.create_actions) return;
    mail.create_actions();
}

void ComposeNewMessageWindowTo(AnsiString to) {
    QM_TRACE();
    // Either cause ends in the same log line, so it also appears when messaging is allowed but
    // compose_to is unset.
    if (!MessagingAllowed() || !mail.compose_to) {
        imsg("Messaging is switched off: no message is composed");
        return;
    }
    mail.compose_to(to);
}

WinInfo* MessagingWindowPlacement(TCustomForm* form) {
    if (!MessagingAllowed() || !mail.window_placement) return nullptr;
    return mail.window_placement(form);
}

void MessagingReDoMessageWindowButtons() {
    if (!MessagingAllowed() || !mail.redo_message_window_buttons) return;
    mail.redo_message_window_buttons();
}

void MessageListFillContacts() {
    if (!MessagingAllowed() || !mail.fill_contacts) return;
    mail.fill_contacts();
}

void ContactsRedrawCheck() {
    if (!MessagingAllowed() || !mail.contacts_redraw_check) return;
    mail.contacts_redraw_check();
}

const MessageSummary* MessageSummaryGet(int message_id) {
    // Callers must check for null, which also stands for messaging being off, not just for an
    // unknown id.
    if (!MessagingAllowed() || !mail.summary_get) return nullptr;
    return mail.summary_get(message_id);
}

bool MessagesShowReminderNow(int message_id) {
    if (!MessagingAllowed() || !mail.show_reminder_now) return false;
    return mail.show_reminder_now(message_id);
}

bool MessagesShowUnSeenNow(int message_id) {
    if (!MessagingAllowed() || !mail.show_unseen_now) return false;
    return mail.show_unseen_now(message_id);
}

AnsiString MessagingShortName() {
    return alang_get("Messaging");
}

AnsiString MessagingProgramName() {
    return AProgramName() + " " + MessagingShortName();
}

void SetMessagingModule(const MessagingModule& module) {
    // Replaces the whole record: a hook left unset in the new module is lost, not kept from the
    // previous one.
    mail = module;
}
