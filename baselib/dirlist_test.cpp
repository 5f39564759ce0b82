// Tests of the directory listing and the wildcard expansion on a real temporary tree.
#include "baselib/dirlist.h"

#include "platform/rtl/files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Parent folders are made first, so a tree can be described by its files alone. The file is
// exactly bytes long, which the size and sum checks rely on.
void WriteFile(const fs::path& path, size_t bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
}

// root/a/{s1/{b.txt,c.txt},s2/b.txt,top.txt,.hid}, root/d/d0/d1/.../d44/f.txt
std::string MakeTree() {
    // The counter gives each call its own root, so what one test leaves behind cannot show up in
    // another test's listing.
    static int serial = 0;
    fs::path root = fs::path(getenv("TMPDIR")) / ("wild" + std::to_string(++serial));
    // s1 holds 1500 + 2600 = 4100 bytes, 4 whole kilobytes; cutting each file down to kilobytes
    // separately would give 1 + 2 = 3. The 999 bytes of s2 stay below one kilobyte. The sums
    // checked in the last test depend on these sizes.
    WriteFile(root / "a/s1/b.txt", 1500);
    WriteFile(root / "a/s1/c.txt", 2600);
    WriteFile(root / "a/s2/b.txt", 999);
    WriteFile(root / "a/top.txt", 7);
    WriteFile(root / "a/.hid", 1);
    fs::path deep = root / "d";
    // Folders d0 to d44 lie inside each other, four more than the d40 at which the recursion test
    // expects the descent to end.
    for (int i = 0; i < 45; ++i)
        deep /= "d" + std::to_string(i);
    WriteFile(deep / "f.txt", 1);
    return root.string();
}

// Keeps a copy of what a test compares, because the one dir_entry is filled anew by each
// wild_next.
struct Found {
    std::string name;
    int level;
    int is_dir;
};

// Runs one expansion to its end and checks the handle on the way: a failed open must leave it
// null, and wild_close must accept that null as well as an open handle and leave null behind.
std::vector<Found> Expand(const std::string& pattern, int recursive,
                          wild_folder_fn callback = nullptr, void* user = nullptr) {
    std::vector<Found> out;
    wild_handle* w = nullptr;
    dir_entry e;
    // wild_open already delivers the first entry, so the entry is stored before wild_next is asked
    // for another.
    if (wild_open(&w, pattern.c_str(), recursive, callback, user, &e)) {
        do {
            out.push_back({e.name, e.level, e.is_dir});
        } while (wild_next(w, &e));
    } else {
        EXPECT_EQ(nullptr, w);
    }
    wild_close(&w);
    EXPECT_EQ(nullptr, w);
    return out;
}

// Gives one comparable text, "a/s1:0 a/s1/b.txt:1 ", with root and the separator behind it
// removed. A name equal to root itself would make substr throw, so callers expect entries below
// root.
std::string Names(const std::vector<Found>& found, const std::string& root) {
    std::string out;
    for (const Found& f : found) {
        std::string name = f.name.rfind(root, 0) == 0 ? f.name.substr(root.size() + 1) : f.name;
        out += name + ":" + std::to_string(f.level) + " ";
    }
    return out;
}

// A real folder whose path is exactly length bytes long, with a file in it.
std::string FolderOfLength(size_t length) {
    static int serial = 0;
    std::string folder = std::string(getenv("TMPDIR")) + "/long" + std::to_string(++serial);
    // A round adds 41 bytes and the loop ends 20 to 60 bytes short, which leaves room for a last
    // component. With a start of 10 bytes and length 200 the sizes run 51, 92, 133, 174, and then
    // '/' and 25 letters give 200. The start must be shorter than length, or the unsigned
    // subtraction below wraps.
    while (folder.size() + 60 < length)
        folder += "/" + std::string(40, 'd');
    folder += "/" + std::string(length - folder.size() - 1, 'e');
    WriteFile(fs::path(folder) / "inner.txt", 3);
    return folder;
}

TEST(DirList, APathLongerThanTheRoomIsNotListed) {
    // The parent's path is exactly 200 bytes: cut to 200, the path of its child would list
    // the parent, whose entry is the child itself.
    const std::string parent = FolderOfLength(200);
    const std::string child = parent + "/kid";
    WriteFile(fs::path(child) / "own.txt", 1);
    dir_handle* h = nullptr;
    dir_entry e;
    // The parent of 200 bytes must still open; this shows that the refusal below comes from the
    // four bytes of "/kid".
    ASSERT_EQ(1, dir_open(&h, parent.c_str(), &e, __FILE__, __LINE__));
    dir_close(&h);
    EXPECT_EQ(0, dir_open(&h, child.c_str(), &e, __FILE__, __LINE__));
    EXPECT_EQ(nullptr, h);
    // A refused open also empties the entry, so no name of an earlier listing is left in it.
    EXPECT_STREQ("", e.name);
    dir_close(&h);
}

TEST(DirList, FolderWildcardAndMissingPath) {
    std::string root = MakeTree();
    dir_handle* h = nullptr;
    dir_entry e;
    std::vector<std::string> names;
    ASSERT_EQ(1, dir_open(&h, (root + "/a").c_str(), &e, __FILE__, __LINE__));
    ASSERT_NE(nullptr, h);
    do {
        names.push_back(e.name);
        if (std::string(e.name) == "s1") {
            EXPECT_TRUE(e.is_dir);
            EXPECT_EQ(0, e.is_file);
        }
        if (std::string(e.name) == "top.txt") {
            EXPECT_EQ(1, e.is_file);
            EXPECT_EQ(7, e.size);
            EXPECT_GT(e.modified, 0);
        }
        if (std::string(e.name) == ".hid") {
            EXPECT_EQ(0, e.is_file) << "hidden";
        }
    } while (dir_next(h, &e, __FILE__, __LINE__));
    // The end of the listing is marked in the entry too: its name is empty once dir_next gives 0.
    EXPECT_EQ(0, e.name[0]);
    EXPECT_EQ(1, dir_close(&h));
    EXPECT_EQ(nullptr, h);
    EXPECT_EQ((std::vector<std::string>{".", "..", ".hid", "s1", "s2", "top.txt"}), names);

    // The pattern is matched without regard to case, and backslashes work as separators in the
    // folder part.
    ASSERT_EQ(1, dir_open(&h, (root + "\\a\\TOP.*").c_str(), &e, __FILE__, __LINE__));
    EXPECT_STREQ("top.txt", e.name);
    EXPECT_EQ(0, dir_next(h, &e, __FILE__, __LINE__));
    dir_close(&h);

    EXPECT_EQ(0, dir_open(&h, (root + "/missing").c_str(), &e, __FILE__, __LINE__));
    EXPECT_EQ(nullptr, h);
    EXPECT_EQ(1, dir_close(&h));

    dir_entry dots{};
    // An entry with an empty name counts as dots, just as "." and ".." do; "..." is an ordinary
    // name.
    EXPECT_EQ(1, dir_is_dots(&dots));
    std::strcpy(dots.name, "..");
    EXPECT_EQ(1, dir_is_dots(&dots));
    std::strcpy(dots.name, "...");
    EXPECT_EQ(0, dir_is_dots(&dots));
}

TEST(DirList, StatisticsCountLinesBelow30000) {
    std::string root = MakeTree();
    dir_handle* h = nullptr;
    dir_entry e;
    for (int line : {12, 12, 29999, 30000, -1}) {
        dir_open(&h, (root + "/a").c_str(), &e, "probe.cpp", line);
        dir_close(&h);
    }
    // wild.stats is written into the current folder, so the test moves into its own root before
    // writing.
    ASSERT_EQ(0, rtl_chdir(root.c_str()));
    ASSERT_EQ(1, dir_stats_write());
    // Binary mode keeps the CR LF line ends visible to the comparisons below.
    std::ifstream in(root + "/wild.stats", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string stats = text.str();
    EXPECT_NE(std::string::npos, stats.find("        2 probe.cpp:12\r\n")) << stats;
    EXPECT_NE(std::string::npos, stats.find("        1 probe.cpp:29999\r\n")) << stats;
    EXPECT_EQ(std::string::npos, stats.find("probe.cpp:30000")) << stats;
    EXPECT_LT(stats.find("probe.cpp:12"), stats.find("probe.cpp:29999"));
}

TEST(WildExpand, PatternLevelsWithoutRecursion) {
    std::string root = MakeTree();
    struct Case {
        std::string pattern;
        std::string names;
    } cases[] = {
        {"a/*/b.txt", "a/s1/b.txt:0 a/s2/b.txt:0 "},
        {"a/*/B.TXT", "a/s1/b.txt:0 a/s2/b.txt:0 "},
        {"a", "a/.hid:1 a/s1:1 a/s2:1 a/top.txt:1 "},
        {"a/*.txt", "a/top.txt:0 "},
        {"a/s*", "a/s1:0 a/s1/b.txt:1 a/s1/c.txt:1 a/s2:0 a/s2/b.txt:1 "},
        {"a/*/*", "a/s1/b.txt:0 a/s1/c.txt:0 a/s2/b.txt:0 "},
        {"a/s1/c.txt", "a/s1/c.txt:0 "},
        {"a/none*", ""},
        {"missing/*", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.names, Names(Expand(root + "/" + c.pattern, 0), root)) << c.pattern;
    }
}

TEST(WildExpand, RecursionStopsAtDepth40) {
    std::string root = MakeTree();
    std::vector<Found> a = Expand(root + "/a/*", 1);
    EXPECT_EQ("a/.hid:0 a/s1:0 a/s1/b.txt:1 a/s1/c.txt:1 a/s2:0 a/s2/b.txt:1 a/top.txt:0 ",
              Names(a, root));

    // The chain is expanded from inside the tree, so its paths ("d/d0/.../d44", 175 bytes)
    // stay inside the listing's room wherever the temporary folder is: only the depth rule
    // can stop the descent.
    char cwd[1000];
    // The working folder belongs to the whole process, so it is put back before the results are
    // judged.
    ASSERT_NE(nullptr, rtl_getcwd(cwd, sizeof cwd));
    ASSERT_EQ(0, rtl_chdir(root.c_str()));
    std::vector<Found> deep = Expand("d/*", 1);
    ASSERT_EQ(0, rtl_chdir(cwd));
    std::string chain = "d";
    std::vector<std::string> expected;
    for (int i = 0; i <= 40; ++i) {
        chain += "/d" + std::to_string(i);
        expected.push_back(chain);
    }
    ASSERT_LE(chain.size() + std::string("/d41/d42/d43/d44").size(), 200u);
    std::vector<std::string> got;
    for (const Found& f : deep)
        got.push_back(f.name);
    ASSERT_EQ(expected, got) << "folders d0 to d40, nothing below d40";
    EXPECT_EQ(0, deep[0].level);
    // The level does not count depth: d40 lies forty folders below d0 and still has level 1,
    // meaning found by descending.
    EXPECT_EQ(1, deep[40].level);
}

// Notes each folder it is asked about in the vector behind user, then refuses with 0 if the path
// contains "/s2". The whole path is searched, so the temporary folder's own path must not contain
// that text.
int RefuseS2(void* user, const char* folder) {
    static_cast<std::vector<std::string>*>(user)->push_back(folder);
    return std::string(folder).find("/s2") == std::string::npos;
}

TEST(WildExpand, FolderCallbackIsAskedBeforeEachWildcardScan) {
    std::string root = MakeTree();
    std::vector<std::string> asked;
    std::vector<Found> found = Expand(root + "/a/*/*", 0, RefuseS2, &asked);
    EXPECT_EQ("a/s1/b.txt:0 a/s1/c.txt:0 ", Names(found, root));
    // s2 is asked about but adds nothing to the result, so a refusal skips that folder and nothing
    // else. The paths arrive without a separator at the end.
    EXPECT_EQ((std::vector<std::string>{root + "/a", root + "/a/s1", root + "/a/s2"}), asked);
}

TEST(WildExpand, OneFolderRewindSumAndTheHandleInUse) {
    std::string root = MakeTree();
    wild_handle* w = nullptr;
    dir_entry e;
    // Unlike wild_open, which gives the contents of a plain folder level 1, wild_open_dir gives
    // them level 0.
    ASSERT_EQ(1, wild_open_dir(&w, (root + "/a").c_str(), 0, &e));
    std::string names;
    do {
        names += std::string(e.name).substr(root.size() + 1) + ":" + std::to_string(e.level) + " ";
    } while (wild_next(w, &e));
    EXPECT_EQ("a/.hid:0 a/s1:0 a/s2:0 a/top.txt:0 ", names);
    // Asking again after the end keeps giving 0, and the handle remains usable for wild_rewind,
    // which delivers the first entry itself.
    EXPECT_EQ(0, wild_next(w, &e));
    ASSERT_EQ(1, wild_rewind(w, &e));
    EXPECT_EQ(root + "/a/.hid", e.name);
    wild_close(&w);

    ASSERT_EQ(1, wild_open_dir(&w, (root + "/a/s1/*.txt").c_str(), 1, &e));
    EXPECT_EQ(root + "/a/s1/b.txt", e.name);
    wild_close(&w);

    ASSERT_EQ(1, wild_open(&w, (root + "/a/s*").c_str(), 0, nullptr, nullptr, &e));
    EXPECT_EQ(4, wild_sum_kb(w->first, (root + "/a/s1").c_str()));
    EXPECT_EQ(0, wild_sum_kb(w->first, (root + "/a/s2").c_str()));
    // The sum takes in files directly in the named folder: a gives 0 although s1 and s2 below it
    // hold 5099 bytes.
    EXPECT_EQ(0, wild_sum_kb(w->first, (root + "/a").c_str()));
    // Opening into a handle that is still in use ends the process with code 3. That happens in the
    // child process of EXPECT_EXIT, so w stays open here and is closed below.
    EXPECT_EXIT(wild_open(&w, (root + "/a").c_str(), 0, nullptr, nullptr, &e),
                testing::ExitedWithCode(3), "");
    wild_close(&w);
    EXPECT_EQ(0, wild_open_dir(&w, (root + "/missing").c_str(), 0, &e));
    EXPECT_EQ(nullptr, w);
}

} // namespace
