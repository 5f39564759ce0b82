// The address book in the running program: the real program run as its own process on a real
// X server loads "default.abk" from its user data folder into the preferences window's
// Address Book page, and a change made there with the real mouse (the contact's "View
// Calendar" box, found on the screen as the list draws it) is written back to "default.abk"
// by "Apply & Close".
#include "app/programrun_testing.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/screengrab.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using namespace program_run_testing;

// The check boxes the list draws: 11 by 11 squares framed in grey (0x808080), top-left
// corners in reading order.
std::vector<TPoint> CheckBoxes(TBitmap& grab) {
    const TColor frame = static_cast<TColor>(0x808080);
    auto is_frame = [&](int x, int y) { return grab.Canvas()->Pixel(x, y) == frame; };
    std::vector<TPoint> found;
    for (int y = 0; y + 10 < grab.Height(); ++y)
        for (int x = 0; x + 10 < grab.Width(); ++x) {
            bool square = true;
            for (int k = 0; k <= 10 && square; ++k)
                square = is_frame(x + k, y) && is_frame(x + k, y + 10) && is_frame(x, y + k) &&
                         is_frame(x + 10, y + k);
            if (square && !is_frame(x + 5, y + 5)) found.push_back(TPoint(x, y));
        }
    return found;
}

class AddressBookInTheProgram : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(nullptr, rtl_getenv("DISPLAY")) << "runs under an X server";
        ASSERT_TRUE(run_.Built());
    }
    ProgramRun run_{fs::temp_directory_path() / "addressbook-program"};
};

TEST_F(AddressBookInTheProgram, IsLoadedIntoThePageAndAChangeThereIsSavedByApply) {
    // A first run makes the user data folder.
    ASSERT_TRUE(run_.FirstRun());
    const fs::path user = run_.UserFolder();
    std::ofstream(user / "default.abk", std::ios::binary)
        << "[zelda]\r\nabk_email zelda@zoo.example\r\nabk_full_name Zelda Zebra\r\n";

    ASSERT_TRUE(run_.Start({}));
    const std::string window = WaitForWindow("Preferences");
    ASSERT_FALSE(window.empty());
    Pause(1000);
    const TRect place = Geometry(window);
    // The search box at the bottom of the page tree finds the page by its button's caption.
    ASSERT_TRUE(Click(window, 40, place.Height() - 41 - 44 + 26));
    ASSERT_TRUE(Tool("xdotool type --delay 5 'Import/Export'"));
    ASSERT_TRUE(Tool("xdotool key Return"));

    // The one contact's row draws its two right boxes, unticked (once the page is drawn).
    std::unique_ptr<TBitmap> grab =
        GrabWhen(Geometry(window), [](TBitmap& shown) { return CheckBoxes(shown).size() == 2; });
    if (const char* dir = rtl_getenv("QM_SCREENSHOT_DIR"))
        grab->SaveToFile((std::string(dir) + "/preferences-address-book.png").c_str());
    const std::vector<TPoint> boxes = CheckBoxes(*grab);
    ASSERT_EQ(2u, boxes.size()) << "one row of the list, with its two boxes";
    EXPECT_EQ(boxes[0].y, boxes[1].y);

    ASSERT_TRUE(Click(window, boxes[0].x + 5, boxes[0].y + 5));
    auto dark = [](TColor c) {
        return GetRValue(c) < 0x40 && GetGValue(c) < 0x40 && GetBValue(c) < 0x40;
    };
    std::unique_ptr<TBitmap> ticked = GrabWhen(Geometry(window), [&](TBitmap& shown) {
        return dark(shown.Canvas()->Pixel(boxes[0].x + 4, boxes[0].y + 7));
    });
    EXPECT_FALSE(dark(grab->Canvas()->Pixel(boxes[0].x + 4, boxes[0].y + 7)));
    EXPECT_TRUE(dark(ticked->Canvas()->Pixel(boxes[0].x + 4, boxes[0].y + 7)))
        << "the tick is drawn";
    EXPECT_FALSE(dark(ticked->Canvas()->Pixel(boxes[1].x + 4, boxes[1].y + 7)))
        << "the other right stays unticked";
    EXPECT_EQ(std::string::npos, ReadAll(user / "default.abk").find("can_view"))
        << "nothing is written before the window is applied";

    // "Apply & Close": the first button of the bottom strip.
    ASSERT_TRUE(Click(window, 68, place.Height() - 41 + 20));
    // The book is written whole (through a new file put in its place) once the change is in.
    WaitUntil([&] { return ReadAll(user / "default.abk").find("can_view") != std::string::npos; });
    const std::string book = ReadAll(user / "default.abk");
    EXPECT_NE(std::string::npos, book.find("[zelda]\r\n")) << book;
    EXPECT_NE(std::string::npos, book.find("abk_email zelda@zoo.example\r\n")) << book;
    EXPECT_NE(std::string::npos, book.find("abk_full_name Zelda Zebra\r\n")) << book;
    EXPECT_NE(std::string::npos, book.find("abk_can_view_my_calendar 1\r\n")) << book;
    EXPECT_TRUE(run_.Stop());
}

} // namespace
