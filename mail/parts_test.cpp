// The MIME parts of parsed messages: bodies, made-up and safe names, nesting.
#include "mail/store_testing.h"

#include "baselib/pool.h"
#include "mail/headers.h"
#include "mail/parts.h"

#include <string>
#include <vector>

namespace {

// Runs hand-built MIME messages through MessageParse and checks the bodies, part names and part
// data that come out. Two builder functions write the text: one puts a boundary line before a
// part, the other adds the message headers and the closing boundary. Parse leaves its result in
// parsed_, which the checks then read, so one test can parse several messages in turn. Nested
// messages are written out by hand, since they need more than one boundary.
class Parts : public MailStoreTest {
  protected:
    void Parse(const std::string& text, bool with_data = true) {
        pool* strings = pool_new(1000, __FILE__, __LINE__);
        MessageIndex record;
        // A fresh record for each call keeps bodies and parts of an earlier parse in the same test
        // out of the checks.
        parsed_ = ParsedMessage{};
        MessageParse(nullptr, strings, text.c_str(), &parsed_, &record, false, with_data);
        // The pool is gone before a test looks at parsed_, so a new check must not read text that
        // lives in the pool.
        pool_free(strings, __FILE__, __LINE__);
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const MessagePart& p : parsed_.parts)
            names.push_back(p.name.c_str());
        return names;
    }
    ParsedMessage parsed_;
};

// The last line end belongs to the boundary that follows, not to the body, so a body of "one" is
// read back as exactly three characters. The boundary is fixed as "b" and fits only a Multipart
// call that keeps its default.
std::string Part(const std::string& headers, const std::string& body) {
    return "--b\r\n" + headers + "\r\n\r\n" + body + "\r\n";
}

// Empty parts leave just the headers and the closing boundary, which is how the table gets a
// message without a body.
std::string Multipart(const std::string& type, const std::string& parts,
                      const std::string& boundary = "b") {
    return "Subject: m\r\nContent-Type: " + type + "; boundary=\"" + boundary + "\"\r\n\r\n" +
           parts + "--" + boundary + "--\r\n";
}

TEST_F(Parts, ThePartTable) {
    // Each row is a whole message with the bodies and part names expected from it. In the row of
    // unnamed parts the plain text becomes the body and takes no number, so the picture after it
    // is "Part_1.jpg"; "application/octet-stream" matches no known type and gives "Part_2" without
    // an extension.
    struct Case {
        const char* what;
        std::string text;
        std::string body_text;
        std::string body_html;
        std::vector<std::string> names;
    } cases[] = {
        {"plain message", "Subject: p\r\n\r\nhello\r\n", "hello\r\n", "", {}},
        {"alternative",
         Multipart("multipart/alternative", Part("Content-Type: text/plain", "text") +
                                                Part("Content-Type: text/html", "<b>html</b>")),
         "text",
         "<b>html</b>",
         {}},
        {"HTML only",
         Multipart("multipart/mixed", Part("Content-Type: text/html", "<p>hi</p>")),
         "\r\n\r\nhi",
         "<p>hi</p>",
         {}},
        {"unnamed pictures and other parts",
         Multipart("multipart/mixed", Part("Content-Type: text/plain", "t") +
                                          Part("Content-Type: image/jpeg", "J") +
                                          Part("Content-Type: application/octet-stream", "O") +
                                          Part("Content-Type: image/gif", "G") +
                                          Part("Content-Type: message/rfc822", "M")),
         "t",
         "",
         {"Part_1.jpg", "Part_2", "Part_3.gif", "Part_4.msg"}},
        {"message.html is the HTML body, other HTML names are parts",
         Multipart("multipart/mixed",
                   Part("Content-Type: text/plain", "t") +
                       Part("Content-Type: text/html; name=\"page.html\"", "<p>a</p>") +
                       Part("Content-Type: text/html; name=\"message.html\"", "<p>b</p>")),
         "t",
         "<p>b</p>",
         {"page.html"}},
        {"a second plain text is a part",
         Multipart("multipart/mixed", Part("Content-Type: text/plain", "one") +
                                          Part("Content-Type: text/plain", "two")),
         "one",
         "",
         {"Part_1.txt"}},
        {"names are made safe",
         Multipart("multipart/mixed",
                   Part("Content-Type: text/plain", "t") +
                       Part("Content-Type: application/pdf; name=\"../../etc/passwd\"", "x") +
                       Part("Content-Type: application/pdf; name=\"..\"", "y") +
                       Part("Content-Type: application/pdf; name=\"a\\b\tc.pdf\"", "z")),
         "t",
         "",
         {".._.._etc_passwd", "Part_2", "a_bc.pdf"}},
        {"no body at all", Multipart("multipart/mixed", ""), "", "", {}},
    };
    for (const Case& c : cases) {
        // Names the row in the output when one of its checks fails.
        SCOPED_TRACE(c.what);
        Parse(c.text);
        EXPECT_EQ(std::string(parsed_.body_text.c_str()), c.body_text);
        EXPECT_EQ(std::string(parsed_.body_html.c_str()), c.body_html);
        EXPECT_EQ(Names(), c.names);
    }
}

// The alternative comes before any plain text has been found, so it is opened and fills both
// bodies; the walk then returns to the outer level, where the PDF is listed.
TEST_F(Parts, MixedHoldingAlternativeGivesBothBodiesAndTheAttachment) {
    const std::string inner = "--i\r\nContent-Type: text/plain\r\n\r\nplain\r\n"
                              "--i\r\nContent-Type: text/html\r\n\r\n<i>h</i>\r\n--i--\r\n";
    Parse(Multipart("multipart/mixed",
                    Part("Content-Type: multipart/alternative; boundary=\"i\"", inner) +
                        Part("Content-Type: application/pdf; name=\"r.pdf\"", "PDF")));
    EXPECT_STREQ(parsed_.body_text.c_str(), "plain");
    EXPECT_STREQ(parsed_.body_html.c_str(), "<i>h</i>");
    EXPECT_EQ(Names(), (std::vector<std::string>{"r.pdf"}));
}

TEST_F(Parts, NestingIsWalkedEightLevelsBelowTheMessage) {
    // Level n holds level n+1 and, at the bottom, a named part; no boundary begins another.
    auto boundary = [](int n) { return std::string("level-") + char('a' + n); };
    auto nested = [&](int levels) {
        std::string inner = "--" + boundary(levels) +
                            "\r\nContent-Type: application/pdf; name=\"deep.pdf\"\r\n\r\nD\r\n--" +
                            boundary(levels) + "--\r\n";
        // Built from the inside out: each turn wraps the text so far in one more multipart, down
        // to level 1, whose boundary the message's own header names.
        for (int n = levels - 1; n >= 1; --n) {
            inner = "--" + boundary(n) + "\r\nContent-Type: multipart/mixed; boundary=\"" +
                    boundary(n + 1) + "\"\r\n\r\n" + inner + "--" + boundary(n) + "--\r\n";
        }
        return "Subject: n\r\nContent-Type: multipart/mixed; boundary=\"" + boundary(1) +
               "\"\r\n\r\n" + inner;
    };
    // With 9 levels the message's own is read at depth 9 and the innermost at depth 1, which still
    // lists the PDF. A tenth would be read at depth 0, so nothing of it is listed.
    Parse(nested(9));
    EXPECT_EQ(Names(), (std::vector<std::string>{"deep.pdf"}));
    Parse(nested(10));
    EXPECT_EQ(Names(), (std::vector<std::string>{}));
}

TEST_F(Parts, WithoutPartDataEveryPartHasItsLengthOnly) {
    std::string parts = Part("Content-Type: text/plain", "t");
    // The file with index i holds i + 1 bytes, so every length differs and a mix-up between parts
    // would show. The plain text before them becomes the body, which leaves eleven parts.
    for (int i = 0; i < 11; ++i)
        parts += Part("Content-Type: application/pdf; name=\"f" + std::to_string(i) + ".pdf\"",
                      std::string(size_t(i + 1), 'x'));
    Parse(Multipart("multipart/mixed", parts), false);
    ASSERT_EQ(parsed_.parts.size(), 11u);
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(parsed_.parts[size_t(i)].name, ("f" + std::to_string(i) + ".pdf").c_str());
        // (The line end before the boundary is the boundary's.)
        EXPECT_EQ(parsed_.parts[size_t(i)].length, i + 1);
        EXPECT_FALSE(parsed_.parts[size_t(i)].has_data);
    }
    EXPECT_FALSE(parsed_.has_part_data);
    Parse(Multipart("multipart/mixed", parts), true);
    // The part at index 3 has four bytes, and its data a fifth, the closing zero that lets it be
    // read as a C string.
    EXPECT_EQ(std::string(parsed_.parts[3].data.data()), "xxxx");
    EXPECT_EQ(parsed_.parts[3].data.size(), 5u);
}

} // namespace
