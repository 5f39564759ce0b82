// qpair: the library's hashed table from text names to text values. Entries hash into
// buckets and also sit on one chain from the newest to the oldest. Records and texts live in
// a block pool (pool.h), normally one the table owns; since a pool never frees single
// pieces, the table counts what it stops using as garbage and, once the garbage is more than
// 100 bytes and more than three quarters of the pool's used bytes, copies its live entries
// into a fresh table (compaction). A compaction moves every entry and reverses the chain.
//
// Operations that may create, replace or drop the table take the address of a handle (a
// variable holding the table, null while none exists); lookups take the table, and a null
// table finds nothing. Names and values are compared byte for byte. One thread only.
#pragma once

#include "baselib/pool.h"

#include <cstdio>

struct qpair_entry {
    const char* name;
    const char* value; // never null; "" is the pool's shared empty text
    qpair_entry* bucket_next;
    qpair_entry* older; // the whole-table chain, newest first
    qpair_entry* bucket_prev;
    qpair_entry* newer;
};

using qpair_hash_fn = unsigned (*)(const char* name, int buckets);

struct qpair {
    qpair_entry** buckets;
    qpair_entry* newest;
    pool* store;      // holds the table, its records and its texts
    pool* owned_pool; // store when the table created it, else null
    int bucket_count;
    qpair_hash_fn hash; // always qpair_hash
};

// The bucket of a name: the sum of its bytes, each taken as a signed 8-bit value and shifted
// left by 0, 8, 16 or 24 bits for its position modulo 4, in a wrapping 32-bit accumulator,
// read as unsigned and taken modulo buckets. "abc" gives bucket 49 of 100.
unsigned qpair_hash(const char* name, int buckets);

// A new empty table of the given bucket count in store; a null store makes the table create
// and own a pool of pool_size bytes.
qpair* qpair_create(int buckets, int pool_size, pool* store, const char* file, int line);

// qpair_create with a new owned pool of 10 times buckets bytes.
qpair* qpair_new(int buckets, const char* file, int line);

// Frees the owned pool (and with it the table) when the table owns one, and always sets the
// handle to null; 1. A table on a borrowed pool is only forgotten.
int qpair_free(qpair** handle, const char* file, int line);

// The newest entry of that name (through its bucket), or null.
qpair_entry* qpair_find(const qpair* table, const char* name);
// The same entry, found by walking the whole chain.
qpair_entry* qpair_find_walk(const qpair* table, const char* name);
// The value of the name, or the shared empty text when it is absent.
const char* qpair_get(const qpair* table, const char* name);
// The value of the name, or null when it is absent.
const char* qpair_get_null(const qpair* table, const char* name);
// qpair_get read as a decimal integer by atol's rules (0 when none).
long qpair_get_int(const qpair* table, const char* name);
// The newest entry (the start of a walk along the older links); null for a null table.
qpair_entry* qpair_newest(const qpair* table);
// 1 when every entry of each table has the value qpair_get gives for its name in the other
// (so an empty value equals a missing name); else 0. Both tables must exist.
int qpair_equal(const qpair* a, const qpair* b);

// The worker of the four below. An empty handle first gets a table of 100 buckets (even for
// a deletion). Without add: an existing entry of that name gets the new value, or is removed
// for a null value, and then the compaction rule runs; an unchanged value changes nothing.
// With add, or when the name is absent, a non-null value is inserted as the newest entry
// (inserting never compacts). Returns 1.
int qpair_put(qpair** handle, const char* name, const char* value, int add, const char* file,
              int line);
int qpair_set(qpair** handle, const char* name, const char* value, const char* file, int line);
int qpair_set_int(qpair** handle, const char* name, int value, const char* file, int line);
// Always inserts (even when the name exists, and lookups then find the newer); a null value
// does nothing. 1.
int qpair_add(qpair** handle, const char* name, const char* value, const char* file, int line);
// With a value, removes the name only when it holds exactly that value; without one, always.
int qpair_delete(qpair** handle, const char* name, const char* value, const char* file, int line);

// Removes every entry whose name begins neither with first nor (when second is given and
// not empty) with second; then the compaction rule. A null handle or table is left alone.
void qpair_keep_prefixes(qpair** handle, const char* first, const char* second);
// Removes every entry whose value is empty; the result of qpair_compact.
int qpair_drop_empty(qpair** handle);
// The compaction rule: when the table owns its pool and the garbage is above 100 bytes and
// above three quarters of the used bytes, the handle gets a fresh copy (qpair_copy) and the
// old table is freed; 1 then, else 0.
int qpair_compact(qpair** handle);
// A new table (owned pool, 100 buckets) with every entry, inserted newest first, so the
// copy's chain runs the other way; null when the table is empty.
qpair* qpair_copy(const qpair* table, const char* file, int line);

// One pair item into out: name="value" and a blank, with a backslash before every backslash
// and double quote of the value. The empty text when strlen(name) + 2 * strlen(value) + 5
// is size or more. Returns out.
char* qpair_encode(const char* name, const char* value, char* out, int size);

// The pairs as items, newest first, into out of size bytes; entries with an empty value are
// skipped, as is an item that does not fit the room left (a later shorter one may). flag is
// accepted and has no further effect (a table never holds an entry without value).
char* qpair_to_text(const qpair* table, char* out, int size, int flag);

// Reads pair items from text (changed in place: each '=' becomes the name's end) into the
// table with qpair_set and returns the number read. An item is blanks, a name up to '=',
// and a value, optionally in double quotes, in which a backslash makes the next character
// literal; an unquoted value runs to the next double quote or the end. A value is cut at
// scratch_size - 9 bytes (scratch holds the value while it is read); the rest of a cut value
// is skipped, never read as further items. Reading stops at the end or at a name without
// '='. 0 for a null text or scratch or a scratch_size below 1.
int qpair_parse(char* text, qpair** handle, char* scratch, int scratch_size);
// As qpair_parse, but an unquoted value also ends at a blank.
int qpair_parse_words(char* text, qpair** handle, char* scratch, int scratch_size);

// Reads a file of "name value" lines (text mode, lines of at most 4,999 bytes; a longer line
// is read in pieces): leading white space skipped, the name up to the next white space, the
// value the rest without its leading and trailing white space (empty when nothing follows);
// each stored with qpair_set, so a later line wins. 1, or 0 when the file cannot be opened.
int qpair_load_file(qpair** handle, const char* path);

// Writes one "name value" line per entry, newest first (text mode). 1, or 0 when the file
// cannot be created.
int qpair_save_file(const qpair* table, const char* path);
