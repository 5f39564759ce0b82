// The shared-file index: lookups through the hash with either separator, parent folders, the
// folder counts as flags change, deletion marks, adding items with their folders, refused
// names and sizes past 4 GiB.
#include "sync/xfileindex.h"

#include "platform/vcl/sysutils.h"
#include "sync/xfileindex_testing.h"
#include "sync/xfilesettings.h"

#include <string>
#include <vector>

namespace {

using Index = XFileIndexTest;

TEST_F(Index, LookupFindsEveryNameWithEitherSeparatorAndHint) {
    // The order of this array gives the expected positions: records are appended, so "a/b/c.txt"
    // is 3, "A/B/C.TXT" is 4 and "x.txt" is 5.
    const char* names[] = {"", "a/", "a/b/", "a/b/c.txt", "A/B/C.TXT", "x.txt", "a/b/c.txt.bak"};
    for (const char* n : names)
        Add(n);
    const struct {
        const char* query;
        int hint;
        int expected;
    } cases[] = {
        {"", -1, 0},
        {"a/", -1, 1},
        {"a\\", -1, 1},
        {"a/b/c.txt", -1, 3},
        {"a\\b\\c.txt", -1, 3},
        {"a\\b/c.txt", 3, 3},
        {"a/b/c.txt", 0, 3},  // a wrong hint falls back to the hash
        {"a/b/c.txt", 99, 3}, // a hint past the end too
        {"a/b/c.txt", -5, 3},
        {"A/B/C.TXT", -1, 4}, // letter case counts
        {"a/B/c.txt", -1, -1},
        {"a/b", -1, -1}, // the folder without its slash is another name
        {"a//b/c.txt", -1, -1},
        {"a/b/c.tx", -1, -1},
        {"x.txt", 5, 5},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(XFileFindIndex(AnsiString(c.query), c.hint), c.expected) << c.query;
        // The overload for plain character pointers has to give the same answers as the AnsiString
        // one, separators and hints included.
        EXPECT_EQ(XFileFindIndex(c.query, c.hint), c.expected) << c.query;
    }
}

TEST_F(Index, LookupOfALongNameUsesTheWholeName) {
    // The two names are 1201 characters long and differ in the last one alone, so a lookup that
    // cut, hashed or compared just a leading part would mix them up.
    const std::string base(1200, 'n');
    Add((base + "1").c_str());
    Add((base + "2").c_str());
    EXPECT_EQ(XFileFindIndex((base + "2").c_str(), -1), 1);
    EXPECT_EQ(XFileFindIndex((base + "1").c_str(), -1), 0);
    // The shared 1200 characters are a prefix of both records but the name of neither.
    EXPECT_EQ(XFileFindIndex(base.c_str(), -1), -1);
}

TEST_F(Index, AHashThatNamesAnotherRecordIsAnInternalError) {
    Add("a.txt");
    Add("b.txt");
    // Points the entry of "a.txt" at the record of "b.txt" while the list itself stays right. The
    // lookup compares the name of the record it lands on, so it raises instead of returning 1.
    XFileSetIndex("a.txt", 1);
    EXPECT_THROW(XFileFindIndex("a.txt", -1), Exception);
    // The rebuild takes names and positions from the list, so the false entry is replaced by 0.
    XFileHashRebuild();
    EXPECT_EQ(XFileFindIndex("a.txt", -1), 0);
    XFileSetIndex("a.txt", 7); // past the end of the list
    EXPECT_THROW(XFileFindIndex("a.txt", -1), Exception);
}

TEST_F(Index, ARecordMissingFromTheHashIsFoundByTheScanOnlyInDebugBuilds) {
    Add("a.txt");
    Add("b.txt");
    // A negative position takes the name out of the table; the record stays in the list at
    // position 1.
    XFileSetIndex("b.txt", -1);
    // The library's build decides, not this file's (tests are compiled alike in every build).
    if (kXFileIndexScansForMissing) {
        EXPECT_THROW(XFileFindIndex("b.txt", -1), Exception);
        // Hint 0 holds "a.txt", so the hint fails and the lookup goes on to the table and the
        // scan, just as with -1.
        EXPECT_THROW(XFileFindIndex("b.txt", 0), Exception);
    } else {
        EXPECT_EQ(XFileFindIndex("b.txt", -1), -1);
    }
    EXPECT_EQ(XFileFindIndex("b.txt", 1), 1); // the hint still finds it without hashing
    // This name is in neither the table nor the list, so the scan finds nothing to complain of and
    // the answer is -1 in both kinds of build.
    EXPECT_EQ(XFileFindIndex("c.txt", -1), -1);
}

TEST_F(Index, ASecondAddOfANameLeavesTwoRecordsAndTheHashGivesTheLater) {
    Add("a.txt");
    EXPECT_TRUE(XFileNamesUnique());
    Add("a.txt");
    // The table now holds one name for two records, and that difference is how the duplicate
    // shows.
    EXPECT_FALSE(XFileNamesUnique());
    EXPECT_EQ(XFiles.Count(), 2);
    EXPECT_EQ(XFileFindIndex("a.txt", -1), 1);
    // The earlier one goes: the names are one a record again.
    XFiles.Delete(0);
    // Deleting position 0 moved the later record from 1 to 0, but its entry still says 1. Whoever
    // removes records from the list must rebuild before the next lookup.
    XFileHashRebuild();
    EXPECT_TRUE(XFileNamesUnique());
    // The fixture lowers both flags before the test, so it is the adds that raised them.
    EXPECT_TRUE(sync_xfile_anything_to_save);
    EXPECT_TRUE(sync_xfile_anything_to_load);
}

TEST_F(Index, ParentFoldersAndFolderNames) {
    const struct {
        const char* name;
        const char* parent;
        bool folder;
    } cases[] = {
        {"a/b/c.txt", "a/b/", false}, {"a/b/", "a/", true},  {"a/", "", true},
        {"c.txt", "", false},         {"", "", true},        {"a\\b\\c.txt", "a/b/", false},
        {"a\\b\\", "a/", true},       {"a/b\\", "a/", true}, {"/", "", true},
    };
    // The slash that ends a folder's name belongs to that name and does not mark its parent:
    // "a/b/" gives "a/", and "a/" gives the top folder.
    for (const auto& c : cases) {
        EXPECT_EQ(SyncXFileParentFolder(c.name), c.parent) << c.name;
        EXPECT_EQ(XFileIsFolder(c.name), c.folder) << c.name;
    }
}

struct Counts {
    // The order matters, as the tests fill this by position: {1, 0, 2, 1} is one file directly in
    // the folder, not in step, and two at any depth, one of them in step.
    int files_in, synced_in, files_below, synced_below;
    bool operator==(const Counts&) const = default;
};
// Lets a failed comparison print readable counts, for example "1/0 2/1" for {1, 0, 2, 1}.
std::ostream& operator<<(std::ostream& out, const Counts& c) {
    return out << c.files_in << "/" << c.synced_in << " " << c.files_below << "/" << c.synced_below;
}
Counts CountsOf(const char* name) {
    // The name must have a record here: the position goes straight into the list without a check
    // for -1.
    const XFileIndex& r = XFiles.Item(XFileFindIndex(name, -1));
    return {r.files_in, r.synced_files_in, r.files_below, r.synced_files_below};
}

TEST_F(Index, FolderCountsFollowEveryFlagChange) {
    Add("", true);
    Add("a/");
    const int file = Add("a/b.txt");
    EXPECT_EQ(CountsOf("a/"), (Counts{1, 0, 1, 0}));
    // The top folder has no file directly in it, since "a/" is a folder and is not counted; the
    // file two levels down adds to the counts below.
    EXPECT_EQ(CountsOf(""), (Counts{0, 0, 1, 0}));
    EXPECT_EQ(CountsOf("a/b.txt"), (Counts{0, 0, 0, 0}));

    // Each step: a setter, then the counts of a/ and of the top folder.
    const struct {
        const char* what;
        void (*step)(int);
        // The steps build on one another. A file is in step when it is deleted, or saved with
        // nothing to load. After "undeleted" it is unsaved and still to load, so it counts 0; "no
        // load" leaves it unsaved, still 0; the last "saved" brings it to 1.
        Counts folder, top;
    } steps[] = {
        {"saved", [](int p) { XFileSetSavedOnServer(p, true); }, {1, 1, 1, 1}, {0, 0, 1, 1}},
        {"saved again", [](int p) { XFileSetSavedOnServer(p, true); }, {1, 1, 1, 1}, {0, 0, 1, 1}},
        {"load", [](int p) { XFileSetLoadFromServer(p, true); }, {1, 0, 1, 0}, {0, 0, 1, 0}},
        {"deleted", [](int p) { XFileSetDeleted(p, true); }, {1, 1, 1, 1}, {0, 0, 1, 1}},
        {"not saved while deleted",
         [](int p) { XFileSetSavedOnServer(p, false); },
         {1, 1, 1, 1},
         {0, 0, 1, 1}},
        {"undeleted", [](int p) { XFileSetDeleted(p, false); }, {1, 0, 1, 0}, {0, 0, 1, 0}},
        {"no load", [](int p) { XFileSetLoadFromServer(p, false); }, {1, 0, 1, 0}, {0, 0, 1, 0}},
        {"saved", [](int p) { XFileSetSavedOnServer(p, true); }, {1, 1, 1, 1}, {0, 0, 1, 1}},
    };
    for (const auto& s : steps) {
        s.step(file);
        EXPECT_EQ(CountsOf("a/"), s.folder) << s.what;
        EXPECT_EQ(CountsOf(""), s.top) << s.what;
        // The rebuild counts afresh from the records. Equal numbers before and after it show that
        // the setters' small adjustments have not drifted from the records' real state.
        XFileSyncCountRebuild();
        EXPECT_EQ(CountsOf("a/"), s.folder) << s.what << " rebuilt";
        EXPECT_EQ(CountsOf(""), s.top) << s.what << " rebuilt";
    }
}

TEST_F(Index, SettersRaiseTheWorkFlagsTheyShould) {
    const int p = Add("a.txt", true);
    const struct {
        void (*step)(int);
        bool save, load;
    } cases[] = {
        {[](int q) { XFileSetSavedOnServer(q, true); }, false, false},
        {[](int q) { XFileSetSavedOnServer(q, false); }, true, false},
        {[](int q) { XFileSetLoadFromServer(q, false); }, false, false},
        {[](int q) { XFileSetLoadFromServer(q, true); }, false, true},
        {[](int q) { XFileSetDeleted(q, true); }, false, false},
    };
    int i = 0;
    for (const auto& c : cases) {
        // Both flags are lowered before each case, so what is read afterwards comes from that one
        // setter. The record itself carries its state from case to case.
        SyncSetAnythingToSave(false);
        SyncSetAnythingToLoad(false);
        c.step(p);
        EXPECT_EQ(sync_xfile_anything_to_save, c.save) << i;
        EXPECT_EQ(sync_xfile_anything_to_load, c.load) << i;
        ++i;
    }
}

TEST_F(Index, AFolderWithoutARecordIsSkippedAndItsAncestorsStillCount) {
    Add("", true);
    Add("x/");
    // Neither "x/y/" nor "x/y/z/" has a record. The count must pass over both and still reach "x/"
    // and the top folder; this file is saved, so it is the one in step.
    Add("x/y/z/f.txt", true);
    Add("x/g.txt");
    EXPECT_EQ(CountsOf("x/"), (Counts{1, 0, 2, 1}));
    EXPECT_EQ(CountsOf(""), (Counts{0, 0, 2, 1}));
    Add("x/y/z/");
    // The folder's record came after its file, so the rebuild is what gives it the file's counts.
    // The counts of "x/" must not change: the file was already counted there.
    XFileSyncCountRebuild();
    EXPECT_EQ(CountsOf("x/y/z/"), (Counts{1, 1, 1, 1}));
    EXPECT_EQ(CountsOf("x/"), (Counts{1, 0, 2, 1}));
}

TEST_F(Index, SyncAddXFileAddsMissingFoldersOutermostFirst) {
    Add("", true);
    EXPECT_TRUE(SyncAddXFile("x/y/z.txt", ""));
    // The top folder plus three new records: "x/", "x/y/" and the file.
    ASSERT_EQ(XFiles.Count(), 4);
    EXPECT_EQ(XFiles.Item(1).name, "x/");
    EXPECT_EQ(XFiles.Item(2).name, "x/y/");
    EXPECT_EQ(XFiles.Item(3).name, "x/y/z.txt");
    EXPECT_EQ(CountsOf("x/y/"), (Counts{1, 0, 1, 0}));
    EXPECT_EQ(CountsOf("x/"), (Counts{0, 0, 1, 0}));
    EXPECT_EQ(CountsOf(""), (Counts{0, 0, 1, 0}));
    // An existing record stays as it was; a location is stored on the item.
    XFileSetSavedOnServer(3, true);
    EXPECT_TRUE(SyncAddXFile("x/y/z.txt", "/srv/elsewhere/z.txt"));
    EXPECT_EQ(XFiles.Count(), 4);
    EXPECT_TRUE(XFiles.Item(3).saved_on_server);
    EXPECT_EQ(XFiles.Item(3).pairs.Get("l_local_location"), "/srv/elsewhere/z.txt");
    // The empty name is the top folder, which has its record already, so the call succeeds and
    // adds nothing.
    EXPECT_TRUE(SyncAddXFile("", ""));
    EXPECT_EQ(XFiles.Count(), 4);
}

// A share into a special folder that no rescan has recorded yet makes its record here; it must
// start with the settings a rescan would give it, or the private folder's file goes out shared.
TEST_F(Index, SyncAddXFileGivesASpecialFolderMadeForAShareItsOwnSettings) {
    Add("", true);
    ASSERT_TRUE(SyncAddXFile("Private/tax.pdf", ""));
    EXPECT_TRUE(XFileGetIsPrivate("Private/"));
    EXPECT_TRUE(XFileGetSync("Private/tax.pdf"));
    // Two folders are made on the way, "Random/" and the one below it. Further down, the first is
    // checked for its own settings and the second for having none.
    ASSERT_TRUE(SyncAddXFile("Random/1765000000-0123456789/a.txt", ""));
    EXPECT_EQ(XFileGetField("Random/", "u_disable_list_dir"), "1");
    EXPECT_TRUE(FolderGetExpandContents(XFiles.Item(XFileFindIndex("Random/", -1))));
    ASSERT_TRUE(SyncAddXFile("Pictures/beach.jpg", ""));
    EXPECT_EQ(XFileGetField("Pictures/", "u_pictures"), "1");
    // Other folders start with no settings, and the folder's settings are left alone below it.
    ASSERT_TRUE(SyncAddXFile("Work/Private/a.txt", ""));
    // The name is special directly under the shared folder; the same name inside another folder is
    // an ordinary folder.
    EXPECT_FALSE(XFileGetIsPrivate("Work/Private/"));
    EXPECT_EQ(XFiles.Item(XFileFindIndex("Random/1765000000-0123456789/", -1)).pairs.ToText(), "");
}

TEST_F(Index, SyncAddXFileRefusesNamesThatCouldLeaveTheSharedFolder) {
    Add("", true);
    // Refused are a ".." component, a leading slash, an empty component, a backslash and control
    // characters. Lookups take "\" as a separator, but a new name may not hold one.
    const char* refused[] = {"../x.txt",  "a/../../x.txt", "a/..",      "..",
                             "/etc/x",    "a//b.txt",      "a\\b.txt",  "a/\tb.txt",
                             "a/b\n.txt", "a/\x7f",        "a/b/../c/", "a//"};
    for (const char* name : refused) {
        EXPECT_FALSE(SyncAddXFile(name, "")) << name;
        // The count stays at 1, so a refusal also leaves no ancestor behind: "a/../../x.txt" must
        // not add "a/" first.
        EXPECT_EQ(XFiles.Count(), 1) << name;
    }
    // Dots are refused as a whole ".." component, not as part of a longer one, so "..b" and "..."
    // pass, as do a "." component, spaces and bytes above 127.
    const char* accepted[] = {"a/..b/c.txt", "a/.../", "a/./b.txt", "caf\xc3\xa9/x y.txt"};
    for (const char* name : accepted)
        EXPECT_TRUE(SyncAddXFile(name, "")) << name;
}

// The names of the records marked deleted.
std::set<std::string> Deleted() {
    std::set<std::string> names;
    for (int i = 0; i < XFiles.Count(); ++i)
        if (XFiles.Item(i).deleted) names.insert(XFiles.Item(i).name.c_str());
    return names;
}

TEST_F(Index, DeletionMarksTakeTheNameAndWhatLiesBelowItOnly) {
    // The names are picked to tell a path boundary from shared letters: "a" is a file beside the
    // folder "a/", and "ab.txt" and "ab/" begin with the same letter.
    const char* names[] = {"",       "a/",  "a/x.txt",  "a/b/", "a/b/y.txt",
                           "ab.txt", "ab/", "ab/z.txt", "a",    "b.txt"};
    const struct {
        const char* name;
        bool all_below;
        std::set<std::string> marked;
    } cases[] = {
        {"a/", true, {"a/", "a/x.txt", "a/b/", "a/b/y.txt"}},
        {"a", true, {"a", "a/", "a/x.txt", "a/b/", "a/b/y.txt"}},
        {"a\\b\\", true, {"a/b/", "a/b/y.txt"}},
        {"a/b", true, {"a/b/", "a/b/y.txt"}},
        {"a/", false, {"a/"}},
        {"a/x.txt", true, {"a/x.txt"}},
        {"ab", true, {"ab/", "ab/z.txt"}},
        {"nothing", true, {}},
        {"nothing", false, {}},
    };
    for (const auto& c : cases) {
        // Starts each case from an unmarked index, so marks left by the case before cannot be
        // taken for its own.
        XFileClear();
        for (const char* n : names)
            Add(n, true);
        std::vector<std::pair<std::string, bool>> cancelled;
        // The lambda below captures nothing, so it reaches the list through this static pointer.
        // It is set again for each case because the list is a new one each time.
        static std::vector<std::pair<std::string, bool>>* sink;
        sink = &cancelled;
        XFileSession().cancel_if_doing_file = [](AnsiString n, bool prefix) {
            sink->emplace_back(n.c_str(), prefix);
        };
        XFileSetDeleted(c.name, c.all_below, false);
        EXPECT_EQ(Deleted(), c.marked) << c.name;
        // One cancel call for each marked record, and none for siblings or for a name that matches
        // nothing.
        EXPECT_EQ(cancelled.size(), c.marked.size()) << c.name;
        for (const auto& [n, prefix] : cancelled) {
            EXPECT_TRUE(c.marked.count(n)) << n;
            // The prefix flag is set for files and for a single mark too, so a transfer below the
            // item stops as well.
            EXPECT_TRUE(prefix) << n;
        }
        EXPECT_FALSE(XFileIndexSavePending) << c.name;
    }
}

TEST_F(Index, ADeletionMarkClearsTransfersStateAndCountsTheFileInStep) {
    Add("", true);
    Add("a/");
    // The file starts unsaved with content to load, so it is out of step, and the deletion has to
    // move its folders' in-step counts from 0 to 1.
    const int p = Add("a/b.txt", false, true);
    XFiles.Item(p).size = 5'000'000'000LL;
    XFiles.Item(p).info_saved_on_server = true;
    XFileSetDeleted("a/b.txt", false, true);
    const XFileIndex& r = XFiles.Item(p);
    EXPECT_TRUE(r.deleted);
    EXPECT_TRUE(r.modified_since_put);
    EXPECT_FALSE(r.load_from_server);
    EXPECT_FALSE(r.saved_on_server);
    EXPECT_EQ(r.size, 0);
    EXPECT_FALSE(r.info_saved_on_server);
    EXPECT_TRUE(r.info_modified_since_put);
    EXPECT_TRUE(sync_xfile_anything_to_save);
    EXPECT_TRUE(XFileIndexSavePending);
    // In step although it is not saved on the server, because a deleted record counts as in step.
    EXPECT_EQ(CountsOf("a/"), (Counts{1, 1, 1, 1}));
    EXPECT_EQ(CountsOf(""), (Counts{0, 0, 1, 1}));
}

TEST_F(Index, SizesHoldFilesOf4GiBAndMore) {
    const int p = Add("big.iso");
    // These lie at the edges of 32 bits: 4294967296 would wrap to 0 and 2147483648 would turn
    // negative in a signed number.
    const int64_t sizes[] = {4'294'967'296LL, 4'294'967'295LL, 2'147'483'648LL,
                             9'000'000'000'000LL};
    for (const int64_t size : sizes) {
        XFiles.Item(p).size = size;
        // Checks the copy, as records are copied whole when they are added or the list is rebuilt.
        XFileIndex copy = XFiles.Item(p);
        EXPECT_EQ(copy.size, size);
    }
}

// What a folder holds is found from the folder's own entry: directly in it, or its whole tree
// (folders without records of their own included), following changes of the names' entries.
TEST_F(Index, RecordsInAFolderAndItsTree) {
    // The positions run from 0 for the top folder to 8 for "a/b/c.txt.bak"; the expected texts
    // below are these numbers.
    for (const char* n : {"", "a/", "a/b/", "a/b/c.txt", "a/d.txt", "x.txt", "a/b/e/f/g.txt",
                          "ab/h.txt", "a/b/c.txt.bak"})
        Add(n);
    auto in = [](const char* folder, bool tree) {
        std::vector<int> positions;
        XFileRecordsIn(folder, tree, positions);
        std::string text;
        // Joined in the order received, without sorting, so the comparison also checks that the
        // positions come out ascending.
        for (int p : positions)
            text += (text.empty() ? "" : ",") + std::to_string(p);
        return text;
    };
    const struct {
        const char* folder;
        bool tree;
        const char* positions;
    } cases[] = {
        {"", false, "1,5"},
        {"a/", false, "2,4"},
        {"a/", true, "2,3,4,6,8"},
        {"a/b/", false, "3,8"},
        {"a/b/e/", true, "6"}, // no record of its own, nor has "a/b/e/f/"
        {"a/b/e/f/", false, "6"},
        {"ab/", true, "7"},
        {"a", true, ""}, // a folder is named with its slash
        {"zz/", true, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(in(c.folder, c.tree), c.positions) << c.folder << " " << c.tree;

    XFileSetIndex("a/d.txt", -1);
    EXPECT_EQ(in("a/", false), "2");
    XFileSetIndex("a/d.txt", 4);
    // Position 9 lies past the nine records. The folder lookup reads the entries and not the list,
    // so it reports 9 until the rebuild restores 5.
    XFileSetIndex("x.txt", 9); // moved: found at its new position only
    EXPECT_EQ(in("", false), "1,9");
    XFileHashRebuild();
    EXPECT_EQ(in("", false), "1,5");
    EXPECT_EQ(in("a/", true), "2,3,4,6,8");
    XFileClear();
    EXPECT_EQ(in("a/", true), "");
    // A new index starts from empty tables.
    XFileIndexInit();
    for (const char* n : {"a/d.txt", "x.txt", "a/b/c.txt", "a/e.txt"})
        Add(n);
    // "a/b/c.txt", at 2, is left out because it lies in "a/b/", which has no record of its own;
    // the whole-tree lookup that follows does include it.
    EXPECT_EQ(in("a/", false), "0,3");
    EXPECT_EQ(in("a/", true), "0,2,3");
    EXPECT_EQ(in("", false), "1");
}

} // namespace
