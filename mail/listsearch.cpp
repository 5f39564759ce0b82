// The message list's search (see listsearch.h).
#include "mail/listsearch.h"

#include <cstring>

#include "contacts/display.h"
#include "foundation/format.h"
#include "foundation/tokenize.h"
#include "mail/cache.h"
#include "mail/headers.h"
#include "platform/vcl/sysutils.h"
#include "runtime/assertions.h"
#include "runtime/log.h"
#include "runtime/translate.h"

namespace {

constexpr char kHistoryPrefix[] = "history:";
constexpr int kHistoryPrefixLength = 8;

bool SameAddress(const char* address, int32_t hash, const AnsiString& user, int32_t user_hash) {
    return address && hash == user_hash && AnsiSameText(address, user);
}

bool InText(const char* text, const char* word) {
    return text && lib_stristr(text, word);
}

void AddUser(MessageSearch& search, const AnsiString& address) {
    if (search.users.Count() < kMessageSearchMaxUsers) search.users.Add(address);
}

} // namespace

MessageSearch MessageSearchPrepare(AnsiString text, const AList<AnsiString>& contacts) {
    MessageSearch search;
    for (int i = 0; i < contacts.Count(); ++i)
        AddUser(search, contacts.Item(i));
    dmsg("s=[%s]\n", text.c_str());
    const DynamicArray<AnsiString> split = SearchSplit(text, false);
    int first = 0;
    if (split.Length() > 0 && split[0] == "OR") {
        search.match_all = false;
        first = 1;
    }
    for (int i = first; i < split.Length(); ++i) {
        const AnsiString& word = split[i];
        if (word.Length() >= kHistoryPrefixLength &&
            AnsiSameText(word.SubString(1, kHistoryPrefixLength), kHistoryPrefix)) {
            AddUser(search, word.SubString(kHistoryPrefixLength + 1, word.Length()));
            continue;
        }
        search.words.push_back(word);
    }
    dmsg("prepare_num_search_words=%d", static_cast<int>(search.words.size()));
    for (int i = 0; i < search.users.Count(); ++i)
        search.user_hashes.push_back(msg_user_hash(search.users.Item(i).c_str()));
    return search;
}

bool MessageSearchUsersMatch(const MessageSearch& search, const MessageIndex& record) {
    if (search.users.Count() == 0) return true;
    for (int u = 0; u < search.users.Count(); ++u) {
        const AnsiString& user = search.users.Item(u);
        const int32_t hash = search.user_hashes[u];
        if (SameAddress(record.from_address, record.from_hash, user, hash)) return true;
        if (record.to_addresses && record.to_hashes)
            for (int t = 0; record.to_addresses[t]; ++t)
                if (SameAddress(record.to_addresses[t], record.to_hashes[t], user, hash))
                    return true;
    }
    return false;
}

bool MessageSearchWordsMatch(const MessageSearch& search, const MessageIndex& record, bool slow) {
    if (search.words.empty()) return true;
    for (const AnsiString& word : search.words) {
        bool found = InText(record.from, word.c_str()) || InText(record.to, word.c_str()) ||
                     InText(record.subject, word.c_str());
        if (!found && slow) {
            const ParsedMessage* message = MessageGet(record.id, false);
            found = message && InText(message->body_text.c_str(), word.c_str());
        }
        if (found && !search.match_all) return true;
        if (!found && search.match_all) return false;
    }
    return search.match_all;
}

AnsiString UserListText(const AList<AnsiString>& addresses) {
    AnsiString text;
    for (int i = 0; i < addresses.Count(); ++i) {
        if (i > 0) text += ", ";
        text += UserDisplayTextNoEmail(addresses.Item(i));
    }
    return text;
}

AnsiString MessageSearchSummary(const MessageSearch& search, const AnsiString& box_text,
                                const MessageSearchProgress& progress) {
    AnsiString part;
    if (progress.filling)
        part = alang_getf("searched %d of %d messages", progress.examined, progress.total);
    if (progress.cancelled) part = alang_get("search cancelled");
    if (!part.IsEmpty()) part = " (" + part + ")";
    const bool users = search.users.Count() > 0;
    const bool words = !search.words.empty();
    AnsiString summary;
    if (users && words)
        summary = alang_getf("Displaying messages to or from \"%s\" matching \"%s\" (%d of %d)",
                             UserListText(search.users).c_str(), box_text.c_str(), progress.shown,
                             progress.searched);
    else if (users)
        summary = alang_getf("Displaying messages to or from \"%s\" (%d of %d)",
                             UserListText(search.users).c_str(), progress.shown,
                             progress.searched);
    else if (words)
        summary = alang_getf("Displaying messages matching \"%s\" (%d of %d)", box_text.c_str(),
                             progress.shown, progress.searched);
    else
        summary = alang_getf("Displaying all messages (%d)", progress.shown);
    return summary + part;
}

AnsiString SearchBoxHistoryText(const MessageIndex* record) {
    if (!record) return "";
    const char* other = record->from_address;
    if (record->in_sent && record->to_addresses && record->to_addresses[0])
        other = record->to_addresses[0];
    return AnsiString("History:") + (other ? other : "");
}
