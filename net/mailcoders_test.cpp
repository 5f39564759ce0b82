// Tests of the coders beside the header word decoding: golden texts, round trips, bad input
// and outputs that do not fit.
#include "net/mailcoders.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "net/mailcodec.h"

namespace {

// An output buffer with a guard zone behind the size that a call is given.
class Guarded {
  public:
    // Allocates sixteen bytes more than the call under test is told of, and fills the whole buffer
    // with '#', so that any other value behind size_ shows a write past the end.
    explicit Guarded(int size) : size_(size), bytes_(static_cast<std::size_t>(size) + 16, '#') {}
    char* data() { return bytes_.data(); }
    int size() const { return size_; }
    bool GuardIntact() const {
        for (std::size_t i = static_cast<std::size_t>(size_); i < bytes_.size(); ++i)
            if (bytes_[i] != '#') return false;
        return true;
    }
    // Reads up to the first zero byte. As the buffer starts out without one, this suits only calls
    // that have written a terminator.
    std::string Text() const { return std::string(bytes_.data()); }
    // Takes the count from the caller, so decoded zero bytes survive. The count must not be
    // negative, which is why the helpers below test for failure first.
    std::string Bytes(int count) const {
        return std::string(bytes_.data(), static_cast<std::size_t>(count));
    }

  private:
    int size_;
    std::vector<char> bytes_;
};

// The byte at each index equals the index, beginning with a zero byte, so the result must be
// handled by size and not as a C string. The counter is an int because an unsigned char would wrap
// before reaching 256.
std::string AllBytes() {
    std::string all;
    for (int c = 0; c < 256; ++c)
        all += static_cast<char>(c);
    return all;
}

// Returns the encoded text, or on failure whatever was left in the buffer between '<' and '>'.
// Neither bracket is in the Base64 alphabet, so a failure cannot pass for a result.
std::string Base64(const std::string& bytes, int size = 1000) {
    Guarded out(size);
    std::string in = bytes + '?'; // the byte at n - 1 is never encoded
    // The size passed includes the appended '?': "f" goes in with a count of 2 and comes out as
    // the encoding of one byte.
    const int n = mime_base64_encode(reinterpret_cast<const unsigned char*>(in.data()),
                                     static_cast<int>(in.size()), out.data(), out.size());
    EXPECT_TRUE(out.GuardIntact());
    if (n < 0) return "<" + out.Text() + ">";
    EXPECT_EQ(n, static_cast<int>(out.Text().size()));
    return out.Text();
}

TEST(MailCoders, HexValueIsTheDigitOfEveryByte) {
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(mime_hex_value(static_cast<char>(c)), mime_hex_digit(static_cast<char>(c))) << c;
    EXPECT_EQ(mime_hex_value('f'), 15);
    EXPECT_EQ(mime_hex_value('F'), 15);
    // A character that is no hex digit gives 0, the same as '0', so the value alone does not tell
    // a caller that the input was valid.
    EXPECT_EQ(mime_hex_value('g'), 0);
}

TEST(MailCoders, Base64EncodesTheGoldenTextsAndRoundTrips) {
    const struct {
        const char* bytes;
        const char* text;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xFF\xFE", "//4="},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Base64(c.bytes), c.text) << c.bytes;
    // No line breaks however long, and back through the decoder byte for byte.
    const std::string all = AllBytes() + AllBytes();
    const std::string text = Base64(all);
    // 512 bytes make 171 groups, the last one padded, so 684 characters; these fit the helper's
    // default buffer of 1000.
    EXPECT_EQ(text.size(), 4 * ((all.size() + 2) / 3));
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
    std::vector<char> back(all.size() + 1);
    // A wrong count must stop the test here, because the comparison below reads all.size() bytes
    // of the result.
    ASSERT_EQ(mime_base64_decode(text.c_str(), back.data(), 0), static_cast<int>(all.size()));
    EXPECT_EQ(std::string(back.data(), all.size()), all);
}

TEST(MailCoders, Base64RefusesAnOutputThatDoesNotFit) {
    EXPECT_EQ(Base64("foobar", 9), "Zm9vYmFy"); // eight characters and the terminator
    // The empty brackets show that a refused output holds an empty string, not the part of the
    // text that would have fitted.
    EXPECT_EQ(Base64("foobar", 8), "<>");
    EXPECT_EQ(Base64("f", 4), "<>");
    // With a count of 1 there is only the byte that is left out, so the single byte of room is
    // just enough for the terminator.
    Guarded out(1);
    const unsigned char none[] = {0};
    EXPECT_EQ(mime_base64_encode(none, 1, out.data(), out.size()), 0);
    EXPECT_EQ(out.Text(), "");
    EXPECT_TRUE(out.GuardIntact());
}

// Returns the decoded bytes, or the terminated partial output in brackets on failure. The raw
// return value goes to count when a caller wants to tell -1 from a length.
std::string UuLine(const char* line, int size = 100, int* count = nullptr) {
    Guarded out(size);
    const int n = mime_uu_decode_line(line, out.data(), out.size());
    EXPECT_TRUE(out.GuardIntact()) << line;
    if (count) *count = n;
    if (n < 0) return "<" + out.Text() + ">";
    return out.Bytes(n);
}

TEST(MailCoders, UuLinesDecodeWithEitherZeroCharacterAndWithoutTrailingBlanks) {
    const std::string url = "http://www.wikipedia.org\r\n";
    // The first character is the byte count plus 32: '#' is 35, so three bytes follow. In "0V%T"
    // the values 16, 54, 5 and 52 join to 24 bits, which split into 67, 97 and 116, "Cat". The URL
    // has 26 bytes, hence ':' (58), and its last group carries two bytes, so its fourth character
    // holds only zero bits and may be '`', a blank or absent.
    const struct {
        const char* line;
        std::string bytes;
    } cases[] = {
        {"#0V%T", "Cat"},
        {"::'1T<#HO+W=W=RYW:6MI<&5D:6$N;W)G#0H`", url},
        {"::'1T<#HO+W=W=RYW:6MI<&5D:6$N;W)G#0H ", url},
        {"::'1T<#HO+W=W=RYW:6MI<&5D:6$N;W)G#0H", url}, // the blank stripped by a mailer
        {"::'1T<#HO+W=W=RYW:6MI<&5D:6$N;W)G#0H`\r\n", url},
        {"`", ""}, // the closing line of zero bytes
        {" ", ""},
        {"", ""},
        {"!80", "a"},                       // one byte of a group of four
        {"$0V%T", std::string("Cat\0", 4)}, // a count past the characters: zero bits
    };
    for (const auto& c : cases)
        EXPECT_EQ(UuLine(c.line), c.bytes) << c.line;
    int count = 0;
    // Three bytes and one more fit in four. With a size of 3 the call fails, but leaves the two
    // bytes that fitted, terminated.
    EXPECT_EQ(UuLine("#0V%T", 4, &count), "Cat");
    EXPECT_EQ(count, 3);
    EXPECT_EQ(UuLine("#0V%T", 3, &count), "<Ca>");
    EXPECT_EQ(count, -1);
}

std::string ReadAll(std::FILE* file) {
    // A stream that was just written needs a repositioning call before it may be read; this one
    // also makes the read start at the first byte.
    std::rewind(file);
    std::string all;
    char chunk[512];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        all.append(chunk, n);
    return all;
}

TEST(MailCoders, UuEncodedFilesGiveLinesOf45BytesThatDecodeBack) {
    const struct {
        std::size_t length;
        std::vector<std::size_t> lines; // bytes of each line
    } cases[] = {
        {0, {}}, {1, {1}}, {45, {45}}, {46, {45, 1}}, {100, {45, 45, 10}},
    };
    for (const auto& c : cases) {
        std::FILE* in = std::tmpfile();
        std::FILE* out = std::tmpfile();
        ASSERT_TRUE(in && out);
        std::string bytes;
        // 37 is odd, so the values do not repeat within 256 steps. The data begins with a zero
        // byte and includes values above 127.
        for (std::size_t i = 0; i < c.length; ++i)
            bytes += static_cast<char>(i * 37 % 256);
        std::fwrite(bytes.data(), 1, bytes.size(), in);
        std::rewind(in);
        // The return value counts the characters written, line ends included: a single input byte
        // gives a count character, one group of four and CR LF, so 7.
        const long written = mime_uu_encode_file(in, out);
        const std::string text = ReadAll(out);
        EXPECT_EQ(written, static_cast<long>(text.size())) << c.length;
        std::string decoded;
        std::size_t line_count = 0;
        for (std::size_t at = 0; at < text.size(); ++line_count) {
            const std::size_t end = text.find("\r\n", at);
            ASSERT_NE(end, std::string::npos) << "every line ends with CR LF";
            const std::string line = text.substr(at, end - at);
            // Guards the indexing of c.lines below against an encoder that writes too many lines;
            // the check after the loop catches too few.
            ASSERT_LT(line_count, c.lines.size());
            EXPECT_EQ(line[0], static_cast<char>(c.lines[line_count] + 32));
            // Each begun group of three bytes takes four characters: 45 bytes make a line of 61,
            // 10 bytes one of 17.
            EXPECT_EQ(line.size(), 1 + 4 * ((c.lines[line_count] + 2) / 3));
            // The upper bound shuts out '`' (96), so this encoder must write zero bits as a blank,
            // although the decoder takes both.
            for (char ch : line)
                EXPECT_TRUE(ch >= 32 && ch < 96) << static_cast<int>(ch);
            decoded += UuLine(line.c_str());
            at = end + 2;
        }
        EXPECT_EQ(line_count, c.lines.size()) << c.length;
        EXPECT_EQ(decoded, bytes) << c.length;
        std::fclose(in);
        std::fclose(out);
    }
    // Two bytes: the group's zero bits are written as the blank.
    std::FILE* in = std::tmpfile();
    std::FILE* out = std::tmpfile();
    std::fputs("\r\n", in);
    std::rewind(in);
    EXPECT_EQ(mime_uu_encode_file(in, out), 7);
    // '"' is 34, a count of two. The bytes 13 and 10 split into 3, 16, 40 and 0, which plus 32 are
    // '#', '0', 'H' and the blank.
    EXPECT_EQ(ReadAll(out), "\"#0H \r\n");
    std::fclose(in);
    std::fclose(out);
}

TEST(MailCoders, AUuEncodingThatCannotBeWrittenFails) {
    std::FILE* in = std::tmpfile();
    ASSERT_TRUE(in);
    std::fputs("some bytes", in);
    std::rewind(in);
    const std::string path =
        (std::filesystem::temp_directory_path() / "qm-uu-read-only.txt").string();
    // Opening for reading needs an existing file, so an empty one is created first.
    std::FILE* made = std::fopen(path.c_str(), "w");
    ASSERT_TRUE(made);
    std::fclose(made);
    std::FILE* read_only = std::fopen(path.c_str(), "r"); // a real file that takes no writes
    ASSERT_TRUE(read_only);
    // Without a buffer a failed write cannot stay hidden until a later flush or close. The call
    // has to come before any other operation on the stream.
    std::setvbuf(read_only, nullptr, _IONBF, 0);
    EXPECT_EQ(mime_uu_encode_file(in, read_only), -1);
    EXPECT_EQ(mime_uu_encode_file(nullptr, read_only), -1);
    std::fclose(read_only);
    std::fclose(in);
    // Unlike the tmpfile streams this file has a name and is not removed on closing.
    std::remove(path.c_str());
}

std::string QpEncode(const std::string& bytes, int size = 1000) {
    Guarded out(size);
    const int n =
        mime_qp_encode(bytes.data(), static_cast<int>(bytes.size()), out.data(), out.size());
    EXPECT_TRUE(out.GuardIntact());
    if (n < 0) return "<" + out.Text() + ">";
    // The length may be measured up to the first zero byte because a zero byte in the input is
    // written as "=00".
    EXPECT_EQ(n, static_cast<int>(out.Text().size()));
    return out.Text();
}

// The result may hold zero bytes, so it is taken by count, and the terminator is checked at its
// exact place behind the last byte.
std::string QpText(const std::string& text, int size = 1000, int* count = nullptr) {
    Guarded out(size);
    const int n = mime_qp_decode_text(text.c_str(), out.data(), out.size());
    EXPECT_TRUE(out.GuardIntact()) << text;
    if (count) *count = n;
    if (n < 0) return "<" + out.Text() + ">";
    EXPECT_EQ(out.data()[n], 0);
    return out.Bytes(n);
}

TEST(MailCoders, QuotedPrintableEncodesEveryOtherByteInUpperCase) {
    const struct {
        std::string bytes;
        const char* text;
    } cases[] = {
        {"plain text", "plain text"},
        {"Caf\xE9 = ok", "Caf=E9 =3D ok"},
        {"a\r\nb\tc", "a=0D=0Ab=09c"},
        {"end ", "end=20"}, // a last blank would be lost on the way
        {std::string("z\0z", 3), "z=00z"},
        {"~\x7F", "~=7F"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QpEncode(c.bytes), c.text) << c.text;
    // Of eight bytes only four can be used for text. "ab" and "=E9" would make five characters, so
    // the call fails after "ab".
    EXPECT_EQ(QpEncode("abcd", 8), "abcd");
    EXPECT_EQ(QpEncode("abcde", 8), "<abcd>");
    EXPECT_EQ(QpEncode("ab\xE9", 8), "<ab>"); // an encoding is never cut
    // Every byte, and back through the text decoder.
    const std::string all = AllBytes();
    const std::string text = QpEncode(all, 2000);
    int count = 0;
    EXPECT_EQ(QpText(text, 2000, &count), all);
    EXPECT_EQ(count, 256);
}

TEST(MailCoders, QuotedPrintableTextsDecode) {
    // Characters that are no hex digits count as zero, so "=ZZ" gives a zero byte. In "\xE9=3D"
    // the '=' is copied together with the 8-bit byte before it, which leaves "3D" as plain text.
    const struct {
        std::string text;
        std::string bytes;
    } cases[] = {
        {"Caf=E9=\r\n au =\nlait", "Caf\xE9 au lait"}, // soft breaks after CR LF and bare LF
        {"=3d=3D", "=="},
        {"line\r\nnext", "line\r\nnext"},
        {"a=4", "a"}, // a '=' without two characters ends the text
        {"a=", "a"},
        {"=ZZx", std::string("\0x", 2)},
        {"\xE9=3D", "\xE9=3D"}, // an 8-bit byte takes the byte after it along
        {"ab\xE9", "ab\xE9"},   // ... but never the end
        {"=00", std::string("\0", 1)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QpText(c.text), c.bytes) << c.text;
    int count = 0;
    // Here two of the six bytes are kept back. After "abc" there is room for one more byte, but
    // the 8-bit byte and its follower need two.
    EXPECT_EQ(QpText("abcd", 6, &count), "abcd");
    EXPECT_EQ(QpText("abcde", 6, &count), "<abcd>");
    EXPECT_EQ(count, -1);
    EXPECT_EQ(QpText("abc\xE9x", 6, &count), "<abc>"); // a pair is never split
}

std::string QpLine(const char* line, int size = 100) {
    Guarded out(size);
    const int n = mime_qp_decode_line(line, out.data(), out.size());
    EXPECT_TRUE(out.GuardIntact()) << line;
    // The count of zero makes this "<>" whatever the buffer holds, so no terminator is needed and
    // partial output is not compared.
    if (n < 0) return "<" + std::string(out.data(), 0) + ">";
    return out.Bytes(n);
}

TEST(MailCoders, QuotedPrintableLinesEndWithCrLfUnlessSoft) {
    // A '=' that was itself decoded from "=3D" is no soft break, so the line end is added. An
    // escape cut short, as in "x=4", ends the line without one.
    const struct {
        const char* line;
        std::string bytes;
    } cases[] = {
        {"abc=3D", "abc=\r\n"}, {"soft=", "soft"},          {"x=4", "x"},
        {"a\r\n", "a\r\n"}, // the line's own end is not doubled
        {"", "\r\n"},           {"=e9=E9", "\xE9\xE9\r\n"}, {"tail=\r\n", "tail"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QpLine(c.line), c.bytes) << c.line;
    // The call wants more room than its result fills: "ab" gives four bytes and passes with nine,
    // while "abc" would give five and is refused.
    EXPECT_EQ(QpLine("ab", 9), "ab\r\n");
    EXPECT_EQ(QpLine("abc", 9), "<>");
    EXPECT_EQ(QpLine("", 6), "<>");
}

// yEnc as a sender writes it: every byte plus 42, escaped when it would be NUL, LF, CR or '='.
std::string YEncode(const std::string& bytes) {
    std::string text;
    // Counts the characters of the current line. An escape counts as two and is never parted, so a
    // line may reach 129.
    int column = 0;
    for (char b : bytes) {
        // The sum is taken modulo 256: byte 214 becomes 0 and has to be escaped.
        const auto c = static_cast<unsigned char>(static_cast<unsigned char>(b) + 42);
        if (c == 0 || c == '\n' || c == '\r' || c == '=') {
            text += '=';
            // The four escapes come out as "=@", "=J", "=M" and "=}". None is "=y", so data at the
            // start of a line cannot look like a frame line.
            text += static_cast<char>(c + 64);
            column += 2;
        } else {
            text += static_cast<char>(c);
            ++column;
        }
        if (column >= 128) {
            text += "\r\n";
            column = 0;
        }
    }
    return text;
}

std::string YDecode(const std::string& text, int size = 4000) {
    Guarded out(size);
    const int n = mime_ydecode(text.c_str(), out.data(), out.size());
    EXPECT_TRUE(out.GuardIntact());
    if (n < 0) return "<fail>";
    return out.Bytes(n);
}

TEST(MailCoders, YEncBodiesDecodeWithoutTheirFrameLines) {
    const std::string all = AllBytes() + AllBytes();
    const std::string body = "=ybegin part=1 line=128 size=512 name=all.bin\r\n"
                             "=ypart begin=1 end=512\r\n" +
                             YEncode(all) + "\r\n=yend size=512 part=1\r\n";
    EXPECT_EQ(YDecode(body), all);
    // 'r' is 114, less 42 is 72, 'H'. After '=' another 64 comes off: '}' is 125 and gives 19.
    EXPECT_EQ(YDecode("=ybegin line=128 size=2 name=x\nr=}\n=yend size=2\n"), "H\x13");
    EXPECT_EQ(YDecode("r="), "H"); // an escape without its character gives nothing
    // In mid-line "=y" is an ordinary escape: 121 - 64 - 42 is 15. The literal is split because
    // the '8' after "\x0F" would otherwise be read as part of the hex escape.
    EXPECT_EQ(YDecode("x=ybegin"), "N\x0F"
                                   "8;=?D"); // a frame line only at a line's start
    // For these texts without escapes the size must be at least the length plus five: three
    // characters pass with 8, none with 5.
    EXPECT_EQ(YDecode(YEncode("abc"), 8), "abc");
    EXPECT_EQ(YDecode(YEncode("abcd"), 8), "<fail>");
    EXPECT_EQ(YDecode("", 5), "");
    EXPECT_EQ(YDecode("", 4), "<fail>");
}

TEST(MailCoders, OneEncodedWordAtTheStartIsDecodedBeforeTheRest) {
    const struct {
        const char* text;
        const char* result; // null: the text itself comes back
    } cases[] = {
        {"=?utf-8?B?SGk=?= rest", "Hi rest"},
        {"=?x?q?a_b=3F?=", "a b?"},
        {"=?x?Q?a?==?x?Q?b?=", "a=?x?Q?b?="}, // only the first word
        {"=?x?B?S!k=?=z", "z"},               // a bad character removes the word
        {"no word", nullptr},
        {" =?x?Q?a?=", nullptr}, // not at the very start
        {"=?x?QQ?a?=", nullptr}, // the encoding is one letter
        {"=?x?X?a?=", nullptr},
        {"=?x?Q?abc", nullptr},
        {"=??Q?a?=", nullptr}, // no charset
        {"=?x?Q", nullptr},
        {"=?x?", nullptr}, // the text ends after the charset
    };
    for (const auto& c : cases) {
        Guarded out(100);
        // The returned pointer tells the outcome: the output buffer when a word was decoded, the
        // caller's own text when not. The checks below therefore compare addresses as well as
        // contents.
        const char* got = mime_decode_word(c.text, out.data(), out.size());
        EXPECT_TRUE(out.GuardIntact()) << c.text;
        if (c.result) {
            EXPECT_EQ(got, out.data()) << c.text;
            EXPECT_STREQ(got, c.result) << c.text;
        } else {
            EXPECT_EQ(got, c.text) << c.text;
        }
    }
    // A result that does not fit is not cut: the text comes back undecoded.
    const char* text = "=?x?Q?abc?=de";
    // "abc" and the rest "de" need five characters and a terminator, so six bytes are just enough
    // and five are refused.
    Guarded fits(6);
    EXPECT_STREQ(mime_decode_word(text, fits.data(), fits.size()), "abcde");
    Guarded small(5);
    EXPECT_EQ(mime_decode_word(text, small.data(), small.size()), text);
    EXPECT_TRUE(small.GuardIntact());
}

} // namespace
