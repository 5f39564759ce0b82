// The sync status window on a real X server (run under xvfb-run): grabbed from the screen it
// stands centred on the desktop, its strip shows the failure text whole and readable beside
// a red dot and the "Synchronize" button, and while a command runs the dot pulses from yellow
// towards green. The grab is kept as "sync-status.png". Every text of the window is whole and
// readable (the shared text-fit and contrast check) in the default and a dark scheme, also a
// refused version's long message; and a double click on another window's strip opens it.
#include "platform/rtl/testbindir_testing.h"
#include "sync/syncstatuswindow.h"

#include "appearance/theme_testing.h"
#include "controls/drawntext_testing.h"
#include "controls/ibutton.h"
#include "controls/iedit.h"
#include "controls/ipanel.h"
#include "controls/textfit_testing.h"
#include "lang/layout.h"
#include "platform/vcl/application.h"
#include "platform/vcl/application_testing.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/screengrab.h"
#include "platform/win/input.h"
#include "platform/win/wndmgr.h"
#include "runtime/scheduler.h"
#include "shell/windowregistry.h"
#include "sync/session.h"
#include "sync/session_testing.h"
#include "sync/syncstate.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

using qm::vcl::test::LoopUntil;
using qm::vcl::test::RunLoopFor;

class SyncStatusOnX : public SessionTest {
  public:
    void SetUp() override {
        SessionTest::SetUp();
        SyncStatusDisplayStart();
    }
    void TearDown() override {
        SetOnEveryPoint1(nullptr, nullptr);
        SyncStatusFree();
        SyncStatusDisplayStop();
        SessionTest::TearDown();
    }
};

// A control's rectangle in the screen grab of the window's client area.
TRect InGrab(TSyncStatus* w, TControl* control) {
    const TPoint at = w->ScreenToClient(control->ClientToScreen(TPoint(0, 0)));
    return TRect(at.x, at.y, at.x + control->Width(), at.y + control->Height());
}

TEST_F(SyncStatusOnX, TheWindowShowsTheFailureCentredWithARedDotAndPulsesWhileSynchronizing) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (xvfb-run)";
    SetAccount("127.0.0.1:1");
    SyncFail("-ERR Quota exceeded");
    SyncStatusChanged();
    TSyncStatus* w = QuillmateFindSyncStatus();
    OpenWindow(w);
    RunLoopFor(500);

    RECT work{};
    ASSERT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0));
    EXPECT_NEAR(w->Left() + w->Width() / 2, (work.left + work.right) / 2, 2) << "centred";
    EXPECT_NEAR(w->Top() + w->Height() / 2, (work.top + work.bottom) / 2, 2);
    EXPECT_STREQ(w->Caption().c_str(), "-ERR Quota exceeded");

    const TPoint origin = w->ClientToScreen(TPoint(0, 0));
    const TRect client(origin.x, origin.y, origin.x + w->ClientWidth(),
                       origin.y + w->ClientHeight());
    std::unique_ptr<TBitmap> grab = GrabScreenRect(client);
    ASSERT_TRUE(grab && grab->Width() == client.Width());
    const std::filesystem::path dir = std::filesystem::path(QM_TEST_BIN_DIR) / "screenshots";
    std::filesystem::create_directories(dir);
    grab->SaveToFile((dir / "sync-status.png").string().c_str());

    const char* status = "Status: Not synchronized with server. -ERR Quota exceeded";
    EXPECT_TRUE(
        ShowsText(grab.get(), InGrab(w, w->StatusStaticText), status, w->StatusStaticText->Font()))
        << "the whole status text, readable on the screen";
    EXPECT_TRUE(ShowsText(grab.get(), InGrab(w, w->CloseCheckbox),
                          "Automatically close when synchronized", w->CloseCheckbox->Font()));
    EXPECT_STREQ(w->StatusButton->Caption().c_str(), "Synchronize");
    EXPECT_GT(w->StatusButton->Width(), 0);
    const TRect dot = InGrab(w, w->StatusPaintBox);
    const TPoint middle(dot.Left + 4, dot.Top + dot.Height() / 2 - 1);
    EXPECT_EQ(ColorToRGB(grab->Canvas()->Pixel(middle.x, middle.y)), ColorToRGB(clRed));

    // A command in flight: the dot starts yellow and turns green within half a second.
    SetOnEveryPoint1([](void*) { SyncEveryPoint1(); }, nullptr);
    SyncSetPopState(POP_GET_QUOTA);
    SyncStatusChanged();
    bool yellow = false, greener = false;
    LoopUntil(
        [&] {
            const auto c = static_cast<std::uint32_t>(
                ColorToRGB(GrabScreenRect(client)->Canvas()->Pixel(middle.x, middle.y)));
            if (GetRValue(c) > 0xE0 && GetGValue(c) > 0xE0 && GetBValue(c) < 0x40) yellow = true;
            if (GetRValue(c) < 0x60 && GetGValue(c) > 0x70 && GetBValue(c) < 0x40) greener = true;
            return yellow && greener;
        },
        5000);
    EXPECT_TRUE(yellow) << "yellow at the start of the pulse";
    EXPECT_TRUE(greener) << "green at its middle";
    SyncSetPopState(POP_S_AVAIL);
}

TEST_F(SyncStatusOnX, EveryTextIsWholeAndReadableInBothSchemesWithALongMessage) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (xvfb-run)";
    SetAccount("127.0.0.1:1");
    const char* const failures[] = {
        "-ERR Quota exceeded",
        "Your version (0.9.1) is too old. You need to upgrade to version 99.0 or later",
    };
    for (bool dark : {false, true}) {
        std::unique_ptr<themetest::DarkScheme> scheme;
        if (dark) scheme = std::make_unique<themetest::DarkScheme>("syncstatus-textfit");
        SyncStatusFree();
        SyncStatusDisplayStart();
        for (const char* failure : failures) {
            SyncFail(failure);
            SyncStatusChanged();
            TSyncStatus* w = QuillmateFindSyncStatus();
            ASSERT_NE(w, nullptr);
            OpenWindow(w);
            RunLoopFor(200);
            EXPECT_EQ("", text_fit_testing::TextFitFaults(w))
                << (dark ? "dark: " : "default: ") << failure;
        }
    }
}

TEST_F(SyncStatusOnX, ADoubleClickOnAWindowsStripOpensTheSyncStatusWindow) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (xvfb-run)";
    SetAccount("127.0.0.1:1");
    SyncFail("-ERR Quota exceeded");
    SyncStatusChanged();
    TSyncStatus* status_window = QuillmateFindSyncStatus();
    ASSERT_NE(status_window, nullptr);
    ASSERT_FALSE(status_window->Visible());

    // A window with a strip of its own at the bottom, as the calendar window has it.
    TIForm other(nullptr);
    other.SetBounds(60, 60, 500, 200);
    IPanel* bottom = LayoutPanel(&other, &other, alBottom, 23);
    const SyncStatusStripControls strip = SyncStatusStripBuild(&other, bottom);
    SyncStatusStripFit(bottom, strip, other.Font());
    SyncStatusAdd(&other, strip.dot, strip.strip, strip.text, strip.button);
    other.Show();
    RunLoopFor(300);
    const TPoint at = strip.text->ClientToScreen(TPoint(10, strip.text->Height() / 2));
    Mouse->SetCursorPos(at);
    RunLoopFor(60);
    for (int i = 0; i < 2; i++) {
        mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
        mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
    }
    EXPECT_TRUE(LoopUntil([&] { return status_window->Visible(); }, 5000))
        << "the double click opens the window at once";
    SyncStatusRemove(&other);
    other.Hide();
}

} // namespace
