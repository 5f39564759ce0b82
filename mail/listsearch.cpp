// The message list's search (see listsearch.h).
#include "mail/listsearch.h"

#include <cctype>
#include <cstring>
#include <string>

#include "contacts/display.h"
#include "foundation/format.h"
#include "foundation/tokenize.h"
#include "mail/cache.h"
#include "mail/headers.h"
#include "platform/vcl/sysutils.h"
#include "runtime/assertions.h"
#include "runtime/log.h"
#include "runtime/trace.h"
#include "runtime/translate.h"

namespace {

constexpr char kHistoryPrefix[] = "history:";
constexpr int kHistoryPrefixLength = 8;

bool SameAddress(const char* address, int32_t hash, const AnsiString& user, int32_t user_hash) {
    return address && hash == user_hash && AnsiSameText(address, user);
}

// The body of a parsed message is a piece of its stored text, unless one of its parts is
// decoded (Base64, quoted-printable) or the body is made from an HTML part: a stored text that
// names none of these and does not hold a word cannot hold it in its body either. The slow
// search looks at the stored text first and parses (and caches) only the messages that may
// match, so that a search of many messages neither parses each of them nor pushes the
// messages the windows show out of the cache.
// The letter case folding of lib_stristr (the C library's tolower), one table for the run.
const unsigned char* FoldTable() {
    static unsigned char table[256];
    static bool made = false;
    if (!made) {
        for (int c = 0; c < 256; ++c)
            table[c] = static_cast<unsigned char>(std::tolower(c));
        made = true;
    }
    return table;
}

// Where the pattern first occurs in the text of that length (std::string::npos: nowhere),
// letters compared as lib_stristr compares them; a whole text per call, as it is the slow
// search's inner loop.
QM_UNTRACED size_t FindFolded(const char* text, size_t length, const char* pattern,
                              const unsigned char* fold) {
    const size_t n = std::strlen(pattern);
    if (n == 0) return 0;
    if (n > length) return std::string::npos;
    const unsigned char first = fold[static_cast<unsigned char>(pattern[0])];
    for (size_t at = 0; at + n <= length; ++at) {
        if (fold[static_cast<unsigned char>(text[at])] != first) continue;
        size_t i = 1;
        while (i < n && fold[static_cast<unsigned char>(text[at + i])] ==
                            fold[static_cast<unsigned char>(pattern[i])])
            ++i;
        if (i == n) return at;
    }
    return std::string::npos;
}

// As lib_stristr, which folds each letter with a call of its own: this runs over the From,
// To and subject texts of every record searched.
bool InText(const char* text, const char* word) {
    // (lib_stristr finds nothing in an empty text, not even an empty word.)
    return text && *text &&
           FindFolded(text, std::strlen(text), word, FoldTable()) != std::string::npos;
}

// Where the body of a stored text begins: after its first empty line (the end of the text when
// it has none), as the MIME reader splits its lines.
QM_UNTRACED size_t BodyStart(const char* text, size_t length) {
    for (size_t at = 0; at < length;) {
        const char* lf = static_cast<const char*>(std::memchr(text + at, '\n', length - at));
        const size_t end = lf ? size_t(lf - text) : length;
        const size_t line = end - at - (end > at && text[end - 1] == '\r' ? 1 : 0);
        if (line == 0) return lf ? end + 1 : length;
        at = end + 1;
    }
    return length;
}

// The text with its letters folded as FindFolded folds them.
QM_UNTRACED std::string FoldedCopy(const char* text, size_t length) {
    const unsigned char* fold = FoldTable();
    std::string out(text, length);
    // (Plain indexing: the trace build inlines no iterator.)
    char* bytes = out.data();
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<char>(fold[static_cast<unsigned char>(bytes[i])]);
    return out;
}

class BodyLook {
  public:
    explicit BodyLook(int id) : id_(id) {}
    bool Holds(const char* word) {
        if (const ParsedMessage* cached = msg_cache_get(id_))
            return InText(cached->body_text.c_str(), word);
        if (!read_) Read();
        // (The parser ends its lines with CR LF whatever the stored text had, so a word that
        // holds a line end is always looked for in the parsed body.)
        const bool line_end = std::strpbrk(word, "\r\n") != nullptr;
        if (plain_ && !line_end) {
            const std::string folded = FoldedCopy(word, std::strlen(word));
            if (!Stored(folded.c_str(), 0, length_)) return false;
            // A message of one plain text part: its body is its stored text after the headers,
            // so the stored text answers without parsing.
            if (single_) return Stored(folded.c_str(), body_, length_);
        }
        // It may: the parsed body decides (a message that cannot be read is reported there).
        const ParsedMessage* message = MessageGet(id_, false);
        return message && InText(message->body_text.c_str(), word);
    }

  private:
    void Read() {
        read_ = true;
        std::string text;
        if (!MessageReadStoredText(id_, &text)) return;
        // (A zero byte ends the texts the parser reads: the stored text is looked at up to its
        // first one too, so that what is looked at is never less than what is parsed.) The
        // text is folded once; each look is then the C library's search.
        length_ = std::strlen(text.c_str());
        folded_ = FoldedCopy(text.c_str(), length_);
        plain_ = !Stored("base64", 0, length_) && !Stored("quoted-printable", 0, length_) &&
                 !Stored("html", 0, length_);
        if (!plain_) return;
        // One part whose body is text: no boundary and no name to make it a part of its own,
        // and a type that is plain text or none.
        body_ = BodyStart(folded_.c_str(), length_);
        if (Stored("boundary", 0, body_) || Stored("name=", 0, body_) ||
            Stored("content-disposition", 0, body_))
            return;
        const size_t type = Find("content-type:", 0, body_);
        if (type == std::string::npos) {
            single_ = true;
            return;
        }
        const size_t after = type + 13;
        if (Stored("content-type:", after, body_)) return;
        size_t value = after;
        while (value < body_ && (folded_[value] == ' ' || folded_[value] == '\t'))
            ++value;
        single_ = Find("text/plain", value, body_) == value;
    }
    // Where the folded pattern first stands in the folded text's bytes from..to.
    size_t Find(const char* pattern, size_t from, size_t to) const {
        const size_t n = std::strlen(pattern);
        if (n == 0) return from;
        const void* at = memmem(folded_.data() + from, to - from, pattern, n);
        return at ? size_t(static_cast<const char*>(at) - folded_.data()) : std::string::npos;
    }
    bool Stored(const char* pattern, size_t from, size_t to) const {
        return Find(pattern, from, to) != std::string::npos;
    }
    int id_;
    bool read_ = false;
    bool plain_ = false;  // the stored text was read and no part of it is decoded
    bool single_ = false; // ... and it is one plain text part, its body from body_ on
    size_t length_ = 0;
    size_t body_ = 0;
    std::string folded_; // the stored text up to its first zero byte, letters folded
};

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
    BodyLook body(record.id);
    for (const AnsiString& word : search.words) {
        bool found = InText(record.from, word.c_str()) || InText(record.to, word.c_str()) ||
                     InText(record.subject, word.c_str());
        if (!found && slow) found = body.Holds(word.c_str());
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
