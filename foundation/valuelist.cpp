// Value list text and space escaping: the encoder, the in-place decoder, the cursor readers
// and the list forms built on them. See valuelist.h for the format.
#include "foundation/valuelist.h"

#include "platform/vcl/stdctrls.h"
#include "runtime/trace.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The escape letter of a byte that the value list escapes, or 0 for a byte kept as it is.
// A per-character helper: declared inline and not traced, it is a statement of its caller.
inline char EscapeLetter(char c) {
    // The switch in tpl_unencode is the reverse of this table. A letter changed or added here has
    // to change there too, or the decoder drops the pair.
    switch (c) {
    case '\n':
        return 'n';
    case '\r':
        return 'r';
    case '\\':
        return '\\';
    case ':':
        return 'c';
    case '|':
        return 'b';
    default:
        return 0;
    }
}

// A work buffer that lives on the stack for short values and on the heap for long ones.
class WorkBuffer {
  public:
    // The initializer of data_ has already pointed it at small_ when this body runs, so only sizes
    // above 1000 redirect it to the heap. Because data_ points into the object itself, a
    // WorkBuffer must not be copied.
    explicit WorkBuffer(size_t size) {
        if (size > sizeof(small_)) {
            large_.resize(size);
            data_ = large_.data();
        }
    }
    char* data() { return data_; }

  private:
    char small_[1000];
    std::vector<char> large_;
    char* data_ = small_;
};

} // namespace

void tpl_encode(const char* source, char* dest, int budget) {
    QM_TRACE();
    // Without room for even the zero byte nothing is written. A null source, by contrast, gives
    // the empty text.
    if (!dest || budget < 1) return;
    int left = budget;
    if (source) {
        // Needing more than 3 means that even an escape pair leaves 2 bytes, enough for the
        // closing zero. With a budget of 7, "a:::" takes it to 6, 4 and 2, and the last colon is
        // left out.
        while (*source && left > 3) {
            char c = *source++;
            char letter = EscapeLetter(c);
            if (letter) {
                *dest++ = '\\';
                *dest++ = letter;
                left -= 2;
            } else {
                *dest++ = c;
                left -= 1;
            }
        }
    }
    *dest = 0;
}

// Each step reads at least as many bytes as it writes, so out never overtakes in and the text can
// be decoded over itself.
int tpl_unencode(char* text) {
    QM_TRACE();
    if (!text) return 0;
    const char* in = text;
    char* out = text;
    while (*in) {
        if (*in != '\\') {
            *out++ = *in++;
            continue;
        }
        // The byte at in is not zero, so in[1] is at worst the terminating zero.
        char next = in[1];
        if (!next) break; // a lone backslash at the end is dropped
        switch (next) {
        case 'n':
            *out++ = '\n';
            break;
        case 'r':
            *out++ = '\r';
            break;
        case '\\':
            *out++ = '\\';
            break;
        case 'b':
            *out++ = '|';
            break;
        case 'c':
            *out++ = ':';
            break;
        default:
            break; // no escape: both bytes vanish
        }
        in += 2;
    }
    *out = 0;
    return int(out - text);
}

char* next_value_from(char** cursor, bool terminated_only) {
    QM_TRACE();
    if (!cursor || !*cursor) return nullptr;
    char* start = *cursor;
    // The colon is searched before decoding. An encoded value holds its own colons as "\c", so the
    // first raw colon is the end of the value; decoding first would create false ends.
    char* colon = std::strchr(start, ':');
    if (colon) {
        *colon = 0;
        *cursor = colon + 1;
    } else {
        *cursor = start + std::strlen(start);
        // The cursor already stands at the end of the text here, so a caller that still wants the
        // unterminated tail must have saved its old position.
        if (terminated_only) return nullptr;
    }
    // The zero put over the colon keeps the decoder inside this value. The decoded text may be
    // shorter than the room it came from, but the cursor was set from the colon and is not
    // affected.
    tpl_unencode(start);
    return start;
}

int next_int_value_from(char** cursor) {
    QM_TRACE();
    char* value = next_value_from(cursor, false);
    if (!value) return 0;
    // strtol stops at the limits of long, and the two checks below narrow that to int:
    // "3000000000" gives 2147483647.
    long n = std::strtol(value, nullptr, 10);
    if (n > INT_MAX) return INT_MAX;
    if (n < INT_MIN) return INT_MIN;
    return int(n);
}

AnsiString EncodeValue(AnsiString value) {
    QM_TRACE();
    const char* text = value.c_str();
    size_t length = std::strlen(text);
    // 2 x L + 2 always holds the whole escaped value and its zero byte.
    int budget = int(2 * length + 2);
    // Up to 495 bytes the budget is at most 992, which fits the stack buffer. The longer form asks
    // for 3 bytes more than the budget.
    WorkBuffer work(length <= 495 ? 1000 : 2 * length + 5);
    // The encoder stops at 3 bytes left, and the budget just avoids that: with every byte escaped,
    // 4 are left before the last one. The colon is added afterwards and needs no room here.
    tpl_encode(text, work.data(), budget);
    AnsiString result(work.data());
    result += ":";
    return result;
}

AnsiString DecodeValue(AnsiString text) {
    QM_TRACE();
    const char* source = text.c_str();
    size_t length = std::strlen(source);
    WorkBuffer work(length <= 997 ? 1000 : length + 5);
    // The decoder writes into its text, so it works on a copy; the extra byte brings the
    // terminating zero along.
    std::memcpy(work.data(), source, length + 1);
    // As in next_value_from, the cut comes before decoding, since a decoded "\c" would look like
    // the end.
    char* colon = std::strchr(work.data(), ':');
    if (colon) *colon = 0;
    tpl_unencode(work.data());
    return AnsiString(work.data());
}

AnsiString SaveStringList(AList<AnsiString> list) {
    QM_TRACE();
    AnsiString result;
    for (int i = 0; i < list.Count(); i++) {
        const AnsiString& item = list.Item(i);
        // An empty item would be written as a lone colon and read back as an empty value. Leaving
        // it out means that positions may shift: "a", "", "b" is read back as two items.
        if (item.c_str()[0]) result += EncodeValue(item);
    }
    return result;
}

AList<AnsiString> ParseStringList(char* text) {
    QM_TRACE();
    AList<AnsiString> list;
    char* cursor = text;
    // Only a null ends the loop. An empty value is a pointer to a zero byte, so "::" gives two
    // items.
    while (char* value = next_value_from(&cursor, true))
        list.Add(AnsiString(value));
    return list;
}

void ComboToList(TCustomComboBox* combo, AList<AnsiString>* list) {
    QM_TRACE();
    list->SetCount(0);
    AnsiString current = combo->Text();
    // The edit text goes first because ListToCombo makes item 0 the edit text again.
    list->Add(current);
    TStrings* items = combo->Items();
    for (int i = 0; i < items->Count(); i++) {
        AnsiString entry = items->Strings(i);
        if (!(entry == current)) list->Add(entry);
    }
}

void ListToCombo(AList<AnsiString> list, TCustomComboBox* combo) {
    QM_TRACE();
    for (int i = 0; i < list.Count(); i++) {
        combo->Items()->Add(list.Item(i));
        if (i == 0) combo->SetText(list.Item(i));
    }
}

// No zero byte is written at the end; a caller that needs one adds it behind the returned length.
QM_UNTRACED std::size_t LibSpaceEncodeInto(const char* value, std::size_t length, char* out) {
    char* at = out;
    for (std::size_t i = 0; i < length; ++i) {
        const char c = value[i];
        switch (c) {
        case '"':
        case '\\':
            *at++ = '\\';
            *at++ = c;
            break;
        case '\r':
            *at++ = '\\';
            *at++ = 'r';
            break;
        case '\n':
            *at++ = '\\';
            *at++ = 'n';
            break;
        default:
            *at++ = c;
        }
    }
    return static_cast<std::size_t>(at - out);
}

AnsiString LibSpaceEncode(AnsiString text) {
    QM_TRACE();
    const char* source = text.c_str();
    size_t length = std::strlen(source);
    // At worst every byte doubles, and the rest leaves room for the zero byte.
    std::vector<char> buffer(2 * length + 8);
    char* out = buffer.data() + LibSpaceEncodeInto(source, length, buffer.data());
    *out = 0;
    return AnsiString(buffer.data());
}
