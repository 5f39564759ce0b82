// The store's two lists of message ids: the unseen list (new messages the user has not looked
// at) and the reminder list (messages with a reminder time). Loading a folder and adding a
// message enter their records here; flag changes take them out again.
//
// The unseen list is kept in ascending order of the messages' dates while it holds fewer than
// 200 ids (a new id goes after those of an equal date); from 200 on new ids are appended. The
// reminder list is in ascending order of reminder times (after equal times), without limit.
// Both live as long as the program. User-interface thread only.
#pragma once

#include "mail/store.h"

// The ids of each list, in their order.
const AList<int>& MessageUnSeenList();
const AList<int>& MessageReminderList();

// The number of ids in the reminder list.
int MessageNumReminders();

// (Re)places the message in the reminder list; with no reminder it only leaves the list.
void MessageReminderAdd(const MessageIndex& record);
// Removes the message's id from the reminder list; an id not listed is ignored.
void MessageReminderDelete(const MessageIndex& record);

// Places a message whose seen flag is clear in the unseen list; a seen message is not listed.
void MessageUnSeenAdd(const MessageIndex& record);
// Removes the message's id from the unseen list; an id not listed is ignored.
void MessageUnSeenDelete(const MessageIndex& record);

// Empties the lists (the store was freed).
void MessageUnSeenClear();
void MessageReminderClear();
