// The wildcard folder listing: full paths with a folder part, bare names without one, the
// maximum with its total, folders listed like files with size 0, and nothing for a missing
// folder.
#include "runtime/wildlist.h"

#include "runtime/logring_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Listing {
    std::vector<std::string> paths;
    unsigned int total = 12345;
};

Listing Scan(const std::string& pattern, int maximum) {
    std::vector<char*> list(maximum + 1, nullptr);
    Listing listing;
    const int count = wild_scan(pattern.c_str(), list.data(), maximum, &listing.total);
    for (int i = 0; i < count; ++i) {
        listing.paths.push_back(list[i]);
        std::free(list[i]);
    }
    EXPECT_EQ(list[count], nullptr);
    return listing;
}

bool AnyOf(const std::string& text) {
    for (const std::string& line : LogRingLines())
        if (line.find(text) != std::string::npos) return true;
    return false;
}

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
        std::ofstream(folder_ / name, std::ios::binary) << std::string(size, 'x');
    }
    std::string Folder() const { return folder_.string() + "/"; }
    fs::path folder_;
};

TEST_F(WildScan, APatternWithAFolderPartGivesFullPathsAndTheirTotal) {
    Listing listing = Scan(Folder() + "*.box", 100);
    std::sort(listing.paths.begin(), listing.paths.end());
    const std::vector<std::string> expected = {Folder() + "a.box", Folder() + "b.box",
                                               Folder() + "c.box", Folder() + "d.box",
                                               Folder() + "mail.box"};
    EXPECT_EQ(listing.paths, expected);
    EXPECT_EQ(listing.total, 10u + 200 + 3000 + 40000);
    EXPECT_TRUE(AnyOf("Scan wild=(" + Folder() + "*.box) add=(" + Folder() + ")"));
}

TEST_F(WildScan, TheMaximumStopsTheListingAndTheTotalHoldsTheStoredSizes) {
    const Listing all = Scan(Folder() + "?.box", 100);
    ASSERT_EQ(all.paths.size(), 4u);
    const Listing two = Scan(Folder() + "?.box", 2);
    ASSERT_EQ(two.paths.size(), 2u);
    EXPECT_EQ(two.paths[0], all.paths[0]);
    EXPECT_EQ(two.paths[1], all.paths[1]);
    unsigned int expected = 0;
    for (const std::string& path : two.paths)
        expected += static_cast<unsigned int>(fs::file_size(path));
    EXPECT_EQ(two.total, expected);
}

TEST_F(WildScan, ABackslashFolderPartIsKeptAsWritten) {
    const std::string pattern = folder_.string() + "\\notes.*";
    const Listing listing = Scan(pattern, 10);
    ASSERT_EQ(listing.paths.size(), 1u);
    EXPECT_EQ(listing.paths[0], folder_.string() + "\\notes.txt");
    EXPECT_EQ(listing.total, 7u);
}

TEST_F(WildScan, APatternWithoutAFolderPartGivesBareNamesAndNeverTheDotEntries) {
    fs::current_path(folder_);
    Listing listing = Scan("*", 100);
    std::sort(listing.paths.begin(), listing.paths.end());
    const std::vector<std::string> expected = {"a.box", "b.box",    "c.box",
                                               "d.box", "mail.box", "notes.txt"};
    EXPECT_EQ(listing.paths, expected);
    EXPECT_EQ(Scan(".*", 100).paths.size(), 0u);
}

TEST_F(WildScan, NoMatchOrAMissingFolderGivesNothing) {
    for (const std::string& pattern : {Folder() + "*.none", Folder() + "missing/*"}) {
        const Listing listing = Scan(pattern, 10);
        EXPECT_TRUE(listing.paths.empty()) << pattern;
        EXPECT_EQ(listing.total, 0u) << pattern;
    }
}

} // namespace
