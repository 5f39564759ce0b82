// Tests of the horolink library through its exported functions: conversions under several
// zones, file times on real files, and listings of real folders.
#include "horolink/horolink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The zone is a setting of the whole process and outlasts the test, so a test whose result depends
// on the zone sets its own first.
void use_zone(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
}

// Takes the calendar year and a month from 1 to 12 and converts them to the record's counting.
// Values out of range are passed on as they are, which the carrying test needs; weekday and day of
// the year start at 0.
hl_tm fields(int year, int mon, int mday, int hour, int min, int sec, int isdst) {
    hl_tm r{};
    r.tm_year = year - 1900;
    r.tm_mon = mon - 1;
    r.tm_mday = mday;
    r.tm_hour = hour;
    r.tm_min = min;
    r.tm_sec = sec;
    r.tm_isdst = isdst;
    return r;
}

// Gives each test a temporary folder named after the test, so that the entries of one test don't
// show up in the listings of another.
class Folder : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("horolink_" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ignored;
        // The owner's rights are added back before the removal in case a test took them away. The
        // error_code forms keep a failed cleanup from throwing.
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(dir, ignored);
    }
    std::string make(const std::string& name, const std::string& text = "x") {
        // The stream is a temporary, so the file is written and closed before the path is
        // returned. The default text makes a file of one byte.
        std::ofstream(dir / name) << text;
        return (dir / name).string();
    }
    fs::path dir;
};

TEST(HorolinkExports, AllElevenAreFoundByTheirPlainNames) {
    // The library is built beside this test program.
    const fs::path library = fs::read_symlink("/proc/self/exe").parent_path() / "libhorolink.so";
    // RTLD_NOW resolves the library's undefined functions at once, so a missing one fails here and
    // not at a later call.
    void* lib = dlopen(library.c_str(), RTLD_NOW);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char* name :
         {"hl_localtime", "hl_gmtime", "hl_mktime", "hl_time", "hl_mtime", "hl_set_mtime",
          "hl_findfirst", "hl_findnext", "hl_findclose", "hl_findfirst_whole", "hl_findnext_whole"})
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    dlclose(lib);
}

TEST(HorolinkConversions, GmtimeOfZeroIsThursdayTheFirstOf1970) {
    int32_t t = 0;
    hl_tm* r = hl_gmtime(&t);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->tm_year, 70);
    EXPECT_EQ(r->tm_mon, 0);
    EXPECT_EQ(r->tm_mday, 1);
    // Fields in their normal ranges are not negative, so a sum of 0 means that hour, minute and
    // second are each 0.
    EXPECT_EQ(r->tm_hour + r->tm_min + r->tm_sec, 0);
    EXPECT_EQ(r->tm_wday, 4);
    EXPECT_EQ(r->tm_yday, 0);
    EXPECT_EQ(r->tm_isdst, 0);
}

// The system's own calls can convert -1, to the last second of 1969. The null comes from the
// library's check before the conversion.
TEST(HorolinkConversions, NegativeAndNullTimesGiveNull) {
    use_zone("UTC");
    int32_t before = -1;
    EXPECT_EQ(hl_localtime(&before), nullptr);
    EXPECT_EQ(hl_gmtime(&before), nullptr);
    EXPECT_EQ(hl_localtime(nullptr), nullptr);
    EXPECT_EQ(hl_gmtime(nullptr), nullptr);
}

// One time value and the local hour, day of the month and daylight flag expected for it in a zone.
struct ZoneCase {
    const char* zone;
    int32_t t;
    int hour, mday, isdst;
};

TEST(HorolinkConversions, LocaltimeFollowsTheZoneAndItsDaylightSavingTime) {
    // 2024-07-01 12:00:00 UTC and 2024-01-15 23:00:00 UTC.
    const ZoneCase cases[] = {
        {"UTC", 1719835200, 12, 1, 0},
        {"Europe/Berlin", 1719835200, 14, 1, 1},
        {"America/New_York", 1719835200, 8, 1, 1},
        {"Asia/Kolkata", 1719835200, 17, 1, 0},
        {"Europe/Berlin", 1705359600, 0, 16, 0},
        {"America/New_York", 1705359600, 18, 15, 0},
        {"Asia/Kolkata", 1705359600, 4, 16, 0},
    };
    // The July noon falls in daylight saving time, which moves Berlin to UTC+2 (14:00) and New
    // York to UTC-4 (08:00). In January 23:00 UTC is already the 16th in Berlin (00:00) and
    // Kolkata (04:30), but still 18:00 on the 15th in New York.
    for (const ZoneCase& c : cases) {
        use_zone(c.zone);
        hl_tm* r = hl_localtime(&c.t);
        ASSERT_NE(r, nullptr) << c.zone;
        EXPECT_EQ(r->tm_hour, c.hour) << c.zone << " " << c.t;
        EXPECT_EQ(r->tm_mday, c.mday) << c.zone << " " << c.t;
        EXPECT_EQ(r->tm_isdst, c.isdst) << c.zone << " " << c.t;
    }
    use_zone("Asia/Kolkata");
    int32_t t = 1705359600;
    // Kolkata is 5 hours 30 minutes ahead, so this catches a conversion that handles whole hours
    // only.
    EXPECT_EQ(hl_localtime(&t)->tm_min, 30);
}

TEST(HorolinkConversions, MktimeCarriesOutOfRangeFields) {
    use_zone("UTC");
    // January 32 becomes February 1, a Thursday, with 31 days of the year before it.
    hl_tm r = fields(2024, 1, 32, 0, 0, 0, 0);
    EXPECT_EQ(hl_mktime(&r), 1706745600);
    EXPECT_EQ(r.tm_mon, 1);
    EXPECT_EQ(r.tm_mday, 1);
    EXPECT_EQ(r.tm_wday, 4);
    EXPECT_EQ(r.tm_yday, 31);

    // Minute 61 after 23:00 on December 31 carries through hour, day, month and year to 00:01 on
    // January 1, 2025.
    hl_tm m = fields(2024, 12, 31, 23, 61, 0, 0);
    EXPECT_EQ(hl_mktime(&m), 1735689660);
    EXPECT_EQ(m.tm_year, 125);
    EXPECT_EQ(m.tm_hour, 0);
    EXPECT_EQ(m.tm_min, 1);
}

// The same clock reading gives two time values 3,600 seconds apart, depending only on the flag.
TEST(HorolinkConversions, MktimeReadsTheDaylightFlag) {
    use_zone("Europe/Berlin");
    hl_tm summer = fields(2024, 7, 1, 12, 0, 0, -1);
    EXPECT_EQ(hl_mktime(&summer), 1719828000); // 10:00 UTC, summer time worked out
    EXPECT_EQ(summer.tm_isdst, 1);
    hl_tm standard = fields(2024, 7, 1, 12, 0, 0, 0);
    EXPECT_EQ(hl_mktime(&standard), 1719831600); // read as standard time: 11:00 UTC
}

TEST(HorolinkConversions, MktimeRefusesWhatThirtyTwoBitsCannotHold) {
    use_zone("America/New_York");
    // Midnight in New York is 05:00 UTC, still 19 hours before 1970 began, so the time value is
    // negative and is refused.
    hl_tm early = fields(1969, 12, 31, 0, 0, 0, 0);
    hl_tm kept = early;
    EXPECT_EQ(hl_mktime(&early), -1);
    // hl_mktime works on a copy and writes back only on success. The record is nine 32-bit fields
    // without padding, so comparing the bytes is exact.
    EXPECT_EQ(memcmp(&early, &kept, sizeof kept), 0);
    // 2040 lies beyond January 2038, where a signed 32-bit count of seconds ends.
    hl_tm late = fields(2040, 1, 1, 0, 0, 0, 0);
    EXPECT_EQ(hl_mktime(&late), -1);
    EXPECT_EQ(hl_mktime(nullptr), -1);
}

TEST(HorolinkConversions, TheRecordBelongsToEachThread) {
    int32_t t = 0;
    hl_tm* mine = hl_gmtime(&t);
    hl_tm* theirs = nullptr;
    // Only the address is kept. The other thread's record is gone once the thread has ended, so
    // `theirs` must not be read through.
    std::thread([&] { theirs = hl_gmtime(&t); }).join();
    EXPECT_NE(mine, theirs);
    // hl_localtime and hl_gmtime fill the same record within a thread, so a result that is still
    // needed must be copied before the next call.
    EXPECT_EQ(hl_localtime(&t), mine);
}

TEST(HorolinkClock, TimeStoresOnlyWhenAskedTo) {
    int32_t before = static_cast<int32_t>(time(nullptr));
    int32_t now = hl_time(nullptr);
    // The clock may move on between two calls, so the order is checked, not equality.
    EXPECT_GE(now, before);
    int32_t stored = 0;
    int32_t again = hl_time(&stored);
    EXPECT_EQ(again, stored);
    EXPECT_GE(again, now);
}

TEST_F(Folder, FileTimesAreReadAndSet) {
    std::string file = make("a.txt");
    EXPECT_EQ(hl_set_mtime(file.c_str(), 1000000000), 0);
    EXPECT_EQ(hl_mtime(file.c_str()), 1000000000);
    hl_finddata d;
    // A name without wild cards is a pattern too, one that matches just this entry.
    int32_t h = hl_findfirst((dir / "a.txt").c_str(), &d);
    ASSERT_NE(h, -1);
    EXPECT_EQ(d.time_write, 1000000000);
    // hl_set_mtime sets both times, and nothing reads the file's content in between.
    EXPECT_EQ(d.time_access, 1000000000);
    EXPECT_EQ(hl_findclose(h), 0);

    // The backslash is turned into a slash before the system sees the path; otherwise it would be
    // part of a file name.
    std::string backslashed = dir.string() + "\\a.txt";
    EXPECT_EQ(hl_set_mtime(backslashed.c_str(), 1100000000), 0);
    EXPECT_EQ(hl_mtime(backslashed.c_str()), 1100000000);
}

TEST_F(Folder, MissingFilesFoldersAndReadOnlyFilesAreRefused) {
    EXPECT_EQ(hl_mtime((dir / "missing").c_str()), 0);
    EXPECT_EQ(hl_set_mtime((dir / "missing").c_str(), 1000000000), -1);
    EXPECT_EQ(hl_set_mtime(dir.c_str(), 1000000000), -1);
    std::string locked = make("locked.txt");
    // A known time is set while the file can still be written, so that the check after the refused
    // call can show it unchanged.
    hl_set_mtime(locked.c_str(), 900000000);
    fs::permissions(locked,
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    // The refusal rests on the owner's write bit, which the library checks before it opens the
    // file. It therefore holds even for a user whom the system would let write anyway.
    EXPECT_EQ(hl_set_mtime(locked.c_str(), 1000000000), -1);
    EXPECT_EQ(hl_mtime(locked.c_str()), 900000000);
    EXPECT_EQ(hl_mtime(nullptr), 0);
    EXPECT_EQ(hl_set_mtime(nullptr, 0), -1);
}

TEST_F(Folder, ListingOfThreeFilesGivesThreeEntriesThenTheEnd) {
    make("one.txt");
    make("two.txt");
    make("three.txt");
    hl_finddata d;
    // A folder's entries come in no promised order, so the names are gathered in a set.
    std::set<std::string> names;
    int32_t h = hl_findfirst((dir.string() + "/*").c_str(), &d);
    ASSERT_NE(h, -1);
    EXPECT_NE(h, 0);
    names.insert(d.name);
    EXPECT_EQ(hl_findnext(h, &d), 0);
    names.insert(d.name);
    EXPECT_EQ(hl_findnext(h, &d), 0);
    names.insert(d.name);
    // Reaching the end doesn't release the search; the handle stays valid until hl_findclose,
    // after which both calls refuse it.
    EXPECT_EQ(hl_findnext(h, &d), -1);
    EXPECT_EQ(names, (std::set<std::string>{"one.txt", "two.txt", "three.txt"}));
    EXPECT_EQ(hl_findclose(h), 0);
    EXPECT_EQ(hl_findclose(h), -1);
    EXPECT_EQ(hl_findnext(h, &d), -1);
}

TEST_F(Folder, NothingMatchingAndMissingFoldersGiveMinusOneWithEnoent) {
    make("one.txt");
    hl_finddata d;
    // errno is reset before the calls checked for it, so a code left by an earlier one can't pass
    // for the expected result.
    errno = 0;
    EXPECT_EQ(hl_findfirst((dir / "*.doc").c_str(), &d), -1);
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    EXPECT_EQ(hl_findfirst((dir / "nowhere" / "*").c_str(), &d), -1);
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    // Here a file stands where the folder should be. The system reports that with a code of its
    // own, which the library turns into ENOENT.
    EXPECT_EQ(hl_findfirst((dir / "one.txt" / "*").c_str(), &d), -1);
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    EXPECT_EQ(hl_findfirst(nullptr, &d), -1);
    EXPECT_EQ(errno, EINVAL);
}

// A pattern, without its folder, and the full set of names it should list.
struct MatchCase {
    const char* pattern;
    std::set<std::string> names;
};

TEST_F(Folder, WildCardsFollowTheListingRules) {
    for (const char* name : {"Report.TXT", "notes.txt", "readme", "a1.txt", "ab.txt"})
        make(name);
    const MatchCase cases[] = {
        {"*.txt", {"Report.TXT", "notes.txt", "a1.txt", "ab.txt"}},
        {"a?.txt", {"a1.txt", "ab.txt"}},
        {"README", {"readme"}},
        {"readme.*", {"readme"}},
        {"*.*", {"Report.TXT", "notes.txt", "readme", "a1.txt", "ab.txt"}},
        {"*e*", {"Report.TXT", "notes.txt", "readme"}},
    };
    // "readme.*" and "*.*" find "readme" although it has no dot: when the full pattern fails, the
    // match is tried again without its final ".*". "README" and "*.txt" show that case is ignored
    // both ways.
    for (const MatchCase& c : cases) {
        std::set<std::string> names;
        hl_finddata d;
        // The folder is joined on with a backslash, so these patterns test that separator as well.
        std::string pattern = dir.string() + "\\" + c.pattern;
        int32_t h = hl_findfirst(pattern.c_str(), &d);
        ASSERT_NE(h, -1) << c.pattern;
        // hl_findfirst has already delivered the first entry, so its name is stored before
        // hl_findnext overwrites the record.
        do
            names.insert(d.name);
        while (hl_findnext(h, &d) == 0);
        hl_findclose(h);
        EXPECT_EQ(names, c.names) << c.pattern;
    }
}

TEST_F(Folder, EntriesCarryAttributesAndTheLowBitsOfTheSize) {
    make("plain.txt", "12345");
    make("locked.txt");
    make(".hidden");
    fs::create_directory(dir / "sub");
    fs::permissions(dir / "locked.txt", fs::perms::all & ~fs::perms::owner_write &
                                            ~fs::perms::group_write & ~fs::perms::others_write);
    std::ofstream(dir / "big.bin");
    // The size is 2^32 + 7, so only 7 is left in the record's 32-bit field. Resizing sets the
    // length without writing the content.
    fs::resize_file(dir / "big.bin", 0x100000000ull + 7);
    struct Want {
        uint32_t attrib;
        uint32_t size;
    };
    const std::pair<const char*, Want> cases[] = {
        {"plain.txt", {0, 5}},
        {"locked.txt", {HL_ATTRIB_READONLY, 1}},
        {".hidden", {HL_ATTRIB_HIDDEN, 1}},
        {"sub", {HL_ATTRIB_SUBDIR, 0}},
        {"big.bin", {0, 7}},
    };
    for (const auto& [name, want] : cases) {
        hl_finddata d;
        int32_t h = hl_findfirst((dir / name).c_str(), &d);
        ASSERT_NE(h, -1) << name;
        EXPECT_STREQ(d.name, name);
        EXPECT_EQ(d.attrib, want.attrib) << name;
        // A folder's size depends on the file system, so it isn't compared.
        if (!(want.attrib & HL_ATTRIB_SUBDIR)) {
            EXPECT_EQ(d.size, want.size) << name;
        }
        EXPECT_GT(d.time_write, 0) << name;
        // Holds with or without a recorded birth time, because the time of the last status change
        // takes its place.
        EXPECT_GT(d.time_create, 0) << name;
        hl_findclose(h);
    }
}

TEST_F(Folder, LinksAreListedAsWhatTheyNameAndADanglingLinkAsItself) {
    make("target.txt", "12345");
    fs::create_directory(dir / "sub");
    fs::create_symlink(dir / "target.txt", dir / "to_file");
    fs::create_symlink(dir / "sub", dir / "to_sub");
    fs::create_symlink(dir / "missing", dir / "dangling");
    // The times are those of what the entry names: the file's, or the dangling link's own.
    const auto seconds = [](const fs::path& path, bool follow) {
        struct stat st;
        // stat follows a link to what it names, lstat examines the link itself.
        EXPECT_EQ(0, follow ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) << path;
        return static_cast<int32_t>(st.st_mtime);
    };
    struct Want {
        uint32_t attrib;
        uint32_t size;
        int32_t time_write;
    };
    const std::pair<const char*, Want> cases[] = {
        {"to_file", {0, 5, seconds(dir / "target.txt", true)}},
        {"to_sub", {HL_ATTRIB_SUBDIR, 0, seconds(dir / "sub", true)}},
        {"dangling",
         {0, static_cast<uint32_t>((dir / "missing").string().size()),
          seconds(dir / "dangling", false)}},
    };
    // Attributes, size and times come from the link's target, while the name stays the link's own.
    // The dangling link has no target to examine, so it is described itself, and its size is the
    // length of the path it holds.
    for (const auto& [name, want] : cases) {
        hl_finddata d;
        int32_t h = hl_findfirst((dir / name).c_str(), &d);
        ASSERT_NE(h, -1) << name;
        EXPECT_STREQ(d.name, name);
        EXPECT_EQ(d.attrib, want.attrib) << name;
        if (!(want.attrib & HL_ATTRIB_SUBDIR)) {
            EXPECT_EQ(d.size, want.size) << name;
        }
        EXPECT_EQ(d.time_write, want.time_write) << name;
        EXPECT_GT(d.time_create, 0) << name;
        hl_findclose(h);
    }
}

// The whole record holds exactly the short record's entry, and beside it what the entry is
// itself (a link not followed) and the whole size of what the entry describes: a link's
// target, or a dangling link itself.
TEST_F(Folder, TheWholeRecordAddsTheEntrysOwnKindAndWholeSizeToTheShortOne) {
    make("plain.txt", "12345");
    fs::create_directory(dir / "sub");
    std::ofstream(dir / "big.bin");
    // 5 GiB + 3 is 5,368,709,123 bytes, more than 32 bits hold; the short record keeps
    // 1,073,741,827 of it.
    const long long big = 5LL * 1024 * 1024 * 1024 + 3; // sparse: takes no room
    fs::resize_file(dir / "big.bin", static_cast<std::uintmax_t>(big));
    fs::create_symlink(dir / "plain.txt", dir / "to_file");
    fs::create_symlink(dir / "big.bin", dir / "to_big");
    fs::create_symlink(dir / "sub", dir / "to_sub");
    fs::create_symlink(dir / "missing", dir / "dangling");
    // The listing examines a FIFO without opening it, so it doesn't wait for a program at the
    // other end.
    ASSERT_EQ(0, mkfifo((dir / "fifo").c_str(), 0600));
    struct Want {
        uint32_t kind;
        long long size; // -1: a folder's, not compared
    };
    const std::pair<const char*, Want> cases[] = {
        {"plain.txt", {HL_ENTRY_FILE, 5}},
        {"sub", {HL_ENTRY_FOLDER, -1}},
        {"big.bin", {HL_ENTRY_FILE, big}},
        {"to_file", {HL_ENTRY_LINK, 5}},
        {"to_big", {HL_ENTRY_LINK, big}},
        {"to_sub", {HL_ENTRY_LINK, -1}},
        {"dangling", {HL_ENTRY_LINK, static_cast<long long>((dir / "missing").string().size())}},
        {"fifo", {HL_ENTRY_SPECIAL, 0}},
    };
    for (const auto& [name, want] : cases) {
        hl_finddata_whole whole;
        // Filled with a non-zero pattern first, so that a field the call leaves unwritten shows
        // up, `reserved` above all.
        std::memset(&whole, 0x55, sizeof whole);
        const int32_t h = hl_findfirst_whole((dir / name).c_str(), &whole);
        ASSERT_NE(h, -1) << name;
        hl_finddata short_record;
        const int32_t h2 = hl_findfirst((dir / name).c_str(), &short_record);
        ASSERT_NE(h2, -1) << name;
        // All 280 bytes can be compared although neither record started out zeroed: the fields
        // leave no padding, and the listing clears the rest of the name field behind the name.
        EXPECT_EQ(0, std::memcmp(&whole.entry, &short_record, sizeof short_record)) << name;
        EXPECT_EQ(whole.kind, want.kind) << name;
        EXPECT_EQ(whole.reserved, 0u) << name;
        if (want.size >= 0) {
            EXPECT_EQ(whole.size, want.size) << name;
        }
        EXPECT_EQ(static_cast<uint32_t>(whole.size), whole.entry.size) << name;
        hl_findclose(h);
        hl_findclose(h2);
    }
    // One search, either kind of call: the same entries in the same order as the short
    // listing's, and the end.
    std::vector<std::string> short_names, mixed_names;
    hl_finddata d;
    int32_t h = hl_findfirst((dir / "*").c_str(), &d);
    ASSERT_NE(h, -1);
    do
        short_names.push_back(d.name);
    while (hl_findnext(h, &d) == 0);
    hl_findclose(h);
    hl_finddata_whole w;
    h = hl_findfirst_whole((dir / "*").c_str(), &w);
    ASSERT_NE(h, -1);
    mixed_names.push_back(w.entry.name);
    // Alternates the two kinds of call on one handle, the short one first. The short call fills
    // only w.entry, so `kind` and `size` are out of date after it, and just the name is read here.
    for (bool whole_call = false;; whole_call = !whole_call) {
        if (whole_call ? hl_findnext_whole(h, &w) != 0 : hl_findnext(h, &w.entry) != 0) break;
        mixed_names.push_back(w.entry.name);
    }
    // Asking again after the end gives the same answer and doesn't start the listing over.
    EXPECT_EQ(hl_findnext_whole(h, &w), -1);
    EXPECT_EQ(hl_findclose(h), 0);
    // The order can be compared because nothing changes the folder between the two listings.
    EXPECT_EQ(mixed_names, short_names);
    EXPECT_EQ(short_names.size(), std::size(cases));
    // The failures of the short calls.
    errno = 0;
    EXPECT_EQ(hl_findfirst_whole((dir / "*.doc").c_str(), &w), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(hl_findfirst_whole((dir / "*").c_str(), nullptr), -1);
    // This handle was closed above, so it is refused as unknown.
    EXPECT_EQ(hl_findnext_whole(h, &w), -1);
}

TEST_F(Folder, OpenSearchesAreIndependent) {
    make("one.txt");
    make("two.txt");
    hl_finddata a, b;
    int32_t first = hl_findfirst((dir / "*").c_str(), &a);
    int32_t second = hl_findfirst((dir / "*").c_str(), &b);
    ASSERT_NE(first, -1);
    ASSERT_NE(second, -1);
    EXPECT_NE(first, second);
    // Each search reads the folder through its own position, so both begin with the same entry.
    EXPECT_STREQ(a.name, b.name);
    EXPECT_EQ(hl_findclose(first), 0);
    // Closing the first search must leave the second where it was, with the other file next.
    EXPECT_EQ(hl_findnext(second, &b), 0);
    EXPECT_STRNE(a.name, b.name);
    EXPECT_EQ(hl_findclose(second), 0);
}

TEST_F(Folder, ListingsAndConversionsOnSeveralThreadsAtOnceKeepToTheirOwnCall) {
    std::set<std::string> all;
    for (int i = 0; i < 20; ++i) {
        const std::string name = "file" + std::to_string(i) + ".txt";
        make(name);
        all.insert(name);
    }
    const std::string pattern = dir.string() + "/*.txt";
    // The threads only count mismatches here; the one check follows after they have all ended.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    // `t` is captured by value because the loop goes on changing it while the threads run. The
    // other captured variables outlive the threads, which are joined below.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round) {
                // Two searches open at once, read in turns.
                hl_finddata a, b;
                std::set<std::string> first, second;
                const int32_t ha = hl_findfirst(pattern.c_str(), &a);
                const int32_t hb = hl_findfirst(pattern.c_str(), &b);
                if (ha == -1 || hb == -1 || ha == hb) {
                    ++wrong;
                    continue;
                }
                first.insert(a.name);
                second.insert(b.name);
                bool more_a = true, more_b = true;
                while (more_a || more_b) {
                    // The result of the call is stored in more_a, so a search that has reached its
                    // end isn't asked again while the other one catches up.
                    if (more_a && (more_a = hl_findnext(ha, &a) == 0)) first.insert(a.name);
                    if (more_b && (more_b = hl_findnext(hb, &b) == 0)) second.insert(b.name);
                }
                wrong += first != all || second != all;
                wrong += hl_findclose(ha) != 0 || hl_findclose(hb) != 0;

                // The threads' times start 40 days apart and each thread moves on by only about
                // two days in its 50 rounds. No two threads ever convert the same time, so a
                // record shared between them could show as a wrong date.
                const int32_t when = 1000000000 + t * 86400 * 40 + round * 3671;
                const time_t sys_when = when;
                tm expected;
                gmtime_r(&sys_when, &expected);
                const hl_tm* got = hl_gmtime(&when);
                // `got` is checked before hl_localtime below, which overwrites the record it
                // points to.
                wrong += !got || got->tm_year != expected.tm_year ||
                         got->tm_yday != expected.tm_yday || got->tm_hour != expected.tm_hour ||
                         got->tm_min != expected.tm_min || got->tm_sec != expected.tm_sec;
                const hl_tm* local = hl_localtime(&when);
                // hl_mktime writes into the record it is given, so it gets a copy. The copy keeps
                // the daylight flag from hl_localtime, which settles an hour that occurs twice
                // when the clocks go back.
                hl_tm back = local ? *local : hl_tm{};
                wrong += !local || hl_mktime(&back) != when;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
