// The mail client's entry layer behind the shell's messaging facade (shell/messaging.h): its
// named actions (module 4) with the "New message to" and "Status" sub-menus of the tray, the
// presence callbacks those offer, and the openers of new messages. The facade calls in only
// while the messaging switch is on; nothing here asks the switch again.
#pragma once

#include "platform/vcl/ansistring.h"

class TMenuItem;
class TObject;

// Registers the nine actions of module 4, in this order: "View messages", "New message",
// "New message to" (with its sub-menu), "Status" (with its sub-menu, no action of its own),
// then the five status actions, which are not shown in menus.
void MessagingCreateActionsDo();

// The sub-menu filler of "New message to": an expandable section (merged while
// Preferences->messaging_new_message_merge is set) whose left click opens a new message,
// holding one item per contact.
void MessagingNewMessageMenu(TMenuItem* item, AnsiString prefix);
// The contact item's click: a new message to the contact whose index the item's tag holds,
// or to nobody when no contact has that index.
void NewMessageToContact(TObject* menu_item);
// The sub-menu filler of "Status": five items, the one that applies checked.
void MessagingStatusMenu(TMenuItem* item, AnsiString prefix);

void SetManualStatusOnline(TObject* sender);
void SetManualStatusIdle(TObject* sender);
void SetManualStatusOffline(TObject* sender);
void SetTempStatusIdle(TObject* sender);
void SetTempStatusOffline(TObject* sender);

// A new compose window of the current account addressed to `to` (nothing while the compose
// window is not there to open).
void ComposeNewMessageWindowToDo(AnsiString to);
void ComposeNewMessageWindow(TObject* sender);
