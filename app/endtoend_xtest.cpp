// Quillmate end to end, as its user works with it: the real program three times as its own
// process on a real X server under a real tray host (trayer), against one Quillpost test server
// on loopback. "A" and "B" are two computers of one user (alice, two data folders), "C" a
// second user (bob). Every step is a real click or key (xdotool) or a second start of the
// program as a person makes it, and what it did is read back from the screen (texts in the
// program's fonts, colours) and from the files the program keeps.
//
// The computers (app/twocomputers_testing.h) are started once for the whole program; each test
// makes what it needs itself, so that it passes when it runs alone, as the test command runs
// every test in a process of its own.
#include "app/screenreading_testing.h"
#include "app/spawnprogram_testing.h"
#include "app/twocomputers_testing.h"
#include "appearance/colorschemes.h"
#include "controls/textfit_testing.h"
#include "notify/trayhost_testing.h"
#include "platform/rtl/environ.h"
#include "platform/rtl/spawn.h"
#include "platform/rtl/testbindir_testing.h"
#include "platform/vcl/screengrab.h"
#include "tests/quillpost/testserver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using namespace two_computers_testing;
using namespace two_computers_testing::typed;

class EndToEnd : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_NE(nullptr, rtl_getenv("DISPLAY")) << "runs under an X server";
        ScratchName() = "quillmate-end-to-end";
        fs::remove_all(Scratch());
        fs::create_directories(Scratch());
        ASSERT_TRUE(fs::exists(fs::path(QM_TEST_BIN_DIR) / "quillmate"));
        std::string error;
        server_ = StartServerForTwoUsers(&error);
        ASSERT_NE(server_, nullptr) << error;
        tray_ = new notify_test::TrayHost;
        ASSERT_TRUE(tray_->Started()) << "trayer is installed by scripts/setup.sh";
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        MakeThreeComputers(&a_, &b_, &c_);
        for (Computer* computer : {a_, b_, c_}) {
            computer->Prepare(server_->plain_port());
            // The sync status window that a share opens stays until it is closed.
            computer->AddPreference("Quillmate_Local_Prefs.txt", "sync_status_close_when_done",
                                    "0");
            ASSERT_TRUE(computer->Start()) << computer->name();
        }
        for (Computer* computer : {a_, b_, c_})
            ASSERT_TRUE(WaitUntil([&] { return computer->ShowsConnected(); }, 40))
                << computer->name() << " never showed connected in the tray";
    }
    void SetUp() override { server_->ClearFaults(); }
    static void TearDownTestSuite() {
        delete a_;
        delete b_;
        delete c_;
        a_ = b_ = c_ = nullptr;
        delete tray_;
        tray_ = nullptr;
        if (server_) server_->Stop();
        delete server_;
        server_ = nullptr;
    }

    // The computer's tray menu opened with a real right click on its icon, and the entry of
    // the text chosen in it as read from the screen; false when either is not there.
    // Up to three right clicks, the icon's place read again before each: with several of these
    // tests at once on one machine a first click now and then opened no menu (the grab showed
    // none after 20 s) and the next one did. Why that click was lost is not known.
    static bool ChooseInTrayMenu(Computer& computer, const std::string& text) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            TRect icon;
            if (!WaitUntil([&] { return (icon = computer.IconPlace()).Width() > 0; }, 20))
                return false;
            if (!ClickAt(TPoint((icon.Left + icon.Right) / 2, (icon.Top + icon.Bottom) / 2), 3))
                return false;
            TPoint item;
            if (MenuShows(icon, text, &item, 7)) return ClickAt(TPoint(item.x + 20, item.y + 6));
            Keys("key Escape");
        }
        if (const char* dir = rtl_getenv("QM_SCREENSHOT_DIR"))
            GrabScreen()->SaveToFile((std::string(dir) + "/end-to-end-menu-missing.png").c_str());
        return false;
    }
    // Whether the open tray menu (above and left of the icon) shows the text; where.
    static bool MenuShows(const TRect& icon, const std::string& text, TPoint* at,
                          int seconds = 20) {
        return WaitUntil(
            [&] {
                std::unique_ptr<TBitmap> screen = GrabScreen();
                return screen &&
                       Reads(*screen,
                             TRect(std::max(0, icon.Left - 700), std::max(0, icon.Top - 700),
                                   screen->Width(), screen->Height()),
                             text, at);
            },
            seconds);
    }
    // The one visible window of the computer with the title, once there is exactly one; "".
    static std::string OneWindow(Computer& computer, const std::string& title, int seconds = 20) {
        std::vector<std::string> ids;
        WaitUntil([&] { return (ids = WindowsOf(computer.pid(), title)).size() == 1; }, seconds);
        return ids.size() == 1 ? ids[0] : "";
    }
    // The output of an xdotool command.
    static std::string Output(const std::string& command) {
        const fs::path out = Scratch() / "output";
        std::system((command + " > " + out.string() + " 2>/dev/null").c_str());
        return ReadAll(out);
    }
    // The X window that has the keyboard focus.
    static std::string Focused() {
        std::string id;
        std::istringstream(Output("xdotool getwindowfocus")) >> id;
        return id;
    }
    // Clicks the window's close box, as a window manager hands it over (closebox_testprog).
    static bool CloseBox(const std::string& window) {
        const int pid = Spawn({std::string(QM_TEST_BIN_DIR) + "/closebox_testprog", window},
                              spawn_testing::OnThisDisplay({}));
        int code = -1;
        return pid > 0 && rtl_spawn_wait(pid, 20000, &code) == 1 && code == 0;
    }

    static quillpost::Server* server_;
    static notify_test::TrayHost* tray_;
    static Computer* a_;
    static Computer* b_;
    static Computer* c_;
};

quillpost::Server* EndToEnd::server_ = nullptr;
notify_test::TrayHost* EndToEnd::tray_ = nullptr;
Computer* EndToEnd::a_ = nullptr;
Computer* EndToEnd::b_ = nullptr;
Computer* EndToEnd::c_ = nullptr;

// Every window of the program is reached from the tray's menu as a person reaches it: the
// calendar window (the "Calendar" heading), the event editor ("New event" under it), the shared
// files window (the "File Sharing" heading) and the preferences window (the "Preferences"
// sub-menu's first entry); a second choice of the same entry brings the same window to the front (the one
// window of its title has the focus again) instead of a second one; the sync status window
// comes up after a share that a second copy hands over ("-upload FILE -start", no question
// asked) while the upload is still under way; each closes with its close box.
TEST_F(EndToEnd, EveryWindowComesFromTheTrayToTheFrontAgainAndClosesWithItsCloseBox) {
    ASSERT_TRUE(WaitUntil([] { return a_->ShowsConnected(); }, 30));
    struct Entry {
        const char* menu;  // as the tray menu shows it
        const char* title; // the window's title (a pattern)
    };
    const Entry entries[] = {
        {"Calendar", "Calendar for .*"},
        {"  -  New event", "New Event"},
        {"File Sharing", "Quillmate File Sharing"},
    };
    std::vector<std::string> opened;
    for (const Entry& entry : entries) {
        SCOPED_TRACE(entry.menu);
        ASSERT_TRUE(ChooseInTrayMenu(*a_, entry.menu)) << "not in A's tray menu";
        const std::string window = OneWindow(*a_, entry.title);
        ASSERT_FALSE(window.empty()) << "no window came up";
        EXPECT_TRUE(WaitUntil([&] { return Focused() == window; }, 10)) << "not in front";
        opened.push_back(window);
    }
    // The preferences window: its section is a sub-menu whose first entry opens it.
    TRect icon = a_->IconPlace();
    ASSERT_TRUE(ChooseInTrayMenu(*a_, "Preferences"));
    TPoint first;
    ASSERT_TRUE(MenuShows(icon, "Start Quillmate in system tray when computer starts", &first))
        << "the Preferences sub-menu did not open";
    // The sub-menu's own "Preferences", above its first option.
    TPoint item;
    ASSERT_TRUE(WaitUntil(
        [&] {
            std::unique_ptr<TBitmap> screen = GrabScreen();
            return screen && Reads(*screen, TRect(first.x - 40, first.y - 60, first.x + 300, first.y),
                                   "Preferences", &item);
        },
        10));
    ASSERT_TRUE(Keys("mousemove " + std::to_string(first.x + 10) + " " + std::to_string(first.y + 6) +
                     " mousemove " + std::to_string(item.x + 10) + " " + std::to_string(item.y + 6) +
                     " click 1"));
    const std::string preferences = OneWindow(*a_, "Preferences");
    ASSERT_FALSE(preferences.empty()) << "the Preferences sub-menu's first entry opened nothing";
    opened.push_back(preferences);

    // Each again: the same window, in front.
    for (size_t i = 0; i < std::size(entries); ++i) {
        SCOPED_TRACE(entries[i].menu);
        if (std::string(entries[i].title) == "New Event") continue; // a new event each time
        ASSERT_TRUE(ChooseInTrayMenu(*a_, entries[i].menu));
        EXPECT_TRUE(WaitUntil([&] { return Focused() == opened[i]; }, 10))
            << "the window did not come to the front";
        EXPECT_EQ(WindowsOf(a_->pid(), entries[i].title).size(), 1u) << "a second window";
    }

    // The preferences window asked for again (by a second copy's "-prefs"): the same, in front.
    ASSERT_TRUE(a_->HandOver("-prefs"));
    EXPECT_TRUE(WaitUntil([&] { return Focused() == preferences; }, 10))
        << "the preferences window did not come to the front";
    EXPECT_EQ(WindowsOf(a_->pid(), "Preferences").size(), 1u) << "a second preferences window";

    // A second copy shares a file without a question; the sync status window comes up.
    const fs::path outside = Scratch() / "outside-A";
    fs::create_directories(outside);
    const fs::path file = outside / "Shared by a second copy.txt";
    std::ofstream(file, std::ios::binary) << "handed over\r\n";
    // The server takes its time over the upload, so that the share is still under way when
    // the sync status window is due (a second after the share).
    server_->Delay("xfile_put", std::chrono::milliseconds(4000));
    ASSERT_TRUE(a_->HandOverAll({"-upload", file.string(), "-start"}));
    EXPECT_TRUE(WaitUntil(
        [&] { return ReadAll(a_->Shared() / "Shared by a second copy.txt") == "handed over\r\n"; },
        20))
        << "the handed-over file is not in A's shared folder";
    EXPECT_TRUE(WaitUntil(
        [] {
            return server_->store().GetFile("alice", "web/Shared by a second copy.txt").has_value();
        },
        30));
    EXPECT_TRUE(WindowsOf(a_->pid(), "Choose Folder").empty()) << "a question stayed open";
    std::vector<std::string> status;
    ASSERT_TRUE(WaitUntil(
        [&] {
            status = WindowsOf(a_->pid(), "Synchronized with server|Sync.*|Uploading.*");
            return !status.empty();
        },
        20))
        << "no sync status window after the share";
    server_->ClearFaults();
    opened.push_back(status[0]);

    // Every window closes with its close box.
    for (const std::string& window : opened) {
        SCOPED_TRACE(window);
        ASSERT_TRUE(CloseBox(window));
        EXPECT_TRUE(WaitUntil(
            [&] {
                const std::vector<std::string> shown = WindowsOf(a_->pid(), ".*");
                return std::find(shown.begin(), shown.end(), window) == shown.end();
            },
            30))
            << "still shown after its close box";
    }
    EXPECT_TRUE(a_->Running());
}

// With the mail switch off, the mail client is nowhere for its user: the tray menu read from
// the screen has no mail entry, a second copy's "-msg" opens no window and the program runs on,
// and no "mail" folder is made in the data folders.
TEST_F(EndToEnd, WithTheMailSwitchOffNoMailWindowEntryActionOrFolderExists) {
    ASSERT_TRUE(WaitUntil([] { return c_->ShowsConnected(); }, 30));
    TRect icon;
    ASSERT_TRUE(WaitUntil([&] { return (icon = c_->IconPlace()).Width() > 0; }, 20));
    ASSERT_TRUE(ClickAt(TPoint((icon.Left + icon.Right) / 2, (icon.Top + icon.Bottom) / 2), 3));
    TPoint at;
    ASSERT_TRUE(MenuShows(icon, "File Sharing", &at)) << "the tray menu did not open";
    for (const char* mail : {"Messaging", "View messages", "New message"})
        EXPECT_FALSE(MenuShows(icon, mail, &at, 1)) << mail << " is in the tray menu";
    ASSERT_TRUE(Keys("key Escape"));

    // A window may go meanwhile (the tray menu closing under a loaded server): what counts is
    // that none comes that was not there before.
    const std::vector<std::string> before = WindowsOf(c_->pid(), ".*");
    ASSERT_TRUE(c_->HandOver("-msg"));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    for (const std::string& window : WindowsOf(c_->pid(), ".*"))
        EXPECT_NE(std::find(before.begin(), before.end(), window), before.end())
            << "-msg opened a window";
    EXPECT_TRUE(c_->Running());
    for (const fs::path& folder : {c_->UserFile("mail"), c_->AccountFolder() / "mail",
                                   a_->UserFile("mail"), a_->AccountFolder() / "mail"})
        EXPECT_FALSE(fs::exists(folder)) << folder;
}

// With the mail switch off, a "New message to:" action stored for the tray icon's double left
// click opens nothing: a real double click on C's icon is taken (C's log says what became of
// the action) and no window of C comes up, nor is a compose window's text on the screen.
TEST_F(EndToEnd, AStoredNewMessageToActionRunFromTheTrayOpensNothingWithTheMailSwitchOff) {
    ASSERT_TRUE(WaitUntil([] { return c_->ShowsConnected(); }, 30));
    ASSERT_TRUE(c_->Stop());
    const fs::path log = c_->ProgramFolder() / "log.txt";
    // A debug.txt beside the program turns its log file on.
    std::ofstream(c_->ProgramFolder() / "debug.txt") << "";
    fs::remove(log);
    // The preference files write a colon inside a value as "\c".
    c_->AddPreference("Quillmate_Global_Prefs.txt", "tray_icon_left_double_click",
                      "New message to\\cann@example.org");
    ASSERT_TRUE(c_->Start());
    ASSERT_TRUE(WaitUntil([] { return c_->ShowsConnected(); }, 40));
    TRect icon;
    ASSERT_TRUE(WaitUntil([&] { return (icon = c_->IconPlace()).Width() > 0; }, 20));
    const std::vector<std::string> before = WindowsOf(c_->pid(), ".*");
    ASSERT_TRUE(Keys("mousemove " + std::to_string((icon.Left + icon.Right) / 2) + " " +
                     std::to_string((icon.Top + icon.Bottom) / 2) +
                     " click --repeat 2 --delay 200 1"));
    EXPECT_TRUE(WaitUntil(
        [&] {
            return ReadAll(log).find("Invalid Action (New message to:ann@example.org)") !=
                   std::string::npos;
        },
        20))
        << "the double click's action was not taken";
    // The menu the first click opened goes with the second; nothing else comes.
    EXPECT_TRUE(WaitUntil(
        [&] {
            for (const std::string& window : WindowsOf(c_->pid(), ".*"))
                if (std::find(before.begin(), before.end(), window) == before.end())
                    return false;
            return true;
        },
        10))
        << "a window came up";
    std::unique_ptr<TBitmap> screen = GrabScreen();
    ASSERT_TRUE(screen);
    for (const char* compose : {"Subject:", "Send"})
        EXPECT_FALSE(Reads(*screen, Whole(*screen), compose)) << compose << " is on the screen";
    EXPECT_TRUE(c_->Running());

    // C as it was.
    ASSERT_TRUE(c_->Stop());
    c_->AddPreference("Quillmate_Global_Prefs.txt", "tray_icon_left_double_click",
                      "View calendar");
    fs::remove(c_->ProgramFolder() / "debug.txt");
    ASSERT_TRUE(c_->Start());
    EXPECT_TRUE(WaitUntil([] { return c_->ShowsConnected(); }, 40));
}

// Shut down from the tray menu while an event editor holds a typed change: the program asks
// first, and "Cancel Close" keeps it running with the editor open. With no changed window it
// ends at once, with exit code 0, and its files are whole: the calendar file holds every event
// it held, each on a whole line, and the preference files end on a whole line.
TEST_F(EndToEnd, ShuttingDownFromTheTrayAsksFirstForAChangedEditorAndOtherwiseEndsAtOnce) {
    ASSERT_TRUE(WaitUntil([] { return c_->ShowsConnected(); }, 30));
    // An event of C's own, so that there is a calendar file to keep whole.
    server_->store().SetEvent("bob", 4100,
                              "x_name=\"Kept through the shutdown\" x_event_start=\"" +
                                  std::to_string(UnixNow() + 86400) + "\" x_duration=\"600\"");
    ASSERT_TRUE(WaitUntil([] { return c_->CalendarHas("Kept through the shutdown"); }, 30));

    ASSERT_TRUE(ChooseInTrayMenu(*c_, "  -  New event"));
    const std::string editor = OneWindow(*c_, "New Event");
    ASSERT_FALSE(editor.empty());
    TPoint text_at;
    ASSERT_TRUE(Find(editor, "Description:", &text_at));
    const TRect place = WindowRect(editor);
    ASSERT_TRUE(ClickAt(TPoint(place.Left + text_at.x + 40, place.Top + text_at.y + 40)));
    ASSERT_TRUE(Keys("type --delay 40 'Not saved'"));

    ASSERT_TRUE(ChooseInTrayMenu(*c_, "Shutdown Quillmate"));
    // The question: a window of C's besides the editor with three buttons at its foot
    // ("Cancel Close", "Save Changes", "Discard Changes"), "Cancel Close" the first.
    std::string question;
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (const std::string& id : WindowsOf(c_->pid(), ".*")) {
                if (id == editor) continue;
                std::unique_ptr<TBitmap> shot = GrabScreenRect(WindowRect(id));
                if (shot && FootButton(*shot, 2).x >= 0) {
                    question = id;
                    return true;
                }
            }
            return false;
        },
        20))
        << "the shutdown asked nothing";
    const TRect asked = WindowRect(question);
    std::unique_ptr<TBitmap> grab = GrabScreenRect(asked);
    ASSERT_TRUE(grab);
    const TPoint cancel_close = FootButton(*grab, 0);
    ASSERT_TRUE(ClickAt(TPoint(asked.Left + cancel_close.x, asked.Top + cancel_close.y)));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_TRUE(c_->Running()) << "Cancel Close ended the program";
    EXPECT_EQ(WindowsOf(c_->pid(), "New Event").size(), 1u) << "the changed editor is gone";

    // The editor cancelled, nothing holds a change: the shutdown ends the program at once.
    grab = GrabScreenRect(place);
    ASSERT_TRUE(grab);
    const TPoint cancel = FootButton(*grab, 1);
    ASSERT_GE(cancel.x, 0);
    ASSERT_TRUE(ClickAt(TPoint(place.Left + cancel.x, place.Top + cancel.y)));
    ASSERT_TRUE(WaitUntil([] { return WindowsOf(c_->pid(), "New Event").empty(); }, 10));
    const std::string calendar_before = c_->Calendar();
    ASSERT_TRUE(ChooseInTrayMenu(*c_, "Shutdown Quillmate"));
    EXPECT_EQ(c_->EndedWithin(10), 0) << "the program did not end at once";

    const std::string calendar = c_->Calendar();
    EXPECT_EQ(calendar, calendar_before);
    EXPECT_NE(calendar.find("Kept through the shutdown"), std::string::npos);
    EXPECT_EQ(calendar.find("Not saved"), std::string::npos);
    for (const fs::path& file :
         {c_->AccountFolder() / "calendar.txt", c_->UserFile("Quillmate_Local_Prefs.txt"),
          c_->UserFile("Quillmate_Global_Prefs.txt")}) {
        const std::string text = ReadAll(file);
        EXPECT_FALSE(text.empty()) << file;
        EXPECT_TRUE(text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0)
            << file << " does not end on a whole line";
    }
    // Started again for the tests after this one.
    ASSERT_TRUE(c_->Start());
    EXPECT_TRUE(WaitUntil([] { return c_->ShowsConnected(); }, 40));
}

// A file dragged from a file manager onto A's shared files window reaches B: it is in B's
// shared folder with A's time and in B's open list (read from the screen); a comment typed
// into B's settings panel for it shows in A's window; deleted on A with the Delete key (the
// question answered), it goes to A's trash, leaves the server and leaves B's folder (for B's
// trash) and list.
TEST_F(EndToEnd, AFileDroppedOnAReachesBsListItsCommentFromBShowsOnAAndADeleteOnAReachesB) {
    ASSERT_TRUE(WaitUntil([] { return a_->ShowsConnected() && b_->ShowsConnected(); }, 30));
    const char* name = "Drop A.txt";
    const std::string text = "dropped from a file manager\r\n";
    ASSERT_TRUE(a_->HandOver("-putfile"));
    ASSERT_TRUE(b_->HandOver("-putfile"));
    const std::string on_a = OneWindow(*a_, "Quillmate File Sharing");
    const std::string on_b = OneWindow(*b_, "Quillmate File Sharing");
    ASSERT_FALSE(on_a.empty());
    ASSERT_FALSE(on_b.empty());
    // Side by side and wide enough for every column.
    ASSERT_TRUE(Keys("windowmove " + on_a + " 0 0 windowsize " + on_a + " 1270 480"));
    ASSERT_TRUE(Keys("windowmove " + on_b + " 0 490 windowsize " + on_b + " 1270 480"));
    ASSERT_TRUE(WaitUntil(
        [&] { return WindowRect(on_a).Width() == 1270 && WindowRect(on_b).Width() == 1270; }, 10));
    // Both lists have their rows (the top folders) before the drop.
    TPoint folder;
    ASSERT_TRUE(Find(on_a, "Favorites", &folder));
    ASSERT_TRUE(Find(on_b, "Favorites", &folder));

    // The drop, on A's list below its rows.
    const fs::path outside = Scratch() / "outside-drop";
    fs::create_directories(outside);
    const fs::path original = outside / name;
    std::ofstream(original, std::ios::binary) << text;
    const auto when = fs::file_time_type::clock::now() - std::chrono::hours(30);
    fs::last_write_time(original, when);
    const TRect a_place = WindowRect(on_a);
    const int drop_pid = Spawn({std::string(QM_TEST_BIN_DIR) + "/xdnd_source_testprog", on_a,
                                std::to_string(a_place.Width() * 3 / 4),
                                std::to_string(a_place.Height() - 90), "files", original.string()},
                               spawn_testing::OnThisDisplay({}));
    int dropped = -1;
    ASSERT_TRUE(drop_pid > 0 && rtl_spawn_wait(drop_pid, 30000, &dropped) == 1);
    EXPECT_EQ(dropped, 0) << "A's window did not take the drop";
    ASSERT_TRUE(WaitUntil([&] { return ReadAll(a_->Shared() / name) == text; }, 20))
        << "the dropped file is not in A's shared folder";
    ASSERT_TRUE(WaitUntil([&] { return ReadAll(b_->Shared() / name) == text; }, 40))
        << "the file did not reach B's shared folder";
    // To the second (the server keeps whole seconds).
    auto second_of = [](const fs::path& file) {
        return std::chrono::floor<std::chrono::seconds>(fs::last_write_time(file).time_since_epoch());
    };
    EXPECT_EQ(second_of(b_->Shared() / name), second_of(a_->Shared() / name))
        << "B's copy does not carry A's time";
    TPoint row_b;
    if (!Find(on_b, name, &row_b)) {
        if (const char* dir = rtl_getenv("QM_SCREENSHOT_DIR"))
            GrabScreen()->SaveToFile((std::string(dir) + "/end-to-end-b-list.png").c_str());
        FAIL() << "the file is not in B's list";
    }

    // The comment typed on B: the row chosen, then the settings panel's comment box.
    const TRect b_place = WindowRect(on_b);
    ASSERT_TRUE(ClickAt(TPoint(b_place.Left + row_b.x + 10, b_place.Top + row_b.y + 6)));
    TPoint comment;
    ASSERT_TRUE(Find(on_b, "Comment:", &comment));
    ASSERT_TRUE(ClickAt(TPoint(b_place.Left + comment.x + 110, b_place.Top + comment.y + 6)));
    ASSERT_TRUE(Keys("type --delay 40 'Typed on B'"));
    TPoint shown;
    EXPECT_TRUE(WaitUntil(
        [&] {
            std::unique_ptr<TBitmap> grab = GrabScreenRect(WindowRect(on_a));
            return grab && Reads(*grab, Whole(*grab), "Typed on B", &shown);
        },
        90))
        << "B's comment does not show in A's window";

    // Deleted on A: the row chosen, the Delete key, the question answered.
    TPoint row_a;
    ASSERT_TRUE(Find(on_a, name, &row_a));
    ASSERT_TRUE(ClickAt(TPoint(a_place.Left + row_a.x + 10, a_place.Top + row_a.y + 6)));
    ASSERT_TRUE(Keys("key Delete"));
    // The question: a window of A's besides the list with "Cancel" and "Delete it" at its foot
    // (their centred texts fall between pixels, so they are told by their place).
    std::string question;
    if (!WaitUntil(
            [&] {
                for (const std::string& id : WindowsOf(a_->pid(), ".*")) {
                    if (id == on_a) continue;
                    std::unique_ptr<TBitmap> shot = GrabScreenRect(WindowRect(id));
                    if (shot && FootButton(*shot, 1).x >= 0) {
                        question = id;
                        return true;
                    }
                }
                return false;
            },
            20)) {
        if (const char* dir = rtl_getenv("QM_SCREENSHOT_DIR"))
            GrabScreen()->SaveToFile((std::string(dir) + "/end-to-end-delete.png").c_str());
        FAIL() << "no question before the delete";
    }
    const TRect asked = WindowRect(question);
    std::unique_ptr<TBitmap> asked_grab = GrabScreenRect(asked);
    ASSERT_TRUE(asked_grab);
    const TPoint yes(asked.Left + FootButton(*asked_grab, 1).x, asked.Top + FootButton(*asked_grab, 1).y);
    ASSERT_TRUE(ClickAt(yes));
    EXPECT_TRUE(WaitUntil([&] { return a_->Trashed(name) == text; }, 20))
        << "A's copy is not in A's trash";
    EXPECT_TRUE(WaitUntil(
        [&] { return !server_->store().GetFile("alice", std::string("web/") + name).has_value(); },
        30))
        << "the file is still on the server";
    EXPECT_TRUE(WaitUntil([&] { return !fs::exists(b_->Shared() / name); }, 40))
        << "the file is still in B's shared folder";
    EXPECT_TRUE(WaitUntil(
        [&] {
            std::unique_ptr<TBitmap> grab = GrabScreenRect(WindowRect(on_b));
            return grab && !Reads(*grab, Whole(*grab), name);
        },
        20))
        << "the file is still in B's list";
    EXPECT_EQ(b_->Trashed(name), text) << "B's copy is not kept in B's trash";
    for (const std::string& window : {on_a, on_b})
        CloseBox(window);
}

// The server goes away while A's and B's shared files windows are open: both status strips
// say so; a file put into A's shared folder meanwhile waits on A. The server back on its port,
// both strips show the program connected and in step again, the file reaches B's folder and
// B's list, and what both held before is still there.
TEST_F(EndToEnd, AfterTheServerRestartsBothWindowsShowItReconnectAndShowWhatChangedMeanwhile) {
    ASSERT_TRUE(WaitUntil([] { return a_->ShowsConnected() && b_->ShowsConnected(); }, 30));
    const std::string kept = "Kept.txt", later = "Away.txt";
    std::ofstream(a_->Shared() / kept, std::ios::binary) << "kept\r\n";
    ASSERT_TRUE(WaitUntil([&] { return ReadAll(b_->Shared() / kept) == "kept\r\n"; }, 40));
    ASSERT_TRUE(a_->HandOver("-putfile"));
    ASSERT_TRUE(b_->HandOver("-putfile"));
    const std::string on_a = OneWindow(*a_, "Quillmate File Sharing");
    const std::string on_b = OneWindow(*b_, "Quillmate File Sharing");
    ASSERT_FALSE(on_a.empty());
    ASSERT_FALSE(on_b.empty());
    ASSERT_TRUE(Keys("windowmove " + on_a + " 0 0 windowsize " + on_a + " 1270 480"));
    ASSERT_TRUE(Keys("windowmove " + on_b + " 0 490 windowsize " + on_b + " 1270 480"));
    ASSERT_TRUE(WaitUntil([&] { return WindowRect(on_b).Width() == 1270; }, 10));
    auto strip_reads = [](const std::string& window, const std::string& text) {
        return WaitUntil(
            [&] {
                const TRect place = WindowRect(window);
                // The strip at the window's foot.
                std::unique_ptr<TBitmap> grab = GrabScreenRect(
                    TRect(place.Left, place.Bottom - 40, place.Left + 600, place.Bottom));
                return grab && Reads(*grab, Whole(*grab), text);
            },
            40);
    };
    for (const std::string& window : {on_a, on_b})
        EXPECT_TRUE(strip_reads(window, "Status: Synchronized with server")) << window;

    server_->Stop();
    for (const std::string& window : {on_a, on_b})
        EXPECT_TRUE(strip_reads(window, "Not synchronized with server"))
            << "the strip does not show the lost server";
    EXPECT_TRUE(WaitUntil([] { return a_->ShowsNotConnected() && b_->ShowsNotConnected(); }, 40));
    std::ofstream(a_->Shared() / later, std::ios::binary) << "made while away\r\n";

    std::string error;
    ASSERT_TRUE(server_->Start(&error)) << error;
    EXPECT_TRUE(WaitUntil([] { return a_->ShowsConnected() && b_->ShowsConnected(); }, 60))
        << "not connected again";
    EXPECT_TRUE(WaitUntil([&] { return ReadAll(b_->Shared() / later) == "made while away\r\n"; },
                          60))
        << "what A made meanwhile did not reach B";
    TPoint row;
    EXPECT_TRUE(Find(on_b, later, &row)) << "B's list does not show it";
    for (const std::string& window : {on_a, on_b})
        EXPECT_TRUE(strip_reads(window, "Status: Synchronized with server")) << window;
    EXPECT_EQ(ReadAll(a_->Shared() / kept), "kept\r\n");
    EXPECT_EQ(ReadAll(b_->Shared() / kept), "kept\r\n");
    for (const std::string& window : {on_a, on_b})
        CloseBox(window);
}

int Brightness(TColor c) {
    return std::max({GetRValue(c), GetGValue(c), GetBValue(c)});
}

// The colour a text read at the point is drawn in: of the pixels of its box, the one farthest
// from the ground around it.
TColor InkOf(TBitmap& grab, TPoint at, const std::string& text) {
    TBitmap measure;
    measure.Canvas()->Font()->Assign(&ProgramFont());
    const int w = measure.Canvas()->TextWidth(text.c_str()),
              h = measure.Canvas()->TextHeight(text.c_str());
    const TColor ground = grab.Canvas()->Pixel(std::max(0, at.x - 3), at.y + h / 2);
    TColor ink = ground;
    int far = -1;
    for (int y = at.y; y < std::min(grab.Height(), at.y + h); ++y)
        for (int x = at.x; x < std::min(grab.Width(), at.x + w); ++x) {
            const TColor c = grab.Canvas()->Pixel(x, y);
            const int d = std::abs(Brightness(c) - Brightness(ground));
            if (d > far) far = d, ink = c;
        }
    return ink;
}

// What a person would miss of a tab's caption in the strip at the top of a grab: "" when it is
// read whole there and its ink stands at least 3:1 against the face behind it (the commonest
// colour of the caption's box).
std::string TabFault(TBitmap& grab, const std::string& caption, bool dark) {
    TPoint at;
    if (!Reads(grab, TRect(0, 0, grab.Width(), 40), caption, &at))
        return "the tab \"" + caption + "\" is not read\n";
    TBitmap measure;
    measure.Canvas()->Font()->Assign(&ProgramFont());
    const TRect box(at.x, at.y, at.x + measure.Canvas()->TextWidth(caption.c_str()),
                    at.y + measure.Canvas()->TextHeight(caption.c_str()));
    const TColor behind = CommonestColour(grab, box);
    TColor ink = behind;
    double ratio = 1;
    for (int y = box.Top; y < std::min(grab.Height(), box.Bottom); ++y)
        for (int x = box.Left; x < std::min(grab.Width(), box.Right); ++x) {
            const TColor c = grab.Canvas()->Pixel(x, y);
            const double r = text_fit_testing::ContrastRatio(c, behind);
            if (r > ratio) ratio = r, ink = c;
        }
    char figures[160];
    std::snprintf(figures, sizeof figures, "ink 0x%06X on 0x%06X (as TColor), %.2f:1",
                  static_cast<unsigned>(ink), static_cast<unsigned>(behind), ratio);
    if (ratio < 3.0) return "the tab \"" + caption + "\": " + figures + "\n";
    if (dark != (Brightness(behind) < 0x60))
        return "the tab \"" + caption + "\" stands on a face of the other scheme: " + figures +
               "\n";
    return "";
}

// Every window of the program drawn in the default scheme (on A) and in a dark one (on C,
// whose program folder holds a dark scheme as its default): the calendar window, the event
// editor, the shared files window, the preferences window and the sync status window (a
// double click on a status strip), each opened as a person opens it. In each its texts (labels,
// tree entries, status strips: a button's centred caption falls between pixels) are read from
// the screen, its ground is the scheme's window colour (light, or the dark scheme's
// near black) and its texts are drawn in the scheme's text colour (dark on the light ground,
// light on the dark one). The grabs are kept under QM_SCREENSHOT_DIR as
// program-WINDOW-default.png and program-WINDOW-dark.png (docs/screenshots/ holds them).
TEST_F(EndToEnd, EveryWindowIsDrawnWithItsTextsInTheDefaultAndInADarkScheme) {
    // C with the dark scheme: its program folder's default scheme, no scheme of its own user.
    ASSERT_TRUE(WaitUntil([] { return c_->ShowsConnected(); }, 30));
    ASSERT_TRUE(c_->Stop());
    {
        std::string colours = "colors";
        for (int i = 0; i < COLOR_SLOTS; ++i) {
            TColor c = kColorSlots[i].default_color;
            if (i == 0) c = static_cast<TColor>(RGB(16, 16, 24));
            if (i == 1) c = static_cast<TColor>(RGB(0, 0, 0));
            if (i == 2 || i == 3) c = static_cast<TColor>(RGB(200, 255, 255));
            if (i == 7) c = static_cast<TColor>(RGB(255, 230, 0));
            colours += " " + std::to_string(static_cast<int>(c));
        }
        std::ofstream(c_->ProgramFolder() / "ColorSchemes.default", std::ios::binary)
            << "*name Dark\r\n" << colours << "\r\n";
        fs::remove(c_->UserFile("ColorSchemes.txt"));
    }
    ASSERT_TRUE(c_->Start());
    ASSERT_TRUE(WaitUntil([] { return a_->ShowsConnected() && c_->ShowsConnected(); }, 40));

    for (Computer* computer : {a_, c_}) {
        const bool dark = computer == c_;
        const std::string scheme = dark ? "dark" : "default";
        SCOPED_TRACE(scheme);
        // Reads the window's texts and colours, keeps its grab and closes it with its close
        // box, so that the next window is seen alone.
        auto check = [&](const std::string& id, const char* name,
                         const std::vector<std::string>& texts) {
            SCOPED_TRACE(name);
            ASSERT_FALSE(id.empty()) << "the window did not come up";
            std::unique_ptr<TBitmap> grab;
            TPoint first;
            ASSERT_TRUE(Find(id, texts[0], &first, &grab)) << texts[0] << " is not drawn";
            // Every text, in one grab once the last of them is drawn.
            EXPECT_TRUE(Find(id, texts.back(), &first, &grab)) << texts.back() << " is not drawn";
            for (const std::string& text : texts) {
                TPoint at;
                EXPECT_TRUE(Reads(*grab, Whole(*grab), text, &at)) << text << " is not drawn";
            }
            ASSERT_TRUE(Reads(*grab, Whole(*grab), texts[0], &first));
            const TColor ground =
                             CommonestColour(*grab, TRect(0, 0, grab->Width(), grab->Height()), 2),
                         ink = InkOf(*grab, first, texts[0]);
            if (dark) {
                EXPECT_LT(Brightness(ground), 0x60) << "the ground is not the dark scheme's";
                EXPECT_GT(Brightness(ink), 0xA0) << texts[0] << " is not drawn light";
            } else {
                EXPECT_GT(Brightness(ground), 0xA0) << "the ground is not light";
                EXPECT_LT(Brightness(ink), 0x60) << texts[0] << " is not drawn dark";
            }
            if (const char* dir = rtl_getenv("QM_SCREENSHOT_DIR"))
                grab->SaveToFile(
                    (std::string(dir) + "/program-" + name + "-" + scheme + ".png").c_str());
        };
        auto close = [&](const std::string& id) {
            ASSERT_TRUE(CloseBox(id));
            ASSERT_TRUE(WaitUntil(
                [&] {
                    const std::vector<std::string> shown = WindowsOf(computer->pid(), ".*");
                    return std::find(shown.begin(), shown.end(), id) == shown.end();
                },
                10));
        };
        // Each opened as a person opens it.
        ASSERT_TRUE(ChooseInTrayMenu(*computer, "Calendar"));
        std::string id = OneWindow(*computer, "Calendar for .*");
        check(id, "calendar", {"9 AM - 10 AM", "12 PM - 1 PM", "Status:"});
        close(id);
        ASSERT_TRUE(ChooseInTrayMenu(*computer, "  -  New event"));
        id = OneWindow(*computer, "New Event");
        check(id, "event-editor", {"Description:", "At:"});
        {
            // Its tabs: every caption whole, on a face of the scheme, apart from it.
            std::unique_ptr<TBitmap> grab;
            TPoint at;
            ASSERT_TRUE(Find(id, "Description:", &at, &grab));
            std::string faults;
            for (const char* caption : {"Event", "Frequency", "Email / SMS", "Sharing"})
                faults += TabFault(*grab, caption, dark);
            EXPECT_EQ("", faults);
        }
        close(id);
        ASSERT_TRUE(computer->HandOver("-prefs"));
        id = OneWindow(*computer, "Preferences");
        check(id, "preferences", {"Your email address", "System", "Appearance"});
        close(id);
        ASSERT_TRUE(ChooseInTrayMenu(*computer, "File Sharing"));
        const std::string files = OneWindow(*computer, "Quillmate File Sharing");
        check(files, "shared-files", {"Comment:", "Web Location:", "Status:"});
        // The sync status window: a double click on the shared files window's status text.
        TPoint status;
        ASSERT_TRUE(Find(files, "Status:", &status));
        const TRect files_place = WindowRect(files);
        ASSERT_TRUE(Keys("mousemove " + std::to_string(files_place.Left + status.x + 10) + " " +
                         std::to_string(files_place.Top + status.y + 6) + " click --repeat 2 1"));
        id = OneWindow(*computer, "Synchronized with server");
        close(files);
        check(id, "sync-status", {"Status:", "Automatically close when synchronized"});
        close(id);
    }

    // C as it was, in the default scheme.
    ASSERT_TRUE(c_->Stop());
    fs::remove(c_->ProgramFolder() / "ColorSchemes.default");
    fs::remove(c_->UserFile("ColorSchemes.txt"));
    ASSERT_TRUE(c_->Start());
    EXPECT_TRUE(WaitUntil([] { return c_->ShowsConnected(); }, 40));
}

// Local midnight of the day that is days from today, in seconds since 1970.
long MidnightOf(int days) {
    std::tm day{};
    const std::time_t now = std::time(nullptr);
    localtime_r(&now, &day);
    day.tm_mday += days;
    day.tm_hour = day.tm_min = day.tm_sec = 0;
    day.tm_isdst = -1;
    return static_cast<long>(std::mktime(&day));
}

// The week view's heading of that day, as the calendar window writes it ("Fri, 18 Dec").
std::string HeadingOf(long midnight) {
    const std::time_t t = midnight;
    std::tm day{};
    localtime_r(&t, &day);
    char text[32];
    std::strftime(text, sizeof text, "%a, %d %b", &day);
    return text;
}

// An event made on A as a person makes it, by dragging over the week grid of A's calendar
// window from 9:00 of one day to 10:00 of the next (the days dragged across repeat daily), a
// description typed into the editor that opens and Save pressed: B's open calendar window draws
// its panels; on B the first panel's menu (a real right click, read from the screen) "Find next
// occurance" puts the pointer on the next day's panel, and "Delete event ... on this date"
// with the question answered makes that date an exception in A's calendar, the event staying.
TEST_F(EndToEnd, AnEventDraggedOverAsWeekIsDrawnOnBWhereItsNextDayIsFoundAndADateDeletedReachesA) {
    ASSERT_TRUE(WaitUntil([] { return a_->ShowsConnected() && b_->ShowsConnected(); }, 30));
    // Today and tomorrow, or yesterday and today when today ends the week (Saturday).
    std::tm today{};
    const std::time_t now = std::time(nullptr);
    localtime_r(&now, &today);
    const int first_day = today.tm_wday == 6 ? -1 : 0;
    const long first = MidnightOf(first_day), second = MidnightOf(first_day + 1);

    ASSERT_TRUE(a_->HandOver("-cal"));
    const std::string on_a = OneWindow(*a_, "Calendar for .*");
    ASSERT_FALSE(on_a.empty());
    TPoint nine, ten;
    std::unique_ptr<TBitmap> week;
    ASSERT_TRUE(Find(on_a, "9 AM - 10 AM", &nine, &week)) << "A's week has no 9 o'clock row";
    ASSERT_TRUE(Reads(*week, Whole(*week), "10 AM - 11 AM", &ten));
    // Today's heading is drawn in the scheme's important colour (and bold); the other day's
    // is read as written.
    int today_left = week->Width(), today_right = -1;
    for (int y = 0; y < nine.y; ++y)
        for (int x = 0; x < week->Width(); ++x)
            if (week->Canvas()->Pixel(x, y) == kColorSlots[7].default_color) {
                today_left = std::min(today_left, x);
                today_right = std::max(today_right, x);
            }
    ASSERT_GT(today_right, today_left) << "no heading in today's colour";
    const int today_x = (today_left + today_right) / 2;
    const long other = first_day == 0 ? second : first;
    TPoint other_head;
    ASSERT_TRUE(Reads(*week, TRect(0, 0, week->Width(), nine.y), HeadingOf(other), &other_head))
        << HeadingOf(other);
    TBitmap measure;
    measure.Canvas()->Font()->Assign(&ProgramFont());
    const int other_x = other_head.x + measure.Canvas()->TextWidth(HeadingOf(other).c_str()) / 2;
    const int from_x = first_day == 0 ? today_x : other_x;
    const int to_x = first_day == 0 ? other_x : today_x;
    // The hour labels stand at the middle of their hours: 9:00 lies a quarter of an hour above
    // "9 AM - 10 AM", the half hour before 10:00 a quarter of an hour below it.
    const int hour = ten.y - nine.y;
    ASSERT_GT(hour, 8);
    const int from_y = nine.y + 5 - hour / 4, to_y = nine.y + 5 + hour / 4;
    auto at = [&](int x, int y) {
        return "mousemove --window " + on_a + " " + std::to_string(x) + " " + std::to_string(y);
    };
    ASSERT_TRUE(Keys(at(from_x, from_y)));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    ASSERT_TRUE(Keys("mousedown 1"));
    for (int step = 1; step <= 4; ++step) {
        ASSERT_TRUE(Keys(at(from_x + (to_x - from_x) * step / 4, from_y + (to_y - from_y) * step / 4)));
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    ASSERT_TRUE(Keys("mouseup 1"));
    const std::string editor = OneWindow(*a_, "New Event");
    ASSERT_FALSE(editor.empty()) << "the drag opened no editor";
    TPoint description;
    std::unique_ptr<TBitmap> shown;
    ASSERT_TRUE(Find(editor, "Description:", &description, &shown));
    EXPECT_TRUE(Find(editor, "09:00 AM", &description)) << "the editor does not start at 9:00";
    ASSERT_TRUE(Find(editor, "Description:", &description, &shown));
    const TRect place = WindowRect(editor);
    ASSERT_TRUE(ClickAt(TPoint(place.Left + description.x + 40, place.Top + description.y + 40)));
    ASSERT_TRUE(Keys("type --delay 40 'Dragged on A'"));
    std::unique_ptr<TBitmap> typed = GrabScreenRect(place);
    ASSERT_TRUE(typed);
    const TPoint save = FootButton(*typed, 0);
    ASSERT_GE(save.x, 0);
    ASSERT_TRUE(ClickAt(TPoint(place.Left + save.x, place.Top + save.y)));
    auto line_of = [](const std::string& calendar) {
        const size_t name = calendar.find("x_name=\"Dragged on A\"");
        if (name == std::string::npos) return std::string();
        const size_t begin = calendar.rfind('\n', name), end = calendar.find('\n', name);
        return calendar.substr(begin + 1, end - begin - 1);
    };
    ASSERT_TRUE(WaitUntil([&] { return !line_of(a_->Calendar()).empty(); }, 10))
        << "Save stored nothing on A";
    EXPECT_NE(line_of(a_->Calendar()).find("x_repeat_type=\"1\""), std::string::npos)
        << "the two days dragged across do not repeat daily: " << line_of(a_->Calendar());
    ASSERT_TRUE(WaitUntil([&] { return !line_of(b_->Calendar()).empty(); }, 30))
        << "the event did not reach B";
    ASSERT_TRUE(CloseBox(on_a));

    // B's calendar window draws both days' panels.
    ASSERT_TRUE(b_->HandOver("-cal"));
    const std::string on_b = OneWindow(*b_, "Calendar for .*");
    ASSERT_FALSE(on_b.empty());
    TPoint panel;
    ASSERT_TRUE(Find(on_b, "Dragged on A", &panel)) << "B's window does not draw the event";
    const TRect b_place = WindowRect(on_b);
    // The first day's panel is the leftmost with the name.
    const TPoint first_panel(b_place.Left + panel.x + 6, b_place.Top + panel.y + 4);
    ASSERT_TRUE(ClickAt(first_panel, 3));
    TPoint item;
    ASSERT_TRUE(WaitUntil(
        [&] {
            std::unique_ptr<TBitmap> screen = GrabScreen();
            return screen && Reads(*screen, Whole(*screen), "Find next occurance (on", &item);
        },
        20))
        << "the panel's menu shows no Find next occurance";
    ASSERT_TRUE(ClickAt(TPoint(item.x + 30, item.y + 6)));
    int pointer_x = 0;
    EXPECT_TRUE(WaitUntil(
        [&] {
            std::istringstream location(Output("xdotool getmouselocation"));
            std::string x;
            location >> x;
            pointer_x = x.rfind("x:", 0) == 0 ? std::atoi(x.c_str() + 2) : 0;
            return pointer_x > first_panel.x + (to_x - from_x) / 2;
        },
        10))
        << "the pointer did not move to the next day's panel (x " << pointer_x << ")";

    // One date deleted on B: the first day's.
    ASSERT_TRUE(ClickAt(first_panel, 3));
    ASSERT_TRUE(WaitUntil(
        [&] {
            std::unique_ptr<TBitmap> screen = GrabScreen();
            return screen &&
                   Reads(*screen, Whole(*screen), "Delete event Dragged on A on this date", &item);
        },
        20))
        << "the panel's menu shows no delete entry for this date";
    ASSERT_TRUE(ClickAt(TPoint(item.x + 40, item.y + 6)));
    std::string question;
    TPoint yes;
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (const std::string& id : WindowsOf(b_->pid(), ".*")) {
                if (id == on_b) continue;
                std::unique_ptr<TBitmap> shot = GrabScreenRect(WindowRect(id));
                if (shot && Reads(*shot, Whole(*shot), "Are you sure you want to delete") &&
                    (yes = FootButton(*shot, 1)).x >= 0) {
                    question = id;
                    return true;
                }
            }
            return false;
        },
        20))
        << "B asked nothing before deleting";
    const TRect asked = WindowRect(question);
    ASSERT_TRUE(ClickAt(TPoint(asked.Left + yes.x, asked.Top + yes.y)));
    // The file's list of exception dates: each date's local midnight followed by a comma.
    const std::string exception = std::to_string(first) + ",";
    EXPECT_TRUE(WaitUntil(
        [&] { return line_of(a_->Calendar()).find(exception) != std::string::npos; }, 30))
        << "the deleted date is no exception on A: " << line_of(a_->Calendar());
    EXPECT_FALSE(line_of(a_->Calendar()).empty()) << "the event went from A";
    CloseBox(on_b);
}

// The second user shares an event with the first: bob lets alice read his calendar and names
// her in the event's share list, and he is in her address book. In A's calendar window the
// event is not drawn until "Show events shared by contacts" is chosen in the View menu (opened
// with a real click, read from the screen); then A has it and draws it in its colour with its
// name.
TEST_F(EndToEnd, TheEventTheSecondUserSharesIsShownThroughAsViewMenu) {
    ASSERT_TRUE(WaitUntil([] { return a_->ShowsConnected(); }, 30));
    constexpr TColor kShared = 0x30A0F0; // the event's x_color, RGB(240, 160, 48)
    std::tm two{};
    const std::time_t now = std::time(nullptr);
    localtime_r(&now, &two);
    two.tm_hour = 14;
    two.tm_min = two.tm_sec = 0;
    two.tm_isdst = -1;
    server_->store().SetRights("bob", "alice", {true, false});
    server_->store().SetEvent("bob", 4300,
                              "x_name=\"Bob shares this\" x_event_start=\"" +
                                  std::to_string(std::mktime(&two)) +
                                  "\" x_duration=\"3600\" x_color=\"" +
                                  std::to_string(static_cast<int>(kShared)) +
                                  "\" p_share_with=\"alice@example.org\"");
    ASSERT_TRUE(a_->Stop());
    std::ofstream(a_->UserFile("default.abk"), std::ios::binary)
        << "[bob]\r\nabk_email bob@example.org\r\nabk_full_name Bob Brown\r\n";
    a_->AddPreference("Quillmate_Local_Prefs.txt", "xfile_address_book.saved_on_server", "0");
    a_->AddPreference("Quillmate_Global_Prefs.txt", "calendar_show_shared_events", "0");
    // The event is at 2 PM today: it keeps its colour after 3 PM too, whatever the hour the
    // test runs at.
    a_->AddPreference("Quillmate_Global_Prefs.txt", "calendar_gray_past_events", "0");
    ASSERT_TRUE(a_->Start());
    ASSERT_TRUE(WaitUntil([] { return a_->ShowsConnected(); }, 40));
    ASSERT_TRUE(a_->HandOver("-cal"));
    const std::string window = OneWindow(*a_, "Calendar for .*");
    ASSERT_FALSE(window.empty());
    auto pixels_of = [&](TColor colour) {
        std::unique_ptr<TBitmap> shot = GrabScreenRect(WindowRect(window));
        int n = 0;
        for (int y = 0; shot && y < shot->Height(); ++y)
            for (int x = 0; x < shot->Width(); ++x)
                n += shot->Canvas()->Pixel(x, y) == colour;
        return n;
    };
    TPoint view;
    ASSERT_TRUE(Find(window, "9 AM - 10 AM", &view)) << "the week is not drawn";
    EXPECT_EQ(pixels_of(kShared), 0) << "the shared event is drawn before it is asked for";

    ASSERT_TRUE(Find(window, "View", &view));
    const TRect place = WindowRect(window);
    ASSERT_TRUE(ClickAt(TPoint(place.Left + view.x + 8, place.Top + view.y + 6)));
    TPoint item;
    ASSERT_TRUE(WaitUntil(
        [&] {
            std::unique_ptr<TBitmap> screen = GrabScreen();
            return screen && Reads(*screen,
                                   TRect(place.Left + view.x - 10, place.Top + view.y + 10,
                                         place.Left + view.x + 500, place.Top + view.y + 600),
                                   "Show events shared by contacts", &item);
        },
        20))
        << "the View menu shows no \"Show events shared by contacts\"";
    ASSERT_TRUE(ClickAt(TPoint(item.x + 20, item.y + 6)));
    EXPECT_TRUE(WaitUntil([&] { return pixels_of(kShared) > 100; }, 40))
        << "the event bob shares is not drawn";
    EXPECT_TRUE(a_->CalendarHas("Bob shares this"));
    TPoint name;
    EXPECT_TRUE(Find(window, "Bob shares this", &name));
    CloseBox(window);
}

} // namespace
