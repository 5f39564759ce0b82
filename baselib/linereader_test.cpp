// Tests of the whole-line reader on real files: a table of file contents and the lines they
// give, and files that cannot be read.
#include "baselib/linereader.h"

#include "platform/rtl/files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// Puts known bytes into real files and checks what comes back by two routes: LineReader::Next
// called in a loop, and file_read_lines on the same path. The first test runs a table of contents
// against the lines they must give; the second takes paths that cannot be opened or read and
// expects their errno value and no lines. Write makes the files in a folder from Dir, whose number
// grows with each call, so the tests share no files within one run. TMPDIR must be set in the
// environment beforehand.
std::string Dir() {
    static int serial = 0;
    const std::string dir =
        std::string(getenv("TMPDIR")) + "/linereader" + std::to_string(++serial);
    fs::create_directories(dir);
    return dir;
}

void Write(const std::string& path, const std::string& bytes) {
    FILE* f = rtl_fopen(path.c_str(), "wb");
    // A failed ASSERT leaves only this function, so the calling test goes on; it also needs the
    // function to return void.
    ASSERT_NE(nullptr, f);
    ASSERT_EQ(bytes.size(), fwrite(bytes.data(), 1, bytes.size(), f));
    fclose(f);
}

using Lines = std::vector<std::string>;

struct Case {
    const char* name;
    // A std::string with an explicit length can carry a zero byte, which a plain literal would end
    // at.
    std::string bytes;
    Lines lines;
};

} // namespace

TEST(LineReader, GivesEveryLineWholeWithoutItsEnd) {
    const std::string mb(1024 * 1024, 'x');
    // 65,535 bytes and the CR fill one read of 65,536, so the LF is the first byte of the next.
    const std::string mb_crlf_seam = std::string(64 * 1024 - 1, 'y'); // CR ends the first piece
    const Case cases[] = {
        {"empty file", "", {}},
        {"one empty line", "\n", {""}},
        {"empty lines", "\n\r\n\n", {"", "", ""}},
        {"LF", "one\ntwo\n", {"one", "two"}},
        {"CR LF", "one\r\ntwo\r\n", {"one", "two"}},
        {"mixed ends", "one\r\ntwo\nthree\r\n", {"one", "two", "three"}},
        {"no final line end", "one\ntwo", {"one", "two"}},
        {"no final end after CR LF lines", "a\r\nb", {"a", "b"}},
        {"lone CR inside a line", "a\rb\r\nc\r", {"a\rb", "c\r"}},
        {"CR CR LF", "a\r\r\n", {"a\r"}},
        {"NUL inside a line", std::string("a\0b\nc", 5), {std::string("a\0b", 3), "c"}},
        {"1 MB line", "start\n" + mb + "\nend", {"start", mb, "end"}},
        {"1 MB line without an end", mb, {mb}},
        {"CR LF split between two reads", mb_crlf_seam + "\r\nnext", {mb_crlf_seam, "next"}},
    };
    const std::string dir = Dir();
    for (const Case& c : cases) {
        const std::string path = dir + "/case.txt";
        Write(path, c.bytes);
        LineReader reader(path.c_str());
        Lines got;
        std::string line;
        while (reader.Next(line))
            got.push_back(line);
        EXPECT_EQ(reader.error(), 0) << c.name;
        // Ends the test on a mismatch, because the loop below indexes c.lines by the size of got.
        ASSERT_EQ(got.size(), c.lines.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_TRUE(got[i] == c.lines[i])
                << c.name << ": line " << i << " has " << got[i].size() << " bytes";
        // At the end it stays at the end.
        EXPECT_FALSE(reader.Next(line)) << c.name;
        EXPECT_TRUE(line.empty()) << c.name;

        // Starts filled to show that the old content is replaced, even by an empty file.
        Lines all{"left over"};
        EXPECT_EQ(file_read_lines(path.c_str(), &all), 0) << c.name;
        EXPECT_TRUE(all == c.lines) << c.name;
    }
}

TEST(LineReader, AFileThatCannotBeReadIsAnErrorNotAnEmptyResult) {
    const std::string dir = Dir();
    const std::string locked = dir + "/locked.txt";
    Write(locked, "secret\n");
    fs::permissions(locked, fs::perms::none);
    // Root reads a file of mode 0: that case then tells nothing.
    FILE* probe = rtl_fopen(locked.c_str(), "rb");
    const bool root = probe != nullptr;
    if (probe) fclose(probe);
    struct Bad {
        std::string path;
        int error;
    } cases[] = {
        {dir + "/missing.txt", ENOENT},
        {dir, EISDIR}, // a folder opens but cannot be read
        {locked, root ? 0 : EACCES},
    };
    for (const Bad& c : cases) {
        if (c.error == 0) continue;
        LineReader reader(c.path.c_str());
        // Starts filled to show that Next clears the line on failure too.
        std::string line = "before";
        EXPECT_FALSE(reader.Next(line)) << c.path;
        EXPECT_TRUE(line.empty()) << c.path;
        EXPECT_EQ(reader.error(), c.error) << c.path;

        Lines all{"left over"};
        EXPECT_EQ(file_read_lines(c.path.c_str(), &all), c.error) << c.path;
        EXPECT_TRUE(all.empty()) << c.path;
    }
}
