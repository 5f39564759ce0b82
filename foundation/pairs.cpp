// APairs' traced interface and the pair text (see pairs.h); the storage is in pairstorage.cpp.
#include "foundation/pairs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/sysutils.h"
#include "runtime/assertions.h"
#include "runtime/trace.h"

namespace {

// The per-byte helpers of the pair text are not traced (see QM_UNTRACED): they run for
// every byte of every value.

// The escaped form of one value byte into out; gives the bytes written (1 or 2).
QM_UNTRACED inline int EscapeByte(char c, char* out) {
    switch (c) {
    case '"':
    case '\\':
        out[0] = '\\';
        out[1] = c;
        return 2;
    case '\r':
        out[0] = '\\';
        out[1] = 'r';
        return 2;
    case '\n':
        out[0] = '\\';
        out[1] = 'n';
        return 2;
    default:
        out[0] = c;
        return 1;
    }
}

// The escaped form of value into out; gives the end of what was written.
QM_UNTRACED char* EscapeValue(const char* value, char* out) {
    for (const char* v = value; *v; ++v)
        out += EscapeByte(*v, out);
    return out;
}

// The byte that a backslash and `c` stand for.
QM_UNTRACED inline char UnescapeByte(char c) {
    switch (c) {
    case 'r':
        return '\r';
    case 'n':
        return '\n';
    default:
        return c;
    }
}

// Reads the quoted value that starts at s[read] (after its opening quote) into write,
// undoing the escapes, and terminates it. Gives the position of the closing quote, or
// `length` when the text ends before it (the value is then incomplete). The bytes up to the
// next quote or backslash are copied as one run (a description is mostly such runs); the
// next quote is searched again only once the reading has passed it (an escaped quote), so a
// value of many escapes is still read in one pass.
QM_UNTRACED size_t UnescapeValue(const char* s, size_t read, size_t length, char* write) {
    size_t quote = read;
    for (;;) {
        if (quote <= read && quote < length) {
            const void* found = std::memchr(s + read, '"', length - read);
            quote = found ? static_cast<size_t>(static_cast<const char*>(found) - s) : length;
        }
        const void* slash = std::memchr(s + read, '\\', quote - read);
        const size_t stop =
            slash ? static_cast<size_t>(static_cast<const char*>(slash) - s) : quote;
        std::memcpy(write, s + read, stop - read);
        write += stop - read;
        read = stop;
        if (read >= length) return length;
        if (s[read] == '"') break;
        if (read + 1 >= length) return length;
        *write++ = UnescapeByte(s[read + 1]);
        read += 2;
    }
    *write = '\0';
    return read;
}

// The work of FromText: reads the pairs of the text s (length bytes), up to the first item
// that is not a pair, handing each pair with a name and a value to `take` as a span. Each
// name and value is copied into scratch with its escapes undone and its zero byte, one after
// the other, so that every span handed out stays valid until the end; a pair that is skipped
// (an empty name or value) or cut short gives its room back. Scratch needs length + 2 bytes:
// a pair takes at least three bytes more in the text (the '=' and the quotes) than its two
// texts with their zero bytes. One call per text: the pairs are read without a traced call
// each.
template <typename TakeSpan>
QM_UNTRACED void ReadPairSpans(const char* s, size_t length, char* scratch, TakeSpan take) {
    size_t at = 0;
    while (at < length) {
        while (s[at] == ' ')
            ++at;
        const char* equals = static_cast<const char*>(std::memchr(s + at, '=', length - at));
        if (!equals) return;
        const size_t equals_at = static_cast<size_t>(equals - s);
        if (s[equals_at + 1] != '"') return;
        char* name = scratch;
        const size_t name_length = equals_at - at;
        std::memcpy(name, s + at, name_length);
        name[name_length] = '\0';
        char* value = name + name_length + 1;
        const size_t read = UnescapeValue(s, equals_at + 2, length, value);
        if (read >= length) return;
        at = read + 1;
        const size_t value_length = std::strlen(value);
        if (name_length == 0 || value_length == 0) continue;
        take(APairSpan{name, name_length, value, value_length});
        scratch = value + value_length + 1;
    }
}

// Per-pair test of ToText.
QM_UNTRACED inline bool Skipped(const char* name, const char* value, bool skip_empty) {
    if (!skip_empty || std::strcmp(name, "name") == 0) return false;
    return value[0] == '\0' || std::strcmp(value, "0") == 0;
}

} // namespace

APair APairCreate(AnsiString name, AnsiString value) {
    QM_TRACE();
    return APair{name, value};
}

APairs& APairs::operator=(const APairs& other) {
    QM_TRACE();
    Assign(other);
    return *this;
}

const char* APairs::GetC(const char* name) const {
    QM_TRACE();
    return ValueText(name);
}

AnsiString APairs::Get(const char* name) const {
    QM_TRACE();
    return AnsiString(ValueText(name));
}

AnsiString APairs::Get(AnsiString name) const {
    QM_TRACE();
    return AnsiString(ValueText(name.c_str()));
}

int APairs::GetInt(const char* name) const {
    QM_TRACE();
    return static_cast<int>(std::atol(ValueText(name)));
}

int APairs::Set(const char* name, const char* value) {
    QM_TRACE();
    return SetText(name, value);
}

int APairs::Set(AnsiString name, AnsiString value) {
    QM_TRACE();
    return SetText(name.c_str(), value.c_str());
}

void APairs::SetInt(AnsiString name, int value) {
    QM_TRACE();
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    SetText(name.c_str(), text);
}

int APairs::Add(APair pair) {
    QM_TRACE();
    return SetText(pair.name.c_str(), pair.value.c_str());
}

void APairs::SetPairs(APairs other) {
    QM_TRACE();
    // Oldest first, so that this list then walks the new names in other's order.
    for (const Entry& entry : other.entries_)
        SetText(other.NameOf(entry), other.ValueOf(entry));
}

bool APairs::PairStart(APair& pair) {
    QM_TRACE();
    cursor_ = static_cast<int>(entries_.size()) - 1;
    return CursorNext(pair);
}

bool APairs::PairNext(APair& pair) {
    QM_TRACE();
    return CursorNext(pair);
}

bool APairs::PairStart(const char** name, const char** value) {
    QM_TRACE();
    cursor_ = static_cast<int>(entries_.size()) - 1;
    return CursorNext(name, value);
}

bool APairs::PairNext(const char** name, const char** value) {
    QM_TRACE();
    return CursorNext(name, value);
}

bool APairs::operator==(const APairs& other) const {
    QM_TRACE();
    for (const Entry& entry : entries_)
        if (std::strcmp(ValueOf(entry), other.ValueText(NameOf(entry))) != 0) return false;
    for (const Entry& entry : other.entries_)
        if (std::strcmp(other.ValueOf(entry), ValueText(other.NameOf(entry))) != 0) return false;
    return true;
}

AnsiString APairs::ToText(bool skip_empty) const {
    QM_TRACE();
    // Room for the worst case, every value byte escaped, then cut to what was written.
    const size_t worst = TextRoom(entries_.data(), entries_.size(), text_.data());
    AnsiString text;
    text.SetLength(static_cast<int>(worst));
    char* const out =
        WriteText(entries_.data(), entries_.size(), text_.data(), skip_empty, text.data());
    text.SetLength(static_cast<int>(out - text.data()));
    return text;
}

// The work of ToText over the pairs, one call per list: the pairs are written without a
// statement hook each.
QM_UNTRACED size_t APairs::TextRoom(const Entry* entries, size_t count, const char* text) {
    size_t worst = 5;
    for (size_t i = 0; i < count; ++i)
        worst += std::strlen(text + entries[i].name) + 2 * std::strlen(text + entries[i].value) + 5;
    return worst;
}

QM_UNTRACED char* APairs::WriteText(const Entry* entries, size_t count, const char* text,
                                    bool skip_empty, char* out) {
    for (size_t i = count; i-- > 0;) {
        const char* name = text + entries[i].name;
        const char* value = text + entries[i].value;
        if (Skipped(name, value, skip_empty)) continue;
        const size_t name_length = std::strlen(name);
        std::memcpy(out, name, name_length);
        out += name_length;
        *out++ = '=';
        *out++ = '"';
        out = EscapeValue(value, out);
        *out++ = '"';
        *out++ = ' ';
    }
    return out;
}

void APairs::FromText(AnsiString text) {
    QM_TRACE();
    Clear();
    const char* s = text.c_str();
    const size_t length = std::strlen(s);
    // The names and values read, side by side (see ReadPairSpans).
    std::unique_ptr<char[]> scratch(new char[length + 2]);
    // What is read is never longer than the text.
    text_.reserve(length);
    // The pairs go in through SetSpans, which sets each in turn as Set would, a batch at a
    // time: a line of distinct names (every stored record's) is stored in one pass.
    APairSpan batch[kSpansCompared];
    size_t held = 0;
    ReadPairSpans(s, length, scratch.get(), [&](const APairSpan& span) {
        if (held == kSpansCompared) {
            SetSpans(batch, held);
            held = 0;
        }
        batch[held++] = span;
    });
    SetSpans(batch, held);
}

void APairs::FromTextReversed(const char* text) {
    QM_TRACE();
    Clear();
    const char* s = text;
    const size_t length = std::strlen(s);
    // Read into the list's own texts (FromText's scratch): the names and values of distinct
    // pairs lie there as storing them would lay them out, so only their places are left to
    // set, in reverse.
    char* const base = ReadRoom(length + 2);
    APairSpan spans[kSpansCompared];
    size_t count = 0;
    bool more = false;
    size_t used = 0;
    ReadPairSpans(s, length, base, [&](const APairSpan& span) {
        if (count == kSpansCompared) {
            more = true;
            return;
        }
        spans[count++] = span;
        used = static_cast<size_t>(span.value + span.value_length + 1 - base);
    });
    size_t bytes = 0;
    if (more || !DistinctSpans(spans, count, &bytes)) {
        // A name read twice, or more pairs than are compared: set one by one, as FromText does.
        APairs read;
        read.FromText(AnsiString(text));
        *this = std::move(read);
        return;
    }
    if (count == 0) {
        // A list without pairs holds no memory.
        Clear();
        return;
    }
    TakeRead(spans, count, used);
}
