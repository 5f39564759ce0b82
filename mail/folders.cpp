// The folder list, the loading of the folders, the adding of messages (see folders.h).
#include "mail/folders.h"

#include "baselib/dirlist.h"
#include "baselib/pool.h"
#include "foundation/diskname.h"
#include "foundation/filetext.h"
#include "foundation/predicates.h"
#include "mail/accounts.h"
#include "mail/cache.h"
#include "mail/folderfile.h"
#include "mail/headers.h"
#include "mail/notices.h"
#include "mail/unseen.h"
#include "platform/rtl/streams.h"
#include "prefs/store/preferences.h"
#include "runtime/assertions.h"
#include "runtime/log.h"
#include "runtime/trace.h"
#include "shell/messaging.h"
#include "shell/userdata.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Keeps the mail folders in one list where a folder's position is its number and so part of its
// messages' ids. A load takes over an account list, adds each account's standard folders and then
// those found on disk. When the accounts change later, folders are re-pointed or marked gone, but
// their slots stay, because a shift would give stored ids another meaning. Adding a message writes
// its data, then its record, and only then changes the lists and counts in memory. The folder
// list, the accounts, the loaded flag and the generation are shared state that has to change
// together.
constexpr int kFolderPoolFirstBlock = 10000;
constexpr int kScanDepthLimit = 32;
constexpr int kScanNameLimit = 998;
constexpr int kListingPathLimit = 200;

AList<MESSAGE_FOLDER> folders;
AList<EmailAccount> accounts;
bool loaded = false;
int generation = 0;

// Reads one directory completely, sorts it, then adds its folders and calls itself for each
// sub-directory. prefix is the encoded path below mail_dir and ends in "/". With prefix "A/", a
// directory "Deep" adds the folder "A/Deep" and is then scanned with the prefix "A/Deep/".
void ScanFolder(int account, const AnsiString& mail_dir, const AnsiString& prefix, int depth) {
    // The account's own directory is depth 0, so depth 32 is still listed and depth 33 is refused.
    if (depth > kScanDepthLimit) {
        emsg("Mail folder %s lies deeper than %d folders; it is not scanned", prefix.c_str(),
             kScanDepthLimit);
        return;
    }
    const AnsiString pattern = mail_dir + prefix + "*";
    if (pattern.Length() > kListingPathLimit) {
        user_emsg("The mail folder %s has too long a path to be listed; its folders are not "
                  "loaded",
                  (mail_dir + prefix).c_str());
        return;
    }
    struct Found {
        std::string name;
        bool is_dir;
    };
    std::vector<Found> found;
    dir_handle* handle = nullptr;
    dir_entry entry;
    for (int more = dir_open(&handle, pattern.c_str(), &entry, __FILE__, __LINE__); more;
         more = dir_next(handle, &entry, __FILE__, __LINE__)) {
        if (dir_is_dots(&entry)) continue;
        found.push_back({entry.name, entry.is_dir != 0});
    }
    // Closed before the loop below recurses, so that a deep tree does not hold one open listing
    // per level.
    dir_close(&handle);
    // In name order, so that the folders get the same numbers at every start.
    std::sort(found.begin(), found.end(),
              [](const Found& a, const Found& b) { return a.name < b.name; });
    for (const Found& f : found) {
        const AnsiString path = prefix + f.name.c_str();
        if (path.Length() > kScanNameLimit) {
            emsg("Mail folder entry %s has too long a name; it is not loaded", path.c_str());
            continue;
        }
        if (f.is_dir) {
            // Only the folder's name is decoded; path stays encoded for the recursion because it
            // has to match the names on disk.
            MessageFolderAdd(account, DiskDecodeName(path), kFolderOther);
            ScanFolder(account, mail_dir, path + "/", depth + 1);
        } else if (f.name.size() >= 6 && LibEndsWith(path, ".index")) {
            // SubString counts from 1. "A/Archive.index" has 15 characters, so the first 9 give
            // "A/Archive". If a directory "Archive" lies beside it, that one sorts first and has
            // already added the name, and this call is refused as a duplicate.
            MessageFolderAdd(account, DiskDecodeName(path.SubString(1, path.Length() - 6)),
                             kFolderOther);
        }
    }
}

// Builds the folder with a string pool of its own, which holds the name and later the strings of
// its records. The files are not opened here: the caller first puts the value at position number
// of the list and then opens it there. kFolderOther sets none of the kind flags.
MESSAGE_FOLDER NewFolder(int account, const AnsiString& name, int kind, int number) {
    MESSAGE_FOLDER folder;
    folder.strings = pool_new(kFolderPoolFirstBlock, __FILE__, __LINE__);
    folder.name = pool_strdup(folder.strings, name.c_str());
    folder.number = number;
    folder.account = account;
    folder.is_account = kind == kFolderAccount;
    folder.is_inbox = kind == kFolderInbox;
    folder.is_sent = kind == kFolderSent;
    folder.is_trash = kind == kFolderTrash;
    folder.is_outbox = kind == kFolderOutbox;
    folder.is_drafts = kind == kFolderDrafts;
    return folder;
}

int AccountNumber(const AList<EmailAccount>& list, const AnsiString& name) {
    for (int i = 0; i < list.Count(); ++i)
        if (list.Item(i).name == name) return i;
    return -1;
}

// What the store and an account's POP client were made from.
bool SameAccount(const EmailAccount& a, const EmailAccount& b) {
    // Only these six fields are compared, so a difference anywhere else in an account does not
    // make the store follow it.
    return a.name == b.name && a.email == b.email && a.smtp_server == b.smtp_server &&
           a.pop_server == b.pop_server && a.user == b.user && a.password == b.password;
}

// Takes the ids of gone folders out of one of the store's lists and withdraws their
// notifications.
void DropGoneIds(const AList<int>& listed, void (*remove)(const MessageIndex&)) {
    // A copy, because remove takes entries out of the list that listed refers to, which would
    // shift the ids still to be visited.
    const AList<int> ids = listed;
    for (int i = 0; i < ids.Count(); ++i) {
        const MESSAGE_FOLDER* folder = MessageFolderGet(ids.Item(i));
        MessageIndex* record = MessageFolderRecordGet(ids.Item(i));
        if (!folder || !folder->gone || !record) continue;
        remove(*record);
        NotifyMessageWithdrawn(ids.Item(i));
    }
}

// A rebuilt account list of the preferences reaches the store with their notice, which the
// store hears while it is loaded.
void PrefsHeard(void*, bool) {
    MessagesFollowPreferences();
}

// Add and Remove each get a listener made here, from the same function and the same null pointer,
// so that the one removed equals the one added.
ListenerList<bool>::Listener PrefsListener() {
    return ListenerList<bool>::Listener(&PrefsHeard, nullptr);
}

} // namespace

AList<MESSAGE_FOLDER>& MessageFolders() {
    return folders;
}

const AList<EmailAccount>& MessageStoreAccounts() {
    return accounts;
}

bool MessagesLoaded() {
    return loaded;
}

int MessageStoreGeneration() {
    return generation;
}

void MessagesInit() {
    QM_TRACE();
    if (!MessagingAllowed() || loaded) return;
    // Without preferences the store counts as loaded with no accounts; MessagesFollowPreferences
    // brings them in once there are some.
    MessagesLoad(Preferences ? Preferences->accounts : AList<EmailAccount>());
}

void MessagesLoad(const AList<EmailAccount>& list) {
    QM_TRACE();
    if (loaded) return;
    loaded = true;
    ++generation;
    folders.SetCount(0);
    // Has to come before the loop, since MessagesInitAccount takes only a number and reads the
    // account from this list.
    accounts = list;
    PrefsChangedOrLoaded().Add(PrefsListener());
    for (int i = 0; i < accounts.Count(); ++i) {
        const int started = lib_timer_start();
        MessagesInitAccount(i);
        lib_timer_end("account init", started);
    }
}

// Moves the store from its accounts to the given list, matching them by name. Going from A, B to
// B, C marks A's folders gone, changes the account field of B's folders from 1 to 0, and appends
// C's folders with account 1. The folder numbers of A and B stay as they were.
void MessagesFollowAccounts(const AList<EmailAccount>& list) {
    if (!loaded) return;
    // Compared position by position: the same accounts in another order count as a change, because
    // the folders' account fields are positions in this list.
    bool same = accounts.Count() == list.Count();
    for (int i = 0; same && i < list.Count(); ++i)
        same = SameAccount(accounts.Item(i), list.Item(i));
    if (same) return;
    QM_TRACE();
    // The old list is needed to the end: first to turn the folders' account fields into names,
    // later to tell changed and new accounts from kept ones.
    const AList<EmailAccount> before = accounts;
    // Mark first, so that the lists are cleaned while the records are still there.
    int gone = 0;
    for (int n = 0; n < folders.Count(); ++n) {
        MESSAGE_FOLDER& folder = folders.Item(n);
        if (folder.gone || folder.account < 0 || folder.account >= before.Count()) continue;
        const int now = AccountNumber(list, before.Item(folder.account).name);
        if (now >= 0) {
            folder.account = now;
        } else {
            folder.gone = true;
            ++gone;
        }
    }
    DropGoneIds(MessageUnSeenList(), MessageUnSeenDelete);
    DropGoneIds(MessageReminderList(), MessageReminderDelete);
    for (int n = 0; gone && n < folders.Count(); ++n) {
        MESSAGE_FOLDER& folder = folders.Item(n);
        if (!folder.gone || !folder.strings) continue;
        // Copied out before the close, because the folder's own name lies in the pool that goes
        // with it.
        const AnsiString name = folder.name;
        MessageFolderClose(folder);
        folder = NewFolder(-1, name, kFolderOther, n);
        folder.gone = true;
        imsg("Mail folder %s is put away: its account is no longer set up", name.c_str());
    }
    for (int i = 0; i < before.Count(); ++i) {
        const int now = AccountNumber(list, before.Item(i).name);
        // Disconnects an account that left and also one whose login values differ; if its name was
        // kept, the last loop connects it again from the new list.
        if (now < 0 || !SameAccount(before.Item(i), list.Item(now)))
            AccountDisconnect(before.Item(i).name);
    }
    // The account fields written above are positions in the new list, so they fit the store's
    // accounts only from here on.
    accounts = list;
    // Raised here as well as at a load and a freeing, since the strings and records of the folders
    // put away are gone.
    ++generation;
    for (int i = 0; i < accounts.Count(); ++i) {
        // A name not held before needs its folders too; MessagesInitAccount connects the account
        // itself at its end.
        if (AccountNumber(before, accounts.Item(i).name) < 0)
            MessagesInitAccount(i);
        else
            AccountConnect(accounts.Item(i));
    }
    MessagesGenerateNotifies();
    MessagesFoldersChanged();
}

void MessagesFollowPreferences() {
    if (Preferences) MessagesFollowAccounts(Preferences->accounts);
}

// The standard folders come before the scan. The scan then meets names such as "A/Inbox" already
// in the list and leaves them alone; the other way round, they would be added as kFolderOther and
// lose their kind.
void MessagesInitAccount(int account) {
    QM_TRACE();
    const AnsiString name = accounts.Item(account).name;
    MessageFolderAdd(account, name, kFolderAccount);
    MessageFolderAdd(account, name + "/Inbox", kFolderInbox);
    MessageFolderAdd(account, name + "/Sent", kFolderSent);
    MessageFolderAdd(account, name + "/Drafts", kFolderDrafts);
    MessageFolderAdd(account, name + "/Trash", kFolderTrash);
    MessagesInitScanFolder(account, MessageFolderFile(""), MessageFolderDiskName(name) + "/");
    AccountConnect(accounts.Item(account));
}

void MessagesInitScanFolder(int account, AnsiString mail_dir, AnsiString prefix) {
    QM_TRACE();
    ScanFolder(account, mail_dir, prefix, 0);
}

bool MessageFolderAdd(int account, AnsiString name, int kind) {
    QM_TRACE();
    if (MessageFolderFind(name)) return false;
    for (int i = 0; i < folders.Count(); ++i) {
        MESSAGE_FOLDER& old = folders.Item(i);
        if (!old.gone || name != old.name) continue;
        // Its account came back: the same files under the same number, so that an id kept
        // from before names the same message again.
        MessageFolderClose(old);
        old = NewFolder(account, name, kind, i);
        return MessageFolderOpen(old);
    }
    // Gone folders count too, as they keep their slots. The test follows the search above, so a
    // returning folder is taken up even when the list is full.
    if (folders.Count() >= kMessageFolderMaxFolders) {
        user_emsg("The mail folder %s is not loaded: the store holds %d folders, its most",
                  name.c_str(), kMessageFolderMaxFolders);
        return false;
    }
    // The count before the addition is the new folder's position: after five folders, numbered 0
    // to 4, it gets number 5.
    folders.Add(NewFolder(account, name, kind, folders.Count()));
    // Opened through the list, because Add was given a temporary value and the open files must
    // belong to the element that stays.
    return MessageFolderOpen(folders.Item(folders.Count() - 1));
}

MESSAGE_FOLDER* MessageFolderFind(AnsiString name) {
    for (int i = 0; i < folders.Count(); ++i) {
        if (!folders.Item(i).gone && name == folders.Item(i).name) return &folders.Item(i);
    }
    return nullptr;
}

// The order keeps a failure from leaving half a message: the refusals come before any write, the
// data are written before the record that refers to them, and the lists and counts change only
// after both writes succeeded.
bool MessageAdd(MESSAGE_FOLDER* folder, const AnsiString& text, MessageFlags flags, bool cache,
                bool flush, int* id) {
    QM_TRACE();
    if (!folder) return false;
    if (folder->messages.Count() >= kMessageFolderMaxRecords) {
        user_emsg("The mail folder %s is full; the message is not stored", folder->name);
        return false;
    }
    if (!MessageFolderSeekEnd(*folder)) {
        emsg("Mail folder %s cannot be positioned at its ends; the message is not stored",
             folder->name);
        return false;
    }
    ParsedMessage parsed;
    MessageIndex record;
    // MessageParse resets the record, so the position, id and flags are set after it, yet before
    // the record is written. Without cache only the record is filled and parsed stays empty.
    MessageParse(folder, folder->strings, text, &parsed, &record, !cache, false);
    const int position = folder->messages.Count();
    record.position = position;
    record.id = MessageFolderIndexToID(*folder, position);
    record.read = flags.read;
    record.answered = flags.answered;
    record.seen = flags.seen;
    record.in_sent = MessageIsSentInFolder(folder);
    if (!FolderWriteMessageData(*folder, record, text)) return false;
    if (!FolderWriteMessageHeader(*folder, record)) {
        // The data without its record are never read, but they are cut off too, so that the
        // folder's files hold exactly what they held before.
        rtl_ftruncate(folder->data_file, record.data_offset);
        // Cutting a file does not move its position, which now lies past the new end, so the
        // folder may not count as positioned there.
        folder->data_at_end = false;
        return false;
    }
    record.folder_number = folder->number;
    folder->messages.Add(record);
    if (id) *id = record.id;
    if (cache) {
        auto* copy = new ParsedMessage(std::move(parsed));
        copy->id = record.id;
        // Taken from the record, because MessageIndexCheckValid gives the current time to a record
        // without a date but does not touch the parsed message.
        copy->date = record.date;
        MessageCacheAdd(copy);
    }
    ++folder->count;
    if (!record.read) ++folder->unread_count;
    if (flush) {
        MessageFoldersFlush();
        MessagesChanged();
    }
    if (!record.seen) MessageUnSeenAdd(record);
    // The flush has already done this once, but the message entered the unseen list only after it.
    if (flush) MessagesGenerateNotifies();
    return true;
}

bool MessageAdd(AnsiString folder_name, const AnsiString& text, MessageFlags flags, bool cache,
                bool flush, int* id) {
    return MessageAdd(MessageFolderFind(folder_name), text, flags, cache, flush, id);
}

bool MessageFoldersFlush() {
    bool all = true;
    for (int i = 0; i < folders.Count(); ++i) {
        if (!MessageFolderFlush(folders.Item(i))) all = false;
    }
    MessagesGenerateNotifies();
    return all;
}

// The 1 added keeps ids above zero and leaves multiples of the step without a message. Folder 1,
// position 0 gives 4194304 + 0 + 1 = 4194305.
int MessageFolderIndexToID(const MESSAGE_FOLDER& folder, int position) {
    return folder.number * kMessageIdFolderStep + position + 1;
}

// Gone folders are returned as well, so a caller that needs a folder in use has to look at its
// gone flag.
MESSAGE_FOLDER* MessageFolderGetByFolderNum(int n) {
    if (n < 0 || n >= folders.Count()) return nullptr;
    return &folders.Item(n);
}

MESSAGE_FOLDER* MessageFolderGet(int id) {
    return MessageFolderGetByFolderNum(id / kMessageIdFolderStep);
}

MessageIndex* MessageFolderRecordGet(int id) {
    // Refused before the arithmetic: integer division rounds toward zero, so -1 would lead to
    // folder 0.
    if (id < 0) return nullptr;
    MESSAGE_FOLDER* folder = MessageFolderGet(id);
    // Undoes MessageFolderIndexToID: 12582923 leaves the remainder 11 and so position 10, while a
    // bare multiple of the step gives -1 and is refused below.
    const int position = id % kMessageIdFolderStep - 1;
    if (!folder || position < 0 || position >= folder->messages.Count()) return nullptr;
    return &folder->messages.Item(position);
}

int MessageImport(AnsiString pattern, AnsiString folder_name) {
    QM_TRACE();
    if (accounts.Count() > 0) folder_name = accounts.Item(0).name + "/" + folder_name;
    bool complete = true;
    const AList<AnsiString> files = WildFind(pattern, &complete);
    int added = 0;
    int skipped = 0;
    for (int i = 0; i < files.Count(); ++i) {
        AnsiString text;
        if (!LoadFile(files.Item(i), text) ||
            !MessageAdd(folder_name, text, MessageReadFlags(), false, false, nullptr)) {
            emsg("Could not import %s into %s", files.Item(i).c_str(), folder_name.c_str());
            ++skipped;
            continue;
        }
        ++added;
    }
    // One flush for the whole import, since the messages were added without one.
    MessageFoldersFlush();
    // A listing that broke off is reported even when each file it did give was stored.
    if (skipped || !complete)
        user_emsg("%d of the files matching %s could not be imported into %s%s", skipped,
                  pattern.c_str(), folder_name.c_str(),
                  complete ? "" : " (and the files could not all be listed)");
    return added;
}

void MessagesFreeAll() {
    QM_TRACE();
    if (!loaded) return;
    loaded = false;
    ++generation;
    // Removed before anything is torn down, so that a notice of the preferences no longer reaches
    // the store.
    PrefsChangedOrLoaded().Remove(PrefsListener());
    AccountsFreeAll();
    for (int i = 0; i < folders.Count(); ++i)
        MessageFolderClose(folders.Item(i));
    folders.SetCount(0);
    accounts.SetCount(0);
    // Both lists hold ids of the folders just dropped, and the next load numbers from 0 again, so
    // ids left here would name other messages.
    MessageUnSeenClear();
    MessageReminderClear();
    msg_cache_free();
}
