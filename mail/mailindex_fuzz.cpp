// Fuzz target of the index reader and the header parser. The input is read as an index text:
// nothing it holds may make a record's offsets point outside it, and every record read must
// come back unchanged when it is written out and read again (so a rewritten index never
// shifts or loses a value). The input is then parsed as a message: every stored text fits one
// index line and its limits.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "baselib/pool.h"
#include "mail/folderfile.h"
#include "mail/headers.h"
#include "mail/unseen.h"

namespace {

bool Same(const char* a, const char* b) {
    return std::strcmp(a ? a : "", b ? b : "") == 0;
}

bool FitsOneLine(const char* text) {
    return text && std::strlen(text) <= 999 && !std::strpbrk(text, "\r\n");
}

void CheckIndex(const char* text, size_t size) {
    MESSAGE_FOLDER folder;
    folder.number = 1;
    folder.strings = pool_new(10000, __FILE__, __LINE__);
    const MessageIndexScan scan = MessageFolderParseIndex(folder, text, int64_t(size));
    if (scan.whole_end < 0 || scan.whole_end > int64_t(size)) __builtin_trap();
    std::string again = std::string(kMessageIndexVersionLine) + "\r\n";
    for (int i = 0; i < folder.messages.Count(); ++i) {
        const MessageIndex& r = folder.messages.Item(i);
        if (r.index_offset < 0 || r.index_offset >= int64_t(size)) __builtin_trap();
        if (r.position != i || r.id != kMessageIdFolderStep + i + 1) __builtin_trap();
        again += MessageIndexEncode(r);
    }
    MESSAGE_FOLDER copy;
    copy.number = 1;
    copy.strings = pool_new(10000, __FILE__, __LINE__);
    const MessageIndexScan rescan =
        MessageFolderParseIndex(copy, again.data(), int64_t(again.size()));
    if (rescan.unfinished || rescan.needs_ending) __builtin_trap();
    if (copy.messages.Count() != folder.messages.Count()) __builtin_trap();
    for (int i = 0; i < folder.messages.Count(); ++i) {
        const MessageIndex& a = folder.messages.Item(i);
        const MessageIndex& b = copy.messages.Item(i);
        if (!Same(a.from, b.from) || !Same(a.to, b.to) || !Same(a.to_from, b.to_from) ||
            !Same(a.subject, b.subject) || !Same(a.message_id, b.message_id))
            __builtin_trap();
        if (a.date != b.date || a.received != b.received || a.data_offset != b.data_offset ||
            a.data_length != b.data_length || a.read != b.read || a.seen != b.seen ||
            a.answered != b.answered || a.deleted != b.deleted)
            __builtin_trap();
        if (a.reminder >= 0 && a.reminder != b.reminder) __builtin_trap();
        if (b.reminder_offset < 0) __builtin_trap(); // written records are always rewritable
    }
    MessageUnSeenClear();
    MessageReminderClear();
    pool_free(folder.strings, __FILE__, __LINE__);
    pool_free(copy.strings, __FILE__, __LINE__);
}

void CheckMessage(const char* text, size_t size) {
    pool* strings = pool_new(1000, __FILE__, __LINE__);
    ParsedMessage parsed;
    MessageIndex record;
    MessageParse(nullptr, strings, AnsiString(text, int(size)), &parsed, &record, false, false);
    if (!FitsOneLine(record.from) || !FitsOneLine(record.to) || !FitsOneLine(record.subject) ||
        !FitsOneLine(record.message_id) || !record.to_from || std::strpbrk(record.to_from, "\r\n"))
        __builtin_trap();
    int addresses = 0;
    while (record.to_addresses[addresses])
        ++addresses;
    if (addresses > 100) __builtin_trap();
    if (parsed.header_names.size() != parsed.header_values.size()) __builtin_trap();
    pool_free(strings, __FILE__, __LINE__);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 100000) return 0;
    const char* text = reinterpret_cast<const char*>(data);
    CheckIndex(text, size);
    CheckMessage(text, size);
    return 0;
}
