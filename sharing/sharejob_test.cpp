// A share that takes long, offscreen: its progress window appears once it has run half a
// second, shows the file under way and the count, and its Cancel stops the share with the file
// under way left out whole and the later items cancelled. The source is a named pipe, so the
// copy moves on only when the test writes to it.
#include "sharing/sharejob.h"

#include "platform/vcl/application.h"
#include "platform/win/winsystem_testing.h"
#include "runtime/scheduler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(ShareJob, ALongShareShowsItsProgressAndCancelStopsIt) {
    Application->Initialize();
    qm::win::test::TempFolder folder;
    fs::create_directories(folder / "shared");
    qm::win::test::WriteText(folder / "after.txt", "after");
    qm::win::test::TestPipe pipe(folder / "slow.bin");
    ASSERT_TRUE(pipe.Ready());
    ASSERT_TRUE(pipe.Write(std::string(65536, 's')));
    AList<CopyJobItem> items;
    CopyJobItem slow;
    slow.source = (folder / "slow.bin").c_str();
    slow.target = (folder / "shared/slow.bin").c_str();
    items.Add(slow);
    CopyJobItem after;
    after.source = (folder / "after.txt").c_str();
    after.target = (folder / "shared/after.txt").c_str();
    items.Add(after);
    bool ended = false;
    CopyOutcome first = CopyOutcome::kCopied, second = CopyOutcome::kCopied;
    ShareJobStart(items, [&](const CopyJob& job) {
        ended = true;
        first = job.Result(0).outcome;
        second = job.Result(1).outcome;
    });
    EXPECT_TRUE(ShareJobRunning());
    // The share goes on between turns of the loop; its window comes after half a second.
    while (!ShareJobProgress())
        Application->ProcessMessages();
    TShareProgress* window = ShareJobProgress();
    EXPECT_TRUE(window->Visible());
    EXPECT_EQ(std::string(window->PathLabel->Caption().c_str()), "slow.bin");
    EXPECT_EQ(std::string(window->CountLabel->Caption().c_str()), "0 of 2 files");
    EXPECT_FALSE(window->YesButton->Visible());
    EXPECT_FALSE(ended);
    window->CancelButton->Click();
    // The copy sees the cancel at its next block.
    ASSERT_TRUE(pipe.Write(std::string(65536, 's')));
    while (!ended)
        Application->ProcessMessages();
    EXPECT_EQ(first, CopyOutcome::kCancelled);
    EXPECT_EQ(second, CopyOutcome::kCancelled);
    EXPECT_FALSE(ShareJobRunning());
    EXPECT_EQ(ShareJobProgress(), nullptr);
    EXPECT_TRUE(fs::is_empty(folder / "shared"));
    DeleteSoonDo();
}

} // namespace
