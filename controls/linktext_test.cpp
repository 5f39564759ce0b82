// Tests of the link grammar: link kinds, link extents with blanks in paths, the link under a
// character, and the shell form.
#include "controls/linktext.h"

#include <gtest/gtest.h>

namespace {

// Checks the link grammar with tables of small texts, one table each for the kind of a link, its
// extent and the link under a character, and with single calls for the shell form. The loops use
// EXPECT_EQ, so a failing row does not hide the rows after it, and they print the row's text to
// identify it.
struct KindCase {
    const char* text;
    int kind;
};

TEST(LinkKindTest, TellsTheKindsApart) {
    const KindCase cases[] = {
        {"", kLinkNone},        {"mailto:a@b.c", kLinkWeb},   {"MailTo:a@b.c", kLinkWeb},
        {"http://x", kLinkWeb}, {"HTTPS://x", kLinkWeb},      {"ftp://x", kLinkFtp},
        {"ftp:/x", kLinkNone},  {"www.a", kLinkWeb},          {"WWW.Z", kLinkWeb},
        {"www.2x", kLinkNone},  {"www.", kLinkNone},          {"ftp.example.org", kLinkFtp},
        {"ftp.9", kLinkNone},   {"\\\\server\\x", kLinkPath}, {"\\server", kLinkNone},
        {"C:\\x", kLinkPath},   {"z:\\", kLinkPath},          {"1:\\x", kLinkNone},
        {"C:/x", kLinkNone},    {"example.com", kLinkNone},
    };
    for (const KindCase& c : cases)
        EXPECT_EQ(LinkKind(c.text), c.kind) << c.text;
}

struct ExtentCase {
    const char* text;
    const char* link;
};

TEST(GetLinkTextTest, FindsTheExtentOfEachLink) {
    const ExtentCase cases[] = {
        {"www.example.com. more", "www.example.com"},
        {"http://x.org/a) b", "http://x.org/a"},
        {"http://x.org/a<b", "http://x.org/a"},
        {"C:\\Program Files\\App\\x.txt is here", "C:\\Program Files\\App\\x.txt"},
        {"C:\\dir\\x.txt and more", "C:\\dir\\x.txt"},
        {"C:\\", ""},
        {"C:\\a", "C:\\a"},
        {"mailto:a@b.c d/e", "mailto:a@b.c"},
        {"www.a", "www.a"},
        {"www.2x", ""},
        {"http://a.b/c..", "http://a.b/c."},
        {"http://a.b/c?", "http://a.b/c"},
        {"\\\\server\\share dir\\x", "\\\\server\\share dir\\x"},
        {"ftp://host/my file/x", "ftp://host/my file/x"},
        {"C:\\a  b\\c", "C:\\a  b\\c"},
        {"C:\\a www.b.c/d", "C:\\a"},
        {"C:\\a b c d e f g/h", "C:\\a"},
        {"C:\\a b c d e f/g", "C:\\a b c d e f/g"},
        {"C:\\a b c d e/f", "C:\\a b c d e/f"},
        {"C:\\a b(c/d", "C:\\a"},
        {"C:\\a\tb/c", "C:\\a"},
        {"plain text", ""},
    };
    for (const ExtentCase& c : cases)
        EXPECT_EQ(GetLinkText(c.text), c.link) << c.text;
}

struct IndexCase {
    const char* text;
    int index;
    const char* link;
};

TEST(LinkAtIndexTest, FindsTheLinkUnderACharacter) {
    // The path covers indexes 4 to 29, with its inner blank at 14. Index 15, the "F" of "Files",
    // follows a separator but still finds the link, because the path goes on there; 32 lies in
    // "now".
    const char* path = "see C:\\Program Files\\App\\x.txt now";
    const IndexCase cases[] = {
        {"www.abc.com", 0, ""},
        {"www.abc.com", 1, "www.abc.com"},
        {"www.abc.com", 11, ""},
        {"see www.abc.com now", 4, ""},
        {"see www.abc.com now", 5, "www.abc.com"},
        {"see www.abc.com now", 14, "www.abc.com"},
        {"see www.abc.com now", 16, ""},
        {"see www.abc.com. now", 15, ""},
        {"see www.abc.com.", 15, ""},
        {path, 5, "C:\\Program Files\\App\\x.txt"},
        {path, 14, "C:\\Program Files\\App\\x.txt"},
        {path, 15, "C:\\Program Files\\App\\x.txt"},
        {path, 16, "C:\\Program Files\\App\\x.txt"},
        {path, 20, "C:\\Program Files\\App\\x.txt"},
        {path, 32, ""},
        {"www.abc.com x/y", 12, ""},
        {"www.abc.com x/y", 13, ""},
        {"a b", 2, ""},
    };
    for (const IndexCase& c : cases)
        EXPECT_EQ(LinkAtIndex(c.text, c.index), c.link) << c.text << " @" << c.index;
}

TEST(NormaliseLinkTest, AddsTheSchemeTheShellNeeds) {
    EXPECT_EQ(NormaliseLink("www.x.org"), "http://www.x.org");
    EXPECT_EQ(NormaliseLink("WWW.x.org"), "http://WWW.x.org");
    EXPECT_EQ(NormaliseLink("ftp.x.org"), "ftp://ftp.x.org");
    EXPECT_EQ(NormaliseLink("http://x.org"), "http://x.org");
    EXPECT_EQ(NormaliseLink("C:\\x"), "C:\\x");
    // A text shorter than the prefix must come back unchanged.
    EXPECT_EQ(NormaliseLink("ww"), "ww");
}

} // namespace
