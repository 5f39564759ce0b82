// Messages by id, memory-only messages and the message cache (see cache.h).
#include "mail/cache.h"

#include "baselib/pool.h"
#include "baselib/text.h"
#include "foundation/timebind.h"
#include "mail/folderfile.h"
#include "mail/folders.h"
#include "mail/headers.h"
#include "runtime/log.h"
#include "runtime/trace.h"
#include "shell/userdata.h"

#include <cstring>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kVirtualPoolFirstBlock = 1000;

// The pool backs the texts of the index record, so it has to live as long as the message does and
// is freed with it.
struct VirtualMessage {
    pool* strings = nullptr;
    AnsiString text;
    MessageIndex index;
    ParsedMessage parsed;
    int id = 0;
    ~VirtualMessage() { pool_free(strings, __FILE__, __LINE__); }
};

// Each memory-only message on the heap, so that its records keep their addresses while the
// list changes.
std::vector<std::unique_ptr<VirtualMessage>> virtuals;
// Starts one below the first id because VirtualMessageAdd counts up before using it. Dropping
// messages does not set it back, so an old id does not come to mean another message.
int32_t last_virtual_id = kFirstVirtualMessageId - 1;
bool (*virtual_in_use)(int id) = nullptr;

// The cache: records by id, and the order of use (most recent first) for the bound.
struct CacheEntry {
    ParsedMessage* record;
    std::list<int>::iterator use;
};
std::unordered_map<int, CacheEntry> cache;
std::list<int> cache_use;
int32_t part_data_clock = 0;

VirtualMessage* FindVirtual(int id) {
    for (auto& v : virtuals) {
        if (v->id == id) return v.get();
    }
    return nullptr;
}

// Takes a valid entry, not end(). The map entry goes last, since the list node and the record are
// both reached through it.
void Unlink(std::unordered_map<int, CacheEntry>::iterator it) {
    cache_use.erase(it->second.use);
    MessageFree(it->second.record);
    cache.erase(it);
}

} // namespace

MessageIndex* MessageIndexGet(int id) {
    if (VirtualMessage* v = FindVirtual(id)) return &v->index;
    return MessageFolderRecordGet(id);
}

int VirtualMessageAdd(const AnsiString& text) {
    QM_TRACE();
    auto message = std::make_unique<VirtualMessage>();
    message->id = ++last_virtual_id;
    message->text = text;
    message->strings = pool_new(kVirtualPoolFirstBlock, __FILE__, __LINE__);
    // Part data are decoded right away: there is no folder to read them from later, and MessageGet
    // would only hand back this same record.
    MessageParse(nullptr, message->strings, message->text, &message->parsed, &message->index, false,
                 true);
    // Ids and the virtual mark are set after the parse, which is given these records to fill.
    message->index.id = message->id;
    message->index.is_virtual = true;
    message->parsed.id = message->id;
    // The id is copied out because message is null once it has been moved into the list.
    const int id = message->id;
    virtuals.push_back(std::move(message));
    return id;
}

void VirtualMessageDropUnshown() {
    for (size_t i = 0; i < virtuals.size(); ++i) {
        if (virtual_in_use && virtual_in_use(virtuals[i]->id)) continue;
        // The last message takes the place of the dropped one, whose records are freed by the
        // assignment, so the order of the list can change. If the dropped one is itself the last,
        // pop_back frees it.
        virtuals[i] = std::move(virtuals.back());
        virtuals.pop_back();
        return;
    }
}

void SetVirtualMessageInUse(bool (*in_use)(int id)) {
    virtual_in_use = in_use;
}

int VirtualMessageCount() {
    return int(virtuals.size());
}

void VirtualMessagesFree() {
    virtuals.clear();
}

ParsedMessage* MessageRead(int id, AnsiString* text_out, bool with_part_data) {
    QM_TRACE();
    // Has to come before the id is split, since these ids would give folder number 501 and be
    // reported as out of range.
    if (VirtualMessage* v = FindVirtual(id)) {
        if (text_out) *text_out = v->text;
        return &v->parsed;
    }
    if (id < 0) return nullptr;
    // An id is folder number times step plus position plus one. With a step of 4194304, id 4194311
    // is folder 1, position 6; an exact multiple of the step gives position -1 and is refused
    // below.
    const int number = id / kMessageIdFolderStep;
    const int position = id % kMessageIdFolderStep - 1;
    MESSAGE_FOLDER* folder = MessageFolderGetByFolderNum(number);
    if (!folder) {
        user_emsg("Folder index out of range %d of %d", number, MessageFolders().Count());
        return nullptr;
    }
    if (position < 0 || position >= folder->messages.Count()) {
        user_emsg("Message index out of range %d of %d", position, folder->messages.Count());
        return nullptr;
    }
    const MessageIndex stored = folder->messages.Item(position);
    std::string text;
    AnsiString report;
    if (!FolderReadMessageData(*folder, stored, &text, &report)) {
        user_emsg("%s", report.c_str());
        return nullptr;
    }
    const AnsiString message(text.data(), int(text.size()));
    pool* strings = pool_new(kVirtualPoolFirstBlock, __FILE__, __LINE__);
    auto* record = new ParsedMessage;
    record->id = id;
    MessageIndex scratch;
    // The parse fills a scratch index record whose texts lie in the temporary pool; it serves only
    // for the comparison with the stored one.
    MessageParse(folder, strings, message, record, &scratch, false, with_part_data);
    // The stored text must be the message its record describes.
    const struct {
        const char* from_text;
        const char* stored;
    } fields[] = {
        {scratch.from, stored.from}, {scratch.to, stored.to}, {scratch.subject, stored.subject}};
    for (const auto& f : fields) {
        // A missing field counts as empty, so null on one side and "" on the other agree.
        const char* a = f.from_text ? f.from_text : "";
        const char* b = f.stored ? f.stored : "";
        if (std::strcmp(a, b) != 0) {
            // The report comes before the pool is freed because a may point into it.
            user_emsg("Message disk data did not match index data. (%s!=%s)", a, b);
            pool_free(strings, __FILE__, __LINE__);
            MessageFree(record);
            return nullptr;
        }
    }
    pool_free(strings, __FILE__, __LINE__);
    if (text_out) *text_out = message;
    // The date is taken from the index record, so the parsed message carries the same date as its
    // index entry.
    record->date = stored.date;
    record->id = id;
    return record;
}

bool MessageReadStoredText(int id, std::string* text) {
    if (id < 0 || FindVirtual(id)) return false;
    MESSAGE_FOLDER* folder = MessageFolderGetByFolderNum(id / kMessageIdFolderStep);
    const int position = id % kMessageIdFolderStep - 1;
    if (!folder || position < 0 || position >= folder->messages.Count()) return false;
    AnsiString report;
    return FolderReadMessageData(*folder, folder->messages.Item(position), text, &report);
}

bool MessageGetSource(int id, AnsiString* text) {
    if (id < 0) return false;
    ParsedMessage* record = MessageRead(id, text, false);
    if (!record) return false;
    // A stored message's record was made for this call and is released here; a memory-only one
    // still belongs to its list.
    if (!FindVirtual(id)) MessageFree(record);
    return true;
}

ParsedMessage* MessageGet(int id, bool with_part_data) {
    if (id < 0) return nullptr;
    // A hit is returned as it is, even without part data when with_part_data is set. Callers that
    // need the data go through MessageCheckGotPartData.
    if (ParsedMessage* hit = msg_cache_get(id)) return hit;
    ParsedMessage* record = MessageRead(id, nullptr, with_part_data);
    if (!record) return nullptr;
    // Kept out of the cache, which would delete a record that the VirtualMessage owns.
    if (FindVirtual(id)) return record;
    record->id = id;
    MessageCacheAdd(record);
    return record;
}

ParsedMessage* MessageCheckGotPartData(ParsedMessage* record) {
    if (!record || record->has_part_data) return record;
    // Stays true for a message without parts, which is then simply marked as complete.
    bool all = true;
    for (const MessagePart& part : record->parts) {
        if (!part.has_data) all = false;
    }
    if (all) {
        record->has_part_data = true;
        return record;
    }
    // The id is copied first because removing the record from the cache deletes it. The caller's
    // old pointer is dead from here on and only the returned one may be used.
    const int id = record->id;
    msg_cache_remove(record);
    return MessageGet(id, true);
}

void MessageFreePartData(ParsedMessage* record) {
    if (!record || !record->has_part_data) return;
    for (MessagePart& part : record->parts) {
        part.data.clear();
        // clear() alone would keep the memory reserved.
        part.data.shrink_to_fit();
        part.has_data = false;
    }
    record->has_part_data = false;
}

void MessageCacheFreeParts() {
    const int32_t now = timelib_time(nullptr);
    // A second call within the same second does nothing, so messages opened together keep their
    // data side by side.
    if (now == part_data_clock) return;
    part_data_clock = now;
    for (auto& [id, entry] : cache) {
        if (entry.record->has_part_data) MessageFreePartData(entry.record);
    }
}

void MessageCacheAdd(ParsedMessage* record) {
    auto old = cache.find(record->id);
    if (old != cache.end()) {
        // Adding the cached record again must stop here, or Unlink would delete the very record
        // being added.
        if (old->second.record == record) return;
        Unlink(old);
    }
    // Makes room before inserting, so the count stays within the limit and the new record cannot
    // be the one dropped.
    while (int(cache.size()) >= kMessageCacheLimit) {
        Unlink(cache.find(cache_use.back()));
    }
    // The node goes in first, because the entry stores the iterator to it.
    cache_use.push_front(record->id);
    cache.emplace(record->id, CacheEntry{record, cache_use.begin()});
}

ParsedMessage* msg_cache_get(int id) {
    auto it = cache.find(id);
    if (it == cache.end()) return nullptr;
    // splice moves the node to the front without invalidating the iterator kept in the entry.
    cache_use.splice(cache_use.begin(), cache_use, it->second.use);
    return it->second.record;
}

void msg_cache_remove(ParsedMessage* record) {
    if (!record) return;
    auto it = cache.find(record->id);
    // The address has to match as well as the id: a separate copy from MessageRead has the same id
    // but does not belong to the cache.
    if (it == cache.end() || it->second.record != record) return;
    Unlink(it);
}

void msg_cache_free() {
    for (auto& [id, entry] : cache)
        MessageFree(entry.record);
    cache.clear();
    cache_use.clear();
}

int msg_cache_count() {
    return int(cache.size());
}

void MessageFree(ParsedMessage* record) {
    delete record;
}

AnsiString MessageHeader(const ParsedMessage* record, const char* name) {
    if (!record) return AnsiString();
    // Names and values are parallel lists, so a match at i in one gives the value at i in the
    // other.
    for (size_t i = 0; i < record->header_names.size(); ++i) {
        if (text_casecmp(record->header_names[i].c_str(), name) == 0)
            return record->header_values[i];
    }
    return AnsiString();
}
