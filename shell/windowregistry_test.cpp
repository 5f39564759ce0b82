// Tests of the window registry with offscreen forms: placement restored at opening and saved
// at closing, the form's own close handler, refused closes stopping close-all, the module
// windows, the language change and the close check.
#include "shell/windowregistry.h"

#include <gtest/gtest.h>

#include "platform/vcl/application.h"
#include "platform/vcl/application_testing.h"
#include "runtime/desktop.h"
#include "shell/prefshooks.h"

#include <memory>
#include <string>
#include <vector>

using qm::vcl::test::LoopUntil;
using qm::vcl::test::RunLoopFor;

namespace {

// Names in the order the DoLang calls arrive, so a test can check both the order and that no
// window is translated twice; SetUp empties it.
std::vector<std::string> translated;
// Counts calls of the preferences saver that SetUp installs; a close that finds no placement entry
// must leave it at 0.
int saves = 0;

// A form that records what the registry does to it. Its 240 by 180 size is above the 100 pixel
// minimum, so a normal close of a placed one stores its size.
struct Window : TIForm {
    explicit Window(const char* name) : TIForm(nullptr), name(name) {
        SetCaption(name);
        SetBounds(10, 10, 240, 180);
        OnCloseQuery = TCloseQueryEvent(this, &Window::Query);
    }
    // Counts each time the form is asked, including refusals, so that a count of 0 proves a
    // close-all never got as far as this window.
    void Query(TObject*, bool& can_close) {
        ++queries;
        can_close = !refuse;
    }
    void DoLang(bool) override { translated.push_back(name); }
    // Leaves the close action as it was handed in, so the form still ends up hidden after its own
    // handler has run.
    void OwnClose(TObject* sender, TCloseAction&) {
        ++own_closes;
        own_close_sender = sender;
    }
    std::string name;
    bool refuse = false;
    int queries = 0;
    int own_closes = 0;
    TObject* own_close_sender = nullptr;
};

// The one window kind of these tests that keeps its placement.
struct PlacedWindow : Window {
    PlacedWindow() : Window("placed") {}
};
// Shared by all PlacedWindow objects and outliving each test, which is why SetUp clears it.
WinInfo placed_entry;
// The class decides: a plain Window gets null and is therefore centred at opening and not saved at
// closing.
WinInfo* FindPlaced(TCustomForm* form) {
    return dynamic_cast<PlacedWindow*>(form) ? &placed_entry : nullptr;
}

// The list is a copy that the caller owns, hence the unique_ptr; the forms in it are not owned.
bool Registered(TIForm* form) {
    std::unique_ptr<AList<TIForm*>> list(QuillmateGetWindows());
    return list->Contains(form);
}
int RegisteredCount() {
    std::unique_ptr<AList<TIForm*>> list(QuillmateGetWindows());
    return list->Count();
}

class WindowRegistry : public ::testing::Test {
  protected:
    void SetUp() override {
        Application->Initialize();
        // Set before any window can close, because the close check would otherwise end the
        // application once the last one is gone.
        QuillmateSetKeepRunning(true);
        AddWindowPlacementFinder(&FindPlaced);
        SetPreferencesSaver([] { ++saves; });
        saves = 0;
        translated.clear();
        WinInfoClear(placed_entry);
    }
    void TearDown() override {
        // The tests' module globals are gone with their frames: forget them first.
        for (int i = 0; i < kModuleWindowCount; ++i)
            SetModuleWindow(static_cast<ModuleWindow>(i), nullptr);
        // The forms local to the test body are already destroyed and have left the registry. What
        // can remain are windows made with new, and their refusals are lifted first because a
        // single one would stop the close-all. The cast relies on these tests opening nothing but
        // Window objects.
        std::unique_ptr<AList<TIForm*>> open(QuillmateGetWindows());
        for (int i = 0; i < open->Count(); ++i)
            static_cast<Window*>(open->Item(i))->refuse = false;
        QuillmateCloseAllWindows();
        RemoveWindowPlacementFinder(&FindPlaced);
        SetPreferencesSaver(nullptr);
        // Keep running stays on: the close checks these tests queued may still run, and must
        // not end the application loop that later tests of this process use.
    }
};

TEST_F(WindowRegistry, APlacementIsRestoredAtOpeningAndSavedAtClosing) {
    // The order is width, height, left, top, state: 300 by 200 at 40, 50 in the normal state.
    placed_entry = WinInfo{300, 200, 40, 50, 0};
    PlacedWindow form;
    OpenWindow(&form);
    EXPECT_TRUE(form.Visible());
    EXPECT_EQ((std::vector<int>{form.Left(), form.Top(), form.Width(), form.Height()}),
              (std::vector<int>{40, 50, 300, 200}));

    form.SetBounds(60, 70, 320, 240);
    EXPECT_TRUE(QuillCloseWindow(&form));
    EXPECT_FALSE(form.Visible());
    EXPECT_FALSE(Registered(&form));
    EXPECT_EQ((std::vector<int>{placed_entry.left, placed_entry.top, placed_entry.width,
                                placed_entry.height, placed_entry.state}),
              (std::vector<int>{60, 70, 320, 240, 0}));
    EXPECT_EQ(saves, 1);

    // Closed maximised: the state is kept, the size and position stay those of the last
    // normal close.
    form.SetBounds(0, 0, 500, 400);
    // The 500 by 400 bounds set just before must give way to the stored 60, 70, 320, 240, which
    // shows that reopening reads the entry and not the form.
    OpenWindow(&form);
    EXPECT_EQ((std::vector<int>{form.Left(), form.Top(), form.Width(), form.Height()}),
              (std::vector<int>{60, 70, 320, 240}));
    form.SetWindowState(wsMaximized);
    EXPECT_TRUE(QuillCloseWindow(&form));
    EXPECT_EQ((std::vector<int>{placed_entry.left, placed_entry.top, placed_entry.width,
                                placed_entry.height, placed_entry.state}),
              (std::vector<int>{60, 70, 320, 240, 2}));
    // Back to normal before opening, so that the maximised state seen afterwards can only come
    // from the stored state 2.
    form.SetWindowState(wsNormal);
    OpenWindow(&form);
    EXPECT_EQ(form.WindowState(), wsMaximized);
    form.SetWindowState(wsNormal);

    // Too small to be worth keeping, and off the screen's edge: the size is not stored, a
    // negative position is stored as 0.
    form.SetBounds(-30, 20, 90, 90);
    // 90 is not above 100, so size and position are skipped and the width stays 320 from the
    // earlier close.
    EXPECT_TRUE(QuillCloseWindow(&form));
    EXPECT_EQ(placed_entry.width, 320);
    form.SetBounds(-30, -5, 200, 150);
    OpenWindow(&form);
    // Repeated because OpenWindow has just put the stored placement back over the same bounds. At
    // closing 200 by 150 is large enough to store, and -30 and -5 become 0 and 0.
    form.SetBounds(-30, -5, 200, 150);
    EXPECT_TRUE(QuillCloseWindow(&form));
    EXPECT_EQ((std::vector<int>{placed_entry.left, placed_entry.top, placed_entry.width,
                                placed_entry.height}),
              (std::vector<int>{0, 0, 200, 150}));
}

TEST_F(WindowRegistry, AWindowWithoutAnEntryIsCentredEachTimeAndSavesNothing) {
    Window form("wizard");
    // Never opened, only centred: having the same size as the form, it supplies the expected
    // position whatever the desktop's size.
    Window reference("reference");
    CentreToDesktop(&reference);
    OpenWindow(&form);
    EXPECT_EQ(form.Left(), reference.Left());
    EXPECT_EQ(form.Top(), reference.Top());
    form.SetBounds(5, 5, 240, 180);
    EXPECT_TRUE(QuillCloseWindow(&form));
    OpenWindow(&form);
    EXPECT_EQ(form.Left(), reference.Left());
    EXPECT_EQ(form.Top(), reference.Top());
    EXPECT_EQ(saves, 0);
}

TEST_F(WindowRegistry, OpeningAnOpenWindowOnlyBringsItBack) {
    placed_entry = WinInfo{300, 200, 40, 50, 0};
    PlacedWindow form;
    OpenWindow(&form);
    form.SetBounds(80, 90, 310, 210);
    form.SetWindowState(wsMinimized);
    // The entry still holds 40 and 300, so a left of 80 and a width of 310 afterwards prove that a
    // registered form's placement is not restored a second time.
    OpenWindow(&form);
    EXPECT_EQ(form.WindowState(), wsNormal);
    EXPECT_EQ(form.Left(), 80);
    EXPECT_EQ(form.Width(), 310);
    EXPECT_EQ(RegisteredCount(), 1);
}

TEST_F(WindowRegistry, TheFormsOwnCloseHandlerRunsOnceAndIsPutBack) {
    placed_entry = WinInfo{300, 200, 40, 50, 0};
    PlacedWindow form;
    // Assigned before OpenWindow, because the registry puts its own handler in place at opening
    // and must find this one to call and to put back.
    const TCloseEvent own(&form, &Window::OwnClose);
    form.OnClose = own;
    OpenWindow(&form);
    EXPECT_FALSE(form.OnClose == own); // the registry watches the closing
    form.SetBounds(61, 71, 330, 230);
    form.Close(); // as the user's close box does
    EXPECT_EQ(form.own_closes, 1);
    EXPECT_EQ(form.own_close_sender, &form);
    EXPECT_TRUE(form.OnClose == own);
    EXPECT_FALSE(form.Visible());
    EXPECT_FALSE(Registered(&form));
    EXPECT_EQ(placed_entry.left, 61);
    EXPECT_EQ(placed_entry.width, 330);
}

TEST_F(WindowRegistry, ARefusedCloseKeepsTheWindowOpenAndWatched) {
    Window form("refusing");
    const TCloseEvent own(&form, &Window::OwnClose);
    form.OnClose = own;
    OpenWindow(&form);
    form.refuse = true;
    EXPECT_FALSE(QuillCloseWindow(&form));
    EXPECT_TRUE(form.Visible());
    EXPECT_TRUE(Registered(&form));
    // The refusal comes from the close query, before any close handler, so the registry's handler
    // must still be in place for the later Close to unregister the form.
    EXPECT_EQ(form.own_closes, 0);
    form.refuse = false;
    form.Close();
    EXPECT_EQ(form.own_closes, 1);
    EXPECT_FALSE(Registered(&form));
    EXPECT_TRUE(form.OnClose == own);
}

TEST_F(WindowRegistry, CloseAllStopsAtTheFirstRefusal) {
    Window first("first"), second("second"), third("third");
    // Made with new because the registry deletes them through these pointers; they are never
    // opened, and the null message list covers an empty slot.
    TIForm* calendar = new Window("calendar");
    TIForm* put_file = new Window("put file");
    TIForm* message_list = nullptr;
    SetModuleWindow(kCalendarDayWindow, &calendar);
    SetModuleWindow(kPutFileWindow, &put_file);
    SetModuleWindow(kMessageListWindow, &message_list);
    OpenWindow(&first);
    OpenWindow(&second);
    OpenWindow(&third);
    second.refuse = true;
    EXPECT_FALSE(QuillmateCloseAllWindows());
    EXPECT_FALSE(first.Visible());
    EXPECT_TRUE(second.Visible());
    EXPECT_TRUE(third.Visible());
    // The close-all goes in registration order and ended at the second window, so the third was
    // not even asked.
    EXPECT_EQ(third.queries, 0);
    {
        std::unique_ptr<AList<TIForm*>> open(QuillmateGetWindows());
        ASSERT_EQ(open->Count(), 2);
        EXPECT_EQ(open->Item(0), &second);
        EXPECT_EQ(open->Item(1), &third);
    }
    EXPECT_NE(calendar, nullptr);
    EXPECT_NE(put_file, nullptr);

    // Keeping one window (as the upgrade does): the others close, the module windows go.
    second.refuse = false;
    OpenWindow(&first);
    // The kept window does not count as a refusal: the close-all is complete, so the module
    // windows are deleted although this one is still open.
    EXPECT_TRUE(QuillmateCloseAllWindowsExcept(&second));
    EXPECT_FALSE(first.Visible());
    EXPECT_FALSE(third.Visible());
    EXPECT_TRUE(second.Visible());
    EXPECT_TRUE(Registered(&second));
    EXPECT_EQ(RegisteredCount(), 1);
    EXPECT_EQ(calendar, nullptr);
    EXPECT_EQ(put_file, nullptr);
}

TEST_F(WindowRegistry, TheListIsACopy) {
    std::unique_ptr<AList<TIForm*>> none(QuillmateGetWindows());
    EXPECT_EQ(none->Count(), 0);
    Window a("a"), b("b");
    OpenWindow(&a);
    OpenWindow(&b);
    std::unique_ptr<AList<TIForm*>> list(QuillmateGetWindows());
    // Each close removes a form from the registry while the loop runs. On a live list the count
    // would drop to 1 after the first close and the second window would be missed.
    for (int i = 0; i < list->Count(); ++i)
        EXPECT_TRUE(QuillCloseWindow(list->Item(i)));
    EXPECT_EQ(list->Count(), 2);
    EXPECT_EQ(RegisteredCount(), 0);

    // A window destroyed while open leaves the registry with it.
    auto* gone = new Window("gone");
    OpenWindow(gone);
    OpenWindow(&a);
    // Deleted without being closed: its destruction alone must unregister it, or the registry
    // would keep a dangling pointer.
    delete gone;
    std::unique_ptr<AList<TIForm*>> left(QuillmateGetWindows());
    ASSERT_EQ(left->Count(), 1);
    EXPECT_EQ(left->Item(0), &a);
}

TEST_F(WindowRegistry, ALanguageChangeTranslatesEachWindowOnce) {
    Window a("a"), b("b");
    Window* calendar = new Window("calendar");
    Window* put_file = new Window("put file");
    Window* upgrade = new Window("upgrade");
    Window* preferences = new Window("preferences");
    // Indexed by ModuleWindow, so the order must match the enum; the null stands in the message
    // list's place.
    TIForm* slots[] = {calendar, put_file, nullptr, upgrade, preferences};
    for (int i = 0; i < kModuleWindowCount; ++i)
        SetModuleWindow(static_cast<ModuleWindow>(i), &slots[i]);
    OpenWindow(&a);
    OpenWindow(calendar);
    OpenWindow(upgrade);
    OpenWindow(&b);
    QuillmateLangChanged();
    // The calendar was opened second yet comes after the put file window: it is left out of the
    // pass over the open windows and translated with the module windows. The upgrade window keeps
    // its place among the open ones and is not repeated later.
    EXPECT_EQ(translated, (std::vector<std::string>{"a", "upgrade", "b", "put file", "calendar",
                                                    "preferences"}));
    EXPECT_TRUE(QuillmateCloseAllWindows());
    EXPECT_EQ(slots[0], nullptr); // deleted with the others
    EXPECT_EQ(slots[1], nullptr);
    // The registry deletes only the calendar, put file and message list windows; these two are
    // merely closed or untouched and stay the test's to free.
    delete upgrade;
    delete preferences;
}

// The close check ends the run by closing the application; the loop's end lasts for the
// process, so each case runs in a child that reports by its exit code whether the
// application was told to close.
TEST_F(WindowRegistry, TheLastWindowClosedEndsTheRunUnlessTheTrayOrKeepRunningHoldIt) {
    struct Case {
        bool keep_running;
        bool tray_started;
        int code;
    };
    // Only the case with neither hold expects exit code 1; either one alone is enough to keep the
    // program running.
    for (const Case c : {Case{false, false, 1}, Case{true, false, 0}, Case{false, true, 0}}) {
        // The check is queued, so the loop has to run before it can act: up to 20000 where an end
        // is expected, just 300 where none should come. The main form is shown directly, not
        // through OpenWindow, so it does not count as an open window. The tray flag is static
        // because a plain function pointer cannot carry a capture.
        EXPECT_EXIT(
            {
                static bool tray;
                tray = c.tray_started;
                QuillmateSetKeepRunning(c.keep_running);
                SetTrayStartedQuery([] { return tray; });
                TForm main(nullptr);
                Application->SetMainForm(&main);
                main.Show();
                Window form("last");
                OpenWindow(&form);
                EXPECT_TRUE(QuillCloseWindow(&form));
                const bool ended =
                    LoopUntil([&] { return Application->Terminated(); }, c.code ? 20000 : 300);
                Application->SetMainForm(nullptr);
                std::exit(ended ? 1 : 0);
            },
            ::testing::ExitedWithCode(c.code), "")
            << c.keep_running << c.tray_started;
    }
}

} // namespace
