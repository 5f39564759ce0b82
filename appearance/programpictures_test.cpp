// The program's own pictures as the build draws them beside the program (and so beside this
// test program) from pictures/: every picture a window loads by name is there and is read by
// the program's own loaders: each GIF through LoadPicture at the size its window lays out, with
// a clear ground (its corners are the transparent colour, so the panel's colour shows through),
// and each icon through the icon cache with a 32 by 32 image for the window and a 16 by 16
// one for the tray and the title bar.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "appearance/pictures.h"
#include "foundation/paths.h"
#include "foundation/setaside_testing.h"
#include "platform/vcl/graphics.h"
#include "runtime/iconcache.h"

namespace {

struct GifCase {
    const char* name;
    int width, height;
};

TEST(ProgramPictures, EveryGifLoadsAtItsSizeWithAClearGround) {
    const GifCase cases[] = {
        {"SharedByMe.gif", 16, 16},      {"SharedByOthers.gif", 16, 16},
        {"Repeat.gif", 16, 16},          {"CloseButton.gif", 12, 12},
        {"ButtonExpand.gif", 11, 11},    {"ButtonContact.gif", 11, 11},
        {"MessageUnRead.gif", 16, 13},   {"MessageRead.gif", 16, 13},
        {"MessageSent.gif", 16, 13},     {"MessageReplied.gif", 16, 13},
        {"MessageReminder.gif", 16, 13}, {"InboxFolder.gif", 16, 13},
        {"NormalFolder.gif", 16, 13},    {"UnReadFolder.gif", 16, 13},
        {"SentFolder.gif", 16, 13},      {"ReminderFolder.gif", 16, 13},
        {"TrashFolder.gif", 16, 13},
    };
    foundation_test::ProgramFilesSetAside in_place({}); // no other test has them aside meanwhile
    std::set<std::string> looks;
    for (const GifCase& c : cases) {
        SCOPED_TRACE(c.name);
        DPicture* picture = LoadPicture(PathFile(c.name));
        ASSERT_NE(picture, nullptr) << "built beside the test program (pictures/)";
        TBitmap* bitmap = picture->Bitmap();
        EXPECT_EQ(bitmap->Width(), c.width);
        EXPECT_EQ(bitmap->Height(), c.height);
        EXPECT_TRUE(picture->Graphic()->Transparent());
        EXPECT_EQ(bitmap->TransparentMode(), tmFixed);
        // The clear colour is at the corners (the drawings keep them free), and the picture
        // is drawn: at least a tenth of it is of other colours.
        const TColor clear = bitmap->TransparentColor();
        EXPECT_EQ(bitmap->Canvas()->Pixel(0, 0), clear);
        EXPECT_EQ(bitmap->Canvas()->Pixel(c.width - 1, 0), clear);
        int drawn = 0;
        std::string pixels;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const TColor p = bitmap->Canvas()->Pixel(x, y);
                drawn += p != clear;
                pixels += p == clear ? std::string(".") : std::to_string(p) + ",";
            }
        EXPECT_GE(drawn * 10, c.width * c.height);
        EXPECT_TRUE(looks.insert(pixels).second) << "looks like another picture";
        DPicture::Release(picture);
    }
}

TEST(ProgramPictures, EveryIconHasAWindowAndASmallImage) {
    foundation_test::ProgramFilesSetAside in_place({}); // no other test has them aside meanwhile
    for (const char* name :
         {"Quillmate.ico", "Main.ico", "Calendar.ico", "Upload.ico", "Uninstall.ico",
          "TrayNotConnected.ico", "TrayConnected.ico", "TrayIdle.ico", "TrayOffline.ico",
          "TrayConnecting.ico", "TrayConnecting2.ico", "TrayCalendar.ico", "TrayMessage.ico",
          "TrayAlert1.ico", "TrayAlert2.ico"}) {
        SCOPED_TRACE(name);
        HICON big = nullptr, small = nullptr;
        ASSERT_EQ(ExtractIconEx(PathFile(name).c_str(), 0, &big, &small, 1), 1u)
            << "built beside the test program (pictures/)";
        TIcon large_icon, small_icon;
        large_icon.SetHandle(big);
        small_icon.SetHandle(small);
        EXPECT_EQ(large_icon.Width(), 32);
        EXPECT_EQ(large_icon.Height(), 32);
        EXPECT_EQ(small_icon.Width(), 16);
        EXPECT_EQ(small_icon.Height(), 16);
    }
}

} // namespace
