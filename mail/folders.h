// The message store's folder list: every mail folder of every mail account in one list whose
// positions are the folders' numbers, loaded from the mail accounts at the first start of
// the mail client; the discovery of further folders on disk; the adding of a message to a
// folder; the flushing of all folders; and the lookup of a stored message by its id.
//
// Each account N gets the folders N (its top folder, without files), N/Inbox, N/Sent,
// N/Drafts and N/Trash in this order, then one folder for every index file and sub-folder
// found under its mail folder ("mail/" followed by the encoded name N, in name order). A
// folder's number and a message's position never change while the program runs: folders are
// only added, messages only appended (a deleted message keeps its record and its id).
//
// The store follows the preferences' accounts (MessagesFollowAccounts): an account whose name
// left the list takes its folders out of use ("gone": files closed, records dropped, their ids
// out of the unseen and reminder lists and their notifications withdrawn, the files left on
// the disk), a new name gets its folders as at a load (a gone folder of that name is opened
// again under its old number), and an account whose login values changed gets a new POP
// client. An account is renamed by changing its e-mail address, so a rename is the one leaving
// and the other coming. Folders of kept accounts keep their numbers, so open windows keep
// their messages.
//
// The list holds the folders by value: keep folder numbers and message ids, never a
// reference, across an addition. User-interface thread only.
#pragma once

#include "mail/store.h"
#include "prefs/store/accounts.h"

// The folder list and the accounts the store was loaded with (the folders' account field
// indexes the latter).
AList<MESSAGE_FOLDER>& MessageFolders();
const AList<EmailAccount>& MessageStoreAccounts();

// True from a load until the store is freed.
bool MessagesLoaded();
// A number that changes at every load and every freeing of the store: texts and records taken
// from the folders under one number are gone once it has changed.
int MessageStoreGeneration();

// Loads the folders of every mail account of the preferences once until the store is freed;
// nothing while the mail client is switched off (MessagingAllowed()).
void MessagesInit();

// The load itself, from the given accounts in their order: the entry of MessagesInit once the
// switch allows it, and of the store's own tests. Nothing when the store is loaded.
void MessagesLoad(const AList<EmailAccount>& accounts);

// The store follows the accounts given (the preferences' at every change, see above); nothing
// when the store is not loaded or the accounts are the ones it holds.
void MessagesFollowAccounts(const AList<EmailAccount>& accounts);
// The same with the preferences' accounts: the store hears their notice while it is loaded,
// and the mail client's once-a-second work calls it too.
void MessagesFollowPreferences();

// Creates the standard folders of the store's account number `account` and discovers its
// other folders on disk.
void MessagesInitAccount(int account);

// Adds a folder for every index file and every sub-folder found under mail_dir followed by
// prefix (an encoded path ending in "/"), recursing into sub-folders (at most 32 deep).
void MessagesInitScanFolder(int account, AnsiString mail_dir, AnsiString prefix);

// Adds a folder of the kind (MessageFolderKind) and opens its files. True when it was added
// and its files are open; false for a name already in the list (nothing is added), for a
// 502nd folder (refused, reported), and when its files could not be opened (the folder stays
// in the list and refuses every message). A gone folder of that name is taken up again under
// its number instead.
bool MessageFolderAdd(int account, AnsiString name, int kind);

// The first folder in use whose name equals name exactly (case counts); null when none.
MESSAGE_FOLDER* MessageFolderFind(AnsiString name);

// Stores a message (headers, empty line, body) in the folder with the flags. cache: also
// parses it fully for the message cache. flush: flushes every folder afterwards. id, when
// given, receives the new message's id. True when the message and its record were written;
// false, with nothing added, for no folder, a folder that cannot be positioned at its ends,
// a folder that is full, and a write that failed (reported; the files keep what they held).
bool MessageAdd(MESSAGE_FOLDER* folder, const AnsiString& text, MessageFlags flags, bool cache,
                bool flush, int* id);
// The same by folder name; false when no folder has that name.
bool MessageAdd(AnsiString folder_name, const AnsiString& text, MessageFlags flags, bool cache,
                bool flush, int* id);

// Flushes every folder, also after one failed; false when any flush failed.
bool MessageFoldersFlush();

// The message id of the record at position of the folder.
int MessageFolderIndexToID(const MESSAGE_FOLDER& folder, int position);

// The folder of number n, or null when n is outside the list; the folder of a message id.
MESSAGE_FOLDER* MessageFolderGetByFolderNum(int n);
MESSAGE_FOLDER* MessageFolderGet(int id);

// The index record of the stored message with that id, or null; memory-only messages are not
// looked at (MessageIndexGet of cache.h looks at both).
MessageIndex* MessageFolderRecordGet(int id);

// Adds every file that matches the wildcard pattern as a read message to the folder named
// folder_name of the first account; gives the number of files added. A file that cannot be
// read or stored is skipped, logged and counted in one report at the end.
int MessageImport(AnsiString pattern, AnsiString folder_name);

// Closes and frees every folder, empties the folder list, the unseen and reminder lists and
// the message cache; nothing when the store is not loaded. Memory-only messages stay.
void MessagesFreeAll();
