// Whole-file reads and writes on real files in the test's private folder.
#include "foundation/filetext.h"

#include "platform/rtl/files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <cstring>

namespace {

namespace fs = std::filesystem;

// Checks the whole-file and line functions against real files, looking at the disk through plain
// standard streams instead of the functions under test. Write prepares a file, a function from
// filetext.h works on it, and Read shows what is stored. Both helpers use binary mode, so a CR LF
// appears as the two bytes it is. TMPDIR must be set, since the folder's path is built from what
// getenv returns.
class FileText : public testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::path(std::getenv("TMPDIR")) / "filetext";
        // Files left by an earlier test would upset the cases that need a missing file or folder,
        // so the folder starts empty.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    std::string Path(const std::string& name) const { return (folder_ / name).string(); }
    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(Path(name), std::ios::binary) << bytes;
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(Path(name), std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    fs::path folder_;
};

TEST_F(FileText, LoadsWholeFilesZeroBytesIncluded) {
    Write("empty", "");
    // The length 6 keeps the bytes behind the first zero, where a plain C string would end.
    Write("zeros", std::string("a\0b\0\0c", 6));
    AnsiString text("kept");
    EXPECT_EQ(LoadFile(Path("empty").c_str(), text), 1);
    EXPECT_EQ(text.Length(), 0);
    text = "kept";
    EXPECT_EQ(LoadFile(Path("missing").c_str(), text), 0);
    EXPECT_STREQ(text.c_str(), "kept");
    EXPECT_EQ(LoadFile(Path("zeros").c_str(), text), 1);
    EXPECT_EQ(std::string(text.c_str(), size_t(text.Length())), std::string("a\0b\0\0c", 6));

    // LoadFile reads pieces of at most 100,000 bytes, so this file takes three (100,000, 100,000
    // and 50,000), with the zero byte inside the second.
    std::string big(250000, 'q');
    big[123456] = 0;
    Write("big", big);
    EXPECT_EQ(LoadFile(Path("big").c_str(), text), 1);
    EXPECT_EQ(std::string(text.c_str(), size_t(text.Length())), big);
}

TEST_F(FileText, SavesBytesExactlyAndCreatesMissingFolders) {
    EXPECT_EQ(SaveFile(Path("a/b/c/data.bin").c_str(), "x\ny\0z", 5), 1);
    EXPECT_EQ(Read("a/b/c/data.bin"), std::string("x\ny\0z", 5));
    EXPECT_EQ(SaveFile(Path("d/e/text.txt").c_str(), AnsiString("line\nnext")), 1);
    EXPECT_EQ(Read("d/e/text.txt"), "line\nnext"); // binary: no CR added
    EXPECT_EQ(SaveFile(Path("d/e/text.txt").c_str(), AnsiString()), 1);
    EXPECT_EQ(Read("d/e/text.txt"), "");
    // A file stands where the path needs a folder, so creating folders cannot help and the save
    // gives 0.
    Write("plainfile", "x");
    EXPECT_EQ(SaveFile(Path("plainfile/inside").c_str(), "y", 1), 0);
}

TEST_F(FileText, ReadsLinesWithoutTheirBreaks) {
    Write("lines", "a\r\nb");
    FILE* file = rtl_fopen(Path("lines").c_str(), "r");
    ASSERT_NE(file, nullptr);
    char buffer[100];
    ASSERT_TRUE(NextLineFromFile(file, buffer, sizeof(buffer)));
    EXPECT_STREQ(buffer, "a");
    ASSERT_TRUE(NextLineFromFile(file, buffer, sizeof(buffer)));
    EXPECT_STREQ(buffer, "b");
    EXPECT_FALSE(NextLineFromFile(file, buffer, sizeof(buffer)));
    std::fclose(file);

    Write("long", std::string(20, 'L') + "\n");
    file = rtl_fopen(Path("long").c_str(), "r");
    ASSERT_NE(file, nullptr);
    // With size 10, fgets is given 9 and stores at most 8 characters and the terminator, so 20
    // letters arrive as 8, 8 and 4.
    char small[10];
    std::vector<size_t> pieces;
    while (NextLineFromFile(file, small, sizeof(small)))
        pieces.push_back(std::strlen(small));
    std::fclose(file);
    EXPECT_EQ(pieces, (std::vector<size_t>{8, 8, 4}));
}

TEST_F(FileText, FirstLines) {
    Write("first", "\nsecond line\n");
    EXPECT_STREQ(FirstLineFromFile(Path("first").c_str()).c_str(), "");
    EXPECT_STREQ(FirstLineFromFile(Path("missing").c_str()).c_str(), "");
    EXPECT_EQ(FirstLineFromFileWrite(Path("setting").c_str(), "Team Calendar"), 1);
    EXPECT_EQ(Read("setting"), "Team Calendar\r\n");
    EXPECT_STREQ(FirstLineFromFile(Path("setting").c_str()).c_str(), "Team Calendar");
    // Unlike SaveFile, this writer asks for no folders to be made, so a missing one is a failure.
    EXPECT_EQ(FirstLineFromFileWrite(Path("no/folder/setting").c_str(), "x"), 0);
}

TEST_F(FileText, MarkerFilesAndOpeningWithFolders) {
    Write("marker", "old content");
    EXPECT_EQ(file_create(Path("marker").c_str()), 1);
    EXPECT_EQ(Read("marker"), "x");
    EXPECT_EQ(file_create(Path("no/folder/marker").c_str()), 0);

    // The backslash counts as a folder separator too, so the file is found below new/deep.
    FILE* file = fopen_mkdir_dir(Path("new\\deep/list.txt").c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("one\n", file);
    std::fclose(file);
    EXPECT_EQ(Read("new/deep/list.txt"), "one\r\n");
    Write("blocker", "x");
    EXPECT_EQ(fopen_mkdir_dir(Path("blocker/list.txt").c_str(), "w"), nullptr);
}

} // namespace
