// The tray menus as trees of text (captions, "[x]" for a checked item, sub-items indented),
// built from a real preference store in a folder of its own, and the clicks on the icon: what
// each click runs, the merge and un-merge of sections, and the double click's refusal of
// anything but a registered action.
#include "notify/traymenu.h"

#include "calendar/model/event.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "appearance/popupmenu.h"
#include "notify/guitray.h"
#include "notify/notifystart.h"
#include "notify/traystate.h"
#include "platform/vcl/application_testing.h"
#include "platform/win/messages.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/timers.h"
#include "prefs/store/preferences.h"
#include "prefs/store/prefsfill.h"
#include "lang/confirm_testing.h"
#include "lang/confirmshortcuts.h"
#include "lang/guiconfirm.h"
#include "runtime/scheduler.h"
#include "runtime/version.h"
#include "shell/actions.h"
#include "shell/startmodules.h"

namespace {

namespace fs = std::filesystem;

// Shared log of what the clicks ran, in order. It is a global because plain functions and
// captureless lambdas write to it. SetUp empties it, so a test that compares the whole vector also
// proves that nothing else ran.
std::vector<std::string> ran;

void Ran(void* what, TObject*) {
    ran.push_back(static_cast<const char*>(what));
}

// The event carries the text's address as its data pointer and Ran reads it back when the event
// fires, so the text must outlive the menu items and registered actions that hold it; the callers
// pass string literals. The const_cast is harmless because Ran does not write through the pointer.
TNotifyEvent Records(const char* what) {
    return TNotifyEvent(&Ran, const_cast<char*>(what));
}

// Walks the tree depth first and writes one line per item with four blanks per level. The check
// mark comes before the caption, so a checked item in a merged section reads "[x]   -  " and then
// its text. Separators appear as their caption "-".
void Dump(TMenuItem* item, int depth, std::string& out) {
    for (int i = 0; i < item->Count(); ++i) {
        TMenuItem* child = item->Items(i);
        out += std::string(depth * 4, ' ') + (child->Checked() ? "[x] " : "") +
               child->Caption().c_str() + "\n";
        Dump(child, depth + 1, out);
    }
}

// Reads whatever the shared menu holds at that moment; a test has to build the menu first.
std::string MenuText() {
    std::string out;
    Dump(GetPopupMenu()->Items(), 0, out);
    return out;
}

// Searches depth first and returns the first item whose caption matches exactly, indent included:
// "New event" does not match "  -  New event". Where a caption occurs in several sub-menus the
// caller has to pass the right one as parent. Returns null when nothing matches.
TMenuItem* Find(TMenuItem* parent, const std::string& caption) {
    for (int i = 0; i < parent->Count(); ++i) {
        TMenuItem* child = parent->Items(i);
        if (caption == child->Caption().c_str()) return child;
        if (TMenuItem* found = Find(child, caption)) return found;
    }
    return nullptr;
}

// Searches the whole shared menu. The pointer dies when the menu is rebuilt, so look the item up
// again after a Build call.
TMenuItem* Item(const std::string& caption) {
    return Find(GetPopupMenu()->Items(), caption);
}

// Closes the open menu from inside its loop; counts how often it found one open.
struct MenuCloser : TObject {
    TTimer timer{nullptr};
    int closed = 0;
    MenuCloser() {
        timer.SetInterval(30);
        timer.OnTimer = TNotifyEvent(this, &MenuCloser::Tick);
        timer.SetEnabled(true);
    }
    void Tick(TObject*) {
        // The open menu runs its own loop inside the click call, so the test body cannot close it;
        // this timer tick can, because it is delivered within that loop.
        if (EndMenu()) closed++;
    }
};

class TrayMenus : public testing::Test {
  protected:
    void SetUp() override {
        // The test's name keeps the folders apart. The name of a parameterised test contains a
        // slash, so root_ can be two levels deep; create_directories makes both levels.
        root_ = fs::temp_directory_path() /
                ("traymenu_" +
                 std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        // A run that was aborted may have left its preference files here, and they would replace
        // the defaults that the tests expect.
        fs::remove_all(root_);
        fs::create_directories(root_ / "user");
        fs::create_directories(root_ / "program");
        store_ = std::make_unique<TPreferences>(
            PrefsFolders{(root_ / "user").string().append("/").c_str(),
                         (root_ / "program").string().append("/").c_str()});
        store_->PrefsCreate();
        store_->SetOldValues();
        // The global only borrows the store; store_ stays the owner.
        Preferences = store_.get();
        // Tests that change the module flags of the store call this again before they build a menu
        // or click.
        FillLowerSettings(*store_);
        ran.clear();
        ConfirmInstall();
        ConfirmCreationCheck();
        TrayMenusInstall();
        // The actions as the modules register them: each module's first is its primary one.
        QuillmateAddAction("View calendar", Records("View calendar"), kActionModuleCalendar);
        // The order of registration matters: the expected menus list the actions of a module in
        // this order, and the first one is run by the module's header instead of being listed
        // below it.
        QuillmateAddAction("New event", Records("New event"), kActionModuleCalendar);
        QuillmateAddAction("View existing shared files", Records("View existing shared files"),
                           kActionModuleFileSharing);
        QuillmateAddAction("Share files", Records("Share files"), kActionModuleFileSharing);
        QuillmateAddAction("Import Contacts", Records("Import Contacts"), kActionModuleCommon);
        QuillmateAddAction("Shut Down", Records("Shut Down"), kActionModuleCommon);
        // The tray opens the calendar through the model, which asks the window to be made.
        CalendarWindowCalls.day_window_create = []() -> TIForm* {
            ran.push_back("calendar window");
            return nullptr;
        };
        StartupModuleHooks().putfile_start = [](bool) { ran.push_back("file sharing window"); };
        // Back to unset entries, which count as an empty queue, so a left click is not taken by an
        // alert unless a test sets one up.
        TrayAlerts() = TrayAlertCalls{};
        TrayInputs() = TrayStateSources{};
    }
    void TearDown() override {
        // Menu items are tagged with the addresses of flags inside the store, and the left-click
        // actions are recorded by the same addresses. Both are dropped here, before the store is
        // destroyed.
        PopupFree();
        ExpandLeftClickActionsClear();
        QuillmateActionsFree();
        CalendarWindowCalls.day_window_create = nullptr;
        StartupModuleHooks().putfile_start = nullptr;
        TrayAlerts() = TrayAlertCalls{};
        TrayInputs() = TrayStateSources{};
        SetConfirmProvider(nullptr);
        ConfirmFree();
        // Cleared before the store is deleted, so the global does not point to freed memory in
        // between.
        Preferences = nullptr;
        store_.reset();
        fs::remove_all(root_);
    }
    // Lets the call-soon queue run what the actions queued.
    void RunQueued() { PendingCallsTimerCall(nullptr); }
    // Reads the file from disk again at each call, so it shows what was really saved and not what
    // the store holds in memory. A missing file gives an empty string.
    std::string SavedGlobal() {
        std::ifstream in(root_ / "user" / "Quillmate_Global_Prefs.txt");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    fs::path root_;
    std::unique_ptr<TPreferences> store_;
};

std::string Shutdown() {
    return std::string("Shutdown ") + ProgramName() + " " + ProgramVersion() + "\n";
}

// Unlike Shutdown this has no line break at its end, because the expected texts put it in the
// middle of a line sequence.
std::string StartUp() {
    return std::string("Start ") + ProgramName() + " in system tray when computer starts";
}

TEST_F(TrayMenus, TheRightClickMenuOfTheDefaultsMergesTheModulesAndNestsThePreferences) {
    BuildRightClickMenu();
    EXPECT_EQ(MenuText(), "Calendar\n"
                          "  -  New event\n"
                          "File Sharing\n"
                          "  -  Share files\n"
                          "Preferences\n"
                          "    Preferences\n"
                          "    [x] " +
                              StartUp() +
                              "\n"
                              "    On left click\n"
                              "        [x] Show popup menu\n"
                              "        Show calendar window\n"
                              "        Show file sharing window\n"
                              "    On double left click\n"
                              "        [x] View calendar\n"
                              "        New event\n"
                              "        -\n"
                              "        View existing shared files\n"
                              "        Share files\n"
                              "        -\n"
                              "        Import Contacts\n"
                              "        Shut Down\n"
                              "    On double right click\n"
                              "        View calendar\n"
                              "        New event\n"
                              "        -\n"
                              "        [x] View existing shared files\n"
                              "        Share files\n"
                              "        -\n"
                              "        Import Contacts\n"
                              "        Shut Down\n"
                              "    -\n"
                              "    Merge this menu into parent menu\n"
                              "Synchronize with server\n" +
                              Shutdown());
}

TEST_F(TrayMenus, SectionsShownAsSubMenusAndMergedPreferencesWithAlertsAndUpgrade) {
    store_->calendar_tray_merge = false;
    // This also removes "On left click" from the expected menu, and the sharing actions from both
    // double-click lists. The default right double-click action, "View existing shared files",
    // then has no row, so nothing is checked in that list.
    store_->show_file_sharing_options = false;
    store_->preferences_tray_merge = true;
    store_->tray_left_click = 3;
    FillLowerSettings(*store_);
    // A release number far above the program's own, to make the upgrade item appear.
    store_->upgrade_latest_release = "99.0.0";
    store_->tray_icon_left_double_click = "view calendar"; // checked only when exactly equal
    TrayAlerts().num_events = [] { return 2; };
    TrayInputs().synchronized = [] { return true; };
    BuildRightClickMenu();
    EXPECT_EQ(MenuText(), "Calendar\n"
                          "    Calendar\n"
                          "    New event\n"
                          "    -\n"
                          "    Merge this menu into parent menu\n"
                          "Upgrade to version 99.0.0\n"
                          "Preferences\n"
                          "[x]   -  " +
                              StartUp() +
                              "\n"
                              "  -  On double left click\n"
                              "    View calendar\n"
                              "    New event\n"
                              "    -\n"
                              "    Import Contacts\n"
                              "    Shut Down\n"
                              "  -  On double right click\n"
                              "    View calendar\n"
                              "    New event\n"
                              "    -\n"
                              "    Import Contacts\n"
                              "    Shut Down\n"
                              "-\n"
                              "Display next alert\n"
                              "Dismiss all alerts (2 in total)\n"
                              "-\n" +
                              Shutdown());
}

TEST_F(TrayMenus, TheLeftClickMenuListsTheShownModules) {
    BuildLeftClickMenu();
    EXPECT_EQ(MenuText(),
              std::string(ProgramName()) + " Calendar\n" + ProgramName() + " File Sharing\n");
    // The window hook is called within the click itself, so no RunQueued is needed, unlike for
    // registered actions.
    Item(std::string(ProgramName()) + " File Sharing")->Click();
    EXPECT_EQ(ran, std::vector<std::string>{"file sharing window"});
}

// One row of the click table: the shown modules, the value of tray_left_click, and the click,
// where left set to false means the right button.
struct ClickCase {
    bool calendar, sharing;
    int left_click;
    bool left, double_click;
    const char* expected; // what ran, or "left menu" / "right menu"
};

class TrayClicks : public TrayMenus, public testing::WithParamInterface<ClickCase> {};

TEST_P(TrayClicks, EachClickRunsItsAction) {
    const ClickCase c = GetParam();
    store_->show_calendar_options = c.calendar;
    store_->show_file_sharing_options = c.sharing;
    store_->tray_left_click = c.left_click;
    FillLowerSettings(*store_);
    // Has to exist before the click, since a menu that opens blocks until something closes it.
    MenuCloser closer; // the menus are shown modally: closed from inside their loop
    PopupClear();
    MainTrayClick(c.left, c.double_click);
    // A menu opens from a timer, once no mouse button is held.
    qm::vcl::test::LoopUntil([&] { return closer.closed > 0; }, 300);
    // Registered actions are queued by the double click and run only here.
    RunQueued();
    std::string got = ran.empty() ? "" : ran.front();
    // A menu that opened is told by its first caption: "Quillmate Calendar" for the left-click
    // menu, "Calendar" for the right-click menu, or "Preferences" for the right-click menu when
    // both modules are hidden. An empty result means that nothing ran and no menu opened.
    if (closer.closed > 0) got = GetPopupMenu()->Items()->Items(0)->Caption().c_str();
    EXPECT_LE(closer.closed, 1);
    EXPECT_EQ(got, c.expected);
}

// The value 3 names no window, so the modules decide: with both shown there are two and the
// left-click menu opens, with file sharing alone its window opens at once. The value 4 does
// nothing here and does not fall back to a menu.
INSTANTIATE_TEST_SUITE_P(
    Table, TrayClicks,
    testing::Values(
        // Single left clicks by tray_left_click and the shown modules.
        ClickCase{true, true, 1, true, false, "calendar window"},
        ClickCase{true, true, 2, true, false, "file sharing window"},
        ClickCase{true, false, 0, true, false, "calendar window"},
        ClickCase{false, true, 0, true, false, "file sharing window"},
        ClickCase{false, true, 3, true, false, "file sharing window"},
        ClickCase{true, true, 0, true, false, "Quillmate Calendar"}, // the left-click menu
        ClickCase{true, true, 3, true, false, "Quillmate Calendar"},
        ClickCase{false, false, 0, true, false, "Preferences"}, // the right-click menu
        ClickCase{true, true, 4, true, false, ""},              // messaging is switched off
        // Double clicks run the named actions of the two preferences.
        ClickCase{true, true, 0, true, true, "View calendar"},
        ClickCase{true, true, 0, false, true, "View existing shared files"},
        // A single right click: the right-click menu.
        ClickCase{true, true, 1, false, false, "Calendar"}));

TEST_F(TrayMenus, AWaitingAlertTakesTheLeftClick) {
    // With this value the click would open the calendar window, so finding the alert alone in the
    // log proves that the queue is asked first.
    store_->tray_left_click = 1;
    TrayAlerts().tray_left_click = [] {
        ran.push_back("alert shown");
        // True tells the click that it has been used up; false would let it go on to
        // tray_left_click.
        return true;
    };
    MainTrayClick(true, false);
    EXPECT_EQ(ran, std::vector<std::string>{"alert shown"});
}

TEST_F(TrayMenus, OnlyTheIconOfIdOneIsClicked) {
    // The shutdown at the end terminates the application, so the test runs on one of its own.
    qm::vcl::test::FreshApplication fresh;
    store_->tray_left_click = 1;
    NotifyTrayInit(&MainTrayClick);
    // The two messages differ only in the icon id, 2 and then 1, so the id alone explains why the
    // first runs nothing.
    myTrayloop(GuiTrayGetWindow(), kGuiTrayCallbackMessage, 2, WM_LBUTTONUP);
    EXPECT_TRUE(ran.empty());
    myTrayloop(GuiTrayGetWindow(), kGuiTrayCallbackMessage, 1, WM_LBUTTONUP);
    EXPECT_EQ(ran, std::vector<std::string>{"calendar window"});
    NotifyTrayShutdown(); // its quit message is handled here, not in a later test's loop
    qm::vcl::test::LoopUntil([] { return Application->Terminated(); }, 5000);
}

TEST_F(TrayMenus, ADoubleClickRunsNoFreeFormCommand) {
    // The file that the "Run program:" command would create; its absence shows that the command
    // did not run, even outside the log.
    const fs::path made = root_ / "made-by-the-double-click";
    const std::string commands[] = {"Run program: /usr/bin/touch " + made.string(),
                                    "Paste text: secret", "New message to: a@example.org",
                                    "No such action"};
    for (const std::string& command : commands) {
        store_->tray_icon_left_double_click = command.c_str();
        // Each text is tried twice, directly and through the preference with a real double click.
        // The queue is emptied afterwards, so an action that was merely queued would show up too.
        EXPECT_FALSE(TrayDoubleClickDo(command.c_str())) << command;
        MainTrayClick(true, true);
        RunQueued();
    }
    EXPECT_TRUE(ran.empty());
    EXPECT_FALSE(fs::exists(made));
    // The counter-check: a registered name does run, in any letter case, and the log holds the
    // name as registered.
    EXPECT_TRUE(TrayDoubleClickDo("VIEW CALENDAR"));
    RunQueued();
    EXPECT_EQ(ran, std::vector<std::string>{"View calendar"});
}

TEST_F(TrayMenus, ALeftClickOnAMergedHeaderRunsTheModulesPrimaryAction) {
    BuildRightClickMenu();
    Item("Calendar")->Click();
    RunQueued();
    EXPECT_EQ(ran, std::vector<std::string>{"View calendar"});
    // The question about un-merging belongs to the right click; a left click must neither ask nor
    // change the flag.
    EXPECT_FALSE(Confirm->Visible());
    EXPECT_TRUE(store_->calendar_tray_merge);
}

TEST_F(TrayMenus, AMergedHeaderWithoutAnActionRunsTheItemBelowIt) {
    // Stands in for a section's merge preference; its address is what identifies the section.
    bool flag = true;
    PopupClear();
    // As the flag is true, this adds the header and returns the parent, here the top level, so
    // "First" and "Second" become neighbours of the header and not its children.
    TMenuItem* top = BeginExpandOption(nullptr, "Section", &flag, TNotifyEvent(), false);
    PopupAddSubOption(top, SpaceIndent(&flag) + "First", Records("first"));
    PopupAddSubOption(top, SpaceIndent(&flag) + "Second", Records("second"));
    // Adds nothing for a merged section, which is why the expected text has no separator and no
    // merge item before "After".
    EndExpandOption(top, &flag);
    PopupAddOption("After", Records("after"));
    EXPECT_EQ(MenuText(), "Section\n  -  First\n  -  Second\nAfter\n");
    // The section was begun without an action, so the header passes the click to the item directly
    // below it.
    Item("Section")->Click();
    EXPECT_EQ(ran, std::vector<std::string>{"first"});
}

// The message or question that the confirmation window shows, one text; answered with the
// button of the result given.
std::string Shown() {
    // The message can be in the text, in the lines or in both, so they are joined, without
    // separators; callers search for a phrase in the result.
    std::string text = Confirm->Parameters.Text.c_str();
    for (int i = 0; i < Confirm->Parameters.Lines.Count(); ++i)
        text += Confirm->Parameters.Lines.Item(i).c_str();
    return text;
}

TEST_F(TrayMenus, MergingShowsTheMessageThenTheSectionMerged) {
    store_->calendar_tray_merge = false;
    store_->SetOldValues();
    BuildRightClickMenu();
    // Searched below "Calendar" because the Preferences sub-menu ends with an item of the same
    // caption.
    TMenuItem* merge = Find(Item("Calendar"), "Merge this menu into parent menu");
    ASSERT_NE(merge, nullptr);
    EXPECT_FALSE(merge->Checked());
    std::string shown, title;
    // Set up before the click: the message is modal, so Click returns only after this step has
    // pressed the button. What the window showed is copied out while it is open.
    qm::lang::test::ModalSteps steps({[&] {
        shown = Shown();
        title = Confirm->Parameters.Title.c_str();
        Confirm->FirstButton->Click();
    }});
    merge->Click();
    EXPECT_NE(shown.find("That menu has now been merged into it's parent menu"), std::string::npos)
        << shown;
    EXPECT_EQ(title, ProgramName());
    EXPECT_TRUE(store_->calendar_tray_merge);
    EXPECT_NE(SavedGlobal().find("calendar_tray_merge 1"), std::string::npos);
    BuildRightClickMenu();
    // The first 24 characters are exactly the two lines: 9 for "Calendar" with its line break and
    // 15 for the indented "New event" with its own.
    EXPECT_EQ(MenuText().substr(0, 24), "Calendar\n  -  New event\n");
}

TEST_F(TrayMenus, ChangingAPreferenceFromTheMenuSavesIt) {
    BuildRightClickMenu();
    Item("Show calendar window")->Click();
    EXPECT_EQ(store_->tray_left_click, 1);
    BuildRightClickMenu();
    // "New event" is in both double-click lists, and a search of the whole menu would find the
    // left one first.
    Find(Item("On double right click"), "New event")->Click();
    EXPECT_EQ(store_->tray_icon_right_double_click.str(), "New event");
    const std::string saved = SavedGlobal();
    EXPECT_NE(saved.find("tray_left_click 1"), std::string::npos) << saved;
    EXPECT_NE(saved.find("tray_icon_right_double_click New event"), std::string::npos) << saved;
    bool flag = false;
    PopupClear();
    TMenuItem* check = PopupAddCheckOption(nullptr, "Check", &flag);
    // The flag goes from false to true, so the new value returned is 1.
    EXPECT_EQ(ChangePref(check), 1);
    EXPECT_TRUE(flag);
    // Tag 0 means that the item has no flag, so there is nothing to invert.
    check->Tag = 0;
    EXPECT_EQ(ChangePref(check), -1);
}

struct IndentCase {
    const char* caption;
    const char* stripped;
    int dashes;
};

// Only the leading run counts: "  -    -  Deeper" loses both dashes and counts 2, while the dash
// in "Half-day" comes after a letter and stays. A caption of just "-" is stripped to nothing but
// still counts 1.
TEST(TrayIndent, StripsAndCountsTheLeadingBlanksAndDashes) {
    const IndentCase cases[] = {
        {"Calendar", "Calendar", 0},       {"  -  New event", "New event", 1},
        {"  -    -  Deeper", "Deeper", 2}, {"-", "", 1},
        {"Half-day", "Half-day", 0},       {"", "", 0}};
    for (const IndentCase& c : cases) {
        EXPECT_EQ(IndentStrip(c.caption).str(), c.stripped) << c.caption;
        EXPECT_EQ(CountIndentDashes(c.caption), c.dashes) << c.caption;
    }
    bool on = true, off = false;
    EXPECT_EQ(SpaceIndent(&on).str(), "  -  ");
    EXPECT_EQ(SpaceIndent(&off).str(), "");
    // No flag means a section that is never merged, so it gets no indent, the same as false.
    EXPECT_EQ(SpaceIndent(nullptr).str(), "");
}

} // namespace
