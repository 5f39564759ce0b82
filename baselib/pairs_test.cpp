// Tests of the pair items and the linked pair lists.
#include "baselib/pairs.h"

#include "platform/rtl/files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Checks the item text and the pair lists, mostly by comparing a whole list written out by Names,
// so that order and duplicates count as well as content. The list tests carry one list through a
// sequence of steps, and an expectation depends on the steps before it. Files go to the folder in
// TMPDIR, which must be set because the result of getenv is made into a std::string directly. The
// last test expects the process to end, so its statement runs in a child process.
std::string Names(const pair_node* list) {
    std::string out;
    for (; list; list = list->next)
        out += std::string(list->name) + "=" + list->value + ";";
    return out;
}

TEST(PairItems, EncodeAndSplit) {
    char out[64];
    // The bound for name a and value x"y is 1 + 2 * 3 + 5 = 12, so size 12 gives the empty text
    // and 13 is the smallest that encodes.
    EXPECT_STREQ("", pair_encode("a", "x\"y", out, 12));
    EXPECT_STREQ("a=\"x\\\"y\" ", pair_encode("a", "x\"y", out, 13));

    struct Case {
        const char* text;
        int count;
        int stored;
        const char* pairs;
    } cases[] = {
        {"state=online text=\"be back\"", 8, 2, "state=online;text=be back;"},
        {"a=\"1\" b=\"2\" c=\"3\"", 1, 1, "a=1;"},
        {"q=\"x\\\"y\" r=a\\b", 8, 2, "q=x\"y;r=a\\b;"},
        {"t=\"end\\", 8, 1, "t=end;"},
        {"lone", 8, 0, ""},
        {"", 8, 0, ""},
    };
    for (const Case& c : cases) {
        // pair_split writes into its text, so each case works on its own copy.
        std::string text = c.text;
        char* names[8];
        char* values[8];
        int n = pair_split(text.data(), names, values, c.count);
        EXPECT_EQ(c.stored, n) << c.text;
        std::string got;
        for (int i = 0; i < n; ++i)
            got += std::string(names[i]) + "=" + values[i] + ";";
        EXPECT_EQ(c.pairs, got) << c.text;
    }
    // Items beyond the count are still cut apart.
    std::string text = "a=\"1\" b=\"2\" c=\"3\"";
    char* names[1];
    char* values[1];
    pair_split(text.data(), names, values, 1);
    // The second item starts at byte 6; reading just b there shows that its '=' became a
    // terminator although only one pair was stored.
    EXPECT_STREQ("b", text.c_str() + strlen("a=\"1\" "));

    char* join_names[] = {const_cast<char*>("a"), const_cast<char*>("e"), const_cast<char*>("m")};
    char* join_values[] = {const_cast<char*>("1"), const_cast<char*>(""),
                           const_cast<char*>("two words")};
    char joined[100];
    pair_join(join_names, join_values, 3, joined, sizeof joined);
    EXPECT_STREQ("a=1 m=\"two words\" ", joined);
    char* back_names[4];
    char* back_values[4];
    EXPECT_EQ(2, pair_split(joined, back_names, back_values, 4)) << "what join writes, split reads";
}

TEST(PairList, AddReplaceCopyDelete) {
    pair_node* list = nullptr;
    pair_add(&list, "a", "1", __FILE__, __LINE__, 0, 0);
    pair_add(&list, "b", "2", __FILE__, __LINE__, 0, 0);
    pair_add(&list, "a", "3", __FILE__, __LINE__, 0, 1);
    EXPECT_EQ("b=2;a=1;a=3;", Names(list));
    pair_add(&list, "a", "9", __FILE__, __LINE__, 1, 0);
    EXPECT_EQ("b=2;a=9;a=3;", Names(list)) << "replace changes only the first";
    pair_node* copy = pair_copy(list, __FILE__, __LINE__);
    // The copy takes b=2, puts a=9 in front and then changes that node to 3, so two nodes remain.
    EXPECT_EQ("a=3;b=2;", Names(copy));
    pair_free(&copy);
    pair_dedupe(&list);
    EXPECT_EQ("a=3;b=2;", Names(list));
    pair_add_int(&list, "n", -5, __FILE__, __LINE__);
    EXPECT_EQ(-5, pair_get_int(list, "n"));
    EXPECT_STREQ("", pair_get(list, "x"));
    EXPECT_EQ(nullptr, pair_get_null(list, "x"));
    EXPECT_STREQ("3", pair_get_nc(list, "A"));
    EXPECT_EQ(0, pair_delete(&list, "a", "1"));
    EXPECT_EQ(1, pair_delete_nc(&list, "A", nullptr));
    pair_add(&list, "e", "", __FILE__, __LINE__, 0, 0);
    pair_drop_empty(&list);
    EXPECT_EQ("n=-5;b=2;", Names(list));
    EXPECT_EQ(2, pair_sort(&list, compare_pairs_by_name));
    EXPECT_EQ("b=2;n=-5;", Names(list));
    pair_sort(&list, compare_pairs_by_value);
    // Values compare as text: '-' sorts before '2', which is not a numeric comparison.
    EXPECT_EQ("n=-5;b=2;", Names(list));
    char text[100];
    EXPECT_STREQ("n=\"-5\" b=\"2\" ", pair_list_to_text(list, text, sizeof text));
    pair_free(&list);
    EXPECT_EQ(nullptr, list);
}

TEST(PairList, ParseFilesAndHeaders) {
    pair_node* list = nullptr;
    char scratch[100];
    std::string text = "a=\"x\\\"y\" b=\"2\"";
    EXPECT_EQ(2, pair_parse(text.data(), &list, scratch, sizeof scratch));
    EXPECT_STREQ("x\"y", pair_get(list, "a"));
    text = "r=\"x\\\"y\"";
    EXPECT_EQ(1, pair_parse_raw(text.data(), &list, scratch, sizeof scratch));
    EXPECT_STREQ("x\\\"y", pair_get(list, "r"));

    std::string path = std::string(getenv("TMPDIR")) + "/pairs_list.txt";
    ASSERT_EQ(1, pair_savefile(list, path.c_str()));
    pair_node* loaded = nullptr;
    ASSERT_EQ(1, pair_loadfile(&loaded, path.c_str(), __FILE__, __LINE__));
    // Parsing left b before a, and r then went in front of both; loading adds each saved line to
    // the front again, which turns r, b, a into a, b, r.
    EXPECT_EQ("a=x\"y;b=2;r=x\\\"y;", Names(loaded));
    EXPECT_EQ(0, pair_loadfile(&loaded, (path + ".missing").c_str(), __FILE__, __LINE__));
    pair_free(&loaded);
    pair_free(&list);

    pair_node* first = nullptr;
    pair_node* last = nullptr;
    // With no last node there is nothing to continue, so the orphan is refused and both pointers
    // stay null.
    EXPECT_EQ(0, header_list_add(&first, &last, "", "orphan"));
    EXPECT_EQ(1, header_list_add(&first, &last, "Subject", "one"));
    EXPECT_EQ(1, header_list_add(&first, &last, "", "two"));
    EXPECT_EQ(1, header_list_add(&first, &last, "To", "x"));
    EXPECT_EQ("Subject=one\r\n two;To=x;", Names(first));
    pair_free(&first);
}

TEST(PairListDeath, NullNameStops) {
    // The change of folder happens in the child process and does not reach the other tests.
    EXPECT_EXIT(
        {
            std::string dir = std::string(getenv("TMPDIR"));
            rtl_chdir(dir.c_str());
            pair_node* list = nullptr;
            pair_add(&list, nullptr, "v", "adder.cpp", 8, 0, 0);
        },
        testing::ExitedWithCode(3), "");
}

} // namespace
