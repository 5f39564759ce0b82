// The text form of a calendar event (see eventtext.h).
#include "calendar/model/eventtext.h"

#include "calendar/model/repeats.h"
#include "foundation/valuelist.h"
#include "foundation/wholechars.h"
#include "runtime/log.h"
#include "runtime/trace.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

// The fields stored whole into the text whatever its length; every other pair is free text.
constexpr const char* kWholeKeys[] = {
    "z_user",
    "p_change",
    "z_save_on_server_failed",
    "x_event_start",
    "x_repeat_type",
    "x_repeat_interval",
    "x_event_type",
    "x_alternative_day_mask",
    "x_alternative_day_time",
    "x_alternative_day_duration",
    "x_event_last_repeat_at",
    "x_repeat_day_type",
    "x_repeat_day_num",
    "x_repeat_on_month",
    "x_repeat_every_month",
    "x_duration",
    "x_repeat_exceptions",
    "x_repeat_exceptions_time",
    "x_repeat_exceptions_duration",
};

bool kept_whole(const char* name) {
    for (const char* key : kWholeKeys)
        if (std::strcmp(key, name) == 0) return true;
    return false;
}

bool starts_with(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The per-byte helpers of the text form are not traced (see QM_UNTRACED): they run for every
// byte of every value of every event a save writes or a load reads.

QM_UNTRACED inline int escaped_length(char c) {
    return c == '"' || c == '\\' || c == '\r' || c == '\n' ? 2 : 1;
}

QM_UNTRACED int EncodedLength(const char* value, int length) {
    int encoded = 0;
    for (int i = 0; i < length; ++i)
        encoded += escaped_length(value[i]);
    return encoded;
}

// Whether the quote at s[quote] closes a value whose bytes begin at `from`: a backslash takes
// the byte after it as a byte of the value, so the quote is escaped when an odd number of
// backslashes runs right before it (the byte before such a run is never a backslash, and the
// scan from `from` reaches the run's first backslash as the start of an item).
QM_UNTRACED inline bool closes_value(const char* s, std::size_t from, std::size_t quote) {
    std::size_t backslashes = 0;
    while (quote - backslashes > from && s[quote - backslashes - 1] == '\\')
        ++backslashes;
    return backslashes % 2 == 0;
}

// Whether the text is whole pairs: see CalendarEventTextIsWhole. Names and values are
// searched with memchr instead of byte by byte (every line of the calendar file is checked
// at each load).
QM_UNTRACED bool WholePairs(const char* s, std::size_t length) {
    std::size_t at = 0;
    for (;;) {
        while (at < length && s[at] == ' ')
            ++at;
        if (at >= length) return true;
        const std::size_t name = at;
        const void* equals = std::memchr(s + at, '=', length - at);
        if (!equals) return false;
        at = static_cast<std::size_t>(static_cast<const char*>(equals) - s);
        if (at == name || at + 1 >= length || s[at + 1] != '"') return false;
        at += 2;
        const std::size_t value = at;
        for (;;) {
            const void* quote = std::memchr(s + at, '"', length - at);
            if (!quote) return false;
            at = static_cast<std::size_t>(static_cast<const char*>(quote) - s);
            if (closes_value(s, value, at)) break;
            ++at;
        }
        ++at;
    }
}

// The leading decimal number of the bytes from `at` to `end`: blanks skipped, an optional
// sign, digits up to the first other byte (those past eleven digits ignored); no digits give 0.
QM_UNTRACED long leading_number(const char* at, const char* end) {
    while (at < end && *at == ' ')
        ++at;
    bool negative = false;
    if (at < end && (*at == '+' || *at == '-')) negative = *at++ == '-';
    long value = 0;
    for (; at < end && *at >= '0' && *at <= '9'; ++at)
        if (value < 100000000000L) value = value * 10 + (*at - '0');
    return negative ? -value : value;
}

// The leading number of every non-empty piece between commas of the bytes, written to `out`
// (room for one more than the commas); gives how many.
QM_UNTRACED std::size_t read_numbers(const char* at, const char* end, long* out) {
    std::size_t count = 0;
    while (at <= end) {
        const char* comma = at;
        while (comma < end && *comma != ',')
            ++comma;
        if (comma > at) out[count++] = leading_number(at, comma);
        at = comma + 1;
    }
    return count;
}

// Room for the numbers of the text: one more than its commas.
QM_UNTRACED std::size_t number_room(const char* at, const char* end) {
    std::size_t room = 1;
    for (; at < end; ++at)
        room += *at == ',';
    return room;
}

// Each number in decimal as "%ld" writes it, followed by a comma; gives the bytes written
// (at most 21 a number).
QM_UNTRACED std::size_t write_numbers(const long* values, std::size_t count, char* out) {
    char* at = out;
    for (std::size_t i = 0; i < count; ++i) {
        const long value = values[i];
        unsigned long magnitude = value < 0 ? 0UL - static_cast<unsigned long>(value)
                                            : static_cast<unsigned long>(value);
        char digits[20];
        int used = 0;
        do {
            digits[used++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (value < 0) *at++ = '-';
        while (used > 0)
            *at++ = digits[--used];
        *at++ = ',';
    }
    return static_cast<std::size_t>(at - out);
}

template <class T> AnsiString encode_list(const T* values, int count) {
    bool any = false;
    for (int i = 0; i < count && !any; ++i)
        any = values[i] != 0;
    if (!any) return "";
    std::vector<long> numbers(values, values + count);
    std::string text(numbers.size() * 21, '\0');
    text.resize(write_numbers(numbers.data(), numbers.size(), text.data()));
    return AnsiString(std::move(text));
}

template <class T> AnsiString encode_alist(const AList<T>& values) {
    std::vector<long> copy(static_cast<std::size_t>(values.Count()));
    for (int i = 0; i < values.Count(); ++i)
        copy[static_cast<std::size_t>(i)] = values.Item(i);
    return encode_list(copy.data(), static_cast<int>(copy.size()));
}

// Calls use(numbers, count) with the numbers of the bytes (read_numbers); those of a short
// list are read on the stack, without a block of their own (a load reads the lists of every
// event).
template <class Use> void with_numbers(const char* text, size_t length, Use&& use) {
    const char* end = text + length;
    long few[16];
    std::vector<long> many;
    long* read = few;
    const std::size_t room = number_room(text, end);
    if (room > std::size(few)) {
        many.resize(room);
        read = many.data();
    }
    use(static_cast<const long*>(read), read_numbers(text, end, read));
}

// The list takes exactly the room of the numbers read (its growth would take twice that and
// ten more): a load keeps the lists of every event as it read them.
template <class T> void parse_alist(AList<T>& values, const char* text, size_t length) {
    with_numbers(text, length, [&values](const long* read, std::size_t count) {
        values.Reserve(static_cast<int>(count));
        values.SetCount(static_cast<int>(count));
        for (int i = 0; i < values.Count(); ++i)
            values.Item(i) = static_cast<T>(read[i]);
    });
}

template <class T> void pad(AList<T>& list, int count) {
    const int old = list.Count();
    if (old >= count) return;
    list.Reserve(count);
    list.SetCount(count);
    for (int i = old; i < count; ++i)
        list.Item(i) = 0;
}

// One pair as it will be written.
struct Written {
    AnsiString name;
    AnsiString value;
    int encoded = 0;
    int length() const { return encoded == 0 ? 0 : name.Length() + encoded + 4; }
};

int encoded_length(const AnsiString& value) {
    return EncodedLength(value.c_str(), value.Length());
}

// The value cut so that its encoded form takes at most `room` bytes, ending on a whole
// character and never inside an escape.
AnsiString cut_value(const AnsiString& value, int room) {
    int used = 0;
    int bytes = 0;
    while (bytes < value.Length() && used + escaped_length(value.c_str()[bytes]) <= room)
        used += escaped_length(value.c_str()[bytes++]);
    return AnsiString(value.c_str(), WholeCharactersLength(value.c_str(), bytes));
}

// Shortens the longest free-text values until the pairs fit in the limit. The typed fields
// and the owner are never touched.
void fit_to_limit(std::vector<Written>& pairs) {
    int total = 0;
    for (const Written& pair : pairs)
        total += pair.length();
    while (total > kEventTextLimit) {
        Written* longest = nullptr;
        for (Written& pair : pairs)
            if (pair.encoded > 0 && !kept_whole(pair.name.c_str()) &&
                (!longest || pair.encoded > longest->encoded))
                longest = &pair;
        if (!longest) {
            emsg("Event text of %d characters kept whole: its typed fields alone pass %d", total,
                 kEventTextLimit);
            return;
        }
        const int before = longest->value.Length();
        const int room = longest->encoded - (total - kEventTextLimit);
        total -= longest->length();
        longest->value = room > 0 ? cut_value(longest->value, room) : AnsiString();
        longest->encoded = encoded_length(longest->value);
        total += longest->length();
        imsg("Event text too long: value of %s shortened from %d to %d bytes",
             longest->name.c_str(), before, longest->value.Length());
    }
}

} // namespace

AnsiString CalendarValueEncode(const AnsiString& value) {
    const std::size_t length = static_cast<std::size_t>(value.Length());
    std::string out(2 * length, '\0');
    out.resize(LibSpaceEncodeInto(value.c_str(), length, out.data()));
    return AnsiString(std::move(out));
}

void AddOneVar(AnsiString& text, const AnsiString& name, const AnsiString& value) {
    text += " ";
    text += name;
    text += "=\"";
    text += CalendarValueEncode(value);
    text += "\"";
}

AnsiString IntToPairValue(int value) {
    return value == 0 ? AnsiString() : AnsiString(value);
}

AnsiString BoolToPairValue(bool value) {
    return value ? "1" : "";
}

AnsiString EncodeIntArray(const int32_t* values, int count) {
    return encode_list(values, count);
}
AnsiString EncodeDynamicArray(const AList<long>& values) {
    return encode_alist(values);
}
AnsiString EncodeDynamicArray(const AList<int>& values) {
    return encode_alist(values);
}

void ParseIntArray(int32_t* values, int count, const AnsiString& text) {
    std::fill(values, values + count, 0);
    with_numbers(text.c_str(), static_cast<size_t>(text.Length()),
                 [&](const long* read, std::size_t read_count) {
                     for (int i = 0; i < count && i < static_cast<int>(read_count); ++i)
                         values[i] = static_cast<int32_t>(read[i]);
                 });
}

void ParseDynamicArray(AList<long>& values, const AnsiString& text) {
    parse_alist(values, text.c_str(), static_cast<size_t>(text.Length()));
}
void ParseDynamicArray(AList<int>& values, const AnsiString& text) {
    parse_alist(values, text.c_str(), static_cast<size_t>(text.Length()));
}

void CalendarEventCheckExceptionsLength(CalendarEvent& event) {
    const int count =
        std::max({event.x_repeat_exceptions.Count(), event.x_repeat_exceptions_time.Count(),
                  event.x_repeat_exceptions_duration.Count()});
    pad(event.x_repeat_exceptions, count);
    pad(event.x_repeat_exceptions_time, count);
    pad(event.x_repeat_exceptions_duration, count);
}

void CalendarEventToPairs(CalendarEvent& e) {
    APairs& p = e.pairs;
    p.Set("z_user", e.id.user.c_str());
    p.Set("p_change", IntToPairValue(e.p_change).c_str());
    p.Set("z_save_on_server_failed", BoolToPairValue(e.z_save_on_server_failed).c_str());
    p.Set("x_name", e.x_name.c_str());
    p.Set("x_event_start", IntToPairValue(e.x_event_start).c_str());
    p.Set("x_repeat_type", IntToPairValue(e.x_repeat_type).c_str());
    p.Set("x_repeat_interval", IntToPairValue(e.x_repeat_interval).c_str());
    p.Set("x_event_type", IntToPairValue(e.x_event_type).c_str());
    p.Set("x_alternative_day_mask", EncodeIntArray(e.x_alternative_day_mask, 7).c_str());
    p.Set("x_alternative_day_time", EncodeIntArray(e.x_alternative_day_time, 7).c_str());
    p.Set("x_alternative_day_duration",
          EncodeIntArray(e.x_alternative_day_duration, 7).c_str());
    p.Set("x_event_last_repeat_at", IntToPairValue(e.x_event_last_repeat_at).c_str());
    p.Set("x_repeat_day_type", IntToPairValue(e.x_repeat_day_type).c_str());
    p.Set("x_repeat_day_num", IntToPairValue(e.x_repeat_day_num).c_str());
    p.Set("x_repeat_on_month", IntToPairValue(e.x_repeat_on_month).c_str());
    p.Set("x_repeat_every_month", IntToPairValue(e.x_repeat_every_month).c_str());
    p.Set("x_duration", IntToPairValue(e.x_duration).c_str());
    p.Set("x_repeat_exceptions", EncodeDynamicArray(e.x_repeat_exceptions).c_str());
    p.Set("x_repeat_exceptions_time", EncodeDynamicArray(e.x_repeat_exceptions_time).c_str());
    p.Set("x_repeat_exceptions_duration",
          EncodeDynamicArray(e.x_repeat_exceptions_duration).c_str());
}

AnsiString CalendarEventToText(CalendarEvent& event, bool internal) {
    CalendarEventToPairs(event);
    std::vector<Written> pairs;
    const char* name;
    const char* value;
    for (bool more = event.pairs.PairStart(&name, &value); more;
         more = event.pairs.PairNext(&name, &value)) {
        if (starts_with(name, "id") || !*value) continue;
        if (!internal && (starts_with(name, "z_") || starts_with(name, "i_"))) continue;
        Written pair{name, value};
        pair.encoded = encoded_length(pair.value);
        pairs.push_back(pair);
    }
    fit_to_limit(pairs);
    AnsiString text;
    for (const Written& pair : pairs)
        if (pair.encoded > 0) AddOneVar(text, pair.name, pair.value);
    return text;
}

bool CalendarEventParse(const AnsiString& text, CalendarEvent& event) {
    return CalendarEventParse(text.c_str(), event);
}

bool CalendarEventParse(const char* text, CalendarEvent& event) {
    CalendarEventClear(event);
    return CalendarEventParseIntoEmpty(text, event);
}

bool CalendarEventParseIntoEmpty(const char* text, CalendarEvent& event) {
    CalendarEventReadPairs(text, event.pairs);
    CalendarEventFromPairs(event);
    return true;
}

void CalendarEventReadPairs(const char* text, APairs& pairs) {
    // Read straight into the list: the list that reading into another list and moving that
    // one here gives, which walks in the order of the text, as the event's pairs did when they
    // were set one by one in that walk.
    pairs.FromTextReversed(text);
    bool server_pairs = false;
    pairs.ForEach([&](const char* name, const char*) {
        server_pairs = server_pairs || starts_with(name, "i_");
    });
    if (server_pairs) {
        // The server's "i_" pairs describe its copy only and are not kept; they are dropped
        // before the move, as the list read would have them.
        APairs read;
        read.FromText(AnsiString(text));
        std::vector<std::string> dropped;
        read.ForEach([&](const char* name, const char*) {
            if (starts_with(name, "i_")) dropped.emplace_back(name);
        });
        for (const std::string& gone : dropped)
            read.Set(gone.c_str(), nullptr);
        pairs = std::move(read);
    }
}

bool CalendarEventTextIsWhole(const AnsiString& text) {
    return WholePairs(text.c_str(), static_cast<std::size_t>(text.Length()));
}

bool CalendarEventTextIsWhole(const char* text, size_t length) {
    return WholePairs(text, length);
}

namespace {

// What CalendarEventFromPairs does with a pair of the name.
enum class Typed {
    Number,
    Id,
    Owner,
    Failed,
    Name,
    Exceptions,
    ExceptionTimes,
    ExceptionDurations,
    Week
};

struct TypedKey {
    const char* name;
    size_t length;
    Typed kind;
    int32_t CalendarEvent::*number;    // Number: the field
    int32_t (CalendarEvent::*week)[7]; // Week: the array
};

constexpr size_t key_length(const char* name) {
    size_t length = 0;
    while (name[length])
        ++length;
    return length;
}

constexpr TypedKey number_key(const char* name, int32_t CalendarEvent::*field) {
    return {name, key_length(name), Typed::Number, field, nullptr};
}
constexpr TypedKey week_key(const char* name, int32_t (CalendarEvent::*field)[7]) {
    return {name, key_length(name), Typed::Week, nullptr, field};
}
constexpr TypedKey other_key(const char* name, Typed kind) {
    return {name, key_length(name), kind, nullptr, nullptr};
}

// Every name CalendarEventFromPairs reads; no two are equal, so a name matches one at most.
const TypedKey kTypedKeys[] = {
    other_key("id", Typed::Id),
    other_key("z_user", Typed::Owner),
    other_key("z_save_on_server_failed", Typed::Failed),
    other_key("x_name", Typed::Name),
    other_key("x_repeat_exceptions", Typed::Exceptions),
    other_key("x_repeat_exceptions_time", Typed::ExceptionTimes),
    other_key("x_repeat_exceptions_duration", Typed::ExceptionDurations),
    number_key("p_change", &CalendarEvent::p_change),
    number_key("x_event_start", &CalendarEvent::x_event_start),
    number_key("x_repeat_type", &CalendarEvent::x_repeat_type),
    number_key("x_repeat_interval", &CalendarEvent::x_repeat_interval),
    number_key("x_event_last_repeat_at", &CalendarEvent::x_event_last_repeat_at),
    number_key("x_repeat_day_type", &CalendarEvent::x_repeat_day_type),
    number_key("x_repeat_day_num", &CalendarEvent::x_repeat_day_num),
    number_key("x_repeat_on_month", &CalendarEvent::x_repeat_on_month),
    number_key("x_repeat_every_month", &CalendarEvent::x_repeat_every_month),
    number_key("x_duration", &CalendarEvent::x_duration),
    number_key("x_event_type", &CalendarEvent::x_event_type),
    week_key("x_alternative_day_mask", &CalendarEvent::x_alternative_day_mask),
    week_key("x_alternative_day_time", &CalendarEvent::x_alternative_day_time),
    week_key("x_alternative_day_duration", &CalendarEvent::x_alternative_day_duration),
};

// The typed key of the name; null for a pair that is not a typed field. The lengths are
// compared first, so most names are told apart without comparing their bytes.
const TypedKey* typed_key(const char* name) {
    // Every typed name is "id" or begins "z_", "x_" or "p_".
    if (name[0] != 'i' && name[0] != 'z' && name[0] != 'x' && name[0] != 'p') return nullptr;
    const size_t length = std::strlen(name);
    for (const TypedKey& key : kTypedKeys)
        if (key.length == length && std::memcmp(key.name, name, length) == 0) return &key;
    return nullptr;
}

} // namespace

void CalendarEventFromPairs(CalendarEvent& e) {
    // The pairs are walked in place: only the typed fields change meanwhile.
    e.pairs.ForEach([&e](const char* name, const char* value) {
        const TypedKey* key = typed_key(name);
        if (!key) return;
        // Read only for the keys that hold one number (the lists may be a megabyte long).
        const auto number = [value] { return StrToIntDef(AnsiString(value), 0); };
        switch (key->kind) {
        case Typed::Number:
            e.*(key->number) = number();
            break;
        case Typed::Id:
            e.id.id = number();
            break;
        case Typed::Owner:
            e.id.user = value;
            break;
        case Typed::Failed:
            e.z_save_on_server_failed = number() != 0;
            break;
        case Typed::Name:
            e.x_name = value;
            break;
        case Typed::Exceptions:
            parse_alist(e.x_repeat_exceptions, value, std::strlen(value));
            CalendarEventCheckExceptionsLength(e);
            break;
        case Typed::ExceptionTimes:
            parse_alist(e.x_repeat_exceptions_time, value, std::strlen(value));
            CalendarEventCheckExceptionsLength(e);
            break;
        case Typed::ExceptionDurations:
            parse_alist(e.x_repeat_exceptions_duration, value, std::strlen(value));
            CalendarEventCheckExceptionsLength(e);
            break;
        case Typed::Week:
            ParseIntArray(e.*(key->week), 7, AnsiString(value));
            break;
        }
    });
}
