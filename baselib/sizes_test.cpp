// Tables of the yes/no words and the size texts, both ways.
#include "baselib/sizes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Pins down the words, readers and writers of the size helpers, including results that surprise at
// first sight, such as wrapped gigabytes and units behind a blank. Reading and Writing run one
// table row through several functions, so a row shows where they differ. Failures in those loops
// print the row's input, which tells the rows apart.
TEST(Sizes, Words) {
    EXPECT_EQ(1, is_true_word("YES"));
    EXPECT_EQ(1, is_true_word("Selected"));
    EXPECT_EQ(0, is_true_word("1"));
    EXPECT_EQ(0, is_true_word(nullptr));
    EXPECT_EQ(0, is_true_word(""));
    EXPECT_EQ(1, is_false_word("Off"));
    EXPECT_EQ(0, is_false_word("nope"));
    EXPECT_EQ(1, is_yes("True"));
    EXPECT_EQ(0, is_yes("no"));
}

TEST(Sizes, Reading) {
    // "10 mb" loses its unit in the first-word readers but not in the digit reader, and "5mk" is
    // megabytes for the former and kilobytes for the latter. The lowest int is written as
    // -2147483647 - 1 because 2147483648 does not fit an int.
    struct Case {
        const char* text;
        int bytes;
        int mb;
        int digits;
    } cases[] = {
        {"10mb", 10485760, 10, 10485760},
        {"10 mb", 10, 10, 10485760},
        {"2gig", -2147483647 - 1, 2000, -2147483647 - 1},
        {"3k", 3072, 0, 3072},
        {"2048k", 2097152, 2, 2097152},
        {"7", 7, 7, 7},
        {"5mk", 5242880, 5, 5120},
        {"1,000k", 1024, 0, 1024000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.bytes, size_to_bytes(c.text)) << c.text;
        EXPECT_EQ(c.mb, size_to_mb(c.text)) << c.text;
        EXPECT_EQ(c.digits, size_digits_to_bytes(c.text)) << c.text;
    }
    EXPECT_DOUBLE_EQ(1.5e9, size_to_bytes_decimal("1.5g"));
    EXPECT_DOUBLE_EQ(2e6, size_to_bytes_decimal("2mb"));
    EXPECT_DOUBLE_EQ(3e3, size_to_bytes_decimal("3K"));
    EXPECT_DOUBLE_EQ(42, size_to_bytes_decimal("42"));
}

TEST(Sizes, Writing) {
    // The rows sit around the switching points: 10000 is the first count captioned in KB, and
    // 22020096 is 21 * 1048576, the first megabyte count without tenths.
    struct Case {
        int bytes;
        const char* text;
        const char* caption;
        const char* caption_b;
    } cases[] = {
        {1, "1", "1 byte", "1 B"},
        {999, "999", "999 bytes", "999 B"},
        {1536, "1.5kb", "1,536 bytes", "1,536 B"},
        {10000, "9.8kb", "9 KB", "9 KB"},
        {21504, "21kb", "21 KB", "21 KB"},
        {1048576, "1.0mb", "1,024 KB", "1,024 KB"},
        {20000000, "19.1mb", "19 MB", "19 MB"},
        {22020096, "21mb", "21 MB", "21 MB"},
        {1073741824, "1.0gig", "1,024 MB", "1,024 MB"},
        {-5, "-5", "-5 bytes", "-5 B"},
    };
    for (const Case& c : cases) {
        char out[64];
        EXPECT_STREQ(c.text, bytes_text(out, c.bytes)) << c.bytes;
        EXPECT_STREQ(c.caption, bytes_caption(c.bytes, out, sizeof out)) << c.bytes;
        EXPECT_STREQ(c.caption_b, bytes_caption_b(c.bytes, out, sizeof out)) << c.bytes;
    }
    char out[64];
    // Size 13 leaves 13 - 10 = 3 characters of "1,536 bytes".
    EXPECT_STREQ("1,5", bytes_caption(1536, out, 13));
    // The double factor keeps the product out of int range limits.
    EXPECT_STREQ("30gb", bytes_text_d(out, 30.0 * 1073741824));
    EXPECT_STREQ("1.5gb", bytes_text_d(out, 1.5 * 1073741824));
    EXPECT_STREQ("2.0kb", bytes_text_d(out, 2048));
    EXPECT_STREQ("512", bytes_text_d(out, 512));
    // The limit itself stays plain; one more switches to thousands.
    EXPECT_STREQ("90000", count_text_k(90000, out));
    EXPECT_STREQ("90k", count_text_k(90001, out));
    EXPECT_STREQ("6m", count_text_k(6000000, out));
}

TEST(Sizes, PhoneNumbers) {
    char phone[] = "+1 555-0100";
    EXPECT_EQ(1, is_phone_number(phone));
    EXPECT_STREQ("+15550100", phone);
    char bad[] = "555 12a4";
    EXPECT_EQ(0, is_phone_number(bad));
    // find returning 0 means the text now begins with "55512": the blank before the bad byte is
    // already gone.
    EXPECT_EQ(0, std::string(bad).find("55512")) << "partly changed";
}

} // namespace
