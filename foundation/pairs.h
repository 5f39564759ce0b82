// APairs: the program's record of named text values. A calendar event, a contact, a
// shared-file entry and several server replies are each one APairs; they are stored in
// files and exchanged with the server in its one-line text form, the pair text:
//
//     name="value" name2="value 2"
//
// each pair the name as stored, '=', the value in double quotes and one blank. In the value
// a double quote is written \" and a backslash \\, a carriage return \r and a line feed \n;
// every other byte (tabs and control bytes included) is written as it is. This is not the
// base library's pair item form (qpair_encode), which leaves line breaks unescaped.
//
// An APairs wraps one qpair table (baselib/qpair.h), which it owns from construction to
// destruction; a deletion that leaves the table empty and compacts it away is followed at once
// by a new empty table, so the table is never missing. A name occurs once (every change replaces); names compare by exact bytes.
// Walks go from the most recently added pair to the earliest; copying, and reading the text
// of another list, add pairs in walking order, so a copy walks in the reverse order of its
// source. A value change may rebuild the table (and reverse its order too). No reader
// depends on the order. An empty value reads like an absent name, but is still stored: the
// cursor returns it and ToText() writes it. Names and values hold no zero bytes.
//
// User-interface thread only.
#pragma once

#include "baselib/qpair.h"
#include "platform/vcl/ansistring.h"

// One name and value, as the cursor hands them out.
struct APair {
    AnsiString name;
    AnsiString value;
};

// An APair holding the two texts.
APair APairCreate(AnsiString name, AnsiString value);

class APairs {
  public:
    // A list with a new table of 100 buckets.
    APairs();
    // A list holding every pair of other, set in other's walking order.
    APairs(const APairs& other);
    // Clear(), then every pair of other set in other's walking order. Returns this list.
    APairs& operator=(const APairs& other);
    // Frees the table. A list found without its table is a program fault: it is logged as
    // "pairs==NULL" and raised through lib_crash, so the destructor may throw.
    ~APairs() noexcept(false);

    // Starts a new empty table when the list holds any pair; an empty table stays.
    void Clear();

    // The value of the name as a pointer into the table, or "" when the name is absent. Valid
    // until the list is next changed, cleared or destroyed.
    const char* GetC(const char* name) const;
    // The value of the name, or the empty text when it is absent.
    AnsiString Get(const char* name) const;
    AnsiString Get(AnsiString name) const;
    // The value read as a decimal number (leading white space, an optional sign, digits up to
    // the first other byte); 0 when the name is absent or no digit comes first.
    int GetInt(const char* name) const;

    // Sets the pair: a new name becomes the most recent pair, an existing one takes the value
    // at its place (the same value changes nothing), a null value removes the name. 1.
    int Set(const char* name, const char* value);
    // The same with two texts; an empty value is stored, not removed. 1.
    int Set(AnsiString name, AnsiString value);
    // Sets the decimal text of the number ("-12", no leading zeros or blanks).
    void SetInt(AnsiString name, int value);
    // Set of the pair's name and value; its result.
    int Add(APair pair);
    // Sets every pair of other: shared names take other's values, this list's other names
    // stay, and names new to this list are added in the reverse of other's walking order, so
    // that this list then walks them in other's order.
    void SetPairs(APairs other);

    // Puts the cursor on the most recent pair and does PairNext.
    bool PairStart(APair& pair);
    // Fills in the pair at the cursor and moves the cursor to the next older one; false, and
    // the pair unchanged, at the end. The list must not change during a walk (a new name may
    // be added; the walk does not reach it).
    bool PairNext(APair& pair);
    // The same walk, handing out pointers into the table, valid until the next change.
    bool PairStart(const char** name, const char** value);
    bool PairNext(const char** name, const char** value);

    // True when every pair of each list has a byte-equal value in the other, an absent name
    // reading as an empty value.
    bool operator==(const APairs& other) const;
    bool operator!=(const APairs& other) const { return !(*this == other); }

    // The pair text, pairs in walking order, each followed by one blank; the empty text for
    // an empty list. With `skip_empty`, pairs whose value is empty or "0" are left out, except
    // the pair "name", which is always written.
    AnsiString ToText(bool skip_empty = false) const;
    // Replaces the contents by the pairs read from the text. Reading skips blanks (0x20) before
    // a name, takes the name literally up to the next '=', and needs a double quote right
    // behind it; the value runs to the next double quote that no backslash protects (\\, \",
    // \r and \n as written; a backslash before any other byte gives that byte). The next name
    // starts right behind the closing quote. A pair with an empty name or value is skipped; a
    // later pair of the same name wins. Reading stops silently at a missing '=' or opening
    // quote, or when the text ends inside a value (that pair is lost); the pairs read before
    // stay.
    void FromText(AnsiString text);

  private:
    qpair* pairs_;
    const qpair_entry* cursor_;
};

// Logs "apair_new=%d new2=%d tot=%d del=%d" as an error when the lists made by the two
// constructors together differ in number from the lists destroyed; the shell calls it at
// shutdown.
void util_log_stuff();
