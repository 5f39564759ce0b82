// APairs and the pair text (see pairs.h).
#include "foundation/pairs.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/vcl/sysutils.h"
#include "runtime/assertions.h"
#include "runtime/log.h"
#include "runtime/trace.h"

namespace {

constexpr int kBuckets = 100;

int made_by_default = 0;
int made_by_copy = 0;
int destroyed = 0;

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
// `length` when the text ends before it (the value is then incomplete).
QM_UNTRACED size_t UnescapeValue(const char* s, size_t read, size_t length, char* write) {
    for (;;) {
        if (read >= length) return length;
        if (s[read] == '"') break;
        if (s[read] == '\\') {
            if (read + 1 >= length) return length;
            *write++ = UnescapeByte(s[read + 1]);
            read += 2;
        } else {
            *write++ = s[read++];
        }
    }
    *write = '\0';
    return read;
}

// The work of FromText: reads the pairs of the text s (length bytes) into *pairs, a later pair
// of a name replacing an earlier one, up to the first item that is not a pair; scratch has
// room for 2 * length + 2 bytes. One call per text: the pairs are stored without a traced
// call each.
QM_UNTRACED void ReadPairText(const char* s, size_t length, char* scratch, qpair** pairs) {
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
        if (name_length == 0 || value[0] == '\0') continue;
        qpair_set(pairs, name, value, __FILE__, __LINE__);
        // As in APairs::Set: the list never holds "no table".
        if (!*pairs) *pairs = qpair_new(kBuckets, __FILE__, __LINE__);
    }
}

// Per-pair test of ToText.
QM_UNTRACED inline bool Skipped(const qpair_entry* entry, bool skip_empty) {
    if (!skip_empty || std::strcmp(entry->name, "name") == 0) return false;
    return entry->value[0] == '\0' || std::strcmp(entry->value, "0") == 0;
}

// The most bytes that the pair text of the pairs from newest on can take: every value byte
// escaped, and room for the quotes, '=' and the blank.
QM_UNTRACED size_t WorstTextLength(const qpair_entry* newest) {
    size_t worst = 5;
    for (const qpair_entry* entry = newest; entry; entry = entry->older)
        worst += std::strlen(entry->name) + 2 * std::strlen(entry->value) + 5;
    return worst;
}

// Writes the pair text of the pairs from newest on into out, which has room for
// WorstTextLength of them; gives the end of what was written.
QM_UNTRACED char* WritePairs(const qpair_entry* newest, bool skip_empty, char* out) {
    for (const qpair_entry* entry = newest; entry; entry = entry->older) {
        if (Skipped(entry, skip_empty)) continue;
        const size_t name_length = std::strlen(entry->name);
        std::memcpy(out, entry->name, name_length);
        out += name_length;
        *out++ = '=';
        *out++ = '"';
        out = EscapeValue(entry->value, out);
        *out++ = '"';
        *out++ = ' ';
    }
    return out;
}

} // namespace

APair APairCreate(AnsiString name, AnsiString value) {
    QM_TRACE();
    return APair{name, value};
}

APairs::APairs() : pairs_(qpair_new(kBuckets, __FILE__, __LINE__)), cursor_(nullptr) {
    QM_TRACE();
    ++made_by_default;
}

APairs::APairs(const APairs& other)
    : pairs_(qpair_new(kBuckets, __FILE__, __LINE__)), cursor_(nullptr) {
    QM_TRACE();
    ++made_by_copy;
    *this = other;
}

APairs& APairs::operator=(const APairs& other) {
    QM_TRACE();
    if (&other == this) return *this;
    Clear();
    for (const qpair_entry* entry = qpair_newest(other.pairs_); entry; entry = entry->older)
        Set(entry->name, entry->value);
    return *this;
}

APairs::~APairs() noexcept(false) {
    QM_TRACE();
    ++destroyed;
    if (!pairs_) {
        emsg("pairs==NULL");
        lib_crash();
    }
    qpair_free(&pairs_, __FILE__, __LINE__);
}

void APairs::Clear() {
    QM_TRACE();
    if (!qpair_newest(pairs_)) return;
    qpair_free(&pairs_, __FILE__, __LINE__);
    pairs_ = qpair_new(kBuckets, __FILE__, __LINE__);
    cursor_ = nullptr;
}

const char* APairs::GetC(const char* name) const {
    QM_TRACE();
    return qpair_get(pairs_, name);
}

AnsiString APairs::Get(const char* name) const {
    QM_TRACE();
    return AnsiString(qpair_get(pairs_, name));
}

AnsiString APairs::Get(AnsiString name) const {
    QM_TRACE();
    return AnsiString(qpair_get(pairs_, name.c_str()));
}

int APairs::GetInt(const char* name) const {
    QM_TRACE();
    return static_cast<int>(qpair_get_int(pairs_, name));
}

int APairs::Set(const char* name, const char* value) {
    QM_TRACE();
    qpair_set(&pairs_, name, value, __FILE__, __LINE__);
    // A deletion may compact the table into a copy of its live pairs, and the copy of a table
    // with none left is no table at all; the list keeps an empty one in its place.
    if (!pairs_) pairs_ = qpair_new(kBuckets, __FILE__, __LINE__);
    return 1;
}

int APairs::Set(AnsiString name, AnsiString value) {
    QM_TRACE();
    return Set(name.c_str(), value.c_str());
}

void APairs::SetInt(AnsiString name, int value) {
    QM_TRACE();
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    Set(name.c_str(), text);
}

int APairs::Add(APair pair) {
    QM_TRACE();
    return Set(pair.name, pair.value);
}

void APairs::SetPairs(APairs other) {
    QM_TRACE();
    std::vector<const qpair_entry*> walk;
    for (const qpair_entry* entry = qpair_newest(other.pairs_); entry; entry = entry->older)
        walk.push_back(entry);
    for (auto entry = walk.rbegin(); entry != walk.rend(); ++entry)
        Set((*entry)->name, (*entry)->value);
}

bool APairs::PairStart(APair& pair) {
    QM_TRACE();
    cursor_ = qpair_newest(pairs_);
    return PairNext(pair);
}

bool APairs::PairNext(APair& pair) {
    QM_TRACE();
    const char* name;
    const char* value;
    if (!PairNext(&name, &value)) return false;
    pair.name = name;
    pair.value = value;
    return true;
}

bool APairs::PairStart(const char** name, const char** value) {
    QM_TRACE();
    cursor_ = qpair_newest(pairs_);
    return PairNext(name, value);
}

bool APairs::PairNext(const char** name, const char** value) {
    QM_TRACE();
    if (!cursor_) return false;
    *name = cursor_->name;
    *value = cursor_->value;
    cursor_ = cursor_->older;
    return true;
}

bool APairs::operator==(const APairs& other) const {
    QM_TRACE();
    return qpair_equal(pairs_, other.pairs_) != 0;
}

AnsiString APairs::ToText(bool skip_empty) const {
    QM_TRACE();
    const qpair_entry* newest = qpair_newest(pairs_);
    AnsiString text;
    text.SetLength(static_cast<int>(WorstTextLength(newest)));
    char* end = WritePairs(newest, skip_empty, text.data());
    text.SetLength(static_cast<int>(end - text.data()));
    return text;
}

void APairs::FromText(AnsiString text) {
    QM_TRACE();
    Clear();
    const char* s = text.c_str();
    const size_t length = std::strlen(s);
    // Names and values are collected here; each fits, as neither is longer than the text.
    std::vector<char> scratch(2 * length + 2);
    ReadPairText(s, length, scratch.data(), &pairs_);
}

void util_log_stuff() {
    QM_TRACE();
    if (made_by_default + made_by_copy != destroyed) {
        emsg("apair_new=%d new2=%d tot=%d del=%d", made_by_default, made_by_copy,
             made_by_default + made_by_copy, destroyed);
    }
}
