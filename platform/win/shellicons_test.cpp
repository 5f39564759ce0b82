// Tests of the shell's small icons: one shared list whose index answers a folder, a file by
// its type (real files and names alone), the same index for files of one type, the refusals
// (missing files, paths too long, flags not answered), and that the shared list keeps its
// images.
#include "platform/win/shellicons.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win/files.h"
#include "platform/win/imagelist_private.h"

namespace {

constexpr UINT kSmall = SHGFI_SYSICONINDEX | SHGFI_SMALLICON;

std::filesystem::path Scratch() {
    const auto dir = std::filesystem::path(std::getenv("TMPDIR")) / "shellicons";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "sub");
    for (const char* name : {"a.txt", "b.txt", "c.png"})
        std::ofstream(dir / name) << "plain text\n";
    return dir;
}

// The index answered for path, -1 when the call failed; the handle goes into list.
int IconOf(const std::string& path, DWORD attributes, UINT flags, HIMAGELIST* list = nullptr) {
    SHFILEINFOA info;
    info.hIcon = reinterpret_cast<HICON>(1);
    const DWORD_PTR handle = SHGetFileInfoA(path.c_str(), attributes, &info, sizeof info, flags);
    EXPECT_EQ(info.hIcon, nullptr);
    if (list) *list = reinterpret_cast<HIMAGELIST>(handle);
    if (handle == 0) {
        EXPECT_EQ(info.iIcon, -1) << path;
        return -1;
    }
    return info.iIcon;
}

bool HasInk(const QImage* image) {
    if (!image) return false;
    for (int y = 0; y < image->height(); ++y)
        for (int x = 0; x < image->width(); ++x)
            if (qAlpha(image->pixel(x, y)) != 0) return true;
    return false;
}

TEST(ShellIcons, FoldersAndEachKindOfFileHaveTheirOwnIconInOneSharedList) {
    const auto dir = Scratch();
    HIMAGELIST list = nullptr;
    const int folder = IconOf(dir / "sub", 0, kSmall, &list);
    ASSERT_GE(folder, 0);
    ASSERT_NE(list, nullptr);
    int w = 0, h = 0;
    ASSERT_TRUE(ImageList_GetIconSize(list, &w, &h));
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 16);
    const int text = IconOf(dir / "a.txt", 0, kSmall);
    EXPECT_GE(text, 0);
    EXPECT_NE(text, folder);
    const int count = ImageList_GetImageCount(list);
    // The same kind again, by the real file or by its name alone, adds nothing.
    HIMAGELIST again = nullptr;
    EXPECT_EQ(IconOf(dir / "b.txt", 0, kSmall, &again), text);
    EXPECT_EQ(again, list);
    EXPECT_EQ(IconOf("never-written.txt", FILE_ATTRIBUTE_NORMAL, kSmall | SHGFI_USEFILEATTRIBUTES),
              text);
    EXPECT_EQ(IconOf(".txt", FILE_ATTRIBUTE_NORMAL, kSmall | SHGFI_USEFILEATTRIBUTES), text);
    EXPECT_EQ(IconOf("no/such/folder", FILE_ATTRIBUTE_DIRECTORY, kSmall | SHGFI_USEFILEATTRIBUTES),
              folder);
    EXPECT_EQ(IconOf(dir.string() + "\\sub", 0, kSmall), folder); // either separator
    EXPECT_EQ(ImageList_GetImageCount(list), count);
    // A name of another type is another kind.
    const int picture = IconOf(".png", FILE_ATTRIBUTE_NORMAL, kSmall | SHGFI_USEFILEATTRIBUTES);
    EXPECT_GE(picture, 0);
    EXPECT_NE(picture, text);
    EXPECT_NE(picture, folder);
    // Every icon has a picture, and the folder's is not the file's.
    EXPECT_TRUE(HasInk(qm::ImageListImage(list, folder)));
    EXPECT_TRUE(HasInk(qm::ImageListImage(list, text)));
    EXPECT_NE(*qm::ImageListImage(list, folder), *qm::ImageListImage(list, text));
    // Other lists show these indices: the shared list is neither destroyed nor emptied.
    EXPECT_FALSE(ImageList_Destroy(list));
    EXPECT_FALSE(ImageList_Remove(list, -1));
    EXPECT_FALSE(ImageList_Remove(list, 0));
    EXPECT_GE(ImageList_GetImageCount(list), count + 1);
}

TEST(ShellIcons, MissingFilesLongPathsAndOtherQuestionsAreNotAnswered) {
    const auto dir = Scratch();
    const std::string too_long = "/" + std::string(5000, 'x') + ".txt";
    struct Case {
        std::string path;
        DWORD attributes;
        UINT flags;
    } cases[] = {
        {(dir / "missing.txt").string(), 0, kSmall},
        {too_long, 0, kSmall},
        {too_long, FILE_ATTRIBUTE_NORMAL, kSmall | SHGFI_USEFILEATTRIBUTES},
        {(dir / "a.txt").string(), 0, SHGFI_SYSICONINDEX}, // large icons
        {(dir / "a.txt").string(), 0, SHGFI_ICON | SHGFI_SMALLICON},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IconOf(c.path, c.attributes, c.flags), -1) << c.path.substr(0, 60);
    SHFILEINFOA info;
    EXPECT_EQ(SHGetFileInfoA(nullptr, 0, &info, sizeof info, kSmall), 0u);
    EXPECT_EQ(SHGetFileInfoA((dir / "a.txt").c_str(), 0, &info, sizeof info - 1, kSmall), 0u);
    EXPECT_EQ(SHGetFileInfoA((dir / "a.txt").c_str(), 0, nullptr, sizeof info, kSmall), 0u);
}

} // namespace
