// The preference store with real files: the table's defaults, which file wins, unknown and
// malformed lines, the value encodings, when a save writes, the typed default files against
// their fixtures, a full device, file versions, long lines, stamps under a set clock, the
// protected password, free-form actions from the global file, and the account records.
#include "prefs/store/preferences.h"

#include "platform/rtl/clock.h"
#include "platform/win/registry.h"
#include "shell/systemhotkeys.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, the same as an empty file, so tests that
// care about the difference ask fs::exists. Binary mode keeps CR LF, which the byte-for-byte
// comparisons rely on.
std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// Creates the parent folder first, as several tests delete the user folder between cases. The
// temporary stream closes at the end of its statement, so the bytes are on disk before the caller
// goes on.
void Write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// The lines of a file, without their CR LF ends.
std::vector<std::string> Lines(const fs::path& path) {
    std::vector<std::string> lines;
    std::istringstream in(Read(path));
    for (std::string line; std::getline(in, line);) {
        // getline has taken the LF, so only one CR can be left over from the line's end. Files
        // written by hand with a bare LF pass through unchanged.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The line of a key in a plain file, or empty.
std::string LineOf(const fs::path& path, const std::string& key) {
    for (const std::string& line : Lines(path)) {
        const size_t colon = line.find(':');
        // The blank is compared along with the key, so a search for font_name does not stop at
        // font_name2. The key must follow the first ':', which is where the stamp ends. In a line
        // without a ':', npos + 1 wraps to 0 and the comparison starts at the line's beginning.
        if (line.compare(colon + 1, key.size() + 1, key + " ") == 0) return line;
    }
    return "";
}

// Gives each test a folder of its own, named after the test, with one subfolder for the user's
// files and one for the program's defaults. TMPDIR must be set, because its value goes straight
// into a path.
class Store : public testing::Test {
  protected:
    void SetUp() override {
        root_ = fs::path(std::getenv("TMPDIR")) /
                testing::UnitTest::GetInstance()->current_test_info()->name();
        // TearDown leaves the files in place, so whatever an earlier run of the same test wrote
        // has to go first. Otherwise old preference files would be loaded as if the test had
        // written them.
        fs::remove_all(root_);
        fs::create_directories(root_ / "user");
        fs::create_directories(root_ / "program");
    }
    // A clock set by a test holds for the whole process, so it is put back here even when the test
    // did not touch it or stopped early.
    void TearDown() override { rtl_clock_real(); }
    // The user's folder comes first and the program's second; both strings end in a slash.
    PrefsFolders Folders() const {
        return {AnsiString((root_ / "user").string() + "/"),
                AnsiString((root_ / "program").string() + "/")};
    }
    fs::path Local() const { return root_ / "user" / "Quillmate_Local_Prefs.txt"; }
    fs::path Global() const { return root_ / "user" / "Quillmate_Global_Prefs.txt"; }
    // The older name, read in place of the local file when that one is missing or has a newer
    // version.
    fs::path Old() const { return root_ / "user" / "Prefs.txt"; }
    fs::path DefaultLocal() const { return root_ / "program" / "Default_Local_Preferences.txt"; }
    fs::path DefaultGlobal() const { return root_ / "program" / "Default_Global_Preferences.txt"; }
    fs::path root_;
};

// ---- the table ----

TEST_F(Store, TheTableHoldsEveryEntryOfEachKindWithItsFile) {
    TPreferences p(Folders());
    // Builds the table alone, without reading a file, so every stamp is still 0.
    p.PrefsCreate();
    struct Kind {
        const char* name;
        // A reference into the store, not a copy, which lets the address check below compare the
        // entries themselves.
        const AList<PrefEntry>& list;
        int count, local;
    };
    const Kind kinds[] = {{"check", p.check_entries, 62, 13},  {"radio", p.radio_entries, 1, 1},
                          {"int", p.int_entries, 27, 11},      {"combo", p.combo_entries, 3, 1},
                          {"text", p.text_entries, 28, 18},    {"memo", p.memo_entries, 1, 0},
                          {"list", p.list_entries, 8, 0},      {"window", p.win_info_entries, 9, 9},
                          {"hot key", p.hot_key_entries, 0, 0}};
    int total = 0;
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        EXPECT_EQ(kind.count, kind.list.Count());
        int local = 0;
        for (int i = 0; i < kind.list.Count(); ++i) {
            local += kind.list.Item(i).local;
            EXPECT_EQ(0, kind.list.Item(i).stamp);
            // Compares addresses: the search by key must come back to this very entry. If two
            // entries shared a key, even in different lists, one of them would fail here.
            EXPECT_EQ(&kind.list.Item(i), p.FindEntry(kind.list.Item(i).key));
        }
        EXPECT_EQ(kind.local, local);
        total += kind.count;
    }
    // Sums the expected counts of the rows above: 62 + 1 + 27 + 3 + 28 + 1 + 8 + 9 + 0 = 139. A
    // new entry changes its row and this number.
    EXPECT_EQ(139, total);
}

TEST_F(Store, AComputerWithoutFilesSeesEveryDefault) {
    TPreferences p(Folders());
    p.Load();
    struct Case {
        const char* key;
        std::string written; // the value as a file writes it
    };
    // Numbers stand bare, while a text ends in ':', so an empty text is written as ":". Each list
    // item ends in ':' too, which leaves nothing at all after the blank for an empty list.
    const Case cases[] = {
        {"calendar_mode", "2"},
        {"calendar_day_start_hour", "8"},
        {"calendar_day_end_hour", "18"},
        {"calendar_hour_parts", "2"},
        {"default_quillmate_port", "7110"},
        {"default_quillmate_port_secure", "7995"},
        {"default_quillmate_web_port", "7080"},
        {"sound_filename", "Gong_Cuckoo.wav:"},
        {"tray_icon_left_double_click", "View calendar:"},
        {"tray_icon_right_double_click", "View existing shared files:"},
        {"xfile_last_change_value", "-1"},
        {"last_custom_color", "65535"},
        {"upload_delete_from_server_after", "30"},
        {"hot_keys", "24643=View calendar:24662=New event:24646=View existing shared files:"
                     "24647=Share file(s):"},
        {"sync_status_close_when_done", "1"},
        {"hot_keys_enabled", "0"},
        {"xfile_prefs.load_from_server", "0"},
        {"calendar_event_window", "0:0:0:230:0:"},
        {"putfile_window", "0:0:0:0:2:"},
        {"calendar_day_window", "0:0:0:0:2:"},
        {"message_list_window", "0:0:0:0:2:"},
        {"preferences_window", "0:0:0:0:0:"},
        {"upload_email", ":"},
        {"upload_email_message", ":"},
        {"calendar_show_for_list", ""},
    };
    EXPECT_TRUE(p.xfile_prefs.saved_on_server); // the default
    // SaveDo writes even though nothing has changed since the load; Save would leave the folder
    // empty here.
    ASSERT_TRUE(p.SaveDo());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const PrefEntry* e = p.FindEntry(c.key);
        ASSERT_NE(nullptr, e);
        // The leading 0 is the stamp. Writing a default does not count as an edit, so any later
        // line with a stamp from 0 up can still replace it.
        EXPECT_EQ("0:" + std::string(c.key) + " " + c.written,
                  LineOf(e->local ? Local() : Global(), c.key));
    }
    // The first global file written here is new to the server: it waits for its upload.
    EXPECT_FALSE(p.xfile_prefs.saved_on_server);
    // The save itself changed this flag, so the stamp is cut off and only the value after the
    // blank is compared.
    EXPECT_EQ("0", LineOf(Local(), "xfile_prefs.saved_on_server")
                       .substr(LineOf(Local(), "xfile_prefs.saved_on_server").find(' ') + 1));
    EXPECT_EQ(4, p.hot_keys.Count());
    EXPECT_EQ(230, p.calendar_event_window.height);
    EXPECT_EQ(0, p.calendar_event_window.width);
    EXPECT_EQ(0, p.online_manual_status);
    EXPECT_FALSE(p.show_messaging_options);
}

TEST_F(Store, ASecondTableBuildAddsNothingAndResetsNothing) {
    TPreferences p(Folders());
    p.PrefsCreate();
    p.calendar_mode = 0;
    p.hot_keys.SetCount(0);
    // Load also needs the table, so a build may follow an earlier one. The entries must stay at
    // 62, not double to 124, and the values set above must not fall back to the defaults of 2 and
    // four hot keys.
    p.PrefsCreate();
    EXPECT_EQ(62, p.check_entries.Count());
    EXPECT_EQ(0, p.calendar_mode);
    EXPECT_EQ(0, p.hot_keys.Count());
}

// ---- which file wins ----

TEST_F(Store, TheNewestStampWinsAndAtEqualStampsTheFileReadLater) {
    // A line is taken when its stamp is at least the one already held, and the default files are
    // read before the user's, the local file before the global one. So 5 then 5 ends with the
    // global value, while a default stamped 7 outlasts a local line stamped 6.
    struct Case {
        const char* name;
        // The default files use the typed form: stamp, a number, a description that may be empty,
        // then the key and its value. The user's files go straight from the stamp to the key.
        const char *default_local, *default_global, *local, *global;
        int mode, stamp;
    };
    const Case cases[] = {
        {"equal stamps: the global file", "", "", "5:calendar_mode 1\n", "5:calendar_mode 3\n", 3,
         5},
        {"newer local", "", "", "9:calendar_mode 1\n", "5:calendar_mode 3\n", 1, 9},
        {"user files over defaults", "0:2::calendar_mode 0\n", "", "0:calendar_mode 1\n", "", 1, 0},
        {"newer default", "", "7:2::calendar_mode 0\n", "6:calendar_mode 1\n", "", 0, 7},
        {"a later line of one file", "", "", "", "4:calendar_mode 1\n4:calendar_mode 0\n", 0, 4},
        {"an older later line", "", "", "", "4:calendar_mode 1\n3:calendar_mode 0\n", 1, 4},
        {"no stamp reads as 1", "", "", "", "calendar_mode 3\n", 3, 1},
        {"stamp 0 over the default", "", "", "", "0:calendar_mode 0\n", 0, 0},
        {"a key the user files lack", "", "0:2::calendar_mode 3\n", "", "0:calendar_hour_parts 4\n",
         3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All four files are written for every case, the empty ones too, so no line of the case
        // before can be read again.
        Write(DefaultLocal(), c.default_local);
        Write(DefaultGlobal(), c.default_global);
        Write(Local(), c.local);
        Write(Global(), c.global);
        TPreferences p(Folders());
        p.Load();
        EXPECT_EQ(c.mode, p.calendar_mode);
        EXPECT_EQ(c.stamp, p.FindEntry("calendar_mode")->stamp);
    }
}

// calendar_mode belongs to the global file, yet a line for it in the local file still competes by
// stamp. Here 9 beats 5, and the save then writes the entry only to its own file, carrying the 9
// along.
TEST_F(Store, ANewerLocalLineOfAGlobalEntryMovesToTheGlobalFileWithItsStamp) {
    Write(Local(), "9:calendar_mode 1\n");
    Write(Global(), "5:calendar_mode 3\n");
    TPreferences p(Folders());
    p.Load();
    p.full_name = "Ann"; // some change, so that the save writes
    p.Save();
    EXPECT_EQ("9:calendar_mode 1", LineOf(Global(), "calendar_mode"));
    EXPECT_EQ("", LineOf(Local(), "calendar_mode"));
}

// upload_email is a local entry, so the global line loses despite its stamp of 50 against 3. It is
// held as an unknown line and written back, so a save here does not strip it from the file.
TEST_F(Store, AGlobalFileNeverSetsALocalEntryAndKeepsItsLine) {
    Write(Local(), "3:upload_email me@here.example:\n");
    Write(Global(), "50:upload_email other@there.example:\n50:calendar_mode 1\n");
    TPreferences p(Folders());
    p.Load();
    EXPECT_EQ("me@here.example", p.upload_email.str());
    EXPECT_EQ(1, p.calendar_mode);
    // Just the upload_email line counts as unknown; calendar_mode on the next line is a global
    // entry and was taken.
    ASSERT_EQ(1, p.unknown_global_lines.Count());
    p.full_name = "Ann";
    p.Save();
    const std::vector<std::string> lines = Lines(Global());
    EXPECT_EQ("50:upload_email other@there.example:", lines.back());
    EXPECT_EQ("3:upload_email me@here.example:", LineOf(Local(), "upload_email"));
}

// Each case tells its source by the hour: 6 comes from the older file, 7 or 5 from the local file,
// and 8 is the table's default. The stamps do not decide here: the version 2 file loses although
// its line has 9 against 4.
TEST_F(Store, AMissingOrNewerLocalFileFallsBackToTheOlderName) {
    struct Case {
        const char* name;
        const char* local; // null: no file
        const char* old;   // null: no file
        int hour;
    };
    const Case cases[] = {
        {"missing", nullptr, "4:calendar_day_start_hour 6\n", 6},
        {"version 2", "#version 2\n9:calendar_day_start_hour 7\n", "4:calendar_day_start_hour 6\n",
         6},
        {"both missing", nullptr, nullptr, 8},
        {"version 1 is read", "#version 1\n9:calendar_day_start_hour 7\n",
         "4:calendar_day_start_hour 6\n", 7},
        {"a comment is skipped", "# written by hand\n9:calendar_day_start_hour 5\n", nullptr, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the folder itself, so in the case with both files missing the load runs without
        // even a user folder.
        fs::remove_all(root_ / "user");
        if (c.local) Write(Local(), c.local);
        if (c.old) Write(Old(), c.old);
        TPreferences p(Folders());
        p.Load();
        EXPECT_EQ(c.hour, p.calendar_day_start_hour);
        // Neither the version header nor a comment on the first line may end up among the unknown
        // lines, or the next save would write it back into the middle of a file.
        EXPECT_EQ(0, p.unknown_local_lines.Count());
    }
}

TEST_F(Store, AFileOfANewerVersionIsMovedAsideBeforeAnythingIsWritten) {
    const std::string newer = "#version 3\n9:calendar_mode 1\n9:future_key a:\n";
    Write(Global(), newer);
    // Occupies the first name the moved file would get, which forces the numbered one, ending in
    // -2.
    Write(root_ / "user" / "Quillmate_Global_Prefs.txt.version3", "taken");
    TPreferences p(Folders());
    p.Load();
    EXPECT_EQ(2, p.calendar_mode);
    // The file is gone from its place right after the load. The later save therefore creates a
    // fresh global file and cannot overwrite the newer one's contents, including the future_key
    // line this store does not know.
    EXPECT_FALSE(fs::exists(Global()));
    EXPECT_EQ(newer, Read(root_ / "user" / "Quillmate_Global_Prefs.txt.version3-2"));
    p.full_name = "Ann";
    p.Save();
    EXPECT_EQ(newer, Read(root_ / "user" / "Quillmate_Global_Prefs.txt.version3-2"));
    EXPECT_EQ("taken", Read(root_ / "user" / "Quillmate_Global_Prefs.txt.version3"));
}

// ---- lines ----

TEST_F(Store, UnknownLinesAreKeptInOrderAfterTheEntriesAndMalformedOnesDropped) {
    // The two unknown keys are out of alphabetical order on purpose, to show that the file's order
    // is kept. The last line starts with '#' but is not the first line, so it is kept like any
    // unknown line instead of being skipped.
    Write(Local(), "#version 1\n"
                   "7:zz_local_future 1\n"
                   "7:font_name Sans:\n"
                   "upload_random\n"        // no blank after the key: dropped
                   "8:2:desc-without-end\n" // a typed line with two ':': dropped
                   "7:aa_local_future 2\r\n"
                   "#not a header here 1\n");
    Write(Global(), "5:2:A description.:new_global_kind 4\n"
                    "5:upload_random 1\n"
                    "5:calendar_mode\n" // no blank: dropped, the default stays
                    "6:old_global_key some:value:\n");
    TPreferences p(Folders());
    p.Load();
    EXPECT_EQ("Sans", p.font_name.str());
    // The value comes from the global line; the local line with the bare key was dropped and set
    // nothing.
    EXPECT_TRUE(p.upload_random);
    EXPECT_EQ(2, p.calendar_mode);
    p.full_name = "Ann";
    p.Save();
    std::vector<std::string> local = Lines(Local());
    ASSERT_GE(local.size(), 3u);
    // Unknown lines follow the known entries, so they are the last three of the file. They keep
    // their stamps and text, and the CR that ended one of them is not part of its text.
    EXPECT_EQ((std::vector<std::string>{"7:zz_local_future 1", "7:aa_local_future 2",
                                        "#not a header here 1"}),
              std::vector<std::string>(local.end() - 3, local.end()));
    std::vector<std::string> global = Lines(Global());
    EXPECT_EQ((std::vector<std::string>{"5:2:A description.:new_global_kind 4",
                                        "6:old_global_key some:value:"}),
              std::vector<std::string>(global.end() - 2, global.end()));
    for (const std::string& line : local)
        EXPECT_EQ(std::string::npos, line.find("desc-without"));
    for (const std::string& line : global)
        EXPECT_NE("5:calendar_mode", line);
    // The header that was read is not carried over as the first line of the file the save writes.
    EXPECT_NE("#version 1", local.front());
}

// One value of 20000 characters and one list of 7890, both on single lines, would show any fixed
// line buffer: the value would be cut short, or its rest would turn up as a line of its own.
TEST_F(Store, LinesOfAnyLengthAreReadWhole) {
    const std::string long_name(20000, 'n');
    std::string items;
    for (int i = 0; i < 400; ++i)
        items += "user" + std::to_string(i) + "@example.org:";
    Write(Global(), "4:full_name " + long_name + ":\n4:calendar_show_for_list " + items + "\n");
    TPreferences p(Folders());
    p.Load();
    EXPECT_EQ(long_name, p.full_name.str());
    EXPECT_EQ(400, p.calendar_show_for_list.Count());
    EXPECT_EQ(0, p.unknown_global_lines.Count());
    // The last item shows that the end of the long line arrived, which the count alone would not
    // prove if items had been split.
    EXPECT_EQ("user399@example.org", p.calendar_show_for_list.Item(399).str());
}

// ---- encodings ----

TEST_F(Store, ValueEncodingsRoundTrip) {
    // Line_value is what the first store reads and read_back what both stores write. Where the two
    // differ, the first save brings the value into its regular form and the second must leave it
    // alone.
    struct Case {
        const char* key;
        std::string line_value; // as the file holds it
        std::string read_back;  // what a second store writes for it
    };
    const Case cases[] = {
        {"full_name", "a\\cb:", "a\\cb:"},
        {"full_name", ":", ":"},
        {"full_name", "back\\\\slash and \\n line:", "back\\\\slash and \\n line:"},
        {"upload_email_message", "line one\\nline two:", "line one\\nline two:"},
        {"pref_page_index", "123456", "123456"},
        {"calendar_hour_parts", "-40", "-40"},
        {"calendar_mode", "7 apples", "7"},
        {"calendar_mode", "apples", "0"},
        {"calendar_mode", "99999999999", "2147483647"},
        {"upload_random", "1xyz", "1"},
        {"upload_random", "true", "0"},
        {"upload_random", "", "0"},
        {"calendar_show_for_list", "a:b\\cc:", "a:b\\cc:"},
        {"calendar_show_for_list", "", ""},
        {"calendar_show_for_list", "a::b:", "a:b:"},
        {"calendar_show_for_list", "a:tail", "a:"},
        {"putfile_window", "10:20:800:600:2:", "10:20:800:600:2:"},
        {"putfile_window", "-5:-7:300:", "-5:-7:300:0:0:"},
        {"pop_virus_scanner_present", "2", "2"},
        {"pop_connection_type", "1", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.line_value);
        fs::remove_all(root_ / "user");
        TPreferences first(Folders());
        // The table has to exist before FindEntry can tell which file the key belongs to. The Load
        // below builds it again without harm.
        first.PrefsCreate();
        const bool local = first.FindEntry(c.key)->local;
        Write(local ? Local() : Global(), "12:" + std::string(c.key) + " " + c.line_value + "\n");
        first.Load();
        // Changed and changed back: a real save that writes the value as it was read.
        first.calendar_splitter_position = 77;
        first.Save();
        // The stamp of 12 comes back unchanged as well, since rewriting a value in its regular
        // form is no edit.
        EXPECT_EQ("12:" + std::string(c.key) + " " + c.read_back,
                  LineOf(local ? Local() : Global(), c.key));
        TPreferences second(Folders());
        second.Load();
        // A different number from the 77 just saved; the same one would be no change, and the
        // second store would write nothing.
        second.calendar_splitter_position = 78;
        second.Save();
        EXPECT_EQ("12:" + std::string(c.key) + " " + c.read_back,
                  LineOf(local ? Local() : Global(), c.key));
    }
}

// The encoding test compares only file text, so a store that never decoded \c would pass it. This
// one looks at the value in memory.
TEST_F(Store, TheReadTextKeepsItsColon) {
    Write(Global(), "3:full_name a\\cb:\n");
    TPreferences p(Folders());
    p.Load();
    EXPECT_EQ("a:b", p.full_name.str());
}

// ---- when a save writes ----

TEST_F(Store, SaveWithoutAChangeWritesNothing) {
    TPreferences p(Folders());
    p.Load();
    // Save compares the current values with those last loaded or saved and returns without
    // touching the disk when they agree.
    p.Save();
    EXPECT_FALSE(fs::exists(Local()));
    EXPECT_FALSE(fs::exists(Global()));
    // Changed and changed back before the save.
    p.calendar_mode = 1;
    // 2 is the default, so the value ends where it began. An assignment alone marks nothing as
    // changed.
    p.calendar_mode = 2;
    p.hot_keys.Add("1=x");
    // The four default hot keys have the indexes 0 to 3, so this removes the item just added and
    // restores the list.
    p.hot_keys.Delete(4);
    p.Save();
    EXPECT_FALSE(fs::exists(Global()));
    EXPECT_EQ(0, p.FindEntry("calendar_mode")->stamp);
    // A real change writes both files, and a second Save nothing more.
    p.calendar_mode = 1;
    p.Save();
    ASSERT_TRUE(fs::exists(Global()));
    // Both files are deleted so that a needless second write would show by bringing them back.
    fs::remove(Global());
    fs::remove(Local());
    p.Save();
    EXPECT_FALSE(fs::exists(Global()));
}

// The new stamp is the larger of the present second and the old stamp plus one. With now at
// 1800000000, an old 1700000000 gives 1800000000, an equal stamp gives 1800000001, and 1900000000
// gives 1900000001. Without the plus one, an edit could tie with or lose to the line it replaces.
TEST_F(Store, LocalEditsGetTheLaterOfNowAndTheOldStampPlusOne) {
    // The clock takes microseconds and the stamps count seconds. The product needs the 64-bit
    // type, as it is far beyond 32 bits.
    rtl_clock_set(int64_t(1'800'000'000) * 1'000'000);
    struct Case {
        const char* name;
        int32_t stamp; // of the line read
        int32_t expected;
    };
    const Case cases[] = {
        {"an old line", 1'700'000'000, 1'800'000'000},
        {"a line of this second", 1'800'000'000, 1'800'000'001},
        {"a line from the future", 1'900'000'000, 1'900'000'001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root_ / "user");
        // Two entries with the same stamp, of which only the first is edited, so the new stamp can
        // be told from the one that must stay.
        Write(Global(), std::to_string(c.stamp) + ":calendar_mode 1\n" + std::to_string(c.stamp) +
                            ":calendar_hour_parts 4\n");
        TPreferences p(Folders());
        p.Load();
        p.calendar_mode = 3;
        p.Save();
        EXPECT_EQ(std::to_string(c.expected) + ":calendar_mode 3",
                  LineOf(Global(), "calendar_mode"));
        // The value read and not changed keeps its line's stamp.
        EXPECT_EQ(std::to_string(c.stamp) + ":calendar_hour_parts 4",
                  LineOf(Global(), "calendar_hour_parts"));
        // Read again, the edit is what the files hold.
        TPreferences again(Folders());
        again.Load();
        EXPECT_EQ(3, again.calendar_mode);
    }
}

// The load has to manage without the folder too, since it is removed before the store exists.
TEST_F(Store, ASaveCreatesTheMissingUserFolder) {
    fs::remove_all(root_ / "user");
    TPreferences p(Folders());
    p.Load();
    p.full_name = "Ann";
    p.Save();
    EXPECT_NE("", LineOf(Global(), "full_name"));
    // full_name belongs to the global file, but one real change writes both files.
    EXPECT_TRUE(fs::exists(Local()));
}

// ---- the default files ----

TEST_F(Store, TheTypedDefaultFilesAreWrittenByteForByte) {
    TPreferences p(Folders());
    // Called on a fresh store, with neither PrefsCreate nor Load before it.
    ASSERT_TRUE(p.CreateDefaultFiles());
    // QM_SOURCE_DIR comes from the build. A change to an entry's default, description or place in
    // the table has to be made in these fixtures too.
    const std::string fixtures = std::string(QM_SOURCE_DIR) + "/prefs/store/testdata/";
    EXPECT_EQ(Read(fixtures + "Default_Local_Preferences.txt"), Read(DefaultLocal()));
    EXPECT_EQ(Read(fixtures + "Default_Global_Preferences.txt"), Read(DefaultGlobal()));
    // Read back beneath empty user files, they give every default again.
    TPreferences q(Folders());
    q.Load();
    EXPECT_EQ(0, q.unknown_local_lines.Count());
    EXPECT_EQ(0, q.unknown_global_lines.Count());
    // Values read from the default files must equal the table's own, or the first Save on a new
    // computer would write files without an edit.
    EXPECT_FALSE(q.OldValuesChanged());
    EXPECT_EQ(230, q.calendar_event_window.height);
    EXPECT_EQ(4, q.hot_keys.Count());
    EXPECT_EQ("Gong_Cuckoo.wav", q.sound_filename.str());
}

// ---- a full device ----

class FullDevice : public Store {
  protected:
    void SetUp() override {
        // The base class first clears and creates root_, which has to exist before the mount point
        // can be made inside it.
        Store::SetUp();
        mount_ = root_ / "small";
        fs::create_directories(mount_);
        // Mounting usually needs root. A failure is only noted here, and the test skips itself.
        mounted_ = std::system(("mount -t tmpfs -o size=256k,mode=0700 quillmate-test \"" +
                                mount_.string() + "\" 2>/dev/null")
                                   .c_str()) == 0;
    }
    void TearDown() override {
        // Has to come off before the next run, whose SetUp deletes the whole tree and could not
        // remove a mounted folder.
        if (mounted_) std::system(("umount \"" + mount_.string() + "\"").c_str());
        Store::TearDown();
    }
    fs::path mount_;
    bool mounted_ = false;
};

TEST_F(FullDevice, AFailedSaveKeepsTheOldFileAndItsStamps) {
    if (!mounted_) GTEST_SKIP() << "no small file system could be mounted (needs root): skipped";
    // Only the user's folder lies on the small device; the program's folder stays on the normal
    // one.
    const PrefsFolders folders{AnsiString(mount_.string() + "/"),
                               AnsiString((root_ / "program").string() + "/")};
    TPreferences p(folders);
    p.Load();
    p.full_name = "Ann";
    ASSERT_TRUE(p.SaveDo());
    const std::string global = Read(mount_ / "Quillmate_Global_Prefs.txt");
    const std::string local = Read(mount_ / "Quillmate_Local_Prefs.txt");
    const int32_t stamp = p.FindEntry("full_name")->stamp;
    // Fill the device.
    {
        std::ofstream filler(mount_ / "filler", std::ios::binary);
        const std::string block(4096, 'x');
        // Writes blocks until one fails. The enclosing scope then closes the file, so the device
        // is full before the save below starts.
        while (filler.write(block.data(), block.size())) {
        }
    }
    // A hundred seconds past the old stamp, so a stamp advanced by the failed save could not be
    // mistaken for the old one.
    rtl_clock_set((int64_t(stamp) + 100) * 1'000'000);
    // 300000 characters exceed the 262144 bytes of the whole device, so this value could not fit
    // even without the filler.
    p.full_name = std::string(300000, 'B').c_str();
    p.calendar_splitter_position = 12;
    EXPECT_FALSE(p.SaveDo());
    // Both files must still hold their complete earlier bytes, not a shortened or half-written
    // version.
    EXPECT_EQ(global, Read(mount_ / "Quillmate_Global_Prefs.txt"));
    EXPECT_EQ(local, Read(mount_ / "Quillmate_Local_Prefs.txt"));
    // The edit's stamp may only count once it is on disk; the entry goes back to, or stays at, the
    // one the file shows.
    EXPECT_EQ(stamp, p.FindEntry("full_name")->stamp);
    // Still changed: once there is room the next save writes it.
    EXPECT_TRUE(p.OldValuesChanged());
    fs::remove(mount_ / "filler");
    // A short name again, as the long one would still not fit after the filler is gone.
    p.full_name = "Bea";
    p.Save();
    // The clock still stands at stamp + 100, which is later than stamp + 1, so that is the stamp
    // the edit gets.
    EXPECT_EQ(std::to_string(stamp + 100) + ":full_name Bea:",
              LineOf(mount_ / "Quillmate_Global_Prefs.txt", "full_name"));
    EXPECT_FALSE(p.OldValuesChanged());
}

// ---- the password ----

TEST_F(Store, ThePasswordLineHoldsNoClearText) {
    // Holds a ':' and a backslash, the characters a plain text line has to escape, so the round
    // trip covers them as well.
    const std::string secret = "s3cret:pass\\word";
    TPreferences p(Folders());
    p.Load();
    p.upload_smtp_auth_pass = secret.c_str();
    p.Save();
    const std::string line = LineOf(Local(), "upload_smtp_auth_pass");
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(std::string::npos, Read(Local()).find("s3cret"));
    EXPECT_EQ(std::string::npos, Read(Global()).find("s3cret"));
    // The blank is the one after the key, so the value itself begins with the mark of a protected
    // text.
    EXPECT_NE(std::string::npos, line.find(" qmdp1$")) << line;
    TPreferences q(Folders());
    q.Load();
    EXPECT_EQ(secret, q.upload_smtp_auth_pass.str());
    // The load also rebuilds the account from the preferences, and it gets the opened password.
    EXPECT_EQ(secret, q.accounts.Item(0).password.str());
    // An unrelated save keeps the same protected text.
    q.full_name = "Ann";
    q.Save();
    EXPECT_EQ(line, LineOf(Local(), "upload_smtp_auth_pass"));
}

// There is only the older file, so the load falls back to it. The local file then appears without
// any call to Save, because the load itself rewrites a password it found in plain form.
TEST_F(Store, APlainPasswordOfAnOlderFileIsReadAndRewrittenProtectedAtOnce) {
    Write(Old(), "5:upload_smtp_auth_pass plainpass:\n5:upload_email me@example.org:\n");
    TPreferences p(Folders());
    p.Load();
    EXPECT_EQ("plainpass", p.upload_smtp_auth_pass.str());
    ASSERT_TRUE(fs::exists(Local()));
    EXPECT_EQ(std::string::npos, Read(Local()).find("plainpass"));
    // The rewrite carries the other values over too, with their stamps, as the new file is the one
    // read from now on.
    EXPECT_EQ("5:upload_email me@example.org:", LineOf(Local(), "upload_email"));
    TPreferences q(Folders());
    q.Load();
    EXPECT_EQ("plainpass", q.upload_smtp_auth_pass.str());
}

TEST_F(Store, APasswordThatCannotBeOpenedReadsEmptyAndItsTextIsKept) {
    TPreferences p(Folders());
    p.Load();
    p.upload_smtp_auth_pass = "pw";
    p.Save();
    std::string line = LineOf(Local(), "upload_smtp_auth_pass");
    // Damage one character of the sealed part.
    const size_t pos = line.size() - 6;
    // Picks a letter that surely differs from the one there; writing 'A' over an 'A' would damage
    // nothing.
    line[pos] = line[pos] == 'A' ? 'B' : 'A';
    Write(Local(), line + "\n");
    TPreferences q(Folders());
    q.Load();
    EXPECT_EQ("", q.upload_smtp_auth_pass.str());
    q.full_name = "Ann";
    q.Save();
    // The text that could not be opened is written back exactly as read, although the value in
    // memory is empty. Saving the empty value instead would lose the password for good, even if
    // its key became usable again.
    EXPECT_EQ(line, LineOf(Local(), "upload_smtp_auth_pass"));
    // A password entered again replaces it.
    q.upload_smtp_auth_pass = "new";
    q.Save();
    TPreferences r(Folders());
    r.Load();
    EXPECT_EQ("new", r.upload_smtp_auth_pass.str());
}

// A password that cannot be protected is left out of the save: its old line stays, the other
// changes are written, and it remains pending for a later save.
TEST_F(Store, APasswordThatCannotBeProtectedIsNotWrittenAndTheOldTextStays) {
    TPreferences p(Folders());
    p.Load();
    p.upload_smtp_auth_pass = "first";
    p.Save();
    const std::string line = LineOf(Local(), "upload_smtp_auth_pass");
    // The rest of the test works through the key file, so it makes sense only when the protected
    // text names that kind of key.
    ASSERT_NE(std::string::npos, line.find(" qmdp1$kf$")) << "the key file holds the key here";
    // A key file that others may read is refused: protecting fails.
    const fs::path keys =
        fs::path(qm::win::RegistryFilePath()).parent_path() / "dataprotection.key";
    ASSERT_TRUE(fs::exists(keys));
    const fs::perms before = fs::status(keys).permissions();
    fs::permissions(keys, before | fs::perms::group_read | fs::perms::others_read);
    p.upload_smtp_auth_pass = "second-secret";
    p.full_name = "Ann";
    p.Save();
    // Restored before the checks, so that a failing one leaves the key file as it was found.
    fs::permissions(keys, before);
    EXPECT_EQ(std::string::npos, Read(Local()).find("second-secret"));
    EXPECT_EQ(line, LineOf(Local(), "upload_smtp_auth_pass"));
    EXPECT_NE("", LineOf(Global(), "full_name"));
    // Once the key can be used again, the next save protects the new password.
    p.Save();
    TPreferences q(Folders());
    q.Load();
    EXPECT_EQ("second-secret", q.upload_smtp_auth_pass.str());
}

// ---- free-form actions ----

TEST_F(Store, FreeFormActionsFromTheGlobalFileAreNotTaken) {
    // In the file the ':' of an action is written \c, so the second item reads "Run
    // program:/bin/evil". Actions that carry a text of their own, such as a program or a phrase to
    // paste, are not taken when only the global file has them.
    Write(Global(), "5:hot_keys 24643=View calendar:24650=Run program\\c/bin/evil:"
                    "24651=Paste text\\chello:\n"
                    "5:tray_icon_left_double_click Run program\\c/bin/evil:\n"
                    "5:tray_icon_right_double_click New event:\n");
    TPreferences p(Folders());
    p.Load();
    ASSERT_EQ(1, p.hot_keys.Count());
    EXPECT_EQ("24643=View calendar", p.hot_keys.Item(0).str());
    // The refused line leaves the default in place, while the plain action of the other button is
    // taken from the same file.
    EXPECT_EQ("View calendar", p.tray_icon_left_double_click.str());
    EXPECT_EQ("New event", p.tray_icon_right_double_click.str());
}

TEST_F(Store, FreeFormActionsEnteredHereAreHonouredAfterARestart) {
    {
        TPreferences p(Folders());
        p.Load();
        p.hot_keys.Add("24650=Run program:/usr/bin/xterm");
        p.tray_icon_left_double_click = "Paste text:hello";
        p.Save();
    }
    TPreferences q(Folders());
    q.Load();
    // The four defaults and the added one, which now sits at index 4. The local file vouches for
    // it, so it survives the reading of the global file.
    ASSERT_EQ(5, q.hot_keys.Count());
    EXPECT_EQ("24650=Run program:/usr/bin/xterm", q.hot_keys.Item(4).str());
    EXPECT_EQ("Paste text:hello", q.tray_icon_left_double_click.str());
    // Another computer's later change of the list keeps the item held here, and a new
    // free-form item it brings is not taken.
    std::string global = LineOf(Global(), "hot_keys");
    // The stamp still fits 32 bits and is meant to lie after the one the save just gave, so this
    // line wins as a whole. Its list replaces the five items, leaving View calendar and the
    // program already held here; the one with /bin/sh is new and is dropped.
    const std::string later = "2100000000:hot_keys 24643=View calendar:"
                              "24650=Run program\\c/usr/bin/xterm:24652=Run program\\c/bin/sh:";
    // Replaces the line inside the raw bytes, so the other lines and the line ends stay as the
    // store wrote them.
    std::string all = Read(Global());
    all.replace(all.find(global), global.size(), later);
    Write(Global(), all);
    TPreferences r(Folders());
    r.Load();
    ASSERT_EQ(2, r.hot_keys.Count());
    EXPECT_EQ("24650=Run program:/usr/bin/xterm", r.hot_keys.Item(1).str());
}

// The same program action stands in both files. The global line supplies the list, and the local
// one shows that the action was entered on this computer.
TEST_F(Store, TheHotKeysGoToTheShellWhenTheStoreIsTheProgramsOwn) {
    Write(Global(), "5:hot_keys 24643=View calendar:16449=Run program\\c/bin/true:\n");
    Write(Local(), "5:hot_keys 16449=Run program\\c/bin/true:\n");
    TPreferences p(Folders());
    // Set before the load, since only the store this pointer names hands its hot keys to the
    // shell. It has to be cleared again before p goes out of scope.
    Preferences = &p;
    p.Load();
    Preferences = nullptr;
    const AList<QMHotKey>& keys = QuillmateHotKeys();
    ASSERT_EQ(2, keys.Count());
    // The number before the '=' becomes the shortcut, and the rest, decoded, the action.
    EXPECT_EQ(24643, keys.Item(0).shortcut);
    EXPECT_EQ("Run program:/bin/true", keys.Item(1).action.str());
    EXPECT_TRUE(keys.Item(1).entered_here);
    // The shell's list outlives this test, so it is emptied for the next one.
    QuillmateHotKeysClear();
}

// ---- the notice ----

TEST_F(Store, ListenersHearEveryLoadAndRealSave) {
    // Static, so that the listener can reach it without a capture and stay convertible to a plain
    // function pointer. It is cleared for the case that the test runs more than once in a process.
    static std::vector<bool> heard;
    heard.clear();
    auto listener =
        ListenerList<bool>::Listener([](void*, bool loaded) { heard.push_back(loaded); }, nullptr);
    PrefsChangedOrLoaded().Add(listener);
    TPreferences p(Folders());
    Preferences = &p;
    p.Load();
    // Changes nothing and must not be heard; of the two saves only the next one adds an entry, a
    // false after the load's true.
    p.Save();
    p.calendar_mode = 0;
    p.Save();
    Preferences = nullptr;
    PrefsChangedOrLoaded().Remove(listener);
    EXPECT_EQ((std::vector<bool>{true, false}), heard);
}

// ---- accounts ----

TEST_F(Store, TheAccountFolderNeverLeavesTheDataFolder) {
    struct Case {
        const char* name;
        const char* folder;
    };
    const Case cases[] = {
        {"me@example.org", "me@example.org"},
        {"first.last@mail.example.org", "first.last@mail.example.org"},
        {"../../etc", "%2E%2E%2F%2E%2E%2Fetc"},
        {"..", "%2E%2E"},
        {"a\\..\\b", "a%5C%2E%2E%5Cb"},
        {"/abs/path", "%2Fabs%2Fpath"},
        {"100%@x", "100%25@x"},
        {"a...b", "a%2E%2E%2Eb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.folder, AccountFolderName(c.name).str());
    }
}

TEST_F(Store, TheAccountIsRebuiltFromThePreferences) {
    Write(Local(), "5:upload_email ann@example.org:\n5:upload_pop_server pop.example.org\\c7110:\n"
                   "5:upload_smtp_auth_user ann:\n");
    TPreferences p(Folders());
    Preferences = &p;
    p.Load();
    ASSERT_EQ(1, p.accounts.Count());
    EXPECT_EQ("ann@example.org", p.accounts.Item(0).name.str());
    EXPECT_EQ("pop.example.org:7110", p.accounts.Item(0).pop_server.str());
    EXPECT_EQ("ann", p.accounts.Item(0).user.str());
    EXPECT_EQ("", p.accounts.Item(0).smtp_server.str());
    // Called again by hand after the load has done it; the list is rebuilt, not extended.
    p.AccountsInit();
    p.AccountsInit();
    EXPECT_EQ(1, p.accounts.Count());
    // The path depends on the global Preferences pointer, which names the folder and the account.
    // The account's own folder exists by the time the path is back, so a caller can open the file
    // at once.
    const std::string path = FileUserAccount("calendar.txt").str();
    EXPECT_EQ((root_ / "user" / "ann@example.org" / "calendar.txt").string(), path);
    EXPECT_TRUE(fs::is_directory(root_ / "user" / "ann@example.org"));
    Preferences = nullptr;
}

// A base address that is set is returned as it stands. Otherwise the host comes from the mail
// server without its port and gets the web port: pop.example.org:7110 with 7080 gives
// pop.example.org:7080, followed by /users/, the address and a slash.
TEST_F(Store, TheBaseAddressOfTheUsersPages) {
    struct Case {
        const char *base, *pop, *email;
        int port;
        const char* expected;
    };
    const Case cases[] = {
        {"", "pop.example.org:7110", "ann@example.org", 7080,
         "http://pop.example.org:7080/users/ann@example.org/"},
        {"", "pop.example.org", "ann@example.org", 8080,
         "http://pop.example.org:8080/users/ann@example.org/"},
        {"", ":7110", "a@b", 7080, "http://:7110:7080/users/a@b/"},
        {"https://files.example.org/x", "pop.example.org", "a@b", 7080,
         "https://files.example.org/x"},
    };
    for (const Case& c : cases) {
        TPreferences p(Folders());
        // Sets the defaults first, so that the case's values are assigned over them and not the
        // other way round.
        p.PrefsCreate();
        p.upload_base_url = c.base;
        p.upload_pop_server = c.pop;
        p.upload_email = c.email;
        p.default_quillmate_web_port = c.port;
        EXPECT_EQ(c.expected, p.GetBaseURL().str());
    }
}

// A set user_dom goes before the mail address. The domain is everything after the first '@', so
// ann@a@b gives a@b, and a name without one gives an empty domain.
TEST_F(Store, TheUsersDomain) {
    struct Case {
        const char *user_dom, *email, *dom, *domain;
    };
    const Case cases[] = {
        {"", "ann@example.org", "ann@example.org", "example.org"},
        {"", "ann@a@b", "ann@a@b", "a@b"},
        {"", "ann", "ann", ""},
        {"bob@server.example", "ann@example.org", "bob@server.example", "server.example"},
    };
    for (const Case& c : cases) {
        TPreferences p(Folders());
        p.user_dom = c.user_dom;
        p.upload_email = c.email;
        EXPECT_EQ(c.dom, p.GetUserDom().str());
        EXPECT_EQ(c.domain, p.GetJustDomain().str());
    }
}

} // namespace
