// The index file on disk: the line of a record, round trips with escapes and sizes past
// 4 GiB, records whose deletion reached the server, the older file, comment and blank lines,
// long lines, the save through a new file renamed into place, and the one-second deferred
// save that coalesces requests.
#include "sync/xfileindexfile.h"

#include "foundation/timebind.h"
#include "sync/session.h"
#include "sync/xfileindex_testing.h"
#include "sync/xfilesettings.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using IndexFile = XFileIndexTest;

TEST_F(IndexFile, EncodesEachRecordAsOnePairLine) {
    const struct {
        const char* what;
        void (*fill)(XFileIndex&);
        const char* line;
    } cases[] = {
        {"bare", [](XFileIndex& r) { r.name = "a.txt"; }, "name=\"a.txt\" "},
        {"top", [](XFileIndex& r) { r.saved_on_server = r.info_saved_on_server = true; },
         "name=\"\" saved_on_server=\"1\" info_saved_on_server=\"1\" "},
        {"everything",
         [](XFileIndex& r) {
             r.name = "p/a.jpg";
             r.size = 5'000'000'000LL;
             SyncXFilePairsDefaults(r);
             r.pairs.Set(AnsiString("l_local_location"), AnsiString("/data/x"));
             r.pairs.Set(AnsiString("u_comment"), AnsiString("hi"));
             r.pairs.Set(AnsiString("u_sync"), AnsiString("0"));
             r.pairs.Set(AnsiString("u_private"), AnsiString("1"));
             r.saved_on_server = r.info_saved_on_server = r.load_from_server = true;
             r.local_write_time = 1700000000;
             r.server_time = -5;
             r.deleted = true;
             r.local_write_time_adjusted = 1699999999;
             r.do_sync = true; // run-time fields are not written
             r.files_below = 3;
         },
         "name=\"p/a.jpg\" size=\"5000000000\" u_comment=\"hi\" u_private=\"1\" "
         "l_local_location=\"/data/x\" saved_on_server=\"1\" info_saved_on_server=\"1\" "
         "load_from_server=\"1\" local_write_time=\"1700000000\" server_time=\"-5\" "
         "deleted=\"1\" local_write_time_adjusted=\"1699999999\" "},
        {"escapes",
         [](XFileIndex& r) {
             r.name = "q\"\\.txt";
             r.pairs.Set(AnsiString("u_comment"), AnsiString("a\"b\\c\r\nd\te"));
         },
         "name=\"q\\\"\\\\.txt\" u_comment=\"a\\\"b\\\\c\\r\\nd\te\" "},
    };
    for (const auto& c : cases) {
        XFileIndex r;
        c.fill(r);
        EXPECT_EQ(SyncEncodeXFileIndex(r).str(), c.line) << c.what;
        XFileIndex back;
        ASSERT_TRUE(SyncParseXFileIndex(SyncEncodeXFileIndex(r), back));
        EXPECT_EQ(back.name, r.name) << c.what;
        EXPECT_EQ(back.size, r.size) << c.what;
        // "0" reads as absent: the re-written line is the same.
        EXPECT_EQ(SyncEncodeXFileIndex(back), SyncEncodeXFileIndex(r)) << c.what;
        EXPECT_EQ(back.pairs.Get("u_comment"), r.pairs.Get("u_comment")) << c.what;
        EXPECT_EQ(back.local_write_time, r.local_write_time) << c.what;
        EXPECT_EQ(back.server_time, r.server_time) << c.what;
        EXPECT_EQ(back.local_write_time_adjusted, r.local_write_time_adjusted) << c.what;
        EXPECT_EQ(back.deleted, r.deleted) << c.what;
        EXPECT_EQ(back.load_from_server, r.load_from_server) << c.what;
        EXPECT_EQ(back.saved_on_server, r.saved_on_server) << c.what;
        EXPECT_EQ(back.info_saved_on_server, r.info_saved_on_server) << c.what;
        EXPECT_FALSE(back.do_sync);
    }
}

// The line as the pair text writes it (foundation/pairs.h) from the record's fields in the
// line's order: the item's other settings in the order a copy of its pairs walks. The text
// walks from the newest pair, so the pairs are set in the reverse of that order.
std::string PairTextLine(const XFileIndex& r) {
    std::vector<std::pair<std::string, std::string>> order;
    order.emplace_back("name", r.name.c_str());
    order.emplace_back("size", std::to_string(r.size));
    for (const char* key : kXFileUKeys)
        order.emplace_back(key, r.pairs.GetC(key));
    APairs copy(r.pairs);
    const char* name;
    const char* value;
    for (bool more = copy.PairStart(&name, &value); more; more = copy.PairNext(&name, &value)) {
        bool fixed = false;
        for (const char* key : kXFileUKeys)
            fixed = fixed || std::string(name) == key;
        if (!fixed) order.emplace_back(name, value);
    }
    order.emplace_back("saved_on_server", r.saved_on_server ? "1" : "");
    order.emplace_back("info_saved_on_server", r.info_saved_on_server ? "1" : "");
    order.emplace_back("load_from_server", r.load_from_server ? "1" : "");
    order.emplace_back("local_write_time", std::to_string(r.local_write_time));
    order.emplace_back("server_time", std::to_string(r.server_time));
    order.emplace_back("deleted", r.deleted ? "1" : "");
    order.emplace_back("local_write_time_adjusted", std::to_string(r.local_write_time_adjusted));
    APairs text;
    for (auto pair = order.rbegin(); pair != order.rend(); ++pair)
        text.Set(pair->first.c_str(), pair->second.c_str());
    return text.ToText(true).str();
}

// Records whose pairs came about in different ways: the line keeps the fixed keys in their
// order and the other settings in the order of the pairs, whichever way they were set.
TEST_F(IndexFile, TheLineFollowsThePairTextInEveryOrderOfThePairs) {
    const struct {
        const char* what;
        void (*fill)(XFileIndex&);
    } cases[] = {
        {"others before the fixed keys",
         [](XFileIndex& r) {
             r.pairs.Set("l_b", "2");
             r.pairs.Set("l_a", "1");
             r.pairs.Set("u_expand", "1");
             r.pairs.Set("x_z", "z");
             r.pairs.Set("u_sync", "2");
         }},
        {"a value changed in place and a pair set again after its removal",
         [](XFileIndex& r) {
             SyncXFilePairsDefaults(r);
             r.pairs.Set("l_first", "short");
             r.pairs.Set("l_second", "b");
             r.pairs.Set("l_first", "a much longer value than before");
             r.pairs.Set("u_comment", "c");
             r.pairs.Set("l_second", nullptr);
             r.pairs.Set("l_second", "again");
         }},
        {"empty, zero and escaped values",
         [](XFileIndex& r) {
             r.pairs.Set("l_empty", "");
             r.pairs.Set("l_zero", "0");
             r.pairs.Set("l_quoted", "say \"00\"\r\n\\");
             r.pairs.Set("u_mtime", "0");
             r.size = -1;
             r.local_write_time = -2147483647 - 1;
         }},
        {"read from a line",
         [](XFileIndex& r) {
             SyncParseXFileIndex("u_comment=\"c\" l_x=\"x\" name=\"n\" l_w=\"w\" "
                                 "u_sync=\"1\" size=\"9\" ",
                                 r);
         }},
        {"copied twice",
         [](XFileIndex& r) {
             r.pairs.Set("l_1", "1");
             r.pairs.Set("l_2", "2");
             r.pairs.Set("u_private", "1");
             r.pairs.Set("l_3", "3");
             const APairs once(r.pairs);
             r.pairs = APairs(once);
         }},
    };
    for (const auto& c : cases) {
        XFileIndex r;
        r.name = "folder/a \"name\".txt";
        r.size = 12;
        r.saved_on_server = true;
        r.server_time = 1700000000;
        c.fill(r);
        EXPECT_EQ(SyncEncodeXFileIndex(r).str(), PairTextLine(r)) << c.what;
    }
}

TEST_F(IndexFile, ReadingALineKeepsOnlySettingsAndStopsAtAMalformedPair) {
    const struct {
        const char* line;
        const char* name;
        int64_t size;
        const char* comment;
        const char* other; // the value of x_key in pairs: never taken
        bool saved;
    } cases[] = {
        {"name=\"a\" size=\"12\" u_comment=\"c\" x_key=\"v\" saved_on_server=\"1\" ", "a", 12, "c",
         "", true},
        {"name=\"a\" size=\"12\" u_comment=c saved_on_server=\"1\" ", "a", 12, "", "", false},
        {"  name=\"b\"   size=\"-1\" saved_on_server=\"0\"", "b", -1, "", "", false},
        {"name=\"big\" size=\"18000000000\" ", "big", 18'000'000'000LL, "", "", false},
        {"saved_on_server=\"1\" ", "", 0, "", "", true},
        {"name=\"unterminated", "", 0, "", "", false},
    };
    for (const auto& c : cases) {
        XFileIndex r;
        r.do_sync = true;
        ASSERT_TRUE(SyncParseXFileIndex(c.line, r));
        EXPECT_EQ(r.name, c.name) << c.line;
        EXPECT_EQ(r.size, c.size) << c.line;
        EXPECT_EQ(r.pairs.Get("u_comment"), c.comment) << c.line;
        EXPECT_EQ(r.pairs.Get("x_key"), c.other) << c.line;
        EXPECT_EQ(r.pairs.Get("name"), "") << c.line;
        EXPECT_EQ(r.saved_on_server, c.saved) << c.line;
        EXPECT_FALSE(r.do_sync) << c.line;
    }
}

TEST_F(IndexFile, SaveAndLoadRoundTripEveryStoredField) {
    const std::string path = account_ + "/f_index.txt";
    Add("", true);
    Add("a/");
    const int p = Add("a/b.txt", true);
    XFiles.Item(p).size = 4'294'967'296LL + 7;
    XFiles.Item(p).local_write_time = 1600000000;
    XFiles.Item(p).local_write_time_adjusted = 1600000000;
    XFiles.Item(p).server_time = 1600000100;
    SyncXFilePairsDefaults(XFiles.Item(p));
    ASSERT_TRUE(XFileSetComment("a/b.txt", "She said \"hi\"\\\r\nthen left"));
    ASSERT_TRUE(XFileSetRealLocation("a/", "/data/place with blanks"));
    ASSERT_TRUE(XFileSetSync("a/", 2));
    const std::string long_name = "a/" + std::string(2500, 'x') + ".txt";
    Add(long_name.c_str(), false, true);
    ASSERT_TRUE(XFileSetField(long_name.c_str(), "u_comment", std::string(300, 'c').c_str()));
    std::vector<std::string> before;
    for (int i = 0; i < XFiles.Count(); ++i)
        before.push_back(SyncEncodeXFileIndex(XFiles.Item(i)).str());

    SyncSaveXFileIndexNow();
    EXPECT_FALSE(XFileIndexSavePending);
    const std::string bytes = Read(path);
    // One line per record, the comment's line break escaped.
    std::string expected;
    for (const auto& line : before)
        expected += line + "\r\n";
    EXPECT_EQ(bytes, expected);
    // Only the index file is left in the folder: the new file was renamed into place.
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(account_))
        files.push_back(entry.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string>{"f_index.txt"});

    XFileClear();
    SyncLoadXFileIndex();
    ASSERT_EQ(XFiles.Count(), static_cast<int>(before.size()));
    for (int i = 0; i < XFiles.Count(); ++i)
        EXPECT_EQ(SyncEncodeXFileIndex(XFiles.Item(i)).str(), before[i]) << i;
    EXPECT_EQ(XFileGetComment("a/b.txt"), "She said \"hi\"\\\r\nthen left");
    EXPECT_EQ(At("a/b.txt").size, 4'294'967'303LL);
    EXPECT_EQ(XFileFindIndex(long_name.c_str(), -1), 3);
    EXPECT_EQ(At("a/").files_in, 2);
    EXPECT_EQ(At("a/").synced_files_in, 1);
    EXPECT_EQ(At("").files_below, 2);
    EXPECT_TRUE(sync_xfile_anything_to_save);
    EXPECT_TRUE(sync_xfile_anything_to_load);
    // Loading twice gives the same index.
    SyncLoadXFileIndex();
    EXPECT_EQ(XFiles.Count(), static_cast<int>(before.size()));
}

// The text file writes every line feed as CR LF: one in a setting's key too (a value escapes
// its own), while the record's line keeps it as it is.
TEST_F(IndexFile, TheFileHoldsEachLineWithEveryLineFeedAsCrLf) {
    Add("", true);
    const int p = Add("a.txt");
    XFiles.Item(p).pairs.Set("l_odd\nkey", "v\nw");
    EXPECT_EQ(SyncEncodeXFileIndex(XFiles.Item(p)).str(), "name=\"a.txt\" l_odd\nkey=\"v\\nw\" ");
    SyncSaveXFileIndexNow();
    EXPECT_EQ(Read(account_ + "/f_index.txt"),
              "name=\"\" saved_on_server=\"1\" \r\nname=\"a.txt\" l_odd\r\nkey=\"v\\nw\" \r\n");
}

// The lines of every record of the index as the file holds them.
std::string IndexLines() {
    std::string lines;
    for (int i = 0; i < XFiles.Count(); ++i)
        lines += SyncEncodeXFileIndex(XFiles.Item(i)).str() + "\r\n";
    return lines;
}

std::vector<std::pair<bool, std::string>> seen_when_written;
std::string seen_path;
void SeeWhenWritten(bool written) {
    std::string bytes;
    if (fs::is_regular_file(seen_path)) {
        std::ifstream in(seen_path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    seen_when_written.emplace_back(written, bytes);
}

// Saves handed on while one is being written: the file ends with the newest content, whole,
// and nothing else is left in the folder; who waits for the second save's content (dropped
// for the third's, which holds it) is told once that one is on disk.
TEST_F(IndexFile, SavesWhileOneIsWrittenLeaveTheNewestOnDisk) {
    const std::string path = account_ + "/f_index.txt";
    seen_path = path;
    seen_when_written.clear();
    Add("", true);
    std::vector<std::string> contents;
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 2000; ++k)
            Add(("save" + std::to_string(i) + "/f" + std::to_string(k) + ".txt").c_str());
        ASSERT_TRUE(SyncSaveXFileIndexDo(false)) << i;
        EXPECT_TRUE(SyncXFileIndexWriting()) << i;
        contents.push_back(IndexLines());
        if (i == 1) SyncXFileIndexWhenWritten(&SeeWhenWritten);
    }
    EXPECT_TRUE(seen_when_written.empty());
    SyncXFileIndexWritesFinish();
    EXPECT_FALSE(SyncXFileIndexWriting());
    EXPECT_EQ(Read(path), contents[2]);
    ASSERT_EQ(seen_when_written.size(), 1u);
    EXPECT_TRUE(seen_when_written[0].first);
    EXPECT_EQ(seen_when_written[0].second, contents[2]);
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(account_))
        files.push_back(entry.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string>{"f_index.txt"});
    // With no save under way, who waits is told at once.
    SyncXFileIndexWhenWritten(&SeeWhenWritten);
    EXPECT_EQ(seen_when_written.size(), 2u);
}

// A save whose rename fails on its thread leaves the old file, tells who waits, and the index
// is saved again later.
TEST_F(IndexFile, ASaveThatFailsOnItsThreadIsDoneAgainLater) {
    const std::string path = account_ + "/f_index.txt";
    seen_path = path;
    seen_when_written.clear();
    Add("", true);
    Add("a.txt");
    ASSERT_TRUE(SyncSaveXFileIndexDo(false));
    SyncXFileIndexWhenWritten(&SeeWhenWritten);
    // The thread starts at this thread's next wait: the target's place is taken before.
    fs::create_directories(path + "/inside");
    SyncXFileIndexWritesFinish();
    ASSERT_EQ(seen_when_written.size(), 1u);
    EXPECT_FALSE(seen_when_written[0].first);
    EXPECT_TRUE(fs::is_directory(path + "/inside"));
    EXPECT_EQ(std::distance(fs::directory_iterator(account_), fs::directory_iterator()), 1);
    EXPECT_TRUE(SyncXFileIndexSavePending());
    EXPECT_EQ(CallMeCount(), 1);
    fs::remove_all(path);
    Add("b.txt");
    for (int tick = 0; tick < 400 && SyncXFileIndexSavePending(); ++tick)
        CallMePoint1();
    EXPECT_FALSE(SyncXFileIndexSavePending());
    SyncXFileIndexWritesFinish();
    EXPECT_EQ(Read(path), IndexLines());
}

// The program ends (the sync's shutdown, then exit) while the last save is being written: the
// file holds that save whole. The child process makes the index at a place of its own, which
// the parent reads afterwards.
TEST_F(IndexFile, TheProgramEndingWhileASaveIsWrittenKeepsItOnDisk) {
    const std::string home =
        std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/index-at-the-end";
    const auto fill = [&] {
        Preferences = nullptr;
        prefs_ = std::make_unique<TPreferences>(
            PrefsFolders{(home + "/user/").c_str(), (home + "/program/").c_str()});
        prefs_->upload_email = "ann@example.org";
        prefs_->AccountsInit();
        Preferences = prefs_.get();
        XFileClear();
        Add("", true);
        for (int k = 0; k < 2000; ++k)
            Add(("Pictures/p" + std::to_string(k) + ".jpg").c_str(), k % 2 == 0);
    };
    fs::remove_all(home);
    fs::create_directories(home + "/user/ann@example.org");
    EXPECT_EXIT(
        {
            fill();
            if (!SyncSaveXFileIndexDo(false)) std::exit(3);
            SyncFreeAll();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    fill();
    EXPECT_EQ(Read(home + "/user/ann@example.org/f_index.txt"), IndexLines());
    fs::remove_all(home);
}

TEST_F(IndexFile, ASaveDropsRecordsWhoseDeletionReachedTheServer) {
    Add("", true);
    Add("a/", true);
    Add("a/gone.txt", true);
    Add("a/pending.txt", true);
    Add("a/kept.txt", true);
    XFileSetDeleted("a/gone.txt", false, false);
    XFileSetDeleted("a/pending.txt", false, false);
    XFileSetSavedOnServer(XFileFindIndex("a/gone.txt", -1), true); // the server deleted it
    SyncSaveXFileIndexNow();
    const std::string bytes = Read(account_ + "/f_index.txt");
    EXPECT_EQ(bytes.find("gone"), std::string::npos);
    EXPECT_NE(bytes.find("name=\"a/pending.txt\" deleted=\"1\" \r\n"), std::string::npos) << bytes;
    ASSERT_EQ(XFiles.Count(), 4);
    EXPECT_EQ(XFileFindIndex("a/gone.txt", -1), -1);
    EXPECT_EQ(XFileFindIndex("a/kept.txt", -1), 3);
    EXPECT_EQ(XFileFindIndex("a/pending.txt", 2), 2);
    EXPECT_EQ(At("a/").files_in, 2);
    EXPECT_EQ(At("a/").synced_files_in, 2);
}

TEST_F(IndexFile, AFailedSaveLeavesTheIndexAndTheOldFileAsTheyWere) {
    Add("", true);
    Add("gone.txt", true);
    XFileSetDeleted("gone.txt", false, false);
    XFileSetSavedOnServer(1, true);
    // The index file's place is taken by a folder: the new file cannot be renamed there.
    fs::create_directories(account_ + "/f_index.txt/inside");
    SyncSaveXFileIndexNow();
    EXPECT_EQ(XFiles.Count(), 2);
    EXPECT_TRUE(fs::is_directory(account_ + "/f_index.txt/inside"));
    EXPECT_EQ(std::distance(fs::directory_iterator(account_), fs::directory_iterator()), 1);
    // Without an account nothing is written anywhere.
    Preferences->accounts.SetCount(0);
    SyncSaveXFileIndexNow();
    EXPECT_EQ(XFiles.Count(), 2);
    EXPECT_EQ(SyncXFileIndexName(), "");
}

TEST_F(IndexFile, LoadingSkipsCommentsAndAddsTheTopFolder) {
    Write(account_ + "/f_index.txt", "# a comment name=\"c.txt\"\n"
                                     "\n"
                                     "name=\"a/\" saved_on_server=\"1\"\r\n"
                                     "   \n"
                                     "name=\"a/b.txt\" size=\"3\"\n"
                                     "name=\"" +
                                         std::string(5000, 'z') + "\" u_comment=\"tail\"");
    SyncLoadXFileIndex();
    ASSERT_EQ(XFiles.Count(), 4);
    EXPECT_EQ(XFiles.Item(0).name, "a/");
    EXPECT_EQ(XFiles.Item(1).name, "a/b.txt");
    EXPECT_EQ(XFiles.Item(2).name.Length(), 5000);
    EXPECT_EQ(XFiles.Item(2).pairs.Get("u_comment"), "tail");
    const XFileIndex& top = XFiles.Item(3);
    EXPECT_EQ(top.name, "");
    EXPECT_TRUE(top.saved_on_server);
    EXPECT_TRUE(top.info_saved_on_server);
    EXPECT_EQ(top.files_below, 2);
    EXPECT_EQ(XFileFindIndex("c.txt", -1), -1);
    EXPECT_EQ(At("a/").files_in, 1);
}

TEST_F(IndexFile, NoFileAtAllGivesTheTopFolderAlone) {
    SyncLoadXFileIndex();
    ASSERT_EQ(XFiles.Count(), 1);
    EXPECT_EQ(XFiles.Item(0).name, "");
    Preferences->accounts.SetCount(0);
    SyncLoadXFileIndex();
    EXPECT_EQ(XFiles.Count(), 1);
    // Before the store exists there is no index file at all.
    Preferences = nullptr;
    EXPECT_EQ(SyncXFileIndexName(), "");
    EXPECT_EQ(SyncXFileIndexNameOld(), "");
    SyncLoadXFileIndex();
    EXPECT_EQ(XFiles.Count(), 1);
}

TEST_F(IndexFile, TheOlderFileIsReadWithTheDiskTimesAndNeverWritten) {
    const std::string old_path = account_ + "/file_index.txt";
    const std::string old_bytes = "# old index\r\n"
                                  "Pictures/:0:1:0:10:20:0:10:\r\n"
                                  "Pictures/a\\cb.jpg:6000000000:1:0:10:20:0:10:\r\n"
                                  "Pictures/gone.jpg:5:1:1:10:20:1:10:\r\n"
                                  "Pictures/future.jpg:5:0:0:10:20:0:10:\r\n";
    Write(old_path, old_bytes);
    const std::string shared = dir_ + "/shared";
    Write(shared + "/Pictures/a:b.jpg", "jpeg");
    Write(shared + "/Pictures/future.jpg", "jpeg");
    timelib_set_mtime((shared + "/Pictures/a:b.jpg").c_str(), 1500000000);
    const int32_t now = timelib_time(nullptr);
    timelib_set_mtime((shared + "/Pictures/future.jpg").c_str(), now + 100000);

    SyncLoadXFileIndex();
    ASSERT_EQ(XFiles.Count(), 5);
    const struct {
        const char* name;
        int64_t size;
        bool saved, load, deleted;
        int32_t mtime;
    } cases[] = {
        {"Pictures/", 0, true, false, false, static_cast<int32_t>(-1)},
        {"Pictures/a:b.jpg", 6'000'000'000LL, true, false, false, 1500000000},
        {"Pictures/gone.jpg", 5, true, true, true, 0},
        {"Pictures/future.jpg", 5, false, false, false, now + 100000},
    };
    for (const auto& c : cases) {
        const int p = XFileFindIndex(c.name, -1);
        ASSERT_GE(p, 0) << c.name;
        const XFileIndex& r = XFiles.Item(p);
        EXPECT_EQ(r.size, c.size) << c.name;
        EXPECT_EQ(r.saved_on_server, c.saved) << c.name;
        EXPECT_EQ(r.load_from_server, c.load) << c.name;
        EXPECT_EQ(r.deleted, c.deleted) << c.name;
        EXPECT_TRUE(r.info_saved_on_server) << c.name;
        EXPECT_EQ(r.server_time, 20) << c.name;
        if (c.mtime != -1) {
            EXPECT_EQ(r.local_write_time, c.mtime) << c.name;
        }
        EXPECT_LE(r.local_write_time_adjusted, timelib_time(nullptr)) << c.name;
        EXPECT_EQ(r.local_write_time_adjusted,
                  r.local_write_time > now + 10 ? r.local_write_time_adjusted : r.local_write_time)
            << c.name;
        for (const char* key : kXFileUKeys) {
            bool found = false;
            APair pair;
            APairs pairs(r.pairs);
            for (bool more = pairs.PairStart(pair); more; more = pairs.PairNext(pair))
                found = found || pair.name == key;
            EXPECT_TRUE(found) << c.name << " " << key;
        }
    }
    EXPECT_GE(At("Pictures/future.jpg").local_write_time_adjusted, now);
    EXPECT_LT(At("Pictures/future.jpg").local_write_time_adjusted, now + 100000);

    SyncSaveXFileIndexNow();
    EXPECT_EQ(Read(old_path), old_bytes);
    const std::string saved = Read(account_ + "/f_index.txt");
    EXPECT_NE(saved.find("name=\"Pictures/a:b.jpg\" size=\"6000000000\""), std::string::npos);
    // With both files present, the newer one is read.
    Write(account_ + "/f_index.txt", "name=\"only.txt\"\n");
    SyncLoadXFileIndex();
    EXPECT_EQ(XFiles.Count(), 2);
    EXPECT_EQ(XFiles.Item(0).name, "only.txt");
}

TEST_F(IndexFile, RequestsWithinASecondGiveOneWriteASecondAfterTheLast) {
    const std::string path = account_ + "/f_index.txt";
    Add("", true);
    for (int i = 0; i < 10; ++i) {
        SyncSaveXFileIndex();
        if (i % 2 && i < 9) CallMePoint1(); // requests over four tenths of a second
    }
    EXPECT_TRUE(XFileIndexSavePending);
    EXPECT_TRUE(SyncXFileIndexSavePending());
    EXPECT_EQ(CallMeCount(), 1);
    for (int tick = 1; tick < 10; ++tick) {
        CallMePoint1();
        EXPECT_FALSE(fs::exists(path)) << tick;
    }
    Add("late.txt"); // what the list holds when the save runs is written
    CallMePoint1();
    EXPECT_FALSE(XFileIndexSavePending);
    SyncXFileIndexWritesFinish();
    EXPECT_EQ(Read(path), "name=\"\" saved_on_server=\"1\" \r\nname=\"late.txt\" \r\n");
    EXPECT_EQ(CallMeCount(), 0);
    // A save at once cancels the waiting one.
    SyncSaveXFileIndex();
    SyncSaveXFileIndexNow();
    EXPECT_EQ(CallMeCount(), 0);
    EXPECT_FALSE(XFileIndexSavePending);
}

} // namespace
