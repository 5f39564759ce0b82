// Tests of the named actions: the table and its primary actions, running by name and number,
// the free-form commands and where their text came from, the action menus and the offered
// list.
#include "shell/actions.h"

#include <gtest/gtest.h>

#include "platform/vcl/application.h"
#include "platform/vcl/application_testing.h"
#include "platform/vcl/stdctrls.h"
#include "runtime/logring_testing.h"
#include "shell/messaging.h"
#include "shell/prefshooks.h"
#include "shell/systemhotkeys.h"

#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using qm::vcl::test::LoopUntil;

namespace {

// What the callbacks leave behind, in the order they ran. SetUp empties it, since it outlives each
// test.
std::vector<std::string> ran;

// The event's data pointer carries the action's name, so one function serves all the actions. A
// non-null sender would add "+sender" and break the exact comparisons below.
void Record(void* name, TObject* sender) {
    ran.push_back(std::string(static_cast<const char*>(name)) + (sender ? "+sender" : ""));
}
// The pointer is kept, not the text, so name has to outlive the event; the callers pass string
// literals. The cast only fits the event's untyped pointer, and Record reads it as const again.
TNotifyEvent Runs(const char* name) {
    return TNotifyEvent(&Record, const_cast<char*>(name));
}

// Matches part of a line, so whatever else the log puts on the line doesn't matter.
bool Logged(const std::string& text) {
    for (const std::string& line : LogRingLines())
        if (line.find(text) != std::string::npos) return true;
    return false;
}

// The action table, hot keys and pop-up menu are global, so the fixture clears them after each
// test to keep one test's entries out of the next.
class Actions : public ::testing::Test {
  protected:
    void SetUp() override {
        Application->Initialize();
        msg_ring_init(100);
        ran.clear();
    }
    void TearDown() override {
        QuillmateActionsFree();
        QuillmateHotKeysClear();
        // A default value unsets all three functions. Otherwise the next test could call into the
        // menu set by this one.
        SetActionPopupMenu(ActionPopupMenu());
    }
    // The table as the modules fill it at start-up with messaging switched off.
    void RegisterProgramActions() {
        QuillmateAddAction("View calendar", Runs("View calendar"), kActionModuleCalendar);
        QuillmateAddAction("New event", Runs("New event"), kActionModuleCalendar);
        QuillmateAddAction("Export calendar", Runs("Export calendar"), kActionModuleCalendar);
        QuillmateAddAction("Import calendar", Runs("Import calendar"), kActionModuleCalendar);
        QuillmateAddAction("View existing shared files", Runs("View existing shared files"),
                           kActionModuleFileSharing);
        QuillmateAddAction("Share file(s)", Runs("Share file(s)"), kActionModuleFileSharing);
        // Adds nothing while messaging is off, as the count of nine in the first test confirms:
        // four calendar, two file sharing and three common actions.
        MessagingCreateActions();
        QuillmateAddAction("Import Contacts", Runs("Import Contacts"), kActionModuleCommon);
        QuillmateAddAction("Export Contacts", Runs("Export Contacts"), kActionModuleCommon);
        QuillmateAddAction("Shut Down", Runs("Shut Down"), kActionModuleCommon);
    }
};

TEST_F(Actions, TheTableKeepsRegistrationOrderAndMarksEachModulesFirstAction) {
    RegisterProgramActions();
    const AList<QuillmateAction>& table = QuillmateActions();
    // ASSERT, not EXPECT: the loop below indexes names by table position and would run past its
    // nine elements if the table were longer.
    ASSERT_EQ(table.Count(), 9);
    const char* names[] = {"View calendar",
                           "New event",
                           "Export calendar",
                           "Import calendar",
                           "View existing shared files",
                           "Share file(s)",
                           "Import Contacts",
                           "Export Contacts",
                           "Shut Down"};
    std::vector<std::string> primary;
    for (int i = 0; i < table.Count(); ++i) {
        EXPECT_STREQ(table.Item(i).name.c_str(), names[i]);
        // The table counts from 0 and action numbers from 1, hence i + 1.
        EXPECT_STREQ(QuillmateActionToText(i + 1).c_str(), names[i]);
        if (table.Item(i).primary) primary.push_back(table.Item(i).name.c_str());
    }
    // One name for each of the three modules that registered something; "Import Contacts" is
    // seventh in the table but first of the common module.
    EXPECT_EQ(primary, (std::vector<std::string>{"View calendar", "View existing shared files",
                                                 "Import Contacts"}));
    // 0 and 10 are the nearest numbers outside 1 to 9, so both ends of the range check are tried,
    // for the text and for running.
    EXPECT_TRUE(QuillmateActionToText(0).IsEmpty());
    EXPECT_TRUE(QuillmateActionToText(10).IsEmpty());
    EXPECT_FALSE(QuillmateDoAction(0, true));
    EXPECT_FALSE(QuillmateDoAction(10, true));

    // Called directly, so it runs at once and not through the call-soon queue.
    QuillmatePrimaryActionForModule(kActionModuleFileSharing)(nullptr);
    EXPECT_EQ(ran, std::vector<std::string>{"View existing shared files"});
    // No messaging action was registered, so the returned event is empty and converts to false.
    EXPECT_FALSE(QuillmatePrimaryActionForModule(kActionModuleMessaging));
}

TEST_F(Actions, ANameRunsItsActionOnTheNextLoopPassWhateverItsCase) {
    RegisterProgramActions();
    QuillmateDoAction("shut DOWN");
    EXPECT_TRUE(ran.empty()); // queued, not run inside the call
    ASSERT_TRUE(LoopUntil([] { return !ran.empty(); }));
    EXPECT_EQ(ran, std::vector<std::string>{"Shut Down"}); // with no sender

    // Names are matched whole apart from case: the missing blank is enough to make this invalid.
    QuillmateDoAction("Shutdown");
    EXPECT_TRUE(Logged("Invalid Action (Shutdown)"));
    // The prefix matches but its argument is empty, so the text falls through to the invalid
    // message, not to the one about where it was entered.
    QuillmateDoAction("Paste text:");
    EXPECT_TRUE(Logged("Invalid Action (Paste text:)"));
    // Gives anything wrongly queued a chance to run before the count is checked; it must still be
    // the one "Shut Down".
    qm::vcl::test::RunLoopFor(20);
    EXPECT_EQ(ran.size(), 1u);
}

// The program as shipped, with the mail client switched off: a stored "New message to:"
// action opens no compose window, even with the mail module's entries filled in, and the log
// says why.
TEST_F(Actions, AStoredNewMessageToOpensNothingWhileTheMailClientIsOffAndSaysWhy) {
    // Static, so the lambda can count without capturing anything.
    static int composed = 0;
    MessagingModule module;
    module.compose_to = [](AnsiString) { ++composed; };
    SetMessagingModule(module);
    QuillmateDoAction("New message to:ann@example.org");
    qm::vcl::test::RunLoopFor(20);
    // Put back before the checks, because TearDown doesn't reset the messaging module.
    SetMessagingModule(MessagingModule());
    EXPECT_EQ(0, composed);
    EXPECT_TRUE(Logged("Messaging is switched off: no message is composed"));
}

// The cases cover no blank, one blank and two blanks after the prefix, another letter case, a
// prefix with nothing after it, a text shorter than the prefix and a prefix that isn't at the
// start.
TEST_F(Actions, TheFreeFormArgumentLosesOneLeadingBlank) {
    struct Case {
        const char* text;
        const char* prefix;
        const char* argument;
    };
    const Case cases[] = {
        {"Paste text:word", "Paste text:", "word"},
        {"Paste text: word", "Paste text:", "word"},
        {"Paste text:  word", "Paste text:", " word"},
        {"paste TEXT:word", "Paste text:", "word"},
        {"Paste text:", "Paste text:", ""},
        {"Paste text: ", "Paste text:", ""},
        {"Paste tex", "Paste text:", ""},
        {"Run program: ls -l", "Run program:", "ls -l"},
        {"xRun program: ls", "Run program:", ""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(ExtractIfStartsWith(c.text, c.prefix).c_str(), c.argument) << c.text;
}

// "Run program:" starts a real program, and only for a text entered on this computer.
TEST_F(Actions, AProgramRunsOnlyFromATextEnteredHere) {
    std::random_device random;
    // The random number keeps runs that overlap on one machine out of each other's directory.
    const fs::path dir = fs::temp_directory_path() / ("qmrun" + std::to_string(random()));
    fs::create_directories(dir);
    // Neither file exists yet. Each command would create its own, so a file's presence shows that
    // its command ran.
    const std::string refused = (dir / "refused").string();
    const std::string started = (dir / "started").string();

    QuillmateDoAction(("Run program: touch " + refused).c_str(), true, false);
    EXPECT_TRUE(Logged("Ignored action (Run program:) that was not entered on this computer"));
    QuillmateDoAction("Paste text: secret", true, false);
    EXPECT_TRUE(Logged("Ignored action (Paste text:)"));
    // Only the kind of command may reach the log, not the text that was to be typed.
    EXPECT_FALSE(Logged("secret"));
    // The forms without an origin count the text as not entered here.
    QuillmateDoAction(("run PROGRAM:touch " + refused).c_str());
    // The two-argument form, with menus disallowed: that flag has no bearing on free-form
    // commands, and the text is refused as before.
    QuillmateDoAction(("Run program: touch " + refused).c_str(), false);

    QuillmateDoAction(("Run program: touch " + started).c_str(), true, true);
    // The program runs as a process of its own, so the test waits for its file instead of looking
    // straight after the call.
    ASSERT_TRUE(LoopUntil([&] { return fs::exists(started); }));
    // Checked after the allowed command, which was issued last, has left its file, so the refused
    // ones had time to show if they had been started.
    EXPECT_FALSE(fs::exists(refused));
    fs::remove_all(dir);
}

// The name looks like a "Run program:" command and is passed as not entered here. It still runs,
// since the table is searched first and the origin isn't asked of registered actions.
TEST_F(Actions, ARegisteredNameIsTriedBeforeTheFreeFormCommands) {
    QuillmateAddAction("Run program: backup", Runs("named"), kActionModuleCommon);
    QuillmateDoAction("run program: BACKUP", true, false);
    ASSERT_TRUE(LoopUntil([] { return !ran.empty(); }));
    EXPECT_EQ(ran, std::vector<std::string>{"named"});
}

// The order in which the menu functions are called. At file scope, because the lambdas below
// capture nothing.
std::vector<std::string> menu_steps;

TEST_F(Actions, AnActionWithAMenuShowsItWhereMenusAreAllowedAndQueuesItsCallbackElsewhere) {
    menu_steps.clear();
    ActionPopupMenu popup;
    popup.clear = [] { menu_steps.push_back("clear"); };
    popup.show = [] { menu_steps.push_back("show"); };
    SetActionPopupMenu(popup);
    QuillmateAddAction("View calendar", Runs("View calendar"), kActionModuleCalendar);
    QuillmateAddActionWithMenu(
        "Status", TNotifyEvent(), kActionModuleCalendar,
        [](TMenuItem* parent, AnsiString prefix) {
            menu_steps.push_back(std::string("fill") + (parent ? " parent" : "") + prefix.c_str());
        },
        true);
    QuillmateAddActionWithMenu(
        "New event", Runs("New event"), kActionModuleCalendar,
        [](TMenuItem*, AnsiString) { menu_steps.push_back("fill2"); }, true);
    // "Status" follows "View calendar" in the same module, so it isn't the primary action.
    EXPECT_FALSE(QuillmateActions().Item(1).primary);

    QuillmateDoAction("Status"); // as a hot key does
    // Clearing has to come before filling, or the entries of the last menu would remain, and
    // showing comes last.
    EXPECT_EQ(menu_steps, (std::vector<std::string>{"clear", "fill", "show"}));
    // "New event" has a menu too, but with menus disallowed its callback is queued and "fill2"
    // must not appear.
    EXPECT_TRUE(QuillmateDoAction(3, false)); // as the tray's double click does
    EXPECT_TRUE(QuillmateDoAction(2, false)); // an empty callback: nothing when its turn comes
    ASSERT_TRUE(LoopUntil([] { return !ran.empty(); }));
    qm::vcl::test::RunLoopFor(20);
    EXPECT_EQ(ran, std::vector<std::string>{"New event"});
    // Still the three steps from "Status": neither call by number touched the menu.
    EXPECT_EQ(menu_steps.size(), 3u);
}

TEST_F(Actions, TheOfferedListEndsWithTheFreeFormCommandsThatWork) {
    RegisterProgramActions();
    TComboBox combo(nullptr);
    // Must be gone afterwards, which shows that the list is replaced and not extended.
    combo.Items()->Add("stale");
    QuillmateAddActionsToCombo(&combo);
    // Nine actions and two free-form commands.
    ASSERT_EQ(combo.Items()->Count(), 11);
    EXPECT_STREQ(combo.Items()->Strings(0).c_str(), "View calendar");
    EXPECT_STREQ(combo.Items()->Strings(8).c_str(), "Shut Down");
    // Messaging is off: no "New message to:".
    EXPECT_STREQ(combo.Items()->Strings(9).c_str(), "Paste text:");
    EXPECT_STREQ(combo.Items()->Strings(10).c_str(), "Run program:");
}

// One line for each entry added to the menu, separators included, in order.
std::vector<std::string> entries;
// The click handed to the tray options. AddEntry compares against it to tell it from an action's
// own callback.
TNotifyEvent tray_click;

// Writes an entry as text, such as "> Shut Down #9 checked (tray click)". An entry with the
// action's own callback gets no note about the click, so the expected lists also prove that those
// callbacks aren't empty.
TMenuItem* AddEntry(TMenuItem*, AnsiString text, TNotifyEvent click, int tag, bool checked) {
    std::string entry = text.c_str();
    // Separators are noted bare, without the number.
    if (text != "-") {
        entry += " #" + std::to_string(tag);
        if (checked) entry += " checked";
        if (click && click == tray_click)
            entry += " (tray click)";
        else if (!click)
            entry += " (no click)";
    }
    entries.push_back(entry);
    return nullptr;
}

// Each case sets the two preferences, builds the menu and compares it whole. The numbers are table
// positions, so "Import Contacts" stays #7 even when the modules before it are hidden.
TEST_F(Actions, TrayEntriesFollowTheModuleAndTheShownModules) {
    RegisterProgramActions();
    ActionPopupMenu popup;
    popup.add_sub_option = &AddEntry;
    SetActionPopupMenu(popup);
    // The plus turns the lambda into a plain function pointer, as the event needs. The function
    // ignores its data pointer.
    tray_click = TNotifyEvent(
        +[](void*, TObject*) {}, &entries);
    struct Case {
        bool calendar, file_sharing;
        int module;
        bool click;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {false,
         true,
         0,
         false,
         {"> View existing shared files #5", "> Share file(s) #6", "-", "> Import Contacts #7",
          "> Export Contacts #8", "> Shut Down #9"}},
        {false,
         false,
         0,
         false,
         {"> Import Contacts #7", "> Export Contacts #8", "> Shut Down #9"}},
        {true,
         false,
         0,
         false,
         {"> View calendar #1", "> New event #2", "> Export calendar #3", "> Import calendar #4",
          "-", "> Import Contacts #7", "> Export Contacts #8", "> Shut Down #9"}},
        // The module's own sub-menu, whatever the shown modules: without its primary action.
        {false,
         false,
         1,
         false,
         {"> New event #2", "> Export calendar #3", "> Import calendar #4"}},
        // The double-click choices: the tray's click in every entry, the current one checked.
        {false,
         false,
         0,
         true,
         {"> Import Contacts #7 (tray click)", "> Export Contacts #8 (tray click)",
          "> Shut Down #9 checked (tray click)"}},
    };
    for (const Case& c : cases) {
        ShellPrefs().show_calendar_options = c.calendar;
        ShellPrefs().show_file_sharing_options = c.file_sharing;
        entries.clear();
        // "Shut Down" is named as the checked entry in each case, yet only the case with a click
        // expects a check mark.
        QuillmateAddTrayOptions(nullptr, "> ", c.module, c.click ? tray_click : TNotifyEvent(),
                                "Shut Down");
        EXPECT_EQ(entries, c.expected) << c.calendar << c.file_sharing << c.module << c.click;
    }
    // The preferences are global and TearDown doesn't restore them.
    ShellPrefs() = ShellPreferences();
}

} // namespace
