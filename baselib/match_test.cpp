// Tables of the pattern matchers: wildcards, address ranges and pattern lists.
#include "baselib/match.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks the matchers from the bottom up: first the raw wildcard walk with its three results, then
// the functions that reduce them to 1 or 0, then address ranges, pattern lists and address
// literals. Each table row holds the inputs and the expected result, and its loop prints the input
// on a failure. The list tables depend on the order of the items, since the last one to match
// decides.
TEST(WildMatch, WildcardTable) {
    // The text comes before the pattern, as in wild_do_match; wild_match takes them the other way
    // round. The rows separate 0 from -1: "abc" against "ab" has text left over and gives 0, "ab"
    // against "abc" runs out of text and gives -1. The last row nests many stars over a long run
    // of 'a'; it finishes quickly only because -1 ends the outer stars too.
    struct Case {
        const char* text;
        const char* pattern;
        int fold;
        int result;
    } cases[] = {
        {"a.txt", "*.txt", 0, 1},
        {"a.txt.bak", "*.txt", 0, -1},
        {"abc", "a?c", 0, 1},
        {"ac", "a?c", 0, -1},
        {"ab", "abc", 0, -1},
        {"abc", "ab", 0, 0},
        {"", "", 0, 1},
        {"", "*", 0, 1},
        {"", "?", 0, -1},
        {"abc", "***", 0, 1},
        {"abc", "a**c", 0, 1},
        {"abc", "*d", 0, -1},
        {"ABC", "abc", 0, 0},
        {"ABC", "abc", 1, 1},
        {"ABC", "a*C", 1, 1},
        {"b", "[abc]", 0, 1},
        {"d", "[abc]", 0, 0},
        {"d", "[^abc]", 0, 1},
        {"m", "[a-z]", 0, 1},
        {"M", "[a-z]", 0, 0},
        {"-", "[-a]", 0, 1},
        {"]", "[]a]", 0, 1},
        {"]", "[^]a]", 0, 0},
        {"-", "[a-]", 0, 1},
        {"b", "[a-]", 0, 0},
        {"*", "\\*", 0, 1},
        {"a", "\\*", 0, 0},
        {"?x", "\\?x", 0, 1},
        // An unfinished class ends at the pattern's end; a final backslash is itself.
        {"b", "[abc", 0, 1},
        {"d", "[abc", 0, 0},
        {"a\\", "a\\", 0, 1},
        {"ab", "a\\", 0, 0},
        {"x", "[", 0, 0},
        {"-", "[a-", 0, 1},
        {"\xe9", "[\xe0-\xef]", 0, 1},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "*a*a*a*a*a*a*a*a*a*a*b", 0, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, wild_do_match(c.text, c.pattern, c.fold))
            << c.text << " ~ " << c.pattern;
    }
}

TEST(WildMatch, MatchFunctionsAndLists) {
    EXPECT_EQ(1, wild_match("*.txt", "a.txt"));
    EXPECT_EQ(0, wild_match("*.txt", "a.txt.bak"));
    EXPECT_EQ(0, wild_match("abc", "ab")) << "-1 from the matcher is no match";
    EXPECT_EQ(0, wild_match("*.TXT", "a.txt"));
    EXPECT_EQ(1, wild_match_nc("*.TXT", "a.txt"));
    EXPECT_EQ(1, wild_match("*", ""));

    // A list of nothing but separators gives 0, whereas the empty list gives 1. Case counts here,
    // unlike in the comma lists tested below.
    struct Case {
        const char* list;
        const char* text;
        int result;
    } lists[] = {
        {"", "anything", 1},
        {"*", "anything", 1},
        {"*.doc, *.txt", "a.txt", 1},
        {"*.doc,*.txt", "a.doc", 1},
        {"*.doc  *.txt", "a.pdf", 0},
        {",, ,", "x", 0},
        {"A*", "abc", 0},
    };
    for (const auto& c : lists)
        EXPECT_EQ(c.result, wild_match_list(c.list, c.text)) << c.list;
}

TEST(IpRange, AddressRangeTable) {
    // Both bounds of 1-50 belong to the range, while 0 and 51 fall outside. Three or five parts on
    // either side give 0, even where the parts present would match.
    struct Case {
        const char* pattern;
        const char* address;
        int result;
    } cases[] = {
        {"10.0.1-50.*", "10.0.7.200", 1},
        {"10.0.1-50.*", "10.0.51.1", 0},
        {"10.0.1-50.*", "10.0.50.1", 1},
        {"10.0.1-50.*", "10.0.1.1", 1},
        {"10.0.1-50.*", "10.0.0.1", 0},
        {"10.0.1-50.*", "10.0.7", 0},
        {"10.0.1-50", "10.0.7.1", 0},
        {"10.0.1-50.*.5", "10.0.7.1.5", 0},
        {"192.168.*.1?", "192.168.3.17", 1},
        {"192.168.*.1?", "192.168.3.7", 0},
        {"0-255.0-255.0-255.0-255", "1.2.3.4", 1},
        {"1.2.3.4", "1.2.3.4", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, ip_range_match(c.pattern, c.address))
            << c.pattern << " ~ " << c.address;
    }
    EXPECT_EQ(1, pattern_match("10.0.1-50.*", "10.0.7.200"));
    // The range refuses 99, and the wildcard try that follows fails as well, at '9' against '1'.
    EXPECT_EQ(0, pattern_match("10.0.1-50.*", "10.0.99.200"));
    EXPECT_EQ(1, pattern_match("1-2", "1-2")) << "no address: read as a wildcard";
    EXPECT_EQ(1, pattern_match("*.example.com", "mx.example.com"));
}

TEST(PatternList, LastMatchingItemDecides) {
    // The same two items in both orders show the rule: "spam.com" is refused when "!spam.com"
    // comes last and accepted when "*.com" does. In the last row the untrimmed blank is part of
    // the pattern, so "a.com" does not match.
    struct Case {
        const char* list;
        const char* text;
        int result;
    } cases[] = {
        {"*.com,!spam.com", "spam.com", 0},
        {"*.com,!spam.com", "mail.com", 1},
        {"!spam.com,*.com", "spam.com", 1},
        {"", "anything", 1},
        {"*.org", "mail.com", 0},
        {"*.COM", "Mail.Com", 1},
        {"10.0.0-9.*,!10.0.5.*", "10.0.5.1", 0},
        {"10.0.0-9.*,!10.0.5.*", "10.0.4.1", 1},
        {" *.com", "a.com", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, pattern_list_match(c.list, c.text)) << c.list << " ~ " << c.text;

    // The tab before '!' must go first for the item to count as negative. "x.com" then matches
    // both items, and the second turns 1 into 0.
    EXPECT_EQ(1, pattern_list_match_trimmed(" *.com ,\t!x.com", "a.com"));
    EXPECT_EQ(0, pattern_list_match_trimmed(" *.com ,\t!x.com", "x.com"));
    // The empty list gives 0 here, against 1 from pattern_list_match.
    EXPECT_EQ(0, pattern_list_match_nonempty("", "a.com"));
    EXPECT_EQ(1, pattern_list_match_nonempty(" a.com", "a.com"));
}

TEST(PatternList, AtItemsAreNegativeAndFlagged) {
    // In "*@example.com,@joe*" the first item gives 1 with flag 0, then the '@' item gives 0 with
    // flag 1; in reverse order the plain item clears the flag again. "!@joe*" acts like "@joe*",
    // and an '@' item that does not match leaves the flag 0.
    struct Case {
        const char* list;
        const char* text;
        int result;
        int flag;
    } cases[] = {
        {"*@example.com", "joe@example.com", 1, 0},
        {"*@example.com,@joe*", "joe@example.com", 0, 1},
        {"@joe*,*@example.com", "joe@example.com", 1, 0},
        {"!@joe*", "joe@example.com", 0, 1},
        {"@ann*", "joe@example.com", 0, 0},
        {"", "joe@example.com", 1, 0},
    };
    for (const Case& c : cases) {
        // No row expects -1, so the check proves that the flag is written even for an empty list.
        int flag = -1;
        EXPECT_EQ(c.result, pattern_list_match_at(c.list, c.text, &flag)) << c.list;
        EXPECT_EQ(c.flag, flag) << c.list;
    }
}

TEST(IpLiteral, Table) {
    struct Case {
        const char* text;
        int result;
    } cases[] = {
        {"[10.1.2.3]", 1}, {"10.1.2.3", 1},  {"2001:db8::1", 1}, {"[::1]", 1},    {"", 1},
        {"host.name", 0},  {"[10.1.2.3", 1}, {"10.1.2.3]x", 0},  {"1.2.3.4 ", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, is_ip_literal(c.text)) << c.text;
}

} // namespace
