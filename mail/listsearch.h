// The message list's search: what the search box and the selected contacts ask for, whether
// one index record matches it, and the texts the list window shows about it.
//
// The search box's text is cut into words as foundation/tokenize.h's SearchSplit does (blanks,
// tabs and line ends part words, a part between double quotes is one word, at most 99 words).
// A first word "OR" (upper case only) is dropped and makes one matching word enough; without
// it every word must match. A word that begins with "history:" (any case) is no word: the
// address after it joins the search users, as a selected contact does. The users are at most
// 999 addresses; further ones are left out.
//
// A record matches the users when one user is its sender or one of its recipients (the
// address hash first, then the address with letter case ignored); it matches a word when the
// word is in its From, To or subject text (letter case ignored), or, in a slow search only, in
// the body of the parsed message (read through the message cache; a message that cannot be
// read does not match by its body).
//
// User-interface thread only (the slow match reads the message cache).
#pragma once

#include <cstdint>
#include <vector>

#include "mail/store.h"
#include "platform/vcl/ansistring.h"
#include "runtime/alist.h"

constexpr int kMessageSearchMaxUsers = 999;

struct MessageSearch {
    AList<AnsiString> users;
    std::vector<int32_t> user_hashes; // msg_user_hash of each user, beside users
    std::vector<AnsiString> words;
    bool match_all = true;
};

// The search of the box's text with the addresses of the selected contacts (taken first, in
// their order).
MessageSearch MessageSearchPrepare(AnsiString text, const AList<AnsiString>& contacts);

// Whether the record is from or to one of the search's users (true when there are none).
bool MessageSearchUsersMatch(const MessageSearch& search, const MessageIndex& record);
// Whether the record matches the search's words (true when there are none); slow: the bodies
// are looked in too.
bool MessageSearchWordsMatch(const MessageSearch& search, const MessageIndex& record, bool slow);

// The display texts of the addresses without their addresses, joined by ", ".
AnsiString UserListText(const AList<AnsiString>& addresses);

// The summary line under the search box: what the list shows ("Displaying all messages (%d)",
// or the users, the box's text, the shown and searched counts), followed by the progress of a
// running fill ("searched %d of %d messages") or "search cancelled" in parentheses.
struct MessageSearchProgress {
    int shown = 0;
    int searched = 0;
    int examined = 0;
    int total = 0;
    bool filling = false;
    bool cancelled = false;
};
AnsiString MessageSearchSummary(const MessageSearch& search, const AnsiString& box_text,
                                const MessageSearchProgress& progress);

// The search box's text that shows the history with the other party of the record: "History:"
// and the first recipient of a message of one's own (when it has one), else the sender; the
// empty text for none.
AnsiString SearchBoxHistoryText(const MessageIndex* record);
