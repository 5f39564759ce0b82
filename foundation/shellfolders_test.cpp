// Special folders from the registry and the profile, links written as desktop entries, and
// deletion into a real freedesktop trash under the test's private XDG_DATA_HOME.
#include "foundation/shellfolders.h"

#include "platform/win/registry.h"
#include "runtime/version.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ShellFolders : public testing::Test {
  protected:
    void SetUp() override {
        root_ = fs::path(std::getenv("TMPDIR")) / "shellfolders";
        fs::remove_all(root_);
        fs::create_directories(root_);
        trash_ = fs::path(std::getenv("XDG_DATA_HOME")) / "Trash";
        fs::remove_all(trash_);
    }
    void SetShellFolder(const char* name, const char* value) {
        HKEY key;
        ASSERT_EQ(ERROR_SUCCESS,
                  RegCreateKeyExA(HKEY_CURRENT_USER,
                                  "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell "
                                  "Folders",
                                  0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr));
        RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                       static_cast<DWORD>(std::strlen(value) + 1));
        RegCloseKey(key);
    }
    std::string Path(const std::string& name) const { return (root_ / name).string(); }
    fs::path root_, trash_;
};

TEST_F(ShellFolders, FoldersFromRegistryOrProfile) {
    SetShellFolder("Personal", "/docs/mine");
    EXPECT_STREQ("/docs/mine\\", DocumentsFolder().c_str());
    setenv("USERPROFILE", "/home/ann", 1);
    EXPECT_STREQ("/home/ann\\Favorites\\", LibFavoritesFolder().c_str());
    EXPECT_STREQ("/home/ann\\SendTo\\", SendToDir().c_str());
    // A profile with a byte of 0x80 or above gives way to the "AppData" value.
    setenv("USERPROFILE", "/home/J\xc3\xb6rg", 1);
    SetShellFolder("AppData", "/data/app");
    EXPECT_STREQ("/data/app\\Favorites\\", LibFavoritesFolder().c_str());
    SetShellFolder("AppData", "");
    EXPECT_STREQ("\\Favorites\\", LibFavoritesFolder().c_str());
    unsetenv("USERPROFILE");
}

TEST_F(ShellFolders, FileNamesEqual) {
    EXPECT_EQ(1, LibFileNamesEqual("a\\b", "a/b"));
    EXPECT_EQ(0, LibFileNamesEqual("A/b", "a/b"));
}

TEST_F(ShellFolders, StartMenuItemIsADesktopEntryAndAnExistingOneStays) {
    const std::string menu = Path("menu") + "/";
    const std::string program = Path("opt") + "/";
    fs::create_directories(program);
    std::ofstream(program + "icon.png") << "PNG";
    AddStartMenuItem(menu.c_str(), "Quill mate", "Mail \"and\" calendar", program.c_str(),
                     "quillmate", "-tray \"a b\" 100%", (program + "icon.png").c_str());
    const fs::path entry = fs::path(menu) / "Quill mate.desktop";
    ASSERT_TRUE(fs::exists(entry));
    EXPECT_FALSE(fs::exists(fs::path(menu) / "Quill mate.lnk"));
    const std::string text = Read(entry);
    EXPECT_NE(std::string::npos, text.find("[Desktop Entry]\nType=Application\n"));
    EXPECT_NE(std::string::npos, text.find("\nName=Quill mate\n"));
    EXPECT_NE(std::string::npos, text.find("\nComment=Mail \"and\" calendar\n"));
    EXPECT_NE(std::string::npos,
              text.find("\nExec=\"" + program + "quillmate\" \"-tray\" \"a b\" \"100%%\"\n"))
        << text;
    EXPECT_NE(std::string::npos, text.find("\nPath=" + program + "\n"));
    // The icon is copied under the program's version and used from there.
    size_t icon = text.find("\nIcon=" + program + "tmp/");
    ASSERT_NE(std::string::npos, icon) << text;
    EXPECT_NE(std::string::npos, text.find("_icon.png\n", icon));

    // An existing link is left alone.
    std::ofstream(entry) << "mine";
    EXPECT_EQ(0, CreateLink("/bin/true", (menu + "Quill mate.lnk").c_str(), "x", "", "", nullptr));
    EXPECT_EQ("mine", Read(entry));

    // A missing icon makes the program its own icon.
    AddStartMenuItem(menu.c_str(), "Other", "", program.c_str(), "quillmate", "", "/no/icon");
    EXPECT_NE(std::string::npos,
              Read(fs::path(menu) / "Other.desktop").find("\nIcon=" + program + "quillmate\n"));

    // An icon of the desktop's icon theme is named as it stands, with the menu's categories;
    // a comment that repeats the name is left out.
    AddStartMenuItem(menu.c_str(), "Themed", "Themed", program.c_str(), "quillmate", "",
                     "quillmate-calendar", "Office;Calendar;");
    const std::string themed = Read(fs::path(menu) / "Themed.desktop");
    EXPECT_NE(std::string::npos, themed.find("\nIcon=quillmate-calendar\n")) << themed;
    EXPECT_NE(std::string::npos, themed.find("\nCategories=Office;Calendar;\n")) << themed;
    EXPECT_EQ(std::string::npos, themed.find("Comment=")) << themed;
    EXPECT_FALSE(fs::exists(program + "tmp/" + ProgramVersion() + "_quillmate-calendar"));
    for (const char* name : {"quillmate", "quillmate-calendar"})
        EXPECT_TRUE(IsThemeIconName(name)) << name;
    for (const char* name : {"", "Quillmate.ico", "/usr/share/icons/x.png", "tmp\\x"})
        EXPECT_FALSE(IsThemeIconName(name)) << name;
    EXPECT_FALSE(IsThemeIconName(nullptr));

    DelStartMenuItem(menu.c_str(), "Other");
    EXPECT_FALSE(fs::exists(fs::path(menu) / "Other.desktop"));
    DelStartMenuItem(menu.c_str(), "Missing");
}

// A real folder under root whose path, with its trailing '/', is exactly length bytes long.
std::string FolderOfLength(const fs::path& root, size_t length) {
    std::string folder = root.string() + "/";
    while (folder.size() + 200 < length)
        folder += std::string(150, 'm') + "/";
    folder += std::string(length - folder.size() - 1, 'n') + "/";
    fs::create_directories(folder);
    return folder;
}

TEST_F(ShellFolders, AMenuItemWhosePathWouldBeCutIsNeitherMadeNorDeleted) {
    // "<folder>Other.lnk" of 999 bytes fits; of 1000 bytes it would be cut to "...Other.ln".
    const std::string fits = FolderOfLength(root_ / "fits", 999 - std::strlen("Other.lnk"));
    const std::string over = FolderOfLength(root_ / "over", 1000 - std::strlen("Other.lnk"));
    const std::string program = Path("opt") + "/";
    fs::create_directories(program);

    EXPECT_TRUE(AddStartMenuItem(fits.c_str(), "Other", "", program.c_str(), "quillmate", "", ""));
    EXPECT_TRUE(fs::exists(fits + "Other.desktop"));
    EXPECT_TRUE(DelStartMenuItem(fits.c_str(), "Other"));
    EXPECT_FALSE(fs::exists(fits + "Other.desktop"));

    EXPECT_FALSE(AddStartMenuItem(over.c_str(), "Other", "", program.c_str(), "quillmate", "", ""));
    EXPECT_TRUE(fs::is_empty(over));
    // The files the cut name would stand for are left alone, and so is the real entry.
    for (const char* name : {"Other.ln", "Other.ln.desktop", "Other.desktop"})
        std::ofstream(over + name) << "keep";
    EXPECT_FALSE(DelStartMenuItem(over.c_str(), "Other"));
    for (const char* name : {"Other.ln", "Other.ln.desktop", "Other.desktop"})
        EXPECT_TRUE(fs::exists(over + name)) << name;

    // A program whose path would be cut is not linked to either.
    const std::string distant = FolderOfLength(root_ / "far", 1000 - std::strlen("quillmate"));
    const std::string menu = Path("menu") + "/";
    EXPECT_FALSE(AddStartMenuItem(menu.c_str(), "Far", "", distant.c_str(), "quillmate", "", ""));
    EXPECT_FALSE(fs::exists(menu + "Far.desktop"));
}

TEST_F(ShellFolders, RecycleBinWritesFreedesktopTrashEntries) {
    fs::create_directories(Path("folder/inner"));
    std::ofstream(Path("folder/inner/f.txt")) << "f";
    std::ofstream(Path("a b.txt")) << "1";
    ASSERT_EQ(1, RecycleBin((Path("folder") + "\\").c_str()));
    ASSERT_EQ(1, RecycleBin(Path("a b.txt").c_str()));
    std::ofstream(Path("a b.txt")) << "2";
    ASSERT_EQ(1, RecycleBin(Path("a b.txt").c_str()));

    EXPECT_FALSE(fs::exists(Path("folder")));
    EXPECT_EQ("f", Read(trash_ / "files" / "folder" / "inner" / "f.txt"));
    EXPECT_EQ("1", Read(trash_ / "files" / "a b.txt"));
    EXPECT_EQ("2", Read(trash_ / "files" / "a b.2.txt"));
    std::string info = Read(trash_ / "info" / "a b.2.txt.trashinfo");
    std::string encoded = Path("a b.txt");
    encoded.replace(encoded.find(' '), 1, "%20");
    EXPECT_EQ(0u, info.find("[Trash Info]\nPath=" + encoded + "\nDeletionDate=")) << info;
    EXPECT_EQ(std::string("\nDeletionDate=").size() + 19 + 1,
              info.size() - info.find("\nDeletionDate=")); // YYYY-MM-DDThh:mm:ss and '\n'
    for (const char* name : {"folder", "a b.txt"})
        EXPECT_TRUE(fs::exists(trash_ / "info" / (std::string(name) + ".trashinfo"))) << name;

    // A missing path is refused; the list form stops at nothing and reports it.
    AList<AnsiString> list;
    EXPECT_EQ(1, RecycleBin(list));
    list.Add(Path("missing").c_str());
    EXPECT_EQ(0, RecycleBin(list));
    EXPECT_FALSE(fs::exists(trash_ / "info" / "missing.trashinfo"));
}

// The desktop's own trash tool, where it is installed, writes the same layout beside ours:
// both entries have a file in files/ and an info file with the same keys in the same order.
TEST_F(ShellFolders, TrashLayoutMatchesTheDesktopsTool) {
    if (!fs::exists("/usr/bin/gio")) GTEST_SKIP() << "gio is not installed";
    std::ofstream(Path("ours.txt")) << "1";
    std::ofstream(Path("theirs.txt")) << "2";
    ASSERT_EQ(1, RecycleBin(Path("ours.txt").c_str()));
    const std::string command = "gio trash '" + Path("theirs.txt") + "'";
    ASSERT_EQ(0, std::system(command.c_str()));
    ASSERT_TRUE(fs::exists(trash_ / "files" / "theirs.txt"));
    auto keys = [](const std::string& text) {
        std::string out;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);)
            out += line.substr(0, line.find('=')) + "|";
        return out;
    };
    const std::string ours = Read(trash_ / "info" / "ours.txt.trashinfo");
    const std::string theirs = Read(trash_ / "info" / "theirs.txt.trashinfo");
    EXPECT_EQ(keys(theirs), keys(ours)) << ours << "\n" << theirs;
    EXPECT_NE(std::string::npos, theirs.find("Path=" + Path("theirs.txt")));
    EXPECT_NE(std::string::npos, ours.find("Path=" + Path("ours.txt")));
}

TEST_F(ShellFolders, AFolderWhosePathWouldBeCutIsNotDeleted) {
    // Cut at 999 bytes, "<parent>child/" would be "<parent>": the parent would go instead.
    const std::string parent = FolderOfLength(root_ / "parent", 999);
    const std::string child = parent + "child/";
    fs::create_directories(child);
    EXPECT_EQ(0, DeleteDirectory(child.c_str()));
    EXPECT_TRUE(fs::exists(child));
    EXPECT_FALSE(fs::exists(trash_ / "files"));
    // A folder of exactly 999 bytes goes whole.
    EXPECT_EQ(1, DeleteDirectory(parent.c_str()));
    EXPECT_FALSE(fs::exists(parent));
}

TEST_F(ShellFolders, DeleteDirectoryNeedsTrailingSeparator) {
    fs::create_directories(Path("d"));
    EXPECT_EQ(0, DeleteDirectory(""));
    EXPECT_EQ(0, DeleteDirectory(Path("d").c_str()));
    EXPECT_TRUE(fs::exists(Path("d")));
    EXPECT_EQ(1, DeleteDirectory((Path("d") + "/").c_str()));
    EXPECT_FALSE(fs::exists(Path("d")));
    EXPECT_TRUE(fs::exists(trash_ / "files" / "d"));
}

} // namespace
