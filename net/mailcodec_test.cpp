// Tests of the encoded header words and their decoders.
#include "net/mailcodec.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Decoded(const std::string& header) {
    std::vector<char> text(header.begin(), header.end());
    text.push_back(0);
    return mime_decode_header_words(text.data());
}

TEST(HeaderWords, DecodeInPlaceAndNeverGrow) {
    const struct {
        const char* header;
        const char* decoded;
    } cases[] = {
        {"=?iso-8859-1?Q?Caf=E9_au_lait?=", "Caf\xE9 au lait"},
        {"Re: =?utf-8?B?SGVsbG8=?= world", "Re: Hello world"},
        {"=?x?B?SGk=?=", "Hi"},
        {"=?x?b?SGk=?=", "Hi"},
        {"=?a?Q?x?= =?a?Q?y?=", "xy"},              // the fold between two words goes
        {"=?a?Q?x?=\r\n \t=?a?B?eQ==?= z", "xy z"}, // folded on two lines
        {"=?a?Q?x?= and =?a?Q?y?=", "x and y"},     // words apart keep the text between
        {"=?a?Q?x_?= =?a?Q?_y?=", "x  y"},          // blanks inside the words stay
        {"plain text", "plain text"},
        {"a =?x?B?S!k=?= b", "a  b"},                       // a bad character removes the word
        {"=?x?X?abc?= =?x?Q?y?=", "=?x?X?abc?= =?x?Q?y?="}, // unknown letter: rest unchanged
        {"=?x?Q?y?= =?x?X?abc?=", "y =?x?X?abc?="},
        {"=?x?Q?abc", "=?x?Q?abc"}, // no "?=": unchanged
        {"=?x?Q", "=?x?Q"},
        {"=?x?Q?=4?=", "=4"}, // '=' with one digit before the end
        {"=?x?q?=e9=E9?=", "\xE9\xE9"},
        {"=?x?Q?a=ZZb?=", "a"},              // =ZZ is the byte 0: the decoded text ends there
        {"=?x?Q?=3D=3F=5F?=", "=?_"},        // decoded bytes are not searched again
        {"=?utf-8*en?B?w6k=?=", "\xC3\xA9"}, // a language suffix is not used
        {"=?x?B?SGVsbG8?=", "Hello"},        // short last group: two bytes
        {"=?x?B?SGVsbA?=", "Hell"},          // short last group: one byte
        {"=?x?B?SGVsbG8gd?=", "Hello "},     // one character left over is ignored
        {"=?x?B?"
         "?=",
         ""},
    };
    for (const auto& c : cases) {
        const std::string got = Decoded(c.header);
        EXPECT_EQ(got, c.decoded) << c.header;
        EXPECT_LE(got.size(), std::string(c.header).size());
    }
}

TEST(HeaderWords, ALongWordIsCutToTheWorkBufferNotPastIt) {
    std::string header = "=?x?Q?" + std::string(5000, 'a') + "?= end";
    const std::string got = Decoded(header);
    EXPECT_EQ(got, std::string(1999 - 4, 'a') + " end");
    std::string b = "=?x?B?";
    for (int i = 0; i < 1500; ++i)
        b += "QUJD";
    b += "?=!";
    const std::string got_b = Decoded(b);
    // 1,999 characters are decoded at most, and the count stays below the limit.
    EXPECT_LT(got_b.size(), 1999u);
    EXPECT_EQ(got_b.substr(0, 6), "ABCABC");
    EXPECT_EQ(got_b.back(), '!');
}

TEST(Base64Decode, GroupsPaddingLimitAndBadCharacters) {
    const struct {
        const char* text;
        int limit;
        int count;
        const char* bytes;
    } cases[] = {
        {"QUJD", 0, 3, "ABC"},
        {"QUI=", 0, 2, "AB"},
        {"QQ==", 0, 1, "A"},
        {"QQ==QUJD", 0, 4, "AABC"},
        {"QUJDQUJD", 4, 3, "ABC"},
        {"QUJDQUJD", 7, 6, "ABCABC"},
        {"QUJD", 3, 0, ""},
        {"QU!D", 0, -1, ""},
        {"Q", 0, 0, ""},
        {"QUI", 0, 2, "AB"},
        {"", 0, 0, ""},
    };
    for (const auto& c : cases) {
        char out[64];
        std::memset(out, 'x', sizeof out);
        const int n = mime_base64_decode(c.text, out, c.limit);
        EXPECT_EQ(n, c.count) << c.text;
        if (n >= 0) {
            EXPECT_EQ(std::string(out), c.bytes) << c.text;
        }
    }
}

TEST(QDecode, StopsAtTheQuestionMarkAndKeepsToTheSize) {
    char out[10];
    EXPECT_STREQ(mime_q_decode("a_b=41?tail", out, sizeof out), "a bA");
    EXPECT_STREQ(mime_q_decode("abcdefghijkl", out, sizeof out), "abcdef"); // size - 4
    EXPECT_EQ(mime_hex_pair("e9"), 0xE9);
    EXPECT_EQ(mime_hex_pair("E9"), 0xE9);
    EXPECT_EQ(mime_hex_pair("ZZ"), 0);
    EXPECT_EQ(mime_hex_digit('f'), 15);
    EXPECT_EQ(mime_hex_digit('g'), 0);
}

std::vector<std::string> logged;
void Logger(const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    logged.push_back(line);
}

TEST(HeaderWords, TheHookHearsEachStepAndCanBeSwitchedOff) {
    logged.clear();
    mime_set_log(&Logger);
    Decoded("=?x?Q?a?= =?x?X?b?=");
    mime_set_log(nullptr);
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_NE(logged[1].find("unknown encoding 'X'"), std::string::npos) << logged[1];
    Decoded("=?x?Q?a?=");
    EXPECT_EQ(logged.size(), 2u);
}

} // namespace
