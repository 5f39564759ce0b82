// Two pop-up menus of the mail windows, built on the one shared pop-up menu: the reminder
// menu (set, move or cancel the reminder of the active message: from 3 seconds to one week
// ahead, and "Cancel existing reminder" while one is set), and the button options (check
// items choosing which message buttons the list window and the message windows show; a
// message window's menu has three more, for its own Close, previous and next buttons). The
// "More Options >>" pop-up of both windows gathers the commands whose buttons are hidden and
// the button options (messagelist.h: TMessageList::MoreOptionsPopup).
//
// A reminder set here is written into the message's index record at once ("Rmnd:"), so it
// survives a restart, and fires once (showing it clears it). A button option is saved at once
// and shown at once in every open list and message window.
//
// User-interface thread only.
#pragma once

#include "mail/store.h"
#include "platform/vcl/classes.h"

class TMenuItem;
class TComponent;

// The reminder delays offered, in seconds: 3 s, 1, 2, 5, 10, 15, 20 and 30 minutes, 1, 2, 3,
// 6 and 12 hours, 1, 2, 3 and 4 days and one week.
constexpr int kReminderDelayCount = 18;
extern const int kReminderDelays[kReminderDelayCount];

// Adds the reminder items to the shared pop-up: under a "Remind" item when under_parent, else
// at its top level; the cancel item first while the message has a reminder (its caption says
// how long is left), then one item per delay; each item's Tag is -1 (cancel) or its delay.
// Every item runs the handler.
void PopupAddReminderOptions(const MessageIndex& record, bool under_parent, TNotifyEvent handler);

// The reminder time an item stands for: 1 (no change) for a sender that is no menu item or a
// Tag of 0 or below -1, 0 (no reminder) for -1, else now plus the Tag.
int32_t ReminderTagParse(TObject* item);

// Adds the button option check items under parent (none: the top level); with
// for_message_window, first the three of a message window's own buttons.
void AddPopupButtonOptions(bool for_message_window, TMenuItem* parent);

// A button option item chosen: its option flipped and saved, then the buttons of every open
// list and message window set again.
void ShowButtonOptionChanged(TObject* item);
