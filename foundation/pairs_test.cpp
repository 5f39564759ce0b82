// Tests of APairs and the pair text: writing, the reader's rules, round trips of every
// escaped byte, walking order, copies, comparison and the construction counters.
#include "foundation/pairs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "runtime/logring_testing.h"
#include "runtime/log.h"

namespace {

// The pairs in walking order, as "name=value" texts.
std::vector<std::string> Walk(APairs& pairs) {
    std::vector<std::string> walk;
    APair pair;
    for (bool more = pairs.PairStart(pair); more; more = pairs.PairNext(pair))
        walk.push_back(std::string(pair.name.c_str()) + "=" + pair.value.c_str());
    return walk;
}

APairs Read(const char* text) {
    APairs pairs;
    pairs.FromText(text);
    return pairs;
}

TEST(PairTextTest, WritesEachPairQuotedWithABlank) {
    APairs pairs;
    EXPECT_EQ(pairs.ToText(), "");
    pairs.Set("a", "x");
    EXPECT_EQ(pairs.ToText(), "a=\"x\" ");
    pairs.Set("b", "q\"b\\c\rl\nt\t");
    EXPECT_EQ(pairs.ToText(), "b=\"q\\\"b\\\\c\\rl\\nt\t\" a=\"x\" ");
}

TEST(PairTextTest, RoundTripsQuoteBackslashCarriageReturnAndLineFeed) {
    const char* values[] = {"\"",    "\\",       "\r",
                            "\n",    "\r\n\r\n", "\\\"",
                            "a\\nb", "\\\\\"\"", "\t\x01\x7f\xe9",
                            "end\\", "\"start",  "multi\nline\r\ntext \"quoted\" \\path\\"};
    APairs pairs;
    int i = 0;
    for (const char* value : values)
        pairs.Set(("n" + std::to_string(i++)).c_str(), value);
    APairs back = Read(pairs.ToText().c_str());
    EXPECT_TRUE(back == pairs);
    i = 0;
    for (const char* value : values)
        EXPECT_EQ(back.Get(("n" + std::to_string(i++)).c_str()), value);
}

struct ReadCase {
    const char* text;
    std::vector<std::string> pairs; // in text order, "name=value"
};

TEST(PairTextTest, ReaderRules) {
    const ReadCase cases[] = {
        {"", {}},
        {"   ", {}},
        {"a=\"1\" b=\"2\"", {"a=1", "b=2"}},
        {"   a=\"1\"", {"a=1"}},                         // blanks before a name
        {"a=\"1\"b=\"2\"", {"a=1", "b=2"}},              // no blank needed
        {"a=\"1\" b=2 c=\"3\"", {"a=1"}},                // stop at an unquoted value
        {"a=\"1\" b \"2\"", {"a=1"}},                    // stop without '='
        {"a=\"1\" =\"2\" c=\"3\"", {"a=1", "c=3"}},      // empty name ignored
        {"a=\"1\" b=\"\" c=\"3\"", {"a=1", "c=3"}},      // empty value ignored
        {"a=\"1\" b=\"2", {"a=1"}},                      // unclosed last value lost
        {"a=\"1\" b=\"2\\", {"a=1"}},                    // ends inside an escape
        {"a=\"x\\ty\\q\"", {"a=xtyq"}},                  // other escapes give the byte
        {"a=\"1\" a=\"2\"", {"a=2"}},                    // the later value wins
        {"a=\"1\"junk b=\"2\"", {"a=1", "junk b=2"}},    // stray word joins the name
        {"\tx=\"1\"", {"\tx=1"}},                        // only 0x20 is a blank
        {"a\"b=\"1\"", {"a\"b=1"}},                      // any byte but '=' in a name
        {"a=\"v\\\"w\" b=\"\\\\\"", {"a=v\"w", "b=\\"}}, // protected quotes
    };
    for (const ReadCase& c : cases) {
        APairs pairs;
        pairs.FromText(c.text);
        std::vector<std::string> walk = Walk(pairs);
        std::vector<std::string> expected(c.pairs.rbegin(), c.pairs.rend());
        EXPECT_EQ(walk, expected) << c.text;
    }
}

TEST(PairTextTest, NamesWithEqualsSignsOrLeadingBlanksDoNotReadBack) {
    APairs pairs;
    pairs.Set("a=b", "1");
    APairs back = Read(pairs.ToText().c_str());
    EXPECT_EQ(Walk(back), std::vector<std::string>());
    APairs blank;
    blank.Set(" lead", "1");
    EXPECT_EQ(Read(blank.ToText().c_str()).Get("lead"), "1");
}

TEST(PairTextTest, SkipFlagLeavesOutEmptyAndZeroExceptName) {
    APairs pairs;
    pairs.Set("name", "0");
    pairs.Set("zero", "0");
    pairs.Set("empty", "");
    pairs.Set("kept", "00");
    EXPECT_EQ(pairs.ToText(true), "kept=\"00\" name=\"0\" ");
    EXPECT_EQ(pairs.ToText(), "kept=\"00\" empty=\"\" zero=\"0\" name=\"0\" ");
    pairs.Set("name", "");
    EXPECT_EQ(pairs.ToText(true), "kept=\"00\" name=\"\" ");
}

TEST(PairTextTest, ReadingReplacesTheContents) {
    APairs pairs;
    pairs.Set("old", "1");
    pairs.FromText("new=\"2\" ");
    EXPECT_EQ(pairs.Get("old"), "");
    EXPECT_EQ(pairs.Get("new"), "2");
    pairs.FromText("");
    APair pair;
    EXPECT_FALSE(pairs.PairStart(pair));
}

// The list that setting each pair of the text in turn makes (FromText's rule), to compare a
// read with: the same pairs, order and storage.
APairs SetOneByOne(const std::vector<std::pair<std::string, std::string>>& pairs) {
    APairs list;
    for (const auto& [name, value] : pairs)
        list.Set(name.c_str(), value.c_str());
    return list;
}

bool SameStorage(const APairs& a, const APairs& b) {
    const APairs::Storage x = a.StorageBytes();
    const APairs::Storage y = b.StorageBytes();
    return x.entries_bytes == y.entries_bytes && x.text_bytes == y.text_bytes &&
           std::memcmp(x.entries, y.entries, x.entries_bytes) == 0 &&
           std::memcmp(x.text, y.text, x.text_bytes) == 0;
}

TEST(PairTextTest, AReadHoldsWhatSettingEachPairInTurnHolds) {
    // Short and long lines, names repeated before and after the 32nd pair, escaped values.
    const struct {
        const char* name;
        int pairs;
        int repeat_every; // every so many pairs a name seen before comes again (0: never)
    } cases[] = {
        {"one pair", 1, 0},           {"eight", 8, 0},
        {"nine (indexed)", 9, 0},     {"thirty-two", 32, 0},
        {"thirty-three", 33, 0},      {"a hundred", 100, 0},
        {"repeats in a short", 6, 3}, {"repeats past 32", 70, 7},
        {"repeats at 32", 40, 32},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<std::string, std::string>> pairs;
        std::string text;
        for (int i = 0; i < c.pairs; ++i) {
            const int n = c.repeat_every && i > 0 && i % c.repeat_every == 0 ? i / 2 : i;
            std::string value = "v" + std::to_string(i) + (i % 5 == 0 ? "\"q\\" : "") +
                                std::string(static_cast<size_t>(i % 3), 'x');
            if (i % 4 == 1) value = value.substr(0, 1); // shorter than before: kept in place
            pairs.emplace_back("n" + std::to_string(n), value);
        }
        APairs written = SetOneByOne(pairs);
        // The text in the order the pairs were set (ToText writes the oldest first).
        for (const auto& [name, value] : pairs) {
            APairs one;
            one.Set(name.c_str(), value.c_str());
            text += one.ToText().c_str();
        }
        APairs read;
        read.Set("old", "1");
        read.FromText(AnsiString(text));
        EXPECT_EQ(Walk(read), Walk(written)) << c.name;
        EXPECT_TRUE(SameStorage(read, written)) << c.name;
        for (const auto& [name, value] : pairs)
            EXPECT_EQ(read.Get(name.c_str()), written.Get(name.c_str())) << c.name << " " << name;
        EXPECT_EQ(read.Get("old"), "") << c.name;
    }
}

// The pairs of the text by the reader's rules (pairs.h), read byte by byte in text order.
std::vector<std::pair<std::string, std::string>> ReadByTheRules(const std::string& s) {
    std::vector<std::pair<std::string, std::string>> pairs;
    size_t at = 0;
    while (at < s.size()) {
        while (at < s.size() && s[at] == ' ')
            ++at;
        const size_t equals = s.find('=', at);
        if (equals == std::string::npos || equals + 1 >= s.size() || s[equals + 1] != '"') break;
        std::string value;
        size_t i = equals + 2;
        bool closed = false;
        while (i < s.size()) {
            if (s[i] == '"') {
                closed = true;
                break;
            }
            if (s[i] != '\\') {
                value += s[i++];
                continue;
            }
            if (i + 1 >= s.size()) break;
            const char c = s[i + 1];
            value += c == 'r' ? '\r' : c == 'n' ? '\n' : c;
            i += 2;
        }
        if (!closed) break;
        const std::string name = s.substr(at, equals - at);
        at = i + 1;
        if (!name.empty() && !value.empty()) pairs.emplace_back(name, value);
    }
    return pairs;
}

// Texts of the bytes that matter to the reader (blanks, '=', quotes, backslashes and the
// letters of the escapes) in any order, and lines of many pairs with escapes and repeated
// names: read whole, as FromText reads them, and read straight into place (FromTextReversed)
// as reading into another list and moving that one gives.
TEST(PairTextTest, AReadIntoPlaceHoldsWhatAReadMovedThereHolds) {
    std::vector<std::string> texts = {
        "",
        "   ",
        "a=\"1\"",
        " a=\"1\" b=\"\" =\"x\" c=\"3\\\"\\\\\\r\\n\" ",
        "a=\"1\" b=\"cut short",
        "a=\"1\" b=\"ends in a backslash\\",
        "a=\"1\" b=no quote c=\"3\"",
        "a=\"1\" a=\"again\" b=\"2\"",
        "name=\"" + std::string(300, 'd') + "\\\"" + std::string(100, 'e') + "\"",
    };
    for (int count : {8, 9, 20, 32, 33, 70}) {
        std::string line;
        for (int i = 0; i < count; ++i) {
            // Names come again among the 70; values of escaped quotes and backslashes.
            line += " k" + std::to_string(count == 70 ? i % 40 : i) + "=\"v\\\\";
            for (int quotes = i % 4; quotes > 0; --quotes)
                line += "\\\"";
            line += "\\n\"";
        }
        texts.push_back(line);
    }
    std::srand(7);
    const char bytes[] = {' ', '=', '"', '\\', 'a', 'b', 'r', 'n'};
    for (int i = 0; i < 3000; ++i) {
        std::string text;
        for (int n = std::rand() % 60; n > 0; --n)
            text += bytes[std::rand() % 8];
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        APairs read;
        read.FromText(AnsiString(text));
        APairs by_rules = SetOneByOne(ReadByTheRules(text));
        EXPECT_EQ(Walk(read), Walk(by_rules));
        EXPECT_TRUE(SameStorage(read, by_rules));
        APairs moved;
        moved = std::move(read);
        APairs in_place;
        in_place.Set("old", "1");
        in_place.FromTextReversed(text.c_str());
        EXPECT_EQ(Walk(in_place), Walk(moved));
        ASSERT_TRUE(SameStorage(in_place, moved));
        for (const auto& [name, value] : ReadByTheRules(text))
            EXPECT_EQ(in_place.Get(name.c_str()), moved.Get(name.c_str())) << name;
        EXPECT_EQ(in_place.Get("old"), "");
        in_place.Set("later", "l");
        EXPECT_EQ(in_place.Get("later"), "l");
    }
}

TEST(APairsTest, ReadsAbsentNamesAsEmptyOrZero) {
    APairs pairs;
    EXPECT_EQ(pairs.Get("x"), "");
    EXPECT_STREQ(pairs.GetC("x"), "");
    EXPECT_EQ(pairs.GetInt("x"), 0);
    pairs.Set("n", "  -42abc");
    EXPECT_EQ(pairs.GetInt("n"), -42);
    pairs.Set("w", "abc");
    EXPECT_EQ(pairs.GetInt("w"), 0);
    pairs.SetInt("i", -7);
    EXPECT_EQ(pairs.Get(AnsiString("i")), "-7");
    pairs.SetInt("i", 0);
    EXPECT_EQ(pairs.Get("i"), "0");
}

TEST(APairsTest, NullValueRemovesEmptyValueStays) {
    APairs pairs;
    pairs.Set("a", "1");
    pairs.Set(AnsiString("b"), AnsiString());
    EXPECT_EQ(Walk(pairs), (std::vector<std::string>{"b=", "a=1"}));
    pairs.Set("a", nullptr);
    EXPECT_EQ(Walk(pairs), (std::vector<std::string>{"b="}));
    EXPECT_EQ(pairs.Add(APairCreate("c", "3")), 1);
    EXPECT_EQ(pairs.Get("c"), "3");
}

TEST(APairsTest, ReplacingKeepsThePlace) {
    APairs pairs;
    pairs.Set("a", "1");
    pairs.Set("b", "2");
    pairs.Set("a", "3");
    EXPECT_EQ(pairs.ToText(), "b=\"2\" a=\"3\" ");
}

TEST(APairsTest, CopyWalksInReverseAndComparesEqual) {
    APairs source;
    source.Set("a", "1");
    source.Set("b", "2");
    source.Set("c", "3");
    APairs copy(source);
    EXPECT_EQ(Walk(source), (std::vector<std::string>{"c=3", "b=2", "a=1"}));
    EXPECT_EQ(Walk(copy), (std::vector<std::string>{"a=1", "b=2", "c=3"}));
    EXPECT_TRUE(copy == source);
    APairs assigned;
    assigned.Set("z", "9");
    assigned = source;
    EXPECT_TRUE(assigned == source);
    EXPECT_EQ(assigned.Get("z"), "");
    assigned = assigned;
    EXPECT_TRUE(assigned == source);
}

// A list handed on by moving walks as a copy of it would (reversed), so that what is written
// from it does not depend on whether it was copied or moved on its way; it finds every name
// (short lists are searched pair by pair, long ones through their table), and the list moved
// from is empty and usable again.
TEST(APairsTest, AMovedListWalksAsItsCopyWouldAndLeavesItsSourceEmpty) {
    for (int count : {0, 1, 3, 40}) {
        SCOPED_TRACE(count);
        const auto make = [count] {
            APairs pairs;
            for (int i = 0; i < count; ++i)
                pairs.Set(("k" + std::to_string(i)).c_str(), std::to_string(i).c_str());
            if (count > 2) {
                pairs.Set("k1", nullptr);          // a removal
                pairs.Set("k2", "replaced value"); // a value change keeps its place
            }
            return pairs;
        };
        APairs source = make();
        APairs copy(source);
        APairs moved(std::move(source));
        EXPECT_EQ(Walk(moved), Walk(copy));
        EXPECT_EQ(moved.ToText(), copy.ToText());
        for (int i = 0; i < count; ++i) {
            const std::string name = "k" + std::to_string(i);
            EXPECT_EQ(moved.Get(name.c_str()), copy.Get(name.c_str())) << name;
        }
        EXPECT_TRUE(Walk(source).empty());
        EXPECT_EQ(source.ToText(), "");
        source.Set("again", "1");
        EXPECT_EQ(Walk(source), (std::vector<std::string>{"again=1"}));

        APairs target;
        target.Set("z", "9");
        APairs second = make();
        target = std::move(second);
        EXPECT_EQ(Walk(target), Walk(copy));
        EXPECT_EQ(target.Get("z"), "");
        EXPECT_TRUE(Walk(second).empty());
        APairs& self = target;
        target = std::move(self);
        EXPECT_EQ(Walk(target), Walk(copy));
    }
}

TEST(APairsTest, ComparisonTreatsEmptyAsAbsentAndCaseAsDifferent) {
    APairs a;
    APairs b;
    a.Set("x", "");
    EXPECT_TRUE(a == b);
    a.Set("Name", "1");
    b.Set("name", "1");
    EXPECT_TRUE(a != b);
    b.Set("Name", "1");
    a.Set("name", "1");
    EXPECT_TRUE(a == b);
    b.Set("name", "2");
    EXPECT_FALSE(a == b);
}

TEST(APairsTest, SetPairsReplacesKeepsAndAdds) {
    APairs target;
    target.Set("keep", "k");
    target.Set("shared", "old");
    APairs other;
    other.Set("shared", "new");
    other.Set("n1", "1");
    other.Set("n2", "2");
    target.SetPairs(other);
    EXPECT_EQ(target.Get("keep"), "k");
    EXPECT_EQ(target.Get("shared"), "new");
    EXPECT_EQ(target.Get("n1"), "1");
    EXPECT_EQ(target.Get("n2"), "2");
    APairs passed(other); // what SetPairs walks: its by-value argument
    std::vector<std::string> walk = Walk(target);
    std::vector<std::string> passed_walk = Walk(passed);
    std::vector<std::string> new_names;
    for (const std::string& pair : walk)
        if (pair[0] == 'n') new_names.push_back(pair);
    std::vector<std::string> passed_new;
    for (const std::string& pair : passed_walk)
        if (pair[0] == 'n') passed_new.push_back(pair);
    EXPECT_EQ(new_names, passed_new);
}

TEST(APairsTest, PointerWalkHandsOutTableTexts) {
    APairs pairs;
    pairs.Set("a", "1");
    pairs.Set("b", "2");
    const char* name = nullptr;
    const char* value = nullptr;
    ASSERT_TRUE(pairs.PairStart(&name, &value));
    EXPECT_STREQ(name, "b");
    EXPECT_STREQ(value, "2");
    ASSERT_TRUE(pairs.PairNext(&name, &value));
    EXPECT_STREQ(name, "a");
    EXPECT_FALSE(pairs.PairNext(&name, &value));
    EXPECT_STREQ(name, "a");
    APair pair{"keep", "me"};
    EXPECT_FALSE(APairs().PairStart(pair));
    EXPECT_EQ(pair.name, "keep");
}

TEST(APairsTest, ManyReplacementsSurviveTableRebuilds) {
    APairs pairs;
    for (int i = 0; i < 50; ++i)
        pairs.Set(("k" + std::to_string(i)).c_str(), "v");
    for (int round = 0; round < 20; ++round) {
        for (int i = 0; i < 50; ++i) {
            std::string value(static_cast<size_t>(round + i % 7), 'x');
            pairs.Set(("k" + std::to_string(i)).c_str(), value.c_str());
        }
    }
    EXPECT_EQ(Walk(pairs).size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(pairs.Get(("k" + std::to_string(i)).c_str()).Length(), 19 + i % 7);
    EXPECT_TRUE(Read(pairs.ToText().c_str()) == pairs);
}

// Setting many pairs in one call leaves exactly what setting them one by one leaves: the same
// storage (texts, places, walk), every name found, an absent one not. Set in one call straight
// into the place of a list moved on, they are stored as in that list.
TEST(APairsTest, PairsSetInOneCallAreStoredAsSetOneByOne) {
    using Names = std::vector<std::pair<std::string, std::string>>;
    const auto numbered = [](int n, int distinct) {
        Names pairs;
        for (int i = 0; i < n; ++i)
            pairs.push_back({"name" + std::to_string(i % distinct), "value " + std::to_string(i)});
        return pairs;
    };
    struct Case {
        const char* what;
        Names before; // set one by one first
        Names pairs;
    };
    const Case cases[] = {
        {"none", {}, {}},
        {"a few", {}, {{"full_name", "Ann Lee"}, {"email", "ann@x"}, {"u_color", "5"}}},
        {"empty names and values", {}, {{"", "no name"}, {"empty", ""}, {"x", "1"}}},
        {"a name again, longer and then shorter",
         {},
         {{"a", "1"}, {"b", "2"}, {"a", "longer value"}, {"a", "s"}, {"b", ""}}},
        {"into a list that holds pairs", {{"a", "old"}, {"z", "z"}}, {{"a", "new"}, {"b", "b"}}},
        {"texts of every length around 8, 16 and 32 bytes",
         {},
         [] {
             Names pairs;
             for (int length : {0, 1, 7, 8, 9, 15, 16, 17, 31, 32, 33})
                 pairs.push_back({"n" + std::string(length, char('a' + length % 26)),
                                  std::string(length, char('A' + length % 26))});
             return pairs;
         }()},
        {"names of one length, and of lengths 64 apart",
         {},
         {{"ab", "1"}, {"cd", "2"}, {"e", "3"}, {std::string(65, 'e'), "4"}, {"ab", "5"}}},
        {"just past a short list", {}, numbered(9, 9)},
        {"many, each once", {}, numbered(31, 31)},
        {"more than are compared pair by pair", {}, numbered(100, 100)},
        {"many with repeats", {}, numbered(60, 25)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        APairs one_by_one, at_once;
        for (const auto& [name, value] : c.before) {
            one_by_one.Set(name.c_str(), value.c_str());
            at_once.Set(name.c_str(), value.c_str());
        }
        std::vector<APairSpan> spans;
        for (const auto& [name, value] : c.pairs) {
            one_by_one.Set(name.c_str(), value.c_str());
            spans.push_back({name.data(), name.size(), value.data(), value.size()});
        }
        at_once.SetSpans(spans.data(), spans.size());
        const APairs::Storage a = one_by_one.StorageBytes(), b = at_once.StorageBytes();
        ASSERT_EQ(std::string(static_cast<const char*>(a.entries), a.entries_bytes),
                  std::string(static_cast<const char*>(b.entries), b.entries_bytes));
        ASSERT_EQ(std::string(a.text, a.text_bytes), std::string(b.text, b.text_bytes));
        if (c.before.empty()) {
            // Set in one call into a list moved on, and straight into place, store the same.
            APairs set;
            set.SetSpans(spans.data(), spans.size());
            APairs moved(std::move(set));
            APairs in_place;
            in_place.Set("dropped", "d");
            in_place.SetSpansReversed(spans.data(), spans.size());
            const APairs::Storage m = moved.StorageBytes(), r = in_place.StorageBytes();
            ASSERT_EQ(std::string(static_cast<const char*>(m.entries), m.entries_bytes),
                      std::string(static_cast<const char*>(r.entries), r.entries_bytes));
            ASSERT_EQ(std::string(m.text, m.text_bytes), std::string(r.text, r.text_bytes));
            EXPECT_EQ(Walk(moved), Walk(in_place));
            for (const auto& [name, value] : c.pairs)
                EXPECT_EQ(moved.Get(name.c_str()), in_place.Get(name.c_str())) << name;
            EXPECT_EQ("", in_place.Get("dropped"));
        }
        EXPECT_EQ(Walk(one_by_one), Walk(at_once));
        for (const auto& [name, value] : c.pairs)
            EXPECT_EQ(one_by_one.Get(name.c_str()), at_once.Get(name.c_str())) << name;
        EXPECT_EQ("", at_once.Get("absent"));
        at_once.Set("later", "l");
        EXPECT_EQ("l", at_once.Get("later"));
    }
}

// The same steps on a list made on the heap and on one cut from blocks, and what each holds
// after them.
struct TwinLists {
    APairs heap, cut;
};

// The pairs of list number i: a few short ones, sometimes more than a short list holds
// (an index then) and sometimes a text longer than is cut from a block.
std::vector<std::pair<std::string, std::string>> PairsOf(int i) {
    std::vector<std::pair<std::string, std::string>> pairs;
    const int count = 1 + i % 12;
    for (int p = 0; p < count; ++p)
        pairs.push_back({"key" + std::to_string(p), "value " + std::to_string(i * 31 + p)});
    if (i % 97 == 0) pairs.push_back({"long", std::string(5000, 'l')});
    return pairs;
}

void SetAll(APairs& list, const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::vector<APairSpan> spans;
    for (const auto& [name, value] : pairs)
        spans.push_back({name.data(), name.size(), value.data(), value.size()});
    list.SetSpans(spans.data(), spans.size());
}

TEST(APairsBlocksTest, ListsCutFromBlocksHoldWhatHeapListsHoldThroughEveryChange) {
    const size_t before = pair_storage::Blocks();
    constexpr int kLists = 3000;
    std::vector<TwinLists> lists(kLists);
    for (int i = 0; i < kLists; ++i)
        SetAll(lists[static_cast<size_t>(i)].heap, PairsOf(i));
    {
        APairsBlocks blocks;
        for (int i = 0; i < kLists; ++i) {
            APairs& cut = lists[static_cast<size_t>(i)].cut;
            SetAll(cut, PairsOf(i));
            if (i % 2) cut = APairs(std::move(cut)); // moved as the book's load moves some
        }
    }
    for (int i = 1; i < kLists; i += 2)
        lists[static_cast<size_t>(i)].heap = APairs(std::move(lists[static_cast<size_t>(i)].heap));
    const auto same = [&](const char* step) {
        for (int i = 0; i < kLists; ++i) {
            TwinLists& t = lists[static_cast<size_t>(i)];
            ASSERT_TRUE(SameStorage(t.heap, t.cut)) << step << ", list " << i;
            ASSERT_EQ(Walk(t.heap), Walk(t.cut)) << step << ", list " << i;
            ASSERT_TRUE(t.heap == t.cut) << step << ", list " << i;
        }
    };
    same("made");
    // Short arrays were cut from blocks, 8 bytes past a multiple of 16; the heap's are not.
    const auto placed = [](const APairs& list) {
        return reinterpret_cast<uintptr_t>(list.StorageBytes().text) % 16;
    };
    EXPECT_EQ(8u, placed(lists[1].cut));
    EXPECT_EQ(0u, placed(lists[1].heap));
    EXPECT_EQ(0u, placed(lists[97].cut)) << "a long text comes from the heap";
    EXPECT_GE(pair_storage::Blocks(), before + 2);

    // Changes after the blocks' time: values longer and shorter, new names, removals, copies,
    // moves and emptying, each list given back in its own turn.
    for (int i = 0; i < kLists; ++i) {
        TwinLists& t = lists[static_cast<size_t>(i)];
        for (APairs* list : {&t.heap, &t.cut}) {
            list->Set("key0", i % 3 ? "a value much longer than the one it replaces" : "s");
            list->Set("added", "new");
            if (i % 5 == 0) list->Set("key1", nullptr);
            if (i % 7 == 0) *list = APairs(*list);
            if (i % 11 == 0) list->Clear();
        }
    }
    same("changed");
    for (int i = 0; i < kLists; i += 3) {
        TwinLists& t = lists[static_cast<size_t>(i)];
        const APairs source = t.heap;
        t.heap = source;
        t.cut = source;
    }
    same("copied over");
    std::vector<APairs> moved;
    for (TwinLists& t : lists)
        moved.push_back(std::move(t.cut));
    lists.clear();
    moved.clear();
    EXPECT_EQ(before, pair_storage::Blocks()) << "every block went with its last list";
}

TEST(APairsBlocksTest, ABlockGoesWithItsLastListAndAnInnerTimeKeepsItsOwnBlocks) {
    const size_t before = pair_storage::Blocks();
    std::vector<APairs> lists(20000);
    {
        APairsBlocks blocks;
        for (size_t i = 0; i < lists.size(); ++i)
            lists[i].Set("name",
                         ("a value of some forty bytes, number " + std::to_string(i)).c_str());
    }
    const size_t made = pair_storage::Blocks() - before;
    EXPECT_GE(made, 4u) << "the lists need several blocks";
    for (size_t i = 1; i + 1 < lists.size(); ++i)
        lists[i].Clear();
    EXPECT_EQ(before + 2, pair_storage::Blocks()) << "the first and the last list keep theirs";
    lists.front().Set("name", "changed in place");
    lists.back().Set("other", "a second pair moves the arrays to the heap");
    EXPECT_EQ(before + 1, pair_storage::Blocks()) << "the last list grew out of its block";
    EXPECT_EQ("changed in place", lists.front().Get("name"));
    lists.clear();
    EXPECT_EQ(before, pair_storage::Blocks());

    APairs outer_first, inner, outer_second;
    {
        APairsBlocks outer;
        outer_first.Set("a", "1");
        {
            APairsBlocks nested;
            inner.Set("b", "2");
            EXPECT_EQ(before + 2, pair_storage::Blocks()) << "the inner time cuts its own";
        }
        outer_second.Set("c", "3");
        EXPECT_EQ(before + 2, pair_storage::Blocks()) << "the outer time cuts on from its block";
    }
    const auto at = [](const APairs& list) {
        return reinterpret_cast<uintptr_t>(list.StorageBytes().text);
    };
    EXPECT_GT(at(outer_second), at(outer_first));
    EXPECT_LT(at(outer_second) - at(outer_first), 4096u);
    inner.Clear();
    EXPECT_EQ(before + 1, pair_storage::Blocks());
    outer_first.Clear();
    outer_second.Clear();
    EXPECT_EQ(before, pair_storage::Blocks());
    APairs after;
    after.Set("d", "4");
    EXPECT_EQ(0u, at(after) % 16) << "without a time of blocks, lists are the heap's";
    EXPECT_EQ(before, pair_storage::Blocks());
}

TEST(APairsBlocksTest, BlocksGivenBackInATimeOfBlocksAreCutAgainAndGoWhenItEnds) {
    const size_t before = pair_storage::Blocks();
    const auto fill = [](std::vector<APairs>& lists, const char* what) {
        for (size_t i = 0; i < lists.size(); ++i)
            lists[i].Set("name", (std::string(what) + " number " + std::to_string(i)).c_str());
    };
    std::vector<APairs> old(20000);
    {
        APairsBlocks blocks;
        fill(old, "an old value of some thirty bytes");
    }
    const size_t made = pair_storage::Blocks() - before;
    ASSERT_GE(made, 4u);
    std::vector<APairs> fresh(20000);
    {
        APairsBlocks blocks;
        old.clear();
        EXPECT_EQ(before + made, pair_storage::Blocks()) << "kept to be cut again";
        fill(fresh, "a new value of some thirty bytes");
        EXPECT_EQ(before + made, pair_storage::Blocks()) << "no new block was needed";
    }
    for (size_t i = 0; i < fresh.size(); i += 997)
        EXPECT_EQ(("a new value of some thirty bytes number " + std::to_string(i)).c_str(),
                  fresh[i].Get("name"));
    fresh.clear();
    EXPECT_EQ(before, pair_storage::Blocks());

    APairs list;
    {
        APairsBlocks outer;
        {
            APairsBlocks inner;
            list.Set("a", "1");
        }
        list.Clear();
        EXPECT_EQ(before + 1, pair_storage::Blocks()) << "kept while the outer time lasts";
    }
    EXPECT_EQ(before, pair_storage::Blocks()) << "given back when the outermost time ends";
}

// Deleting a value may compact the table into a copy of its live pairs; when nothing is left
// the copy is no table at all, yet the list must go on as an empty list (read, compare, copy,
// be written to and be destroyed).
// A kept stamp tells that a list has not changed: every change, through each way a list
// changes (a long list's indexed one too), gives a stamp the list never had, and the calls
// that change nothing keep it.
TEST(APairsTest, EveryChangeGivesANewStampAndNoChangeKeepsIt) {
    std::string many;
    for (int i = 0; i < 20; ++i)
        many += "k" + std::to_string(i) + "=\"v\" ";
    const struct {
        const char* name;
        bool changes;
        void (*call)(APairs& list);
    } cases[] = {
        {"a new name", true, [](APairs& l) { l.Set("new", "1"); }},
        {"a longer value", true, [](APairs& l) { l.Set("a", "a longer value than before"); }},
        {"a shorter value", true, [](APairs& l) { l.Set("a", "x"); }},
        {"an equal value", false, [](APairs& l) { l.Set("a", "1"); }},
        {"a removal", true, [](APairs& l) { l.Set("a", nullptr); }},
        {"the removal of an absent name", false, [](APairs& l) { l.Set("absent", nullptr); }},
        {"a read", true, [](APairs& l) { l.FromText("a=\"1\" b=\"2\""); }},
        {"a read in place", true, [](APairs& l) { l.FromTextReversed("a=\"1\" b=\"2\""); }},
        {"a read of a name twice", true, [](APairs& l) { l.FromTextReversed("a=\"1\" a=\"2\""); }},
        {"pairs set at once", true,
         [](APairs& l) {
             const APairSpan spans[] = {{"z", 1, "9", 1}};
             l.SetSpans(spans, 1);
         }},
        {"pairs of another list", true,
         [](APairs& l) {
             APairs other;
             other.Set("c", "3");
             l.SetPairs(other);
         }},
        {"a copy assigned", true,
         [](APairs& l) {
             const APairs other = l;
             l = other;
         }},
        {"a list moved in", true,
         [](APairs& l) {
             APairs other = l;
             l = std::move(other);
         }},
        {"a clear", true, [](APairs& l) { l.Clear(); }},
        {"a walk", false,
         [](APairs& l) {
             APair pair;
             for (bool more = l.PairStart(pair); more; more = l.PairNext(pair)) {
             }
         }},
    };
    for (const bool indexed : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (indexed ? ", indexed" : ""));
            APairs list;
            list.FromText(AnsiString(indexed ? many + "a=\"1\" b=\"2\"" : "a=\"1\" b=\"2\""));
            const uint64_t before = list.Stamp();
            EXPECT_NE(before, 0u);
            APairs other = list;
            EXPECT_NE(other.Stamp(), before);
            c.call(list);
            if (c.changes)
                EXPECT_NE(list.Stamp(), before);
            else
                EXPECT_EQ(list.Stamp(), before);
        }
    }
    // The list moved from changes too: it is left empty.
    APairs source;
    source.Set("a", "1");
    const uint64_t before = source.Stamp();
    APairs taken = std::move(source);
    EXPECT_NE(source.Stamp(), before);
    EXPECT_NE(taken.Stamp(), before);
    EXPECT_EQ(APairs().Stamp(), 0u);
}

// A copy of a list without pairs (one never changed, one emptied, one whose pairs were all
// removed) is an empty list with a stamp of its own that takes pairs like any other.
TEST(APairsTest, ACopyOfAnEmptyListIsAnEmptyListOfItsOwn) {
    APairs fresh;
    APairs cleared;
    cleared.Set("a", "1");
    cleared.Clear();
    APairs removed;
    removed.Set("a", "1");
    removed.Set("a", nullptr);
    for (const APairs* source : {&fresh, &cleared, &removed}) {
        APairs copy(*source);
        EXPECT_EQ(copy.Count(), 0u);
        EXPECT_EQ(copy.ToText(), "");
        EXPECT_NE(copy.Stamp(), 0u);
        EXPECT_NE(copy.Stamp(), source->Stamp());
        EXPECT_NE(APairs(*source).Stamp(), copy.Stamp());
        copy.Set("b", "2");
        EXPECT_EQ(copy.ToText(), "b=\"2\" ");
        EXPECT_EQ(source->Count(), 0u);
    }
}

TEST(APairsTest, DeletionsLeaveAWorkingTable) {
    const std::string large(10000, 'x');
    struct Case {
        const char* what;
        int replacements; // of one small value before the deletion
        const char* value; // set once before the replacements
        bool keep_other;   // a second pair stays in the list
    } cases[] = {
        {"large value deleted", 0, large.c_str(), false},
        {"large value deleted beside another pair", 0, large.c_str(), true},
        {"often-replaced value deleted", 300, "v", false},
        {"often-replaced value deleted beside another pair", 300, "v", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        APairs pairs;
        if (c.keep_other) pairs.Set("other", "o");
        pairs.Set("name", c.value);
        for (int i = 0; i < c.replacements; ++i)
            pairs.Set("name", std::string(static_cast<size_t>(10 + i % 20), 'r').c_str());
        pairs.Set("name", nullptr);
        APairs empty;
        if (c.keep_other) empty.Set("other", "o");
        EXPECT_TRUE(pairs == empty);
        EXPECT_TRUE(empty == pairs);
        EXPECT_EQ(pairs.Get("name"), "");
        EXPECT_EQ(pairs.ToText(), c.keep_other ? "other=\"o\" " : "");
        APairs copy(pairs);
        EXPECT_TRUE(copy == pairs);
        pairs.Set("again", "a");
        EXPECT_EQ(pairs.Get("again"), "a");
        pairs.Set("again", nullptr);
        pairs.Clear();
        EXPECT_TRUE(pairs == APairs());
    }
}

bool RingHolds(const std::string& text) {
    for (const std::string& line : LogRingLines())
        if (line.find(text) != std::string::npos) return true;
    return false;
}

// The counters are process-wide: the check runs in a child process of its own, where no
// other list has been made.
TEST(UtilLogStuffTest, LogsAnImbalanceOfMadeAndDestroyedLists) {
    EXPECT_EXIT(
        {
            msg_ring_init(100);
            util_log_stuff();
            const bool quiet_when_balanced = !RingHolds("apair_new=");
            auto* kept = new APairs;
            { APairs gone; }
            util_log_stuff();
            const bool logged = RingHolds("ERROR:apair_new=2 new2=0 tot=2 del=1");
            delete kept;
            std::exit(quiet_when_balanced && logged ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(UtilLogStuffTest, CountsCopiesApart) {
    EXPECT_EXIT(
        {
            msg_ring_init(100);
            auto* source = new APairs;
            auto* copy = new APairs(*source);
            util_log_stuff();
            const bool logged = RingHolds("ERROR:apair_new=1 new2=1 tot=2 del=0");
            delete copy;
            delete source;
            std::exit(logged ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
