// The wildcard folder listing: full paths with a folder part, bare names without one, the
// maximum with its total, folders listed like files with size 0, and nothing for a missing
// folder.
#include "runtime/wildlist.h"

#include "baselib/alloc.h"
#include "runtime/logring_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// What one scan gave. The total and the flag start at values a successful scan must replace, so a
// result wild_scan forgot to set shows up.
struct Listing {
    std::vector<std::string> paths;
    unsigned int total = 12345;
    bool complete = false;
};

// Runs wild_scan and copies each path into a string before freeing it, so the tests own no raw
// memory. The list has one null slot more than the maximum, which leaves a slot to check even when
// the list is full.
Listing Scan(const std::string& pattern, int maximum) {
    std::vector<char*> list(maximum + 1, nullptr);
    Listing listing;
    const int count =
        wild_scan(pattern.c_str(), list.data(), maximum, &listing.total, &listing.complete);
    for (int i = 0; i < count; ++i) {
        listing.paths.push_back(list[i]);
        lib_free(list[i]);
    }
    // The slot after the last counted path must be untouched: wild_scan stored no more than it
    // reported.
    EXPECT_EQ(list[count], nullptr);
    return listing;
}

// Tells whether a line held in the log ring contains the text; wild_scan's debug line and refusals
// are looked up this way.
bool AnyOf(const std::string& text) {
    for (const std::string& line : LogRingLines())
        if (line.find(text) != std::string::npos) return true;
    return false;
}

// A folder of files whose sizes each fill a different decimal digit, so a total shows which of
// them were counted. The subfolder "mail.box" is named like a file, so that "*.box" matches it
// too.
class WildScan : public ::testing::Test {
  protected:
    void SetUp() override {
        msg_ring_init(20);
        folder_ = fs::temp_directory_path() / "wild";
        fs::create_directories(folder_ / "mail.box");
        Write("a.box", 10);
        Write("b.box", 200);
        Write("c.box", 3000);
        Write("d.box", 40000);
        Write("notes.txt", 7);
    }
    void Write(const std::string& name, int size) {
        // The stream is a temporary, closed at the end of the statement, so the whole size is on
        // disk before a scan. An older file of the name is overwritten.
        std::ofstream(folder_ / name, std::ios::binary) << std::string(size, 'x');
    }
    // Ends with a separator, because wild_scan takes the folder part up to the last one.
    std::string Folder() const { return folder_.string() + "/"; }
    fs::path folder_;
};

TEST_F(WildScan, APatternWithAFolderPartGivesFullPathsAndTheirTotal) {
    Listing listing = Scan(Folder() + "*.box", 100);
    // Sorted because the listing comes in the order of the search, which need not be alphabetical.
    std::sort(listing.paths.begin(), listing.paths.end());
    const std::vector<std::string> expected = {Folder() + "a.box", Folder() + "b.box",
                                               Folder() + "c.box", Folder() + "d.box",
                                               Folder() + "mail.box"};
    EXPECT_EQ(listing.paths, expected);
    // 43210: the matching subfolder adds 0.
    EXPECT_EQ(listing.total, 10u + 200 + 3000 + 40000);
    EXPECT_TRUE(listing.complete);
    EXPECT_TRUE(AnyOf("Scan wild=(" + Folder() + "*.box) add=(" + Folder() + ")"));
}

TEST_F(WildScan, TheMaximumStopsTheListingAndTheTotalHoldsTheStoredSizes) {
    // '?' stands for one character, so the subfolder "mail.box" is not matched and four files
    // remain.
    const Listing all = Scan(Folder() + "?.box", 100);
    ASSERT_EQ(all.paths.size(), 4u);
    EXPECT_TRUE(all.complete);
    const Listing two = Scan(Folder() + "?.box", 2);
    ASSERT_EQ(two.paths.size(), 2u);
    // The third match finds two paths already stored, which ends the listing and clears the flag.
    EXPECT_FALSE(two.complete) << "entries were left beyond the maximum";
    EXPECT_EQ(two.paths[0], all.paths[0]);
    EXPECT_EQ(two.paths[1], all.paths[1]);
    // Summed from the paths actually returned, since which two files come first depends on the
    // search.
    unsigned int expected = 0;
    for (const std::string& path : two.paths)
        expected += static_cast<unsigned int>(fs::file_size(path));
    EXPECT_EQ(two.total, expected);
}

// The last separator may be either kind, and the stored path repeats the folder part exactly as
// the pattern wrote it.
TEST_F(WildScan, ABackslashFolderPartIsKeptAsWritten) {
    const std::string pattern = folder_.string() + "\\notes.*";
    const Listing listing = Scan(pattern, 10);
    ASSERT_EQ(listing.paths.size(), 1u);
    EXPECT_EQ(listing.paths[0], folder_.string() + "\\notes.txt");
    EXPECT_EQ(listing.total, 7u);
}

TEST_F(WildScan, APatternWithoutAFolderPartGivesBareNamesAndNeverTheDotEntries) {
    // A bare pattern searches the current folder. The change outlasts this test; the later ones
    // put the folder in their patterns.
    fs::current_path(folder_);
    Listing listing = Scan("*", 100);
    std::sort(listing.paths.begin(), listing.paths.end());
    const std::vector<std::string> expected = {"a.box", "b.box",    "c.box",
                                               "d.box", "mail.box", "notes.txt"};
    EXPECT_EQ(listing.paths, expected);
    // No name in the folder starts with a dot, so only "." and ".." could match, and both are left
    // out.
    EXPECT_EQ(Scan(".*", 100).paths.size(), 0u);
}

TEST_F(WildScan, NoMatchOrAMissingFolderGivesNothing) {
    for (const std::string& pattern : {Folder() + "*.none", Folder() + "missing/*"}) {
        const Listing listing = Scan(pattern, 10);
        EXPECT_TRUE(listing.paths.empty()) << pattern;
        // The total started at 12345, so 0 shows that it is reset even when the search finds
        // nothing.
        EXPECT_EQ(listing.total, 0u) << pattern;
    }
}

// Patterns and result paths hold at most 499 characters. A cut pattern lists another folder
// (cut back to the folder's own path, it lists the folder as its own entry) and a cut path
// names another file, so neither is used: the listing says it is incomplete instead.
TEST_F(WildScan, PatternsAndPathsLongerThan499AreNeverCut) {
    // The rows sit on both sides of the limit. The pattern is the folder part plus one character
    // for "*", the path is the folder part plus the name, and each must fit by itself.
    struct Case {
        int folder_length; // of the folder part, its last '/' included
        const char* name;  // of the file in it, listed by "*"
        bool listed;
    } cases[] = {
        {497, "x", true},            // pattern 498, path 498
        {497, "xy", true},           // path 499
        {497, "xyz", false},         // path 500
        {488, "payload.txt", true},  // path 499
        {489, "payload.txt", false}, // path 500
        {498, "payload.txt", false}, // pattern 499, path 509
        {498, "x", true},            // pattern 499, path 499
        {499, "x", false},           // pattern 500
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.folder_length) + " " + c.name);
        // The folder part "<temp>/wildlong/<a...>/<b...>/<c...>/" of exactly folder_length
        // characters.
        const std::string base = (fs::temp_directory_path() / "wildlong").string();
        // Clears what a stopped run left behind: a failed ASSERT returns before the removal at the
        // end of the loop.
        fs::remove_all(base);
        // What is left for the third folder name after four separators and two names of 150. With
        // a base of 13 characters and a folder part of 497 that is 497 - 13 - 4 - 300 = 180.
        const int rest = c.folder_length - static_cast<int>(base.size()) - 4 - 2 * 150;
        // Fails when the temporary folder's own path is too long to leave room for the third name.
        ASSERT_GT(rest, 0);
        const std::string folder = base + "/" + std::string(150, 'a') + "/" +
                                   std::string(150, 'b') + "/" + std::string(rest, 'c') + "/";
        ASSERT_EQ(static_cast<size_t>(c.folder_length), folder.size());
        fs::create_directories(folder);
        std::ofstream(folder + c.name) << "1";
        msg_ring_init(20);
        const Listing listing = Scan(folder + "*", 10);
        const bool path_fits = folder.size() + std::strlen(c.name) <= 499;
        const bool pattern_fits = folder.size() + 1 <= 499;
        // Checks the table itself: the expected value of each row must agree with the lengths
        // really built.
        EXPECT_EQ(c.listed, path_fits && pattern_fits);
        EXPECT_EQ(c.listed, listing.complete);
        if (c.listed) {
            ASSERT_EQ(listing.paths.size(), 1u);
            EXPECT_EQ(listing.paths[0], folder + c.name);
        } else {
            EXPECT_TRUE(listing.paths.empty());
            // The beginning shared by both refusals, the one for a long pattern and the one for a
            // long path.
            EXPECT_TRUE(AnyOf("Not listed: the ")) << "the refusal is logged";
        }
        fs::remove_all(base);
    }
}

} // namespace
