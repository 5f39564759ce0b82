// AList<T>: the growable array of the whole program.
//
// Unlike a standard vector it has an explicit capacity that grows to twice the new count
// plus 10, a count that can be lowered without destroying the elements above it (raising
// it again shows their old values), an index check against the count that raises
// Exception("Array index out of bounds"), and two removals: Delete keeps the order,
// DeleteFast moves the last element into the gap. Only a count of 0, Clear and
// destruction release the storage. Copies are independent lists with the source's
// capacity. Not thread-safe; not traced.
//
// Contains, AddUnique and Remove use T's ==; they exist for element types that have one.
#pragma once

#include <new>
#include <utility>

#include "platform/vcl/sysutils.h"

template <class T> class AList {
  public:
    AList() = default;
    AList(const AList& other) { Assign(other); }
    AList& operator=(const AList& other) {
        Assign(other);
        return *this;
    }
    ~AList() { Release(); }

    // Replaces this list by a copy of other: every one of its capacity slots, its count
    // and its capacity. Assigning a list to itself changes nothing.
    void Assign(const AList& other) {
        if (&other == this) return;
        T* copy = Allocate(other.capacity_);
        int built = 0;
        try {
            for (; built < other.built_; ++built)
                new (copy + built) T(other.items_[built]);
        } catch (...) {
            Destroy(copy, built);
            throw;
        }
        Release();
        items_ = copy;
        built_ = built;
        count_ = other.count_;
        capacity_ = other.capacity_;
    }

    int Count() const { return count_; }
    // The number of element slots.
    int Capacity() const { return capacity_; }

    // n = 0 releases the storage. n above the capacity grows it to 2n + 10 slots (old
    // elements kept, new slots value-initialised: empty texts, zero numbers). Otherwise
    // only the count changes. A negative n is a caller error.
    void SetCount(int n) {
        if (n == 0) {
            Release();
            return;
        }
        if (n > capacity_) Grow(2 * n + 10);
        // Slots are made when the count first reaches them, so that growing moves only the
        // elements there are and a list filled one by one makes each slot once.
        for (; built_ < n; ++built_)
            new (items_ + built_) T();
        count_ = n;
    }

    // Makes room for `capacity` slots without making any of them: the count and the elements
    // stay. A list filled to a count known beforehand takes the room it needs at once (the
    // growth of SetCount would take twice that). A capacity at or below the present one
    // changes nothing.
    void Reserve(int capacity) {
        if (capacity > capacity_) Grow(capacity);
    }

    // Appends a copy of value, made in its slot from value (a slot kept above the count is
    // assigned it), and gives the new element; grows as SetCount does. The element is made
    // once, where Add makes it empty and then assigns it. value may be an element of this
    // list.
    T& AddCopy(const T& value) {
        if (count_ < built_) {
            items_[count_] = value;
            return items_[count_++];
        }
        if (count_ == capacity_) {
            T kept(value);
            Grow(2 * (count_ + 1) + 10);
            new (items_ + count_) T(std::move(kept));
        } else {
            new (items_ + count_) T(value);
        }
        ++built_;
        return items_[count_++];
    }

    // Destroys every element and leaves the list empty with room for exactly `capacity` slots,
    // none of them made: the storage is kept when it has that many slots already, else it is
    // given back and taken anew (0 releases it). A list rebuilt to the room it had (a file
    // read again) keeps its storage instead of giving it back and taking it again, which the
    // program's allocator clears. A negative capacity is a caller error.
    void Renew(int capacity) {
        if (capacity != capacity_) {
            Release();
            if (capacity > 0) {
                items_ = Allocate(capacity);
                capacity_ = capacity;
            }
            return;
        }
        for (int i = 0; i < built_; ++i)
            items_[i].~T();
        built_ = 0;
        count_ = 0;
    }

    // Element i; raises Exception("Array index out of bounds") when i < 0 or i >= Count().
    T& Item(int i) {
        Check(i);
        return items_[i];
    }
    const T& Item(int i) const {
        Check(i);
        return items_[i];
    }
    // A copy of element i; raises as Item.
    T Get(int i) const {
        Check(i);
        return items_[i];
    }

    // Appends value (copied first, so an element of this same list may be passed).
    void Add(T value) {
        SetCount(count_ + 1);
        items_[count_ - 1] = std::move(value);
    }
    // Inserts value before index i, moving the later elements up. An index outside
    // 0..Count() raises Exception("Array index out of bounds") and changes nothing, rather
    // than writing outside the storage.
    void Insert(int i, T value) {
        if (i < 0 || i > count_) throw Exception("Array index out of bounds");
        const int old_count = count_;
        SetCount(old_count + 1);
        for (int j = old_count; j > i; --j)
            items_[j] = items_[j - 1];
        items_[i] = std::move(value);
    }
    // Removes element i keeping the order; the slot after the new last element keeps a
    // copy of the former last one. Raises as Item.
    void Delete(int i) {
        Check(i);
        for (int j = i; j < count_ - 1; ++j)
            items_[j] = items_[j + 1];
        --count_;
    }
    // Removes element i by moving the last element into its place. Raises as Item.
    void DeleteFast(int i) {
        Check(i);
        items_[i] = items_[count_ - 1];
        --count_;
    }

    // Whether an element equals value.
    bool Contains(const T& value) const { return IndexOf(value) >= 0; }
    // Appends value unless an equal element is present: 1 when appended, 0 otherwise.
    int AddUnique(T value) {
        if (Contains(value)) return 0;
        Add(std::move(value));
        return 1;
    }
    // Deletes the first element equal to value; nothing when there is none.
    void Remove(const T& value) {
        const int i = IndexOf(value);
        if (i >= 0) Delete(i);
    }
    // Releases the storage: capacity and count 0.
    void Clear() { Release(); }

  private:
    int IndexOf(const T& value) const {
        for (int i = 0; i < count_; ++i)
            if (items_[i] == value) return i;
        return -1;
    }
    void Check(int i) const {
        if (i < 0 || i >= count_) throw Exception("Array index out of bounds");
    }
    // Storage for capacity slots, none of them made yet.
    static T* Allocate(int capacity) {
        static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "plain storage alignment");
        return capacity ? static_cast<T*>(::operator new(sizeof(T) * capacity)) : nullptr;
    }
    // Ends the first `built` slots of items and frees the storage.
    static void Destroy(T* items, int built) {
        for (int i = 0; i < built; ++i)
            items[i].~T();
        ::operator delete(items);
    }
    void Grow(int capacity) {
        T* grown = Allocate(capacity);
        for (int i = 0; i < built_; ++i)
            new (grown + i) T(std::move(items_[i]));
        Destroy(items_, built_);
        items_ = grown;
        capacity_ = capacity;
    }
    void Release() {
        Destroy(items_, built_);
        items_ = nullptr;
        built_ = 0;
        capacity_ = 0;
        count_ = 0;
    }

    int capacity_ = 0;
    int built_ = 0; // slots 0..built_-1 hold elements; the count never passes it
    int count_ = 0;
    T* items_ = nullptr;
};
