// Item status: the texts of folders and files in each state, the in-step test by part of a
// folder, the synchronise-now marks, the refresh pushed to the shared files window for an
// item and its folders, progress, folder sizes and the translated special folders.
#include "sync/xfilestatus.h"

#include "runtime/translate.h"
#include "sync/xfileindex_testing.h"
#include "sync/xfilesettings.h"

#include <cstring>
#include <utility>
#include <vector>

namespace {

using Status = XFileIndexTest;

// The session's transfer in flight, as the session would report it.
std::string in_flight_name;
// Together with the name above, this is what InFlight answers from. The file text test sets both
// before it asks for a status.
bool in_flight_upload = false;
// Name and direction must both match, so a case can put another file, or the same file going the
// other way, in flight and expect its progress to be ignored.
bool InFlight(AnsiString server_name, bool upload) {
    return server_name.str() == in_flight_name && upload == in_flight_upload;
}

// Each case builds the folder anew and changes only which files are in step. The counts are not
// set by hand, so this also checks that adding records keeps them right for the folders above.
TEST_F(Status, FolderTextsComeFromTheCounts) {
    const struct {
        const char* what;
        bool direct1, direct2, deeper;
        const char* text;
    } cases[] = {
        {"all in step", true, true, true, "Synchronized"},
        {"a deeper file not", true, true, false, "Sub-folders not synchronized"},
        {"a direct file not", false, true, true, "Not synchronized"},
        {"both not", true, false, false, "Not synchronized"},
    };
    for (const auto& c : cases) {
        XFileClear();
        Add("", true);
        Add("a/", true);
        Add("a/one.txt", c.direct1);
        Add("a/two.txt", c.direct2);
        Add("a/s/");
        Add("a/s/deep.txt", c.deeper);
        EXPECT_EQ(SyncXFileGetStatusDo("a/"), c.text) << c.what;
        // The same folder through the logging variant and with a backslash, which must lead to the
        // same record and text.
        EXPECT_EQ(SyncXFileGetStatus("a\\"), c.text) << c.what;
    }
    Add("empty/");
    // A folder with nothing in it has equal counts and so reads as in step, while a name without a
    // record gives an empty text.
    EXPECT_EQ(SyncXFileGetStatusDo("empty/"), "Synchronized");
    EXPECT_EQ(SyncXFileGetStatusDo("nothing/"), "");
    XFileSetDeleted("a/", true, false);
    EXPECT_EQ(SyncXFileGetStatusDo("a/"), "");
    // Only the folder was named in the deletion, yet the file inside must have lost its text too.
    EXPECT_EQ(SyncXFileGetStatusDo("a/one.txt"), "");
}

// Walks a file through the states in the order the code decides them. The rows with progress
// differ in what is in flight: only "web/d/f.txt" in the right direction may show a percentage.
// The row without the "web/" prefix therefore falls back to the plain upload text.
TEST_F(Status, FileTextsForEveryState) {
    XFileSession().is_transferring = &InFlight;
    const struct {
        const char* what;
        bool saved, load, do_sync, top_sync;
        double up, down;
        const char* flight; // the server name in flight
        bool flight_upload;
        const char* text;
    } cases[] = {
        {"saved", true, false, false, false, 0, 0, "", false, "Synchronized"},
        {"saved and on server", true, true, false, false, 0, 0, "", false, "On Server Only"},
        {"downloaded automatically", false, true, false, true, 0, 0, "", false, "Downloading ..."},
        {"asked for now", true, true, true, false, 0, 0, "", false, "Downloading ..."},
        {"downloading this", false, true, false, true, 0, 40.4, "web/d/f.txt", false,
         "Downloading (40%) ..."},
        {"progress of another download", false, true, false, false, 0, 40, "web/d/g.txt", false,
         "On Server Only"},
        {"progress while uploading", false, true, true, false, 0, 40, "web/d/f.txt", true,
         "Downloading ..."},
        {"uploading this", false, false, false, false, 99.6, 0, "web/d/f.txt", true,
         "Uploading (100%) ..."},
        {"upload waiting", false, false, false, false, 0, 0, "", false, "Uploading ..."},
        {"upload progress of another", false, false, false, false, 50, 0, "web/d/g.txt", true,
         "Uploading ..."},
        {"no web prefix", false, false, false, false, 50, 0, "d/f.txt", true, "Uploading ..."},
    };
    for (const auto& c : cases) {
        XFileClear();
        Add("", true);
        Add("d/", true);
        const int p = Add("d/f.txt", c.saved, c.load);
        XFiles.Item(p).do_sync = c.do_sync;
        XFiles.Item(p).upload_progress = c.up;
        XFiles.Item(p).download_progress = c.down;
        // Stands for the automatic reason to download: with the top folder set to synchronise,
        // "d/f.txt" is fetched without a mark of its own.
        Preferences->top_folder_sync = c.top_sync;
        in_flight_name = c.flight;
        in_flight_upload = c.flight_upload;
        // Percentages are rounded to whole numbers, so 40.4 shows as 40 and 99.6 already as 100
        // while the upload is still running.
        EXPECT_EQ(SyncXFileGetStatusDo("d/f.txt"), c.text) << c.what;
    }
    // Keeping other computers' changes away stops every download.
    XFileClear();
    Add("", true);
    Add("d/", true);
    const int p = Add("d/f.txt", false, true);
    // The mark alone would give "Downloading ...", as a case above shows, so the text expected
    // below proves that the setting on the folder wins.
    XFiles.Item(p).do_sync = true;
    XFileSetDisableLocalMod("d/", 1);
    EXPECT_EQ(SyncXFileGetStatusDo("d/f.txt"), "On Server Only");
    // Without a session nothing is in flight.
    XFileSession() = XFileSessionHooks();
    // Turns the same record into a waiting upload. With the hooks reset, the progress of 20 must
    // be ignored and no waiting text can be asked for, which leaves the plain text.
    XFiles.Item(p).load_from_server = false;
    XFiles.Item(p).upload_progress = 20;
    EXPECT_EQ(SyncXFileGetStatusDo("d/f.txt"), "Uploading ...");
}

// Asks about the direct part, the deeper part and both for the same folder. The last case has
// every file in step but not the record "a/s/" itself. That record lies deeper down by its
// trailing "/", so the direct answer stays true and the other two are false.
TEST_F(Status, InStepTestsLookAtTheChosenPartOfAFolder) {
    const struct {
        const char* what;
        bool direct_ok, deeper_ok, sub_folder_ok;
        bool direct, deeper, both;
    } cases[] = {
        {"all in step", true, true, true, true, true, true},
        {"a deeper file not", true, false, true, true, false, false},
        {"a direct file not", false, true, true, false, true, false},
        {"a sub-folder record not", true, true, false, true, false, false},
    };
    for (const auto& c : cases) {
        XFileClear();
        Add("", true);
        Add("a/", true);
        Add("a/f.txt", c.direct_ok);
        Add("a/s/", c.sub_folder_ok);
        Add("a/s/g.txt", c.deeper_ok);
        Add("a/s/x.txt", false);
        XFileSetDeleted("a/s/x.txt", false, false); // a deleted item never counts
        Add("ab.txt", false);                       // nor one merely beginning alike
        EXPECT_EQ(SyncXFileIsSynchronized("a/", true, false), c.direct) << c.what;
        EXPECT_EQ(SyncXFileIsSynchronized("a/", false, true), c.deeper) << c.what;
        EXPECT_EQ(SyncXFileIsSynchronized("a/", true, true), c.both) << c.what;
    }
    XFileClear();
    Add("f.txt", true, true);
    Add("g.txt", true);
    // Saved but also waiting to be loaded, so out of step. The four answers for files do not
    // depend on the two flags: no record gives false, and a deleted record gives true.
    EXPECT_FALSE(SyncXFileIsSynchronized("f.txt", true, true));
    EXPECT_TRUE(SyncXFileIsSynchronized("g.txt", false, false));
    EXPECT_FALSE(SyncXFileIsSynchronized("none.txt", true, true));
    XFileSetDeleted("f.txt", false, false);
    EXPECT_TRUE(SyncXFileIsSynchronized("f.txt", true, true));
}

// Reads the field directly and does not skip deleted records, so a mark wrongly put on one would
// show up in the comparison.
std::set<std::string> Marked() {
    std::set<std::string> names;
    for (int i = 0; i < XFiles.Count(); ++i)
        if (XFiles.Item(i).do_sync) names.insert(XFiles.Item(i).name.c_str());
    return names;
}

// The expected set serves three checks: which records are marked, whether the work flag went up,
// and whether the named item reports its mark. An empty set, for a deleted or unknown folder,
// means that none of these may happen.
TEST_F(Status, SynchroniseNowMarksAFolderDirectlyOrWhole) {
    const struct {
        const char* name;
        bool recursive;
        std::set<std::string> marked;
    } cases[] = {
        {"a/", false, {"a/", "a/f.txt"}}, // a sub-folder's name goes on past a "/"
        {"a/", true, {"a/", "a/f.txt", "a/s/", "a/s/g.txt"}},
        {"a\\s\\", false, {"a/s/", "a/s/g.txt"}},
        {"a/f.txt", true, {"a/f.txt"}},
        {"gone/", true, {}},
        {"none/", true, {}},
    };
    for (const auto& c : cases) {
        XFileClear();
        const char* names[] = {"",          "a/",     "a/f.txt", "a/s/",
                               "a/s/g.txt", "ab.txt", "gone/",   "gone/x.txt"};
        for (const char* n : names)
            Add(n, true);
        XFileSetDeleted("gone/", false, false);
        XFileSetDeleted("a/s/g.txt", false, false);
        // Brought back by its field alone, so the record is live again and the marks must reach it
        // like any other.
        XFiles.Item(XFileFindIndex("a/s/g.txt", -1)).deleted = false;
        // Lowered after the records are built, so that a raised flag can only come from the
        // marking.
        SyncSetAnythingToSave(false);
        SyncSetAnythingToLoad(false);
        SyncXFileSetDoSync(c.name, true, c.recursive);
        EXPECT_EQ(Marked(), c.marked) << c.name << c.recursive;
        EXPECT_EQ(sync_xfile_anything_to_load, !c.marked.empty()) << c.name;
        EXPECT_EQ(SyncXFileIsDoSync(c.name), !c.marked.empty()) << c.name;
        // Marking again changes nothing and raises nothing.
        SyncSetAnythingToLoad(false);
        SyncXFileSetDoSync(c.name, true, c.recursive);
        EXPECT_FALSE(sync_xfile_anything_to_load) << c.name;
        // Clearing must reach as far as setting did, or a mark would be left over here.
        SyncXFileSetDoSync(c.name, false, c.recursive);
        EXPECT_EQ(Marked(), std::set<std::string>{}) << c.name;
    }
    // The folder must match at the start of the name: "b/a/x" contains "a/" but is not in it. The
    // empty top folder matches every name, and without recursion only those with no "/" at all.
    const struct {
        const char *folder, *name;
        bool recursive, in;
    } in_cases[] = {
        {"a/", "a/f.txt", false, true},  {"a/", "a/s/g.txt", false, false},
        {"a/", "a/s/g.txt", true, true}, {"a\\", "a\\s\\", false, false},
        {"a/", "ab.txt", true, false},   {"a/", "b/a/x", true, false},
        {"", "x.txt", false, true},      {"", "a/x.txt", false, false},
    };
    for (const auto& c : in_cases)
        EXPECT_EQ(XFileIsInFolder(c.folder, c.name, c.recursive), c.in) << c.folder << c.name;
}

// Takes each push to the window in order, so the tests can check the sequence as well as the
// texts.
std::vector<std::pair<std::string, std::string>> shown;
bool window_open = false;

TEST_F(Status, RefreshesReachTheWindowForTheItemAndEachFolderAbove) {
    // The hook reads a switch, so one installed window can be closed and opened again during the
    // test.
    SharedFilesWindow().window_exists = [] { return window_open; };
    SharedFilesWindow().set_xfile_status = [](AnsiString name, AnsiString status) {
        shown.emplace_back(name.c_str(), status.c_str());
    };
    Add("", true);
    Add("a/", true);
    Add("a/b/", true);
    const int p = Add("a/b/c.txt", false);
    shown.clear();
    window_open = false;
    SyncXFileStatusChanged("a/b/c.txt");
    SyncXFileStatusChangedForParentFolders("a/b/c.txt");
    // With the window closed, neither the item nor its folders may be pushed.
    EXPECT_TRUE(shown.empty());

    window_open = true;
    SyncXFileStatusChangedForParentFolders("a/b/c.txt");
    // Nearest folder first, top folder last. The file out of step lies directly in "a/b/", but
    // only below "a/" and the top, hence the different texts.
    const std::vector<std::pair<std::string, std::string>> folders = {
        {"a/b/", "Not synchronized"},
        {"a/", "Sub-folders not synchronized"},
        {"", "Sub-folders not synchronized"}};
    EXPECT_EQ(shown, folders);
    shown.clear();
    SyncXFileStatusChangedForParentFolders("x/y/z.txt"); // no record of x/y/: nothing
    // An empty name has no parent to climb to, so even the top folder is not refreshed.
    SyncXFileStatusChangedForParentFolders("");
    EXPECT_TRUE(shown.empty());

    XFileSession().is_transferring = [](AnsiString n, bool up) {
        return up && n == "web/a/b/c.txt";
    };
    SyncSetXFileProgress("a/b/c.txt", true, 12.5);
    SyncSetXFileProgress("a/b/c.txt", false, 30);
    SyncSetXFileProgress("none.txt", true, 50);
    EXPECT_EQ(XFiles.Item(p).upload_progress, 12.5);
    EXPECT_EQ(XFiles.Item(p).download_progress, 30);
    // The upload of 12.5 shows as 12, since a tie rounds to the even number. Storing a download
    // figure of 30 pushes again, but the file is not waiting to be loaded, so the upload text is
    // repeated. The unknown name is still pushed, with an empty text.
    const std::vector<std::pair<std::string, std::string>> progress = {
        {"a/b/c.txt", "Uploading (12%) ..."},
        {"a/b/c.txt", "Uploading (12%) ..."},
        {"none.txt", ""}};
    EXPECT_EQ(shown, progress);
    // The switch outlives this test, so it is left closed for the tests that follow.
    window_open = false;
}

// Covers nested folders, a deleted file, an empty folder, sizes beyond 32 bits and a file in the
// top folder, all in one index.
TEST_F(Status, FolderSizesAreTheFilesBelowPlusOne) {
    Add("", true);
    Add("a/");
    Add("a/x.txt"), At("a/x.txt").size = 10;
    Add("a/s/");
    Add("a/s/y.txt"), At("a/s/y.txt").size = 20;
    Add("a/s/gone.txt"), At("a/s/gone.txt").size = 99;
    // Deleting sets the size to 0, as the table below expects, so the 99 does not enter the sums:
    // "a/s/" is 20 + 1 = 21.
    XFileSetDeleted("a/s/gone.txt", false, false);
    Add("empty/");
    Add("big/");
    // No record is added here for "big/n/" or "big/n/o/", yet the size must still reach "big/":
    // 8,500,000,000 + 700,000,000 + 1.
    Add("big/n/o/dvd.iso"), At("big/n/o/dvd.iso").size = 8'500'000'000LL;
    Add("big/cd.iso"), At("big/cd.iso").size = 700'000'000LL;
    Add("top.txt"), At("top.txt").size = 5;
    XFileComputeFolderSizes();
    const struct {
        const char* name;
        int64_t size;
    } cases[] = {
        {"a/", 31}, {"a/s/", 21},    {"empty/", 1},       {"big/", 9'200'000'001LL},
        {"", 1},    {"a/x.txt", 10}, {"a/s/gone.txt", 0},
    };
    // The top folder stays at 1 although "top.txt" has 5 bytes, because the walk upwards ends
    // before the empty name.
    for (const auto& c : cases)
        EXPECT_EQ(At(c.name).size, c.size) << c.name;
    XFileComputeFolderSizes();
    // A second run must give the same result; without the reset to 0 it would be 31 + 30 + 1 = 62.
    EXPECT_EQ(At("a/").size, 31);
}

// A text that is not in the table comes back unchanged, so whatever is left out here simply stays
// English.
const char* German(const char* text) {
    static const std::pair<const char*, const char*> table[] = {{"Pictures", "Bilder"},
                                                                {"Favorites", "Favoriten"},
                                                                {"Private", "Privat"},
                                                                {"Random", "Zufall"},
                                                                {"Synchronized", "Synchronisiert"}};
    for (const auto& [english, german] : table)
        if (strcmp(text, english) == 0) return german;
    return text;
}

TEST_F(Status, SpecialFolderNamesAndTextsFollowTheTranslation) {
    SetTranslateLookup(&German);
    EXPECT_EQ(FolderNamePicturesSlash(), "Bilder/");
    EXPECT_EQ(FolderNameFavorites(), "Favoriten");
    EXPECT_EQ(FolderNamePrivateSlash(), "Privat/");
    EXPECT_EQ(FolderNameRandomSlash(), "Zufall/");
    // The record carries the translated name, so the setting made next must look for the folder by
    // its German name to find it.
    Add("Favoriten/", true);
    XFileSetUseLocalFavorties(true);
    EXPECT_EQ(At("Favoriten/").pairs.Get("l_use_local_favorites"), "1");
    EXPECT_EQ(SyncXFileGetStatusDo("Favoriten/"), "Synchronisiert");
    // Brings the English texts back at once, which shows that no translated name was kept from the
    // calls above.
    SetTranslateLookup(nullptr);
    EXPECT_EQ(FolderNamePicturesSlash(), "Pictures/");
    EXPECT_EQ(FolderNameFavoritesSlash(), "Favorites/");
    EXPECT_EQ(SyncXFileLocalDir(), (dir_ + "/shared").c_str());
}

} // namespace
