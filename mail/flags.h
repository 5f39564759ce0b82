// What a message's flags, reminder, deletion and place become: each change is made on the
// message's index record in memory and written back by rewriting that record's fixed-width
// values in place (folderfile.h), optionally followed by a flush of the folder. Also the
// account of a message and the account's special folders, the addresses of a reply and a
// reply to all, and the finding of a message by its Message-ID header.
//
// A memory-only message is never changed: every operation that would write its record
// refuses it. A deleted or trashed message leaves the unseen and reminder lists, so it is
// never announced and its reminder never fires; a copy stored in a Trash folder is stored
// seen.
//
// All operations take a message id. User-interface thread only.
#pragma once

#include "mail/store.h"
#include "prefs/store/accounts.h"

// The caller set the record's reminder / seen flag: the lists follow, the record is rewritten
// and its folder flushed. A memory-only message is left alone.
void MessageReminderChanged(MessageIndex& record);
void MessageUnSeenChanged(MessageIndex& record);

// Stores a copy of the message in the folder (marked read with mark_read; seen in a Trash
// folder); its reminder is not copied. True when the copy was stored.
bool MessageCopyToFolder(int id, MESSAGE_FOLDER* folder, bool mark_read, bool flush);
// Marks the message deleted; true when it is (now or already).
bool MessageRemoveFromFolder(int id, bool flush);
// Copies, then removes; false for a deleted message and when either step fails.
bool MessageMoveToFolder(int id, MESSAGE_FOLDER* folder, bool mark_read, bool flush);
// Moves the message, marked read, to its account's Trash; false without one.
bool MessageMoveToTrash(int id, bool flush);
// Sets the answered flag; true when it changed.
bool MessageSetReplied(int id, bool answered, bool flush);
// Sets the read flag (and, with flush, takes the message off the unseen list); true when
// anything changed.
bool MessageSetRead(int id, bool read, bool flush);
// The read flag; false for an id without a record.
bool MessageGetRead(int id);
// A count that grows whenever a message becomes unread again (MessageSetRead): what was
// worked out of the unread messages before it changed may miss one.
int MessageUnreadMarks();

// The account of the message's folder, or null.
const EmailAccount* GetAccountForMessage(int id);
// The first folder of the account with the kind, or null (also for a null account).
MESSAGE_FOLDER* GetInboxFolderForAccount(const EmailAccount* account);
MESSAGE_FOLDER* GetSentFolderForAccount(const EmailAccount* account);
MESSAGE_FOLDER* GetTrashFolderForAccount(const EmailAccount* account);
MESSAGE_FOLDER* GetDraftsFolderForAccount(const EmailAccount* account);
MESSAGE_FOLDER* GetTrashFolderForMessage(int id);

// The address a reply goes to: the first To address of one's own message, else the first
// Reply-To, else the first From address; empty when the message cannot be read.
AnsiString MessageGetReplyAddress(const MessageIndex& record);
// Removes the addresses of every mail account and the user's own address from the list.
void MessageRemoveSelf(AList<AnsiString>& list);
// Whether a reply to all makes sense: not for one's own message; at least two addresses.
bool MessageCanReplyAll(const MessageIndex* record);
// The To and CC lists of a reply to all (both replaced), and the same joined into texts (the
// To text given, the CC text stored).
void MessageGetReplyAllAddresses(const MessageIndex& record, AList<AnsiString>& to,
                                 AList<AnsiString>& cc);
AnsiString MessageGetReplyAllAddresses(const MessageIndex& record, AnsiString& cc);

// The id of the first stored message whose Message-ID equals the text exactly, or -1.
int MessageIDToMid(const AnsiString& message_id);
