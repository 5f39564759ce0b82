// Tests of the file explorer's icons on a real temporary folder: folders show the folder
// icon and files their type's, files of one ending share one cached index, the shown row
// holds the icon's pixels (and does not with an empty image list), the cache's keys, and a
// path longer than the system takes is never looked up.
#include "controls/iexplorer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/application.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/imglist.h"
#include "runtime/log.h"

namespace fs = std::filesystem;

namespace {

class IconFolder : public testing::Test {
  protected:
    void SetUp() override {
        const std::string base = std::string(std::getenv("TMPDIR")) + "/icons.XXXXXX";
        std::vector<char> name(base.begin(), base.end());
        name.push_back('\0');
        ASSERT_NE(mkdtemp(name.data()), nullptr);
        dir = name.data();
        fs::create_directory(dir + "/sub");
        for (const char* file : {"one.txt", "pic.png", "tool.exe", "two.txt"})
            std::ofstream(dir + "/" + file) << "some text\n";
        list->Columns()->Add()->SetWidth(150);
        list->Columns()->Add()->SetWidth(60);
        list->Columns()->Add()->SetWidth(60);
        form.SetBounds(0, 0, 400, 300);
        list->SetBounds(0, 0, 300, 250);
        list->SetParent(&form);
        form.Show();
        list->SetShowColumnSortingArrows(true);
        list->SetSortColumn(0);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    int ImageOf(const char* name) {
        const int row = list->FindItemIndex(name);
        EXPECT_GE(row, 0) << name;
        return row < 0 ? -2 : list->Items()->Item(row)->ImageIndex();
    }
    std::string dir;
    TForm form{nullptr};
    IExplorer* list = new IExplorer(&form);
};

TEST_F(IconFolder, FoldersShowTheFolderIconAndFilesOfOneEndingShareOneCachedIndex) {
    ASSERT_NE(list->SystemImages(), nullptr);
    EXPECT_EQ(list->SmallImages(), list->SystemImages());
    EXPECT_TRUE(list->SystemImages()->ShareImages);
    EXPECT_GE(list->folder_icon, 0);
    ASSERT_TRUE(list->SetFolder(dir.c_str()));
    EXPECT_EQ(ImageOf("sub"), list->folder_icon);
    const int text = ImageOf("one.txt");
    EXPECT_GE(text, 0);
    EXPECT_NE(text, list->folder_icon);
    EXPECT_EQ(ImageOf("two.txt"), text);
    EXPECT_GE(ImageOf("pic.png"), 0);
    EXPECT_NE(ImageOf("pic.png"), text);
    EXPECT_GE(ImageOf("tool.exe"), 0);
    // One cache entry per ending; the program file was asked for by its own path.
    std::vector<std::string> keys;
    for (int i = 0; i < list->icon_cache.Count(); ++i)
        keys.push_back(list->icon_cache.Item(i).key_text.c_str());
    std::sort(keys.begin(), keys.end()); // kept in the order the disk listed the files
    EXPECT_EQ((std::vector<std::string>{".png", ".txt"}), keys);
    // A new file of a known ending is a cache hit: no entry and no image is added.
    const int images = list->SystemImages()->Count();
    std::ofstream(dir + "/three.txt") << "more\n";
    ASSERT_TRUE(list->ScanFolder(false));
    EXPECT_EQ(ImageOf("three.txt"), text);
    EXPECT_EQ(list->icon_cache.Count(), 2);
    EXPECT_EQ(list->SystemImages()->Count(), images);
}

// Whether the grab shows the image's pixels as a 16 by 16 block somewhere in the rectangle.
bool ShowsBlock(TBitmap* grab, TBitmap* block, const TRect& r) {
    auto near = [](TColor a, TColor b) {
        return std::abs(GetRValue(a) - GetRValue(b)) <= 2 &&
               std::abs(GetGValue(a) - GetGValue(b)) <= 2 &&
               std::abs(GetBValue(a) - GetBValue(b)) <= 2;
    };
    for (int top = r.Top; top + 16 <= r.Bottom; ++top)
        for (int left = r.Left; left + 16 <= r.Right; ++left) {
            bool all = true;
            for (int y = 0; y < 16 && all; ++y)
                for (int x = 0; x < 16 && all; ++x)
                    all = near(grab->Canvas()->Pixel(left + x, top + y),
                               block->Canvas()->Pixel(x, y));
            if (all) return true;
        }
    return false;
}

TEST_F(IconFolder, TheShownRowHoldsItsIconAndNoneWithAnEmptyImageList) {
    ASSERT_TRUE(list->SetFolder(dir.c_str()));
    const int row = list->FindItemIndex("two.txt");
    ASSERT_GT(row, 0); // not the widget's current row, over which the style draws its focus
    const int index = list->Items()->Item(row)->ImageIndex();
    // The icon as it looks over the rows' background.
    TBitmap block;
    block.SetSize(16, 16);
    block.Canvas()->Brush()->SetColor(ColorToRGB(list->Color()));
    block.Canvas()->FillRect(Rect(0, 0, 16, 16));
    list->SystemImages()->Draw(block.Canvas(), 0, 0, index);
    TRect cell;
    list->Invalidate();
    Application->ProcessMessages();
    ASSERT_TRUE(list->SubItemRect(row, 0, cell));
    // The start of the name's cell, in the form's coordinates (the list is at 0, 0).
    const TRect start(cell.Left, cell.Top, cell.Left + 40, cell.Bottom);
    std::unique_ptr<TBitmap> shown(form.GetFormImage());
    EXPECT_TRUE(ShowsBlock(shown.get(), &block, start));
    TImageList empty(nullptr);
    list->SetSmallImages(&empty);
    list->Invalidate();
    Application->ProcessMessages();
    std::unique_ptr<TBitmap> without(form.GetFormImage());
    EXPECT_FALSE(ShowsBlock(without.get(), &block, start));
    list->SetSmallImages(list->SystemImages());
}

std::string ring_text;
void KeepRingLine(const char* format, ...) {
    char line[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    ring_text += line;
    ring_text += "\n";
}

std::string RingText() {
    ring_text.clear();
    msg_ring_print(KeepRingLine);
    return ring_text;
}

TEST_F(IconFolder, TheCacheIsKeyedByTheLastFourCharactersAndLongPathsAreNotLookedUp) {
    struct Case {
        const char* path;
        const char* key;
    } cases[] = {
        {"/d/readme", "adme"},    {"ab", "."},          {"a.c", "."},
        {"/d/notes.txt", ".txt"}, {"/d/x.TXT", ".TXT"},
    };
    for (const Case& c : cases) {
        const int index = list->GetImageIndex(c.path);
        EXPECT_GE(index, 0) << c.path;
        bool found = false;
        for (int i = 0; i < list->icon_cache.Count(); ++i)
            if (list->icon_cache.Item(i).key_text == c.key) {
                found = true;
                EXPECT_EQ(list->icon_cache.Item(i).int_value, index) << c.path;
            }
        EXPECT_TRUE(found) << c.path;
    }
    // A missing program file falls back to its ending's cached icon; so does one whose path
    // is longer than the system takes, which is not even asked for (a log line says so).
    msg_ring_init(20);
    const int exe = list->GetImageIndex((dir + "/missing.exe").c_str());
    EXPECT_GE(exe, 0);
    EXPECT_EQ(RingText().find("not asked for"), std::string::npos);
    std::string too_long = dir;
    while (static_cast<int>(too_long.size()) <= IExplorer::kMaxPath)
        too_long += "/folder";
    too_long += "/tool.exe";
    EXPECT_EQ(list->GetImageIndex(too_long.c_str()), exe);
    EXPECT_NE(RingText().find("Icon of a file not asked for"), std::string::npos);
    msg_ring_free();
}

} // namespace
