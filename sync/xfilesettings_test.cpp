// Item settings: values cut to 300 bytes, marking settings for upload, the inheritance of the
// two three-valued settings, outside locations and disk paths, old caption files and the
// replacement of an item's pairs from the server or the index file.
#include "sync/xfilesettings.h"

#include "foundation/osversion.h"
#include "foundation/paths.h"
#include "foundation/shellfolders.h"
#include "sync/xfileindex_testing.h"

#include <iterator>
#include <string>

namespace {

using Settings = XFileIndexTest;

// The order of the cases matters: each value differs from the one the case before left in the
// record, so the first store is a real change. The empty value comes last, where it replaces a
// stored text.
TEST_F(Settings, SetFieldCutsTo300BytesAndMarksOnlyRealChanges) {
    const int p = Add("a.txt", true);
    // Two bytes in UTF-8. After 299 letters it fills bytes 300 and 301, so a cut at 300 would
    // leave its first byte alone and has to move back to 299. After 298 letters it ends exactly at
    // 300 and stays, and just the "v" is lost.
    const std::string e_acute = "\xc3\xa9";
    const struct {
        std::string value;
        std::string stored;
    } cases[] = {
        {std::string(301, 'x'), std::string(300, 'x')},
        {std::string(300, 'y'), std::string(300, 'y')},
        {std::string(299, 'z') + e_acute, std::string(299, 'z')}, // never half a character
        {std::string(298, 'w') + e_acute + "v", std::string(298, 'w') + e_acute},
        {"", ""},
    };
    for (const auto& c : cases) {
        // Raised by hand, so that finding it lowered afterwards proves this very call marked the
        // settings.
        XFiles.Item(p).info_saved_on_server = true;
        ASSERT_TRUE(XFileSetField("a.txt", "u_comment", c.value.c_str()));
        EXPECT_EQ(XFileGetField("a.txt", "u_comment").str(), c.stored);
        EXPECT_FALSE(XFiles.Item(p).info_saved_on_server);
        // The same value again is no change.
        XFiles.Item(p).info_saved_on_server = true;
        // The first store has requested an index save. The request is withdrawn here, or the check
        // below would see the old one.
        SchedulerTestingReset();
        XFileIndexSavePending = false;
        // The value is passed uncut again: 301 letters against the 300 stored. The comparison
        // therefore has to use the cut value; comparing the raw one would count a too long text as
        // changed on every call and upload the settings again and again.
        ASSERT_TRUE(XFileSetField("a.txt", "u_comment", c.value.c_str()));
        EXPECT_TRUE(XFiles.Item(p).info_saved_on_server);
        EXPECT_FALSE(XFileIndexSavePending);
    }
    // A name without a record fails to store and reads as empty, and so does a position past the
    // single record.
    EXPECT_FALSE(XFileSetField("missing.txt", "u_comment", "x"));
    EXPECT_EQ(XFileGetField("missing.txt", "u_comment"), "");
    EXPECT_EQ(XFileGetFieldByIndex(7, "u_comment"), "");
}

// An "l_" key describes this computer, yet storing it marks the record like a "u_" key and raises
// the upload flag. The download flag stays down, because the setting gives no new file to fetch; a
// changed XFileSetSync raises both, since it may start a download as well as an upload.
TEST_F(Settings, ALocalKeyStillPutsTheSettingsUpForUpload) {
    const int p = Add("a/", true);
    XFiles.Item(p).info_saved_on_server = true;
    // Both work flags are globals that outlive a single call, so they are lowered before the step
    // whose effect is measured.
    SyncSetAnythingToSave(false);
    SyncSetAnythingToLoad(false);
    EXPECT_TRUE(XFileSetDisableLocalMod("a/", 2));
    EXPECT_FALSE(XFiles.Item(p).info_saved_on_server);
    EXPECT_TRUE(XFiles.Item(p).info_modified_since_put);
    EXPECT_TRUE(XFileIndexSavePending);
    EXPECT_TRUE(sync_xfile_anything_to_save);
    EXPECT_FALSE(sync_xfile_anything_to_load);
    SyncSetAnythingToSave(false);
    EXPECT_TRUE(XFileSetSync("a/", 1));
    EXPECT_TRUE(sync_xfile_anything_to_save);
    EXPECT_TRUE(sync_xfile_anything_to_load);
    EXPECT_FALSE(XFileSetSync("b/", 1));
}

// The value is looked for from the file through a/b/ (no value) and a/ to the top folder, and the
// first 1 or 2 decides. Take top "2", folder "5", file "0", preference true: 0 and 5 decide
// nothing, the top folder's 2 says no, and the preference is not reached. Text such as "x" also
// passes the question on to the parent.
TEST_F(Settings, ThreeValuedSettingsInheritUpToThePreference) {
    const struct {
        const char* top;    // the top folder's value
        const char* folder; // a/
        const char* file;   // a/b/c.txt (a/b/ has no value)
        bool preference;
        bool expected;
    } cases[] = {
        {"1", "2", "", true, false}, {"", "", "", true, true},    {"", "", "", false, false},
        {"1", "", "", false, true},  {"2", "", "", true, false},  {"", "1", "2", false, false},
        {"", "", "1", false, true},  {"", "5", "", true, true},   {"2", "5", "0", true, false},
        {"", "x", "", true, true},   {"", "2", "5", true, false},
    };
    for (const auto& c : cases) {
        for (int which = 0; which < 2; ++which) {
            XFileClear();
            const char* key = which == 0 ? "u_sync" : "l_disable_local_mod";
            // The values go straight into the pairs, past the setters, so that numbers such as 5
            // and texts such as "x" reach the lookup as an index file could hold them.
            Add(""), At("").pairs.Set(AnsiString(key), AnsiString(c.top));
            Add("a/"), At("a/").pairs.Set(AnsiString(key), AnsiString(c.folder));
            Add("a/b/");
            Add("a/b/c.txt"), At("a/b/c.txt").pairs.Set(AnsiString(key), AnsiString(c.file));
            // The preference of the setting not under test stays false. A lookup that asked the
            // wrong one would fail in the cases where the answer comes from a true preference.
            Preferences->top_folder_sync = which == 0 && c.preference;
            Preferences->top_disable_local_mod = which == 1 && c.preference;
            // The hint 3 is the position of the file's own record, the fourth one added after the
            // clearing.
            const bool got =
                which == 0 ? XFileGetSync("a/b/c.txt") : XFileGetDisableLocalMod("a/b/c.txt", 3);
            EXPECT_EQ(got, c.expected) << key << " " << c.top << "|" << c.folder << "|" << c.file;
        }
    }
    // Without a top folder record the preference gives the raw value of the empty name.
    XFileClear();
    // The empty name turns the preference into 1 or 2, so the search upward ends there with a
    // decision. Another name without a record gives 0, "ask the parent", which is why a/b.txt ends
    // up at the preference although neither it nor a/ has a record.
    Preferences->top_folder_sync = true;
    Preferences->top_disable_local_mod = false;
    EXPECT_EQ(XFileGetSyncValue(""), 1);
    EXPECT_EQ(XFileGetDisableLocalModValue("", -1), 2);
    EXPECT_EQ(XFileGetSyncValue("a/"), 0);
    EXPECT_TRUE(XFileGetSync("a/b.txt"));
}

TEST_F(Settings, DiskPathsStayUnderTheirRoot) {
    const std::string shared = dir_ + "/shared";
    // Disk paths come out in "/" form, so the expected folders are brought into that form too.
    const std::string program_files = ToForwardSlash(ProgramFilesDir()).c_str();
    const std::string favorites =
        LibAddTrailingPathSep(ToForwardSlash(LibFavoritesFolder())).c_str();
    Add("", true);
    Add("a/");
    Add("a/b/");
    Add("a/b/c.txt");
    Add("t/");
    Add("Favorites/");
    Add("Favorites/link.url");
    Add("e/");
    // One location is given with a closing "/" and the next without. Either way the paths below
    // must join with exactly one "/".
    XFileSetRealLocation("a/", "/data/D/");
    XFileSetRealLocation("t/", "%PROGRAM_FILES%/Tools");
    // Without this setting the favourites folder would have no outside location and its paths
    // would lie in the shared folder.
    XFileSetUseLocalFavorties(true);
    const auto without_slash = [](std::string p) {
        if (!p.empty() && p.back() == '/') p.pop_back();
        return p;
    };
    // A location reaches down several levels: a/b/c.txt takes "/data/D" from a/ and adds "b" and
    // "c.txt". Records are not needed, as e/f/g.txt shows. The refused names would leave their
    // root or are malformed: "a/../../etc/passwd" under "/data/D" would come out as "/etc/passwd".
    // A "\" is refused here although lookups accept it.
    const struct {
        const char* name;
        std::string path; // empty: refused
    } cases[] = {
        {"", without_slash(shared) + "/"},
        {"x.txt", shared + "/x.txt"},
        {"e/f/g.txt", shared + "/e/f/g.txt"},
        {"a/", "/data/D/"},
        {"a/b.txt", "/data/D/b.txt"},
        {"a/b/", "/data/D/b/"},
        {"a/b/c.txt", "/data/D/b/c.txt"},
        {"t/", without_slash(program_files) + "/Tools/"}, // kept without its "/"
        {"t/b.txt", without_slash(program_files) + "/Tools/b.txt"},
        {"Favorites/", favorites},
        {"Favorites/link.url", without_slash(favorites) + "/link.url"},
        {"../x.txt", ""},
        {"a/../../etc/passwd", ""},
        {"e/..", ""},
        {"/etc/passwd", ""},
        {"e//x", ""},
        {"e\\..\\x", ""},
        {"e/x\ny", ""},
        {"e/\x1b[0m", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(XFileDiskName(c.name).str(), c.path) << c.name;
    // Without a known shared folder nothing becomes a path at the file system's root.
    sync_shared_folder = AnsiString();
    EXPECT_EQ(XFileDiskName("x.txt"), "");
    // The folder's outside location is a root of its own, so this path does not depend on the
    // shared folder.
    EXPECT_EQ(XFileDiskName("a/b.txt"), "/data/D/b.txt");
}

TEST_F(Settings, LocationsWithAndWithoutInheritance) {
    Add("", true);
    Add("a/");
    Add("a/b.txt");
    Add("Favorites/");
    XFileSetRealLocation("a/", "/data/D");
    // Without inherit a/b.txt has nothing stored and gives the empty text. With it, the parent's
    // "/data/D" is followed by the last component, "b.txt". The empty results mean "no outside
    // location", from which XFileDiskName falls back to the shared folder.
    const struct {
        const char* name;
        bool inherit;
        const char* location;
    } cases[] = {
        {"a/b.txt", false, ""},
        {"a/b.txt", true, "/data/D/b.txt"},
        {"a/", false, "/data/D"},
        {"a\\", true, "/data/D"},
        {"", true, ""},
        {"Favorites/", true, ""}, // not this computer's folder
        {"Favorites\\", false, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(XFileGetRealLocation(c.name, c.inherit), c.location) << c.name << c.inherit;
    EXPECT_FALSE(XFileUseLocalFavorties());
    EXPECT_EQ(XFileGetRealLocationByIndex(1), "/data/D");
    // The placeholder is replaced just at the start of the path and in this exact case; other
    // texts come back unchanged.
    EXPECT_EQ(FilePathReplace("%program_files%/x"), "%program_files%/x");
    EXPECT_EQ(FilePathReplace("/x/%PROGRAM_FILES%"), "/x/%PROGRAM_FILES%");
    EXPECT_EQ(FilePathReplace("%PROGRAM_FILES%/x"), ProgramFilesDir() + "/x");
}

TEST_F(Settings, AnOldCaptionFileBecomesTheCommentOnce) {
    const std::string shared = dir_ + "/shared";
    Add("", true);
    Add("p/");
    const int p = Add("p/a.jpg", true);
    Add("p/b.jpg", true);
    Add("p/c.jpg", true);
    XFiles.Item(p).info_saved_on_server = true;
    // The quotation marks matter because the pairs' text form puts values in quotes. The line end
    // is "\r\n", and neither of its characters may get into the comment.
    Write(shared + "/p/a.jpg.caption.txt", "At the lake \"quoted\"\r\nsecond line\r\n");
    Write(shared + "/p/c.jpg.caption.txt", std::string(1500, 'L') + "\n");

    // Reading the caption leaves the file in place. It has to come before XFileGetComment, which
    // takes the text over and deletes the file.
    EXPECT_EQ(GetPictureCaption("p/a.jpg"), "At the lake \"quoted\"");
    EXPECT_EQ(XFileGetComment("p/a.jpg"), "At the lake \"quoted\"");
    EXPECT_FALSE(std::filesystem::exists(shared + "/p/a.jpg.caption.txt"));
    EXPECT_EQ(XFiles.Item(p).pairs.Get("u_comment"), "At the lake \"quoted\"");
    EXPECT_FALSE(XFiles.Item(p).info_saved_on_server);
    EXPECT_TRUE(XFileIndexSavePending);
    // The file is gone by now, so this answer can come only from the stored "u_comment".
    EXPECT_EQ(XFileGetComment("p/a.jpg"), "At the lake \"quoted\"");

    // No caption file: nothing, and the file is not looked for again this run.
    EXPECT_EQ(XFileGetComment("p/b.jpg"), "");
    // The mark is set even when no caption file was found, which spares a disk access for each
    // later question. The price is that a file appearing afterwards is neither read nor deleted
    // during this run.
    EXPECT_TRUE(At("p/b.jpg").caption_checked);
    Write(shared + "/p/b.jpg.caption.txt", "late\n");
    EXPECT_EQ(XFileGetComment("p/b.jpg"), "");
    EXPECT_TRUE(std::filesystem::exists(shared + "/p/b.jpg.caption.txt"));

    // A long first line is read whole and cut to the comment's 300 bytes.
    EXPECT_EQ(GetPictureCaption("p/c.jpg").Length(), 1500);
    EXPECT_EQ(XFileGetComment("p/c.jpg").str(), std::string(300, 'L'));
    EXPECT_EQ(XFileGetComment("none.jpg"), "");
}

TEST_F(Settings, PrivateFlagAndExpand) {
    Add("a/");
    EXPECT_FALSE(XFileGetIsPrivate("a/"));
    EXPECT_TRUE(XFileSetIsPrivate("a/", true));
    EXPECT_TRUE(XFileGetIsPrivate("a/"));
    EXPECT_EQ(XFileGetField("a/", "u_private"), "1");
    EXPECT_TRUE(XFileSetIsPrivate("a/", false));
    EXPECT_FALSE(XFileGetIsPrivate("a/"));
    EXPECT_FALSE(XFileSetIsPrivate("b/", true));
    // The value is read as a number: "7" counts as set, while "x" gives 0 and counts as not set,
    // like the empty value.
    const struct {
        const char* value;
        bool expand;
    } cases[] = {{"", false}, {"0", false}, {"1", true}, {"7", true}, {"x", false}};
    for (const auto& c : cases) {
        At("a/").pairs.Set(AnsiString("u_expand"), AnsiString(c.value));
        EXPECT_EQ(FolderGetExpandContents(At("a/")), c.expand) << c.value;
    }
}

// The given "u_" pairs replace the record's in both cases, and take_local decides whose "l_" pairs
// survive: the record's own without it, the given ones with it. The two are not mixed. Names with
// another prefix, and a bare "u_", are dropped.
TEST_F(Settings, ReplacingPairsKeepsThisComputersKeysUnlessTheyAreTaken) {
    const struct {
        bool take_local;
        std::vector<std::pair<const char*, const char*>> expected;
    } cases[] = {
        {false,
         {{"u_sync", "1"},
          {"u_comment", "server"},
          {"l_local_location", "/mine"},
          {"l_disable_local_mod", "2"},
          {"u_new", "n"},
          {"x_other", ""},
          {"l_given", ""},
          {"name", ""},
          {"u_", ""}}},
        {true,
         {{"u_sync", "1"},
          {"u_comment", "server"},
          {"l_local_location", ""},
          {"l_disable_local_mod", ""},
          {"l_given", "g"},
          {"x_other", ""}}},
    };
    for (const auto& c : cases) {
        XFileIndex r;
        r.pairs.Set(AnsiString("l_local_location"), AnsiString("/mine"));
        r.pairs.Set(AnsiString("l_disable_local_mod"), AnsiString("2"));
        r.pairs.Set(AnsiString("u_sync"), AnsiString("2"));
        // The given set has no such key, so the old "1" must disappear; a mere merge would leave a
        // flag standing that the server no longer has.
        r.pairs.Set(AnsiString("u_private"), AnsiString("1"));
        APairs given;
        given.FromText("u_sync=\"1\" u_comment=\"server\" x_other=\"x\" l_given=\"g\" "
                       "u_new=\"n\" name=\"a.txt\" u_=\"short\" ");
        SyncXFileUPairsSet(r, given, c.take_local);
        for (const auto& [key, value] : c.expected)
            EXPECT_EQ(r.pairs.Get(key), value) << key << " " << c.take_local;
        EXPECT_EQ(r.pairs.Get("u_private"), "") << c.take_local;
        // The eight u_ keys are all present.
        for (const char* key : kXFileUKeys) {
            // Get returns the empty text both for a missing key and for an empty value, so
            // presence can be shown only by walking the pairs.
            bool found = false;
            APair pair;
            for (bool more = r.pairs.PairStart(pair); more; more = r.pairs.PairNext(pair))
                found = found || pair.name == key;
            EXPECT_TRUE(found) << key;
        }
    }
}

// The settings' replacement as the record's pairs were set one by one, walking copies: the
// order the record's pairs are written in (the index file's lines) is this one's.
void ReplacedPairByPair(XFileIndex& record, const APairs& pairs, bool take_local) {
    // Copied before the clearing, because the old "l_" pairs are put back at the very end.
    APairs kept(record.pairs);
    record.pairs.Clear();
    for (const char* key : kXFileUKeys)
        record.pairs.Set(AnsiString(key), AnsiString());
    APairs given(pairs);
    APair pair;
    for (bool more = given.PairStart(pair); more; more = given.PairNext(pair)) {
        // A pair with an empty value adds nothing, and a name needs at least one character after
        // its two-character prefix.
        if (pair.value.IsEmpty() || pair.name.Length() < 3) continue;
        const std::string name = pair.name.c_str();
        if (name.rfind("u_", 0) == 0 || (take_local && name.rfind("l_", 0) == 0))
            record.pairs.Set(pair.name, pair.value);
    }
    if (take_local) return;
    // The record's own "l_" pairs come after the given "u_" pairs, which fixes their place in the
    // written line.
    for (bool more = kept.PairStart(pair); more; more = kept.PairNext(pair))
        if (!pair.value.IsEmpty() && pair.name.Length() >= 3 &&
            std::string(pair.name.c_str()).rfind("l_", 0) == 0)
            record.pairs.Set(pair.name, pair.value);
}

// The record's pairs after a replacement are those, in the order and with the values, that
// setting them one by one gives: records and sets of a few pairs and of many (past the size
// at which a list gets its index), names of every kind and length, empty values, sets made by
// reading a text and by setting pairs, changed after they were made.
TEST_F(Settings, ReplacingPairsGivesThePairsAndOrderOfSettingThemOneByOne) {
    const char* const names[] = {
        "u_sync", "u_comment",        "u_mtime", "u_x",  "u_",      "u",           "l_",
        "l_a",    "l_local_location", "name",    "size", "x_other", "u_favorites", "l_z"};
    // A fixed seed gives the same lists in every run, so the round printed by a failure can be
    // repeated. The unsigned product simply wraps, and each draw is a number from 0 to 32767.
    uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7fff;
    };
    const auto make = [&](int count) {
        APairs list;
        for (int i = 0; i < count; ++i) {
            std::string name = names[next() % std::size(names)];
            // The number also turns short names into valid keys: "u_" is ignored, but "u_7" has
            // three characters and is taken.
            if (next() % 3 == 0) name += std::to_string(next() % 20);
            const std::string value = next() % 4 == 0 ? "" : "v" + std::to_string(next());
            list.Set(name.c_str(), value.c_str());
        }
        if (next() % 2) {
            APairs read;
            read.FromText(list.ToText());
            return read;
        }
        // The count is asked first because an empty list has no name at 0.
        if (list.Count() > 0 && next() % 2) list.Set(list.NameAt(0), nullptr);
        return list;
    };
    for (int round = 0; round < 300; ++round) {
        const APairs own = make(static_cast<int>(next() % 24));
        const APairs given = make(static_cast<int>(next() % 24));
        for (bool take_local : {false, true}) {
            // Both records start from the same pairs and get the same given set, so a difference
            // in the texts can come only from the replacement itself.
            XFileIndex r, reference;
            r.pairs = own;
            reference.pairs = own;
            SyncXFileUPairsSet(r, given, take_local);
            ReplacedPairByPair(reference, given, take_local);
            ASSERT_EQ(std::string(reference.pairs.ToText().c_str()), r.pairs.ToText().c_str())
                << round << " " << take_local << "\n"
                << own.ToText().c_str() << "\n"
                << given.ToText().c_str();
        }
    }
    XFileIndex r, reference;
    SyncXFilePairsDefaults(r);
    for (const char* key : kXFileUKeys)
        reference.pairs.Set(AnsiString(key), AnsiString());
    EXPECT_EQ(std::string(reference.pairs.ToText().c_str()), r.pairs.ToText().c_str());
}

} // namespace
