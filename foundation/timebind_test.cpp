// Tests of the horolink binding. The binding loads the library once per process from the
// program's own folder, so each case copies the helper program into a folder of its own
// beside the real library, a partial one or none, runs it, and reads its report. The zone
// arithmetic runs in this process under several TZ values.
#include "foundation/timebind.h"

#include "baselib/timetext.h"
#include "foundation/timeconv.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/spawn.h"
#include "platform/rtl/testbindir_testing.h"
#include "platform/vcl/sysutils.h"
#include "platform/win/system.h"
#include "runtime/log.h"
#include "runtime/logring_testing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

void use_zone(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
}

class ZoneTest : public ::testing::Test {
  protected:
    void TearDown() override { use_zone("UTC"); }
};

// ---------------------------------------------------------------------------------------
// Loading: the real library, none, and one with only some of the nine exports
// ---------------------------------------------------------------------------------------

class Binding : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("timebind_" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::create_directories(dir / "files");
        for (const char* name : {"a.txt", "b.txt", "d.dat"})
            std::ofstream(dir / "files" / name) << "x";
        fs::last_write_time(dir / "files" / "a.txt",
                            fs::file_time_type::clock::from_sys(
                                std::chrono::system_clock::from_time_t(1000000000)));
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    // Copies the helper program (and the library, when given, as "libhorolink.so") into the
    // folder, runs it there and gives its report.
    std::map<std::string, std::string> run(const char* library) {
        const fs::path folder = dir / "run";
        fs::create_directories(folder);
        fs::copy_file(fs::path(QM_TEST_BIN_DIR) / "timebind_testprog",
                      folder / "timebind_testprog");
        if (library) fs::copy_file(fs::path(QM_TEST_BIN_DIR) / library, folder / "libhorolink.so");
        const std::string program = (folder / "timebind_testprog").string();
        const std::string report = (folder / "report.txt").string();
        const std::string files = (dir / "files").string();
        const char* argv[] = {program.c_str(), report.c_str(), files.c_str(), nullptr};
        rtl_spawn_options options;
        options.search_path = false;
        int pid = 0;
        EXPECT_EQ(rtl_spawn(argv, options, &pid), 0);
        int exit_code = -1;
        EXPECT_EQ(rtl_spawn_wait(pid, -1, &exit_code), 1);
        EXPECT_EQ(exit_code, 0);
        std::map<std::string, std::string> seen;
        std::ifstream in(report);
        for (std::string line; std::getline(in, line);) {
            size_t eq = line.find('=');
            if (eq != std::string::npos) seen[line.substr(0, eq)] = line.substr(eq + 1);
        }
        return seen;
    }

    // Marks a file read-only and gives it a known time; only the library refuses to change it.
    void make_locked() {
        std::error_code ignored;
        fs::remove(dir / "files" / "locked.txt", ignored);
        std::ofstream(dir / "files" / "locked.txt") << "x";
        fs::last_write_time(
            dir / "files" / "locked.txt",
            fs::file_time_type::clock::from_sys(std::chrono::system_clock::from_time_t(900000000)));
        fs::permissions(dir / "files" / "locked.txt",
                        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    }
    long long locked_time() {
        return std::chrono::system_clock::to_time_t(
            fs::file_time_type::clock::to_sys(fs::last_write_time(dir / "files" / "locked.txt")));
    }

    fs::path dir;
};

// What the helper program sees beside each library. The partial library's exports answer
// with markers ("marker", year 3000, 4242); the missing exports fall back to the run time,
// one by one; the listing stays with the run time unless all three of its exports are there,
// and the listing with the whole record is there only with the real library's.
// Only the real library opens a file for writing to set its time, so a read-only file keeps
// its time there and gets the new one from the run time's utime.
struct LoadCase {
    const char* library;
    const char* has_find;
    const char* has_find_whole;
    const char* whole_entries;
    const char* time;
    const char* gmtime_year;
    const char* mtime;
    long long locked_time;
};

TEST_F(Binding, EachExportIsTakenWhereFoundAndFallsBackWhereMissing) {
    const LoadCase cases[] = {
        {"libhorolink.so", "1", "1", "3", "now", "70", "1000000000", 900000000},
        {nullptr, "0", "0", "0", "now", "70", "1000000000", 1200000000},
        {"libhorolink_partial.so", "0", "0", "0", "marker", "1100", "4242", 1200000000},
    };
    for (const LoadCase& c : cases) {
        const char* name = c.library ? c.library : "no library";
        fs::remove_all(dir / "run");
        make_locked();
        auto seen = run(c.library);
        EXPECT_EQ(seen["has_find"], c.has_find) << name;
        EXPECT_EQ(seen["has_find_whole"], c.has_find_whole) << name;
        EXPECT_EQ(seen["whole_entries"], c.whole_entries) << name;
        EXPECT_EQ(seen["time"], c.time) << name;
        EXPECT_EQ(seen["gmtime_year"], c.gmtime_year) << name;
        EXPECT_EQ(seen["mtime"], c.mtime) << name;
        EXPECT_EQ(locked_time(), c.locked_time) << name;
        // Never exported by the partial library: always the same answers.
        EXPECT_EQ(seen["localtime_year"], "70") << name;
        EXPECT_EQ(seen["mktime"], "1706745600") << name;
        EXPECT_EQ(seen["entries"], "3") << name;
        EXPECT_EQ(seen["findclose"], "0") << name;
        // A clock set by a test holds the library's time too.
        EXPECT_EQ(seen["set_time"], "1500000000") << name;
        // A missing library or export is silent: no log file appears beside the program.
        EXPECT_FALSE(fs::exists(dir / "run" / "log.txt")) << name;
    }
}

TEST(BindingInProcess, FolderTimesAreSetWithoutTheLibrary) {
    fs::path folder = fs::temp_directory_path() / "timebind_folder";
    fs::create_directories(folder);
    timelib_set_mtime(folder.c_str(), 1100000000);
    EXPECT_EQ(timelib_mtime(folder.c_str()), 1100000000);
    EXPECT_EQ(timelib_is_dir(folder.c_str()), 1);
    EXPECT_EQ(timelib_is_dir((folder / "missing").c_str()), 0);
    fs::remove_all(folder);
}

// A failed conversion (-1) never becomes a file's or a folder's time.
TEST(BindingInProcess, ATimeOfMinusOneIsRefusedAndThePathKeepsItsTime) {
    fs::path folder = fs::temp_directory_path() / "timebind_refused";
    fs::create_directories(folder);
    fs::path file = folder / "kept.txt";
    std::ofstream(file) << "x";
    msg_ring_init(100);
    for (const fs::path& path : {file, folder}) {
        timelib_set_mtime(path.c_str(), 1100000000);
        const int messages = msg_count();
        timelib_set_mtime(path.c_str(), -1);
        EXPECT_EQ(timelib_mtime(path.c_str()), 1100000000) << path;
        EXPECT_GT(msg_count(), messages) << path;
        bool said = false;
        for (const std::string& line : LogRingLines())
            said = said || line.find("Time of " + path.string() +
                                     " left as it was: its new time could not be converted") !=
                               std::string::npos;
        EXPECT_TRUE(said) << path;
    }
    timelib_set_dir_mtime(folder.c_str(), -1);
    EXPECT_EQ(timelib_mtime(folder.c_str()), 1100000000);
    msg_ring_free();
    fs::remove_all(folder);
}

TEST(BindingInProcess, ProgramFolderEndsInASeparator) {
    char folder[4096];
    timelib_program_dir(folder, sizeof folder);
    EXPECT_EQ(fs::path(folder), fs::path(std::string(QM_TEST_BIN_DIR) + "/"));
    char tiny[4];
    EXPECT_STREQ(timelib_program_dir(tiny, sizeof tiny), "");
}

TEST(BindingInProcess, FileTimeCountsFrom1601) {
    FILETIME zero = timelib_to_filetime(0);
    EXPECT_EQ((ULONGLONG(zero.dwHighDateTime) << 32) | zero.dwLowDateTime, 116444736000000000ULL);
    FILETIME before = timelib_to_filetime(-1);
    EXPECT_EQ((ULONGLONG(before.dwHighDateTime) << 32) | before.dwLowDateTime,
              116444736000000000ULL - 10000000ULL);
}

// ---------------------------------------------------------------------------------------
// Local date and time to a time value
// ---------------------------------------------------------------------------------------

hl_tm local(int year, int mon, int mday, int hour, int min, int sec) {
    hl_tm r{};
    r.tm_year = year - 1900;
    r.tm_mon = mon - 1;
    r.tm_mday = mday;
    r.tm_hour = hour;
    r.tm_min = min;
    r.tm_sec = sec;
    return r;
}

struct WallClock {
    const char* zone;
    hl_tm fields;
    int32_t moment;
};

TEST_F(ZoneTest, WallClockTimesGiveTheMomentTheClockShowsThem) {
    const WallClock cases[] = {
        {"UTC", local(2024, 7, 1, 12, 0, 0), 1719835200},
        {"Europe/Berlin", local(2024, 7, 1, 12, 0, 0), 1719828000},
        {"Europe/Berlin", local(2024, 1, 15, 12, 0, 0), 1705316400},
        {"America/New_York", local(2024, 7, 1, 12, 0, 0), 1719849600},
        {"America/New_York", local(2024, 1, 15, 12, 0, 0), 1705338000},
        {"Asia/Kolkata", local(2024, 7, 1, 12, 0, 0), 1719815400},
        // Seconds past midnight carry into the hours and the next day: 25:00 is 01:00.
        {"UTC", local(2024, 7, 1, 0, 0, 90000), 1719882000},
        {"Europe/Berlin", local(2024, 7, 1, 0, 0, 90000), 1719874800},
        {"America/New_York", local(2024, 12, 31, 23, 59, 60), 1735707600},
        // A day beyond the end of its month moves into the next one.
        {"Asia/Kolkata", local(2024, 2, 30, 0, 0, 0), 1709231400},
    };
    for (const WallClock& c : cases) {
        use_zone(c.zone);
        hl_tm kept = c.fields;
        EXPECT_EQ(timelib_tm_to_time(&c.fields), c.moment) << c.zone;
        EXPECT_EQ(memcmp(&kept, &c.fields, sizeof kept), 0);
    }
}

TEST_F(ZoneTest, AnUnrepresentableDateGivesMinusOneNotNow) {
    for (const char* zone : {"UTC", "Europe/Berlin", "America/New_York", "Asia/Kolkata"}) {
        use_zone(zone);
        hl_tm early = local(1969, 6, 1, 12, 0, 0);
        EXPECT_EQ(timelib_tm_to_time(&early), -1) << zone;
        hl_tm late = local(2040, 1, 1, 0, 0, 0);
        EXPECT_EQ(timelib_tm_to_time(&late), -1) << zone;
    }
}

// ---------------------------------------------------------------------------------------
// Offsets, their changes and the zone report
// ---------------------------------------------------------------------------------------

struct Offset {
    const char* zone;
    int32_t t;
    int32_t offset;
};

TEST_F(ZoneTest, OffsetFollowsTheZoneAndTheDateLine) {
    const Offset cases[] = {
        {"UTC", 1719835200, 0},
        {"Europe/Berlin", 1719835200, 7200},
        {"Europe/Berlin", 1705359600, 3600},
        {"America/New_York", 1719835200, -14400},
        {"America/New_York", 1705359600, -18000},
        {"Asia/Kolkata", 1705359600, 19800},
        {"Asia/Kathmandu", 1705359600, 20700},
        // 20:00 UTC, ten hours east without daylight saving: the local date is a day later.
        {"Australia/Brisbane", 1719864000, 36000},
        {"Pacific/Honolulu", 1719792000, -36000},
    };
    for (const Offset& c : cases) {
        use_zone(c.zone);
        EXPECT_EQ(timelib_utc_offset(c.t), c.offset) << c.zone << " " << c.t;
    }
    EXPECT_EQ(timelib_utc_offset(-5), 0);
}

TEST_F(ZoneTest, ChangesAreFoundToTheSecond) {
    use_zone("Europe/Berlin");
    // 2024: summer time from 31 March 01:00 UTC, back on 27 October 01:00 UTC.
    int32_t times[5], deltas[5];
    ASSERT_EQ(timelib_offset_changes(1704067200, times, deltas, 5, 367), 2);
    EXPECT_EQ(times[0], 1711846800);
    EXPECT_EQ(deltas[0], 3600);
    EXPECT_EQ(times[1], 1729990800);
    EXPECT_EQ(deltas[1], -3600);
    EXPECT_EQ(timelib_offset_changes(1704067200, times, deltas, 1, 367), 1);
    EXPECT_EQ(timelib_find_offset_change(1711846700, 1711846900, 3600), 1711846800);
    EXPECT_EQ(timelib_find_offset_change(1711846900, 1711847000, 7200), 1711847000);

    use_zone("America/New_York");
    ASSERT_EQ(timelib_offset_changes(1704067200, times, deltas, 5, 367), 2);
    EXPECT_EQ(times[0], 1710054000); // 10 March 2024, 07:00 UTC
    EXPECT_EQ(times[1], 1730613600); // 3 November 2024, 06:00 UTC

    for (const char* zone : {"UTC", "Asia/Kolkata"}) {
        use_zone(zone);
        EXPECT_EQ(timelib_offset_changes(1704067200, times, deltas, 5, 367), 0) << zone;
    }
}

// The zone report's parts: sign and size of the offset, the present time, and the changes.
struct Report {
    char sign;
    long offset;
    long now;
    std::vector<std::string> changes;
};

Report read_report(const char* text) {
    Report r{};
    r.sign = text[0];
    char* end = nullptr;
    r.offset = std::strtol(text + 1, &end, 10);
    r.now = std::strtol(end, &end, 10);
    std::string rest = end;
    for (size_t at = 0; at < rest.size();) {
        size_t next = rest.find(' ', at + 1);
        r.changes.push_back(rest.substr(at + 1, next == std::string::npos ? next : next - at - 1));
        at = next == std::string::npos ? rest.size() : next;
    }
    return r;
}

TEST_F(ZoneTest, ReportWithoutDaylightSavingHoldsOnlyTheOffsetAndTheTime) {
    char buffer[999];
    use_zone("UTC");
    int32_t before = static_cast<int32_t>(std::time(nullptr));
    Report utc = read_report(timelib_zone_text(buffer, sizeof buffer));
    EXPECT_EQ(utc.sign, '+');
    EXPECT_EQ(utc.offset, 0);
    EXPECT_GE(utc.now, before);
    EXPECT_LE(utc.now, before + 60);
    EXPECT_TRUE(utc.changes.empty()) << buffer;
    EXPECT_EQ(std::string(buffer), "+0 " + std::to_string(utc.now));

    use_zone("Asia/Kolkata");
    Report kolkata = read_report(timelib_zone_text(buffer, sizeof buffer));
    EXPECT_EQ(kolkata.sign, '+');
    EXPECT_EQ(kolkata.offset, 19800);
    EXPECT_TRUE(kolkata.changes.empty());
}

TEST_F(ZoneTest, ReportListsTheComingYearsChanges) {
    char buffer[999];
    for (const char* zone : {"Europe/Berlin", "America/New_York"}) {
        use_zone(zone);
        Report r = read_report(timelib_zone_text(buffer, sizeof buffer));
        const int32_t now = static_cast<int32_t>(r.now);
        EXPECT_EQ(r.offset, std::labs(timelib_utc_offset(now))) << zone;
        EXPECT_EQ(r.sign, timelib_utc_offset(now) < 0 ? '-' : '+') << zone;
        int32_t times[5], deltas[5];
        int count = timelib_offset_changes(now, times, deltas, 5, 367);
        ASSERT_GE(count, 2) << zone;
        ASSERT_EQ(int(r.changes.size()), count) << buffer;
        for (int i = 0; i < count; i++) {
            std::string want = std::to_string(times[i]) + "=" + (deltas[i] < 0 ? "-" : "+") +
                               std::to_string(std::abs(deltas[i]));
            EXPECT_EQ(r.changes[i], want) << zone;
            EXPECT_EQ(std::abs(deltas[i]), 3600);
            EXPECT_GT(times[i], now);
        }
        EXPECT_NE(deltas[0], deltas[1]);
    }
}

TEST_F(ZoneTest, ReportNeedsAHundredBytes) {
    use_zone("Europe/Berlin");
    char buffer[999];
    buffer[0] = 'x';
    EXPECT_STREQ(timelib_zone_text(buffer, 99), "");
    char exact[100];
    Report r = read_report(timelib_zone_text(exact, sizeof exact));
    EXPECT_EQ(r.offset, 3600) << exact;
    EXPECT_EQ(r.changes.size(), 2u) << exact;
}

} // namespace

// ---------------------------------------------------------------------------------------
// The program's one clock moves every time source together
// ---------------------------------------------------------------------------------------

// After each step, the class library's date and time, the time helpers' seconds, the base
// library's present-time texts and the tick count all show the same moment.
TEST_F(ZoneTest, SettingTheClockMovesNowTheSecondsAndTheTickCountTogether) {
    use_zone("Europe/Berlin");
    struct Restore {
        ~Restore() { rtl_clock_real(); }
    } restore;
    struct Step {
        int64_t advance_ms; // after the setting of the first step
        const char* now;    // Now() as "yyyy-mm-dd hh:nn:ss.zzz"
        int32_t seconds;    // timelib_time
        const char* hhmm;   // the base library's present time of day
        int mday;
        int32_t tick_moved; // GetTickCount since the first step
    } steps[] = {
        {0, "2024-12-31 23:59:30.250", 1735685970, "23:59", 31, 0},
        {29749, "2024-12-31 23:59:59.999", 1735685999, "23:59", 31, 29749},
        {1, "2025-01-01 00:00:00.000", 1735686000, "00:00", 1, 29750},
        {5 * 60 * 1000, "2025-01-01 00:05:00.000", 1735686300, "00:05", 1, 329750},
        {-2 * 86400 * 1000LL, "2024-12-30 00:05:00.000", 1735513500, "00:05", 30, -172470250},
    };
    ASSERT_TRUE(rtl_clock_set_local(2024, 12, 31, 23, 59, 30, 250));
    const DWORD first_tick = GetTickCount();
    for (const Step& s : steps) {
        ASSERT_TRUE(rtl_clock_advance(s.advance_ms * 1000));
        EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", Now()), s.now);
        EXPECT_EQ(timelib_time(nullptr), s.seconds) << s.now;
        int32_t stored = 0;
        timelib_time(&stored);
        EXPECT_EQ(stored, s.seconds) << s.now;
        char text[100];
        EXPECT_STREQ(now_hhmm(text), s.hhmm) << s.now;
        EXPECT_EQ(now_mday(), s.mday) << s.now;
        EXPECT_EQ(int32_t(GetTickCount() - first_tick), s.tick_moved) << s.now;
        // The clock stands still between readings.
        EXPECT_EQ(int32_t(GetTickCount() - first_tick), s.tick_moved) << s.now;
    }
    // Back to real time: every source shows the present again.
    // Bracketed by the program's own clock: the C library's time() reads a coarser clock that
    // can lag the fine one by a second.
    rtl_clock_real();
    const time_t before = rtl_time();
    const int32_t seconds = timelib_time(nullptr);
    const int32_t now = DateTimeToTm(Now());
    const time_t after = rtl_time();
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, after);
    EXPECT_GE(now, before);
    EXPECT_LE(now, after);
}
