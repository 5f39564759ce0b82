// Tests of the crash report's mail link text and its log file handling.
#include "runtime/crashreport.h"

#include "foundation/paths.h"
#include "platform/rtl/paths.h"
#include "runtime/crashstate.h"
#include "runtime/framestate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(CrashMailEncode, EveryByteOutsideTheUnreservedSetIsPercentEncoded) {
    struct Case {
        const char* text;
        const char* encoded;
    } cases[] = {
        {"", ""},
        {"Az09-._~", "Az09-._~"},
        {"a b\r\nc", "a%20b%0Ac"},
        {"x&cc=evil@example.com", "x%26cc%3Devil%40example.com"},
        {"100%?#+/", "100%25%3F%23%2B%2F"},
        {"\"C:\\Crash.log\"", "%22C%3A%5CCrash.log%22"},
        {"\xc3\xa9", "%C3%A9"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.encoded, crash_mail_encode(c.text).c_str()) << c.text;
}

TEST(CrashLog, CycleMovesThePreviousLogAndDisableStopsWrites) {
    namespace fs = std::filesystem;
    char* args[] = {const_cast<char*>(rtl_program_path())};
    SetProgramArgs(1, args);
    fs::path log = CrashName().c_str();
    fs::path old = log.string() + ".old";
    std::ofstream(log) << "first\n";
    std::ofstream(old) << "older\n";
    CrashCheckCycle();
    EXPECT_FALSE(fs::exists(log));
    std::ifstream moved(old);
    std::stringstream text;
    text << moved.rdbuf();
    EXPECT_EQ("first\n", text.str());

    crash_log("%s %d", "line", 1);
    crash_log("%s", std::string(2000, 'z').c_str());
    crash_log_close();
    crash_log_disable();
    crash_log("after");
    crash_log_close();
    std::ifstream written(log, std::ios::binary);
    std::stringstream all;
    all << written.rdbuf();
    // Every write is cut at 1,500 characters, and its line feed reaches the disk as CR LF.
    EXPECT_EQ("line 1\r\n" + std::string(1500, 'z') + "\r\n", all.str());
    fs::remove(log);
    fs::remove(old);
}

// The watchdog's thread and the user-interface thread may ask for a report at the same moment;
// only one may make it. Threads released together race for the claim, round after round.
TEST(CrashClaim, OfThreadsRacingForAReportExactlyOneWins) {
    constexpr int kThreads = 8;
    for (int round = 0; round < 300; ++round) {
        crash_set_in_progress(false);
        std::atomic<int> ready{0};
        std::atomic<bool> go{false};
        std::atomic<int> wins{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back([&] {
                ++ready;
                while (!go.load())
                    std::this_thread::yield();
                if (crash_claim()) ++wins;
            });
        while (ready.load() < kThreads)
            std::this_thread::yield();
        go = true;
        for (std::thread& thread : threads)
            thread.join();
        ASSERT_EQ(1, wins.load()) << "round " << round;
        EXPECT_TRUE(crash_in_progress());
        EXPECT_FALSE(crash_claim()) << "a report in progress refuses the next";
    }
    crash_set_in_progress(false);
    EXPECT_TRUE(crash_claim());
    crash_set_in_progress(false);
}

} // namespace
