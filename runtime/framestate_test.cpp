// Tests of the frame's process-wide values and its bounded formatting.
#include "runtime/framestate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// Checks the frame's values through their public functions, and the formatter's behaviour at its
// limit. The values belong to the process and no fixture resets them, so the tests that expect a
// starting state (flag false, time 0, no modal window) rely on nothing in the same process having
// set it earlier. The terminating flag cannot be cleared at all once its test has run.
TEST(FrameState, SnprintfCutsAtLenAndTerminatesAfterIt) {
    char buffer[16];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(lib_snprintf(buffer, 10, "%s", "01234567890123456789"), -1);
    EXPECT_EQ(std::string(buffer, 10), "0123456789");
    EXPECT_EQ(buffer[10], '\0');
    // The untouched 'x' shows that nothing is written beyond the len + 1 bytes, here indexes 0 to
    // 10.
    EXPECT_EQ(buffer[11], 'x');

    // The buffer still holds the ten digits, so the formatter must end the short text itself: the
    // zero at index 10 alone would leave "7-ab456789".
    EXPECT_EQ(lib_snprintf(buffer, 10, "%d-%s", 7, "ab"), 4);
    EXPECT_STREQ(buffer, "7-ab");
    EXPECT_EQ(lib_snprintf(nullptr, 10, "%s", "abc"), 0);
}

TEST(FrameState, TerminatingFlagStaysSet) {
    EXPECT_FALSE(IsTerminatingNow());
    SetTerminatingNow();
    EXPECT_TRUE(IsTerminatingNow());
    SetTerminatingNow();
    EXPECT_TRUE(IsTerminatingNow());
}

TEST(FrameState, ModalRecordEmptiesWhenTheWindowCloses) {
    EXPECT_FALSE(ModalWindowShowing());
    EXPECT_EQ(ModalWindowHandle(), nullptr);
    // An invented handle is enough, because the record only stores the value.
    HWND window = reinterpret_cast<HWND>(0x1234);
    SetModalWindow(true, window);
    EXPECT_TRUE(ModalWindowShowing());
    EXPECT_EQ(ModalWindowHandle(), window);
    SetModalWindow(false, nullptr);
    EXPECT_FALSE(ModalWindowShowing());
    EXPECT_EQ(ModalWindowHandle(), nullptr);
}

TEST(FrameState, ReplayedArgumentsKeepTheProgramPath) {
    char program[] = "/opt/quillmate/quillmate";
    char last[] = "-last_args";
    char* own[] = {program, last, nullptr};
    SetProgramArgs(2, own);
    EXPECT_EQ(ProgramArgCount(), 2);
    EXPECT_STREQ(ProgramArg(1), "-last_args");
    EXPECT_EQ(ProgramArg(2), nullptr);
    EXPECT_EQ(ProgramArg(-1), nullptr);

    const char* replay[] = {"-minimized", "-fsize", "10"};
    ReplaceProgramArgs(3, replay);
    ASSERT_EQ(ProgramArgCount(), 4);
    EXPECT_STREQ(ProgramArg(0), "/opt/quillmate/quillmate");
    EXPECT_STREQ(ProgramArgs()[3], "10");

    // Replaying again keeps the path even though it now lives in the replayed list.
    std::string many[150];
    const char* texts[150];
    // Each string stays in its place in the array many, so the pointers kept in texts remain valid
    // for the call.
    for (int i = 0; i < 150; ++i)
        texts[i] = (many[i] = "a" + std::to_string(i)).c_str();
    ReplaceProgramArgs(150, texts);
    EXPECT_EQ(ProgramArgCount(), kReplayArgsMax);
    EXPECT_STREQ(ProgramArg(0), "/opt/quillmate/quillmate");
    // The path takes index 0 and "a0" index 1, so the last slot, 98, holds "a97"; "a98" to "a149"
    // are dropped.
    EXPECT_STREQ(ProgramArg(98), "a97");
}

TEST(FrameState, StartTimeAndMinimisedFlag) {
    EXPECT_EQ(ProgramStartTime(), 0);
    SetProgramStartTime(1700000000);
    EXPECT_EQ(ProgramStartTime(), 1700000000);
    EXPECT_FALSE(IsMinimised());
    SetMinimised(true);
    EXPECT_TRUE(IsMinimised());
    SetMinimised(false);
    EXPECT_FALSE(IsMinimised());
}
