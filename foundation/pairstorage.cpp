// The storage of APairs (see pairs.h): making, copying, moving and emptying a list, finding a
// name, setting and removing a pair, storing texts, the index, and SetSpans' store of a
// record's pairs. These run for every record the program reads, copies or drops (hundreds of
// thousands in an address book, a calendar or a shared-file index), and for every pair of it,
// so the unit defines no traced function: it is built without the statement hook and with the
// compiler's inlining, and a fault in it is reported at the traced statement that called it.
// The blocks that lists' arrays are cut from while an APairsBlocks lives are here too. The
// traced interface (each call one entry in the trace, not one more per pair it sets, reads or
// walks) and the pair text are in pairs.cpp.
#include "foundation/pairs.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "runtime/log.h"

namespace {

int made_by_default = 0;
// The last stamp given to a list (APairs::Stamp); atomic, so that lists of two threads never
// get the same one.
std::atomic<uint64_t> last_stamp{0};
int made_by_copy = 0;
int destroyed = 0;

// Lists of up to this many pairs are searched pair by pair; longer ones get an index.
constexpr size_t kLinearPairs = 8;

// FNV-1a over the name's bytes: the index's slot before probing.
inline uint32_t NameHash(const char* name) {
    uint32_t hash = 2166136261u;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
        hash = (hash ^ *p) * 16777619u;
    return hash;
}

// Copies `length` bytes between two places that do not overlap. A pair's name and value run to
// some tens of bytes mostly: from 8 to 32 bytes they go in two fixed-size copies that may
// overlap each other (first and last 8 or 16 bytes), without a call or a loop.
inline void CopyBytes(char* to, const char* from, size_t length) {
    if (length >= 16 && length <= 32) {
        std::memcpy(to, from, 16);
        std::memcpy(to + length - 16, from + length - 16, 16);
    } else if (length >= 8 && length < 16) {
        std::memcpy(to, from, 8);
        std::memcpy(to + length - 8, from + length - 8, 8);
    } else {
        std::memcpy(to, from, length);
    }
}

// The index of a list whose pairs are reversed: position p (held as p + 1) becomes
// count - 1 - p; free slots stay free.
void ReversePositions(const uint32_t* from, uint32_t* to, size_t size, uint32_t count) {
    for (size_t i = 0; i < size; ++i)
        to[i] = from[i] == 0 ? 0 : count + 1 - from[i];
}

// The size of the index that setting `count` new names one by one leaves (see IndexAdd): 0
// for a short list, else the size of its last rebuild.
size_t IndexSizeAfterAdds(size_t count) {
    size_t size = 0;
    for (size_t added = kLinearPairs + 1; added <= count; ++added)
        if (size < 2 * added)
            for (size = 16; size < 4 * added;)
                size *= 2;
    return size;
}

// A block the arrays of lists are cut from (pairs.h, pair_storage): this head, then the
// arrays one after the other, each 8 bytes past a 16-byte step from the block's start. Blocks
// are aligned to their size: an array's block is its address with the low bits cleared.
struct Block {
    std::size_t arrays; // cut from it and not given back yet
    bool taking;        // still being cut from: it may be given more arrays
    char* next;         // the 16-byte step where the next array is cut (8 bytes in)
    char* end;
    Block* spare; // the next spare block (see `spares`)
};
// Large enough that an address book of a hundred thousand contacts takes some dozens, small
// enough that a block kept by a few lists holds little.
constexpr std::size_t kBlockBytes = 256 * 1024;
constexpr std::size_t kHeadBytes = (sizeof(Block) + 15) & ~std::size_t(15);
// Larger arrays (a long list's, a long text's) come from the heap, so that none of them ends
// a block early.
constexpr std::size_t kLargestCut = 4096;
constexpr std::align_val_t kAlignment{16};
constexpr std::align_val_t kBlockAlignment{kBlockBytes};

// Whether the thread's lists are cut from blocks now, and the block being cut from (null
// until the first array).
thread_local bool taking = false;
thread_local Block* current = nullptr;
// While an APairsBlocks lives, the blocks that lists made before give back are kept for it to
// cut from again (a reload of the address book drops the old book inside it): memory already
// in use, not new memory that the heap clears and the system maps in. The outermost
// APairsBlocks gives back those left when it ends.
thread_local int depth = 0;
thread_local Block* spares = nullptr;
std::size_t blocks = 0;

void Free(Block* block) noexcept {
    if (depth > 0) {
        block->spare = spares;
        spares = block;
        return;
    }
    --blocks;
    ::operator delete(block, kBlockAlignment);
}

// No array is cut from the block any more: it goes now if none of it is left, else with its
// last array.
void Close(Block* block) noexcept {
    if (!block) return;
    block->taking = false;
    if (block->arrays == 0) Free(block);
}

} // namespace

void* pair_storage::Get(std::size_t bytes) {
    if (!taking || bytes > kLargestCut) return ::operator new(bytes, kAlignment);
    const std::size_t room = (8 + bytes + 15) & ~std::size_t(15);
    Block* block = current;
    if (!block || static_cast<std::size_t>(block->end - block->next) < room) {
        char* raw;
        if (spares) {
            raw = reinterpret_cast<char*>(spares);
            spares = spares->spare;
        } else {
            raw = static_cast<char*>(::operator new(kBlockBytes, kBlockAlignment));
            ++blocks;
        }
        block = new (raw) Block{0, true, raw + kHeadBytes, raw + kBlockBytes, nullptr};
        Close(current);
        current = block;
    }
    char* at = block->next;
    block->next += room;
    ++block->arrays;
    return at + 8;
}

void pair_storage::Put(void* room) noexcept {
    if (!room) return;
    if ((reinterpret_cast<std::uintptr_t>(room) & 15) != 8) {
        ::operator delete(room, kAlignment);
        return;
    }
    Block* block = reinterpret_cast<Block*>(reinterpret_cast<std::uintptr_t>(room) &
                                            ~std::uintptr_t(kBlockBytes - 1));
    if (--block->arrays == 0 && !block->taking) Free(block);
}

std::size_t pair_storage::Blocks() {
    return blocks;
}

APairsBlocks::APairsBlocks() : outer_(current), outer_taking_(taking) {
    current = nullptr;
    taking = true;
    ++depth;
}

APairsBlocks::~APairsBlocks() {
    Close(current);
    current = static_cast<Block*>(outer_);
    taking = outer_taking_;
    if (--depth > 0) return;
    while (Block* block = spares) {
        spares = block->spare;
        Free(block);
    }
}

bool APairs::DistinctSpans(const APairSpan* pairs, size_t count, size_t* bytes) {
    size_t total = 0;
    // The name lengths met so far, each as the bit of its length modulo 64: a name whose bit
    // is not set yet has no earlier name of its length, and is compared with none.
    uint64_t lengths = 0;
    for (size_t i = 0; i < count; ++i) {
        total += pairs[i].name_length + pairs[i].value_length + 2;
        const uint64_t length = uint64_t(1) << (pairs[i].name_length & 63);
        if (lengths & length)
            for (size_t j = 0; j < i; ++j)
                if (pairs[j].name_length == pairs[i].name_length &&
                    std::memcmp(pairs[j].name, pairs[i].name, pairs[i].name_length) == 0)
                    return false;
        lengths |= length;
    }
    *bytes = total;
    return true;
}

APairs::APairs() {
    ++made_by_default;
}

APairs::APairs(const APairs& other) {
    ++made_by_copy;
    // A copy of a list without pairs needs a stamp of its own and nothing else: a new list
    // holds no storage to give back, and there is nothing to copy (each copy of a record of
    // many, such as the day lists' copies of calendar events, comes here).
    if (other.entries_.empty() && other.text_.empty()) {
        Restamp();
        return;
    }
    Assign(other);
}

// new2 counts every list made from another, moved ones too, so that the made and destroyed
// counts of util_log_stuff still balance.
APairs::APairs(APairs&& other) noexcept {
    ++made_by_copy;
    TakeReversed(other);
}

APairs& APairs::operator=(APairs&& other) noexcept {
    if (&other != this) TakeReversed(other);
    return *this;
}

void APairs::TakeReversed(APairs& other) noexcept {
    entries_.swap(other.entries_);
    text_.swap(other.text_);
    std::swap(unused_text_, other.unused_text_);
    std::reverse(entries_.begin(), entries_.end());
    Restamp();
    // The index holds positions, which the reversal moved. Rebuilding it may allocate; a
    // failure to do so leaves the list searched pair by pair, which stays correct.
    try {
        IndexRebuild();
    } catch (...) {
        Array<uint32_t>().swap(index_);
    }
    cursor_ = -1;
    other.Clear();
}

void APairs::ReverseIndexOf(const APairs& other) {
    const uint32_t count = static_cast<uint32_t>(other.entries_.size());
    index_.resize(other.index_.size());
    ReversePositions(other.index_.data(), index_.data(), index_.size(), count);
}

APairs::~APairs() {
    ++destroyed;
}

void APairs::Clear() {
    Array<Entry>().swap(entries_);
    Array<char>().swap(text_);
    Array<uint32_t>().swap(index_);
    unused_text_ = 0;
    cursor_ = -1;
    Restamp();
}

void APairs::Restamp() {
    stamp_ = last_stamp.fetch_add(1, std::memory_order_relaxed) + 1;
}

int APairs::Find(const char* name) const {
    if (!name) return -1;
    if (index_.empty()) {
        for (size_t i = 0; i < entries_.size(); ++i)
            if (std::strcmp(NameOf(entries_[i]), name) == 0) return static_cast<int>(i);
        return -1;
    }
    const size_t mask = index_.size() - 1;
    for (size_t slot = NameHash(name) & mask;; slot = (slot + 1) & mask) {
        const uint32_t held = index_[slot];
        if (held == 0) return -1;
        if (std::strcmp(NameOf(entries_[held - 1]), name) == 0) return static_cast<int>(held - 1);
    }
}

size_t APairs::Store(const char* text, size_t length) {
    const size_t at = text_.size();
    text_.insert(text_.end(), text, text + length);
    text_.push_back('\0');
    return at;
}

void APairs::IndexAdd(int position) {
    if (entries_.size() <= kLinearPairs) return;
    if (index_.size() < 2 * entries_.size()) {
        IndexRebuild();
        return;
    }
    const size_t mask = index_.size() - 1;
    size_t slot = NameHash(NameOf(entries_[static_cast<size_t>(position)])) & mask;
    while (index_[slot] != 0)
        slot = (slot + 1) & mask;
    index_[slot] = static_cast<uint32_t>(position + 1);
}

void APairs::IndexRebuild() {
    if (entries_.size() <= kLinearPairs) {
        Array<uint32_t>().swap(index_);
        return;
    }
    size_t size = 16;
    while (size < 4 * entries_.size())
        size *= 2;
    index_.assign(size, 0);
    const size_t mask = size - 1;
    for (size_t i = 0; i < entries_.size(); ++i) {
        size_t slot = NameHash(NameOf(entries_[i])) & mask;
        while (index_[slot] != 0)
            slot = (slot + 1) & mask;
        index_[slot] = static_cast<uint32_t>(i + 1);
    }
}

char* APairs::ReadRoom(size_t bytes) {
    text_.resize(bytes);
    Restamp();
    return text_.data();
}

void APairs::TakeRead(const APairSpan* spans, size_t count, size_t used) {
    const char* const base = text_.data();
    text_.resize(used);
    entries_.resize(count);
    for (size_t i = 0; i < count; ++i)
        entries_[count - 1 - i] = Entry{static_cast<size_t>(spans[i].name - base),
                                        static_cast<size_t>(spans[i].value - base)};
    IndexRebuild();
    Restamp();
}

APairs::Storage APairs::StorageBytes() const {
    return Storage{entries_.data(), entries_.size() * sizeof(Entry), text_.data(), text_.size()};
}

size_t APairs::HeapBytes() const {
    return entries_.capacity() * sizeof(Entry) + text_.capacity() +
           index_.capacity() * sizeof(uint32_t);
}

void APairs::Assign(const APairs& other) {
    if (&other == this) return;
    Clear();
    if (other.unused_text_ == 0) {
        // The texts as they are, the pairs in reverse, and the index pointing at the reversed
        // positions: the list that setting each pair in the other's walking order makes, in
        // three copies instead of a search and a store per pair (every copy of an event, a
        // shared-file record or a contact comes here).
        text_ = other.text_;
        entries_.assign(other.entries_.rbegin(), other.entries_.rend());
        ReverseIndexOf(other);
        Restamp();
        return;
    }
    entries_.reserve(other.entries_.size());
    text_.reserve(other.text_.size() - other.unused_text_);
    for (auto entry = other.entries_.rbegin(); entry != other.entries_.rend(); ++entry)
        SetText(other.NameOf(*entry), other.ValueOf(*entry));
}

int APairs::SetText(const char* name, const char* value) {
    if (!name) return 1;
    // A name or value read from this list lies in the buffer that storing may move.
    const char* begin = text_.data();
    const char* end = begin + text_.size();
    std::string name_copy;
    std::string value_copy;
    if (name >= begin && name < end) name = (name_copy = name).c_str();
    if (value && value >= begin && value < end) value = (value_copy = value).c_str();

    const int position = Find(name);
    if (position >= 0) {
        if (!value) {
            Remove(position);
            return 1;
        }
        Entry& entry = entries_[static_cast<size_t>(position)];
        char* old = text_.data() + entry.value;
        const size_t old_length = std::strlen(old);
        const size_t length = std::strlen(value);
        if (length == old_length && std::memcmp(old, value, length) == 0) return 1;
        if (length <= old_length) {
            // A value no longer than the old one takes its place in the buffer.
            std::memcpy(old, value, length + 1);
            unused_text_ += old_length - length;
        } else {
            unused_text_ += old_length + 1;
            entry.value = Store(value, length);
        }
        Restamp();
        PackWhenWasteful();
        return 1;
    }
    if (!value) return 1;
    const size_t name_at = Store(name, std::strlen(name));
    const size_t value_at = Store(value, std::strlen(value));
    entries_.push_back(Entry{name_at, value_at});
    IndexAdd(static_cast<int>(entries_.size() - 1));
    Restamp();
    return 1;
}

void APairs::Remove(int position) {
    const Entry& entry = entries_[static_cast<size_t>(position)];
    unused_text_ += std::strlen(NameOf(entry)) + std::strlen(ValueOf(entry)) + 2;
    entries_.erase(entries_.begin() + position);
    if (cursor_ > position) --cursor_;
    Restamp();
    IndexRebuild();
    PackWhenWasteful();
}

void APairs::PackWhenWasteful() {
    if (entries_.empty()) {
        Clear();
        return;
    }
    if (unused_text_ <= 256 || unused_text_ <= text_.size() / 2) return;
    Array<char> packed;
    packed.reserve(text_.size() - unused_text_);
    for (Entry& entry : entries_) {
        const char* name = NameOf(entry);
        const char* value = ValueOf(entry);
        const size_t name_at = packed.size();
        packed.insert(packed.end(), name, name + std::strlen(name) + 1);
        const size_t value_at = packed.size();
        packed.insert(packed.end(), value, value + std::strlen(value) + 1);
        entry = Entry{name_at, value_at};
    }
    text_.swap(packed);
    unused_text_ = 0;
    Restamp();
}

void APairs::SetSpans(const APairSpan* pairs, size_t count) {
    size_t bytes = 0;
    // Into an empty list each Set of a new name appends its name and value to the texts and
    // its pair to the array and the index: done here in one pass. Names are told apart pair
    // by pair only in a short list; a long one is set through the index.
    if (entries_.empty() && text_.empty() && count <= kSpansCompared &&
        DistinctSpans(pairs, count, &bytes)) {
        const size_t slots = IndexSizeAfterAdds(count);
        text_.resize(bytes);
        entries_.resize(count);
        index_.assign(slots, 0);
        StoreSpans(pairs, count, text_.data(), entries_.data(), index_.data(), slots);
        Restamp();
        return;
    }
    std::string name, value;
    for (size_t i = 0; i < count; ++i) {
        name.assign(pairs[i].name, pairs[i].name_length);
        value.assign(pairs[i].value, pairs[i].value_length);
        SetText(name.c_str(), value.c_str());
    }
}

void APairs::SetSpansReversed(const APairSpan* pairs, size_t count) {
    // What TakeReversed leaves of the list SetSpans made: the same texts, the pairs reversed
    // and the index rebuilt for their new places.
    if (!entries_.empty() || !text_.empty()) Clear();
    cursor_ = -1;
    size_t bytes = 0;
    if (count <= kLinearPairs && DistinctSpans(pairs, count, &bytes)) {
        // A short list of distinct names, which has no index (a contact of the address book's
        // load): the texts in the order given and the pairs reversed, straight into arrays
        // sized to them.
        text_.resize(bytes);
        entries_.resize(count);
        StoreSpans(pairs, count, text_.data(), entries_.data(), nullptr, 0);
        std::reverse(entries_.begin(), entries_.end());
        Restamp();
        return;
    }
    SetSpans(pairs, count);
    std::reverse(entries_.begin(), entries_.end());
    IndexRebuild();
}

void APairs::StoreSpans(const APairSpan* pairs, size_t count, char* text, Entry* entries,
                        uint32_t* index, size_t slots) {
    size_t at = 0;
    for (size_t i = 0; i < count; ++i) {
        const APairSpan& pair = pairs[i];
        entries[i].name = at;
        entries[i].value = at + pair.name_length + 1;
        if (pair.value == pair.name + pair.name_length + 1) {
            // Name and value one byte apart, as a reader mostly finds them in its input (the
            // name, a separator, the value): both in one copy, the separator made the name's
            // zero byte.
            CopyBytes(text + at, pair.name, pair.name_length + 1 + pair.value_length);
        } else {
            CopyBytes(text + at, pair.name, pair.name_length);
            CopyBytes(text + entries[i].value, pair.value, pair.value_length);
        }
        text[at + pair.name_length] = '\0';
        at = entries[i].value + pair.value_length;
        text[at++] = '\0';
    }
    if (slots == 0) return;
    const size_t mask = slots - 1;
    for (size_t i = 0; i < count; ++i) {
        size_t slot = NameHash(text + entries[i].name) & mask;
        while (index[slot] != 0)
            slot = (slot + 1) & mask;
        index[slot] = static_cast<uint32_t>(i + 1);
    }
}

void util_log_stuff() {
    if (made_by_default + made_by_copy != destroyed) {
        emsg("apair_new=%d new2=%d tot=%d del=%d", made_by_default, made_by_copy,
             made_by_default + made_by_copy, destroyed);
    }
}
