// The preferences window on a real X server: what its title and pages draw. With
// QM_SCREENSHOT_DIR set, the grabs are kept there as "preferences-calendar.png" and
// "preferences-system.png" (docs/screenshots/ holds them).
#include "prefs/window/prefswindow.h"
#include "prefs/window/prefswindow_testing.h"

#include "controls/ipanel.h"
#include "platform/rtl/environ.h"
#include "platform/vcl/application.h"
#include "prefs/store/preferences.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

bool Dark(TColor c) {
    int v = static_cast<int>(c);
    return (v & 0xFF) < 90 && ((v >> 8) & 0xFF) < 90 && ((v >> 16) & 0xFF) < 90;
}

// The dark (text) pixels of a rectangle of the grab, as a string of 0 and 1.
std::string DarkMap(TBitmap* grab, const TRect& r) {
    std::string map;
    for (int y = r.Top; y < r.Bottom; y++)
        for (int x = r.Left; x < r.Right; x++)
            map += Dark(grab->Canvas()->Pixel(x, y)) ? '1' : '0';
    return map;
}

TEST(PrefsWindowX, TitleAndPageDrawTheChosenPage) {
    fs::path root = fs::temp_directory_path() / "prefswin_xtest";
    fs::remove_all(root);
    fs::create_directories(root / "user");
    fs::create_directories(root / "program");
    TPreferences store(PrefsFolders{(root / "user").string().append("/").c_str(),
                                    (root / "program").string().append("/").c_str()});
    store.PrefsCreate();
    store.SetOldValues();
    TPreferencesWindow w(&store);
    w.Show();
    std::string titles[2], pages[2];
    const char* shots[2] = {"preferences-calendar", "preferences-system"};
    int index[2] = {2, 5};
    for (int i = 0; i < 2; i++) {
        w.MainTab()->SetActivePageIndex(index[i]);
        w.TreeTab()->TreeTabChange();
        for (int k = 0; k < 20; k++)
            Application->ProcessMessages();
        TPoint form = w.ClientOrigin();
        TPoint title = w.PrefPanel()->ClientOrigin();
        TRect title_rect{title.x - form.x + 4, title.y - form.y + 3,
                         title.x - form.x + w.PrefPanel()->Width() - 4, title.y - form.y + 22};
        TRect page_rect{title.x - form.x + 4, title.y - form.y + 30, title.x - form.x + 300,
                        title.y - form.y + 100};
        std::unique_ptr<TBitmap> grab(w.GetFormImage());
        ASSERT_TRUE(grab);
        if (const char* dir = rtl_getenv("QM_SCREENSHOT_DIR"))
            grab->SaveToFile((std::string(dir) + "/" + shots[i] + ".png").c_str());
        titles[i] = DarkMap(grab.get(), title_rect);
        pages[i] = DarkMap(grab.get(), page_rect);
        // The title and the page's controls are drawn in dark text.
        EXPECT_NE(titles[i].find('1'), std::string::npos) << shots[i];
        EXPECT_NE(pages[i].find('1'), std::string::npos) << shots[i];
    }
    // Each page draws its own caption in the title and its own controls.
    EXPECT_NE(titles[0], titles[1]);
    EXPECT_NE(pages[0], pages[1]);
    w.Hide();
    fs::remove_all(root);
}

} // namespace
