// Tests of deleting into the freedesktop trash: the item moved is the one the system names
// when the path runs through a link and "..".
#include "platform/win/trash.h"

#include "platform/win/errors.h"
#include "platform/win/winsystem_testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using qm::win::test::ReadText;
using qm::win::test::TempFolder;
using qm::win::test::WriteText;

int Trash(const std::string& path) {
    std::string list = path + std::string(1, '\0');
    SHFILEOPSTRUCTA operation{};
    operation.wFunc = FO_DELETE;
    operation.pFrom = list.c_str();
    operation.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION;
    return SHFileOperationA(&operation);
}

TEST(Trash, APathThroughALinkAndDotDotMovesTheFileTheSystemNames) {
    TempFolder dir;
    fs::create_directories(dir / "L");
    fs::create_directories(dir / "other/sub");
    fs::create_directory_symlink(dir / "other/sub", dir / "L/link");
    WriteText(dir / "L/victim", "not this one");
    WriteText(dir / "other/victim", "this one");
    const std::string trash = TrashFolder();
    fs::remove_all(trash);

    ASSERT_EQ(0, Trash(dir / "L/link/../victim"));
    EXPECT_TRUE(fs::exists(dir / "L/victim"));
    EXPECT_EQ("not this one", ReadText(dir / "L/victim"));
    EXPECT_FALSE(fs::exists(dir / "other/victim"));
    EXPECT_EQ("this one", ReadText(trash + "/files/victim"));
    const std::string info = ReadText(trash + "/info/victim.trashinfo");
    const std::string real = fs::canonical(dir / "other").string();
    EXPECT_NE(std::string::npos, info.find("Path=" + real + "/victim\n")) << info;

    // A link as the last name goes to the trash itself, not what it points to.
    ASSERT_EQ(0, Trash(dir / "L/link"));
    EXPECT_TRUE(fs::exists(dir / "other/sub"));
    EXPECT_TRUE(fs::is_symlink(trash + "/files/link"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, Trash(dir / "L/missing"));
    EXPECT_NE(0, Trash(dir / "L/.."));
    EXPECT_TRUE(fs::exists(dir / "L"));
}

} // namespace
