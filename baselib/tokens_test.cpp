// Tables of the tokenizer splits, and tests of the string buffer's growth, the text lists on
// real files, the memory line reader and the bit set.
#include "baselib/bits.h"
#include "baselib/memlines.h"
#include "baselib/sbuf.h"
#include "baselib/strlist.h"
#include "baselib/tokens.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using Splitter = int (*)(char*, char**, const char*, int);

// Brackets make empty and space-holding pieces visible: the pieces "a", "" and "b" give
// "[a][][b]". The check reads pieces[n], so the array needs one slot more than the count of
// pieces.
std::string Join(char** pieces, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += std::string("[") + pieces[i] + "]";
    EXPECT_EQ(nullptr, pieces[n]) << "the array ends with null";
    return out;
}

// Each row runs one splitter with its own delimiters and slot limit. The limit is not the number
// of pieces: split_words given 3 stops after two, and split_fields and split_words_quoted given 4
// also stop after two, the rest of the text being dropped.
TEST(Tokens, Splits) {
    struct Case {
        Splitter split;
        const char* text;
        const char* delimiters;
        int count;
        const char* expect;
    } cases[] = {
        {split_words, "a  b", " ", 10, "[a][b]"},
        {split_words, "  a b c ", " ", 3, "[a][b]"},
        {split_words, "", " ", 10, ""},
        {split_fields, "a,,b", ",", 10, "[a][][b]"},
        {split_fields, "a,b,", ",", 10, "[a][b][]"},
        {split_fields, "\"x,y\",z", ",", 10, "[x,y][z]"},
        {split_fields, "a,b,c,d", ",", 4, "[a][b]"},
        {split_words_quoted, "say \"two words\" end", " ", 10, "[say][\"two words\"][end]"},
        {split_words_unquote, "say \"two words\" end", " ", 10, "[say][two words][end]"},
        {split_words_unquote, "\"open end", " ", 10, "[open end]"},
        {split_words_quoted, "a b c d", " ", 4, "[a][b]"},
    };
    for (const Case& c : cases) {
        // The splitters take a writable char*, so each row works on its own copy instead of on the
        // literal.
        std::string text = c.text;
        char* pieces[16];
        int n = c.split(text.data(), pieces, c.delimiters, c.count);
        EXPECT_EQ(c.expect, Join(pieces, n)) << c.text;
    }
}

TEST(Tokens, SpecialSplits) {
    char* pieces[16];
    std::string text = "x, y";
    // The comma comes back as a piece of its own, while blanks and line ends only separate.
    EXPECT_EQ("[x][,][y]", Join(pieces, split_list(text.data(), pieces, 16)));
    text = "a b\r\nc ,d";
    EXPECT_EQ("[a][b][c][,][d]", Join(pieces, split_list(text.data(), pieces, 16)));
    // The equals sign is a piece of its own with or without blanks around it. The outer quotes go,
    // but the backslash before the inner quote stays, and "z=" yields no empty piece for its
    // missing value.
    text = "k=v n = \"q \\\" w\" z=";
    EXPECT_EQ("[k][=][v][n][=][q \\\" w][z][=]",
              Join(pieces, split_assignments(text.data(), pieces, 16)));
    text = "a;;b";
    EXPECT_EQ("[a][][b]", Join(pieces, split_at_char(text.data(), pieces, ';', 16)));
    text = "a;b;c;d";
    EXPECT_EQ("[a][b]", Join(pieces, split_at_char(text.data(), pieces, ';', 7)));

    text = "one:two";
    // The first call passes the text, later ones pass null and go on from the cursor. Handing out
    // the last piece sets the cursor to null, which makes the next call return null.
    char* cursor = nullptr;
    EXPECT_STREQ("one", split_at(text.data(), ':', &cursor));
    EXPECT_STREQ("two", split_at(nullptr, ':', &cursor));
    EXPECT_EQ(nullptr, cursor);
    EXPECT_EQ(nullptr, split_at(nullptr, ':', &cursor));

    // Unlike split_at_char, which keeps the empty piece in "a;;b", token_next skips runs of
    // delimiters, also at the start and the end.
    text = ",,a,b,,";
    EXPECT_STREQ("a", token_next(text.data(), ",", &cursor));
    EXPECT_STREQ("b", token_next(nullptr, ",", &cursor));
    EXPECT_EQ(nullptr, token_next(nullptr, ",", &cursor));
}

TEST(Tokens, CopiesOfParts) {
    char out[1000];
    EXPECT_STREQ("c d", after_words(out, "a b c d", 2));
    EXPECT_STREQ("", after_words(out, "a b", 2));
    const char* cursor = "key:value";
    // The result is the number of characters copied, and the cursor stops on the delimiter, not
    // behind it.
    EXPECT_EQ(3, copy_until_char(&cursor, ':', out, 100));
    EXPECT_STREQ("key", out);
    EXPECT_STREQ(":value", cursor);
    cursor = "abc--def";
    EXPECT_EQ(3, copy_until_text(&cursor, "--", out, 100));
    EXPECT_STREQ("abc", out);
    cursor = "abcdef";
    // The delimiter does not occur here, so the limit of 2 ends the copy.
    EXPECT_EQ(2, copy_until_text(&cursor, "--", out, 2));
    // Words count from 1, and a number past the last word gives an empty text.
    EXPECT_STREQ("second", nth_word(out, " first\tsecond\r\nthird", 2));
    EXPECT_STREQ("", nth_word(out, "one", 2));
}

TEST(Sbuf, GrowthSteps) {
    sbuf* b = sbuf_new();
    EXPECT_EQ(1000, b->capacity);
    // One byte more than the capacity of 1000 moves it to 5000; the next append brings the length
    // to 5001 and the capacity to 25000.
    sbuf_add(b, std::string(1001, 'a').c_str());
    EXPECT_EQ(5000, b->capacity);
    sbuf_add(b, std::string(4000, 'b').c_str());
    EXPECT_EQ(25000, b->capacity);
    sbuf_add_char(b, 'c');
    sbuf_printf(b, "%d-%s", 7, std::string(2000, 'z').c_str());
    EXPECT_EQ(1001 + 4000 + 1 + 999, b->length) << "a format is cut at 999 bytes";
    EXPECT_EQ(static_cast<size_t>(b->length), strlen(sbuf_text(b)));
    sbuf_free(b);
    sbuf* big = sbuf_new_step(10);
    sbuf_add_bytes(big, std::string(100, 'x').c_str(), 100);
    EXPECT_EQ(100, big->capacity) << "one append may need more than the rule gives";
    sbuf_free(big);

    char* heap = nullptr;
    heap_text_set(&heap, "ab");
    heap_text_append(&heap, "cd");
    EXPECT_STREQ("abcd", heap);
    EXPECT_STREQ("x", heap_text_replace(&heap, "x"));
    heap_free_null(&heap);
    EXPECT_EQ(nullptr, heap);
}

// Follows strcmp: zero means equal. string_list_remove_if removes the items for which this returns
// zero, so the argument "" below takes out just the one empty line.
int NotEqual(const char* text, const void* argument) {
    return strcmp(text, static_cast<const char*>(argument));
}

TEST(StringList, FilesAndOrder) {
    std::string path = std::string(getenv("TMPDIR")) + "/lines.txt";
    FILE* f = fopen(path.c_str(), "wb");
    // Covers a CRLF, a bare LF, an empty line and a last line without an end. Loading puts each
    // line at the head, so the list comes out in reverse file order.
    fputs("one\r\ntwo\n\nthree", f);
    fclose(f);
    string_list* list = string_list_load(path.c_str());
    std::string seen;
    for (string_list* n = list; n; n = n->next)
        seen += std::string(n->text) + ";";
    EXPECT_EQ("three;;two;one;", seen);
    EXPECT_EQ(1, string_list_contains_nc(list, "TWO"));
    EXPECT_EQ(0, string_list_contains(list, "TWO"));
    EXPECT_EQ(1, string_list_remove_if(&list, "", NotEqual));
    EXPECT_EQ(0, string_list_add_unique(&list, "one"));
    string_list_add(&list, "zero", __FILE__, __LINE__, 1);
    EXPECT_EQ(4, string_list_sort_nc(&list));
    EXPECT_EQ(4, string_list_save(list, path.c_str()));
    string_list_free(&list);
    // The sorted list is saved from its head, so loading turns it round and the reverse restores
    // the sorted order.
    list = string_list_load(path.c_str());
    string_list_reverse(&list);
    seen.clear();
    for (string_list* n = list; n; n = n->next)
        seen += std::string(n->text) + ";";
    EXPECT_EQ("one;three;two;zero;", seen);
    // Pieces are also added at the head, which leaves the last one, "y", first.
    EXPECT_EQ(2, string_list_split(&list, "x y", " "));
    EXPECT_STREQ("y", list->text);
    string_list_free(&list);
    EXPECT_EQ(nullptr, list);
}

TEST(MemLines, Readers) {
    char text[] = "a\r\nb";
    mem_lines r;
    mem_lines_init(&r, text, 4);
    EXPECT_STREQ("a", mem_lines_next(&r));
    EXPECT_STREQ("b", mem_lines_next(&r));
    EXPECT_EQ(nullptr, mem_lines_next(&r));
    // Comparing 5 bytes includes the closing null behind the 4 that the reader was given.
    EXPECT_EQ(0, memcmp(text, "a\r\nb", 5)) << "the cut bytes are put back";

    char crlf[] = "x\ny\r\nz";
    int complete = -1;
    mem_lines_init(&r, crlf, 6);
    // Only CRLF ends a line for this reader, so the bare LF stays inside it. The flag is 1 when
    // the line end was found and 0 when the buffer ran out first.
    EXPECT_STREQ("x\ny\r\n", mem_lines_next_crlf(&r, &complete));
    EXPECT_EQ(1, complete);
    EXPECT_STREQ("z", mem_lines_next_crlf(&r, &complete));
    EXPECT_EQ(0, complete);
    EXPECT_EQ(nullptr, mem_lines_next_crlf(&r, &complete));

    int length = 0;
    mem_lines_init(&r, crlf, 6);
    // The raw reader returns a pointer into the buffer itself, and its length counts the line end:
    // "x" and LF make 2, leaving 4 of the 6 bytes.
    EXPECT_EQ(crlf, mem_lines_next_raw(&r, &length));
    EXPECT_EQ(2, length);
    int left = 0;
    EXPECT_STREQ("y\r\nz", mem_lines_rest(&r, &left));
    EXPECT_EQ(4, left);

    // LF, CRLF and a lone CR each come out as CRLF.
    char norm[] = "a\nb\r\n\nc\rd\r";
    char out[1000];
    int after_cr = 0;
    mem_lines_init(&r, norm, static_cast<int>(strlen(norm)));
    EXPECT_STREQ("a\r\n", mem_lines_next_norm(&r, &complete, &after_cr, out));
    EXPECT_STREQ("b\r\n", mem_lines_next_norm(&r, &complete, &after_cr, out));
    EXPECT_STREQ("\r\n", mem_lines_next_norm(&r, &complete, &after_cr, out));
    EXPECT_STREQ("c\r\n", mem_lines_next_norm(&r, &complete, &after_cr, out));
    EXPECT_EQ(0, after_cr);
    EXPECT_STREQ("d\r\n", mem_lines_next_norm(&r, &complete, &after_cr, out));
    EXPECT_EQ(1, after_cr) << "a lone CR ended the buffer";
    EXPECT_EQ(nullptr, mem_lines_next_norm(&r, &complete, &after_cr, out));
    char next[] = "\ne";
    mem_lines_init(&r, next, 2);
    // Says that the previous buffer ended in CR, so the LF opening this one is the second half of
    // that line end and gives no empty line.
    after_cr = 1;
    EXPECT_STREQ("e", mem_lines_next_norm(&r, &complete, &after_cr, out));
    EXPECT_EQ(0, complete);
}

TEST(Bits, Range) {
    // Valid positions are 0 to 19. Setting outside them, or on a null set, returns 0, and testing
    // position 20 reads as 0.
    bit_set* set = bits_new(20);
    EXPECT_EQ(1, bits_set(set, 19, 1));
    EXPECT_EQ(0, bits_set(set, 20, 1));
    EXPECT_EQ(0, bits_set(set, -1, 1));
    EXPECT_EQ(0, bits_set(nullptr, 0, 1));
    EXPECT_EQ(1, bits_test(set, 19));
    EXPECT_EQ(0, bits_test(set, 18));
    EXPECT_EQ(0, bits_test(set, 20));
    bits_set(set, 19, 0);
    EXPECT_EQ(0, bits_test(set, 19));
    bits_set(set, 3, 1);
    bits_clear(set);
    EXPECT_EQ(0, bits_test(set, 3));
    bits_free(set);
}

} // namespace
