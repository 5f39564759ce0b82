// Tests of the icon cache and the busy cursor.
#include "runtime/iconcache.h"

#include "foundation/paths.h"
#include "platform/rtl/paths.h"
#include "platform/vcl/application.h"
#include "platform/vcl/graphics.h"
#include "runtime/framestate.h"
#include "runtime/watchdog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// Writes a 16 by 16 icon file of one 32-bit image (a red square).
void WriteIcon(const std::string& path) {
    std::string data;
    // Both write the low byte first, the order icon files use.
    auto put16 = [&](int v) { data += char(v & 255), data += char((v >> 8) & 255); };
    auto put32 = [&](int v) { put16(v & 0xFFFF), put16((v >> 16) & 0xFFFF); };
    // The pixels take 1024 bytes. The mask has one bit a pixel, so a row needs 2 bytes but is
    // padded to 4, giving 64; with the 40-byte header the image is 1128 bytes.
    const int pixels = 16 * 16 * 4, mask = 16 * 4, image = 40 + pixels + mask;
    put16(0), put16(1), put16(1);
    data += char(16), data += char(16), data += char(0), data += char(0);
    // The image starts at offset 22, after the 6-byte file header and this one 16-byte directory
    // entry.
    put16(1), put16(32), put32(image), put32(22);
    // The height is given as 32, not 16, because an icon's bitmap header counts the colour rows
    // and the mask rows together.
    put32(40), put32(16), put32(32), put16(1), put16(32), put32(0), put32(pixels + mask);
    put32(0), put32(0), put32(0), put32(0);
    for (int i = 0; i < 16 * 16; ++i)
        put32(static_cast<int>(0xFFFF0000u));
    data += std::string(mask, '\0');
    std::ofstream(path, std::ios::binary) << data;
}

// Gives each test a program path and an empty cache. The array is a member because SetProgramArgs
// keeps the pointer without copying, so it must outlive SetUp. Freeing the cache in TearDown lets
// tests assert exact entry counts, but the free counter keeps growing across tests and is compared
// only with an earlier reading.
class IconCache : public ::testing::Test {
  protected:
    void SetUp() override {
        Application->Initialize();
        args_[0] = const_cast<char*>(rtl_program_path());
        SetProgramArgs(1, args_);
    }
    void TearDown() override { IconCacheFree(); }
    char* args_[1];
};

TEST_F(IconCache, AFileIsReadOnceAndOtherLetterCaseIsAnotherEntry) {
    WriteIcon(PathFile("cache_test.ico").c_str());
    IconCacheElement first = IconFindOrLoad("cache_test.ico");
    IconCacheElement second = IconFindOrLoad("cache_test.ico");
    EXPECT_EQ(1, IconCacheCount());
    EXPECT_NE(nullptr, first.large);
    EXPECT_EQ(first.large, second.large);
    EXPECT_EQ(first.small, second.small);
    // The count reaches 2 whether or not a file is found under this spelling, because missing
    // files are cached too.
    IconFindOrLoad("CACHE_TEST.ico");
    EXPECT_EQ(2, IconCacheCount());
    std::filesystem::remove(PathFile("cache_test.ico").c_str());
}

TEST_F(IconCache, MissingFileIsCachedWithTheApplicationIconAsSmall) {
    IconCacheElement missing = IconFindOrLoad("no_such.ico");
    EXPECT_EQ(nullptr, missing.large);
    EXPECT_EQ(Application->Icon()->Handle(), missing.small);
    IconFindOrLoad("no_such.ico");
    EXPECT_EQ(1, IconCacheCount());
    const int frees = IconCacheFrees();
    IconFindOrLoad("no_such.ico");
    EXPECT_EQ(frees, IconCacheFrees()) << "a kept handle stays valid";
    IconCacheFree();
    EXPECT_EQ(0, IconCacheCount());
    EXPECT_EQ(frees + 1, IconCacheFrees()) << "kept handles are to be asked for again";
    EXPECT_EQ(missing.small, Application->Icon()->Handle()) << "the application icon stays";
}

TEST_F(IconCache, LoadIconOfAnEmptyOrMissingFileGivesNull) {
    // Opening and closing the stream leaves a file of zero bytes, so LoadIcon gets past its
    // existence check and must reject the content.
    std::string empty = PathFile("empty_test.ico").c_str();
    std::ofstream(empty).close();
    EXPECT_EQ(nullptr, LoadIcon(empty.c_str()));
    EXPECT_EQ(nullptr, LoadIcon(PathFile("missing_test.ico")));
    std::filesystem::remove(empty);
}

// Full busy wins over semi-busy while both counts are 1, and clearing it uncovers the semi-busy
// cursor. The surplus ClearBusy takes the busy count to -1, so the last SetBusy only brings it
// back to 0 and the cursor stays the default.
TEST(BusyState, CountsChooseTheCursor) {
    Application->Initialize();
    SetBusy();
    SetSemiBusy();
    EXPECT_EQ(crHourGlass, Screen->Cursor());
    ClearBusy();
    EXPECT_EQ(crAppStart, Screen->Cursor());
    ClearSemiBusy();
    EXPECT_EQ(crDefault, Screen->Cursor());
    ClearBusy();
    EXPECT_EQ(crDefault, Screen->Cursor()) << "a count below 0 is not busy";
    SetBusy();
    EXPECT_EQ(crDefault, Screen->Cursor());
}

} // namespace
