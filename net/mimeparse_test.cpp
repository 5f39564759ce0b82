// Tests of the MIME reader of whole messages.
#include "net/mimeparse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Part {
    std::string name, type, type_line, data;
};

struct Parsed {
    std::vector<Part> parts;
    std::string boundary;
    bool overflow = false;
};

// Parses the message with a buffer of out_size bytes (0: the size the reader asks for) that
// is followed by guard bytes, and checks that the message is given back unchanged and that
// nothing was written past the buffer.
Parsed Parse(const std::string& message, long long out_size = 0) {
    std::vector<char> text(message.begin(), message.end());
    text.push_back(0);
    if (out_size == 0) out_size = mime_output_size(text.data());
    std::vector<char> out(static_cast<std::size_t>(out_size) + 64, '#');
    MimeState state;
    Parsed parsed;
    EXPECT_EQ(mime_start(text.data(), out.data(), out_size, &state), 1);
    parsed.boundary = state.boundary;
    EXPECT_EQ(std::string(text.data()), message);
    while (mime_next_part(&state) == 1) {
        EXPECT_EQ(std::string(text.data()), message);
        EXPECT_EQ(state.part_start[state.part_len], 0);
        parsed.parts.push_back(
            {state.name, state.type, state.type_line,
             std::string(state.part_start, static_cast<std::size_t>(state.part_len))});
        if (parsed.parts.size() > 1000) break;
    }
    parsed.overflow = state.overflow;
    for (std::size_t i = static_cast<std::size_t>(out_size); i < out.size(); ++i)
        EXPECT_EQ(out[i], '#') << "written past the buffer at " << i;
    return parsed;
}

TEST(MimeParse, AMessageWithoutBoundaryIsOneUndecodedPart) {
    const Parsed p = Parse("Subject: x\nContent-Type: text/plain; name=\"a.txt\"\n"
                           "Content-Transfer-Encoding: base64\n\nQUJD\nline two\r\nlast");
    ASSERT_EQ(p.parts.size(), 1u);
    EXPECT_EQ(p.parts[0].data, "QUJD\r\nline two\r\nlast\r\n");
    EXPECT_EQ(p.parts[0].type, "text/plain");
    EXPECT_EQ(p.parts[0].type_line, "text/plain; name=\"a.txt\"");
    EXPECT_EQ(p.parts[0].name, "a.txt");
}

TEST(MimeParse, PartsHeadersAndEncodings) {
    const std::string message = "Content-Type: multipart/mixed;\r\n\tboundary=\"abc\"\r\n\r\n"
                                "preamble\r\n"
                                "--abc\r\n"
                                "Content-Type: text/plain; charset=us-ascii\r\n"
                                "Content-Transfer-Encoding: Quoted-Printable\r\n\r\n"
                                "caf=E9 soft=\r\n"
                                "joined\r\n"
                                "--abc\r\n"
                                "Content-Type: application/octet-stream; name=\"x.bin\"\r\n"
                                "Content-Transfer-Encoding: BASE64\r\n"
                                "Content-Disposition: attachment; filename=\"a b.txt\"\r\n\r\n"
                                "QUJD\r\nQUI=\r\nQQ==\r\nQ!==\r\n"
                                "--abc\r\n"
                                "Content-Type:text/html\r\n"
                                "Content-Disposition: attachment; filename=a b.txt\r\n\r\n"
                                "plain\r\n"
                                "--abcdef\r\n\r\n"
                                "after the long boundary\n"
                                "--abc--\r\n"
                                "epilogue\r\n";
    const Parsed p = Parse(message);
    EXPECT_EQ(p.boundary, "abc");
    ASSERT_EQ(p.parts.size(), 4u);
    EXPECT_EQ(p.parts[0].type, "text/plain");
    EXPECT_EQ(p.parts[0].data, "caf\xE9 soft"
                               "joined"); // the line end before the boundary is the boundary's
    EXPECT_EQ(p.parts[1].type, "application/octet-stream");
    EXPECT_EQ(p.parts[1].name, "a b.txt"); // the disposition's name wins, coming later
    EXPECT_EQ(p.parts[1].data, "ABCABA");  // 'Q!==' gives nothing
    EXPECT_EQ(p.parts[2].type, "");        // no blank after the colon: ignored
    EXPECT_EQ(p.parts[2].name, "a");
    EXPECT_EQ(p.parts[2].data, "plain"); // plain after a base64 part
    EXPECT_EQ(p.parts[3].data, "after the long boundary");
}

TEST(MimeParse, APreambleWithAnEmptyLineGivesAnEmptyFirstPart) {
    const Parsed p = Parse("Content-Type: multipart/mixed; boundary=b1\n\npre\n\n--b1\n"
                           "Content-Type: text/plain\n\nhi\n--b1--\n");
    ASSERT_EQ(p.parts.size(), 2u);
    EXPECT_EQ(p.parts[0].data, "");
    EXPECT_EQ(p.parts[0].type, "");
    EXPECT_EQ(p.parts[0].name, "");
    EXPECT_EQ(p.parts[1].data, "hi");
}

// The CR LF before a boundary line belongs to the boundary (RFC 2046): a part's bytes are
// exactly those between its empty line and that CR LF, in a plain and a quoted-printable part
// alike; a part that the message's end cuts off keeps its last line end.
TEST(MimeParse, TheLineEndBeforeABoundaryIsNoPartOfThePart) {
    const Parsed p = Parse("Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
                           "Content-Type: text/plain; name=\"a.txt\"\r\n\r\n"
                           "one\r\n\r\ntwo\r\n--b\r\n"
                           "Content-Type: text/plain; name=\"b.txt\"\r\n\r\n"
                           "ends with its own line end\r\n\r\n--b\r\n"
                           "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
                           "soft=\r\nhard\r\nlast=0D=0A\r\n--b\r\n"
                           "\r\n--b\r\n"
                           "\r\nno closing line\r\n");
    ASSERT_EQ(p.parts.size(), 5u);
    EXPECT_EQ(p.parts[0].data, "one\r\n\r\ntwo");
    EXPECT_EQ(p.parts[1].data, "ends with its own line end\r\n");
    EXPECT_EQ(p.parts[2].data, "softhard\r\nlast\r\n");
    EXPECT_EQ(p.parts[3].data, "");
    EXPECT_EQ(p.parts[4].data, "no closing line\r\n");
}

TEST(MimeParse, Base64LinesAndTheirShortLastGroup) {
    using namespace std::string_literals;
    const struct {
        std::string line;
        std::string bytes;
    } cases[] = {
        {"QUJD", "ABC"},
        {"QUI=", "AB"},
        {"QQ==", "A"},
        {"Q!==", ""}, // a padded group with a bad character: nothing for the line
        {"QUJDQ!==", ""},
        {"QU!D", "A@\x03"s},  // in a full group it counts as 0
        {"QUJDQUI", "ABCAB"}, // a short last group of three gives two bytes
        {"QUJDQQ", "ABCA"},   // of two, one byte
        {"QUJDQ", "ABC"},     // one character left over is ignored
        {"", ""},
    };
    for (const auto& c : cases) {
        // The line is followed by bytes that must not be read.
        const std::string held = c.line + "QUJD";
        char out[32];
        const int n = mime_base64_line(held.c_str(), static_cast<int>(c.line.size()), out, 32);
        ASSERT_GE(n, 0) << c.line;
        EXPECT_EQ(std::string(out, static_cast<std::size_t>(n)), c.bytes) << c.line;
    }
    char tiny[2];
    EXPECT_EQ(mime_base64_line("QUJD", 4, tiny, 2), 2);
}

TEST(MimeParse, BareLineFeedsFitTheReadersOwnSizeButNotTheShortFormula) {
    std::string message = "Content-Type: text/plain\n\n";
    for (int i = 0; i < 200; ++i)
        message += "x\n";
    const Parsed whole = Parse(message);
    ASSERT_EQ(whole.parts.size(), 1u);
    EXPECT_FALSE(whole.overflow);
    EXPECT_EQ(whole.parts[0].data.size(), 600u);
    // The length plus two bytes is short for these lines: the part is cut, not overrun.
    const Parsed cut = Parse(message, static_cast<long long>(message.size()) + 2);
    ASSERT_EQ(cut.parts.size(), 1u);
    EXPECT_TRUE(cut.overflow);
    EXPECT_EQ(cut.parts[0].data.size(), message.size() + 1);
}

TEST(MimeParse, EveryDecodingKeepsToATinyBuffer) {
    const std::string message = "Content-Type: multipart/mixed; boundary=q\n\n--q\n"
                                "Content-Transfer-Encoding: base64\n\nQUJDQUJDQUJD\n--q\n"
                                "Content-Transfer-Encoding: quoted-printable\n\n=41=42=43=44\n"
                                "--q\n\nplain text\n--q--\n";
    for (long long size : {1, 2, 3, 5, 8, 13}) {
        const Parsed p = Parse(message, size);
        EXPECT_TRUE(p.overflow) << size;
        ASSERT_EQ(p.parts.size(), 3u) << size;
    }
}

TEST(MimeParse, LongHeadersAndBoundariesAreCutAt999) {
    const std::string boundary(1500, 'b');
    const std::string message = "Content-Type: multipart/mixed; boundary=\"" + boundary +
                                "\"\n\n--" + boundary + "\nContent-Type: text/plain; name=\"" +
                                std::string(2000, 'n') + "\"\n\nbody\n--" + boundary + "--\n";
    const Parsed p = Parse(message);
    // the header line is cut at 999 characters first
    EXPECT_EQ(p.boundary.size(),
              999u - std::string("Content-Type: multipart/mixed; boundary=\"").size());
    ASSERT_EQ(p.parts.size(), 1u);
    EXPECT_EQ(p.parts[0].data, "body");
    EXPECT_LE(p.parts[0].name.size(), 999u);
}

} // namespace
