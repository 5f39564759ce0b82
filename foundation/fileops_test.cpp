// Existence and kind, folder creation along a path, error texts, the folder operations with
// a message, and the temporary-file list, on real files in the test's private folder.
#include "foundation/fileops.h"

#include "lang/lang.h"
#include "platform/win/errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Global because LibMessageShower is a plain function pointer and cannot carry the fixture object
// along.
std::vector<std::string> shown;
void Collect(AnsiString message) {
    shown.push_back(message.c_str());
}

// Gives each test an empty folder and collects the messages that would go to the user. TMPDIR must
// be set.
class FileOps : public testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::path(std::getenv("TMPDIR")) / "fileops";
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        // The list outlives the fixture object, so texts from the previous test have to be dropped
        // here.
        shown.clear();
        LibSetMessageShower(Collect);
    }
    void TearDown() override {
        LibSetMessageShower(nullptr);
        // Drops the translations a test has added; otherwise later tests that compare the English
        // texts could meet the German ones.
        lang_free_current();
    }
    std::string Path(const std::string& name) const { return (folder_ / name).string(); }
    // Makes a one-byte file. Unlike the folder functions tested here it creates no parents, so the
    // folder must exist.
    void Touch(const std::string& name) const { std::ofstream(Path(name)) << "x"; }
    fs::path folder_;
};

TEST_F(FileOps, ExistenceAndKind) {
    Touch("file");
    fs::create_directories(Path("dir"));
    // The row "file/x" asks for something below a plain file: it cannot be examined and counts as
    // missing in all three questions. "dir/" shows that a trailing slash does not hide a folder.
    struct Case {
        std::string path;
        int exists, is_dir, is_file;
    } cases[] = {
        {Path("file"), 1, 0, 1},    {Path("dir"), 1, 1, 0},    {Path("dir/"), 1, 1, 0},
        {Path("missing"), 0, 0, 0}, {Path("file/x"), 0, 0, 0}, {"", 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lib_exists(c.path.c_str()), c.exists) << c.path;
        EXPECT_EQ(LibExists(c.path.c_str()), c.exists != 0) << c.path;
        EXPECT_EQ(lib_is_dir(c.path.c_str()), c.is_dir) << c.path;
        EXPECT_EQ(lib_dir_exists(c.path.c_str()), c.is_dir) << c.path;
        EXPECT_EQ(lib_is_file(c.path.c_str()), c.is_file) << c.path;
        EXPECT_EQ(LibIsFile(c.path.c_str()), c.is_file != 0) << c.path;
    }
    // The backslash at the end is removed before the test, so this asks about the same folder as
    // the next line.
    EXPECT_TRUE(LibDirExists((Path("dir") + "\\").c_str()));
    EXPECT_TRUE(LibDirExists(Path("dir").c_str()));
    EXPECT_EQ(lib_exists(nullptr), 0);
}

TEST_F(FileOps, FoldersAlongAPath) {
    // Both separators occur in one path: a is made first, then b inside it, while file.txt is
    // taken as a file name.
    EXPECT_EQ(lib_mkdir(Path("a\\b/file.txt").c_str()), 1);
    EXPECT_TRUE(fs::is_directory(Path("a/b")));
    EXPECT_FALSE(fs::exists(Path("a/b/file.txt")));

    // Folders that are there stay as they are, and missing ones below them are made.
    EXPECT_EQ(lib_mkdir(Path("a/b/file.txt").c_str()), 1);
    // Here a/b exists and only c and d are missing, so the quick look at the last folder fails and
    // the loop makes the rest.
    EXPECT_EQ(lib_mkdir(Path("a/b/c\\d/file.txt").c_str()), 1);
    EXPECT_TRUE(fs::is_directory(Path("a/b/c/d")));
    EXPECT_FALSE(fs::exists(Path("a/b/c/d/file.txt")));

    // LibMkDirFor treats "deeper" as a file name and makes only "new". LibMkDirReal below, given
    // the same path, makes "deeper" as well.
    EXPECT_EQ(LibMkDirFor(Path("new/deeper").c_str()), 1);
    EXPECT_TRUE(fs::is_directory(Path("new")));
    EXPECT_FALSE(fs::exists(Path("new/deeper")));
    EXPECT_EQ(LibMkDirReal(Path("new/deeper").c_str()), 1);
    EXPECT_TRUE(fs::is_directory(Path("new/deeper")));
    EXPECT_EQ(lib_mkdir_real(Path("r1/r2").c_str()), 1);
    EXPECT_TRUE(fs::is_directory(Path("r1/r2")));

    // Without a separator there is no folder part, so nothing may appear in the working folder.
    EXPECT_EQ(lib_mkdir("plainname"), 1);
    EXPECT_FALSE(fs::exists("plainname"));
    EXPECT_EQ(lib_mkdir(""), 1);
}

TEST_F(FileOps, ErrorTexts) {
    // LibErrReason reads errno, so setting it directly is enough and no call has to fail.
    errno = ENOENT;
    EXPECT_STREQ(LibErrReason().c_str(), std::strerror(ENOENT));
    AnsiString text = ErrorMessage(2); // ERROR_FILE_NOT_FOUND
    ASSERT_GT(text.Length(), 2);
    // SubString counts from 1: in a text of length 10 this takes characters 9 and 10, the closing
    // line break.
    EXPECT_EQ(text.SubString(text.Length() - 1, 2), "\r\n");
    // A code for which the system has no text gives the empty text, not a made-up message.
    EXPECT_EQ(ErrorMessage(0x7FFFFFF0).Length(), 0);
    SetLastError(2);
    EXPECT_EQ(LastError(), text);
}

TEST_F(FileOps, RemovingAndRenamingReportFailuresInAMessage) {
    fs::create_directories(Path("empty"));
    EXPECT_TRUE(LibRemoveDirWithErrorMessage(Path("empty").c_str()));
    EXPECT_FALSE(fs::exists(Path("empty")));
    EXPECT_TRUE(shown.empty());

    // The folder was removed just above, so this second attempt fails with ENOENT.
    EXPECT_FALSE(LibRemoveDirWithErrorMessage(Path("empty").c_str()));
    ASSERT_EQ(shown.size(), 1u);
    // The reason follows the full stop directly, with no space between them.
    EXPECT_EQ(shown[0], "Failed to remove \"" + Path("empty") + "\"." + std::strerror(ENOENT));

    Touch("from");
    Touch("to");
    // The target exists, and the rename must refuse to replace it. The expected reason is EACCES.
    EXPECT_FALSE(LibRenameWithErrorMessage(Path("from").c_str(), Path("to").c_str()));
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1], "Failed to rename \"" + Path("from") + "\" to \"" + Path("to") + "\"." +
                            std::strerror(EACCES));
    // A refused rename leaves the source in its place.
    EXPECT_TRUE(fs::exists(Path("from")));

    EXPECT_TRUE(LibRenameWithErrorMessage(Path("from").c_str(), Path("moved").c_str()));
    EXPECT_FALSE(fs::exists(Path("from")));
    EXPECT_TRUE(fs::exists(Path("moved")));
}

TEST_F(FileOps, MessagesUseTheTranslationOnlyWhenItFitsTheArguments) {
    // This translation takes one text like its English format, so it is used, and the space at its
    // end separates the reason.
    lang_htable_add("Failed to remove \"%s\".", "Entfernen von \"%s\" fehlgeschlagen. ");
    lang_htable_add("Failed to rename \"%s\" to \"%s\".", "Umbenennen nach \"%s\" fehlgeschlagen.");
    EXPECT_FALSE(LibRemoveDirWithErrorMessage(Path("none").c_str()));
    EXPECT_FALSE(LibRenameWithErrorMessage(Path("none").c_str(), Path("other").c_str()));
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0],
              "Entfernen von \"" + Path("none") + "\" fehlgeschlagen. " + std::strerror(ENOENT));
    // The translation takes one text where the English format takes two: not used.
    EXPECT_EQ(shown[1].rfind("Failed to rename \"", 0), 0u);
}

TEST_F(FileOps, TemporaryFilesAreDeletedOnceAtShutdown) {
    Touch("t1");
    Touch("t2");
    LibAddTempFile(Path("t1").c_str());
    // Adding the path again must leave a single entry in the list.
    LibAddTempFile(Path("t1").c_str());
    LibAddTempFile(Path("t2").c_str());
    // A listed file that was never created must be passed over without a message.
    LibAddTempFile(Path("never-written").c_str());
    LibRemoveTempFiles();
    EXPECT_FALSE(fs::exists(Path("t1")));
    EXPECT_FALSE(fs::exists(Path("t2")));
    // Created again under a name that was on the list: it survives the second call only if the
    // first one emptied the list.
    Touch("t1");
    LibRemoveTempFiles(); // the list is empty now
    EXPECT_TRUE(fs::exists(Path("t1")));
    RemoveFile(Path("t1").c_str());
    EXPECT_FALSE(fs::exists(Path("t1")));
    // The file is already gone; deleting it again must pass quietly.
    RemoveFile(Path("t1").c_str());
}

} // namespace
