// The tray icon of the running program as a person sees it: the real program, run as its own
// process with the pictures the build drew beside it, on a real X server under a real tray
// host ("trayer"), with an account on the Quillpost test server. Each state it reaches shows
// a picture of its own, told by its badge's colour in the host's strip: not connected while its
// server does not answer, connecting (its two frames, while the server takes its time over the
// file listing), connected once it is in step, and a due reminder blinking between the
// calendar picture and the connected one. Every grab differs from the others; each is kept in
// the build folder's "screenshots" folder as "program-tray-<state>.png".
#include "app/programrun_testing.h"
#include "notify/trayhost_testing.h"
#include "platform/rtl/testbindir_testing.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/screengrab.h"
#include "prefs/store/preferences.h"
#include "tests/quillpost/testserver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using namespace program_run_testing;
using namespace notify_test;

// The place of the icon in the host's strip: the 16 by 16 square from the top left of what
// differs from the host's ground at the right end of the screen, where the host docks. The
// program's mark (the envelope's left edge, the quill's tip) fixes that corner in every state.
TRect IconPlace() {
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    const TRect strip(width - 120, height - 40, width, height);
    std::unique_ptr<TBitmap> shot = GrabScreenRect(strip);
    if (!shot) return TRect(0, 0, 0, 0);
    // The host's ground is at the screen's corner; the screen beside the host is black.
    const TColor ground = shot->Canvas()->Pixel(shot->Width() - 1, shot->Height() - 1);
    int left = shot->Width(), top = shot->Height();
    for (int y = 0; y < shot->Height(); ++y)
        for (int x = 0; x < shot->Width(); ++x)
            if (const TColor p = shot->Canvas()->Pixel(x, y); p != ground && p != 0)
                left = std::min(left, x), top = std::min(top, y);
    if (left == shot->Width()) return TRect(0, 0, 0, 0);
    return TRect(strip.Left + left, strip.Top + top, strip.Left + left + 16, strip.Top + top + 16);
}

// The grab of the icon once the host's strip shows the badge (and, when other is given, the
// grab differs from it), for up to 30 seconds; null when it never does.
std::unique_ptr<TBitmap> IconWith(TColor badge, TBitmap* other = nullptr) {
    std::unique_ptr<TBitmap> icon;
    const bool shown = WaitUntil([&] {
        if (FindBadge(badge).Width() == 0) return false;
        icon = GrabScreenRect(IconPlace());
        if (!icon || CountNear(*icon, badge) < kBadgePixels) return false;
        if (!other) return true;
        for (int y = 0; y < icon->Height(); ++y)
            for (int x = 0; x < icon->Width(); ++x)
                if (icon->Canvas()->Pixel(x, y) != other->Canvas()->Pixel(x, y)) return true;
        return false;
    });
    return shown ? std::move(icon) : nullptr;
}

int Differing(TBitmap& a, TBitmap& b) {
    int n = 0;
    for (int y = 0; y < a.Height() && y < b.Height(); ++y)
        for (int x = 0; x < a.Width() && x < b.Width(); ++x)
            n += a.Canvas()->Pixel(x, y) != b.Canvas()->Pixel(x, y);
    return n;
}

void Keep(TBitmap& icon, const std::string& state) {
    const fs::path dir = fs::path(QM_TEST_BIN_DIR) / "screenshots";
    fs::create_directories(dir);
    icon.SaveToFile((dir / ("program-tray-" + state + ".png")).string().c_str());
}

class TrayIconsOfTheProgram : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(nullptr, rtl_getenv("DISPLAY")) << "runs under an X server";
        ASSERT_TRUE(run_.Built());
        for (const char* name : {"TrayNotConnected.ico", "TrayConnected.ico", "TrayConnecting.ico",
                                 "TrayConnecting2.ico", "TrayCalendar.ico"})
            ASSERT_TRUE(fs::exists(run_.folder() / "from" / name))
                << name << " is built beside the program and named in its manifest";
        server_.store().AddUser("alice", "secret", "alice@example.org");
        std::string error;
        ASSERT_TRUE(server_.Start(&error)) << error;
        host_started_ =
            Tool("trayer --edge bottom --align right --widthtype request --height 32 "
                 "--transparent false --tint 0xffffff --SetDockType true >/dev/null 2>&1 & "
                 "echo $! >'" +
                 (run_.folder() / "trayer.pid").string() + "'; true");
        Pause(1000);
    }
    void TearDown() override {
        const std::string pid = ReadAll(run_.folder() / "trayer.pid");
        if (!pid.empty()) Tool("kill " + pid);
        server_.Stop();
    }
    fs::path UserFolder() {
        for (const auto& entry : fs::recursive_directory_iterator(run_.folder()))
            if (entry.path().filename() == "instance.lock") return entry.path().parent_path();
        return fs::path();
    }
    // The account, on the server at that address.
    void WriteAccount(const fs::path& user, const std::string& server) {
        TPreferences prefs(
            {(user.string() + "/").c_str(), ((run_.folder() / "from").string() + "/").c_str()});
        prefs.PrefsCreate();
        prefs.upload_pop_server = server.c_str();
        prefs.upload_email = "alice@example.org";
        prefs.upload_smtp_server = "127.0.0.1";
        prefs.upload_smtp_auth_user = "alice";
        ASSERT_TRUE(prefs.SaveDo());
        // The password as the preferences window stores it: the program protects it for its
        // own user when it first reads it.
        std::ofstream(user / "Quillmate_Local_Prefs.txt", std::ios::binary | std::ios::app)
            << "1:upload_smtp_auth_pass secret:\r\n";
    }

    ProgramRun run_{fs::temp_directory_path() / "trayicons-program"};
    quillpost::Server server_;
    bool host_started_ = false;
};

TEST_F(TrayIconsOfTheProgram, EachStateItReachesShowsItsOwnPicture) {
    ASSERT_TRUE(host_started_) << "trayer is installed by scripts/setup.sh";
    // A first run makes the user data folder.
    ASSERT_TRUE(run_.Start({}));
    ASSERT_FALSE(WaitForWindow("Preferences").empty());
    ASSERT_TRUE(run_.Stop());
    const fs::path user = UserFolder();
    ASSERT_FALSE(user.empty()) << "no user data folder";

    // No server answers at the account's address: not connected.
    WriteAccount(user, "127.0.0.1:9");
    ASSERT_TRUE(run_.Start({}));
    std::unique_ptr<TBitmap> not_connected = IconWith(kBadgeNotConnected);
    ASSERT_TRUE(not_connected) << "the not-connected picture in the host's strip";
    Keep(*not_connected, "not-connected");
    ASSERT_TRUE(run_.Stop());

    // The server takes its time over the listing of the files: the program shows it is
    // connecting, turning between the two frames, and then that it is connected.
    WriteAccount(user, "127.0.0.1:" + std::to_string(server_.plain_port()));
    server_.Delay("xfile_liste", std::chrono::milliseconds(6000));
    ASSERT_TRUE(run_.Start({}));
    std::unique_ptr<TBitmap> connecting = IconWith(kBadgeConnecting);
    ASSERT_TRUE(connecting) << "the connecting picture";
    std::unique_ptr<TBitmap> connecting2 = IconWith(kBadgeConnecting, connecting.get());
    ASSERT_TRUE(connecting2) << "the second frame of the connecting picture";
    Keep(*connecting, "connecting");
    Keep(*connecting2, "connecting2");
    server_.ClearFaults();
    std::unique_ptr<TBitmap> connected = IconWith(kBadgeConnected);
    ASSERT_TRUE(connected) << "the connected picture";
    Keep(*connected, "connected");
    ASSERT_TRUE(run_.Stop());

    // A reminder fell due while the program was not running: at the start it blinks between the
    // calendar picture and the connected one.
    const fs::path account = user / "alice@example.org";
    fs::create_directories(account);
    const long start = static_cast<long>(std::time(nullptr)) - 60;
    std::ofstream(account / "calendar.txt", std::ios::binary)
        << "Version 2\r\n1  x_duration=\"3600\" x_event_start=\"" << start
        << "\" x_name=\"Stand-up meeting\" x_notify_when_occurs=\"1\"\r\n";
    ASSERT_TRUE(run_.Start({}));
    std::unique_ptr<TBitmap> calendar = IconWith(kBadgeCalendar);
    ASSERT_TRUE(calendar) << "the calendar picture";
    Keep(*calendar, "calendar");
    std::unique_ptr<TBitmap> blink = IconWith(kBadgeConnected, calendar.get());
    ASSERT_TRUE(blink) << "the other half of the blink";
    EXPECT_TRUE(IconWith(kBadgeCalendar, blink.get())) << "and back";
    ASSERT_TRUE(run_.Stop());

    // Every grab differs from every other; each shows its own badge and none of the others'.
    const struct {
        const char* name;
        TBitmap* grab;
        TColor badge;
    } states[] = {
        {"not connected", not_connected.get(), kBadgeNotConnected},
        {"connecting", connecting.get(), kBadgeConnecting},
        {"connecting 2", connecting2.get(), kBadgeConnecting},
        {"connected", connected.get(), kBadgeConnected},
        {"calendar", calendar.get(), kBadgeCalendar},
    };
    for (const auto& a : states) {
        EXPECT_GE(CountNear(*a.grab, a.badge), kBadgePixels) << a.name;
        for (const auto& b : states) {
            if (&a == &b) continue;
            EXPECT_GT(Differing(*a.grab, *b.grab), 4) << a.name << " looks like " << b.name;
            if (a.badge == b.badge) continue;
            EXPECT_LT(CountNear(*a.grab, b.badge), kBadgePixels)
                << a.name << " shows the badge of " << b.name;
        }
    }
}

} // namespace
