// The message list's tables and their sorting: the shown list (the rows of the message list:
// message id, date, From/To text and subject per entry, and the display order) and the full
// list (every message not in a Trash folder, newest first), each up to kMessageListMax
// entries, and the bucket sort of their order tables with the keys and comparisons of the
// list's three columns.
//
// Keys. The text key of a text is a 31-bit integer made from its first four bytes, each
// unsigned and with 'A' to 'Z' lowered: c1 * 2^23 + c2 * 2^15 + c3 * 2^7 + (c4 & 0x7F), a
// shorter text contributing only its bytes. Descending, a row's key is the negated date (Date
// column), or the negated text key of its From/To text or subject; ascending the key itself.
// Entries are never moved: what is sorted is a table of 4-byte entry indices.
//
// The texts are the store's (the index records' pool texts); they stay valid while the
// folders are loaded. User-interface thread only.
#pragma once

#include <cstdint>

#include "mail/bucketsort.h"

constexpr int kMessageListMax = 1000000;

struct MessageShownList {
    int* id = nullptr;
    int32_t* date = nullptr;
    const char** to_from = nullptr;
    const char** subject = nullptr;
    int* order = nullptr; // row r shows entry order[r]
    int count = 0;
};
struct MessageFullList {
    int* id = nullptr;
    int32_t* date = nullptr;
    int* order = nullptr; // newest first after DoFullListSort
    int count = 0;
    int version = 0; // changes at every DoFullListSort: what was worked out of the order is old
};
// The tables, made at the first call (kMessageListMax entries each).
MessageShownList& MessageShownListGet();
MessageFullList& MessageFullListGet();
// Appends an entry; false when the list is full.
bool MessageShownListAdd(int id, int32_t date, const char* to_from, const char* subject);
bool MessageFullListAdd(int id, int32_t date);

// The text key (see above); 0 for null.
int MessageTextSortKey(const char* text);

// Sorts the shown list's order table (set to 0 ... count - 1 first) by the column (0 Date,
// 1 From/To, 2 Subject; any other: all keys equal) and direction, with the shown list's
// workspace.
void DoSort(int column, bool ascending);
// Sorts the full list's order table (0 ... count - 1 first) newest first; the list then
// counts as current.
void DoFullListSort();
// Marks the full list old: the store may have changed since it was built.
void MessageFullListMarkOld();
// The full list, built again first from the store (every message not deleted outside the
// Trash folders, then DoFullListSort) when it was marked old. A fill of the message list only
// marks it: the next and previous message commands alone read it, and building it at every
// fill walked the whole store for each search.
MessageFullList& MessageFullListCurrent();
// Frees both workspaces (the window is destroyed); the next sort makes them again.
void MessageListSortFree();
