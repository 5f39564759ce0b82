// The presence text and the table of the contacts' last reported presence.
//
// A presence text is blank-separated name=value items, a value bare (no blank or double
// quote) or in double quotes with a backslash before each backslash and double quote:
// "state" (a state word), "ago" (seconds in the state, -1 when not known) and "msg" (the
// status message). States: 3 online, 2 idle, 1 offline, 0 unknown.
//
// The table holds one entry per user name, matched ignoring case, in 100 chains chosen by the
// hash of the lower-cased name; it owns its entries. Lookups without create never allocate.
// User-interface thread only.
#pragma once

#include "platform/vcl/ansistring.h"

#include <cstdint>

struct OnlineStatusEntry {
    AnsiString user;        // as first reported
    AnsiString status_text; // the contact's message, empty when none
    int32_t state = 1;
    int32_t since = 0;  // seconds since 1970 when the state began, 0 when unknown
    int32_t update = 0; // seconds since 1970 when the entry was last set
    OnlineStatusEntry* next = nullptr;
};

// The own presence text into buffer (size bytes; at most size - 2 characters): "state=" and
// the word, " ago=<n>" when ago is not 0 and the state is not online, and, when there is a
// message short enough to encode within 999 bytes, " msg=\"...\" ". Returns buffer.
char* online_status_build(char* buffer, int size, int state, int ago, const char* message);
// now - since, at least 0, when since is not 0; -1 when since is 0.
int online_status_ago(int32_t since, int32_t now);
// 0 when ago is -1, else now - ago (a negative ago counting as 0).
int32_t online_status_since(int ago, int32_t now);
// "online", "idle", "offline", "unknown"; "unknown2" for any other state.
const char* online_state_name(int state);
// The state of a word ignoring case; any word but the four gives 1 (offline).
int online_state_parse(const char* word);
// Parses at most 999 characters of text: state (0 without an item), ago (0 without one) and
// the message cut to size - 1 characters. Always 1.
int online_status_parse(const char* text, int* state, int* ago, char* message, int size);

// The chain of a user name: the hash of its lower-cased form modulo 100.
int online_hash(const char* name);
// The entry of a user name (any case); with create a missing one is made (state 1) at the
// front of its chain, else null.
OnlineStatusEntry* online_find(const char* name, bool create);
// Frees every entry.
void online_htable_free();

// Before a full contact status list: the table is emptied.
void OnlineContactStatusAllBegin();
// One line "<user> <presence text>" (at most 999 characters looked at); a line without a
// blank is ignored.
void OnlineContactStatusSet(const char* line);
// After a full list: the mail windows redraw their contact displays.
void OnlineContactStatusAllEnd();

// The translated "Online", "Idle" or "Offline"; "Unknown status <n>" otherwise.
AnsiString StateText(int state);
