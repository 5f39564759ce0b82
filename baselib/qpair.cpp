// The hashed name/value table, its pair-item text and its file form.
#include "baselib/qpair.h"

#include "baselib/bounded.h"
#include "baselib/pairitem.h"
#include "baselib/text.h"
#include "platform/rtl/files.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// New entries go in at the head of their bucket, so the first match is the newest entry of that
// name. The bucket must come from the table's own hash and bucket count.
qpair_entry* find_in_bucket(const qpair* table, const char* name, unsigned bucket) {
    for (qpair_entry* e = table->buckets[bucket]; e; e = e->bucket_next)
        if (strcmp(e->name, name) == 0) return e;
    return nullptr;
}

// Takes an entry off both chains and counts its name and record as garbage; its value is
// counted by the callers that count it.
void unlink_entry(qpair* table, qpair_entry* e) {
    // A null newer link marks the newest entry, so the table's start must move instead of a
    // neighbour's link.
    if (e->newer)
        e->newer->older = e->older;
    else
        table->newest = e->older;
    if (e->older) e->older->newer = e->newer;
    // A null bucket_prev marks the head of the bucket. The bucket number is not stored in the
    // entry, so it is worked out again from the name, which must still be intact here.
    if (e->bucket_prev)
        e->bucket_prev->bucket_next = e->bucket_next;
    else
        table->buckets[table->hash(e->name, table->bucket_count)] = e->bucket_next;
    if (e->bucket_next) e->bucket_next->bucket_prev = e->bucket_prev;
    pool_release_str(table->store, e->name);
    pool_release(table->store, static_cast<int>(sizeof(qpair_entry)));
}

// Removes, without counting their values, the entries for which drop() is true.
template <typename Drop> void remove_where(qpair* table, Drop drop) {
    for (qpair_entry* e = table->newest; e;) {
        // The link is read before the entry may be unlinked, so the walk does not depend on what
        // removal does to the record. Compaction must wait until the walk is over, because it
        // would free the entries being walked.
        qpair_entry* older = e->older;
        if (drop(e)) unlink_entry(table, e);
        e = older;
    }
}

// The readers call this once per pair. The context is the handle and not the table, because
// storing a pair can create the table or replace it with a compacted copy.
void store_in_table(void* context, const char* name, const char* value) {
    qpair_set(static_cast<qpair**>(context), name, value, __FILE__, __LINE__);
}

} // namespace

unsigned qpair_hash(const char* name, int buckets) {
    uint32_t sum = 0;
    for (int i = 0; name[i]; ++i) {
        // The signed cast gives the same result whether plain char is signed or not: byte 0xE9
        // becomes -23, which is added as 4294967273.
        auto byte = static_cast<int32_t>(static_cast<signed char>(name[i]));
        sum += static_cast<uint32_t>(byte) << (8 * (i % 4));
    }
    return buckets > 0 ? sum % static_cast<uint32_t>(buckets) : 0;
}

qpair* qpair_create(int buckets, int pool_size, pool* store, const char* file, int line) {
    // At least one bucket is needed, since the hash is used as an index into this array.
    if (buckets < 1) buckets = 1;
    // owned stays null for a borrowed pool; qpair_free and qpair_compact go by that to leave such
    // a pool alone.
    pool* owned = store ? nullptr : pool_new(pool_size, file, line);
    if (!store) store = owned;
    auto* table = static_cast<qpair*>(
        pool_alloc_aligned(store, static_cast<int>(sizeof(qpair)), alignof(qpair)));
    table->buckets = static_cast<qpair_entry**>(pool_alloc_aligned(
        store, buckets * static_cast<int>(sizeof(qpair_entry*)), alignof(qpair_entry*)));
    // A null head is what ends a lookup in an empty bucket, so the heads must be cleared before
    // the first search.
    memset(table->buckets, 0, sizeof(qpair_entry*) * static_cast<size_t>(buckets));
    table->newest = nullptr;
    table->store = store;
    table->owned_pool = owned;
    table->bucket_count = buckets;
    table->hash = qpair_hash;
    return table;
}

qpair* qpair_new(int buckets, const char* file, int line) {
    return qpair_create(buckets, 10 * buckets, nullptr, file, line);
}

// The handle itself must not be null, though the table in it may be. Freeing an owned pool also
// ends the life of entries and texts that callers still hold from this table.
int qpair_free(qpair** handle, const char* file, int line) {
    if (*handle && (*handle)->owned_pool) pool_free((*handle)->owned_pool, file, line);
    *handle = nullptr;
    return 1;
}

qpair_entry* qpair_find(const qpair* table, const char* name) {
    if (!table || !name) return nullptr;
    return find_in_bucket(table, name, table->hash(name, table->bucket_count));
}

qpair_entry* qpair_find_walk(const qpair* table, const char* name) {
    if (!table || !name) return nullptr;
    // Both chains keep duplicates newest first, so this walk and the bucket search stop at the
    // same entry.
    for (qpair_entry* e = table->newest; e; e = e->older)
        if (strcmp(e->name, name) == 0) return e;
    return nullptr;
}

const char* qpair_get(const qpair* table, const char* name) {
    const char* value = qpair_get_null(table, name);
    return value ? value : lib_empty;
}

const char* qpair_get_null(const qpair* table, const char* name) {
    qpair_entry* e = qpair_find(table, name);
    return e ? e->value : nullptr;
}

long qpair_get_int(const qpair* table, const char* name) {
    // A missing name or null table gives the empty text, which atol reads as 0, so a stored "0"
    // looks the same as no entry.
    return atol(qpair_get(table, name));
}

qpair_entry* qpair_newest(const qpair* table) {
    return table ? table->newest : nullptr;
}

int qpair_equal(const qpair* a, const qpair* b) {
    for (qpair_entry* e = a->newest; e; e = e->older)
        if (strcmp(e->value, qpair_get(b, e->name)) != 0) return 0;
    // The second pass finds names that exist only in b. With duplicates, the older entries are
    // compared too, against the one value qpair_get finds in the other table.
    for (qpair_entry* e = b->newest; e; e = e->older)
        if (strcmp(e->value, qpair_get(a, e->name)) != 0) return 0;
    return 1;
}

int qpair_put(qpair** handle, const char* name, const char* value, int add, const char* file,
              int line) {
    if (!*handle) *handle = qpair_new(100, file, line);
    qpair* table = *handle;
    // One bucket number serves both the search and the insertion. It stays valid because the path
    // that may compact returns before anything is inserted.
    unsigned bucket = table->hash(name, table->bucket_count);
    if (!add) {
        if (qpair_entry* e = find_in_bucket(table, name, bucket)) {
            // Leaving here keeps repeated writes of the same value from using up pool space or
            // causing a compaction.
            if (value && strcmp(e->value, value) == 0) return 1;
            // This only counts bytes; the old text stays readable, so value may even point into it
            // while it is being copied. Replacing "2" adds 2 bytes of garbage.
            pool_release_str(table->store, e->value);
            if (value)
                e->value = pool_strdup(table->store, value);
            else
                unlink_entry(table, e);
            // This may free the table and put another in the handle, so table and e must not be
            // used afterwards. Callers too must read the handle again and drop entries and values
            // they fetched earlier.
            qpair_compact(handle);
            return 1;
        }
    }
    if (!value) return 1;
    auto* e = static_cast<qpair_entry*>(pool_alloc_aligned(
        table->store, static_cast<int>(sizeof(qpair_entry)), alignof(qpair_entry)));
    // Name and value are both copied into the pool, so the caller may reuse its buffers after the
    // call.
    e->name = pool_strdup(table->store, name);
    e->value = pool_strdup(table->store, value);
    e->bucket_prev = nullptr;
    // Going in at the head of the bucket makes a newer duplicate hide the older one. The old head
    // must be linked back to e, or unlink_entry would later take it for the head.
    e->bucket_next = table->buckets[bucket];
    if (e->bucket_next) e->bucket_next->bucket_prev = e;
    table->buckets[bucket] = e;
    e->newer = nullptr;
    e->older = table->newest;
    if (e->older) e->older->newer = e;
    table->newest = e;
    return 1;
}

int qpair_set(qpair** handle, const char* name, const char* value, const char* file, int line) {
    return qpair_put(handle, name, value, 0, file, line);
}

int qpair_set_int(qpair** handle, const char* name, int value, const char* file, int line) {
    // The longest int, -2147483648, needs 11 characters and a terminator, so 16 bytes are enough.
    char text[16];
    safe_snprintf(text, sizeof text, "%d", value);
    return qpair_set(handle, name, text, file, line);
}

int qpair_add(qpair** handle, const char* name, const char* value, const char* file, int line) {
    return qpair_put(handle, name, value, 1, file, line);
}

int qpair_delete(qpair** handle, const char* name, const char* value, const char* file, int line) {
    if (value) {
        // With an empty handle and a value given, the lookup finds nothing and no table is
        // created. Where a name has duplicates, only the newest is compared and removed, so the
        // next older one becomes visible.
        const char* old = qpair_get_null(*handle, name);
        if (!old || strcmp(old, value) != 0) return 1;
    }
    return qpair_set(handle, name, nullptr, file, line);
}

void qpair_keep_prefixes(qpair** handle, const char* first, const char* second) {
    if (!handle || !*handle) return;
    const char* one = first ? first : "";
    // Every name begins with the empty text, so an empty second prefix has to be switched off or
    // it would keep all entries. A null or empty first does exactly that.
    bool two = second && *second;
    remove_where(*handle, [&](const qpair_entry* e) {
        return !starts_with(e->name, one) && !(two && starts_with(e->name, second));
    });
    qpair_compact(handle);
}

int qpair_drop_empty(qpair** handle) {
    if (!handle || !*handle) return 0;
    remove_where(*handle, [](const qpair_entry* e) { return !*e->value; });
    return qpair_compact(handle);
}

int qpair_compact(qpair** handle) {
    qpair* table = handle ? *handle : nullptr;
    if (!table || !table->owned_pool) return 0;
    int garbage = pool_garbage(table->owned_pool);
    // With 800 bytes used the limit is 600: garbage of 600 keeps the table, 601 copies it. The
    // 100-byte floor spares tables with little to gain.
    if (garbage <= 100 || pool_used(table->owned_pool) * 3 / 4 >= garbage) return 0;
    // The copy reads the old table's texts, so it must be complete before the old pool is freed.
    // It is null when no entry is left; the handle then becomes null and the result is still 1.
    qpair* copy = qpair_copy(table, __FILE__, __LINE__);
    qpair_free(handle, __FILE__, __LINE__);
    *handle = copy;
    return 1;
}

qpair* qpair_copy(const qpair* table, const char* file, int line) {
    qpair* copy = nullptr;
    // Storing with qpair_set merges duplicates: the newest goes in first and the older ones then
    // overwrite its value, so the oldest value survives.
    for (qpair_entry* e = qpair_newest(table); e; e = e->older)
        qpair_set(&copy, e->name, e->value, file, line);
    return copy;
}

char* qpair_encode(const char* name, const char* value, char* out, int size) {
    return pair_item_encode(name, value, out, size);
}

char* qpair_to_text(const qpair* table, char* out, int size, int) {
    if (size < 1) return out;
    out[0] = 0;
    int length = 0;
    int room = size;
    char item[5000];
    for (qpair_entry* e = qpair_newest(table); e; e = e->older) {
        if (!*e->value) continue;
        qpair_encode(e->name, e->value, item, sizeof item);
        int item_length = static_cast<int>(strlen(item));
        // An item too long for the buffer was encoded as the empty text and is dropped here. The
        // strict comparison keeps one byte for the terminator: an item of 6 bytes needs a room of
        // 7.
        if (item_length > 0 && item_length < room) {
            // The terminator is copied along, so out is a complete text after each item, and the
            // next item overwrites it.
            memcpy(out + length, item, static_cast<size_t>(item_length) + 1);
            length += item_length;
            room -= item_length;
        }
    }
    return out;
}

int qpair_parse(char* text, qpair** handle, char* scratch, int scratch_size) {
    return pair_items_read(text, scratch, scratch_size, PAIR_ITEM_PLAIN, store_in_table, handle);
}

int qpair_parse_words(char* text, qpair** handle, char* scratch, int scratch_size) {
    return pair_items_read(text, scratch, scratch_size, PAIR_ITEM_WORDS, store_in_table, handle);
}

int qpair_load_file(qpair** handle, const char* path) {
    return pair_lines_read(path, 5000, store_in_table, handle);
}

int qpair_save_file(const qpair* table, const char* path) {
    FILE* f = rtl_fopen(path, "w");
    if (!f) return 0;
    for (qpair_entry* e = qpair_newest(table); e; e = e->older)
        fprintf(f, "%s %s\n", e->name, e->value);
    fclose(f);
    return 1;
}
