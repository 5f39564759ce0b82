// DynamicArray<T>: the class library's growable array with a settable length.
//
// Elements are indexed from 0 to Length() - 1. Unlike the API, whose copies share
// one storage, a copy here is an independent value: no caller relies on sharing, and an
// independent copy cannot be changed behind its holder's back.
#pragma once

#include <vector>

#include "platform/vcl/sysutils.h"

template <class T> class DynamicArray {
  public:
    DynamicArray() = default;

    int Length() const { return static_cast<int>(items_.size()); }
    // Sets the number of elements; elements kept keep their values, new ones are
    // value-initialised (0 for numbers, empty texts). n < 0 counts as 0.
    void SetLength(int n) { items_.resize(n > 0 ? n : 0); }
    // The first and last index (-1 for an empty array).
    int Low() const { return 0; }
    int High() const { return Length() - 1; }

    // Element i; raises ERangeError when i < 0 or i >= Length().
    T& operator[](int i) {
        Check(i);
        return items_[i];
    }
    const T& operator[](int i) const {
        Check(i);
        return items_[i];
    }

    // The elements from index start, count of them (cut to the array).
    DynamicArray CopyRange(int start, int count) const {
        DynamicArray result;
        if (start < 0) start = 0;
        for (int i = start; i < Length() && i - start < count; ++i)
            result.items_.push_back(items_[i]);
        return result;
    }

    friend bool operator==(const DynamicArray& a, const DynamicArray& b) = default;

  private:
    void Check(int i) const {
        if (i < 0 || i >= Length())
            throw ERangeError(AnsiString::Format("Range check error (%d)", i));
    }

    std::vector<T> items_;
};
