// Tests of the MIME body builder: golden texts, the boundary, and names and texts that are
// not plain ASCII. The bodies are read back with the program's own MIME reader.
#include "net/guimime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/mailcodec.h"
#include "net/mimeparse.h"

namespace {

// The boundary a body names in its Content-Type.
std::string BoundaryOf(const std::string& body) {
    // An empty result means the body names no boundary. The 10 added below is the length of
    // boundary=" with its opening quote, so the value runs from there to the closing quote.
    const std::size_t at = body.find("boundary=\"");
    if (at == std::string::npos) return "";
    const std::size_t from = at + 10;
    return body.substr(from, body.find('"', from) - from);
}

// The body with its boundary written as "B".
std::string WithB(const std::string& body) {
    const std::string b = BoundaryOf(body);
    std::string out = body;
    // An empty boundary must skip the loop: find would match it at every position and the text
    // would grow without end. Stepping 1 past the written "B" resumes the search behind the
    // replacement.
    for (std::size_t at = 0; !b.empty() && (at = out.find(b, at)) != std::string::npos;)
        out.replace(at, b.size(), "B"), at += 1;
    return out;
}

TEST(GuiMime, GoldenBodies) {
    // The cases are a text alone, no parts at all, a text with a filled and an empty file, and a
    // text and file name holding UTF-8. "ABC" encodes to "QUJD"; the empty file leaves only line
    // ends between its headers and the next boundary.
    const struct {
        std::vector<std::string> texts;                  // text parts
        std::vector<std::vector<std::string>> files;     // name, type, data
        std::string golden;
    } cases[] = {
        {{"Hello"}, {},
         "MIME-Version: 1.0\r\nContent-Type: multipart/mixed;\r\n boundary=\"B\"\r\n\r\n"
         "--B\r\nContent-Type: text/plain; charset=us-ascii\r\nContent-Transfer-Encoding: 7bit\r\n"
         "\r\nHello\r\n\r\n--B--\r\n\r\n"},
        {{}, {},
         "MIME-Version: 1.0\r\nContent-Type: multipart/mixed;\r\n boundary=\"B\"\r\n\r\n"
         "--B--\r\n\r\n"},
        {{"Hi"}, {{"a.txt", "text/plain", "ABC"}, {"empty.bin", "application/octet-stream", ""}},
         "MIME-Version: 1.0\r\nContent-Type: multipart/mixed;\r\n boundary=\"B\"\r\n\r\n"
         "--B\r\nContent-Type: text/plain; charset=us-ascii\r\nContent-Transfer-Encoding: 7bit\r\n"
         "\r\nHi\r\n\r\n"
         "--B\r\nContent-Type: text/plain; name=\"a.txt\"\r\nContent-Transfer-Encoding: base64\r\n"
         "Content-Disposition: attachment; filename=\"a.txt\"\r\n\r\nQUJD\r\n\r\n"
         "--B\r\nContent-Type: application/octet-stream; name=\"empty.bin\"\r\n"
         "Content-Transfer-Encoding: base64\r\n"
         "Content-Disposition: attachment; filename=\"empty.bin\"\r\n\r\n\r\n\r\n"
         "--B--\r\n\r\n"},
        {{"caf\xC3\xA9"}, {{"\xC3\xA9t\xC3\xA9.txt", "text/plain", "x"}},
         "MIME-Version: 1.0\r\nContent-Type: multipart/mixed;\r\n boundary=\"B\"\r\n\r\n"
         "--B\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n"
         "\r\ncaf\xC3\xA9\r\n\r\n"
         "--B\r\nContent-Type: text/plain;\r\n name=\"=?utf-8?B?w6l0w6kudHh0?=\"\r\n"
         "Content-Transfer-Encoding: base64\r\n"
         "Content-Disposition: attachment;\r\n filename*=utf-8''%C3%A9t%C3%A9.txt\r\n\r\n"
         "eA==\r\n\r\n--B--\r\n\r\n"},
    };
    for (const auto& c : cases) {
        GuiMime mime;
        for (const std::string& t : c.texts)
            mime.AddTextPart(AnsiString(t));
        for (const auto& f : c.files)
            mime.AddFilePart(AnsiString(f[0]), AnsiString(f[1]), AnsiString(f[2]));
        const std::string body = mime.GetData().c_str();
        // Ten hyphens and ten digits make 20; the boundary stays at that length because no part
        // here holds it.
        EXPECT_EQ(BoundaryOf(body).size(), 20u);
        EXPECT_EQ(BoundaryOf(body).substr(0, 10), "----------");
        // The digits depend on the second the test runs in, so the golden text can only be
        // compared once the boundary is replaced.
        EXPECT_EQ(WithB(body), c.golden);
    }
}

TEST(GuiMime, AttachmentsComeBackThroughTheReader) {
    std::string data;
    // 7 shares no factor with 256, so any 256 steps in a row give each byte value once, zero, CR
    // and LF included.
    for (int i = 0; i < 1000; ++i)
        data += static_cast<char>(i * 7 % 256);
    GuiMime mime;
    mime.AddTextPart("text");
    mime.AddFilePart("report.pdf", "application/pdf", AnsiString(data));
    // GetData begins with MIME header lines, so the message's own header line goes directly before
    // it, with no empty line between.
    std::string body = "Subject: s\r\n" + std::string(mime.GetData().c_str());
    std::vector<char> out(static_cast<std::size_t>(mime_output_size(body.c_str())));
    MimeState state;
    mime_start(body.data(), out.data(), static_cast<long long>(out.size()), &state);
    ASSERT_EQ(mime_next_part(&state), 1);
    EXPECT_EQ(std::string(state.part_start, static_cast<std::size_t>(state.part_len)),
              "text\r\n"); // the second line end is the boundary's
    ASSERT_EQ(mime_next_part(&state), 1);
    EXPECT_STREQ(state.name, "report.pdf");
    EXPECT_STREQ(state.type, "application/pdf");
    // The length has to be given: the first data byte is zero, and a C string comparison would end
    // there.
    EXPECT_EQ(std::string(state.part_start, static_cast<std::size_t>(state.part_len)), data);
    EXPECT_EQ(mime_next_part(&state), 0);
}

// Each name fails PlainName and so takes the encoded path. The last is 20 three-byte characters
// and ".txt", 64 bytes: it makes two encoded words (39 and 25 bytes) and, as 184 percent-encoded
// characters, four pieces (48, 48, 48 and 40).
TEST(GuiMime, NamesThatCouldBreakAHeaderAreEncoded) {
    const char* const names[] = {
        "evil\r\nBcc: victim@example.org\r\n.txt",
        "quote\".txt",
        "back\\slash.txt",
        "tab\there.txt",
        // long enough for several words and RFC 2231 pieces, with UTF-8 sequences throughout
        "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"
        "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"
        "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC.txt",
    };
    for (const char* name : names) {
        GuiMime mime;
        mime.AddFilePart(name, "text/plain", "x");
        const std::string body = mime.GetData().c_str();
        // Every header line is short, printable ASCII, and no name byte stands in it raw.
        const std::size_t headers_end = body.find("\r\n\r\neA==");
        ASSERT_NE(headers_end, std::string::npos) << name;
        // "x" encodes to "eA==", which marks where the part's body starts. Adding 2 keeps the line
        // end of the last header line, without which the loop below would miss that line.
        const std::string headers = body.substr(0, headers_end + 2);
        std::size_t from = 0;
        for (std::size_t end; (end = headers.find("\r\n", from)) != std::string::npos;
             from = end + 2) {
            const std::string line = headers.substr(from, end - from);
            // The longest lines come from the last name: a full word takes 7 characters for the
            // blank and name=", 10 for the word's opening, 52 of Base64 and 2 for its end, 71 in
            // all.
            EXPECT_LE(line.size(), 78u) << line;
            for (char c : line)
                EXPECT_TRUE(c >= 0x20 && c < 0x7F) << name;
            // The colon cannot survive in either form: Base64 has none, and the percent-encoded
            // value writes it as %3A.
            EXPECT_EQ(line.find("Bcc:"), std::string::npos) << line;
        }
        // The Content-Type's words decode to the name again.
        const std::size_t at = headers.find("name=\"=?") + 6;
        // The 6 above skips name=" so that the text taken here starts at the first word's "=?" and
        // ends before the closing quote.
        std::string words = headers.substr(at, headers.find('"', at) - at);
        std::string joined;
        for (std::size_t w = 0; w < words.size();) {
            const std::size_t end = words.find("?=", w) + 2;
            std::vector<char> word(words.begin() + static_cast<long>(w),
                                   words.begin() + static_cast<long>(end));
            // The decoder is handed a bare pointer, so the copied word gets its own terminating
            // zero.
            word.push_back(0);
            joined += mime_decode_header_words(word.data());
            w = end;
            // The fold between two words is not part of the name and is skipped; kept, it would
            // make the joined text differ.
            while (w < words.size() && (words[w] == '\r' || words[w] == '\n' || words[w] == ' '))
                ++w;
        }
        EXPECT_EQ(joined, name);
        // This prefix matches both the single form, filename*=, and the numbered pieces,
        // filename*0*= and on.
        EXPECT_NE(headers.find("filename*"), std::string::npos);
    }
}

TEST(GuiMime, ABoundaryThatAPartHoldsGrowsUntilNoneHoldsIt) {
    // Within the same second the generator gives the same digits, so a part can hold them;
    // a try that straddles a second is made again.
    std::string first, b;
    for (int attempt = 0; attempt < 5; ++attempt) {
        GuiMime probe;
        probe.AddTextPart("x");
        first = BoundaryOf(probe.GetData().c_str());
        GuiMime mime;
        // The blank after the held boundary matters: once ten more digits are added, the longer
        // boundary no longer matches this text.
        mime.AddTextPart(AnsiString("text " + first + " more"));
        b = BoundaryOf(mime.GetData().c_str());
        // The first 20 characters agree only if both bodies were built from the same seed, that
        // is, within one second.
        if (b.substr(0, 20) == first) break;
    }
    ASSERT_EQ(b.substr(0, 20), first);
    EXPECT_GE(b.size(), 30u);
    // Behind the ten hyphens the digits come in tens: one extension gives 30 characters, and 30 -
    // 10 = 20.
    EXPECT_EQ((b.size() - 10) % 10, 0u);
    EXPECT_EQ(std::string("text " + first + " more").find(b), std::string::npos);
}

// SafeContentType replaces the whole type rather than cutting it at the first bad character, so
// "text/plain" is lost along with the line break. The empty type of the text part takes the same
// path and still gets its charset.
TEST(GuiMime, ABadContentTypeBecomesOctetStream) {
    GuiMime mime;
    mime.AddFilePart("a.bin", "text/plain\r\nX-Injected: 1", "x");
    mime.AddPart("t", "");
    const std::string body = mime.GetData().c_str();
    EXPECT_EQ(body.find("X-Injected"), std::string::npos);
    EXPECT_NE(body.find("Content-Type: application/octet-stream; name=\"a.bin\""), std::string::npos);
    EXPECT_NE(body.find("Content-Type: application/octet-stream; charset=us-ascii"),
              std::string::npos);
}

} // namespace
