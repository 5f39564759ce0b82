// The log service: the file line layout, the level switches, rotation at the run's first
// write and at 1,024,000 bytes, the message ring, the cuts and the rate warning; the log
// switches and the program name in a real process started from a folder of its own.
#include "platform/rtl/testbindir_testing.h"
#include "runtime/log.h"

#include "platform/rtl/spawn.h"
#include "runtime/version.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Shared by Collect and RingTexts: it holds the whole printed lines of the last ring print, so a
// test can still look at their time and position parts after RingTexts has given the bare texts.
std::vector<std::string> printed;
// msg_ring_writer is a plain function pointer without a context argument, so the lines can only be
// handed on through the global above.
void Collect(const char* format, ...) {
    char line[4000];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    printed.push_back(line);
}

// The texts of the ring, oldest first (the part in square brackets of each printed line).
std::vector<std::string> RingTexts() {
    printed.clear();
    msg_ring_print(Collect);
    std::vector<std::string> texts;
    for (const std::string& line : printed) {
        // The first " [" ends the position part, as neither the time text nor the file name holds
        // one. A message with brackets of its own, such as the rate warning's " was [DEBUG:",
        // therefore stays whole.
        size_t open = line.find(" [");
        // The 3 stands for " [" before and "]" after the text: in "x [abc]" (7 characters, open 1)
        // the text starts at 3 and has 7 - 1 - 3 = 3 characters.
        texts.push_back(line.substr(open + 2, line.size() - open - 3));
    }
    return texts;
}

// Read in binary, so the carriage return that ends each log line stays in the string; Text or the
// patterns deal with it. A file that does not exist gives no lines.
std::vector<std::string> Lines(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// The text of a file line after its "[pid]time:" head.
std::string Text(const std::string& line) {
    static const std::regex head(
        R"(^\[\d+\][A-Z][a-z]{2} [A-Z][a-z]{2} [ \d]\d \d\d:\d\d:\d\d\.\d{3} \d{4}:)");
    std::smatch match;
    // A line without the usual head comes back marked, so that it can equal none of the expected
    // texts and shows up whole in the failure message.
    if (!std::regex_search(line, match, head)) return "<no head>" + line;
    std::string text = match.suffix();
    if (!text.empty() && text.back() == '\r') text.pop_back();
    return text;
}

// The log service is process-wide state, so each test starts from log_testing_reset, an empty
// folder and a ring of 100 slots. File logging stays off until a test calls StartFile.
class Log : public testing::Test {
  protected:
    void SetUp() override {
        log_testing_reset();
        folder_ = fs::path(std::getenv("TMPDIR")) / "log";
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        path_ = folder_ / "log.txt";
        msg_ring_init(100);
    }
    // File logging, the level and the path would otherwise reach the next test.
    void TearDown() override { log_testing_reset(); }
    // The path has to be set before the switch: EnableFileLogging writes the three banner lines at
    // once, and without a path they would not reach the file.
    void StartFile(int level) {
        log_set_level(level);
        log_set_path(path_.c_str());
        EnableFileLogging(true);
    }
    fs::path folder_;
    fs::path path_;
};

TEST_F(Log, FileLinesCarryProcessIdTimeAndText) {
    StartFile(3);
    emsg("disk %s is full", "C");
    // Three banner lines come before the message.
    std::vector<std::string> lines = Lines(path_);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(Text(lines[0]), std::string(41, '*'));
    EXPECT_EQ(Text(lines[1]), std::string("Quillmate ") + ProgramVersion() + " (" +
                                  ProgramBuildDate() + " " + ProgramBuildTime() + ") start");
    EXPECT_EQ(Text(lines[2]), std::string(41, '*'));
    EXPECT_EQ(Text(lines[3]), "ERROR:disk C is full");
    // Stricter than the head in Text: it names the weekdays and months and also demands the
    // carriage return at the end.
    const std::regex layout(
        R"(^\[\d+\](Sun|Mon|Tue|Wed|Thu|Fri|Sat) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [ 123]\d \d\d:\d\d:\d\d\.\d{3} \d{4}:ERROR:disk C is full\r$)");
    EXPECT_TRUE(std::regex_match(lines[3], layout)) << lines[3];
}

TEST_F(Log, TimeTexts) {
    // The time texts are in local time, so the zone is fixed for the expected values. The setting
    // outlasts this test, but the others match times by pattern only.
    setenv("TZ", "UTC", 1);
    EXPECT_STREQ(log_time_text(0, 7000000), "Thu Jan  1 00:00:00.007 1970");
    // Milliseconds are cut, not rounded: 999,999,999 ns gives .999 and leaves the second at 05.
    EXPECT_STREQ(log_time_text(1107021845, 999999999), "Sat Jan 29 18:04:05.999 2005");
    // 28 characters: weekday 3, month 3, day 2, time 12 and year 4, with four blanks between them.
    EXPECT_EQ(std::strlen(log_now_text()), 28u);
}

// A message above the level still reaches the ring, but without its prefix: at level 1, imsg("i")
// leaves "i" there and nothing in the file.
TEST_F(Log, LevelsDecideWhatReachesTheFile) {
    struct Case {
        int level;
        std::vector<std::string> file;
        std::vector<std::string> ring;
    } cases[] = {
        {1, {"ERROR:e", "S:s"}, {"ERROR:e", "S:s", "i", "d", "h", "n"}},
        {2, {"ERROR:e", "S:s", "INFO:i"}, {"ERROR:e", "S:s", "INFO:i", "d", "h", "n"}},
        {3,
         {"ERROR:e", "S:s", "INFO:i", "DEBUG:d", "DEBUG:h", "NMSG(7):n"},
         {"ERROR:e", "S:s", "INFO:i", "DEBUG:d", "DEBUG:h", "NMSG(7):n"}},
    };
    for (const Case& c : cases) {
        // The folder is shared by the three cases; without the removal the lines of the case
        // before would stand in front of this one's.
        fs::remove(path_);
        StartFile(c.level);
        // A fresh ring after StartFile, because the banner goes into the ring too and would
        // otherwise precede the expected messages.
        msg_ring_init(100);
        emsg("e");
        smsg("s");
        imsg("i");
        dmsg("d");
        EXPECT_EQ(dmsg_hook("h"), 0);
        nmsg(7, "n");
        std::vector<std::string> file;
        for (const std::string& line : Lines(path_))
            file.push_back(Text(line));
        // Guards the erase below, which needs three elements to remove.
        ASSERT_GE(file.size(), 3u);
        file.erase(file.begin(), file.begin() + 3); // the banner
        EXPECT_EQ(file, c.file) << c.level;
        EXPECT_EQ(RingTexts(), c.ring) << c.level;
    }
}

TEST_F(Log, APathLongerThanTheRoomLeavesTheLogWithoutAFile) {
    // A real folder in which both the path and its cut would lie: the cut log file would be
    // written (and its numbered copies renamed) there.
    std::string folder = folder_.string();
    // Each step adds 91 characters, so the folder ends between 900 and 990 long and leaves room
    // for a file name of 9 to 99 characters. From 40 characters, ten steps give 950, and "/" with
    // 49 letters makes the path exactly 1,000: one more than fits.
    while (folder.size() < 900)
        folder += "/" + std::string(90, 'f');
    fs::create_directories(folder);
    const std::string path = folder + "/" + std::string(1000 - folder.size() - 1, 'l');
    ASSERT_EQ(1000u, path.size());
    EXPECT_FALSE(log_set_path(path.c_str()));
    log_set_level(3);
    EnableFileLogging(true);
    emsg("after the refusal");
    // Neither a file under the cut name nor a numbered copy may have appeared.
    EXPECT_TRUE(fs::is_empty(folder));
    bool said = false;
    for (const std::string& text : RingTexts())
        if (text.find("Log file not used") != std::string::npos) said = true;
    EXPECT_TRUE(said);
    // A path of 999 characters is used whole.
    const std::string fits = path.substr(0, 999);
    // File logging is still on from above, so setting a usable path is enough for the next message
    // to be written.
    EXPECT_TRUE(log_set_path(fits.c_str()));
    emsg("into the file");
    EXPECT_TRUE(fs::exists(fits));
}

TEST_F(Log, WithoutFileLoggingNothingIsWritten) {
    log_set_path(path_.c_str());
    emsg("only in the ring");
    EXPECT_FALSE(fs::exists(path_));
    EXPECT_EQ(RingTexts(), (std::vector<std::string>{"ERROR:only in the ring"}));
}

TEST_F(Log, AFullFileIsRotatedAfterTheLineThatFillsIt) {
    StartFile(3);
    // With head, prefix and number a line comes to roughly 1,450 bytes, so the limit is reached
    // after some 700 lines; the 2,000 below only ends the loop should no rotation happen.
    std::string big(1400, 'b');
    int written = 0;
    // The copy can serve as the sign of the size rotation: the run's first write rotates as well,
    // but finds no "log.txt" in the empty folder to move.
    while (!fs::exists(folder_ / "log.txt0") && written < 2000) {
        dmsg("%04d %s", written, big.c_str());
        written++;
    }
    ASSERT_TRUE(fs::exists(folder_ / "log.txt0"));
    EXPECT_GE(fs::file_size(folder_ / "log.txt0"), 1024000u);
    // Before its last line the file was below 1,024,000 bytes, and one line here is shorter than
    // 1,500, which bounds the overshoot.
    EXPECT_LT(fs::file_size(folder_ / "log.txt0"), 1024000u + 1500u);
    std::vector<std::string> old_lines = Lines(folder_ / "log.txt0");
    char last[16];
    std::snprintf(last, sizeof(last), "%04d ", written - 1);
    EXPECT_EQ(Text(old_lines.back()), "DEBUG:" + std::string(last) + big); // written in full

    std::vector<std::string> lines = Lines(path_);
    // The new file starts with a notice that has a time but no "[pid]", hence a pattern of its own
    // instead of Text. The captured path is followed by the 0 of the newest copy.
    ASSERT_EQ(lines.size(), 1u);
    const std::regex starting(
        R"(^[A-Z][a-z]{2} [A-Z][a-z]{2} [ \d]\d \d\d:\d\d:\d\d\.\d{3} \d{4}:Starting new log\(old log saved as (.*)0\)\r$)");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(lines[0], match, starting)) << lines[0];
    EXPECT_EQ(match[1].str(), path_.string());
    dmsg("after");
    EXPECT_EQ(Text(Lines(path_).back()), "DEBUG:after");
}

TEST_F(Log, TheRingKeepsTheLastMessagesWithoutTrailingLineFeed) {
    log_set_level(1); // debug messages go to the ring alone, without prefix
    // Three slots for five messages: the two oldest are overwritten.
    msg_ring_init(3);
    for (const char* text : {"one", "two", "three\n", "four", "five\n\n"})
        dmsg("%s", text);
    // Just one line feed is removed: "three\n" loses its only one, "five\n\n" keeps the first.
    EXPECT_EQ(RingTexts(), (std::vector<std::string>{"three", "four", "five\n"}));
    EXPECT_EQ(printed.size(), 3u);
    // The leading 1 is the position-set flag. Weekday, blank and 24 more characters make up the 28
    // of the time text, and the source file appears without its folder.
    const std::regex line(R"(^1 [A-Z][a-z]{2} .{24} log_test\.cpp:\d+ \[three\]$)");
    EXPECT_TRUE(std::regex_match(printed[0], line)) << printed[0];

    // The argument says whether to release: false starts the hold, true ends it.
    msg_ring_hold(false);
    dmsg("dropped while held");
    msg_ring_hold(true);
    EXPECT_EQ(RingTexts().back(), "five\n");

    // Compared as a difference, since log_testing_reset leaves the total count as it is.
    int before = msg_count();
    dmsg("counted");
    EXPECT_EQ(msg_count(), before + 1);

    msg_ring_free();
    dmsg("no ring");
    EXPECT_TRUE(RingTexts().empty());
    msg_ring_init(0);
    dmsg("still no ring");
    EXPECT_TRUE(RingTexts().empty());
}

// The two cuts differ: the file takes 1,500 characters of the message with the prefix on top,
// while the ring's 999 include the prefix, so 999 - 6 = 993 remain after "DEBUG:".
TEST_F(Log, LongMessagesAreCutInTheFileAndInTheRing) {
    StartFile(3);
    std::string text(2000, 'm');
    dmsg("%s", text.c_str());
    EXPECT_EQ(Text(Lines(path_).back()), "DEBUG:" + std::string(1500, 'm'));
    EXPECT_EQ(RingTexts().back(), "DEBUG:" + std::string(993, 'm'));
}

TEST_F(Log, AFlurryOfMessagesBringsTheRateWarning) {
    // 10,000 messages in the same second as the 10,000 before: try long enough that two
    // batches fall within one second even on a slow machine.
    bool warned = false;
    for (int i = 0; i < 400000 && !warned; i++) {
        dmsg("flurry %d", i);
        // Looks at the ring only after the last message of each batch of 10,000 (i = 9999, 19999
        // and so on), when a warning's six lines are the newest entries.
        if (i % 10000 == 9999) {
            std::vector<std::string> texts = RingTexts();
            // The size test comes first, as the unsigned subtraction would wrap with fewer than
            // six texts.
            warned = texts.size() >= 6 &&
                     texts[texts.size() - 6] == "ERROR:Did 10000 dmsg calls in less than a second";
        }
    }
    ASSERT_TRUE(warned);
    std::vector<std::string> texts = RingTexts();
    for (size_t k = 0; k < 5; k++) {
        // The headline is sixth from the end, so k = 0 to 4 walks the five lines after it.
        const std::string& warning = texts[texts.size() - 5 + k];
        EXPECT_EQ(warning.rfind("ERROR:last call ", 0), 0u) << warning;
        EXPECT_NE(warning.find(" was [DEBUG:flurry "), std::string::npos) << warning;
    }
}

// Runs the log helper in a folder of its own with the given switches and marker files;
// gives the lines of its "log.txt" (empty when it wrote none) as texts.
// plant, when given, then puts what else the folder holds (links, FIFOs).
std::vector<std::string>
RunLogProgram(const std::vector<std::string>& args,
              const std::vector<std::pair<std::string, std::string>>& files,
              const std::function<void(const fs::path&)>& plant = {}) {
    fs::path folder = fs::path(std::getenv("TMPDIR")) / "logprog";
    fs::remove_all(folder);
    fs::create_directories(folder);
    // The helper looks for its marker files and writes its logs beside itself, so a copy in the
    // emptied folder keeps runs apart. The folder is left in place afterwards for the tests to
    // inspect.
    fs::copy_file(fs::path(QM_TEST_BIN_DIR) / "log_testprog", folder / "log_testprog");
    for (const auto& [name, content] : files)
        std::ofstream(folder / name) << content;
    if (plant) plant(folder);
    std::string program = (folder / "log_testprog").string();
    std::vector<const char*> argv = {program.c_str()};
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    // The pointers lead into program and args, which both outlive the start; the null ends the
    // list.
    argv.push_back(nullptr);
    rtl_spawn_options options;
    options.search_path = false;
    options.quiet = true;
    int pid = 0;
    EXPECT_EQ(rtl_spawn(argv.data(), options, &pid), 0);
    int code = -1;
    EXPECT_EQ(rtl_spawn_wait(pid, -1, &code), 1);
    // The helper ends with 1 when it cannot open "ring.txt", so 0 also means that the ring was
    // printed.
    EXPECT_EQ(code, 0);
    std::vector<std::string> texts;
    for (const std::string& line : Lines(folder / "log.txt"))
        texts.push_back(Text(line));
    std::vector<std::string> ring = Lines(folder / "ring.txt");
    // The number of ring lines goes last: with file logging on, "ring:7" is three banner lines and
    // four messages; without a log file this is the only element.
    texts.push_back("ring:" + std::to_string(ring.size()));
    return texts;
}

TEST(LogOptions, TheRunsFirstLineRotatesTheCopies) {
    std::vector<std::pair<std::string, std::string>> files = {{"log.txt", "last run\n"}};
    for (int i = 0; i <= 5; i++)
        files.push_back({"log.txt" + std::to_string(i), "copy " + std::to_string(i) + "\n"});
    std::vector<std::string> lines = RunLogProgram({"-elog"}, files);
    EXPECT_EQ(lines.size(), 6u); // the banner, two messages and the ring count: a new file
    fs::path folder = fs::path(std::getenv("TMPDIR")) / "logprog";
    EXPECT_EQ(Read(folder / "log.txt0"), "last run\n");
    // Each copy now holds what the one numbered below it held; the former copy 5 has been
    // overwritten.
    for (int i = 1; i <= 5; i++)
        EXPECT_EQ(Read(folder / ("log.txt" + std::to_string(i))),
                  "copy " + std::to_string(i - 1) + "\n");
    EXPECT_FALSE(fs::exists(folder / "log.txt6"));
}

TEST(LogOptions, WithoutSwitchesTheRingStillHoldsEveryMessageWithItsPrefix) {
    EXPECT_EQ(RunLogProgram({}, {}), (std::vector<std::string>{"ring:4"}));
    fs::path folder = fs::path(std::getenv("TMPDIR")) / "logprog";
    EXPECT_FALSE(fs::exists(folder / "log.txt"));
    std::vector<std::string> ring = Lines(folder / "ring.txt");
    ASSERT_EQ(ring.size(), 4u);
    EXPECT_NE(ring[0].find("log_testprog.cpp:"), std::string::npos) << ring[0];
    // " [ERROR:e]" is 10 characters long, as is " [DEBUG:d]": the start level 3 gives even the
    // debug message its prefix.
    EXPECT_EQ(ring[0].substr(ring[0].size() - 10), " [ERROR:e]");
    EXPECT_EQ(ring[3].substr(ring[3].size() - 10), " [DEBUG:d]");
}

TEST(LogOptions, SwitchesAndTheDebugMarker) {
    const std::string stars(41, '*');
    const std::string banner = std::string("Quillmate ") + ProgramVersion() + " (" +
                               ProgramBuildDate() + " " + ProgramBuildTime() + ") start";
    // The last member is what RunLogProgram gives, ring count included. Among the cases: a later
    // switch wins ("-log -elog" logs errors only), a switch also outweighs "debug.txt", "-tsize 3"
    // keeps three of seven messages, and "-tsize x" leaves no ring. "-rename" changes
    // "program.name" during the run, yet the old name is still logged. banner.substr(9) drops
    // "Quillmate" and keeps the blank after it.
    struct Case {
        std::vector<std::string> args;
        std::vector<std::pair<std::string, std::string>> files;
        std::vector<std::string> file;
    } cases[] = {
        {{}, {}, {"ring:4"}},
        {{"-elog"}, {}, {stars, banner, stars, "ERROR:e", "S:s", "ring:7"}},
        {{"-ilog"}, {}, {stars, banner, stars, "ERROR:e", "S:s", "INFO:i", "ring:7"}},
        {{"-dlog"}, {}, {stars, banner, stars, "ERROR:e", "S:s", "INFO:i", "DEBUG:d", "ring:7"}},
        {{"-log", "-elog"}, {}, {stars, banner, stars, "ERROR:e", "S:s", "ring:7"}},
        {{"-mlog", "-tsize", "3"}, {}, {stars, banner, stars, "ERROR:e", "S:s", "ring:3"}},
        {{"-elog", "-tsize"}, {}, {stars, banner, stars, "ERROR:e", "S:s", "ring:7"}},
        {{"-unknown", "-tsize", "x"}, {}, {"ring:0"}},
        {{},
         {{"debug.txt", ""}},
         {stars, banner, stars, "ERROR:e", "S:s", "INFO:i", "DEBUG:d", "ring:7"}},
        {{"-elog"}, {{"debug.txt", ""}}, {stars, banner, stars, "ERROR:e", "S:s", "ring:7"}},
        {{"-elog"},
         {{"program.name", "Team Calendar\nsecond line\n"}},
         {stars, "Team Calendar" + banner.substr(9), stars, "ERROR:e", "S:s", "ring:7"}},
        {{"-elog", "-rename"},
         {{"program.name", "Team Calendar\n"}},
         {stars, "Team Calendar" + banner.substr(9), stars, "ERROR:e", "S:s",
          "ERROR:name=Team Calendar", "ring:8"}},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& arg : c.args)
            shown += arg + " ";
        EXPECT_EQ(RunLogProgram(c.args, c.files), c.file) << shown;
    }
}

// Only a real "debug.txt" of the user's own asks for the debug log: a link planted in its
// place (to any file) or a FIFO is not obeyed, and the FIFO does not hold the start.
TEST(LogOptions, APlantedDebugMarkerIsNotObeyed) {
    // Lies outside "logprog", which each run empties first. It is an empty file like the marker
    // that is obeyed above, so only the link makes the difference.
    const fs::path target = fs::path(std::getenv("TMPDIR")) / "marker-target.txt";
    std::ofstream(target) << "";
    const std::vector<std::function<void(const fs::path&)>> plants = {
        [&](const fs::path& folder) { fs::create_symlink(target, folder / "debug.txt"); },
        [](const fs::path& folder) {
            ASSERT_EQ(0, std::system(("mkfifo '" + (folder / "debug.txt").string() + "'").c_str()));
        },
        [](const fs::path& folder) { fs::create_directory(folder / "debug.txt"); },
    };
    for (size_t i = 0; i < plants.size(); ++i) {
        SCOPED_TRACE(i);
        // Just the ring count: no log file was written, and the helper came to its end in spite of
        // the FIFO.
        EXPECT_EQ(RunLogProgram({}, {}, plants[i]), (std::vector<std::string>{"ring:4"}));
    }
}

} // namespace
