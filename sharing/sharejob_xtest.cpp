// The progress window of a share on a real X server (run under xvfb-run), as a person sees it
// while the share asks its replace question: the question, the file and the count
// read from a grab in each control's font once it has painted, and the text-fit check of
// every text it draws (the buttons' captions among them), after its run-time texts are set. With QM_SCREENSHOT_DIR set, the grab
// is kept there ("share-progress.png").
#include "sharing/putfile_testing.h"

#include "controls/drawntext_testing.h"
#include "controls/textfit_testing.h"
#include "platform/rtl/environ.h"
#include "platform/vcl/application_testing.h"
#include "platform/vcl/screengrab.h"
#include "sharing/sharejob.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>

namespace {

using qm::vcl::test::LoopUntil;

class ShareProgressOnX : public PutFileTest {};

TEST_F(ShareProgressOnX, TheQuestionIsDrawnWholeAndAnsweredInTheWindow) {
    if (!rtl_getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (xvfb-run)";
    Write(dir_ + "/source/report.txt", "new");
    Write(dir_ + "/shared/Work/report.txt", "old");
    Window();
    AList<CopyJobItem> items;
    CopyJobItem item;
    item.source = (dir_ + "/source/report.txt").c_str();
    item.target = (dir_ + "/shared/Work/report.txt").c_str();
    items.Add(item);
    bool ended = false;
    ShareJobStart(items, [&](const CopyJob&) { ended = true; });
    TShareProgress* window = ShareJobProgress();
    ASSERT_NE(window, nullptr);
    const std::pair<const char*, TFont*> texts[] = {
        {"Destingation file (report.txt) already exists. Replace it?",
         window->QuestionLabel->Font()},
        {"0 of 1 files", window->CountLabel->Font()},
        {"report.txt", window->PathLabel->Font()}};
    std::unique_ptr<TBitmap> grab;
    const TPoint origin = window->ClientToScreen(TPoint{0, 0});
    const TRect place(origin.x, origin.y, origin.x + window->ClientWidth(),
                      origin.y + window->ClientHeight());
    std::string missing;
    LoopUntil(
        [&] {
            grab = GrabScreenRect(place);
            if (!grab) return false;
            missing.clear();
            for (const auto& [text, font] : texts)
                if (!ShowsText(grab.get(), TRect(0, 0, grab->Width(), grab->Height()), text, font))
                    missing += std::string("[") + text + "]";
            return missing.empty();
        },
        20000);
    ASSERT_TRUE(grab);
    if (const char* dir = rtl_getenv("QM_SCREENSHOT_DIR"))
        grab->SaveToFile((std::string(dir) + "/share-progress.png").c_str());
    EXPECT_TRUE(missing.empty()) << "not drawn: " << missing;
    // Every text it draws, the answer buttons' captions among them, fits its room and stands
    // out from what lies behind it.
    EXPECT_TRUE(window->YesButton->Visible());
    EXPECT_TRUE(window->NoButton->Visible());
    EXPECT_EQ("", text_fit_testing::TextFitFaults(window));
    // Yes in the window replaces the file; the window goes once the share ended.
    window->YesButton->Click();
    LoopUntil([&] { return ended; }, 20000);
    EXPECT_TRUE(ended);
    EXPECT_EQ(ShareJobProgress(), nullptr);
    std::ifstream in(dir_ + "/shared/Work/report.txt");
    std::string text;
    in >> text;
    EXPECT_EQ(text, "new");
}

} // namespace
