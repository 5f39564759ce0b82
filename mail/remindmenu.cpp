// The reminder menu and the button options (see remindmenu.h).
#include "mail/remindmenu.h"

#include "appearance/popupmenu.h"
#include "foundation/format.h"
#include "foundation/timebind.h"
#include "foundation/timecaption.h"
#include "lang/layout.h"
#include "mail/messagelist.h"
#include "mail/notices.h"
#include "notify/traymenu.h"
#include "platform/vcl/menus.h"
#include "prefs/store/preferences.h"
#include "runtime/translate.h"

namespace {

// The first argument is the data pointer bound into the TNotifyEvent, null here and unused: the
// chosen item alone identifies the option.
void ShowButtonOptionChangedDo(void*, TObject* item) {
    ShowButtonOptionChanged(item);
}

} // namespace

const int kReminderDelays[kReminderDelayCount] = {
    3,    60,    120,   300,   600,   900,    1200,   1800,   3600,
    7200, 10800, 21600, 43200, 86400, 172800, 259200, 345600, 604800};

void PopupAddReminderOptions(const MessageIndex& record, bool under_parent, TNotifyEvent handler) {
    TMenuItem* parent =
        under_parent ? PopupAddSubOption(nullptr, alang_get("Remind"), TNotifyEvent()) : nullptr;
    if (record.reminder > 0) {
        // The reminder is stored as an absolute time, so the caption needs the difference: one due
        // at 1100000060, seen at 1100000000, gives 60.
        const int left = record.reminder - timelib_time(nullptr);
        PopupAddSubOption(parent,
                          alang_getf("Cancel existing reminder (in %s)",
                                     TimeCaptionApprox(left).c_str()),
                          handler)
            ->Tag = -1;
    }
    // The Tag carries the delay, not a due time, so the wait counts from the moment of choosing,
    // however long the menu stayed open.
    for (int delay : kReminderDelays)
        PopupAddSubOption(parent, TimeCaptionApprox(delay), handler)->Tag = delay;
}

int32_t ReminderTagParse(TObject* item) {
    // A null sender fails the cast too and gives 1, since 0 already means that the reminder is
    // cleared.
    if (!dynamic_cast<TMenuItem*>(item)) return 1;
    const intptr_t tag = GetMenuTag(item);
    // Tested before the range check below, which would otherwise turn a cancel into "no change".
    if (tag == -1) return 0;
    if (tag <= 0) return 1;
    // Tag 3600 chosen at 1100000000 gives 1100003600.
    return timelib_time(nullptr) + static_cast<int32_t>(tag);
}

void AddPopupButtonOptions(bool for_message_window, TMenuItem* parent) {
    if (!Preferences) return;
    TPreferences& p = *Preferences;
    // Each entry points at the field in the live Preferences object, not at a copy. The table
    // itself lasts only for this call.
    const struct {
        const char* caption;
        bool* option;
        bool message_window_only;
    } options[] = {
        {"Show 'Close' button", &p.message_show_close_button, true},
        {"Show 'Previous' and 'Next' buttons", &p.message_show_prev_and_next_buttons, true},
        {"Show 'Previous' and 'Next' buttons for same user",
         &p.message_show_prev_and_next_buttons_same_user, true},
        {"Show 'Remind' button", &p.message_show_remind_button, false},
        {"Show 'Forward' button", &p.message_show_forward_button, false},
        {"Show 'Redirect' button", &p.message_show_redirect_button, false},
        {"Show 'History' button", &p.message_show_history_button, false},
        {"Show 'Delete' button", &p.message_show_delete_button, false},
    };
    for (const auto& o : options) {
        // The list window's menu thus gets five of the eight entries, a message window's all
        // eight.
        if (o.message_window_only && !for_message_window) continue;
        PopupAddCheckOptionDo(parent, alang_get(o.caption), o.option,
                              TNotifyEvent(&ShowButtonOptionChangedDo, nullptr));
    }
}

void ShowButtonOptionChanged(TObject* item) {
    // Runs first because the windows must find the new value when they redo their buttons; a
    // negative result leaves them untouched.
    if (ChangePref(item) < 0) return;
    if (MessageList) MessageList->ReDoButtons();
    // The message windows are reached through a hook, which may be unset, just as MessageList may
    // be null.
    if (MailWindowCalls().redo_message_windows) MailWindowCalls().redo_message_windows();
}
