// ShortText: a text of a calendar record that is nearly always short (an event's time texts,
// "9:05 AM - 10:35 AM"), kept inside the record itself up to kRoom bytes.
//
// The day lists hand out a copy of every event that occurs on a date, thousands of them for a
// busy date, and the calendar window keeps the times of each occurrence it shows. A time text
// with an end time is longer than the room a standard text keeps inside itself (15 bytes), so
// each copy of it was a heap block of its own, and reading it a second wait for memory beside
// the record's. Up to kRoom bytes a ShortText keeps its bytes in place: a copy is a copy of its
// 32 bytes. A longer text (another time format, a hand-set value) goes to the heap, as an
// AnsiString would.
//
// The value is a byte text like AnsiString (zero bytes allowed, c_str() never null); copies
// are independent values. It converts to and from AnsiString, so code reading or setting it
// as an AnsiString keeps working; == compares bytes with either kind of text.
// User-interface thread only, as the records that hold it.
#pragma once

#include "platform/vcl/ansistring.h"

#include <cstdint>
#include <cstring>
#include <ostream>
#include <utility>

class ShortText {
  public:
    // The longest text kept in place; the record's 32 bytes hold it, its zero byte, its length
    // and the pointer to a longer text.
    static constexpr int kRoom = 22;

    ShortText() = default;
    // The text up to its first zero byte; null gives "".
    ShortText(const char* text) { Set(text, text ? std::strlen(text) : 0); }
    ShortText(const AnsiString& text) {
        Set(text.c_str(), static_cast<std::size_t>(text.Length()));
    }
    ShortText(const ShortText& other) {
        if (other.long_) {
            long_ = new AnsiString(*other.long_);
        } else {
            length_ = other.length_;
            std::memcpy(room_, other.room_, sizeof room_);
        }
    }
    ShortText(ShortText&& other) noexcept { Take(other); }
    ShortText& operator=(const ShortText& other) {
        if (this == &other) return *this;
        if (!long_ && !other.long_) {
            // Texts in place on both sides, the copies of the day lists and the times.
            length_ = other.length_;
            std::memcpy(room_, other.room_, sizeof room_);
            return *this;
        }
        ShortText copy(other);
        delete long_;
        Take(copy);
        return *this;
    }
    ShortText& operator=(ShortText&& other) noexcept {
        if (this != &other) {
            delete long_;
            Take(other);
        }
        return *this;
    }
    ~ShortText() { delete long_; }

    // Number of bytes.
    int Length() const { return long_ ? long_->Length() : length_; }
    bool IsEmpty() const { return Length() == 0; }
    // The bytes followed by a zero byte; never null. Valid until the text changes.
    const char* c_str() const { return long_ ? long_->c_str() : room_; }
    // The text as an AnsiString.
    AnsiString Text() const { return long_ ? *long_ : AnsiString(room_, length_); }
    operator AnsiString() const { return Text(); }

    ShortText& operator+=(const AnsiString& more) {
        *this = Text() + more;
        return *this;
    }

    friend bool operator==(const ShortText& a, const ShortText& b) {
        return a.Length() == b.Length() &&
               std::memcmp(a.c_str(), b.c_str(), static_cast<std::size_t>(a.Length())) == 0;
    }
    friend bool operator==(const ShortText& a, const AnsiString& b) {
        return a.Length() == b.Length() &&
               std::memcmp(a.c_str(), b.c_str(), static_cast<std::size_t>(a.Length())) == 0;
    }
    friend bool operator==(const AnsiString& a, const ShortText& b) { return b == a; }
    friend bool operator==(const ShortText& a, const char* b) {
        const std::size_t length = b ? std::strlen(b) : 0;
        return static_cast<std::size_t>(a.Length()) == length &&
               std::memcmp(a.c_str(), b ? b : "", length) == 0;
    }

    friend AnsiString operator+(const ShortText& a, const AnsiString& b) { return a.Text() + b; }
    friend AnsiString operator+(const ShortText& a, const char* b) { return a.Text() + b; }

    // Prints the bytes (for test messages).
    friend std::ostream& operator<<(std::ostream& out, const ShortText& text) {
        return out.write(text.c_str(), text.Length());
    }

  private:
    void Set(const char* text, std::size_t length) {
        if (length > static_cast<std::size_t>(kRoom)) {
            long_ = new AnsiString(text, static_cast<int>(length));
            return;
        }
        std::memcpy(room_, text, length);
        room_[length] = 0;
        length_ = static_cast<std::uint8_t>(length);
    }
    // Takes other's value and leaves other empty; this one's long text must be gone.
    void Take(ShortText& other) noexcept {
        long_ = std::exchange(other.long_, nullptr);
        length_ = std::exchange(other.length_, 0);
        std::memcpy(room_, other.room_, sizeof room_);
        other.room_[0] = 0;
    }

    AnsiString* long_ = nullptr; // a text longer than kRoom bytes; null while the room holds it
    std::uint8_t length_ = 0;    // the bytes in room_ (while long_ is null)
    char room_[kRoom + 1] = {};  // the text and its zero byte (while long_ is null)
};
static_assert(sizeof(ShortText) == 32, "a short text takes the room of a standard text");
