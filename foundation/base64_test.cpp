// Tests of Base64: the short groups, the line breaks at and around the line length, zero
// bytes, and the decoder's groups, padding and rejections.
#include "foundation/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Sizes the buffer by the bound that the encoder's contract gives and passes the byte count plus
// one, since the last byte is not encoded. The result is read back up to its terminator.
std::string Encode(const std::string& bytes, int line_value, bool crlf) {
    std::vector<char> out(2 * bytes.size() + 5);
    EXPECT_EQ(encode_base64(reinterpret_cast<const unsigned char*>(bytes.c_str()), out.data(),
                            static_cast<int>(bytes.size()) + 1, line_value, crlf ? 1 : 0),
              1);
    return out.data();
}

struct DecodeResult {
    int result;
    std::string bytes;
};

// The buffer has room for one group more than the whole groups in the text, which covers a cut
// last group. A result of -1 gives empty bytes, because a negative count must not reach the string
// constructor.
DecodeResult Decode(const char* text) {
    std::vector<unsigned char> out(3 * (std::char_traits<char>::length(text) / 4 + 1));
    int n = base64_decode(text, out.data());
    return {n, n > 0 ? std::string(reinterpret_cast<char*>(out.data()), n) : std::string()};
}

// One, two and three bytes leave 2, 4 and 0 bits over, which are all the endings the encoder can
// meet. Empty input gives neither padding nor a line break.
TEST(Base64Test, EncodesTheShortGroupsWithPadding) {
    EXPECT_EQ(Encode("M", 73, false), "TQ==");
    EXPECT_EQ(Encode("Ma", 73, false), "TWE=");
    EXPECT_EQ(Encode("Man", 73, false), "TWFu");
    EXPECT_EQ(Encode("", 73, false), "");
    EXPECT_EQ(Encode("", 73, true), "");
}

struct LineCase {
    int bytes;
    bool crlf;
    std::string tail; // what follows the characters
    // Characters before the first break or padding; for 55 bytes that is the first line alone, and
    // the tail holds the second.
    int characters;
};

// With line value 73 a break follows 72 characters. 53 bytes are 424 bits, so 71 characters and
// one "=", and 52 bytes give 70 and two; both reach the limit of 70 and get a lone line feed even
// with CR LF set. 51 bytes give 68 characters and no line feed.
TEST(Base64Test, BreaksLinesAtAndAroundTheLineLength) {
    const LineCase cases[] = {
        {54, true, "\r\n", 72}, {54, false, "\n", 72},      {53, false, "=\n", 71},
        {53, true, "=\n", 71},  {52, false, "==\n", 70},    {52, true, "==\n", 70},
        {51, false, "", 68},    {55, true, "\r\nAQ==", 72}, {108, false, "\n", 72},
    };
    for (const LineCase& c : cases) {
        std::string input(c.bytes, '\x01');
        std::string encoded = Encode(input, 73, c.crlf);
        SCOPED_TRACE(c.bytes);
        std::string head = encoded.substr(0, c.characters);
        EXPECT_EQ(head.find_first_of("\r\n="), std::string::npos);
        if (c.bytes == 108) {
            // Two full lines, each with its break, and nothing after the second.
            EXPECT_EQ(encoded.size(), 2u * 73u);
            EXPECT_EQ(encoded[72], '\n');
            // The second line starts at 73 and its 72 characters end before index 145, where only
            // its break may stand.
            EXPECT_EQ(encoded.substr(73 + 72), "\n");
        } else {
            EXPECT_EQ(encoded.substr(c.characters), c.tail);
        }
    }
}

TEST(Base64Test, EncodesZeroBytesInsideTheText) {
    EXPECT_EQ(Base64Encode(AnsiString("a\0b", 3), false), "YQBi");
    EXPECT_EQ(Base64Encode(AnsiString(std::string(54, 'x')), true).Length(), 74);
}

TEST(Base64Test, DecodesGroupsAndPaddedGroups) {
    EXPECT_EQ(Decode("TWFu").result, 3);
    EXPECT_EQ(Decode("TWFu").bytes, "Man");
    EXPECT_EQ(Decode("TWE=").bytes, "Ma");
    EXPECT_EQ(Decode("TQ==").bytes, "M");
    EXPECT_EQ(Decode("TQ==TWFu").result, 4);
    EXPECT_EQ(Decode("TQ==TWFu").bytes, "MMan");
    EXPECT_EQ(Decode("TWFu\n").bytes, "Man");
    EXPECT_EQ(Decode("").result, 0);
}

// In "TWFu\r\n" two characters are left over, enough to start a group, so the carriage return is
// decoded and refused. "=" is refused here because it stands in the first or second place of its
// group.
TEST(Base64Test, RejectsWhatIsNotOneRunOfGroups) {
    EXPECT_EQ(Decode("TWFu\nTWFu").result, -1);
    EXPECT_EQ(Decode("TW Fu").result, -1);
    EXPECT_EQ(Decode("TWFu\r\n").result, -1);
    EXPECT_EQ(Decode("T=Fu").result, -1);
    EXPECT_EQ(Decode("=QFu").result, -1);
}

TEST(Base64Test, KeepsTheBytesWrittenBeforeABadCharacter) {
    unsigned char out[8] = {};
    EXPECT_EQ(base64_decode("TWFu*AAA", out), -1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 3), "Man");
}

TEST(Base64Test, DecodesACutLastGroupWithoutReadingPastTheText) {
    EXPECT_EQ(Decode("TWFuTQ").bytes, "ManM");
    EXPECT_EQ(Decode("TWFuTWE").bytes, "ManMa");
}

TEST(Base64Test, RoundTripsEveryByteValue) {
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    // Steps of 17 give lengths with each remainder of a division by three, so padded and unpadded
    // endings both occur. The longest, 255 bytes, makes 340 characters, far below the line length
    // of 2000.
    for (size_t n = 0; n <= all.size(); n += 17) {
        std::string input = all.substr(0, n);
        std::string encoded = Encode(input, 2000, false);
        if (!encoded.empty() && encoded.back() == '\n') encoded.pop_back();
        DecodeResult decoded = Decode(encoded.c_str());
        EXPECT_EQ(decoded.bytes, input) << n;
    }
}

} // namespace
