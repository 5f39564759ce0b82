// Tests of HTML to text: the line-break and paragraph tags, style blocks, references (and
// the short shape a reference must have), blanks, and an unclosed tag.
#include "foundation/htmltext.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs LibHtmlToText over tables of input and expected text, one table for each group of rules:
// general conversion, ampersands that start no reference, and numeric references out of range.
// Each row is converted on its own, and the input is printed when a row fails. A last test covers
// a zero byte inside the input.
struct HtmlCase {
    const char* html;
    const char* text;
};

TEST(HtmlToTextTest, Converts) {
    // A blank from "&nbsp;" is added by the reference branch, which does not shrink runs, so two
    // blanks stand before the "x". In "a<br> \n b" the blanks follow a line feed already in the
    // output and are dropped.
    const HtmlCase cases[] = {
        {"a<BR>b", "a\r\nb"},
        {"a<br>b", "a\r\nb"},
        {"one<p>two", "one\r\n\r\ntwo"},
        {"one<P>two", "one\r\n\r\ntwo"},
        {"one</p>two", "onetwo"},
        {"a<br/>b", "ab"},
        {"a<br class=x>b", "ab"},
        {"<b>bold</b> text", "bold text"},
        {"x<style>p { color: red }</style>y", "xy"},
        {"x<STYLE>body</Style>y", "xy"},
        {"x<style>a<br>b&amp;c</style>y", "x\r\n&y"},
        {"&amp; &lt; &LT; &gt; &quot; &nbsp;x", "& < < > \"  x"},
        {"&copy; 2024", "&copy; 2024"},
        {"&#65;&#66;C", "ABC"},
        {"&#065;", "A"},
        {"&#65abc;", "A"},
        {" a \n b", "a b"},
        {"\r\n  x", "x"},
        {"a\r\nb", "a b"},
        {"a\tb", "a\tb"},
        {"a<br> \n b", "a\r\nb"},
        {"before <unclosed tag", "before "},
        {"", ""},
    };
    for (const HtmlCase& c : cases)
        EXPECT_EQ(LibHtmlToText(c.html), c.text) << c.html;
}

TEST(HtmlToTextTest, AnAmpersandWithoutAShortReferenceIsOrdinary) {
    // "&abcdefghij;" has ten letters and is a well-formed but unknown name, while
    // "&verylongname1;" is too long to be a reference. Both come out unchanged, by different
    // paths. In "&a<b>c;" the "<" ends the name, so the tag is still removed.
    const HtmlCase cases[] = {
        {"AT&T is <b>big</b>; yes", "AT&T is big; yes"},
        {"a & b;", "a & b;"},
        {"&;", "&;"},
        {"&verylongname1;", "&verylongname1;"},
        {"&abcdefghij;", "&abcdefghij;"},
        {"fish&chips", "fish&chips"},
        {"&amp", "&amp"},
        {"&a<b>c;", "&ac;"},
    };
    for (const HtmlCase& c : cases)
        EXPECT_EQ(LibHtmlToText(c.html), c.text) << c.html;
}

TEST(HtmlToTextTest, NumericReferencesOutsideOneTo255BecomeAPlaceholder) {
    // Reading stops as soon as the value passes 255, at 999 for the ten nines, so long numbers
    // cannot overflow. "x41" has no leading digits and reads as 0.
    const HtmlCase cases[] = {
        {"a&#0;b", "a?b"},
        {"a&#;b", "a?b"},
        {"a&#x41;b", "a?b"},
        {"a&#256;b", "a?b"},
        {"a&#8364;b", "a?b"},
        {"a&#9999999999;b", "a?b"},
        {"a&#255;b", "a\xff"
                     "b"},
        {"a&#1;b", "a\x01"
                   "b"},
    };
    for (const HtmlCase& c : cases)
        EXPECT_EQ(LibHtmlToText(c.html), c.text) << c.html;
}

TEST(HtmlToTextTest, ReadsOnlyUpToTheFirstZeroByte) {
    // The length is given because a plain literal would already end at the zero byte.
    EXPECT_EQ(LibHtmlToText(AnsiString("ab\0<br>cd", 9)), "ab");
}

} // namespace
