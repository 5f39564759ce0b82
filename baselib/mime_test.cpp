// Tests of the MIME reader on small message fixtures (nested multiparts, Base64 and
// quoted-printable parts, truncated messages), read from files and from memory, and tables
// of the line codecs.
#include "baselib/mime.h"

#include "platform/rtl/files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Fixture(const char* name) {
    return std::string(QM_SOURCE_DIR) + "/baselib/testdata/mime/" + name;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// What the reader reported for one message: the codes in order, the part path after each
// boundary line, the decoded bodies, and the file names seen after each header block.
struct Trace {
    std::string codes;
    std::vector<std::string> paths;
    std::vector<std::string> bodies;
    std::vector<std::string> names;
};

Trace ReadAllLines(mime_reader* r, FILE* file, int size = 1000) {
    Trace t;
    std::vector<char> line(size), data(size);
    for (int guard = 0; guard < 1000; ++guard) {
        int length = -1;
        int code = mime_read_next(r, file, line.data(), data.data(), &length, size);
        EXPECT_GE(length, 0);
        EXPECT_LE(length, size - 1);
        t.codes += std::to_string(code);
        if (code == MIME_END) break;
        if (code == MIME_BOUNDARY) t.paths.push_back(r->part_path);
        if (code == MIME_BODY) t.bodies.emplace_back(data.data(), length);
        if (code == MIME_HEADERS_END) t.names.push_back(r->file_name);
    }
    return t;
}

Trace RunFile(const char* name) {
    FILE* f = std::fopen(Fixture(name).c_str(), "rb");
    EXPECT_NE(nullptr, f);
    mime_reader* r = nullptr;
    mime_reader_new(&r);
    Trace t = ReadAllLines(r, f);
    mime_reader_free(&r);
    EXPECT_EQ(nullptr, r);
    std::fclose(f);
    return t;
}

Trace RunMemory(const std::string& text, int size = 1000) {
    mime_reader* r = nullptr;
    mime_reader_new(&r);
    mime_reader_set_memory(r, text.data(), static_cast<int>(text.size()));
    Trace t = ReadAllLines(r, nullptr, size);
    mime_reader_free(&r);
    return t;
}

TEST(MimeReader, OneNestedPartGivesTheDocumentedCodes) {
    Trace t = RunMemory("Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n"
                        "Content-Transfer-Encoding: 7bit\r\n\r\nbody\r\n");
    EXPECT_EQ("4531520", t.codes);
    ASSERT_EQ(1u, t.paths.size());
    EXPECT_EQ("1.1", t.paths[0]);
    ASSERT_EQ(1u, t.bodies.size());
    EXPECT_EQ("body\r\n", t.bodies[0]);
}

TEST(MimeReader, NestedMultipartsFromFileAndMemoryAlike) {
    Trace from_file = RunFile("nested.eml");
    Trace from_memory = RunMemory(ReadAll(Fixture("nested.eml")));
    for (const Trace* t : {&from_file, &from_memory}) {
        EXPECT_EQ("111452341522345341523415233411523453452332"
                  "0",
                  t->codes);
        EXPECT_EQ((std::vector<std::string>{"1.1", "1.2", "1.2.1", "1.2.2", "1.2", "1.3", "1.4",
                                            "1.4.1", "1.4", "1"}),
                  t->paths);
        EXPECT_EQ((std::vector<std::string>{"This is a multi-part message.\r\n", "caf\xe9 = ok",
                                            " more\r\n", "Hello world", "<p>Hi</p>\r\n", "ABC",
                                            "x\r\n", "epilogue\r\n"}),
                  t->bodies);
        EXPECT_EQ((std::vector<std::string>{"", "", "", "", "", "report.pdf", "", ""}), t->names);
    }
}

TEST(MimeReader, TruncatedMessagesEndCleanly) {
    Trace body = RunFile("truncated.eml");
    EXPECT_EQ("453415220", body.codes);
    EXPECT_EQ((std::vector<std::string>{"Hello", "Wor"}), body.bodies);

    // The input ends while a folded header is being gathered: the header is still handed
    // out whole, and the reader stays at its end.
    FILE* f = std::fopen(Fixture("truncated_header.eml").c_str(), "rb");
    ASSERT_NE(nullptr, f);
    mime_reader* r = nullptr;
    mime_reader_new(&r);
    Trace header = ReadAllLines(r, f);
    EXPECT_EQ("1140", header.codes);
    EXPECT_STREQ("a.txt", r->file_name);
    EXPECT_NE(nullptr, std::strstr(r->content_type, "name=\"a.txt\""));
    char line[100], data[100];
    int length = 7;
    EXPECT_EQ(MIME_END, mime_read_next(r, f, line, data, &length, sizeof line));
    EXPECT_EQ(0, length);
    mime_reader_free(&r);
    std::fclose(f);
}

TEST(MimeReader, HeaderContinuationsAndTheReadAhead) {
    // Four continuation lines are joined; a fifth comes back as a header line of its own.
    Trace t = RunMemory("Content-Disposition: attachment;\r\n a\r\n b\r\n c\r\n"
                        "\tfilename=doc.TXT; x\r\n e\r\nSubject: s\r\n\r\nbody\r\n");
    EXPECT_EQ("111520", t.codes);
    EXPECT_EQ((std::vector<std::string>{"doc.txt"}), t.names);

    // A boundary named without quotes ends at the header's line end; a closing line does not
    // start a header block, so what follows it is body again.
    Trace bare = RunMemory("Content-Type: multipart/mixed; boundary=zz\r\n\r\n--zz\r\n\r\n"
                           "in\r\n--zz--\r\nafter\r\n--zz-not\r\n");
    EXPECT_EQ("453523230", bare.codes);
    EXPECT_EQ((std::vector<std::string>{"1.1", "1", "1.1"}), bare.paths);
    EXPECT_EQ((std::vector<std::string>{"in\r\n", "after\r\n"}), bare.bodies);
}

TEST(MimeReader, LinesAreCutToTheCallersSize) {
    std::string longline(300, 'x');
    Trace t = RunMemory("\r\n" + longline + "\r\nnext\r\n", 50);
    EXPECT_EQ("5220", t.codes);
    ASSERT_EQ(2u, t.bodies.size());
    EXPECT_EQ(std::string(49, 'x'), t.bodies[0]);
    EXPECT_EQ("next\r\n", t.bodies[1]);

    mime_reader* r = nullptr;
    mime_reader_new(&r);
    char line[8], data[8];
    int length = 0;
    EXPECT_EQ(MIME_END, mime_read_next(r, nullptr, line, data, &length, 1));
    EXPECT_EQ(MIME_END, mime_read_next(r, nullptr, line, data, &length, sizeof line));
    mime_reader_free(&r);
}

TEST(MimeReaderDeathTest, MemoryWithoutCursorSavesTheInputAndStops) {
    std::string dir = std::string(getenv("TMPDIR")) + "/mimedeath";
    std::string input = Fixture("truncated.eml");
    auto stop = [&] {
        rtl_mkdir(dir.c_str());
        if (rtl_chdir(dir.c_str()) != 0) std::exit(9);
        FILE* f = std::fopen(input.c_str(), "rb");
        std::fgetc(f);
        mime_reader* r = nullptr;
        mime_reader_new(&r);
        mime_reader_set_memory(r, nullptr, 10);
        char line[100], data[100];
        int length;
        mime_read_next(r, f, line, data, &length, sizeof line);
        std::exit(0);
    };
    EXPECT_EXIT(stop(), testing::ExitedWithCode(3), "");
    EXPECT_EQ(ReadAll(input), ReadAll(dir + "/mime.crashing"));
    EXPECT_NE(std::string::npos, ReadAll(dir + "/startstop.log").find("lib_abort called"));
}

TEST(MimeCodecs, Base64Lines) {
    struct Case {
        const char* line;
        std::string bytes;
    } cases[] = {
        {"QUJD\r\n", "ABC"},
        {"QQ==", "A"},
        {"QUI=\n", "AB"},
        {"QUJD\n\r\n", "ABC"},
        {"SGVsbG8gd29ybGQ=", "Hello world"},
        {"/+8=", "\xff\xef"},
        {"QU!D", ""},
        {"QUJ", ""},
        {"\r\n", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        char out[64];
        int n = base64_decode_line(c.line, out);
        EXPECT_EQ(c.bytes, std::string(out, n)) << c.line;
        EXPECT_EQ(0, out[n]);
    }
    struct Encode {
        std::string bytes;
        const char* text;
    } encodes[] = {{"AB", "QUI="}, {"A", "QQ=="}, {"ABC", "QUJD"}, {"", ""}, {"\xff\xef", "/+8="}};
    for (const Encode& e : encodes) {
        char out[64];
        EXPECT_EQ(1, base64_encode_short(reinterpret_cast<const unsigned char*>(e.bytes.data()),
                                         static_cast<int>(e.bytes.size()), out));
        EXPECT_STREQ(e.text, out);
    }
    // No fixed scratch limits the input: a long input comes back whole.
    std::string big(600, '\x5a');
    std::vector<char> text(801), back(601);
    base64_encode_short(reinterpret_cast<const unsigned char*>(big.data()), 600, text.data());
    EXPECT_EQ(800u, std::strlen(text.data()));
    EXPECT_EQ(600, base64_decode_line(text.data(), back.data()));
    EXPECT_EQ(big, std::string(back.data(), 600));
}

TEST(MimeCodecs, QuotedPrintableDecode) {
    struct Case {
        const char* line;
        std::string bytes;
    } cases[] = {
        {"caf=E9=\r\n", "caf\xe9"},
        {"a=3db", "a=b"},
        {"end=4", "end"},
        {"end=", "end"},
        {"x=\n", "x"},
        // A byte with the high bit set is copied alone: the '=' after it is still decoded.
        {"\xc3=41", "\xc3"
                    "A"},
        {"\xe9\r\n", "\xe9\r\n"},
        {"\xe9", "\xe9"},
        // Neither character is a hexadecimal digit: the '=' stays, the rest is decoded.
        {"a=zz", "a=zz"},
        {"==41", "=A"},
        {"= 9", "\x09"},
        {"=4g", "\x04"},
    };
    for (const Case& c : cases) {
        char out[64];
        int n = qp_decode(c.line, out);
        EXPECT_EQ(c.bytes, std::string(out, n)) << c.line;
        EXPECT_EQ(0, out[n]);
    }
    std::string over(2500, 'q');
    std::vector<char> out(2501);
    EXPECT_EQ(2000, qp_decode(over.c_str(), out.data()));
}

TEST(MimeCodecs, QuotedPrintableEncode) {
    const unsigned char bytes[] = {'a', '=', ' ', 0xe9, '\r', '\n', 'z'};
    char out[64];
    EXPECT_EQ(15, qp_encode(bytes, sizeof bytes, out, sizeof out));
    EXPECT_STREQ("a=3d =e9=0d=0az", out);
    // The output stops once it is longer than size - 10.
    EXPECT_EQ(4, qp_encode(bytes, sizeof bytes, out, 12));
    EXPECT_STREQ("a=3d", out);
}

} // namespace
