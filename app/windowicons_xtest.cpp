// The windows' icons of the running program as the desktop gets them: the real program, run as
// its own process with the pictures the build drew beside it, on a real X server. The icon a
// window carries is what the window manager and the task bar read, the window's _NET_WM_ICON
// property (read with xprop): the calendar window carries the calendar picture ("Calendar.ico")
// and the preferences window the program's own ("Main.ico"), each at 16 by 16 and 32 by 32 so
// that the desktop draws the size it needs without scaling.
#include "app/programrun_testing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using namespace program_run_testing;

struct WindowIcon {
    int width = 0, height = 0;
    std::vector<uint32_t> argb; // rows from the top
};

// The images of the window's _NET_WM_ICON: width, height and the pixels, one after another.
std::vector<WindowIcon> IconsOf(const std::string& window) {
    const std::string text =
        Output("xprop -id " + window + " -f _NET_WM_ICON 32c '=$0+' _NET_WM_ICON");
    std::vector<uint32_t> values;
    const size_t equals = text.find('=');
    if (equals == std::string::npos) return {};
    for (const char* p = text.c_str() + equals + 1; *p;) {
        char* end = nullptr;
        const unsigned long value = std::strtoul(p, &end, 10);
        if (end == p) {
            ++p;
            continue;
        }
        values.push_back(static_cast<uint32_t>(value));
        p = end;
    }
    std::vector<WindowIcon> icons;
    for (size_t i = 0; i + 2 <= values.size();) {
        WindowIcon icon;
        icon.width = static_cast<int>(values[i]), icon.height = static_cast<int>(values[i + 1]);
        const size_t pixels = static_cast<size_t>(icon.width) * icon.height;
        if (icon.width <= 0 || icon.height <= 0 || i + 2 + pixels > values.size()) break;
        icon.argb.assign(values.begin() + i + 2, values.begin() + i + 2 + pixels);
        icons.push_back(icon);
        i += 2 + pixels;
    }
    return icons;
}

// The opaque pixels within a few steps of the colour (0xRRGGBB).
int Near(const WindowIcon& icon, uint32_t rgb) {
    int n = 0;
    for (uint32_t p : icon.argb) {
        auto near = [&](int shift) {
            return std::abs(static_cast<int>((p >> shift) & 255) -
                            static_cast<int>((rgb >> shift) & 255)) <= 12;
        };
        n += (p >> 24) == 255 && near(16) && near(8) && near(0);
    }
    return n;
}

const WindowIcon* OfSize(const std::vector<WindowIcon>& icons, int size) {
    for (const WindowIcon& icon : icons)
        if (icon.width == size && icon.height == size) return &icon;
    return nullptr;
}

constexpr uint32_t kNavy = 0x1F3A5F;   // the outlines of the program's mark and calendar
constexpr uint32_t kQuill = 0xD9A441;  // the quill of the program's mark
constexpr uint32_t kOrange = 0xEF6C00; // the calendar page's head

TEST(WindowIconsOfTheProgram, TheCalendarAndThePreferencesWindowsCarryTheirPicturesAtBothSizes) {
    ASSERT_NE(nullptr, rtl_getenv("DISPLAY")) << "runs under an X server";
    ProgramRun run(fs::temp_directory_path() / "windowicons-program");
    ASSERT_TRUE(run.Built());
    ASSERT_TRUE(fs::exists(run.folder() / "from" / "Calendar.ico"));
    ASSERT_TRUE(fs::exists(run.folder() / "from" / "Main.ico"));
    // Without an account "-cal" opens the calendar window, a help message over it and then
    // the preferences window.
    ASSERT_TRUE(run.Start({"-cal"}));
    std::string calendar;
    ASSERT_TRUE(WaitUntil([&] {
        std::istringstream ids(Output("xdotool search --onlyvisible --name '^Calendar for'"));
        return static_cast<bool>(ids >> calendar);
    })) << "-cal opened no calendar window";
    // The window carries the program's own icon for a moment before the calendar window puts
    // its picture in place: read until the calendar's picture is there (or time runs out).
    std::vector<WindowIcon> icons;
    EXPECT_TRUE(WaitUntil([&] {
        icons = IconsOf(calendar);
        const WindowIcon* big = OfSize(icons, 32);
        return OfSize(icons, 16) && big && Near(*big, kOrange) >= 40;
    })) << "the calendar window's icon at 16 and 32 pixels: "
        << icons.size() << " images";
    if (const WindowIcon* big = OfSize(icons, 32)) {
        EXPECT_GE(Near(*big, kOrange), 40) << "the calendar page's head";
        EXPECT_GE(Near(*big, kNavy), 60) << "its outline and days";
        EXPECT_EQ(Near(*big, kQuill), 0) << "not the program's mark";
    }

    const std::string message = WaitForWindow("Quillmate");
    ASSERT_FALSE(message.empty()) << "no help message";
    ASSERT_TRUE(Tool("xdotool windowfocus --sync " + message + " key Return"));
    const std::string preferences = WaitForWindow("Preferences");
    ASSERT_FALSE(preferences.empty());
    EXPECT_TRUE(WaitUntil([&] {
        icons = IconsOf(preferences);
        return OfSize(icons, 16) && OfSize(icons, 32);
    })) << "the preferences window's icon at 16 and 32 pixels: "
        << icons.size() << " images";
    if (const WindowIcon* big = OfSize(icons, 32)) {
        EXPECT_GE(Near(*big, kNavy), 60) << "the envelope's outline";
        EXPECT_GE(Near(*big, kQuill), 15) << "the quill";
        EXPECT_EQ(Near(*big, kOrange), 0) << "not the calendar";
    }
    if (const WindowIcon* small = OfSize(icons, 16)) {
        EXPECT_GE(Near(*small, kNavy), 10);
    }
    ASSERT_TRUE(run.Stop());
}

} // namespace
