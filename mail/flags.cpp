// Message flags, copies, moves, trash and reply addresses (see flags.h).
#include "mail/flags.h"

#include "foundation/addresses.h"
#include "mail/cache.h"
#include "mail/folderfile.h"
#include "mail/folders.h"
#include "mail/notices.h"
#include "mail/unseen.h"
#include "prefs/store/preferences.h"
#include "runtime/trace.h"

namespace {

// Grows by one each time MessageSetRead turns a read message unread, and is never lowered or
// reset, so a caller learns of new marks by comparing two values of MessageUnreadMarks.
int unread_marks = 0;

// The record and its folder of a stored (not memory-only) message; false when there is none.
bool Stored(int id, MessageIndex** record, MESSAGE_FOLDER** folder) {
    *record = MessageIndexGet(id);
    *folder = *record ? MessageFolderGet(id) : nullptr;
    // Both pointers are written even when the answer is false, and either may then be null, so
    // callers must test the result before using them.
    return *record && *folder && !(*record)->is_virtual;
}

// With flush false the header update is written but the folder is not flushed here.
void Rewrite(MESSAGE_FOLDER& folder, const MessageIndex& record, bool flush) {
    FolderWriteMessageHeaderUpdate(folder, record);
    if (flush) MessageFolderFlush(folder);
}

// The account is found by its name, so that a record of the preferences' list names the same
// account as the store's own copy of it.
MESSAGE_FOLDER* FolderOfKind(const EmailAccount* account, bool MESSAGE_FOLDER::*kind) {
    // A null account gives a null folder, which lets GetTrashFolderForMessage pass on the result
    // of GetAccountForMessage unchecked.
    if (!account) return nullptr;
    const AList<EmailAccount>& accounts = MessageStoreAccounts();
    for (int i = 0; i < MessageFolders().Count(); ++i) {
        MESSAGE_FOLDER& folder = MessageFolders().Item(i);
        // The member pointer picks which flag of the folder is tested. The range check must come
        // before Item, since a folder's account index may lie outside the list; the first folder
        // that fits wins.
        if (folder.*kind && folder.account >= 0 && folder.account < accounts.Count() &&
            accounts.Item(folder.account).name == account->name)
            return &folder;
    }
    return nullptr;
}

AList<AnsiString> Split(const ParsedMessage* parsed, const char* header) {
    return LibSplitEmailList(MessageHeader(parsed, header), false);
}

AnsiString First(const AList<AnsiString>& list) {
    return list.Count() ? list.Item(0) : AnsiString();
}

} // namespace

// The caller changes the record first; this brings the reminder list in line with it and then
// stores it. Without a folder the list is still updated, but nothing is written.
void MessageReminderChanged(MessageIndex& record) {
    if (record.is_virtual) return;
    MESSAGE_FOLDER* folder = MessageFolderGet(record.id);
    if (record.deleted)
        MessageReminderDelete(record);
    else
        MessageReminderAdd(record);
    if (folder) Rewrite(*folder, record, true);
}

void MessageUnSeenChanged(MessageIndex& record) {
    if (record.is_virtual) return;
    MESSAGE_FOLDER* folder = MessageFolderGet(record.id);
    // The entry is taken out whatever the record's state and put back only for a message that is
    // not deleted, so a deleted one ends up off the list.
    MessageUnSeenDelete(record);
    if (!record.deleted) MessageUnSeenAdd(record);
    if (folder) Rewrite(*folder, record, true);
}

bool MessageCopyToFolder(int id, MESSAGE_FOLDER* folder, bool mark_read, bool flush) {
    QM_TRACE();
    const MessageIndex* record = MessageIndexGet(id);
    AnsiString text;
    if (!record || !folder || !MessageGetSource(id, &text)) return false;
    MessageFlags flags;
    // mark_read can only add the read flag: false keeps the state of the original and does not
    // make the copy unread.
    flags.read = record->read || mark_read;
    flags.answered = record->answered;
    // A message in the Trash is no new message.
    flags.seen = record->seen || folder->is_trash;
    return MessageAdd(folder, text, flags, false, flush, nullptr);
}

bool MessageRemoveFromFolder(int id, bool flush) {
    QM_TRACE();
    MessageIndex* record;
    MESSAGE_FOLDER* folder;
    if (!Stored(id, &record, &folder)) return false;
    // A second removal succeeds without touching the counts, which would otherwise be lowered
    // twice for one message.
    if (record->deleted) return true;
    record->deleted = true;
    // A folder with 5 messages, 2 of them unread, goes to 4 and 1 when an unread one is removed,
    // and to 4 and 2 when a read one is.
    if (!record->read) --folder->unread_count;
    --folder->count;
    // A deleted message is neither announced nor reminded of.
    MessageUnSeenDelete(*record);
    MessageReminderDelete(*record);
    NotifyMessageWithdrawn(id);
    Rewrite(*folder, *record, flush);
    if (flush) MessagesChanged();
    return true;
}

bool MessageMoveToFolder(int id, MESSAGE_FOLDER* folder, bool mark_read, bool flush) {
    QM_TRACE();
    const MessageIndex* record = MessageIndexGet(id);
    if (!record || record->deleted) return false;
    // The copy comes first: if it fails, for instance because the folder is null or the source
    // cannot be read, the original stays where it is.
    if (!MessageCopyToFolder(id, folder, mark_read, flush)) return false;
    return MessageRemoveFromFolder(id, flush);
}

bool MessageMoveToTrash(int id, bool flush) {
    MESSAGE_FOLDER* trash = GetTrashFolderForMessage(id);
    if (!trash) return false;
    return MessageMoveToFolder(id, trash, true, flush);
}

bool MessageSetReplied(int id, bool answered, bool flush) {
    MessageIndex* record;
    MESSAGE_FOLDER* folder;
    // False also means that the flag already had this value, so true tells the caller that the
    // record was changed and written.
    if (!Stored(id, &record, &folder) || record->answered == answered) return false;
    record->answered = answered;
    Rewrite(*folder, *record, flush);
    return true;
}

bool MessageSetRead(int id, bool read, bool flush) {
    MessageIndex* record;
    MESSAGE_FOLDER* folder;
    if (!Stored(id, &record, &folder)) return false;
    // An unseen message goes on even when its read flag already fits. With read false on an
    // unread, unseen message, only seen changes; the counts stay, the record is written and the
    // result is true.
    if (record->read == read && record->seen) return false;
    if (!record->seen && flush) MessageSetSeen(*record);
    record->seen = true;
    if (record->read != read) {
        if (!read) ++unread_marks;
        record->read = read;
        // A deleted message has already left the unread count in MessageRemoveFromFolder, so
        // changing its flag must not move the count again.
        if (!record->deleted) folder->unread_count += read ? -1 : 1;
    }
    Rewrite(*folder, *record, flush);
    return true;
}

int MessageUnreadMarks() {
    return unread_marks;
}

bool MessageGetRead(int id) {
    const MessageIndex* record = MessageIndexGet(id);
    return record && record->read;
}

// The pointer leads into the store's own account list, so it must not be kept across a change of
// that list.
const EmailAccount* GetAccountForMessage(int id) {
    const MESSAGE_FOLDER* folder = MessageFolderGet(id);
    const AList<EmailAccount>& accounts = MessageStoreAccounts();
    if (!folder || folder->account < 0 || folder->account >= accounts.Count()) return nullptr;
    return &accounts.Item(folder->account);
}

MESSAGE_FOLDER* GetInboxFolderForAccount(const EmailAccount* account) {
    return FolderOfKind(account, &MESSAGE_FOLDER::is_inbox);
}

MESSAGE_FOLDER* GetSentFolderForAccount(const EmailAccount* account) {
    return FolderOfKind(account, &MESSAGE_FOLDER::is_sent);
}

MESSAGE_FOLDER* GetTrashFolderForAccount(const EmailAccount* account) {
    return FolderOfKind(account, &MESSAGE_FOLDER::is_trash);
}

MESSAGE_FOLDER* GetDraftsFolderForAccount(const EmailAccount* account) {
    return FolderOfKind(account, &MESSAGE_FOLDER::is_drafts);
}

MESSAGE_FOLDER* GetTrashFolderForMessage(int id) {
    return GetTrashFolderForAccount(GetAccountForMessage(id));
}

AnsiString MessageGetReplyAddress(const MessageIndex& record) {
    const ParsedMessage* parsed = MessageGet(record.id, false);
    if (!parsed) return AnsiString();
    const AList<AnsiString> to = Split(parsed, "To");
    // A reply to a sent message goes to its first recipient, not back to the user. Without a To
    // address it falls through to Reply-To and From like any other message.
    if (record.in_sent && to.Count()) return First(to);
    const AList<AnsiString> reply_to = Split(parsed, "Reply-To");
    if (reply_to.Count()) return First(reply_to);
    return First(Split(parsed, "From"));
}

void MessageRemoveSelf(AList<AnsiString>& list) {
    const AList<EmailAccount>& accounts = MessageStoreAccounts();
    for (int i = 0; i < accounts.Count(); ++i) {
        // An account without an email address is known by its name, which then stands in as the
        // user's own address.
        const AnsiString& own =
            accounts.Item(i).email.IsEmpty() ? accounts.Item(i).name : accounts.Item(i).email;
        LibRemoveEmailFromList(list, own);
    }
    if (Preferences && !Preferences->upload_email.IsEmpty())
        LibRemoveEmailFromList(list, Preferences->upload_email);
}

void MessageGetReplyAllAddresses(const MessageIndex& record, AList<AnsiString>& to,
                                 AList<AnsiString>& cc) {
    // The lists are emptied before the message is fetched, so that a message that cannot be read
    // leaves no addresses from an earlier call.
    to.SetCount(0);
    cc.SetCount(0);
    const ParsedMessage* parsed = MessageGet(record.id, false);
    if (!parsed) return;
    to = Split(parsed, "To");
    cc = Split(parsed, "CC");
    AnsiString reply = First(Split(parsed, "Reply-To"));
    if (reply.IsEmpty()) reply = First(Split(parsed, "From"));
    // The user's addresses go out before the reply address is put in, so a message the user sent
    // to himself still has someone to reply to.
    MessageRemoveSelf(to);
    MessageRemoveSelf(cc);
    if (!record.in_sent && !reply.IsEmpty()) {
        // Taken out of CC because it goes into To, so the sender does not stand in both. A message
        // from ann to the user and bob, with ann and carol in CC, gives ann and bob in To and
        // carol in CC.
        LibRemoveEmailFromList(cc, reply);
        LibAddEmailToList(to, reply, true);
    }
}

AnsiString MessageGetReplyAllAddresses(const MessageIndex& record, AnsiString& cc) {
    AList<AnsiString> to_list, cc_list;
    MessageGetReplyAllAddresses(record, to_list, cc_list);
    cc = LibEmailListToString(cc_list);
    return LibEmailListToString(to_list);
}

bool MessageCanReplyAll(const MessageIndex* record) {
    if (!record || record->in_sent) return false;
    AList<AnsiString> to, cc;
    MessageGetReplyAllAddresses(*record, to, cc);
    // Ann writing to the user alone leaves one address, so a plain reply is enough; with bob as a
    // second recipient there are two and the answer is true.
    return to.Count() + cc.Count() >= 2;
}

int MessageIDToMid(const AnsiString& message_id) {
    if (message_id.IsEmpty()) return -1;
    for (int f = 0; f < MessageFolders().Count(); ++f) {
        const MESSAGE_FOLDER& folder = MessageFolders().Item(f);
        for (int i = 0; i < folder.messages.Count(); ++i) {
            const MessageIndex& record = folder.messages.Item(i);
            // The first match in folder order wins. Records without an id are passed over before
            // the comparison.
            if (record.message_id && message_id == record.message_id) return record.id;
        }
    }
    return -1;
}
