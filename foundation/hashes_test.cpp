// Tests of HashInt, the two string hashes (whose values are stored, so they are pinned
// here), and DBuffer.
#include "foundation/hashes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/dbuffer.h"
#include "runtime/logring_testing.h"
#include "runtime/log.h"

namespace {

// Checks the two string hashes against fixed numbers, then the table's set, lookup, delete, copy
// and size log, and lastly DBuffer. The table is tested through its public methods alone, so
// bucket order and bucket count are inferred from lookups and from logged lines. Log checks need
// the message ring set up first, because LoggedSizes reads what HashLog left in it.
struct HashCase {
    const char* key;
    int buckets;
    int expected;
};

TEST(StrHashTest, GivesTheBucketsOfTheTableHash) {
    // "abc" sums to 97 + 98 * 256 + 99 * 65536 = 6513249, hence 49 of 100. The byte 0xFF counts as
    // -1, which wraps to 4294967295 and gives 95. With one bucket the result can only be 0.
    const HashCase cases[] = {
        {"", 100, 0},      {"a", 100, 97 % 100}, {"a", 7, 97 % 7},       {"abc", 100, 49},
        {"\xff", 100, 95}, {"\xe9", 100, 73},    {"full_name", 100, 62}, {"abcde", 1, 0},
    };
    for (const HashCase& c : cases)
        EXPECT_EQ(StrHash(c.key, c.buckets), c.expected) << c.key;
}

TEST(StrHashTest, GivesTheStoredElfValues) {
    EXPECT_EQ(str_hash("", 100000000), 0);
    // Hash values stay below 2^28, so this modulus leaves them whole and the raw hash is visible.
    EXPECT_EQ(str_hash("a", 0xFFFFFFFFu), 97);
    // The steps are 97, then 97 * 16 + 98 = 1650, then 1650 * 16 + 99 = 26499.
    EXPECT_EQ(str_hash("abc", 0xFFFFFFFFu), 26499);
    EXPECT_EQ(str_hash("\xe9", 0xFFFFFFFFu), 268435225);
    // The same hash less 2 * 100000000.
    EXPECT_EQ(str_hash("\xe9", 100000000), 68435225);
    EXPECT_EQ(str_hash("abc", 100), 99);
    // A long text passes through the top-bit fold many times and stays in range.
    std::string address = "some.body.with.a.long.name@example.org";
    const int h = str_hash(address.c_str(), 100000000);
    EXPECT_GE(h, 0);
    EXPECT_LT(h, 100000000);
}

TEST(HashIntTest, LooksUpSetsReplacesAndDeletes) {
    HashInt table(1000);
    EXPECT_EQ(table.HashLookup("absent"), -1);
    table.HashSet("id1", 5);
    // Keys that differ only in case are separate entries, so the later replacement and deletion of
    // "id1" must leave this one alone.
    table.HashSet("ID1", 6);
    EXPECT_EQ(table.HashLookup(AnsiString("id1")), 5);
    EXPECT_EQ(table.HashLookup("ID1"), 6);
    table.HashSet("id1", 7);
    EXPECT_EQ(table.HashLookup("id1"), 7);
    table.HashDelete("id1");
    EXPECT_EQ(table.HashLookup("id1"), -1);
    EXPECT_EQ(table.HashLookup("ID1"), 6);
    table.HashDelete("never there");
    table.Clear();
    EXPECT_EQ(table.HashLookup("ID1"), -1);
    // Clear keeps the buckets themselves, so the table can be filled again at once.
    table.HashSet("again", 1);
    EXPECT_EQ(table.HashLookup("again"), 1);
}

TEST(HashIntTest, DeletingTheFirstOfThreeMovesTheLastIntoItsPlace) {
    // With one bucket every key shares it, so the bucket order shows through a copy into a
    // table of the same shape and the lookups after further deletions.
    HashInt table(1);
    table.HashSet("first", 1);
    table.HashSet("second", 2);
    table.HashSet("third", 3);
    // The bucket now holds "third", then "second"; both must still be found.
    table.HashDelete("first");
    EXPECT_EQ(table.HashLookup("first"), -1);
    EXPECT_EQ(table.HashLookup("second"), 2);
    EXPECT_EQ(table.HashLookup("third"), 3);
    HashInt copy(5);
    copy.CopyFrom(table);
    EXPECT_EQ(copy.HashLookup("third"), 3);
    EXPECT_EQ(copy.HashLookup("second"), 2);
}

TEST(HashIntTest, CopyFromTakesTheSourcesBucketCount) {
    HashInt source(10000);
    for (int i = 0; i < 500; ++i)
        source.HashSet(("name" + std::to_string(i)).c_str(), i);
    HashInt copy(3);
    // The copy must drop this entry, not merge it with the source's.
    copy.HashSet("only in copy", 1);
    copy.CopyFrom(source);
    EXPECT_EQ(copy.HashLookup("only in copy"), -1);
    for (int i = 0; i < 500; ++i)
        EXPECT_EQ(copy.HashLookup(("name" + std::to_string(i)).c_str()), i);
    // A later change to the source must not show in the copy, which proves that the entries are
    // not shared.
    source.HashSet("name1", 99);
    EXPECT_EQ(copy.HashLookup("name1"), 1);
}

// Collects the "sz" lines in ring order, without the "DEBUG:" mark and without the last character
// of the line. When "DEBUG:sz 0 = 1000" and a closing character make 18 in all, the 11 from index
// 6 are kept.
std::vector<std::string> LoggedSizes() {
    std::vector<std::string> sizes;
    for (const std::string& line : LogRingLines()) {
        const size_t at = line.find("DEBUG:sz ");
        if (at != std::string::npos) sizes.push_back(line.substr(at + 6, line.size() - at - 7));
    }
    return sizes;
}

TEST(HashIntTest, HashLogCountsBucketsBySize) {
    msg_ring_init(100);
    HashInt empty(1000);
    empty.HashLog();
    EXPECT_EQ(LoggedSizes(), std::vector<std::string>{"sz 0 = 1000"});
    // The ring is dropped and made anew so that the first table's line does not appear in the
    // second comparison.
    msg_ring_free();
    msg_ring_init(100);
    HashInt one(1);
    // All 150 keys fall into the single bucket, which is beyond the logged range and so is
    // reported as 99.
    for (int i = 0; i < 150; ++i)
        one.HashSet(("k" + std::to_string(i)).c_str(), i);
    HashInt two(2);
    two.HashSet("a", 1); // bucket 1 (97 is odd); bucket 0 stays empty
    one.HashLog();
    two.HashLog();
    EXPECT_EQ(LoggedSizes(), (std::vector<std::string>{"sz 99 = 1", "sz 0 = 1", "sz 1 = 1"}));
}

TEST(DBufferTest, CollectsTextsUntilCleared) {
    DBuffer buffer;
    EXPECT_EQ(buffer.Get(), "");
    buffer.Add("first ");
    buffer.Add("second");
    EXPECT_EQ(buffer.Get(), "first second");
    EXPECT_EQ(buffer.Get(), "first second");
    // Seven bytes with a zero after the third: only "cut" may reach the buffer.
    buffer.Add(AnsiString("cut\0off", 7));
    EXPECT_EQ(buffer.Get(), "first secondcut");
    buffer.Clear();
    EXPECT_EQ(buffer.Get(), "");
    std::string big(5000, 'x');
    for (int i = 0; i < 10; ++i)
        buffer.Add(big.c_str());
    EXPECT_EQ(buffer.Get().Length(), 50000);
}

} // namespace
