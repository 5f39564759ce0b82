// The mail client's actions, sub-menus and presence callbacks (see messaging.h).
#include "mail/messaging.h"

#include "contacts/contact.h"
#include "contacts/display.h"
#include "lang/layout.h"
#include "mail/folders.h"
#include "mail/notices.h"
#include "appearance/popupmenu.h"
#include "notify/online.h"
#include "notify/traymenu.h"
#include "platform/vcl/menus.h"
#include "prefs/store/preferences.h"
#include "runtime/log.h"
#include "runtime/translate.h"
#include "shell/actions.h"
#include "shell/messaging.h"

namespace {

// A plain function as a click handler.
template <void (*F)(TObject*)> void Call(void*, TObject* sender) {
    F(sender);
}
// Wraps a plain function as an event without needing an object: each F gets its own Call instance,
// and the data pointer is null because Call ignores its first argument.
template <void (*F)(TObject*)> TNotifyEvent Handler() {
    return TNotifyEvent(&Call<F>, nullptr);
}

void NewMessageAction(TObject*) {
    ComposeNewMessageWindowToDo(AnsiString());
}

// The item prefix of a section's items: the section's indent, after the caller's prefix.
AnsiString ItemPrefix(const bool* flag, const AnsiString& prefix) {
    // An empty indent is returned as it is, without the caller's prefix; otherwise the prefix
    // comes first, so "a" and an indent of two spaces give "a" followed by two spaces.
    AnsiString indent = SpaceIndent(flag);
    if (!indent.IsEmpty()) indent = prefix + indent;
    return indent;
}

} // namespace

void ComposeNewMessageWindow(TObject*) {
    ComposeNewMessageWindowToDo(AnsiString());
}

void ComposeNewMessageWindowToDo(AnsiString to) {
    // The current account: the message list's selection comes with its window; the first
    // account otherwise.
    AnsiString account;
    // With no preferences or an empty account list, the account name stays empty and is passed on
    // like that.
    if (Preferences && Preferences->accounts.Count() > 0)
        account = Preferences->accounts.Item(0).name;
    // The opener is a replaceable call that may be unset; the request is then logged and dropped,
    // since there is nothing to invoke.
    if (!MailWindowCalls().open_compose) {
        imsg("No compose window is built: no message to %s is composed", to.c_str());
        return;
    }
    MailWindowCalls().open_compose(account, to);
}

void MessagingCreateActionsDo() {
    const int module = kActionModuleMessaging;
    QuillmateAddAction("View messages", Handler<MessagingShow>(), module);
    QuillmateAddAction("New message", Handler<NewMessageAction>(), module);
    // Run directly, this action has no contact to go by and starts a message with an empty
    // recipient; the contacts come from the menu builder.
    QuillmateAddActionWithMenu("New message to", Handler<NewMessageAction>(), module,
                               MessagingNewMessageMenu, true);
    // The empty event means that choosing the action itself runs no handler; the statuses are set
    // through its sub-menu.
    QuillmateAddActionWithMenu("Status", TNotifyEvent(), module, MessagingStatusMenu, true);
    QuillmateAddActionDo("Set status to online", Handler<SetManualStatusOnline>(), module, false);
    QuillmateAddActionDo("Set status to idle", Handler<SetManualStatusIdle>(), module, false);
    QuillmateAddActionDo("Set status to idle until you move the mouse or press a key",
                         Handler<SetTempStatusIdle>(), module, false);
    QuillmateAddActionDo("Set status to offline", Handler<SetManualStatusOffline>(), module, false);
    QuillmateAddActionDo("Set status to offline until you move the mouse or press a key",
                         Handler<SetTempStatusOffline>(), module, false);
}

void MessagingNewMessageMenu(TMenuItem* item, AnsiString prefix) {
    // The same flag must reach the begin, prefix and end calls, as all three work on one section;
    // it is null without preferences.
    bool* flag = Preferences ? &Preferences->messaging_new_message_merge : nullptr;
    TMenuItem* section = BeginExpandOption(item, prefix + alang_get("New message to"), flag,
                                           Handler<NewMessageAction>(), true);
    ContactsPopupAddSubOptions(section, ItemPrefix(flag, prefix), Handler<NewMessageToContact>());
    EndExpandOption(section, flag);
}

void NewMessageToContact(TObject* menu_item) {
    // The item's tag carries the contact's number. When no contact is found for it, the compose
    // window is still asked for, with an empty recipient.
    const Contact* contact = IntToContact(static_cast<int>(GetMenuTag(menu_item)));
    ComposeNewMessageWindowToDo(contact ? contact->EmailEncode() : AnsiString());
}

void MessagingStatusMenu(TMenuItem* item, AnsiString prefix) {
    bool* flag = Preferences ? &Preferences->messaging_status_merge : nullptr;
    TMenuItem* section =
        BeginExpandOption(item, prefix + alang_get("Status"), flag, TNotifyEvent(), false);
    const AnsiString items_prefix = ItemPrefix(flag, prefix);
    const int manual = OnlineGetManualStatus();
    const int automatic = OnlineGetAutomaticStatus();
    struct Row {
        const char* text;
        TNotifyEvent handler;
        bool checked;
    };
    // Status values are 3 online, 2 idle and 1 offline. The conditions exclude each other, so at
    // most one row is checked: manual 3 with automatic 1 checks only the last row, while manual 2
    // checks "Idle" whatever the automatic status is.
    const Row rows[] = {
        {"Online", Handler<SetManualStatusOnline>(), manual == 3 && automatic == 3},
        {"Idle", Handler<SetManualStatusIdle>(), manual == 2},
        {"Idle (until you move the mouse)", Handler<SetTempStatusIdle>(),
         manual == 3 && automatic == 2},
        {"Offline", Handler<SetManualStatusOffline>(), manual == 1},
        {"Offline (until you move the mouse)", Handler<SetTempStatusOffline>(),
         manual == 3 && automatic == 1},
    };
    for (const Row& row : rows) {
        TMenuItem* added =
            PopupAddSubOption(section, items_prefix + alang_get(row.text), row.handler);
        // No item may come back for a row, so the pointer is tested before the check mark is set.
        if (added) added->SetChecked(row.checked);
    }
    EndExpandOption(section, flag);
}

void SetManualStatusOnline(TObject*) {
    OnlineSetManualStatus(3);
}

void SetManualStatusIdle(TObject*) {
    OnlineSetManualStatus(2);
}

void SetManualStatusOffline(TObject*) {
    OnlineSetManualStatus(1);
}

void SetTempStatusIdle(TObject*) {
    OnlineSetManualStateTemp(2);
    // The manual status goes to 3, not 2, because the menu's temporary rows require manual 3; with
    // 2 the plain "Idle" row would be checked instead.
    OnlineSetManualStatus(3);
}

void SetTempStatusOffline(TObject*) {
    OnlineSetManualStateTemp(1);
    // As for idle, manual 3 keeps this apart from the lasting offline choice, which stores 1.
    OnlineSetManualStatus(3);
}
