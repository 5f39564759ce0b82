// The bucket sort against std::sort on random tables (small counts, equal keys, keys over the
// whole 32-bit range, a reused and a freed workspace, elements larger than the swap space),
// the text keys (bytes above 127, "a" before "ab"), and the message list's three column keys
// with their tie-breaks in both directions.
#include "mail/bucketsort.h"
#include "mail/listsort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Elements: a key and a serial; ordered by key, then serial, so that the order is total and
// std::sort's result is the one answer.
struct Pair {
    int key;
    int serial;
};
// Compares with < instead of subtracting, because one case draws keys from INT32_MIN to INT32_MAX,
// where a difference would overflow int.
int ComparePair(const void* x, const void* y) {
    const Pair& a = *static_cast<const Pair*>(x);
    const Pair& b = *static_cast<const Pair*>(y);
    if (a.key != b.key) return a.key < b.key ? -1 : 1;
    return a.serial < b.serial ? -1 : a.serial > b.serial ? 1 : 0;
}
// Has to agree with ComparePair: a smaller key means an earlier element. Elements of equal key are
// told apart by ComparePair alone, through the serial.
int KeyPair(const void* x) {
    return static_cast<const Pair*>(x)->key;
}

// Both ends of the key range can occur, so low == high gives a table of equal keys. The serial is
// the starting position and thus unique. The same seed gives the same table again, which the
// workspace test relies on.
std::vector<Pair> Random(int count, int low, int high, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> keys(low, high);
    std::vector<Pair> out(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        out[static_cast<std::size_t>(i)] = {keys(random), i};
    return out;
}

bool SameOrder(const std::vector<Pair>& a, const std::vector<Pair>& b) {
    // The sizes are compared first because std::equal takes no end for b and would read past it if
    // b were shorter.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](auto& x, auto& y) {
               return x.key == y.key && x.serial == y.serial;
           });
}

// Takes the table by value, so that the caller's own copy stays unsorted for bucket_sort.
std::vector<Pair> StdSorted(std::vector<Pair> v) {
    std::sort(v.begin(), v.end(),
              [](const Pair& a, const Pair& b) { return ComparePair(&a, &b) < 0; });
    return v;
}

TEST(BucketSort, GivesStdSortsOrderForEveryKindOfTable) {
    struct Case {
        int count, low, high, buckets_per_element;
    };
    // The last column times the count is the number of buckets asked for: 5000 elements at 2 ask
    // for 10000, and 2000 at 0 ask for none. In the row from INT32_MIN to INT32_MAX the distance
    // between two keys can exceed what an int holds.
    const Case cases[] = {
        {0, 0, 10, 2},          {1, 0, 10, 2},         {4, 0, 10, 2},
        {5, 0, 10, 2},          {50, 7, 7, 2},         {1000, 0, 3, 2},
        {1000, -1000, 1000, 2}, {5000, 0, 1 << 30, 2}, {3000, INT32_MIN, INT32_MAX, 2},
        {2000, 0, 100000, 0},   {2000, -50, 50, 1},
    };
    BucketSortHandle workspace;
    unsigned seed = 1;
    for (const Case& c : cases) {
        // One workspace serves all the cases, so its sorts grow and shrink from case to case (5000
        // elements, then 3000, then 2000). The seed moves on with each run, so the two runs of a
        // case sort different tables.
        for (bool with_workspace : {false, true}) {
            std::vector<Pair> v = Random(c.count, c.low, c.high, seed++);
            const std::vector<Pair> want = StdSorted(v);
            bucket_sort(with_workspace ? &workspace : nullptr, v.data(), c.count, sizeof(Pair),
                        c.count * c.buckets_per_element, ComparePair, KeyPair);
            EXPECT_TRUE(SameOrder(want, v)) << c.count << " keys " << c.low << ".." << c.high
                                            << " workspace " << with_workspace;
        }
    }
    bucket_sort_handle_free(&workspace);
    EXPECT_EQ(nullptr, workspace.memory);
}

TEST(BucketSort, SmallOrEqualTablesGoToOneQuicksort) {
    std::vector<Pair> four = Random(4, 0, 100, 9);
    bucket_sort(nullptr, four.data(), 4, sizeof(Pair), 8, ComparePair, KeyPair);
    // The statistics are those of the latest sort, so they are read before the next call.
    EXPECT_TRUE(bucket_sort_last_stats().whole_quicksort);
    // With low and high both 3 the keys cannot spread the elements, and the serials alone decide
    // the order.
    std::vector<Pair> equal = Random(500, 3, 3, 10);
    bucket_sort(nullptr, equal.data(), 500, sizeof(Pair), 1000, ComparePair, KeyPair);
    EXPECT_TRUE(bucket_sort_last_stats().whole_quicksort);
    EXPECT_TRUE(SameOrder(StdSorted(equal), equal));
    // Count and bucket number are the same as for the equal table. Only the key range differs, so
    // the other answer below must come from the keys.
    std::vector<Pair> spread = Random(500, 0, 100000, 11);
    bucket_sort(nullptr, spread.data(), 500, sizeof(Pair), 1000, ComparePair, KeyPair);
    EXPECT_FALSE(bucket_sort_last_stats().whole_quicksort);
}

TEST(BucketSort, AWorkspaceIsReusedGrownAndMadeAgainAfterItWasFreed) {
    BucketSortHandle workspace;
    std::vector<Pair> v = Random(1000, 0, 1 << 20, 20);
    bucket_sort(&workspace, v.data(), 1000, sizeof(Pair), 2000, ComparePair, KeyPair);
    ASSERT_NE(nullptr, workspace.memory);
    // Both capacities are half as much again as was asked for: 1000 elements give 1500, and 2000
    // buckets give 3000.
    EXPECT_EQ(1500, workspace.output_capacity);
    EXPECT_EQ(3000, workspace.bucket_number);
    pool* kept = workspace.memory;
    // A smaller sort reuses what the workspace holds.
    std::vector<Pair> w = Random(800, 0, 1 << 20, 21);
    // 800 elements and 1600 buckets fit into the 1500 and 3000 held, so the pool must still be the
    // one at the kept address.
    bucket_sort(&workspace, w.data(), 800, sizeof(Pair), 1600, ComparePair, KeyPair);
    EXPECT_EQ(kept, workspace.memory);
    EXPECT_TRUE(SameOrder(StdSorted(w), w));
    // A larger one makes it anew with room to spare.
    std::vector<Pair> big = Random(4000, 0, 1 << 20, 22);
    // 4000 elements exceed the capacity of 1500, and the new one is again one and a half times the
    // request, 6000.
    bucket_sort(&workspace, big.data(), 4000, sizeof(Pair), 8000, ComparePair, KeyPair);
    EXPECT_EQ(6000, workspace.output_capacity);
    EXPECT_TRUE(SameOrder(StdSorted(big), big));
    bucket_sort_handle_free(&workspace);
    // Seed 22 once more gives the table that big held before its sort. As big was checked against
    // std::sort above, it now serves as the expected result for a handle used again after being
    // freed.
    std::vector<Pair> again = Random(4000, 0, 1 << 20, 22);
    bucket_sort(&workspace, again.data(), 4000, sizeof(Pair), 8000, ComparePair, KeyPair);
    EXPECT_TRUE(SameOrder(big, again));
    bucket_sort_handle_free(&workspace);
}

// Elements larger than the 100-byte local swap space.
struct Large {
    // The key comes first and the 200 bytes after it bring the element to 204 bytes with a 4-byte
    // int.
    int key;
    char fill[200];
};
int CompareLarge(const void* x, const void* y) {
    const int a = static_cast<const Large*>(x)->key, b = static_cast<const Large*>(y)->key;
    return a < b ? -1 : a > b ? 1 : 0;
}
// Halving gives neighbours the same key (2 and 3 both give 1) while keeping the order, so
// CompareLarge has to settle each such pair.
int KeyLarge(const void* x) {
    return static_cast<const Large*>(x)->key / 2;
}

TEST(BucketSort, LargeElementsAreSwappedWhole) {
    std::vector<Large> v(300);
    for (int i = 0; i < 300; ++i) {
        // 7919 and 300 have no common factor, so the keys are the numbers 0 to 299, each once: i =
        // 1 gives 119, 2 gives 238, 3 gives 57. After sorting, element i must therefore have key
        // i.
        v[static_cast<std::size_t>(i)].key = (i * 7919) % 300;
        std::memset(v[static_cast<std::size_t>(i)].fill,
                    'a' + (v[static_cast<std::size_t>(i)].key % 26), 200);
    }
    bucket_sort(nullptr, v.data(), 300, sizeof(Large), 600, CompareLarge, KeyLarge);
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(i, v[static_cast<std::size_t>(i)].key);
        // The last fill byte lies far beyond the first 100 bytes of the element, so it matches the
        // key only if the whole element moved along. Key 119 was filled with 'a' + 15, a 'p'.
        EXPECT_EQ('a' + i % 26, v[static_cast<std::size_t>(i)].fill[199]);
    }
}

TEST(MessageListSort, TextKeys) {
    EXPECT_EQ(0, MessageTextSortKey(""));
    EXPECT_EQ(0, MessageTextSortKey(nullptr));
    // The first byte counts from bit 23 and the second from bit 15, which leaves the sign bit
    // clear. A text that has ended adds nothing more, so "a" keys below "ab".
    EXPECT_EQ(97 << 23, MessageTextSortKey("a"));
    EXPECT_EQ((97 << 23) + (98 << 15), MessageTextSortKey("ab"));
    EXPECT_LT(MessageTextSortKey("a"), MessageTextSortKey("ab"));
    // Capitals fold; only the lowest 7 bits tell abcd from ABCE.
    EXPECT_EQ(1, MessageTextSortKey("ABCE") - MessageTextSortKey("abcd"));
    EXPECT_EQ(MessageTextSortKey("Zeta"), MessageTextSortKey("zeta"));
    // A first byte above 127 keys above every ASCII letter; the largest key still fits.
    EXPECT_GT(MessageTextSortKey("\xC3\xA9t\xC3"), MessageTextSortKey("zzzz"));
    // Going on in steps of 8 bits, three bytes of 255 make (255 << 23) + (255 << 15) + (255 << 7)
    // = 2147483520, which leaves 127 for the fourth byte before an int is full.
    EXPECT_EQ(2147483647, MessageTextSortKey("\xFF\xFF\xFF\xFF"));
    EXPECT_GT(MessageTextSortKey("\xFF\xFF\xFF\xFF"), 0);
}

// The shown list is one global object, so it is emptied on both sides of each test; rows left over
// would mix into the next test's order.
class ShownListSort : public ::testing::Test {
  protected:
    void SetUp() override { MessageShownListGet().count = 0; }
    void TearDown() override {
        MessageShownListGet().count = 0;
        MessageListSortFree();
    }
    // Gives the ids from the top row down. A row number leads through order to an entry, and the
    // entry to its id; sorting is seen in order.
    static std::vector<int> Ids() {
        const MessageShownList& l = MessageShownListGet();
        std::vector<int> ids;
        for (int r = 0; r < l.count; ++r)
            ids.push_back(l.id[l.order[r]]);
        return ids;
    }
};

TEST_F(ShownListSort, ColumnsAndTieBreaksInBothDirections) {
    // id: date, From/To, subject
    MessageShownListAdd(1, 1000, "bob", "beta");
    MessageShownListAdd(2, 3000, "Alice", "gamma");
    MessageShownListAdd(3, 2000, "carol", "alpha");
    MessageShownListAdd(4, 3000, "bob", "delta");
    MessageShownListAdd(5, 3000, "bob", "Able");
    MessageShownListAdd(6, 500, "\xC3\x89mile", "zed");
    struct Case {
        int column;
        bool ascending;
        std::vector<int> want;
    };
    // In the first row ids 2, 4 and 5 share date 3000. Bob comes after alice, so 4 and 5 precede
    // 2, and delta after able puts 4 before 5. Each descending row is the ascending one reversed,
    // so the direction turns the tie-breaks too.
    const Case cases[] = {
        // Newest first; at equal dates the later From/To text, then the later subject first.
        {0, false, {4, 5, 2, 3, 1, 6}},
        {0, true, {6, 1, 3, 2, 5, 4}},
        // From/To: the byte above 127 after every letter; bob's by date, then subject.
        {1, true, {2, 1, 5, 4, 3, 6}},
        {1, false, {6, 3, 4, 5, 1, 2}},
        {2, true, {5, 3, 1, 4, 2, 6}},
        {2, false, {6, 2, 4, 1, 3, 5}},
        // No such column: subjects, as column 2 compares.
        {7, false, {6, 2, 4, 1, 3, 5}},
    };
    for (const Case& c : cases) {
        DoSort(c.column, c.ascending);
        EXPECT_EQ(c.want, Ids()) << "column " << c.column << (c.ascending ? " up" : " down");
    }
}

TEST_F(ShownListSort, AThousandRowsAgreeWithStdSortOfTheSameComparison) {
    std::mt19937 random(5);
    std::vector<std::string> texts;
    // Letter, digit and ending repeat in cycles of 26, 7 and 3, which gives 40 different texts. A
    // thousand rows over 40 texts and 50 dates make ties frequent.
    for (int i = 0; i < 40; ++i)
        texts.push_back(std::string(1, static_cast<char>('A' + i % 26)) + std::to_string(i % 7) +
                        (i % 3 ? "\xC3\xA4" : "x"));
    for (int i = 0; i < 1000; ++i)
        MessageShownListAdd(i, static_cast<int32_t>(random() % 50),
                            texts[random() % texts.size()].c_str(),
                            texts[random() % texts.size()].c_str());
    const MessageShownList& l = MessageShownListGet();
    // Folds ASCII capitals only, leaving the bytes above 127 alone. std::string compares chars as
    // unsigned, so those bytes rank after the letters.
    auto folded = [](const char* text) {
        std::string out(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        return out;
    };
    // What a row shows, in the order the column compares it.
    auto rank = [&](int column, int e) {
        const std::string from = folded(l.to_from[e]), subject = folded(l.subject[e]);
        // Adding 1000000 makes all dates seven digits long, so comparing them as text agrees with
        // comparing numbers: 1000009 is before 1000010, whereas "9" would come after "10". As
        // text, the date also lets all three returns have the same tuple type.
        const std::string date = std::to_string(1000000 + l.date[e]);
        if (column == 0) return std::make_tuple(date, from, subject);
        if (column == 1) return std::make_tuple(from, date, subject);
        return std::make_tuple(subject, date, from);
    };
    for (int column : {0, 1, 2})
        for (bool up : {false, true}) {
            std::vector<int> want(static_cast<std::size_t>(l.count));
            for (int i = 0; i < l.count; ++i)
                want[static_cast<std::size_t>(i)] = i;
            std::sort(want.begin(), want.end(), [&](int a, int b) {
                // Descending swaps the two sides. Negating the ascending answer would return true
                // for equal rows, which std::sort does not allow.
                return up ? rank(column, a) < rank(column, b) : rank(column, b) < rank(column, a);
            });
            DoSort(column, up);
            for (int r = 0; r < l.count; ++r)
                ASSERT_EQ(rank(column, want[static_cast<std::size_t>(r)]), rank(column, l.order[r]))
                    << "row " << r << " column " << column << (up ? " up" : " down");
        }
}

TEST(MessageFullListSort, NewestFirst) {
    MessageFullList& l = MessageFullListGet();
    l.count = 0;
    const int32_t dates[] = {50, 10, 90, 30, 70, 20};
    for (int i = 0; i < 6; ++i)
        MessageFullListAdd(100 + i, dates[i]);
    DoFullListSort();
    std::vector<int> ids;
    for (int r = 0; r < l.count; ++r)
        ids.push_back(l.id[l.order[r]]);
    // The dates fall from 90 (id 102) over 70, 50, 30 and 20 to 10 (id 101); no two are equal, so
    // only one order is right.
    EXPECT_EQ((std::vector<int>{102, 104, 100, 103, 105, 101}), ids);
    l.count = 0;
    MessageListSortFree();
}

} // namespace
