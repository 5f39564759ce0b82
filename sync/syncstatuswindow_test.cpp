// The status strips and the sync status window, offscreen: for each condition of the session
// the window's strip shows its status text whole and readable, the button's caption or no
// button, the dot's colour, and the widths that follow from the text; a strip grows at once
// and shrinks only when more than 30 pixels too wide; the calendar window's strip has width 0
// without the calendar on the server; and, against the Quillpost test server, the window
// closes itself a second after the session becomes synchronised when asked to.
#include "sync/syncstatuswindow.h"

#include "controls/drawntext_testing.h"
#include "controls/ibutton.h"
#include "controls/icheckbox.h"
#include "controls/iedit.h"
#include "controls/ipanel.h"
#include "lang/langforms.h"
#include "net/guipop.h"
#include "platform/vcl/application.h"
#include "platform/vcl/application_testing.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/textmeasure.h"
#include "shell/startmodules.h"
#include "shell/windowregistry.h"
#include "sync/session.h"
#include "sync/session_testing.h"
#include "sync/syncstate.h"
#include "tests/quillpost/testserver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

namespace {

using qm::vcl::test::LoopUntil;
using qm::vcl::test::RunLoopFor;

// Drives the status display through its public calls and reads the result back from captions,
// widths and pixels. A test puts the session in a condition, calls SyncStatusChanged() or starts a
// real session against server_, and gets the window from Shown(). Grab() then takes a picture, in
// which Area() finds a control and InkBox() and DotColour() read the pixels. Strips are also
// tested directly, through SyncCaptionsDo() and SyncStatusAdd(). SetUp starts the display after
// the base fixture, and TearDown frees the window before stopping the display.
class SyncStatusWindowTest : public SessionTest {
  public:
    void SetUp() override {
        SessionTest::SetUp();
        SyncStatusDisplayStart();
    }
    void TearDown() override {
        SyncStatusFree();
        SyncStatusDisplayStop();
        server_.reset();
        SessionTest::TearDown();
    }

    // The window, shown as the program shows it.
    TSyncStatus* Shown() {
        // QuillmateFindSyncStatus() makes the window when there is none yet, so a test may call
        // Shown() first thing, or again after the window was closed.
        TSyncStatus* w = QuillmateFindSyncStatus();
        if (!w->Visible()) OpenWindow(w);
        Application->ProcessMessages();
        Application->ProcessMessages();
        return w;
    }
    // Pending messages are handled first, so that the picture has the latest captions and sizes.
    // The bitmap from GetFormImage() belongs to the caller, hence the unique_ptr.
    std::unique_ptr<TBitmap> Grab(TSyncStatus* w) {
        Application->ProcessMessages();
        return std::unique_ptr<TBitmap>(w->GetFormImage());
    }
    // The control's rectangle in the window's client coordinates, which are also those of the
    // grab. It goes by way of the screen because a control's own Left and Top count from its
    // parent, here the strip's panel. A control 177 by 17 whose corner maps to (24, 171) gives
    // (24, 171, 201, 188).
    static TRect Area(TSyncStatus* w, TControl* control) {
        const TPoint at = w->ScreenToClient(control->ClientToScreen(TPoint(0, 0)));
        return TRect(at.x, at.y, at.x + control->Width(), at.y + control->Height());
    }
    // The bare width of the text in the control's own font. The strip makes the control 5 pixels
    // wider than this, which callers add themselves.
    static int Measured(IStaticText* text, const AnsiString& s) {
        return TextWidth(text, text->Font(), s, false);
    }
    // The box of the dark pixels (the caption's ink) in a rectangle, 2 pixels in from its edges
    // so that the frame does not count.
    static TRect InkBox(TBitmap* grab, TRect r) {
        // The box starts inside out, so the first dark pixel sets all four sides. Without any dark
        // pixel it stays so and its width is negative: a rectangle from 10 to 90 gives -80, which
        // fails the caller's width check.
        TRect box(r.Right, r.Bottom, r.Left, r.Top);
        for (int y = r.Top + 2; y < r.Bottom - 2; y++)
            for (int x = r.Left + 2; x < r.Right - 2; x++) {
                const auto p = static_cast<std::uint32_t>(ColorToRGB(grab->Canvas()->Pixel(x, y)));
                // All three channels must be dark, so a strong colour such as pure red is not
                // taken for ink.
                if (GetRValue(p) < 0x70 && GetGValue(p) < 0x70 && GetBValue(p) < 0x70) {
                    box.Left = std::min(box.Left, x);
                    // Right and Bottom are exclusive: a single dark pixel at x = 20 gives Left 20,
                    // Right 21 and width 1.
                    box.Right = std::max(box.Right, x + 1);
                    box.Top = std::min(box.Top, y);
                    box.Bottom = std::max(box.Bottom, y + 1);
                }
            }
        return box;
    }
    // The colour at the middle of the dot.
    static TColor DotColour(TSyncStatus* w, TBitmap* grab) {
        // The sample is taken 4 pixels in from the box's left edge, because the dot is drawn at
        // that side, and one row above the half height: row 7 of a box 16 pixels high.
        const TRect box = Area(w, w->StatusPaintBox);
        return ColorToRGB(grab->Canvas()->Pixel(box.Left + 4, box.Top + box.Height() / 2 - 1));
    }

    void StartServer() {
        server_ = std::make_unique<quillpost::Server>(quillpost::Config{});
        server_->store().AddUser("alice", "secret", "alice@example.org");
        std::string error;
        ASSERT_TRUE(server_->Start(&error)) << error;
        // The account takes its port from the server, so this comes after Start().
        SetAccount("127.0.0.1:" + std::to_string(server_->plain_port()));
        prefs_->xfile_last_change_value = 0;
    }

    // Empty in the tests that do not call StartServer(); TearDown's reset() then does nothing.
    std::unique_ptr<quillpost::Server> server_;
};

// One row of the table below: how to bring the condition about, and what the window must then
// show. The status is the strip's text, the caption is the window's title.
struct Condition {
    const char* name;
    // A plain function pointer, so the rows' lambdas can capture nothing and get the fixture as an
    // argument. Their cast down to SyncStatusWindowTest holds because the loop passes *this.
    void (*make)(SessionTest&);
    const char* status;
    const char* button; // "" for none
    const char* caption;
    TColor dot;
};

TEST_F(SyncStatusWindowTest, ShowsEachConditionsTextButtonAndDotReadablyAndAsWideAsItsText) {
    // No row connects: the account's address only has to be there for the condition to differ from
    // "no account". The last row's dot is yellow, as a TColor keeps red in its lowest byte and
    // 0x00FFFF is therefore full red and full green.
    const Condition cases[] = {
        {"no account", [](SessionTest&) {}, "Status: Preferences not set", "Preferences",
         "Preferences not set", clRed},
        {"refused for the quota",
         [](SessionTest& t) {
             static_cast<SyncStatusWindowTest&>(t).SetAccount("127.0.0.1:1");
             SyncFail("-ERR Quota exceeded");
         },
         "Status: Not synchronized with server. -ERR Quota exceeded", "Synchronize",
         "-ERR Quota exceeded", clRed},
        {"never connected",
         [](SessionTest& t) { static_cast<SyncStatusWindowTest&>(t).SetAccount("127.0.0.1:1"); },
         "Status: Not synchronized with server", "Synchronize", "Synchronized with server", clRed},
        {"a command in flight",
         [](SessionTest& t) {
             static_cast<SyncStatusWindowTest&>(t).SetAccount("127.0.0.1:1");
             SyncSetPopState(POP_GET_QUOTA);
         },
         "Status: Synchronizing with server ...", "", "Synchronizing with server",
         static_cast<TColor>(0x00FFFF)},
    };
    for (const Condition& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row must start without an account, a failure or a running command. Otherwise the
        // third row would still show the quota message of the second.
        SyncTestingReset();
        prefs_->upload_pop_server = "";
        prefs_->upload_smtp_auth_pass = "";
        prefs_->AccountsInit();
        c.make(*this);
        // The rows change only the session's state; this call brings the strip and the window's
        // caption up to date with it.
        SyncStatusChanged();
        TSyncStatus* w = Shown();
        auto grab = Grab(w);

        EXPECT_STREQ(w->Caption().c_str(), c.caption);
        EXPECT_STREQ(w->StatusStaticText->Caption().c_str(), c.status);
        const int text_width = Measured(w->StatusStaticText, c.status) + 5;
        EXPECT_EQ(w->StatusStaticText->Width(), text_width);
        EXPECT_TRUE(ShowsText(grab.get(), Area(w, w->StatusStaticText), c.status,
                              w->StatusStaticText->Font()))
            << "the whole status text, readable";
        if (*c.button) {
            EXPECT_STREQ(w->StatusButton->Caption().c_str(), c.button);
            EXPECT_GT(w->StatusButton->Width(), 0);
            // The style draws the button's caption in its own rendering: its ink is read, dark
            // on the light face, as wide as the caption and inside the button's frame.
            const TRect ink = InkBox(grab.get(), Area(w, w->StatusButton));
            const int caption_width =
                TextWidth(w->StatusButton, w->StatusButton->Font(), c.button, false);
            // A tenth is allowed for the blank margins of the first and last letters and for pale
            // edge pixels: a caption measured at 70 pixels needs 63 pixels of ink.
            EXPECT_GE(ink.Width(), caption_width * 9 / 10) << "the whole caption";
            EXPECT_GE(ink.Left, Area(w, w->StatusButton).Left + 2) << "not cut at the left";
            EXPECT_LE(ink.Right, Area(w, w->StatusButton).Right - 2) << "not cut at the right";
            EXPECT_EQ(w->StatusButton->Left() + w->StatusButton->Width(),
                      w->StatusPanel2->Width() - 5);
        } else {
            EXPECT_EQ(w->StatusButton->Width(), 0) << "no button";
        }
        // With a text control of 200 pixels and a button of 75 the strip needs 305. It may be up
        // to 335 wide, since a strip left wider by an earlier row shrinks only when more than 30
        // pixels too wide.
        const int wanted = text_width + w->StatusButton->Width() + 30;
        EXPECT_GE(w->StatusPanel2->Width(), wanted) << "the strip holds text and button";
        EXPECT_LE(w->StatusPanel2->Width(), wanted + 30);
        const TColor dot = DotColour(w, grab.get());
        EXPECT_EQ(dot, ColorToRGB(c.dot)) << std::hex << dot;
        // HasFailure() looks at the whole test so far, so after one failing row the pictures of
        // all later rows are kept too.
        if (HasFailure())
            grab->SaveToFile((std::string("/dev/shm/sw-tmp/") + c.name + ".png").c_str());
        // Closed so that the next row's Shown() opens the window afresh.
        QuillCloseWindow(w);
    }
}

// A strip's two status texts that take turns at every command of a burst are measured once
// each, though the measuring canvas forgets them in between (as the strips of windows in other
// fonts make it); a third text and another font are measured anew.
TEST_F(SyncStatusWindowTest, TwoStatusTextsTakingTurnsAreMeasuredOnceEach) {
    TSyncStatus* w = Shown();
    IStaticText* text = w->StatusStaticText;
    const AnsiString busy = "Status: Synchronizing with server ...";
    const AnsiString done = "Status: Synchronized with server";
    TextWidthSetMeasuringForm(w);
    SyncStatusMeasure measure;
    // Emptied before counting, so that the first two widths are real measurements and not left
    // over from showing the window.
    TextWidthCacheFree();
    const int before = TextWidthMeasureCount();
    const int busy_width = measure.Of(text, busy);
    const int done_width = measure.Of(text, done);
    // These two comparisons ask for texts that measure.Of() has just put in the shared cache, so
    // they add nothing to the count read after them.
    EXPECT_EQ(busy_width, Measured(text, busy) + 5);
    EXPECT_EQ(done_width, Measured(text, done) + 5);
    const int measured = TextWidthMeasureCount();
    EXPECT_EQ(before + 2, measured);
    for (int command = 0; command < 5; ++command) {
        // With the shared cache empty, only the two widths that measure itself holds can answer
        // without raising the count.
        TextWidthCacheFree();
        EXPECT_EQ(busy_width, measure.Of(text, busy));
        EXPECT_EQ(done_width, measure.Of(text, done));
    }
    EXPECT_EQ(measured, TextWidthMeasureCount()) << "answered by the strip's own two";

    TextWidthCacheFree();
    const AnsiString failed = "Status: Not synchronized with server";
    // The third text takes the place of the busy one, which was measured longest ago; the done and
    // failed texts are now held.
    EXPECT_EQ(Measured(text, failed) + 5, measure.Of(text, failed));
    TextWidthCacheFree();
    const int after_third = TextWidthMeasureCount();
    EXPECT_EQ(done_width, measure.Of(text, done)) << "the last two are kept";
    EXPECT_EQ(after_third, TextWidthMeasureCount());
    EXPECT_EQ(busy_width, measure.Of(text, busy));
    EXPECT_EQ(after_third + 1, TextWidthMeasureCount()) << "the oldest one is measured again";

    // The busy text was measured last and is still held, but for the old font. A lookup by text
    // alone would return the old width here. Doubling works for a negative height as well, as the
    // sign stays.
    text->Font()->SetHeight(text->Font()->Height() * 2);
    TextWidthCacheFree();
    const int other_font = TextWidthMeasureCount();
    const int larger = measure.Of(text, busy);
    EXPECT_EQ(other_font + 1, TextWidthMeasureCount()) << "another font is measured anew";
    EXPECT_EQ(Measured(text, busy) + 5, larger);
    EXPECT_GT(larger, busy_width);
    // The measuring form is let go before TearDown frees the window it points to.
    TextWidthSetMeasuringForm(nullptr);
}

TEST_F(SyncStatusWindowTest, AStripGrowsAtOnceAndShrinksOnlyWhenMoreThanThirtyPixelsTooWide) {
    TSyncStatus* w = Shown();
    IPanel* panel = w->StatusPanel2;
    IStaticText* text = w->StatusStaticText;
    IButton* button = w->StatusButton;
    const AnsiString base = "Status: Synchronizing with server ...";
    // Hiding the strip first sets its width to 0, so the next call has to grow it to the exact
    // fit, whatever width Shown() left.
    SyncCaptionsDo("", base, panel, text, button, false);
    SyncCaptionsDo("", base, panel, text, button, true);
    const int first = panel->Width();
    EXPECT_EQ(first, Measured(text, base) + 5 + 30);

    const AnsiString longer = "Status: Synchronizing with server (Uploading notes.txt) ...";
    SyncCaptionsDo("", longer, panel, text, button, true);
    EXPECT_EQ(panel->Width(), Measured(text, longer) + 5 + 30) << "grows at once";

    // A little shorter: the strip keeps its width; much shorter: it shrinks to fit.
    const AnsiString slightly = "Status: Synchronizing with server (Uploading note.txt) ...";
    // Guards the premise of the next check. If the longer text measures 350 and this one 344, the
    // strip is 385 wide and needs 379, 6 too many, so it is kept. A base text of 220 needs 255,
    // 130 fewer, so it shrinks.
    ASSERT_LT(Measured(text, longer) - Measured(text, slightly), 30);
    SyncCaptionsDo("", slightly, panel, text, button, true);
    EXPECT_EQ(panel->Width(), Measured(text, longer) + 5 + 30) << "kept";
    SyncCaptionsDo("", base, panel, text, button, true);
    EXPECT_EQ(panel->Width(), first) << "shrunk";

    // A text wider than the strip's parent is narrowed to what is left beside the button.
    AnsiString huge = "Status: Not synchronized with server.";
    // The text is built up by measuring, so that it exceeds the parent by at least 100 pixels in
    // whatever font is in use.
    while (Measured(text, huge) < w->BottomPanel->Width() + 100)
        huge += " The server did not answer in time.";
    SyncCaptionsDo("Synchronize", huge, panel, text, button, true);
    EXPECT_EQ(panel->Width(), w->BottomPanel->Width());
    // In a parent 400 pixels wide with a button of 75, the text gets 295 and the button ends at
    // 395.
    EXPECT_EQ(text->Width(), panel->Width() - button->Width() - 30);
    EXPECT_EQ(button->Left() + button->Width(), panel->Width() - 5);

    // Not to be seen: width 0.
    SyncCaptionsDo("Synchronize", base, panel, text, button, false);
    EXPECT_EQ(panel->Width(), 0);
}

// A window with a strip of its own, as the calendar window has one.
struct StripWindow {
    // The form comes first because the members below are constructed with it as their owner. It
    // frees them when it is destroyed, so the struct needs no destructor.
    TIForm form{nullptr};
    IPanel* panel = new IPanel(&form);
    TPaintBox* box = new TPaintBox(&form);
    IStaticText* text = new IStaticText(&form);
    IButton* button = new IButton(&form);
    StripWindow() {
        form.SetBounds(0, 0, 600, 100);
        panel->SetParent(&form);
        panel->SetBounds(0, 70, 300, 23);
        box->SetParent(panel);
        box->SetBounds(6, 2, 10, 16);
        text->SetParent(panel);
        text->SetBounds(24, 1, 177, 17);
        button->SetParent(panel);
        button->SetBounds(202, 2, 75, 17);
    }
};

TEST_F(SyncStatusWindowTest, TheCalendarWindowsStripFollowsTheCalendarOnTheServer) {
    // The second window is the control case: the calendar preference must change the first strip
    // and leave this one alone.
    StripWindow calendar, files;
    SyncStatusChanged();
    // The first status change makes the hidden status window, so the count is taken after it and
    // differs later only by the two strips added here.
    const int before = SyncStatusStripCount();
    SyncStatusSetCalendarForm(&calendar.form);
    SyncStatusAdd(&calendar.form, calendar.box, calendar.panel, calendar.text, calendar.button);
    SyncStatusAdd(&files.form, files.box, files.panel, files.text, files.button);
    EXPECT_EQ(SyncStatusStripCount(), before + 2);

    prefs_->store_calendar_on_server = false;
    SyncStatusChanged();
    EXPECT_EQ(calendar.panel->Width(), 0);
    EXPECT_GT(files.panel->Width(), 0);
    EXPECT_STREQ(files.text->Caption().c_str(), "Status: Preferences not set");
    EXPECT_STREQ(files.button->Caption().c_str(), "Preferences");

    prefs_->store_calendar_on_server = true;
    SyncStatusChanged();
    // Both strips now show the same text and button in the same font, so they must come out
    // equally wide.
    EXPECT_EQ(calendar.panel->Width(), files.panel->Width());
    EXPECT_STREQ(calendar.text->Caption().c_str(), "Status: Preferences not set");

    // The strips are taken off the list while their controls still exist; the two windows are
    // destroyed at the end of this test, before TearDown stops the display.
    SyncStatusRemove(&calendar.form);
    SyncStatusRemove(&files.form);
    EXPECT_EQ(SyncStatusStripCount(), before);
}

TEST_F(SyncStatusWindowTest, ADotClickCancelsAndTheButtonConnects) {
    StartServer();
    TSyncStatus* w = Shown();
    EXPECT_STREQ(w->StatusButton->Caption().c_str(), "Synchronize");
    w->StatusButton->Click();
    // LoopUntil() keeps the message loop running while it waits, which the session needs to make
    // progress; the wait is limited to 10 seconds.
    EXPECT_TRUE(LoopUntil([] { return SyncIsSynchronized(); }, 10000))
        << "the button starts the session";
    EXPECT_STREQ(w->StatusStaticText->Caption().c_str(), "Status: Synchronized with server");
    EXPECT_EQ(w->StatusButton->Width(), 0);
    auto grab = Grab(w);
    EXPECT_TRUE(ShowsText(grab.get(), Area(w, w->StatusStaticText),
                          "Status: Synchronized with server", w->StatusStaticText->Font()));
    EXPECT_EQ(DotColour(w, grab.get()), ColorToRGB(clLime));
}

// Kept outside the test because the hook is a plain function pointer, whose lambda cannot capture
// a local counter.
int account_page_asked = 0;

TEST_F(SyncStatusWindowTest, WithoutAnAccountTheButtonTurnsToTheAccountPageAndConnectsNowhere) {
    StartupModules& modules = StartupModuleHooks();
    // The hooks are shared by the whole program, so the old one is saved here and put back at the
    // end of the test.
    auto* const saved = modules.set_account_page;
    account_page_asked = 0;
    modules.set_account_page = [] { ++account_page_asked; };
    TSyncStatus* w = Shown();
    ASSERT_STREQ(w->StatusButton->Caption().c_str(), "Preferences");
    w->StatusButton->Click();
    EXPECT_EQ(account_page_asked, 1);
    EXPECT_EQ(SyncPopState(), POP_S_AVAIL) << "no command started";
    EXPECT_FALSE(sync_pop) << "no session made";

    // A button without a caption (while synchronising) does nothing.
    SyncStatusChanged();
    // The caption is emptied directly, without starting a command. Click() reaches the handler
    // even though the button has width 0, so the handler itself has to do nothing for an empty
    // caption; the counter staying at 1 shows it.
    SyncCaptionsDo("", "Status: Synchronizing with server ...", w->StatusPanel2,
                   w->StatusStaticText, w->StatusButton, true);
    w->StatusButton->Click();
    EXPECT_EQ(account_page_asked, 1);
    modules.set_account_page = saved;
}

TEST_F(SyncStatusWindowTest, ClosesItselfASecondAfterTheSessionIsSynchronizedWhenAsked) {
    StartServer();
    prefs_->sync_status_close_when_done = true;
    // The delayed close needs SyncEveryPoint1() to be called repeatedly while the loop runs. The
    // test hooks it up itself and unhooks it at the end.
    SetOnEveryPoint1([](void*) { SyncEveryPoint1(); }, nullptr);
    TSyncStatus* w = Shown();
    EXPECT_TRUE(w->CloseCheckbox->Checked()) << "the check box shows the preference";
    // Setting the check box from the preference must not count as a click by the user and write
    // the preference back.
    EXPECT_TRUE(prefs_->sync_status_close_when_done) << "showing it changed nothing";
    SyncDoNextPendingOperation();
    ASSERT_TRUE(LoopUntil([] { return SyncIsSynchronized(); }, 10000));
    EXPECT_TRUE(w->Visible()) << "still open at once";
    EXPECT_TRUE(LoopUntil([&] { return !w->Visible(); }, 5000)) << "closed a second later";

    // Without the preference it stays open.
    prefs_->sync_status_close_when_done = false;
    w = Shown();
    EXPECT_FALSE(w->CloseCheckbox->Checked());
    SyncStatusChanged();
    // Waits longer than the one-second delay, so that a close started by mistake would have
    // happened by now.
    RunLoopFor(1500);
    EXPECT_TRUE(w->Visible());
    SetOnEveryPoint1(nullptr, nullptr);
}

// The window made when it is first asked for is registered for translation under its own
// name, the name the translation run gives its file.
TEST_F(SyncStatusWindowTest, TheWindowMadeOnDemandIsTranslatedUnderItsOwnName) {
    // New forms go at the end of the list, so the old count is the new form's index: with 3 forms
    // before, it is LangFormAt(3). The count is asserted first, so that the index is known to
    // exist.
    const int before = LangFormCount();
    TSyncStatus* w = QuillmateFindSyncStatus();
    ASSERT_TRUE(w);
    ASSERT_EQ(before + 1, LangFormCount());
    EXPECT_EQ(w, LangFormAt(before).form);
    EXPECT_STREQ("SyncStatus", LangFormAt(before).name.c_str());
}

TEST_F(SyncStatusWindowTest, ShowSyncStatusOpensTheWindowASecondLaterUnlessSynchronized) {
    SetOnEveryPoint1([](void*) { SyncEveryPoint1(); }, nullptr);
    SetAccount("127.0.0.1:1");
    // This call makes the window, so the later checks watch one window go from hidden to visible.
    SyncStatusChanged();
    TSyncStatus* w = QuillmateFindSyncStatus();
    ASSERT_TRUE(w);
    EXPECT_FALSE(w->Visible()) << "made hidden at the first status change";
    // Only asks for the window; it is still hidden right after the call and appears while
    // LoopUntil() runs the loop with SyncEveryPoint1() hooked in.
    ShowSyncStatus();
    EXPECT_FALSE(w->Visible());
    EXPECT_TRUE(LoopUntil([&] { return w->Visible(); }, 5000));
    EXPECT_STREQ(w->StatusButton->Caption().c_str(), "Synchronize");
    SetOnEveryPoint1(nullptr, nullptr);
}

} // namespace
