// Tests of e-mail address lists: the splitting table, canonical writing, first names, and
// keeping lists without duplicate addresses.
#include "foundation/addresses.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>; // address, name

// Checks the address functions from the split in place up to keeping lists, mostly with tables of
// inputs and expected results. This helper gives lib_split_email_list a writable, terminated copy,
// because the split writes into its text, and turns the pointers into strings before the copy is
// gone. It takes at most 20 entries, the size of its arrays. Tests of the limits and of short
// buffers call the functions directly, and no state passes from one test to another.
Entries Split(const std::string& text) {
    std::vector<char> copy(text.begin(), text.end());
    copy.push_back('\0');
    char* addresses[20];
    char* names[20];
    const int count = lib_split_email_list(copy.data(), addresses, names, 20);
    Entries entries;
    for (int i = 0; i < count; ++i)
        entries.emplace_back(addresses[i], names[i]);
    return entries;
}

// An empty entries list states that the text yields no address at all.
struct SplitCase {
    const char* text;
    Entries entries;
};

TEST(EmailListTest, SplitsAddressLists) {
    const SplitCase cases[] = {
        {"a@x.org, Ann Bee <ann@y.org>, \"Bee, Ann\" <ab@z.org>",
         {{"a@x.org", ""}, {"ann@y.org", "Ann Bee"}, {"ab@z.org", "Bee, Ann"}}},
        {"\"Say \\\"Hi\\\"\" <hi@x.org>", {{"hi@x.org", "Say \"Hi\""}}},
        {"<only@x.org>", {{"only@x.org", ""}}},
        {"me@x.org <not an address>", {{"me@x.org", "me@x.org"}}},
        {"Name <nothing", {}},
        {"nobody", {}},
        {"a@x.org (Comment here)", {{"a@x.org (Comment here)", ""}}},
        {"Odd (x<y) z@q.org", {{"Odd (x<y) z@q.org", "Odd (x<y) z@q.org"}}},
        {"Joe (work) <joe@w.org>", {{"joe@w.org", "Joe (work)"}}},
        {"  , ,a@b.c,,  ", {{"a@b.c", ""}}},
        {"\t a@b.c \r\n", {{"a@b.c", ""}}},
        {"a@b.c, \"odd, x@y.z", {{"a@b.c", ""}, {"\"odd, x@y.z", ""}}},
        {"\"Unclosed <u@x.org>, v@x.org", {}},
        {"\"Quoted\" <no-at-sign>", {}},
        {"\"Quoted\" mid@x.org <no-at", {{"mid@x.org", "Quoted"}}},
        {"Ann <ann@y.org> trailing", {{"ann@y.org", "Ann"}}},
    };
    for (const SplitCase& c : cases)
        EXPECT_EQ(Split(c.text), c.entries) << c.text;
}

TEST(EmailListTest, StopsAtTheMaximumAndTheCommaLimit) {
    std::string text;
    for (int i = 0; i < 1500; ++i)
        text += "a@b,";
    std::vector<char> copy(text.begin(), text.end());
    copy.push_back('\0');
    // Larger than the 1001 entries expected, so that the comma limit ends the second split and not
    // the maximum.
    std::vector<char*> addresses(2000);
    std::vector<char*> names(2000);
    EXPECT_EQ(lib_split_email_list(copy.data(), addresses.data(), names.data(), 3), 3);
    // The first split has written zero bytes into the copy, so it must be filled afresh.
    copy.assign(text.begin(), text.end());
    copy.push_back('\0');
    const int count = lib_split_email_list(copy.data(), addresses.data(), names.data(), 2000);
    // 1000 commas are cut, which makes 1001 pieces. The last keeps the other 500 repeats of "a@b,"
    // uncut and counts as one address, as the next check shows.
    EXPECT_EQ(count, 1001);
    EXPECT_EQ(std::string(addresses[1000]).substr(0, 8), "a@b,a@b,");
}

TEST(EmailListTest, ReadsOnlyTheFirst999Bytes) {
    // 990 blanks leave 9 of the 999 bytes for the address, which ends up as "abc@defgh". With 1000
    // blanks below, nothing of the address is read.
    std::string text = std::string(990, ' ') + "abc@defgh.org";
    AList<AnsiString> entries = LibExtractEmailAddressList(text.c_str());
    ASSERT_EQ(entries.Count(), 1);
    EXPECT_EQ(entries.Item(0), "abc@defgh");
    text = std::string(1000, ' ') + "x@y.org";
    EXPECT_EQ(LibExtractEmailAddressList(text.c_str()).Count(), 0);
}

TEST(EmailListTest, SplitsOneEntry) {
    // Ten bytes hold nine of text and the terminator, so both the found address and the text
    // copied when there is no entry are cut at nine.
    char address[10];
    char name[10];
    EXPECT_EQ(lib_split_one_email("Ann Bee <ann@example.org>", address, name, sizeof address), 1);
    EXPECT_STREQ(address, "ann@examp");
    EXPECT_STREQ(name, "Ann Bee");
    EXPECT_EQ(lib_split_one_email("no address here", address, name, sizeof address), 0);
    EXPECT_STREQ(address, "no addres");
    EXPECT_STREQ(name, "");
    AnsiString a;
    AnsiString n;
    EXPECT_FALSE(LibSplitOneEmail("plain", a, n));
    EXPECT_EQ(a, "plain");
    EXPECT_EQ(n, "");
    EXPECT_TRUE(LibSplitOneEmail("x@y, z@w", a, n));
    EXPECT_EQ(a, "x@y");
    EXPECT_EQ(LibExtractEmail("Ann <ann@y.org>"), "ann@y.org");
    EXPECT_EQ(LibExtractEmail("plain"), "");
    EXPECT_EQ(LibExtractEmailName("Ann <ann@y.org>"), "Ann");
    EXPECT_EQ(LibExtractEmailName("plain"), "");
}

// One input with both results: encoded is what LibEmailEncode gives, single what
// LibEmailEncodeSingle gives.
struct EncodeCase {
    const char* name;
    const char* address;
    const char* encoded;
    const char* single;
};

TEST(EmailEncodeTest, WritesCanonicalAddressTexts) {
    // The two results differ where the name holds a comma, a semicolon, a backslash or a double
    // quote: the single form leaves these as they are, without quotes or escapes. For "<" and ">"
    // both forms quote.
    const EncodeCase cases[] = {
        {"", "a@b", "a@b", "a@b"},
        {"a@b", "a@b", "a@b", "a@b"},
        {"Ann Bee", "a@b", "Ann Bee <a@b>", "Ann Bee <a@b>"},
        {"Bee, Ann", "a@b", "\"Bee, Ann\" <a@b>", "Bee, Ann <a@b>"},
        {"Ann; x", "a@b", "\"Ann; x\" <a@b>", "Ann; x <a@b>"},
        {"Back\\slash", "a@b", "\"Back\\\\slash\" <a@b>", "Back\\slash <a@b>"},
        {"Say \"Hi\"", "a@b", "\"Say \\\"Hi\\\"\" <a@b>", "Say \"Hi\" <a@b>"},
        {"a<b", "a@b", "\"a<b\" <a@b>", "\"a<b\" <a@b>"},
        {"a>b", "a@b", "\"a>b\" <a@b>", "\"a>b\" <a@b>"},
    };
    for (const EncodeCase& c : cases) {
        EXPECT_EQ(LibEmailEncode(c.name, c.address), c.encoded) << c.name;
        EXPECT_EQ(LibEmailEncodeSingle(c.name, c.address), c.single) << c.name;
    }
}

TEST(EmailEncodeTest, CutsAt998Bytes) {
    const std::string name(2000, '"');
    const AnsiString encoded = LibEmailEncode(name.c_str(), "a@b");
    // Each quote mark becomes two bytes, so the escaped name stops at 990. With its two quotes,
    // the blank, the brackets and the 3 bytes of the address that makes exactly 998, so the
    // address is still whole.
    EXPECT_EQ(encoded.Length(), 998);
    // A name that needs no quoting has no limit of its own; the output buffer cuts it, and here
    // the 998 bytes are all name.
    EXPECT_EQ(LibEmailEncode(std::string(1200, 'n').c_str(), "a@b").Length(), 998);
}

TEST(EmailListTest, ListsAndReformatting) {
    // The unquoted comma separates, and "Bee" alone has no "@", so only "Ann <x@y>" is left of the
    // first name.
    AList<AnsiString> entries = LibSplitEmailList("Bee, Ann <x@y>, \"Bee, Ann\" <ab@z>", false);
    ASSERT_EQ(entries.Count(), 2);
    EXPECT_EQ(entries.Item(0), "Ann <x@y>");
    EXPECT_EQ(entries.Item(1), "\"Bee, Ann\" <ab@z>");
    entries = LibSplitEmailList("\"Bee, Ann\" <ab@z>", true);
    EXPECT_EQ(entries.Item(0), "Bee, Ann <ab@z>");
    EXPECT_EQ(LibListToString(AList<AnsiString>()), "");
    EXPECT_EQ(LibEmailListToString(LibSplitEmailList("a@b,c@d", false)), "a@b, c@d");
    EXPECT_EQ(ReformatEmailAddressList("no valid entry", true), "no valid entry");
    EXPECT_EQ(ReformatEmailAddressList("a@b ,  Ann <c@d>", false), "a@b, Ann <c@d>");
    EXPECT_EQ(ReformatEmailAddressList("\"Bee, Ann\" <ab@z>", false), "\"Bee, Ann\" <ab@z>");
    // The single form applies because the list has exactly one entry; the same text without the
    // flag keeps its quotes in the check above.
    EXPECT_EQ(ReformatEmailAddressList("\"Bee, Ann\" <ab@z>", true), "Bee, Ann <ab@z>");
    AList<AnsiString> texts;
    texts.Add("Ann <ann@y>");
    texts.Add("bare@x");
    // This element yields no address and is left out, so two names come from three texts.
    texts.Add("no entry");
    AList<AnsiString> names = LibExtractEmailNames(texts);
    ASSERT_EQ(names.Count(), 2);
    EXPECT_EQ(names.Item(0), "Ann");
    EXPECT_EQ(names.Item(1), "bare@x");
}

struct FirstNameCase {
    const char* name;
    const char* first;
};

TEST(FirstNameTest, TakesTheFirstName) {
    // "Smith," has no blank and is returned whole, while "Smith, " has one with nothing behind it
    // and falls back to the text before the comma. "J", "J." and "Dr. Smith" give nothing, because
    // a single character or a final dot is refused.
    const FirstNameCase cases[] = {
        {"John Smith", "John"},
        {"Smith, John", "John"},
        {"Smith, John Paul", "John"},
        {"Smith, ", "Smith"},
        {"J", ""},
        {"J.", ""},
        {"Dr. Smith", ""},
        {"Smith,", "Smith,"},
        {"Madonna", "Madonna"},
        {"", ""},
        {"Smith,  \tJo", "Jo"},
        {"Ann Lee, Jr", "Ann"},
    };
    for (const FirstNameCase& c : cases)
        EXPECT_EQ(LibExtractFirstName(c.name), c.first) << c.name;
    // The refusal of initials happens in LibExtractFirstName; the function below it still gives
    // them.
    EXPECT_EQ(LibExtractFirstNameDo("J."), "J.");
    EXPECT_EQ(LibExtractEmailFirstName("\"Smith, John\" <js@x>"), "John");
    EXPECT_EQ(LibExtractEmailFirstName("plain"), "");
    // A bare address has an empty display name, and so no first name.
    EXPECT_EQ(LibExtractEmailFirstName("js@x"), "");
}

TEST(EmailListTest, KeepsListsWithoutDuplicateAddresses) {
    AList<AnsiString> list;
    LibAddEmailToList(list, "Ann <ann@y>", false);
    // Not added: the address is already there, and the differing name does not matter. The next
    // one is added, since addresses compare by exact bytes.
    LibAddEmailToList(list, "Other Name <ann@y>", false);
    LibAddEmailToList(list, "ANN@y", false);
    LibAddEmailToList(list, "first@x", true);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Item(0), "first@x");
    EXPECT_EQ(list.Item(1), "Ann <ann@y>");
    EXPECT_EQ(list.Item(2), "ANN@y");
    EXPECT_TRUE(LibEmailIsInList("ann@y", list));
    // The address asked for is compared as given, so a text with a name does not match even though
    // its address is in the list.
    EXPECT_FALSE(LibEmailIsInList("Ann <ann@y>", list));
    // Add itself makes no check, which is how the list gets a second ann@y and two elements
    // without an address.
    list.Add("Again <ann@y>");
    list.Add("junk");
    list.Add("more junk");
    // Both elements with ann@y go, whatever their names, which leaves 4 of 6.
    LibRemoveEmailFromList(list, "x <ann@y>");
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list.Item(0), "first@x");
    EXPECT_EQ(list.Item(1), "ANN@y");
    // This text has no entry and so the empty address, which matches "junk" and "more junk".
    LibRemoveEmailFromList(list, "nothing");
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Item(1), "ANN@y");
}

} // namespace
