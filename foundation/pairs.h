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
// An APairs keeps its pairs in storage sized to them: one array of the pairs, oldest first,
// and one text buffer holding each name and value with its zero byte. A list without pairs
// holds no memory at all, and a list of a few short pairs (a shared-file entry) costs little
// more than their bytes, since the program keeps hundreds of thousands of such lists at once.
// Lists of more than a few pairs add an open-addressed index from name to pair, so that a line
// of many pairs (a hostile one included) is still read in time proportional to its length.
// Texts that a change leaves behind are counted and packed away once they are more than half
// of the buffer. A name occurs once (every change replaces); names compare by exact bytes.
// Walks go from the most recently added pair to the earliest; copying, and reading the text
// of another list, add pairs in walking order, so a copy walks in the reverse order of its
// source. A list moved walks reversed in the same way, without copying its texts, so the order
// of what is written (an address book's lines, say) does not depend on whether a list was
// copied or moved on its way. A value change keeps the pair at its place. No reader depends on the order. An empty value reads like an absent
// name, but is still stored: the cursor returns it and ToText() writes it. Names and values
// hold no zero bytes.
//
// User-interface thread only.
#pragma once

#include "platform/vcl/ansistring.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

// The storage of every list's arrays, and of the records of a class that takes its room here
// with the pairs it holds (a calendar event). Outside an APairsBlocks each array is a block of
// the program's heap of its own. While an APairsBlocks lives, the arrays that lists make on its
// thread are cut one after the other from large blocks instead: a reader that makes a list
// for each of a hundred thousand records (the address book's load) then takes a few dozen
// blocks, and dropping those lists gives each array back by counting it off its block, which
// goes once its last array has gone. An array cut from a block lies 8 bytes past a multiple
// of 16 and the heap's arrays are asked for 16-byte alignment: that tells the two apart when
// an array is given back. A block starts at a multiple of its size, so an array's address
// alone names its block: giving a hundred thousand arrays back reads none of their bytes,
// only the few blocks' counts. A block is given back only whole, so a list kept from a load
// holds its block (at most the bytes of the lists made with it) until every list made with
// it has gone or grown out of it.
namespace pair_storage {
// Room for `bytes`, aligned to 8 bytes (16 from the heap); raises std::bad_alloc.
void* Get(std::size_t bytes);
// Gives back room that Get handed out; null is allowed.
void Put(void* room) noexcept;
// The blocks there are now, given back or not (for tests).
std::size_t Blocks();
} // namespace pair_storage

template <class T> struct APairsAllocator {
    static_assert(alignof(T) <= 8, "an array cut from a block is aligned to 8 bytes");
    using value_type = T;
    APairsAllocator() = default;
    template <class U> APairsAllocator(const APairsAllocator<U>&) noexcept {}
    T* allocate(std::size_t count) {
        if (count > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
        return static_cast<T*>(pair_storage::Get(count * sizeof(T)));
    }
    void deallocate(T* room, std::size_t) noexcept { pair_storage::Put(room); }
    // A new element made without a value is left as it comes (default-initialised), not
    // cleared: the lists size their arrays to what they then write there, every byte of it.
    template <class U> void construct(U* at) noexcept { ::new (static_cast<void*>(at)) U; }
    template <class U, class... Args> void construct(U* at, Args&&... args) {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
    template <class U> bool operator==(const APairsAllocator<U>&) const noexcept { return true; }
};

// While one lives, the lists made on the calling thread take their arrays from large blocks
// (see pair_storage above), and the blocks that lists give back in that time are cut from
// again instead of going back to the heap (the blocks left over go when the outermost one
// ends). A reader of many records holds one while it drops the old records and makes the new
// ones; the lists may outlive it. One made inside another starts blocks of its own and hands
// the outer one's back when it ends.
class APairsBlocks {
  public:
    APairsBlocks();
    ~APairsBlocks();
    APairsBlocks(const APairsBlocks&) = delete;
    APairsBlocks& operator=(const APairsBlocks&) = delete;

  private:
    void* outer_; // the block the enclosing one was cutting from
    bool outer_taking_;
};

// One name and value, as the cursor hands them out.
struct APair {
    AnsiString name;
    AnsiString value;
};

// An APair holding the two texts.
APair APairCreate(AnsiString name, AnsiString value);

// One pair given by the bytes of its name and value (neither holds a zero byte), for
// APairs::SetSpans: a reader hands over what it found in its input without making texts of it.
struct APairSpan {
    const char* name;
    size_t name_length;
    const char* value;
    size_t value_length;
};

class APairs {
  public:
    // An empty list; it takes no memory until a pair is set.
    APairs();
    // A list holding every pair of other, set in other's walking order.
    APairs(const APairs& other);
    // Takes other's storage, which leaves other empty; the pairs walk as they would in a copy
    // (reversed), so that handing a list on by moving it orders what is written from it as
    // copying always has.
    APairs(APairs&& other) noexcept;
    // Clear(), then every pair of other set in other's walking order. Returns this list.
    APairs& operator=(const APairs& other);
    // Takes other's storage as the move constructor does. Returns this list.
    APairs& operator=(APairs&& other) noexcept;
    ~APairs();

    // Removes every pair and gives the storage back.
    void Clear();

    // The value of the name as a pointer into the list, or "" when the name is absent. Valid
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
    // Set of each pair in turn (an empty value is stored, not removed), in one call. The
    // list then holds exactly what those calls make; a reader of many records calls it once a
    // record, and into an empty list of distinct names the texts go straight into storage
    // sized to them.
    void SetSpans(const APairSpan* pairs, size_t count);
    // SetSpans into another, empty list moved into this one: the same pairs, order and storage,
    // so the list walks the pairs in the order given. A reader that builds each record in its
    // place where a move would have left it (the address book's load) does so without the
    // second list.
    void SetSpansReversed(const APairSpan* pairs, size_t count);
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
    // The same walk, handing out pointers into the list, valid until the next change.
    bool PairStart(const char** name, const char** value);
    bool PairNext(const char** name, const char** value);
    // The number of pairs, and the name and value of the pair at a position from 0 (the
    // oldest) to Count() - 1, as pointers into the list, valid until the next change: the
    // order in which a copy of the list walks, for a writer that wants that order without the
    // copy.
    size_t Count() const { return entries_.size(); }
    const char* NameAt(size_t position) const { return NameOf(entries_[position]); }
    const char* ValueAt(size_t position) const { return ValueOf(entries_[position]); }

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
    // FromText into another list moved into this one, of the text up to its first zero byte: the
    // same pairs, order and storage, so the list walks the pairs in the order of the text. A reader
    // of many records (the calendar file's events) reads each straight into its place, without the
    // second list.
    void FromTextReversed(const char* text);

    // Calls visit(name, value) for every pair in walking order, the pointers into the list;
    // the visitor must not change the list. A reader of every pair of many lists walks them
    // without a call into this unit per pair.
    template <class Visit> void ForEach(Visit&& visit) const {
        for (size_t i = entries_.size(); i-- > 0;)
            visit(NameOf(entries_[i]), ValueOf(entries_[i]));
    }

    // The list's storage as it stands: its pairs (names, values, order) and the texts a change
    // left behind. A caller keeps a copy of these bytes to tell later, by comparing them, that
    // the list has not changed since: equal bytes hold the same pairs in the same walking
    // order (unequal ones may still hold the same pairs). Valid until the next change.
    struct Storage {
        const void* entries;
        size_t entries_bytes;
        const char* text;
        size_t text_bytes;
    };
    Storage StorageBytes() const;

    // A number for the list's contents as they stand, for a caller that keeps it to tell
    // later that the list has not changed since, without keeping a copy of its storage: every
    // change of the list (a pair set, removed or read, the list copied into, moved, cleared
    // or its texts packed) gives it a number that no list of the process had before, while a
    // call that changes nothing (a value set to the one it has) keeps it. Equal numbers are
    // thus equal contents; a list changed and changed back, or a copy, has another number all
    // the same. A list never changed since it was made, which is empty, has 0.
    uint64_t Stamp() const { return stamp_; }

    // The bytes this list holds on the heap (its arrays' room), for the memory figures of
    // the index's benchmark and tests.
    size_t HeapBytes() const;

  private:
    // One pair: where its name and its value begin in text_.
    struct Entry {
        size_t name;
        size_t value;
    };

    const char* NameOf(const Entry& entry) const { return text_.data() + entry.name; }
    const char* ValueOf(const Entry& entry) const { return text_.data() + entry.value; }
    // The position in entries_ of the name, or -1.
    int Find(const char* name) const;
    // The work of the traced calls, without a traced call of its own, for the calls that make
    // one per pair (SetSpans, the copies, the walks): Set of the two texts; the value of the
    // name, or ""; the pair at the cursor and the cursor moved on, false at the end.
    int SetText(const char* name, const char* value);
    const char* ValueText(const char* name) const {
        const int position = Find(name);
        return position >= 0 ? ValueOf(entries_[static_cast<size_t>(position)]) : "";
    }
    bool CursorNext(const char** name, const char** value) {
        if (cursor_ < 0 || cursor_ >= static_cast<int>(entries_.size())) return false;
        const Entry& entry = entries_[static_cast<size_t>(cursor_)];
        *name = NameOf(entry);
        *value = ValueOf(entry);
        --cursor_;
        return true;
    }
    // The same, into a pair's copies of the texts.
    bool CursorNext(APair& pair) {
        const char* name;
        const char* value;
        if (!CursorNext(&name, &value)) return false;
        pair.name = name;
        pair.value = value;
        return true;
    }
    // operator='s work: Clear(), then every pair of other set in other's walking order.
    void Assign(const APairs& other);
    // ToText's work over the count pairs of entries, whose texts lie in text: the room the
    // pair text may take at most, and the pair text written to out (its end given).
    static size_t TextRoom(const Entry* entries, size_t count, const char* text);
    static char* WriteText(const Entry* entries, size_t count, const char* text, bool skip_empty,
                           char* out);
    // Gives the list a stamp that no list had before (see Stamp); every function that
    // changes the storage calls it.
    void Restamp();
    // Appends a text and its zero byte to text_; gives where it begins.
    size_t Store(const char* text, size_t length);
    // Removes the pair at the position, keeping the others' order.
    void Remove(int position);
    // Drops the texts no pair uses any more when they are most of the buffer.
    void PackWhenWasteful();
    // Enters the pair at the position in the index, making or growing the index as needed.
    void IndexAdd(int position);
    // Builds the index anew for every pair (none for a short list).
    void IndexRebuild();
    // The index of `other` for this list, which holds other's pairs in reverse.
    void ReverseIndexOf(const APairs& other);
    // Takes other's storage with its pairs in the reverse order; other is left empty.
    void TakeReversed(APairs& other) noexcept;
    // SetSpans' copy into an empty list: each name and value with its zero byte into text,
    // which has room for them all, their places into entries, and the pairs into the index of
    // `slots` free slots (none for a short list), as setting them one by one places them.
    static void StoreSpans(const APairSpan* pairs, size_t count, char* text, Entry* entries,
                           uint32_t* index, size_t slots);
    // FromTextReversed's two steps around its reading, here without a statement hook per
    // byte or pair: the text buffer of the empty list made `bytes` long, for the names and
    // values to be read into (gives where); then the `count` distinct pairs read there (their
    // spans pointing into the buffer, the texts ending at `used`) taken as the list's pairs,
    // in reverse, and indexed.
    char* ReadRoom(size_t bytes);
    void TakeRead(const APairSpan* spans, size_t count, size_t used);
    // Whether no two of the pairs have the same name, and the bytes their names and values
    // take with a zero byte each (into *bytes).
    static bool DistinctSpans(const APairSpan* pairs, size_t count, size_t* bytes);
    // SetSpans compares the names of at most this many pairs with each other; FromText hands
    // its pairs over in batches of this many.
    static constexpr size_t kSpansCompared = 32;

    template <class T> using Array = std::vector<T, APairsAllocator<T>>;
    Array<Entry> entries_; // oldest first
    Array<char> text_;
    // Open addressing over entries_: position + 1, 0 for a free slot; a power of two in size,
    // at most half full; empty while the list is short.
    Array<uint32_t> index_;
    size_t unused_text_ = 0; // bytes of text_ that no pair uses
    uint64_t stamp_ = 0;     // see Stamp
    int cursor_ = -1;        // the position the walk hands out next
};

// Logs "apair_new=%d new2=%d tot=%d del=%d" as an error when the lists made by the two
// constructors together differ in number from the lists destroyed; the shell calls it at
// shutdown.
void util_log_stuff();
