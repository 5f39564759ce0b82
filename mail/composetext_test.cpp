// The compose window's texts: the reply subject, the templates filled in one pass, the
// recipients of the header pairs and the message text as it is stored and sent.
#include "mail/composetext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/calendardate.h"
#include "foundation/timebind.h"
#include "foundation/timeconv.h"
#include "mail/store.h"
#include "net/mailcodec.h"
#include "net/mailcoders.h"
#include "runtime/version.h"

namespace {

namespace fs = std::filesystem;

void UseZone(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
}

class ComposeText : public ::testing::Test {
  protected:
    void SetUp() override { UseZone("UTC"); }
    void TearDown() override { UseZone("UTC"); }
};

std::string Str(const AnsiString& text) {
    return std::string(text.c_str(), size_t(text.Length()));
}

TEST_F(ComposeText, AddSubjectRePutsThePrefixOnlyBeforeASubjectWithoutIt) {
    const struct {
        const char* subject;
        const char* reply;
    } cases[] = {{"Lunch", "Re: Lunch"},       {"Re: Lunch", "Re: Lunch"},
                 {"RE:Lunch", "RE:Lunch"},     {"re: lunch", "re: lunch"},
                 {"rE:x", "rE:x"},             {"", "Re: "},
                 {"Reply", "Re: Reply"},       {"Fwd: Re: x", "Re: Fwd: Re: x"}};
    for (const auto& c : cases)
        EXPECT_EQ(c.reply, Str(AddSubjectRe(c.subject))) << c.subject;
}

TEST_F(ComposeText, TheNewMessageTemplateGreetsTheOneRecipientAndPlacesTheCaret) {
    const struct {
        const char* to;
        const char* text;
    } cases[] = {
        {"", "Hi ,\r\n\r\n\r\n\r\n"},
        {"Ann Example <ann@example.org>", "Hi Ann,\r\n\r\n\r\n\r\n"},
        {"Ann Example <ann@example.org>, bob@example.org", "Hi ,\r\n\r\n\r\n\r\n"},
    };
    for (const auto& c : cases) {
        const TemplateFill fill = TemplateApply(nullptr, c.to, NewMessageTemplate());
        EXPECT_EQ(c.text, Str(fill.text)) << c.to;
        // After the greeting's line and the empty line.
        EXPECT_EQ(int(std::string(c.text).find("\r\n\r\n")) + 4, fill.caret) << c.to;
    }
    // The caret counts characters, not bytes; without a cursor field it is at the start.
    const TemplateFill named =
        TemplateApply(nullptr, "J\xC3\xB6rg Example <j@example.org>", NewMessageTemplate());
    EXPECT_EQ("Hi J\xC3\xB6rg,\r\n\r\n\r\n\r\n", Str(named.text));
    EXPECT_EQ(12, named.caret);
    EXPECT_EQ(0, TemplateApply(nullptr, "", "no fields").caret);
}

ParsedMessage Replied(const char* date, const char* body) {
    ParsedMessage m;
    m.header_names = {"From", "Date", "Subject"};
    m.header_values = {"Ann Example <ann@example.org>", date, "Lunch"};
    m.body_text = body;
    m.date = 1100000000; // 2004-11-09 11:33:20 UTC
    return m;
}

TEST_F(ComposeText, AReplyQuotesTheMessageAndNamesItsSendersClock) {
    const ParsedMessage m = Replied("Tue, 09 Nov 2004 11:33:20 +0000", "Shall we?\r\nAt noon.");
    const TemplateFill fill = TemplateApply(&m, "Ann Example <ann@example.org>", ReplyTemplate());
    EXPECT_EQ("Hi Ann,\r\n\r\n\r\n\r\nAnn Example wrote on " +
                  Str(DateFormatLong(TmToDateTime(1100000000))) + " at " +
                  Str(TimeNoSeconds(TmToDateTime(1100000000))) +
                  ":\r\n>Shall we?\r\n>At noon.\r\n\r\n\r\n",
              Str(fill.text));
    EXPECT_EQ(11, fill.caret);
    // The sender wrote in India, the reader is in UTC: the sender's clock, with its zone.
    const ParsedMessage india = Replied("Tue, 09 Nov 2004 17:03:20 +0530", "x");
    const std::string text = Str(TemplateApply(&india, "", ReplyTemplate()).text);
    const std::string time = Str(TimeNoSeconds(TmToDateTime(1100000000 + 19800)));
    EXPECT_NE(std::string::npos, text.find(" at " + time + " (+0530):")) << text;
}

// The quoted message is never searched for fields: a field in it reaches the reply as typed.
TEST_F(ComposeText, FieldsInTheQuotedMessageStayAsTheyAre) {
    const ParsedMessage m =
        Replied("Tue, 09 Nov 2004 11:33:20 +0000", "||Cursor|| ||ToFirstName|| ||Signature||");
    const TemplateFill fill = TemplateApply(&m, "Bob <bob@example.org>", ReplyTemplate());
    EXPECT_NE(std::string::npos,
              Str(fill.text).find(">||Cursor|| ||ToFirstName|| ||Signature||\r\n"))
        << Str(fill.text);
    EXPECT_EQ(11, fill.caret); // "Hi Bob,\r\n\r\n": the template's own cursor
    // Nor is a name brought in by a field, and bars that make no field stay.
    EXPECT_EQ("Hi ||Cursor||, a || b |||x",
              Str(TemplateApply(nullptr, "||Cursor|| <c@example.org>",
                                "Hi ||ToFirstName||, a || b |||x")
                      .text));
}

TEST_F(ComposeText, TheRecipientsAreEveryAddressOfToCcAndBccOnce) {
    APairs headers;
    headers.Set("From", "Me <me@example.com>");
    headers.Set("To", "Ann <ann@example.org>, bob@example.org");
    headers.Set("cc", "ann@example.org, Carol <carol@example.org>");
    headers.Set("BCC", "dave@example.org, bob@example.org");
    headers.Set("Reply-To", "eve@example.org");
    const AList<AnsiString> got = ComposeRecipients(headers);
    std::vector<std::string> list;
    for (int i = 0; i < got.Count(); ++i)
        list.push_back(got.Item(i).c_str());
    std::sort(list.begin(), list.end());
    const std::vector<std::string> expected = {"ann@example.org", "bob@example.org",
                                               "carol@example.org", "dave@example.org"};
    EXPECT_EQ(expected, list);
}

// The golden text of a message without attachments: every pair (the empty one and the BCC
// one too), then the body labelled as what it is.
TEST_F(ComposeText, AMessageWithoutAttachmentsIsItsPairsAndItsLabelledBody) {
    UseZone("Asia/Kolkata");
    APairs headers;
    headers.Set("From", "Me <me@example.com>");
    headers.Set("To", "ann@example.org");
    headers.Set("BCC", "bob@example.org");
    headers.Set("Subject", "");
    AnsiString text, failed;
    ASSERT_EQ(ComposeBuild::kBuilt, ComposeMessageText(headers, "Hello\nthere.", {}, 1100000000,
                                                       &text, &failed));
    EXPECT_EQ("Date: Tue, 09 Nov 2004 17:03:20 +0530\r\n"
              "X-Mailer: Quillmate " +
                  std::string(ProgramVersion()) +
                  "\r\n"
                  "Subject: \r\n"
                  "BCC: bob@example.org\r\n"
                  "To: ann@example.org\r\n"
                  "From: Me <me@example.com>\r\n"
                  "MIME-Version: 1.0\r\n"
                  "Content-Type: text/plain; charset=us-ascii\r\n"
                  "Content-Transfer-Encoding: 7bit\r\n"
                  "\r\n"
                  "Hello\r\nthere.",
              Str(text));
}

TEST_F(ComposeText, ABodyIsLabelledAndEncodedAsItsTextNeeds) {
    EXPECT_EQ("MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n"
              "Content-Transfer-Encoding: 8bit\r\n\r\nGr\xC3\xBC\xC3\x9F" "e\r\n",
              Str(ComposePlainBody("Gr\xC3\xBC\xC3\x9F" "e\r")));
    // A line longer than SMTP carries goes quoted-printable, in lines of at most 76
    // characters, and decodes back to the text.
    const std::string long_line = std::string(1200, 'a') + " = \xC3\xA9 ";
    const std::string body = long_line + "\r\nshort line\r\n";
    const std::string written = Str(ComposePlainBody(body.c_str()));
    const std::string head = "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n"
                             "Content-Transfer-Encoding: quoted-printable\r\n\r\n";
    ASSERT_EQ(head, written.substr(0, head.size()));
    const std::string encoded = written.substr(head.size());
    size_t start = 0;
    for (size_t end; (end = encoded.find("\r\n", start)) != std::string::npos; start = end + 2)
        EXPECT_LE(end - start, 76u);
    std::vector<char> decoded(encoded.size() + 8);
    const int n = mime_qp_decode_text(encoded.c_str(), decoded.data(), int(decoded.size()));
    ASSERT_GT(n, 0);
    EXPECT_EQ(body, std::string(decoded.data(), size_t(n)));
}

TEST_F(ComposeText, AttachmentsGoAsMimePartsAndAnUnreadableFileStopsTheBuild) {
    const fs::path dir = fs::temp_directory_path() / "qm-composetext-test";
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "notes.txt", std::ios::binary) << "the notes";
    AList<AttachmentData> attachments;
    AttachmentData file;
    file.Path = (dir / "notes.txt").c_str();
    attachments.Add(file);
    AttachmentData held;
    held.Path = "report.pdf";
    held.ContentType = "application/pdf";
    held.Data = AnsiString("%PDF\0x", 6);
    held.InMemory = true;
    attachments.Add(held);
    APairs headers;
    headers.Set("To", "ann@example.org");
    AnsiString text, failed;
    ASSERT_EQ(ComposeBuild::kBuilt,
              ComposeMessageText(headers, "See both.\n", attachments, 1100000000, &text, &failed));
    const std::string t = Str(text);
    EXPECT_NE(std::string::npos, t.find("\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed;"));
    EXPECT_NE(std::string::npos, t.find("Content-Transfer-Encoding: 7bit\r\n\r\nSee both.\r\n"));
    EXPECT_NE(std::string::npos, t.find("Content-Type: text/plain; name=\"notes.txt\""));
    EXPECT_NE(std::string::npos, t.find("dGhlIG5vdGVz")); // "the notes"
    EXPECT_NE(std::string::npos, t.find("Content-Type: application/pdf; name=\"report.pdf\""));
    EXPECT_NE(std::string::npos, t.find("JVBERgB4")); // "%PDF", a zero byte, "x"
    fs::remove(dir / "notes.txt");
    EXPECT_EQ(ComposeBuild::kUnreadableAttachment,
              ComposeMessageText(headers, "x", attachments, 1100000000, &text, &failed));
    EXPECT_EQ((dir / "notes.txt").string(), Str(failed));
    fs::remove_all(dir);
}

// Bytes from 0x80 up never stand in a header: an address header's display names and any
// other value are written as encoded words (and come back whole through the store's decoder);
// plain ASCII values stay as they are.
TEST_F(ComposeText, HeaderTextsThatAreNotAsciiAreWrittenAsEncodedWords) {
    const struct {
        const char* name;
        const char* value;
        const char* written;
    } cases[] = {
        {"Subject", "Lunch on Friday", "Lunch on Friday"},
        {"Subject",
         "Gr\xC3\xBC\xC3\x9F"
         "e aus M\xC3\xBC"
         "nchen",
         "=?utf-8?B?R3LDvMOfZSBhdXMgTcO8bmNoZW4=?="},
        {"From", "J\xC3\xB6rg M\xC3\xBCller <jm@example.org>",
         "=?utf-8?B?SsO2cmcgTcO8bGxlcg==?= <jm@example.org>"},
        {"cc",
         "ann@example.org, \"\xC3\x9Cn\xC3\xAF"
         "c\xC3\xB6"
         "d\xC3\xA9, Name\" <u@example.org>",
         "ann@example.org, =?utf-8?B?w5xuw69jw7Zkw6ksIE5hbWU=?= <u@example.org>"},
        {"To", "Ann <ann@example.org>, J\xC3\xB6rg <jm@example.org>",
         "Ann <ann@example.org>, =?utf-8?B?SsO2cmc=?= <jm@example.org>"},
        {"X-Note", "caf\xC3\xA9", "=?utf-8?B?Y2Fmw6k=?="},
    };
    for (const auto& c : cases) {
        const std::string written = Str(ComposeHeaderValue(c.name, c.value));
        EXPECT_EQ(c.written, written) << c.name << ": " << c.value;
    }
    // A long text is folded into several words, each line within 78 characters; the store's
    // decoder gives the text back whole, without a blank at the folds.
    const std::string subject = "Gr\xC3\xBC\xC3\x9F"
                                "e aus M\xC3\xBC"
                                "nchen und K\xC3\xB6"
                                "ln, "
                                "wie versprochen: \xE2\x82\xAC 12";
    const std::string written = Str(ComposeHeaderValue("Subject", subject.c_str()));
    ASSERT_NE(std::string::npos, written.find("\r\n ")) << written;
    std::string line = "Subject: " + written;
    for (size_t start = 0, end; start < line.size(); start = end + 2) {
        end = std::min(line.find("\r\n", start), line.size());
        EXPECT_LE(end - start, 78u) << line;
    }
    std::vector<char> decoded(written.begin(), written.end());
    decoded.push_back(0);
    EXPECT_EQ(subject, std::string(mime_decode_header_words(decoded.data())));
}

// The text part of a message with attachments follows the single-part body's rule: a line
// longer than SMTP carries makes it quoted-printable.
TEST_F(ComposeText, AMultipartMessagesTextPartIsQuotedPrintableWhenALineNeedsIt) {
    AList<AttachmentData> attachments;
    AttachmentData held;
    held.Path = "a.txt";
    held.ContentType = "text/plain";
    held.Data = "A";
    held.InMemory = true;
    attachments.Add(held);
    APairs headers;
    headers.Set("To", "ann@example.org");
    const std::string long_line(1000, 'x');
    AnsiString text, failed;
    ASSERT_EQ(ComposeBuild::kBuilt, ComposeMessageText(headers, (long_line + "\nend").c_str(),
                                                       attachments, 1100000000, &text, &failed));
    const std::string t = Str(text);
    const std::string part = "Content-Type: text/plain; charset=us-ascii\r\n"
                             "Content-Transfer-Encoding: quoted-printable\r\n\r\n" +
                             std::string(75, 'x') + "=\r\n";
    EXPECT_NE(std::string::npos, t.find(part)) << t.substr(0, 400);
    size_t start = 0;
    for (size_t end; (end = t.find("\r\n", start)) != std::string::npos; start = end + 2)
        EXPECT_LE(end - start, 998u);
    // The same text alone: the same part, after its MIME-Version line.
    const std::string alone = Str(ComposePlainBody((long_line + "\nend").c_str()));
    EXPECT_EQ(0u, alone.find("MIME-Version: 1.0\r\n" + part));
}

} // namespace
