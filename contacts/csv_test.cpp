// The CSV reader on a table of records (quoting, escapes, empty fields, records that run over
// several lines and records that never end), the field encoding of the writer, and a writer on
// a real file and on a full disk.
#include "contacts/csv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Further lines of a record from a list.
class Lines : public CsvLineSource {
  public:
    // Takes the list by value and moves it in, so a caller that passes a table entry keeps its own
    // copy.
    explicit Lines(std::vector<std::string> lines) : lines_(std::move(lines)) {}
    bool NextLine(std::string& line) override {
        // Running out of lines stands for the end of the input; the caller's string is then left
        // untouched.
        if (next_ >= lines_.size()) return false;
        line = lines_[next_++];
        return true;
    }
    size_t used() const { return next_; }

  private:
    std::vector<std::string> lines_;
    size_t next_ = 0;
};

// Copies each field by pointer and length into plain strings, so that a zero byte inside a field
// would show up as a difference and whole records can be compared at once.
std::vector<std::string> Texts(const AList<AnsiString>& fields) {
    std::vector<std::string> out;
    for (int i = 0; i < fields.Count(); i++)
        out.emplace_back(fields.Item(i).c_str(), fields.Item(i).Length());
    return out;
}

TEST(CsvRecord, IsSplitIntoTheseFields) {
    using V = std::vector<std::string>;
    struct Case {
        const char* what;
        std::string line;
        // The lines the reader may ask for when a quoted field is still open at the end of the
        // line before.
        std::vector<std::string> more;
        // False only where the input ends inside quotes; the fields of such a case are not
        // compared.
        bool ok;
        V fields;
    };
    // The escape rows read a backslash and exactly two characters as one byte: \41b is 0x41, an A,
    // followed by the letter b, although b is a hexadecimal digit too. In ab\zzcd the byte is 0,
    // so cd is lost but the next field still arrives.
    const Case cases[] = {
        {"plain fields", "a,b,c", {}, true, V{"a", "b", "c"}},
        {"an empty field between commas", "a,,b", {}, true, V{"a", "", "b"}},
        {"a leading comma gives an empty first field", ",a", {}, true, V{"", "a"}},
        {"two leading commas", ",,a", {}, true, V{"", "", "a"}},
        {"a trailing comma gives no empty last field", "a,b,", {}, true, V{"a", "b"}},
        {"an empty line has no field", "", {}, true, V{}},
        {"only commas", ",,,", {}, true, V{"", "", ""}},
        {"doubled quotes and a comma inside quotes",
         "\"say \"\"hi\"\", ok\",x",
         {},
         true,
         V{"say \"hi\", ok", "x"}},
        {"an empty quoted field counts", "\"\",b", {}, true, V{"", "b"}},
        {"a quote then a comma and the line end adds nothing", "\"a\",", {}, true, V{"a"}},
        {"anything but a comma after a closing quote ends the record",
         "\"a\"x,b,c",
         {},
         true,
         V{"a"}},
        {"a quoted field after a quoted one", "\"a\",\"b\",c", {}, true, V{"a", "b", "c"}},
        {"a carriage return outside quotes ends the record", "a,b\rc,d", {}, true, V{"a", "b"}},
        {"a carriage return inside quotes is kept", "\"a\rb\",c", {}, true, V{"a\rb", "c"}},
        {"a quoted field runs on over the line break, which is kept",
         "\"first",
         {"second\",x", "unused"},
         true,
         V{"first\nsecond", "x"}},
        {"over three lines", "\"a", {"", "b\""}, true, V{"a\n\nb"}},
        {"the export's formula mark is taken off",
         "\"'=SUM(A1)\",'-5,'x",
         {},
         true,
         V{"=SUM(A1)", "-5", "'x"}},
        {"one mark of several", "\"''@cmd\"", {}, true, V{"'@cmd"}},
        {"the input ends inside quotes", "\"never closed", {"still open"}, false, V{}},
        {"a hexadecimal escape", "\\41b,c", {}, true, V{"Ab", "c"}},
        {"lower-case digits", "\\6a", {}, true, V{"j"}},
        {"digits that are not hexadecimal are 0, and a zero byte ends the text",
         "ab\\zzcd,e",
         {},
         true,
         V{"ab", "e"}},
        {"an escaped line feed is read as a blank",
         "a\\0Ab@example.com",
         {},
         true,
         V{"a b@example.com"}},
        {"an escaped carriage return is read as a blank", "a\\0db", {}, true, V{"a b"}},
        {"a backslash without two characters after it is kept", "ab\\4", {}, true, V{"ab\\4"}},
        {"escapes stay as written inside quotes", "\"\\41\"", {}, true, V{"\\41"}},
        {"a quote inside an unquoted field is a character", "a\"b,c", {}, true, V{"a\"b", "c"}},
    };
    for (const Case& c : cases) {
        // A source is used up by reading, so each case gets a fresh one.
        Lines more(c.more);
        AList<AnsiString> fields;
        // Shows that the reader empties the list first: the case of the empty line expects no
        // field and would fail if this one stayed.
        fields.Add("left over");
        EXPECT_EQ(c.ok, ParseCommaList(c.line, fields, &more)) << c.what;
        if (c.ok) {
            EXPECT_EQ(c.fields, Texts(fields)) << c.what;
        }
    }
}

TEST(CsvRecord, AFieldKeepsAtMostTheLimitAndReadingGoesOn) {
    // 50 characters over the limit: the surplus has to be dropped without losing the comma and the
    // field after it.
    const std::string big(kCsvFieldLimit + 50, 'x');
    AList<AnsiString> fields;
    // Without a source the record has to end on this line.
    ASSERT_TRUE(ParseCommaList(big + ",after", fields, nullptr));
    ASSERT_EQ(2, fields.Count());
    EXPECT_EQ(kCsvFieldLimit, fields.Item(0).Length());
    EXPECT_STREQ("after", fields.Item(1).c_str());
    // The same through the quoted path, into the list still filled by the first call.
    ASSERT_TRUE(ParseCommaList("\"" + big + "\",after", fields, nullptr));
    EXPECT_EQ(kCsvFieldLimit, fields.Item(0).Length());
    EXPECT_STREQ("after", fields.Item(1).c_str());
}

TEST(CsvRecord, ALongLineIsReadWholeFromAFile) {
    const fs::path path =
        fs::path(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") / "csv_long_line.csv";
    const std::string value(150000, 'v');
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before CsvFile opens it. Binary mode keeps each CR LF as written.
    std::ofstream(path, std::ios::binary) << "a,\"" << value.substr(0, 90000) << "\r\n"
                                          << value.substr(0, 10) << "\","
                                          << "z\r\nnext\r\n";
    CsvFile file(path.c_str());
    ASSERT_TRUE(file.IsOpen());
    std::string line;
    ASSERT_TRUE(file.NextLine(line));
    AList<AnsiString> fields;
    // The file is its own source of further lines, so the record's second line is taken from where
    // the first ended and the next NextLine starts after the whole record.
    ASSERT_TRUE(ParseCommaList(line, fields, &file));
    ASSERT_EQ(3, fields.Count());
    // 90000 characters, one line feed and 10 characters: the CR LF inside the quotes counts once,
    // because NextLine gives lines without the carriage return.
    EXPECT_EQ(90011, fields.Item(1).Length()) << "both parts and the line break between";
    EXPECT_STREQ("z", fields.Item(2).c_str());
    ASSERT_TRUE(file.NextLine(line));
    EXPECT_EQ("next", line) << "the carriage return before the line feed is not part of it";
    EXPECT_FALSE(CsvFile("/nonexistent/x.csv").IsOpen());
}

TEST(CsvExport, FieldsAreEncodedThisWay) {
    // The mark goes before =, +, - and @, and also before apostrophes that are followed by one of
    // these. As the reader takes one mark off, '=x has to go out as ''=x to come back as '=x; an
    // apostrophe before a letter needs none.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"plain", "plain"},
        {"say \"hi\"", "say \"\"hi\"\""},
        {"two\r\nlines", "two\nlines"},
        {"", ""},
        {"=HYPERLINK(\"http://x\")", "'=HYPERLINK(\"\"http://x\"\")"},
        {"+1 555", "'+1 555"},
        {"-2", "'-2"},
        {"@SUM(1)", "'@SUM(1)"},
        {"'=already marked", "''=already marked"},
        {"'quoted", "'quoted"},
        {"a=b", "a=b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.out, ExportEncode(c.in.c_str()).c_str()) << c.in;
    // The limit holds for the encoded text as well: 10 characters too many are cut off.
    EXPECT_EQ(kCsvFieldLimit, ExportEncode(std::string(kCsvFieldLimit + 10, 'q').c_str()).Length());
}

// The program's own export read back by its import: every text as it was, formulas and line
// breaks included.
TEST(CsvExport, TheProgramsOwnExportReadsBackAsItWasWritten) {
    const std::vector<std::string> texts = {
        "=cmd|' /C calc'!A0",      "+49 30 1234",           "-", "@home", "'=x", "''+y", "'plain",
        "First line\nSecond line", "say \"hi\"\nand, more", "",  "plain"};
    std::string record;
    // The comma depends on the record being empty, not on the text: after the first field the
    // record holds at least its quotes, so an empty text still gets its separator.
    for (const std::string& text : texts)
        record += std::string(record.empty() ? "" : ",") + "\"" +
                  ExportEncode(text.c_str()).c_str() + "\"";
    // The record's line breaks are where a reader of the file meets them.
    std::vector<std::string> lines;
    // Two of the texts hold a line feed, so the record is cut into three lines; the reader must
    // put the line feeds back.
    size_t start = 0;
    for (size_t at; (at = record.find('\n', start)) != std::string::npos; start = at + 1)
        lines.push_back(record.substr(start, at - start));
    // The rest after the last line feed is added even when empty, so there is at least one line
    // and lines[0] and begin() + 1 below are valid.
    lines.push_back(record.substr(start));
    Lines more(std::vector<std::string>(lines.begin() + 1, lines.end()));
    AList<AnsiString> fields;
    ASSERT_TRUE(ParseCommaList(lines[0], fields, &more));
    EXPECT_EQ(texts, Texts(fields));
}

TEST(CsvExport, AWriterQuotesEveryFieldAndEndsLinesWithCrLf) {
    const fs::path path =
        fs::path(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") / "csv_writer.csv";
    CsvWriter out;
    ASSERT_TRUE(out.Open(path.c_str()));
    // RawField writes its text between quotes without doubling a quote inside, where Field doubles
    // it; the expected bytes below show both.
    out.RawField("Na\"me");
    out.Field("a \"b\"");
    out.Field("");
    EXPECT_TRUE(out.EndLine());
    // The file is read back only after the close, when buffered output has been written.
    EXPECT_TRUE(out.Close());
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    EXPECT_EQ("\"Na\"me\",\"a \"\"b\"\"\",\"\"\r\n", all.str());
}

TEST(CsvExport, AFullDiskIsAFailureOfTheWritesOrTheClose) {
    // On Linux this device can be opened, but each write to it fails for lack of space.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    CsvWriter out;
    ASSERT_TRUE(out.Open("/dev/full"));
    // 2000 lines of 35 bytes make 70000 bytes, so writes fail along the way; which EndLine sees it
    // first depends on the buffer, so its result is not checked here.
    for (int i = 0; i < 2000; i++) {
        out.Field("some text that fills the buffer");
        out.EndLine();
    }
    // A failure during earlier writes must still be reported by the close, since the exports look
    // only there.
    EXPECT_FALSE(out.Close());
    EXPECT_NE(0, out.Error());

    CsvWriter small;
    ASSERT_TRUE(small.Open("/dev/full"));
    small.Field("short");
    EXPECT_TRUE(small.EndLine()) << "buffered: the failure shows at the close";
    EXPECT_FALSE(small.Close());

    CsvWriter none;
    EXPECT_FALSE(none.Open("/nonexistent-folder/x.csv"));
    EXPECT_NE(0, none.Error());
}

} // namespace
