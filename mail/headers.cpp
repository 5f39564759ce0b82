// Message header parsing and the completion of index records (see headers.h).
#include "mail/headers.h"

#include "baselib/pool.h"
#include "baselib/text.h"
#include "calendar/model/dates.h"
#include "foundation/addresses.h"
#include "foundation/timebind.h"
#include "mail/parts.h"
#include "net/mailcodec.h"
#include "runtime/trace.h"
#include "shell/userdata.h"

#include <cstring>
#include <string>

namespace {

// Turns a message's text into an index record and, if wanted, a fully parsed message. MessageParse
// reads the header part line by line, joins continued lines and hands each finished header to
// MessageAddHeader, which decodes, trims and stores it. MessageIndexCheckValid then fills what is
// missing and derives the addresses and hashes. The record's strings lie in the caller's pool, so
// a record must not be used after its pool is freed. Line buffers have one byte more than the
// limit for the closing zero.
constexpr int kLineBuffer = kMessageLineLimit + 1;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// A copy of text in the pool; the text it replaces (if any) is counted as the pool's garbage.
void ReplaceText(pool* strings, const char** field, const char* text) {
    if (*field) pool_release_str(strings, *field);
    *field = pool_strdup(strings, text);
}

// The header being built while the header part is read: its name and its value so far, each
// bounded to the limit.
struct PendingHeader {
    bool active = false;
    std::string name;
    std::string value;
};

void AppendBounded(std::string& to, const char* text, size_t length) {
    // The inner minimum keeps the unsigned subtraction from wrapping. With a limit of 10 and 8
    // characters held, the room is 2 and the rest of the text is dropped.
    const size_t room = kMessageLineLimit - std::min<size_t>(to.size(), kMessageLineLimit);
    to.append(text, std::min(length, room));
}

} // namespace

// Copies one line without its end and returns the start of the next; CR, LF and CR LF each count
// as one end. A line too long for the buffer is cut but still skipped whole: from "abc\r\nd" a
// buffer of 3 gets "ab", and the result points to "d".
const char* next_line(char* buffer, int size, const char* text) {
    int kept = 0;
    while (*text && *text != '\r' && *text != '\n') {
        if (kept < size - 1) buffer[kept++] = *text;
        ++text;
    }
    if (size > 0) buffer[kept] = '\0';
    if (*text == '\r') {
        ++text;
        if (*text == '\n') ++text;
    } else if (*text == '\n') {
        ++text;
    }
    return text;
}

// Hashes an address without regard to the case of A to Z. For "ab", h is 97 and then 97 * 16 + 98
// = 1650, which is also the result. A null or empty address gives 0, and the last division keeps
// results below 100000000.
int32_t msg_user_hash(const char* address) {
    uint32_t h = 0;
    for (int i = 0; address && address[i] && i < kMessageLineLimit; ++i) {
        char c = address[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        // The bytes count as signed 8-bit values, as the stored hashes were made.
        h = (h << 4) + uint32_t(int32_t(static_cast<signed char>(c)));
        // The top four bits are folded into bits 4 to 7 and then cleared, so h stays below 2^28
        // and the next shift loses nothing.
        const uint32_t g = h & 0xF0000000u;
        if (g != 0) h ^= g >> 24;
        h ^= g;
    }
    return int32_t(h % 100000000u);
}

bool MessageIsSentInFolder(const MESSAGE_FOLDER* folder) {
    return folder && (folder->is_sent || folder->is_drafts || folder->is_outbox);
}

MessageFlags MessageDefaultFlags() {
    return MessageFlags{};
}

MessageFlags MessageReadFlags() {
    MessageFlags flags;
    flags.read = true;
    flags.seen = true;
    return flags;
}

// Stores one header under its number in the parsed message and, if it is one of the five the index
// keeps, in the record. When such a header occurs twice, the record holds the last one and the
// parsed message both.
void MessageAddHeader(pool* strings, ParsedMessage* parsed, MessageIndex* record, bool index_only,
                      const char* name, const char* value, int number) {
    char decoded[kLineBuffer];
    std::strncpy(decoded, value, kMessageLineLimit);
    // strncpy writes no closing zero when the value fills the limit.
    decoded[kMessageLineLimit] = '\0';
    mime_decode_header_words(decoded);
    // Decoding can bring line breaks into the value, and these would split its line in the index
    // file.
    for (char* p = decoded; *p; ++p) {
        if (*p == '\r' || *p == '\n') *p = ' ';
    }
    // Trimmed here, once, so that the index file holds the value exactly as the record does
    // and a value read back after a restart equals the one parsed from the stored text.
    char* start = decoded;
    while (IsBlank(*start))
        ++start;
    char* end = start + std::strlen(start);
    while (end > start && IsBlank(end[-1]))
        --end;
    *end = '\0';

    if (!index_only && parsed) {
        if (number >= int(parsed->header_names.size())) {
            parsed->header_names.resize(number + 1);
            parsed->header_values.resize(number + 1);
        }
        parsed->header_names[number] = name;
        parsed->header_values[number] = start;
    }
    if (text_casecmp(name, "Date") == 0) {
        int32_t date = date_parse_rfc822(start);
        const int32_t now = timelib_time(nullptr);
        // A date in the future becomes the current time, so a wrong sender clock cannot place a
        // message ahead of now.
        if (date >= now) date = now;
        record->date = date;
        if (!index_only && parsed) parsed->date = date;
    } else if (text_casecmp(name, "From") == 0) {
        ReplaceText(strings, &record->from, start);
    } else if (text_casecmp(name, "To") == 0) {
        ReplaceText(strings, &record->to, start);
    } else if (text_casecmp(name, "Subject") == 0) {
        ReplaceText(strings, &record->subject, start);
    } else if (text_casecmp(name, "Message-ID") == 0) {
        ReplaceText(strings, &record->message_id, start);
    }
}

void MessageParse(const MESSAGE_FOLDER* folder, pool* strings, const AnsiString& text,
                  ParsedMessage* parsed, MessageIndex* record, bool index_only,
                  bool with_part_data) {
    QM_TRACE();
    *record = MessageIndex{};
    record->data_length = text.Length();
    record->in_sent = MessageIsSentInFolder(folder);
    if (!index_only && parsed) *parsed = ParsedMessage{};

    // A zero byte inside the text ends the header part as the end of the text would.
    const char* rest = text.c_str();
    char line[kLineBuffer];
    PendingHeader header;
    int number = 0;
    // A header is handed on only when the next one begins or the header part ends, since continued
    // lines may still follow it.
    auto hand_on = [&]() {
        if (!header.active) return;
        MessageAddHeader(strings, parsed, record, index_only, header.name.c_str(),
                         header.value.c_str(), number++);
        header.active = false;
    };
    while (*rest) {
        rest = next_line(line, kLineBuffer, rest);
        if (line[0] == '\0') break; // the empty line that ends the header part
        // The continued line keeps its leading blank, so "Subject: a" followed by " b" gives the
        // value "a b".
        if (IsBlank(line[0]) && header.active) {
            AppendBounded(header.value, line, std::strlen(line));
            continue;
        }
        const char* colon = std::strchr(line, ':');
        // A line without a colon is passed over and leaves the pending header open.
        if (!colon) continue;
        hand_on();
        header.active = true;
        header.name.assign(line, std::min<size_t>(colon - line, kMessageLineLimit));
        const char* value = colon + 1;
        while (IsBlank(*value))
            ++value;
        header.value.clear();
        AppendBounded(header.value, value, std::strlen(value));
    }
    hand_on();
    if (!index_only && parsed) {
        parsed->source = text.c_str();
        MessageParseParts(parsed, with_part_data);
        // The pointer was lent for the parsing of the parts only; the text belongs to the caller
        // and may go before the parsed message does.
        parsed->source = nullptr;
    }
    MessageIndexCheckValid(strings, record);
}

// Expects in_sent to be set already, because it decides which side of the message to_from shows.
void MessageIndexCheckValid(pool* strings, MessageIndex* record) {
    if (!record->from) record->from = pool_strdup(strings, "No From header");
    if (!record->to) record->to = pool_strdup(strings, "No To header");
    if (!record->subject) record->subject = pool_strdup(strings, "No Subject header");
    if (!record->message_id) record->message_id = pool_strdup(strings, "");
    if (record->date == 0) record->date = timelib_time(nullptr);

    if (!record->to_from) {
        // In sent, drafts and outbox folders the recipients are shown, elsewhere the sender. If no
        // names can be extracted, the whole header value is used.
        const char* taken = record->in_sent ? record->to : record->from;
        AnsiString names = LibListToString(LibExtractEmailNames(LibSplitEmailList(taken, false)));
        record->to_from = pool_strdup(strings, names.IsEmpty() ? taken : names.c_str());
    }

    record->from_address = pool_strdup(strings, lib_extract_email(record->from));
    record->from_hash = msg_user_hash(record->from_address);

    char to[kLineBuffer];
    // The split takes a writable buffer, so it works on a copy and record->to stays whole.
    std::strncpy(to, record->to, kMessageLineLimit);
    to[kMessageLineLimit] = '\0';
    char* addresses[kMessageToAddressLimit];
    char* names[kMessageToAddressLimit];
    const int count = lib_split_email_list(to, addresses, names, kMessageToAddressLimit);
    // One entry more than there are addresses: two addresses give three entries, the last being
    // null with hash 0. Without addresses the arrays still exist and hold just that end mark.
    record->to_addresses = static_cast<const char**>(
        pool_alloc_aligned(strings, int(sizeof(char*)) * (count + 1), alignof(char*)));
    record->to_hashes = static_cast<int32_t*>(
        pool_alloc_aligned(strings, int(sizeof(int32_t)) * (count + 1), alignof(int32_t)));
    for (int i = 0; i < count; ++i) {
        record->to_addresses[i] = pool_strdup(strings, addresses[i]);
        record->to_hashes[i] = msg_user_hash(addresses[i]);
    }
    record->to_addresses[count] = nullptr;
    record->to_hashes[count] = 0;
}
