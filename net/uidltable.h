// The message ids of a POP3 mailbox as the mail check keeps them: UidlEntry, one message of
// a listing or of the UIDL store, and KeyTable, a list of entries in their order with an
// index from the id to the position in the list.
//
// User-interface thread only.
#pragma once

#include "foundation/hashes.h"
#include "platform/vcl/ansistring.h"
#include "runtime/alist.h"

struct UidlEntry {
    AnsiString uidl;    // the message's unique id as the server lists it
    int number = 0;     // its number in this connection's listing; 0 when read from the store
    int first_seen = 0; // seconds since 1970 when the program first saw the id
};

template <class T> class KeyTable {
  public:
    KeyTable() : index(new HashInt(1000)) {}
    ~KeyTable() {
        list.Clear();
        delete index;
    }
    KeyTable(const KeyTable&) = delete;
    KeyTable& operator=(const KeyTable&) = delete;

    void Clear() {
        list.Clear();
        index->Clear();
    }
    int Count() const { return list.Count(); }
    // Throws "Array index out of bounds" outside the list.
    T& Item(int i) { return list.Item(i); }
    const T& Item(int i) const { return list.Item(i); }

    // Overwrites the entry of the same id, or appends the entry.
    void Set(const T& entry) {
        const int at = index->HashLookup(entry.uidl);
        if (at >= 0) {
            list.Item(at) = entry;
            return;
        }
        list.Add(entry);
        index->HashSet(entry.uidl, list.Count() - 1);
    }
    bool Get(const AnsiString& uidl, T& out) const {
        const int at = index->HashLookup(uidl);
        if (at < 0) return false;
        out = list.Item(at);
        return true;
    }
    bool Has(const AnsiString& uidl) const { return index->HashLookup(uidl) >= 0; }
    // Removes entry i; the later entries move up by one.
    void Delete(int i) {
        const AnsiString uidl = list.Item(i).uidl;
        for (int j = i + 1; j < list.Count(); ++j)
            index->HashSet(list.Item(j).uidl, j - 1);
        index->HashDelete(uidl);
        list.Delete(i);
    }
    void Assign(const KeyTable& other) {
        if (&other == this) return;
        list.Assign(other.list);
        index->CopyFrom(*other.index);
    }

  private:
    AList<T> list;
    HashInt* index;
};
