// Tests of the hashed name/value table: buckets, replacement and deletion, compaction and
// the order it reverses, pair items and their parser, and the file form on real files.
#include "baselib/qpair.h"

#include "baselib/bounded.h"
#include "platform/rtl/files.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The names of a table from the newest entry along the older links.
std::string Walk(const qpair* table) {
    std::string out;
    for (qpair_entry* e = qpair_newest(table); e; e = e->older)
        out += std::string(e->name) + ";";
    return out;
}

// The same from the oldest along the newer links, which must be the reverse.
std::string WalkBack(const qpair* table) {
    // Going to the oldest entry first and coming back by the newer links tests the links Walk does
    // not use. The names are then reversed, so a sound chain gives the same text as Walk.
    qpair_entry* e = qpair_newest(table);
    while (e && e->older)
        e = e->older;
    std::vector<std::string> names;
    for (; e; e = e->newer)
        names.push_back(e->name);
    std::string out;
    for (auto it = names.rbegin(); it != names.rend(); ++it)
        out += *it + ";";
    return out;
}

std::string TempPath(const char* name) {
    // The tests that use files need TMPDIR to be set to a folder they can write to.
    return std::string(getenv("TMPDIR")) + "/" + name;
}

TEST(QpairHash, Buckets) {
    // With INT_MAX buckets a small sum shows unreduced: "abc" is 97 + 98 * 256 + 99 * 65536, or
    // 6513249, and modulo 100 that is 49. In "abcdabcd" the second half lands on the same shifts
    // as the first, so the sum is doubled.
    struct Case {
        const char* name;
        int buckets;
        unsigned bucket;
    } cases[] = {
        {"abc", 100, 49},
        {"abc", INT_MAX, 6513249},
        {"full_name", 100, 62},
        {"\xE9", 100, 73},
        {"\xE9", INT_MAX, 4294967273u % INT_MAX},
        {"", 100, 0},
        {"abcdabcd", 7, ((0x64636261u * 2) % 7)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.bucket, qpair_hash(c.name, c.buckets)) << c.name << " % " << c.buckets;
}

TEST(Qpair, FirstSetCreatesTheTable) {
    qpair* t = nullptr;
    EXPECT_EQ(1, qpair_set(&t, "a", "1", __FILE__, __LINE__));
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(100, t->bucket_count);
    EXPECT_EQ(t->store, t->owned_pool);
    // A table of 100 buckets asks for a pool of 1,000 bytes, which gives a first block of 2,000.
    // The table, its bucket heads and the first entry fit in it, so no second block is reserved.
    EXPECT_EQ(2000 + static_cast<int>(sizeof(pool_block)), pool_reserved(t->store));
    EXPECT_STREQ("1", qpair_get(t, "a"));
    EXPECT_EQ(qpair_find(t, "a"), qpair_find_walk(t, "a"));
    EXPECT_EQ(1, qpair_free(&t, __FILE__, __LINE__));
    EXPECT_EQ(nullptr, t);

    // Deleting through an empty handle makes an empty table and nothing else.
    EXPECT_EQ(1, qpair_set(&t, "x", nullptr, __FILE__, __LINE__));
    ASSERT_NE(nullptr, t);
    // The empty table comes from the worker, which creates one before it looks at the value.
    EXPECT_EQ(nullptr, qpair_newest(t));
    qpair_free(&t, __FILE__, __LINE__);
}

TEST(Qpair, LookupsOnMissingNamesAndNullTables) {
    qpair* t = nullptr;
    EXPECT_STREQ("", qpair_get(t, "a"));
    EXPECT_EQ(nullptr, qpair_get_null(t, "a"));
    EXPECT_EQ(0, qpair_get_int(t, "a"));
    EXPECT_EQ(nullptr, qpair_newest(t));
    // atol skips the leading blanks and stops at the first character that is not a digit, so this
    // reads as -42.
    qpair_set(&t, "n", "  -42xyz", __FILE__, __LINE__);
    qpair_set_int(&t, "m", -7, __FILE__, __LINE__);
    qpair_set(&t, "e", "", __FILE__, __LINE__);
    EXPECT_EQ(-42, qpair_get_int(t, "n"));
    EXPECT_STREQ("-7", qpair_get(t, "m"));
    // Comparing pointers, not texts, shows that an empty value and a missing name give the same
    // shared constant; only qpair_get_null tells them apart.
    EXPECT_EQ(lib_empty, qpair_get(t, "e")) << "an empty value is the shared empty text";
    EXPECT_EQ(lib_empty, qpair_get(t, "missing"));
    EXPECT_EQ(nullptr, qpair_get_null(t, "missing"));
    qpair_free(&t, __FILE__, __LINE__);
}

TEST(Qpair, ReplaceDeleteAndUnchangedValues) {
    qpair* t = nullptr;
    qpair_set(&t, "a", "1", __FILE__, __LINE__);
    qpair_set(&t, "b", "2", __FILE__, __LINE__);
    qpair_set(&t, "c", "3", __FILE__, __LINE__);
    EXPECT_EQ("c;b;a;", Walk(t));
    int garbage = pool_garbage(t->store);
    // The handle is remembered because a compaction would show as a different table.
    qpair* before = t;
    qpair_set(&t, "b", "2", __FILE__, __LINE__);
    EXPECT_EQ(garbage, pool_garbage(t->store)) << "same value: nothing changes";
    EXPECT_EQ(before, t);
    qpair_set(&t, "b", "22", __FILE__, __LINE__);
    // The two bytes are the old "2" and its terminator; the record and the name stay in use.
    EXPECT_EQ(garbage + 2, pool_garbage(t->store)) << "the old value is garbage";
    EXPECT_EQ("c;b;a;", Walk(t)) << "a replacement keeps the entry's place";

    // Deleting the newest, a middle and the last entry keeps both chains whole.
    qpair_set(&t, "c", nullptr, __FILE__, __LINE__);
    // The bucket array keeps the used bytes well above the garbage made here, so no compaction
    // runs and the expected order is not reversed.
    EXPECT_EQ("b;a;", Walk(t));
    EXPECT_EQ("b;a;", WalkBack(t));
    qpair_delete(&t, "a", "wrong", __FILE__, __LINE__);
    EXPECT_STREQ("1", qpair_get(t, "a")) << "a value that differs: nothing deleted";
    qpair_delete(&t, "a", "1", __FILE__, __LINE__);
    EXPECT_EQ("b;", Walk(t));
    qpair_delete(&t, "b", nullptr, __FILE__, __LINE__);
    EXPECT_EQ("", Walk(t));
    // Deleting a name the table does not hold goes through the worker and returns without
    // inserting or counting anything.
    qpair_delete(&t, "never", nullptr, __FILE__, __LINE__);
    qpair_free(&t, __FILE__, __LINE__);
}

TEST(Qpair, SharedBucketsStayLinked) {
    // With one bucket every entry shares it.
    qpair* t = qpair_new(1, __FILE__, __LINE__);
    // The bucket chain now reads d, c, b, a. The removals below take c from the middle, then d
    // from the head, then a from the tail, which covers the cases of bucket unlinking.
    for (const char* name : {"a", "b", "c", "d"})
        qpair_set(&t, name, name, __FILE__, __LINE__);
    qpair_set(&t, "c", nullptr, __FILE__, __LINE__);
    qpair_set(&t, "d", nullptr, __FILE__, __LINE__);
    qpair_set(&t, "a", nullptr, __FILE__, __LINE__);
    EXPECT_STREQ("b", qpair_get(t, "b"));
    EXPECT_EQ(nullptr, qpair_get_null(t, "a"));
    // The new entry goes in front of b, the only one left, so this also tests that the bucket head
    // was still right after the removals.
    qpair_set(&t, "e", "e", __FILE__, __LINE__);
    EXPECT_EQ("e;b;", Walk(t));
    EXPECT_STREQ("e", qpair_get(t, "e"));
    qpair_free(&t, __FILE__, __LINE__);
}

TEST(Qpair, DuplicatesAndTheOrderACompactionReverses) {
    qpair* t = nullptr;
    qpair_add(&t, "k", "old", __FILE__, __LINE__);
    qpair_add(&t, "k", "new", __FILE__, __LINE__);
    // A null value is not a deletion here: with add set, the worker skips the search and then
    // finds nothing to insert.
    qpair_add(&t, "k", nullptr, __FILE__, __LINE__);
    EXPECT_STREQ("new", qpair_get(t, "k"));
    qpair_set(&t, "x", "1", __FILE__, __LINE__);
    qpair_set(&t, "y", "2", __FILE__, __LINE__);
    EXPECT_EQ("y;x;k;k;", Walk(t));

    // Replacing a long value again and again piles up garbage until the table is copied.
    qpair* before = t;
    std::string value(200, 'v');
    int steps = 0;
    // The changed handle is a reliable sign of compaction, because the copy is built while the old
    // table still exists and so cannot have its address. The limit of 100 ends the loop if no
    // compaction comes.
    while (t == before && steps < 100) {
        // The first letter changes on each step, since setting the value already stored would
        // return early and produce no garbage.
        value[0] = static_cast<char>('a' + steps % 26);
        // Each replacement takes 201 new bytes, and from the second one on leaves 201 as garbage,
        // so the garbage slowly nears the used bytes. With 8-byte pointers the limit is passed at
        // the 21st: 5,345 bytes used give a limit of 4,008, and the garbage is 4,022.
        qpair_set(&t, "x", value.c_str(), __FILE__, __LINE__);
        ++steps;
    }
    ASSERT_NE(before, t) << "compacted";
    EXPECT_GT(steps, 1);
    // A fresh pool; its only garbage is the newer duplicate's value, which the copy inserted
    // first and then replaced with the older one.
    EXPECT_EQ(static_cast<int>(strlen("new")) + 1, pool_garbage(t->store));
    EXPECT_EQ(100, t->bucket_count);
    EXPECT_EQ("k;x;y;", Walk(t)) << "the copy inserts the newest first";
    EXPECT_STREQ("old", qpair_get(t, "k")) << "the older duplicate wins after a compaction";
    EXPECT_EQ(value, qpair_get(t, "x"));
    qpair_free(&t, __FILE__, __LINE__);
}

TEST(Qpair, CompactionRule) {
    // A table on a borrowed pool is never compacted; one that owns its pool is once the
    // garbage is above 100 bytes and above three quarters of the used bytes.
    pool* shared = pool_new(1000, __FILE__, __LINE__);
    qpair* borrowed = qpair_create(10, 0, shared, __FILE__, __LINE__);
    qpair* copy = borrowed;
    qpair_set(&borrowed, "a", "1", __FILE__, __LINE__);
    // This garbage is far above both limits, so the 0 that follows can only come from the table
    // not owning its pool.
    pool_release(shared, 100000);
    EXPECT_EQ(0, qpair_compact(&borrowed));
    EXPECT_EQ(copy, borrowed);
    // Only the handle is cleared; the table's memory stays in the shared pool until that is freed
    // below.
    qpair_free(&borrowed, __FILE__, __LINE__);
    EXPECT_EQ(nullptr, borrowed);
    pool_free(shared, __FILE__, __LINE__);

    qpair* t = nullptr;
    qpair_set(&t, "a", "1", __FILE__, __LINE__);
    int used = pool_used(t->store);
    // Releasing does not change the used bytes, so the limit stays where it was computed and one
    // more byte crosses it.
    pool_release(t->store, used * 3 / 4);
    EXPECT_EQ(0, qpair_compact(&t)) << "three quarters exactly: kept";
    pool_release(t->store, 1);
    EXPECT_EQ(1, qpair_compact(&t));
    EXPECT_STREQ("1", qpair_get(t, "a"));
    EXPECT_EQ(0, qpair_compact(nullptr));
    qpair_free(&t, __FILE__, __LINE__);
}

TEST(Qpair, KeepPrefixesDropEmptyCopyAndEqual) {
    qpair* t = nullptr;
    for (const char* name : {"mail.a", "mail.b", "news.c", "other", "newsy"})
        qpair_set(&t, name, name, __FILE__, __LINE__);
    qpair_set(&t, "mail.empty", "", __FILE__, __LINE__);
    // The second prefix is "news" without a dot, so "newsy" stays as well and only "other" goes.
    qpair_keep_prefixes(&t, "mail.", "news");
    EXPECT_EQ("mail.empty;newsy;news.c;mail.b;mail.a;", Walk(t));
    // An empty second prefix counts as not given, so both names that begin with "news" go.
    qpair_keep_prefixes(&t, "mail.", "");
    EXPECT_EQ("mail.empty;mail.b;mail.a;", Walk(t));
    qpair_drop_empty(&t);
    EXPECT_EQ("mail.b;mail.a;", Walk(t));

    qpair* c = qpair_copy(t, __FILE__, __LINE__);
    EXPECT_EQ("mail.a;mail.b;", Walk(c));
    // The two chains run in opposite directions, but equality looks names up and does not depend
    // on order.
    EXPECT_EQ(1, qpair_equal(t, c));
    qpair_set(&c, "mail.a", "changed", __FILE__, __LINE__);
    EXPECT_EQ(0, qpair_equal(t, c));
    EXPECT_EQ(0, qpair_equal(c, t));
    qpair_free(&c, __FILE__, __LINE__);

    qpair* empty = qpair_new(10, __FILE__, __LINE__);
    // The copy is created by its first insertion, so a table without entries leaves it null.
    EXPECT_EQ(nullptr, qpair_copy(empty, __FILE__, __LINE__));
    qpair* only_empty = nullptr;
    qpair_set(&only_empty, "x", "", __FILE__, __LINE__);
    EXPECT_EQ(1, qpair_equal(only_empty, empty)) << "an empty value equals a missing name";
    EXPECT_EQ(1, qpair_equal(empty, only_empty));
    qpair_free(&empty, __FILE__, __LINE__);
    qpair_free(&only_empty, __FILE__, __LINE__);
    qpair_free(&t, __FILE__, __LINE__);
    // The handle was set to null by the free above, so these two calls cover a null table and a
    // null handle.
    qpair_keep_prefixes(&t, "x", nullptr);
    qpair_keep_prefixes(nullptr, "x", nullptr);
}

TEST(QpairText, EncodeAtItsLimit) {
    // The limit assumes that each character of the value needs a backslash. For the name a and the
    // value x"y it is 1 + 2 * 3 + 5 = 12, so size 12 is refused and 13 accepted, though the item
    // is only 9 characters long.
    struct Case {
        const char* name;
        const char* value;
        int size;
        const char* expect;
    } cases[] = {
        {"a", "x\"y", 13, "a=\"x\\\"y\" "},
        {"a", "x\"y", 12, ""},
        {"a", "x\"y", 1, ""},
        {"name", "back\\slash", 100, "name=\"back\\\\slash\" "},
        {"e", "", 7, "e=\"\" "},
        {"e", "", 6, ""},
    };
    for (const Case& c : cases) {
        char out[128];
        // The filler makes sure that the terminator found, also that of an empty result, was
        // written by the call.
        memset(out, '#', sizeof out);
        EXPECT_STREQ(c.expect, qpair_encode(c.name, c.value, out, c.size))
            << c.name << " " << c.size;
    }
}

TEST(QpairText, ToTextSkipsEmptyAndTooLong) {
    qpair* t = nullptr;
    qpair_set(&t, "a", "1", __FILE__, __LINE__);
    qpair_set(&t, "long", std::string(40, 'x').c_str(), __FILE__, __LINE__);
    qpair_set(&t, "e", "", __FILE__, __LINE__);
    qpair_set(&t, "b", "2", __FILE__, __LINE__);
    char out[200];
    EXPECT_STREQ(("b=\"2\" long=\"" + std::string(40, 'x') + "\" a=\"1\" ").c_str(),
                 qpair_to_text(t, out, sizeof out, 0));
    // Room for "b" but not the long item; the shorter "a" still fits behind it.
    EXPECT_STREQ("b=\"2\" a=\"1\" ", qpair_to_text(t, out, 20, 1));
    // The items for "a" and "b" are 6 characters each and would need a seventh byte for the
    // terminator, so nothing fits.
    EXPECT_STREQ("", qpair_to_text(t, out, 6, 0));
    qpair_free(&t, __FILE__, __LINE__);
}

// What qpair_parse (or the words form) stores: "name=value;" newest first, and the count.
std::string Parse(const char* input, bool words, int scratch_size, int* count) {
    // The parser writes into its input, so it gets a copy and the case's constant text stays as it
    // is.
    std::string text = input;
    std::vector<char> scratch(static_cast<size_t>(scratch_size) + 1);
    qpair* t = nullptr;
    *count = words ? qpair_parse_words(text.data(), &t, scratch.data(), scratch_size)
                   : qpair_parse(text.data(), &t, scratch.data(), scratch_size);
    std::string out;
    // The walk goes from newest to oldest, but each pair is put in front of the text so far, so
    // the result reads oldest first.
    for (qpair_entry* e = qpair_newest(t); e; e = e->older)
        out = std::string(e->name) + "=" + e->value + ";" + out;
    qpair_free(&t, __FILE__, __LINE__);
    return out;
}

TEST(QpairText, ParseSplits) {
    struct Case {
        const char* text;
        bool words;
        // A value keeps at most this size less 9 bytes: 14 keeps "12345" of "123456", 20 keeps 11
        // bytes, and 5 leaves the value empty.
        int scratch;
        // This counts the items read, not the entries stored: a="1" a="2" counts 2 but leaves one
        // entry.
        int count;
        const char* pairs; // oldest first
    } cases[] = {
        {"a=\"1\" b=\"2\" c", false, 100, 2, "a=1;b=2;"},
        {"a=1 b=2", true, 100, 2, "a=1;b=2;"},
        {"a=1 b=2", false, 100, 1, "a=1 b=2;"},
        {"  x y=\"v\"", false, 100, 1, "x y=v;"},
        {"q=\"say \\\"hi\\\" \\\\ ok\"", false, 100, 1, "q=say \"hi\" \\ ok;"},
        {"t=\"ends with \\", false, 100, 1, "t=ends with ;"},
        {"a=\"1\"b=\"2\"", false, 100, 2, "a=1;b=2;"},
        {"a=\"unclosed", false, 100, 1, "a=unclosed;"},
        {"a=", false, 100, 1, "a=;"},
        {"a=\"\" b=\"\"", false, 100, 2, "a=;b=;"},
        {"a=\"1\" a=\"2\"", false, 100, 2, "a=2;"},
        {"", false, 100, 0, ""},
        {"   ", false, 100, 0, ""},
        {"noequals", false, 100, 0, ""},
        {"a=\"12345\"", false, 14, 1, "a=12345;"},
        {"a=\"123456\"", false, 14, 1, "a=12345;"},
        {"a=\"1\"", false, 5, 1, "a=;"},
        // A value cut for the scratch's size: the rest of it is skipped, never read as items.
        {"a=\"0123456789 b=\\\"evil\\\" c=evil\" d=\"ok\"", false, 20, 2, "a=0123456789 ;d=ok;"},
        {"a=0123456789012=x d=ok", true, 20, 2, "a=01234567890;d=ok;"},
        {"a=0123456789012 b=2 d=\"ok\"", true, 20, 3, "a=01234567890;b=2;d=ok;"},
        {"a=0123456789012 b=evil\"d=\"ok\"", false, 20, 2, "a=01234567890;d=ok;"},
    };
    for (const Case& c : cases) {
        // The start value is one the parser cannot return, so a count of 0 must have come from the
        // call.
        int count = -1;
        EXPECT_EQ(c.pairs, Parse(c.text, c.words, c.scratch, &count)) << c.text;
        EXPECT_EQ(c.count, count) << c.text;
    }
}

TEST(QpairText, ParseRefusesUnusableScratch) {
    char text[] = "a=\"1\"";
    qpair* t = nullptr;
    EXPECT_EQ(0, qpair_parse(text, &t, nullptr, 10));
    char scratch[4];
    EXPECT_EQ(0, qpair_parse(text, &t, scratch, 0));
    EXPECT_EQ(0, qpair_parse(nullptr, &t, scratch, 4));
    // The handle is still null because a table is created only when a first pair is stored.
    EXPECT_EQ(nullptr, t);
}

TEST(QpairFile, LoadAndSave) {
    std::string path = TempPath("pairs.txt");
    // Binary mode writes the line ends exactly as given, so the file mixes both kinds and its last
    // line has none.
    FILE* f = rtl_fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    fputs("colour   blue  \r\n", f);
    fputs("\tflag\n", f);
    fputs("name two words \n", f);
    fputs("colour red\n", f);
    fputs("last\tvalue", f);
    fclose(f);

    qpair* t = nullptr;
    ASSERT_EQ(1, qpair_load_file(&t, path.c_str()));
    EXPECT_STREQ("red", qpair_get(t, "colour")) << "a later line wins";
    EXPECT_STREQ("", qpair_get(t, "flag"));
    EXPECT_NE(nullptr, qpair_get_null(t, "flag"));
    EXPECT_STREQ("two words", qpair_get(t, "name"));
    EXPECT_STREQ("value", qpair_get(t, "last"));
    // The second "colour" line replaced the value in place, so the entry keeps its position as the
    // oldest.
    EXPECT_EQ("last;name;flag;colour;", Walk(t));

    std::string saved = TempPath("saved.txt");
    ASSERT_EQ(1, qpair_save_file(t, saved.c_str()));
    // Reading in binary shows the line ends as stored: the text mode used for saving wrote each
    // newline as a carriage return and a newline.
    f = rtl_fopen(saved.c_str(), "rb");
    // The zero fill, with one byte held back from the read, keeps the buffer terminated for the
    // comparison.
    char buf[200] = {};
    fread(buf, 1, sizeof buf - 1, f);
    fclose(f);
    EXPECT_STREQ("last value\r\nname two words\r\nflag \r\ncolour red\r\n", buf);

    qpair* again = nullptr;
    ASSERT_EQ(1, qpair_load_file(&again, saved.c_str()));
    EXPECT_EQ(1, qpair_equal(t, again));
    EXPECT_EQ("colour;flag;name;last;", Walk(again)) << "the order turns on each round";
    qpair_free(&again, __FILE__, __LINE__);
    qpair_free(&t, __FILE__, __LINE__);

    // t is null after the free, and the failed load reports 0 before it stores anything.
    EXPECT_EQ(0, qpair_load_file(&t, TempPath("missing.txt").c_str()));
    EXPECT_EQ(0, qpair_save_file(t, TempPath("no/such/folder.txt").c_str()));
}

TEST(QpairFile, LongLinesAreReadInPieces) {
    std::string path = TempPath("long.txt");
    FILE* f = rtl_fopen(path.c_str(), "w");
    fprintf(f, "big %s\n", std::string(6000, 'z').c_str());
    fclose(f);
    qpair* t = nullptr;
    ASSERT_EQ(1, qpair_load_file(&t, path.c_str()));
    // The first piece holds 4,999 bytes, of which "big " takes 4, so 4,995 of the 6,000 letters
    // become the value. The other 1,005 come next as a name with an empty value.
    EXPECT_EQ(4999u - 4, strlen(qpair_get(t, "big")));
    EXPECT_NE(nullptr, qpair_get_null(t, std::string(6000 - (4999 - 4), 'z').c_str()))
        << "the rest of the line is read as a line of its own";
    qpair_free(&t, __FILE__, __LINE__);
}

} // namespace
