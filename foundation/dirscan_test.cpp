// The recursive scan and the folder comparisons on real trees in the test's private folder.
#include "foundation/dirscan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/rtl/rights_testing.h"
#include "platform/rtl/spawn.h"

namespace {

namespace fs = std::filesystem;

class DirScan : public testing::Test {
  protected:
    void SetUp() override {
        root_ = fs::path(std::getenv("TMPDIR")) / "dirscan";
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    std::string Path(const std::string& name) const { return (root_ / name).string(); }
    // A file of `size` bytes with the modification time `seconds` since 1970.
    void File(const std::string& name, int size, long long seconds) const {
        fs::create_directories(fs::path(Path(name)).parent_path());
        std::ofstream(Path(name)) << std::string(size, 'x');
        SetTime(name, seconds);
    }
    void SetTime(const std::string& name, long long seconds) const {
        auto since_epoch = std::chrono::seconds(seconds);
        auto system = std::chrono::system_clock::time_point(since_epoch);
        fs::last_write_time(Path(name), std::chrono::file_clock::from_sys(system));
    }
    fs::path root_;
};

// Makes a FIFO with the system's mkfifo; true when it worked.
bool MakeFifo(const std::string& path) {
    const char* argv[] = {"/usr/bin/mkfifo", path.c_str(), nullptr};
    rtl_spawn_options options;
    int pid = 0, code = -1;
    if (rtl_spawn(argv, options, &pid) != 0) return false;
    return rtl_spawn_wait(pid, 10000, &code) == 1 && code == 0;
}

// Index of each relative name in the result.
std::map<std::string, int> Positions(AList<DirResult>& list) {
    std::map<std::string, int> at;
    for (int i = 0; i < list.Count(); ++i)
        at[list.Item(i).name.c_str()] = i;
    return at;
}

TEST_F(DirScan, TreeWithFoldersGivesNamesPathsTimesSizesAndFlags) {
    File("s/a.txt", 3, 1000000000);
    File("s/P/b.jpg", 5, 1100000000);
    File("s/P/2004/c.gif", 7, 1200000000);
    fs::create_directories(Path("s/E"));
    SetTime("s/P", 1300000000);
    const std::string s = Path("s");

    AList<DirResult> list;
    list.Add(DirResult{"stale", "stale", 1, 1, 1});
    EXPECT_EQ(1, RecursiveDirectoryScan(s.c_str(), true, &list, true));
    ASSERT_EQ(6, list.Count());
    auto at = Positions(list);

    struct Expect {
        std::string name, path;
        int32_t time;
        int64_t size;
        uint8_t is_dir;
    };
    const Expect files[] = {
        {"a.txt", s + "\\a.txt", 1000000000, 3, 0},
        {"P\\b.jpg", s + "\\P\\b.jpg", 1100000000, 5, 0},
        {"P\\2004\\c.gif", s + "\\P\\2004\\c.gif", 1200000000, 7, 0},
        {"P/", s + "\\P/", 1300000000, 0, 1},
    };
    for (const Expect& e : files) {
        ASSERT_TRUE(at.count(e.name)) << e.name;
        const DirResult& r = list.Item(at[e.name]);
        EXPECT_EQ(e.path, r.path.c_str());
        EXPECT_EQ(e.time, r.time) << e.name;
        if (!e.is_dir) {
            EXPECT_EQ(e.size, r.size) << e.name;
        }
        EXPECT_EQ(e.is_dir, r.is_dir) << e.name;
    }
    ASSERT_TRUE(at.count("E/"));
    ASSERT_TRUE(at.count("P\\2004/"));
    EXPECT_EQ(1, list.Item(at["E/"]).is_dir);
    // Depth first: a folder's entry, then everything below it, then its next sibling.
    EXPECT_EQ(at["P/"] + 1, std::min(at["P\\b.jpg"], at["P\\2004/"]));
    EXPECT_EQ(at["P\\2004/"] + 1, at["P\\2004\\c.gif"]);
    EXPECT_LT(at["P\\b.jpg"], at["P/"] + 4);
    EXPECT_LT(at["P\\2004\\c.gif"], at["P/"] + 4);
}

TEST_F(DirScan, WithoutFoldersStillDescends) {
    File("s/a.txt", 1, 1000000000);
    File("s/P/b.jpg", 1, 1000000000);
    fs::create_directories(Path("s/E"));
    AList<DirResult> list;
    RecursiveDirectoryScan(Path("s").c_str(), false, &list, false);
    auto at = Positions(list);
    EXPECT_EQ(2, list.Count());
    EXPECT_TRUE(at.count("a.txt"));
    EXPECT_TRUE(at.count("P\\b.jpg"));
}

// Every name is built in the scan's working texts: an entry listed after a deeper folder, or
// after a folder that was not listed, carries nothing of that folder's names.
TEST_F(DirScan, EntriesAfterADeepOrUnlistedFolderHaveOnlyTheirOwnNames) {
    File("s/a/b/c/deep.txt", 1, 1000000000);
    File("s/a/b/z.txt", 1, 1000000000);
    File("s/a/z.txt", 1, 1000000000);
    File("s/z.txt", 1, 1000000000);
    const std::string s = Path("s");
    // A folder whose pattern cannot fit, with a sibling file listed after it.
    const std::string longname(256 - s.size(), 'x');
    fs::create_directories(Path("s/m/" + longname + "/in"));
    File("s/m/y.txt", 1, 1000000000);

    for (bool with_folders : {true, false}) {
        SCOPED_TRACE(with_folders);
        AList<DirResult> list;
        AList<AnsiString> not_scanned;
        EXPECT_EQ(0, RecursiveDirectoryScan(s.c_str(), with_folders, &list, true, &not_scanned));
        std::map<std::string, std::string> got;
        for (int i = 0; i < list.Count(); ++i)
            got[list.Item(i).name.c_str()] = list.Item(i).path.c_str();
        std::map<std::string, std::string> want = {
            {"a\\b\\c\\deep.txt", s + "\\a\\b\\c\\deep.txt"},
            {"a\\b\\z.txt", s + "\\a\\b\\z.txt"},
            {"a\\z.txt", s + "\\a\\z.txt"},
            {"z.txt", s + "\\z.txt"},
            {"m\\y.txt", s + "\\m\\y.txt"},
        };
        if (with_folders) {
            for (const char* folder : {"a", "a\\b", "a\\b\\c", "m"})
                want[std::string(folder) + "/"] = s + "\\" + folder + "/";
            want["m\\" + longname + "/"] = s + "\\m\\" + longname + "/";
        }
        EXPECT_EQ(want, got);
        ASSERT_EQ(1, not_scanned.Count());
        EXPECT_EQ("m\\" + longname + "/", not_scanned.Item(0).c_str());
    }

    // The worker appends to the list and starts the names with the prefix it is given.
    AList<DirResult> list;
    list.Add(DirResult{"kept", "kept", 1, 1, 0});
    EXPECT_EQ(1, RecursiveDirectoryScanDo(Path("s/a/b").c_str(), "top\\b", false, &list, true));
    std::map<std::string, std::string> got;
    for (int i = 0; i < list.Count(); ++i)
        got[list.Item(i).name.c_str()] = list.Item(i).path.c_str();
    const std::map<std::string, std::string> want = {
        {"kept", "kept"},
        {"top\\b\\c\\deep.txt", Path("s/a/b") + "\\c\\deep.txt"},
        {"top\\b\\z.txt", Path("s/a/b") + "\\z.txt"},
    };
    EXPECT_EQ(want, got);
}

TEST_F(DirScan, TrailingSeparatorDoublesItInPathsOnly) {
    File("s/a.txt", 1, 1000000000);
    AList<DirResult> list;
    RecursiveDirectoryScan((Path("s") + "/").c_str(), true, &list, true);
    ASSERT_EQ(1, list.Count());
    EXPECT_STREQ("a.txt", list.Item(0).name.c_str());
    EXPECT_EQ(Path("s") + "/\\a.txt", list.Item(0).path.c_str());
}

// A listing pattern is the folder's scan path and "\*", at most 259 bytes. A folder whose
// pattern does not fit is not listed (a cut pattern lists another folder, at 259 bytes the
// folder itself without end), and it is reported as not scanned, never as empty.
TEST_F(DirScan, FolderWhosePatternDoesNotFitIsReportedNotScanned) {
    for (int length : {200, 256, 257, 258, 259, 260, 261, 300}) {
        SCOPED_TRACE(length);
        const std::string top = Path("s" + std::to_string(length));
        const std::string first(100, 'a');
        const int second_length = length - static_cast<int>(top.size()) - 2 - 100;
        ASSERT_GT(second_length, 0);
        const std::string second(static_cast<size_t>(second_length), 'b');
        const std::string folder = top + "/" + first + "/" + second;
        ASSERT_EQ(static_cast<size_t>(length), folder.size());
        fs::create_directories(folder);
        std::ofstream(folder + "/payload.txt") << "p";

        const std::string relative = first + "\\" + second;
        AList<DirResult> list;
        AList<AnsiString> not_scanned;
        not_scanned.Add("stale");
        const int complete = RecursiveDirectoryScan(top.c_str(), true, &list, true, &not_scanned);
        auto at = Positions(list);
        EXPECT_TRUE(at.count(first + "/"));
        EXPECT_TRUE(at.count(relative + "/")) << "the folder itself is still an entry";
        if (length <= 257) {
            EXPECT_EQ(1, complete);
            EXPECT_EQ(0, not_scanned.Count());
            EXPECT_EQ(3, list.Count());
            EXPECT_TRUE(at.count(relative + "\\payload.txt"));
        } else {
            EXPECT_EQ(0, complete);
            EXPECT_EQ(2, list.Count());
            ASSERT_EQ(1, not_scanned.Count());
            EXPECT_EQ(relative + "/", not_scanned.Item(0).c_str());
            EXPECT_FALSE(LibFoldersIdentical(top.c_str(), top.c_str()))
                << "unknown contents are never called identical";
        }

        // Scanned directly, the folder itself is the one left unlisted.
        AList<AnsiString> top_not_scanned;
        EXPECT_EQ(length <= 257 ? 1 : 0,
                  RecursiveDirectoryScan(folder.c_str(), true, &list, true, &top_not_scanned));
        EXPECT_EQ(length <= 257 ? 1 : 0, list.Count());
        if (length > 257) {
            ASSERT_EQ(1, top_not_scanned.Count());
            EXPECT_STREQ("", top_not_scanned.Item(0).c_str());
        }
    }
}

TEST_F(DirScan, MissingFolderGivesEmptyListAndOne) {
    AList<DirResult> list;
    list.Add(DirResult{"stale", "stale", 1, 1, 1});
    EXPECT_EQ(1, RecursiveDirectoryScan(Path("missing").c_str(), true, &list, true));
    EXPECT_EQ(0, list.Count());
}

TEST_F(DirScan, ClearEmptiesEveryMember) {
    DirResult r{"n", "p", 5, 6, 1};
    DirResultClear(&r);
    EXPECT_TRUE(r.name.IsEmpty());
    EXPECT_TRUE(r.path.IsEmpty());
    EXPECT_EQ(0, r.time);
    EXPECT_EQ(0, r.size);
    EXPECT_EQ(0, r.is_dir);
}

TEST_F(DirScan, FoldersIdenticalComparesNamesOnly) {
    File("a/x.txt", 1, 1000000000);
    File("a/Sub/y.txt", 1, 1000000000);
    File("b/x.txt", 9, 1200000000);
    File("b/Sub/y.txt", 2, 1300000000);
    File("c/x.txt", 1, 1000000000);
    File("c/sub/y.txt", 1, 1000000000);
    File("d/x.txt", 1, 1000000000);
    File("d/Sub/y.txt", 1, 1000000000);
    File("d/Sub/z.txt", 1, 1000000000);
    fs::create_directories(Path("e/Sub"));
    std::ofstream(Path("e/x.txt"));
    File("e/Sub/y.txt", 1, 1000000000);
    fs::create_directories(Path("e/Empty"));

    struct Case {
        const char *first, *second;
        bool identical;
    } cases[] = {
        {"a", "b", true},   // contents, sizes and times differ
        {"a", "c", false},  // one folder's case differs
        {"a", "d", false},  // one more file
        {"a", "e", false},  // one more (empty) folder
        {"m1", "m2", true}, // both missing
        {"a", "m1", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.identical, LibFoldersIdentical(Path(c.first).c_str(), Path(c.second).c_str()))
            << c.first << " " << c.second;
}

TEST_F(DirScan, DirIsEmpty) {
    fs::create_directories(Path("empty"));
    fs::create_directories(Path("holder/inner"));
    File("file", 1, 1000000000);
    File("hidden/.dot", 1, 1000000000);
    EXPECT_TRUE(LibDirIsEmpty(Path("empty").c_str()));
    EXPECT_TRUE(LibDirIsEmpty((Path("empty") + "\\").c_str()));
    EXPECT_FALSE(LibDirIsEmpty(Path("holder").c_str()));
    EXPECT_FALSE(LibDirIsEmpty(Path("hidden").c_str()));
    EXPECT_FALSE(LibDirIsEmpty(Path("file").c_str()));
    EXPECT_FALSE(LibDirIsEmpty(Path("missing").c_str()));
    EXPECT_TRUE(LibIsDir(Path("holder").c_str()));
    EXPECT_FALSE(LibIsDir(Path("file").c_str()));
}

TEST_F(DirScan, AFolderThatCannotBeListedWholeIsNotCalledEmpty) {
    // A folder whose listing pattern "<folder>/*" is longer than 499 bytes, with a file in it.
    std::string deep = Path("deep");
    while (deep.size() < 520)
        deep += "/" + std::string(60, 'd');
    fs::create_directories(deep);
    std::ofstream(deep + "/held.txt") << "x";
    EXPECT_FALSE(LibDirIsEmpty(deep.c_str()));
    // A folder that can be listed, but whose one entry's path is too long to list.
    std::string near = Path("near");
    while (near.size() < 440)
        near += "/" + std::string(40, 'n');
    fs::create_directories(near);
    std::ofstream(near + "/" + std::string(499 - near.size(), 'f')) << "x";
    ASSERT_LE(near.size() + 2, 499u);
    EXPECT_FALSE(LibDirIsEmpty(near.c_str()));
}

} // namespace

TEST_F(DirScan, SizesPastFourGibibytesAreWhole) {
    // Sparse files: sizes of gigabytes that take no room on disk.
    const struct {
        const char* name;
        long long size;
    } cases[] = {
        {"s/four.img", 4LL * 1024 * 1024 * 1024},
        {"s/five.img", 5LL * 1024 * 1024 * 1024 + 3},
        {"s/below.img", 0xFFFFFFFFLL},
    };
    for (const auto& c : cases) {
        File(c.name, 1, 1000000000);
        fs::resize_file(Path(c.name), static_cast<std::uintmax_t>(c.size));
    }
    AList<DirResult> list;
    ASSERT_EQ(1, RecursiveDirectoryScan(Path("s").c_str(), true, &list, true));
    auto at = Positions(list);
    for (const auto& c : cases) {
        const std::string name = fs::path(c.name).filename().string();
        ASSERT_TRUE(at.count(name)) << name;
        EXPECT_EQ(c.size, list.Item(at[name]).size) << name;
    }
}

// The scan that leaves links out (the rescan's), on a folder with every kind of entry: files
// keep their whole sizes, also past 4 GiB; links to files and folders, links that lead nowhere,
// and special files are left out and named in Skipped (a link to a folder with its "/"), and
// nothing behind a link is listed.
TEST_F(DirScan, LeavingLinksOutKeepsFilesWholeAndNamesWhatItLeftOut) {
    const long long big = 5LL * 1024 * 1024 * 1024 + 3; // sparse: takes no room
    File("s/a.txt", 3, 1000000000);
    File("s/big.img", 1, 1100000000);
    fs::resize_file(Path("s/big.img"), static_cast<std::uintmax_t>(big));
    SetTime("s/big.img", 1100000000);
    File("s/D/inside", 4, 1200000000);
    File("elsewhere/secret", 6, 1300000000);
    fs::create_symlink(Path("s/a.txt"), Path("s/to_file"));
    fs::create_symlink(Path("s/big.img"), Path("s/to_big"));
    fs::create_directory_symlink(Path("elsewhere"), Path("s/to_folder"));
    fs::create_symlink(Path("s/missing"), Path("s/dangling"));
    ASSERT_TRUE(MakeFifo(Path("s/fifo")));
    DirScanner scanner(Path("s").c_str(), true, true);
    scanner.SetSkipLinks(true);
    while (!scanner.Step(2)) {
    }
    std::map<std::string, std::pair<long long, int32_t>> found;
    for (int i = 0; i < scanner.Result().Count(); ++i) {
        const DirResult& entry = scanner.Result().Item(i);
        found[entry.name.c_str()] = {entry.size, entry.time};
    }
    const std::map<std::string, std::pair<long long, int32_t>> want = {
        {"a.txt", {3, 1000000000}},
        {"big.img", {big, 1100000000}},
        {"D/", {0, found.count("D/") ? found["D/"].second : 0}},
        {"D\\inside", {4, 1200000000}},
    };
    EXPECT_EQ(found, want);
    std::vector<std::string> skipped;
    for (int i = 0; i < scanner.Skipped().Count(); ++i)
        skipped.push_back(scanner.Skipped().Item(i).c_str());
    std::sort(skipped.begin(), skipped.end());
    EXPECT_EQ(skipped,
              (std::vector<std::string>{"dangling", "fifo", "to_big", "to_file", "to_folder/"}));
    EXPECT_EQ(1, scanner.Complete());
}

// Entries that change after the scan began and before a step takes them are taken as they are
// when it takes them: a file grown to another size (its time kept) has its new size, a file
// replaced by a link is left out as a link, a file removed is not in the result, and the
// entries left alone are as they were; what was taken before stays as it was taken.
TEST_F(DirScan, EntriesChangedBeforeAStepTakesThemAreTakenAsTheyAreThen) {
    constexpr int kFiles = 8;
    for (int i = 0; i < kFiles; ++i)
        File("s/f" + std::to_string(i), 1, 1000000000 + i);
    File("target", 5, 1500000000);
    DirScanner scanner(Path("s").c_str(), true, true);
    scanner.SetSkipLinks(true);
    ASSERT_FALSE(scanner.Step(1));
    ASSERT_EQ(1, scanner.Result().Count());
    const std::string first = scanner.Result().Item(0).name.c_str();
    // The others, in the order of their names: the changes go to the first three.
    std::vector<std::string> rest;
    for (int i = 0; i < kFiles; ++i)
        if ("f" + std::to_string(i) != first) rest.push_back("f" + std::to_string(i));
    const std::string grown = rest[0], linked = rest[1], removed = rest[2];
    const long long grown_time = 1000000000 + std::stoi(grown.substr(1));
    std::ofstream(Path("s/" + grown)) << "grown!!";
    SetTime("s/" + grown, grown_time);
    fs::remove(Path("s/" + linked));
    fs::create_symlink(Path("target"), Path("s/" + linked));
    fs::remove(Path("s/" + removed));
    // The first, taken before, changes too: its entry stays as taken.
    std::ofstream(Path("s/" + first)) << "changed later";
    while (!scanner.Step(1)) {
    }
    std::map<std::string, std::pair<long long, int32_t>> found;
    for (int i = 0; i < scanner.Result().Count(); ++i) {
        const DirResult& entry = scanner.Result().Item(i);
        found[entry.name.c_str()] = {entry.size, entry.time};
    }
    std::map<std::string, std::pair<long long, int32_t>> want;
    for (int i = 0; i < kFiles; ++i)
        want["f" + std::to_string(i)] = {1, 1000000000 + i};
    want[grown] = {7, static_cast<int32_t>(grown_time)};
    want.erase(linked);
    want.erase(removed);
    EXPECT_EQ(found, want);
    std::vector<std::string> skipped;
    for (int i = 0; i < scanner.Skipped().Count(); ++i)
        skipped.push_back(scanner.Skipped().Item(i).c_str());
    EXPECT_EQ(1, std::count(skipped.begin(), skipped.end(), linked));
    EXPECT_EQ(0, std::count(skipped.begin(), skipped.end(), grown));
    EXPECT_EQ(1, scanner.Complete());
}

// The scan in slices gives what one call gives, entry for entry and in the same order, the
// folders it could not list and its completeness included, whatever the slice.
TEST_F(DirScan, InSlicesTheScanGivesWhatOneCallGives) {
    File("s/a.txt", 3, 1000000000);
    File("s/P/b.jpg", 5, 1100000000);
    File("s/P/2004/c.gif", 7, 1200000000);
    File("s/P/2004/d.gif", 9, 1200000001);
    File("s/Q/e", 1, 1300000000);
    fs::create_directories(Path("s/E/F/G"));
    // A folder whose listing pattern does not fit.
    const std::string deep = Path("s/") + std::string(120, 'd') + "/" + std::string(140, 'e');
    fs::create_directories(deep);
    std::ofstream(deep + "/unseen") << "u";
    for (bool with_folders : {true, false}) {
        AList<DirResult> whole;
        AList<AnsiString> whole_not_scanned;
        const int whole_complete = RecursiveDirectoryScan(Path("s").c_str(), with_folders, &whole,
                                                          true, &whole_not_scanned);
        EXPECT_EQ(0, whole_complete);
        ASSERT_EQ(1, whole_not_scanned.Count());
        for (int slice : {1, 2, 3, 5, 1000}) {
            SCOPED_TRACE(std::to_string(slice) + (with_folders ? " with folders" : ""));
            DirScanner scanner(Path("s").c_str(), with_folders, true);
            int steps = 0;
            int before = 0;
            while (!scanner.Step(slice)) {
                ++steps;
                // Every step but the last adds at least its slice, and never one entry more
                // than the slice asks for.
                EXPECT_EQ(slice, scanner.Result().Count() - before);
                before = scanner.Result().Count();
                ASSERT_LT(steps, 100);
            }
            EXPECT_TRUE(scanner.Done());
            EXPECT_LE(scanner.Result().Count() - before, slice);
            EXPECT_EQ(whole_complete, scanner.Complete());
            ASSERT_EQ(whole.Count(), scanner.Result().Count());
            for (int i = 0; i < whole.Count(); ++i) {
                EXPECT_EQ(whole.Item(i).name, scanner.Result().Item(i).name) << i;
                EXPECT_EQ(whole.Item(i).path, scanner.Result().Item(i).path) << i;
                EXPECT_EQ(whole.Item(i).size, scanner.Result().Item(i).size) << i;
                EXPECT_EQ(whole.Item(i).time, scanner.Result().Item(i).time) << i;
                EXPECT_EQ(whole.Item(i).is_dir, scanner.Result().Item(i).is_dir) << i;
            }
            ASSERT_EQ(1, scanner.NotScanned().Count());
            EXPECT_EQ(whole_not_scanned.Item(0), scanner.NotScanned().Item(0));
            // Done stays done.
            EXPECT_TRUE(scanner.Step(slice));
        }
    }
    // A scanner dropped half way closes its listings; a missing folder is done at once.
    {
        DirScanner scanner(Path("s").c_str(), true, true);
        EXPECT_FALSE(scanner.Step(2));
    }
    // The top level only: the folder's own entries, its folders as entries.
    {
        DirScanner top(Path("s").c_str(), true, true);
        top.SetTopLevelOnly(true);
        while (!top.Step(2)) {
        }
        std::vector<std::string> names;
        for (int i = 0; i < top.Result().Count(); ++i)
            names.push_back(top.Result().Item(i).name.c_str());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"E/", "P/", "Q/", "a.txt",
                                                   std::string(120, 'd') + "/"}));
        EXPECT_EQ(1, top.Complete());
    }
    DirScanner missing(Path("missing").c_str(), true, true);
    EXPECT_TRUE(missing.Step(1));
    EXPECT_EQ(0, missing.Result().Count());
    EXPECT_EQ(1, missing.Complete());
}

namespace {

// The descriptors open in this process.
int OpenDescriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

} // namespace

// A folder renamed or removed while the scan is inside it: the scan ends, the folders after
// it are scanned whole, and no descriptor is left open, whether the scan runs to its end or is
// dropped half way. Renamed, its files keep their whole sizes: they are read in the folder
// the listing opened, not by a path that no longer leads there.
TEST_F(DirScan, AFolderRenamedOrRemovedMidScanLosesNothingElse) {
    const long long big = 5LL * 1024 * 1024 * 1024 + 3; // sparse: takes no room
    const int open_before = OpenDescriptors();
    for (bool remove : {false, true}) {
        SCOPED_TRACE(remove ? "removed" : "renamed");
        fs::remove_all(Path("s"));
        for (int i = 0; i < 4; ++i) {
            File("s/P/big" + std::to_string(i), 1, 1000000000 + i);
            fs::resize_file(Path("s/P/big" + std::to_string(i)), big + i);
        }
        File("s/P/Q/after", 6, 1200000000);
        File("s/Z/last", 7, 1300000000);
        DirScanner scanner(Path("s").c_str(), true, true);
        // Step by step until the scan has entered P (the step that gives "P/" opens it), with
        // P's own entries still to come; Z may come before or after, as the listing orders.
        auto entered = [&scanner] {
            for (int i = 0; i < scanner.Result().Count(); ++i)
                if (scanner.Result().Item(i).name == "P/") return true;
            return false;
        };
        int steps = 0;
        while (!entered()) {
            ASSERT_FALSE(scanner.Step(1));
            ASSERT_LT(++steps, 4);
        }
        if (remove)
            fs::remove_all(Path("s/P"));
        else
            fs::rename(Path("s/P"), Path("s/R"));
        while (!scanner.Step(1)) {
        }
        std::map<std::string, long long> sizes;
        for (int i = 0; i < scanner.Result().Count(); ++i)
            sizes[scanner.Result().Item(i).name.c_str()] = scanner.Result().Item(i).size;
        EXPECT_EQ(1, sizes.count("Z\\last"));
        EXPECT_EQ(7, sizes["Z\\last"]);
        if (!remove) {
            // Renamed, the folder's files are all still there, with their whole sizes (its
            // subfolder, looked for by its path, is no longer found).
            for (int i = 0; i < 4; ++i) {
                const std::string name = "P\\big" + std::to_string(i);
                EXPECT_EQ(1, sizes.count(name)) << name;
                EXPECT_EQ(big + i, sizes[name]) << name;
            }
        }
    }
    {
        DirScanner dropped(Path("s").c_str(), true, true);
        EXPECT_FALSE(dropped.Step(2));
    }
    EXPECT_EQ(open_before, OpenDescriptors());
}

// A folder that is there but cannot be listed (no right to read it) holds what it held: it is
// reported as not scanned, not as empty, so that nothing below it is taken for gone. A missing
// folder is still simply empty. The scan runs in a child without the superuser's rights, in a
// tree where that user may look (the test's own temporary folder is its owner's alone).
TEST(DirScanRights, AFolderThatCannotBeListedIsNotScannedWhileAMissingOneIsEmpty) {
    namespace fs = std::filesystem;
    if (!rights_testing::CanGiveUpSuperuserRights())
        GTEST_SKIP() << "runs as the superuser and cannot become the user \"nobody\" here";
    const fs::path home = std::getenv("QM_TEST_HOME"); // the same in the child
    const fs::path tree = fs::path("/tmp") / ("quillmate-unlisted-" + home.filename().string());
    fs::create_directories(tree / "open");
    fs::create_directories(tree / "closed");
    std::ofstream(tree / "open" / "a.txt") << "a";
    std::ofstream(tree / "closed" / "b.txt") << "b";
    for (const fs::path& folder : {tree, tree / "open"})
        fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
    fs::permissions(tree / "closed", fs::perms::none);
    EXPECT_EXIT(
        {
            if (!rights_testing::GiveUpSuperuserRights()) {
                std::fprintf(stderr, "cannot give up the superuser's rights\n");
                std::_Exit(3);
            }
            AList<DirResult> list;
            AList<AnsiString> not_scanned;
            const int complete =
                RecursiveDirectoryScan(tree.c_str(), false, &list, true, &not_scanned);
            AList<DirResult> missing_list;
            AList<AnsiString> missing_not_scanned;
            const int missing = RecursiveDirectoryScan((tree / "no such").c_str(), false,
                                                       &missing_list, true, &missing_not_scanned);
            std::string found;
            for (int i = 0; i < list.Count(); ++i)
                found += std::string(list.Item(i).name.c_str()) + ";";
            std::string unlisted;
            for (int i = 0; i < not_scanned.Count(); ++i)
                unlisted += std::string(not_scanned.Item(i).c_str()) + ";";
            const bool right = complete == 0 && found == "open\\a.txt;" && unlisted == "closed/;" &&
                               missing == 1 && missing_list.Count() == 0 &&
                               missing_not_scanned.Count() == 0;
            std::fprintf(stderr, "complete %d, found %s, not scanned %s, missing %d\n", complete,
                         found.c_str(), unlisted.c_str(), missing);
            std::_Exit(right ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    fs::permissions(tree / "closed", fs::perms::owner_all);
    fs::remove_all(tree);
}
