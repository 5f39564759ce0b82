// The presence text and the contact presence table (see presence.h).
#include "contacts/presence.h"

#include "baselib/bounded.h"
#include "baselib/pairs.h"
#include "foundation/hashes.h"
#include "foundation/timebind.h"
#include "runtime/translate.h"
#include "shell/messaging.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Converts a presence (state, seconds in it, message) to and from one line of text, and keeps the
// last reported presence of each contact in a chained hash table. OnlineContactStatusSet joins the
// two: it splits a report line into user and text, parses the text, finds or creates the entry and
// stores the start time worked out from the age. A full list is bracketed by
// OnlineContactStatusAllBegin, which empties the table, and OnlineContactStatusAllEnd, which asks
// for the redraw. The chains are shared without a lock.
constexpr int kChains = 100;
// Buffers are one byte larger than this, for the terminating zero.
constexpr int kTextLimit = 999;
OnlineStatusEntry* chains[kChains] = {};

// The loop stops at the first end, so the last comparison is true only if both strings end
// together: "idle" and "idles" differ.
bool EqualNoCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) !=
            std::tolower(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

} // namespace

char* online_status_build(char* buffer, int size, int state, int ago, const char* message) {
    if (state == 3) ago = 0;
    char ago_part[32] = "";
    if (ago != 0) safe_snprintf(ago_part, sizeof ago_part, " ago=%d", ago);
    char msg_part[kTextLimit + 1] = "";
    if (message && *message) pair_encode(" msg", message, msg_part, kTextLimit);
    // Both optional parts bring their own leading blank, so an omitted one leaves no gap.
    safe_snprintf(buffer, size - 1, "state=%s%s%s", online_state_name(state), ago_part, msg_part);
    return buffer;
}

// A start later than now, as after a clock change, counts as 0: since 1200 at 1000 gives 0, not
// -200.
int online_status_ago(int32_t since, int32_t now) {
    if (since == 0) return -1;
    const int32_t ago = now - since;
    return ago < 0 ? 0 : ago;
}

int32_t online_status_since(int ago, int32_t now) {
    if (ago == -1) return 0;
    return now - (ago < 0 ? 0 : ago);
}

const char* online_state_name(int state) {
    switch (state) {
    case 3:
        return "online";
    case 2:
        return "idle";
    case 1:
        return "offline";
    case 0:
        return "unknown";
    default:
        return "unknown2";
    }
}

// An unrecognised word gives 1, whereas a text with no state item stays at 0 in
// online_status_parse.
int online_state_parse(const char* word) {
    if (EqualNoCase(word, "online")) return 3;
    if (EqualNoCase(word, "idle")) return 2;
    if (EqualNoCase(word, "offline")) return 1;
    if (EqualNoCase(word, "unknown")) return 0;
    return 1;
}

int online_status_parse(const char* text, int* state, int* ago, char* message, int size) {
    *state = 0;
    *ago = 0;
    if (size > 0) message[0] = 0;
    // pair_split needs a writable buffer, so the text is copied; null becomes an empty text.
    char copy[kTextLimit + 1];
    safe_snprintf(copy, sizeof copy, "%s", text ? text : "");
    char* names[100];
    char* values[100];
    const int count = pair_split(copy, names, values, 100);
    // Later items overwrite earlier ones, so "state=idle state=online" gives 3.
    for (int i = 0; i < count; ++i) {
        if (EqualNoCase(names[i], "state"))
            *state = online_state_parse(values[i]);
        else if (EqualNoCase(names[i], "ago"))
            *ago = int(std::strtol(values[i], nullptr, 10));
        else if (EqualNoCase(names[i], "msg") && size > 0)
            safe_snprintf(message, size, "%s", values[i]);
    }
    return 1;
}

// Must fold case as EqualNoCase does, or two spellings of a name could land in different chains.
int online_hash(const char* name) {
    std::string lower(name);
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return str_hash(lower.c_str(), kChains);
}

OnlineStatusEntry* online_find(const char* name, bool create) {
    const int chain = online_hash(name);
    for (OnlineStatusEntry* e = chains[chain]; e; e = e->next)
        if (EqualNoCase(e->user.c_str(), name)) return e;
    if (!create) return nullptr;
    auto* entry = new OnlineStatusEntry;
    entry->user = name;
    entry->next = chains[chain];
    chains[chain] = entry;
    return entry;
}

void online_htable_free() {
    // Head is a reference, so each chain ends up null and the table can be filled again.
    for (OnlineStatusEntry*& head : chains)
        while (head) {
            OnlineStatusEntry* next = head->next;
            delete head;
            head = next;
        }
}

void OnlineContactStatusAllBegin() {
    online_htable_free();
}

void OnlineContactStatusSet(const char* line) {
    char copy[kTextLimit + 1];
    safe_snprintf(copy, sizeof copy, "%s", line ? line : "");
    char* blank = std::strchr(copy, ' ');
    if (!blank) return;
    *blank = 0;
    int state = 0, ago = 0;
    char message[kTextLimit + 1];
    // Without an ago item the age is 0, so the state counts as beginning now.
    online_status_parse(blank + 1, &state, &ago, message, sizeof message);
    OnlineStatusEntry* entry = online_find(copy, true);
    const int32_t now = timelib_time(nullptr);
    // The message is overwritten even when empty, so a report without one clears the old text.
    entry->status_text = message;
    entry->state = state;
    entry->since = online_status_since(ago, now);
    entry->update = now;
}

void OnlineContactStatusAllEnd() {
    ContactsRedrawCheck();
}

AnsiString StateText(int state) {
    switch (state) {
    case 3:
        return alang_get("Online");
    case 2:
        return alang_get("Idle");
    case 1:
        return alang_get("Offline");
    default:
        return "Unknown status " + AnsiString(std::to_string(state).c_str());
    }
}
