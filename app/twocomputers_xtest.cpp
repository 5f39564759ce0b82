// Quillmate as its users run it: the real program, three times as its own process on a real X
// server with a real tray host (trayer), against one Quillpost test server on loopback. "A"
// and "B" are two computers of one user (alice), each with its own home, data, settings and
// run-time folders; "C" is a second user (bob). Each copy of the program has its own tray
// pictures beside it (one colour for connected, one for not connected), so that the screen
// shows which copy's icon is in the tray and what it shows.
//
// A makes its changes the way the program takes them: an event that A saved while it could
// not reach the server waits in A's calendar file without a server change number and is sent
// when A starts; A is stopped with a second copy's "-stop", as a user ends it. One test lets
// alice read bob's calendar and shows it in B's calendar window through its View menu; the last
// two drive A's event editor with real clicks: alice shares an event with bob on its Sharing
// page and takes him off again, seen in C's calendar window, and an exception made on its
// "Frequency - Advanced" page empties today in B's.
#include "app/screenreading_testing.h"
#include "app/twocomputers_testing.h"
#include "app/spawnprogram_testing.h"
#include "platform/rtl/environ.h"
#include "platform/rtl/spawn.h"
#include "platform/rtl/testbindir_testing.h"
#include "platform/vcl/screengrab.h"
#include "platform/win/wndmgr.h"
#include "tests/quillpost/testserver.h"
#include "notify/trayhost_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

using namespace two_computers_testing;

// Today at the hour, as a time value: a moment the week view shows inside its hours (8 AM to
// 6 PM) at whatever hour the test runs. An event made at the time the test runs lies outside
// them at night, where the view draws it in a strip of one row with its time before its name.
int TodayAt(int hour) {
    std::tm local{};
    const std::time_t now = std::time(nullptr);
    localtime_r(&now, &local);
    local.tm_hour = hour;
    local.tm_min = local.tm_sec = 0;
    local.tm_isdst = -1;
    return static_cast<int>(std::mktime(&local));
}

class TwoComputers : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_NE(nullptr, rtl_getenv("DISPLAY")) << "runs under an X server";
        fs::remove_all(Scratch());
        fs::create_directories(Scratch());
        ASSERT_TRUE(fs::exists(fs::path(QM_TEST_BIN_DIR) / "quillmate"));
        std::string error;
        server_ = StartServerForTwoUsers(&error);
        ASSERT_NE(server_, nullptr) << error;

        tray_ = Spawn({"trayer", "--edge", "bottom", "--align", "right", "--widthtype", "request",
                       "--height", "32", "--transparent", "false", "--tint", "0xffffff",
                       "--SetDockType", "true"},
                      {});
        ASSERT_GT(tray_, 0) << "trayer is installed by scripts/setup.sh";
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));

        MakeThreeComputers(&a_, &b_, &c_);
        for (Computer* computer : {a_, b_, c_}) {
            computer->Prepare(server_->plain_port());
            ASSERT_TRUE(computer->Start()) << computer->name();
        }
    }
    static void TearDownTestSuite() {
        delete a_;
        delete b_;
        delete c_;
        a_ = b_ = c_ = nullptr;
        KillHard(tray_);
        if (server_) server_->Stop();
        delete server_;
        server_ = nullptr;
    }

    static int Logins(const std::string& user) {
        int n = 0;
        for (const quillpost::TranscriptEntry& e : server_->Transcript())
            n += e.direction == 'C' && e.line.rfind("quillmate_user " + user + " ", 0) == 0;
        return n;
    }

    static quillpost::Server* server_;
    static Computer* a_;
    static Computer* b_;
    static Computer* c_;
    static int tray_;
};

quillpost::Server* TwoComputers::server_ = nullptr;
Computer* TwoComputers::a_ = nullptr;
Computer* TwoComputers::b_ = nullptr;
Computer* TwoComputers::c_ = nullptr;
int TwoComputers::tray_ = 0;

// The tests run in the order written: each leaves the three computers running and connected.
// The reminder pop-ups stay open after their test, so the tests after it look at no tray icon.

TEST_F(TwoComputers, EachComputersTrayIconAppearsAndShowsConnected) {
    for (Computer* computer : {a_, b_, c_}) {
        EXPECT_TRUE(WaitUntil([&] { return computer->ShowsConnected(); }, 30))
            << computer->name() << "'s connected picture is not in the tray";
        EXPECT_FALSE(computer->ShowsNotConnected()) << computer->name();
        EXPECT_TRUE(computer->Running()) << computer->name();
    }
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    fs::create_directories(fs::path(QM_TEST_BIN_DIR) / "screenshots");
    if (std::unique_ptr<TBitmap> shot =
            GrabScreenRect(TRect(width - 200, height - 48, width, height)))
        shot->SaveToFile(
            (fs::path(QM_TEST_BIN_DIR) / "screenshots/two-computers-tray.png").string().c_str());
}

// The server goes away and comes back on its port: both computers of the user show the lost
// connection and then connect again; an event A saved while the server was away reaches B,
// and what each calendar held before is still there.
TEST_F(TwoComputers, AfterTheServerRestartsBothReconnectAndWhatChangedMeanwhileArrives) {
    ASSERT_TRUE(WaitUntil([] { return a_->ShowsConnected() && b_->ShowsConnected(); }, 60));
    // An event both hold before the server goes.
    ASSERT_TRUE(a_->Stop()) << "A ends on a second copy's -stop";
    a_->AddUnsentEvent(1400, "x_name=\"Held before the restart\" x_event_start=\"" +
                                 std::to_string(UnixNow() + 7200) + "\" x_duration=\"600\"");
    ASSERT_TRUE(a_->Start());
    ASSERT_TRUE(WaitUntil([] { return b_->CalendarHas("Held before the restart"); }, 15))
        << "B's calendar file:\n"
        << b_->Calendar();
    ASSERT_TRUE(WaitUntil([] { return a_->ShowsConnected(); }, 30));
    const int logins_before = Logins("alice");
    server_->Stop();
    EXPECT_TRUE(WaitUntil([] { return a_->ShowsNotConnected() && b_->ShowsNotConnected(); }, 30))
        << "both show the lost connection";
    ASSERT_TRUE(a_->Stop());
    a_->AddUnsentEvent(1501, "x_name=\"Written while the server was away\" x_event_start=\"" +
                                 std::to_string(UnixNow() + 86400) + "\" x_duration=\"600\"");
    ASSERT_TRUE(a_->Start());
    std::this_thread::sleep_for(std::chrono::seconds(2));
    std::string error;
    ASSERT_TRUE(server_->Start(&error)) << error;
    EXPECT_TRUE(WaitUntil([] { return a_->ShowsConnected() && b_->ShowsConnected(); }, 90))
        << "both connect again";
    EXPECT_GE(Logins("alice") - logins_before, 2);
    EXPECT_TRUE(WaitUntil([] { return b_->CalendarHas("Written while the server was away"); }, 30))
        << b_->Calendar();
    EXPECT_TRUE(b_->CalendarHas("Held before the restart")) << "nothing is lost:\n"
                                                            << b_->Calendar();
    EXPECT_TRUE(a_->CalendarHas("Held before the restart")) << a_->Calendar();
    EXPECT_TRUE(a_->CalendarHas("Written while the server was away")) << a_->Calendar();
    EXPECT_EQ(server_->store().CalendarList("alice").size(), 2u);
    EXPECT_FALSE(c_->CalendarHas("Held before the restart")) << c_->Calendar();
    EXPECT_TRUE(WaitUntil([] { return c_->ShowsConnected(); }, 60)) << "C connects again too";
}

// A global preference and the address book changed on B while it could not send them (its
// files newer than the server's copies) reach A, whose files take them.
TEST_F(TwoComputers, AGlobalPreferenceAndTheAddressBookChangedOnBReachA) {
    ASSERT_TRUE(WaitUntil([] { return a_->ShowsConnected() && b_->ShowsConnected(); }, 60));
    const std::string global = "Quillmate_Global_Prefs.txt";
    ASSERT_EQ(a_->Preference(global, "calendar_email_default"), "0");
    ASSERT_TRUE(b_->Stop());
    b_->AddPreference(global, "calendar_email_default", "1");
    b_->AddPreference("Quillmate_Local_Prefs.txt", "xfile_prefs.saved_on_server", "0");
    const std::string book = "[carol]\r\nabk_email carol@example.org\r\n";
    std::ofstream(b_->UserFile("default.abk"), std::ios::binary) << book;
    b_->AddPreference("Quillmate_Local_Prefs.txt", "xfile_address_book.saved_on_server", "0");
    ASSERT_TRUE(b_->Start());
    EXPECT_TRUE(
        WaitUntil([&] { return a_->Preference(global, "calendar_email_default") == "1"; }, 40))
        << ReadAll(a_->UserFile(global));
    // A keeps the book as its address book writes it: the contact B added is in it.
    EXPECT_TRUE(WaitUntil(
        [&] {
            const std::string on_a = ReadAll(a_->UserFile("default.abk"));
            return on_a.find("[carol]") != std::string::npos &&
                   on_a.find("abk_email carol@example.org") != std::string::npos;
        },
        40))
        << ReadAll(a_->UserFile("default.abk"));
    EXPECT_EQ(c_->Preference(global, "calendar_email_default"), "0") << "the other user's own";
    EXPECT_TRUE(a_->Running() && b_->Running());
}

// An event A saved while it could not send reaches the server when A starts, and B's calendar
// file through B's long poll within seconds; its reminder, due a little later, pops up on B once,
// at the click on B's blinking tray icon. The other user's computer gets nothing of it.
TEST_F(TwoComputers, AnEventSavedOnAReachesBsCalendarAndItsReminderPopsUpOnceOnB) {
    ASSERT_TRUE(WaitUntil([] { return a_->ShowsConnected() && b_->ShowsConnected(); }, 30));
    ASSERT_TRUE(a_->Stop()) << "A ends on a second copy's -stop";
    const int due = UnixNow() + 15;
    a_->AddUnsentEvent(1500, "x_name=\"Planning made on A\" x_event_start=\"" +
                                 std::to_string(due) +
                                 "\" x_duration=\"1800\" x_notify_when_occurs=\"1\"");
    ASSERT_TRUE(a_->Start());
    EXPECT_TRUE(WaitUntil([] { return b_->CalendarHas("Planning made on A"); }, 15))
        << "B's calendar file:\n"
        << b_->Calendar();
    ASSERT_TRUE(server_->store().GetEvent("alice", 1500).has_value());
    EXPECT_TRUE(a_->CalendarHas("Planning made on A")) << a_->Calendar();
    EXPECT_FALSE(c_->CalendarHas("Planning made on A")) << c_->Calendar();

    // The reminder: when the event begins B's icon blinks with the calendar picture; a left
    // click on it opens one reminder pop-up, drawn (not an empty frame), after which the icon
    // stops blinking and a further click opens no second one.
    EXPECT_FALSE(b_->ShowsCalendarReminder()) << "nothing is due yet";
    EXPECT_TRUE(WaitUntil([] { return b_->ShowsCalendarReminder(); }, (due - UnixNow()) + 15))
        << "B's icon does not blink with the calendar picture";
    EXPECT_FALSE(c_->ShowsCalendarReminder()) << "the other user's computer is quiet";
    ASSERT_TRUE(WindowsOf(b_->pid(), "Calendar Event").empty());
    const TRect icon = b_->IconPlace();
    ASSERT_GT(icon.Right, icon.Left);
    const std::string click = "xdotool mousemove --sync " +
                              std::to_string((icon.Left + icon.Right) / 2) + " " +
                              std::to_string((icon.Top + icon.Bottom) / 2) + " click 1";
    ASSERT_EQ(std::system(click.c_str()), 0);
    std::vector<std::string> popups;
    EXPECT_TRUE(WaitUntil(
        [&] {
            popups = WindowsOf(b_->pid(), "Calendar Event");
            return !popups.empty();
        },
        10))
        << "no reminder pop-up on B";
    ASSERT_EQ(popups.size(), 1u);
    const TRect place = WindowRect(popups[0]);
    EXPECT_GT(place.Right - place.Left, 100);
    EXPECT_TRUE(WaitUntil([&] { return ColoursIn(place) > 3; }, 15))
        << "the pop-up shows its text and buttons";
    if (std::unique_ptr<TBitmap> shot = GrabScreenRect(place))
        shot->SaveToFile((fs::path(QM_TEST_BIN_DIR) / "screenshots/two-computers-reminder.png")
                             .string()
                             .c_str());
    EXPECT_TRUE(WaitUntil([] { return !b_->ShowsCalendarReminder(); }, 15))
        << "the icon stops blinking once the reminder is shown";
    ASSERT_EQ(std::system(click.c_str()), 0);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    EXPECT_EQ(WindowsOf(b_->pid(), "Calendar Event").size(), 1u) << "the reminder pops up once";
    EXPECT_FALSE(b_->ShowsCalendarReminder());
    EXPECT_TRUE(WindowsOf(c_->pid(), "Calendar Event").empty());
}

// A file put in A's shared folder appears in B's with A's content and time, and not on the
// other user's computer; deleted on B, it leaves the server and A's copy goes to A's trash.
TEST_F(TwoComputers, AFileSharedOnAReachesBWithItsTimeAndADeleteOnBGoesToAsTrash) {
    ASSERT_TRUE(WaitUntil(
        [] { return fs::is_directory(a_->Shared()) && fs::is_directory(b_->Shared()); }, 30));
    const fs::path on_a = a_->Shared() / "docs/plan.txt";
    const fs::path on_b = b_->Shared() / "docs/plan.txt";
    const std::string text = "The plan, written on A.\r\n";
    fs::create_directories(on_a.parent_path());
    std::ofstream(on_a, std::ios::binary) << text;
    const auto when = fs::last_write_time(on_a) - std::chrono::hours(24 * 365);
    fs::last_write_time(on_a, when);
    EXPECT_TRUE(WaitUntil([&] { return fs::exists(on_b) && ReadAll(on_b) == text; }, 40))
        << "A's file did not reach B";
    ASSERT_TRUE(fs::exists(on_b));
    EXPECT_EQ(
        std::chrono::duration_cast<std::chrono::seconds>(fs::last_write_time(on_b) - when).count(),
        0)
        << "B's copy has A's time";
    EXPECT_TRUE(server_->store().FileInfo("alice", "web/docs/plan.txt").has_value());
    EXPECT_FALSE(fs::exists(c_->Shared() / "docs/plan.txt"));

    fs::remove(on_b);
    EXPECT_TRUE(WaitUntil([&] { return !fs::exists(on_a) && a_->Trashed("plan.txt") == text; }, 40))
        << "A's copy did not go to A's trash";
    EXPECT_FALSE(server_->store().FileInfo("alice", "web/docs/plan.txt").has_value());
    EXPECT_TRUE(a_->Running() && b_->Running());
}

// A is killed (kill -9) while it downloads a large file that B shared: its other shared
// files, its index and its calendar stay whole, no half file takes the name, and the next
// start downloads the whole file.
// Disabled: the next start does not finish the download. After the kill the index holds no
// record of the announced files while the local preferences already hold the server's new
// shared-files change value, so the restarted program holds its long poll with that value,
// asks no listing, and the partial temporary file stays. Enable it with the fix.
TEST_F(TwoComputers, AKillDuringADownloadLeavesAWholeAndItsNextStartFinishesTheWork) {
    ASSERT_TRUE(WaitUntil([] { return a_->ShowsConnected() && b_->ShowsConnected(); }, 60));
    const std::string kept_text = "Kept on both.\r\n";
    fs::create_directories(b_->Shared() / "keep");
    std::ofstream(b_->Shared() / "keep/kept.txt", std::ios::binary) << kept_text;
    const fs::path kept_on_a = a_->Shared() / "keep/kept.txt";
    ASSERT_TRUE(WaitUntil([&] { return ReadAll(kept_on_a) == kept_text; }, 40));
    const fs::path index = a_->AccountFolder() / "f_index.txt";
    ASSERT_TRUE(
        WaitUntil([&] { return ReadAll(index).find("keep/kept.txt") != std::string::npos; }, 20))
        << ReadAll(index);
    const std::string calendar = a_->Calendar();

    // The server hands out downloads slowly: 64 KB every 20 ms.
    server_->Split("xfile_get", 64 * 1024, std::chrono::milliseconds(20));
    std::string big(16 * 1024 * 1024, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = char('a' + (i * 7919) % 26);
    fs::create_directories(b_->Shared() / "big");
    std::ofstream(b_->Shared() / "big/data.bin", std::ios::binary) << big;
    const fs::path target = a_->Shared() / "big/data.bin";
    auto partial = [&] {
        if (!fs::is_directory(target.parent_path())) return false;
        for (const fs::directory_entry& e : fs::directory_iterator(target.parent_path()))
            if (e.path() != target && e.is_regular_file() && e.file_size() > 0) return true;
        return false;
    };
    ASSERT_TRUE(WaitUntil(partial, 60)) << "A's download never began";
    a_->KillNow();
    server_->ClearFaults();
    EXPECT_FALSE(fs::exists(target)) << "a half download never takes the file's name";
    EXPECT_EQ(ReadAll(kept_on_a), kept_text);
    const std::string index_after = ReadAll(index);
    EXPECT_NE(index_after.find("keep/kept.txt"), std::string::npos) << index_after;
    EXPECT_EQ(a_->Calendar(), calendar);

    ASSERT_TRUE(a_->Start());
    EXPECT_TRUE(
        WaitUntil([&] { return fs::exists(target) && fs::file_size(target) == big.size(); }, 60))
        << "the next start did not finish the download";
    EXPECT_TRUE(ReadAll(target) == big) << "the downloaded file differs from B's";
    EXPECT_TRUE(WaitUntil([&] { return !partial(); }, 10)) << "a temporary file was left: " << [&] {
        std::string names;
        for (const fs::directory_entry& e : fs::directory_iterator(target.parent_path()))
            names += e.path().filename().string() + " " + std::to_string(e.file_size()) + "; ";
        return names;
    }();
    EXPECT_EQ(ReadAll(kept_on_a), kept_text);
    EXPECT_TRUE(WaitUntil([] { return a_->ShowsConnected(); }, 30));
}

// An event saved on A appears in the calendar window open on B within seconds of reaching
// B's calendar: B's window, opened by a second copy's "-cal", shows a panel in the event's
// colour on today's week.
TEST_F(TwoComputers, AnEventSavedOnAAppearsInBsOpenCalendarWindow) {
    ASSERT_TRUE(WaitUntil([] { return a_->ShowsConnected() && b_->ShowsConnected(); }, 30));
    ASSERT_TRUE(b_->HandOver("-cal"));
    std::vector<std::string> windows;
    ASSERT_TRUE(WaitUntil(
        [&] {
            windows = WindowsOf(b_->pid(), "Calendar for .*");
            return !windows.empty();
        },
        20))
        << "B shows no calendar window";
    const TRect place = WindowRect(windows[0]);
    constexpr TColor kColour = 0xFF00FF; // the event's x_color, RGB(255, 0, 255)
    auto shown = [&] {
        std::unique_ptr<TBitmap> shot = GrabScreenRect(place);
        int n = 0;
        for (int y = 0; shot && y < shot->Height(); ++y)
            for (int x = 0; x < shot->Width(); ++x)
                n += shot->Canvas()->Pixel(x, y) == kColour;
        return n;
    };
    ASSERT_EQ(shown(), 0) << "the colour is on B's window before the event is";
    ASSERT_TRUE(a_->Stop());
    a_->AddUnsentEvent(1600, "x_name=\"Review made on A\" x_event_start=\"" +
                                 std::to_string(UnixNow()) + "\" x_duration=\"3600\" x_color=\"" +
                                 std::to_string(static_cast<int>(kColour)) + "\"");
    ASSERT_TRUE(a_->Start());
    EXPECT_TRUE(WaitUntil([] { return b_->CalendarHas("Review made on A"); }, 20))
        << b_->Calendar();
    EXPECT_TRUE(WaitUntil([&] { return shown() > 100; }, 10))
        << "the event's panel did not appear in B's open window";
    if (std::unique_ptr<TBitmap> shot = GrabScreenRect(place))
        shot->SaveToFile((fs::path(QM_TEST_BIN_DIR) / "screenshots/two-computers-calendar.png")
                             .string()
                             .c_str());
    EXPECT_TRUE(WaitUntil([] { return a_->ShowsConnected(); }, 30));
}


// An event typed into A's editor the way a person makes it reaches B: the tray's "New event"
// on A (read from the menu and clicked), a name typed into the description, the start's hour
// typed as 10 in the morning, "Weekly" chosen on the Frequency page, Save pressed. It is in
// A's calendar file at once, weekly, at the typed time, and in B's within seconds, drawn in
// B's open calendar window. An editor on A with a change in it makes A's shutdown ask first:
// "Cancel Close" keeps A running.
TEST_F(TwoComputers, AnEventTypedIntoAsEditorIsStoredAtOnceAndDrawnInBsOpenWindow) {
    using namespace typed;
    ASSERT_TRUE(WaitUntil([] { return a_->ShowsConnected() && b_->ShowsConnected(); }, 30));
    const std::string editor = NewEventFromTheTray(*a_);
    ASSERT_FALSE(editor.empty()) << "the tray's New event opened no editor on A";
    const TRect place = WindowRect(editor);
    TPoint description, start_at;
    std::unique_ptr<TBitmap> shown;
    ASSERT_TRUE(Find(editor, "Description:", &description, &shown));
    ASSERT_TRUE(Find(editor, "At:", &start_at)) << "the time frame's check box";
    // The start picker's text stands right of "At:" on its row; its hour is typed as 10.
    // (found by the text of a minute about now, then read exactly).
    const TRect row(start_at.x + 10, start_at.y - 4, start_at.x + 140, start_at.y + 20);
    bool found = false;
    std::tm clock{};
    const std::time_t opened = std::time(nullptr);
    localtime_r(&opened, &clock);
    for (int m = -1; m <= 3 && !found; ++m)
        found = Reads(*shown, row, Clock12(clock.tm_hour * 60 + clock.tm_min + m), &start_at);
    ASSERT_TRUE(found) << "no start time right of \"At:\"";
    const int start = ReadClock(*shown, start_at);
    ASSERT_TRUE(ClickAt(TPoint(place.Left + start_at.x + 4, place.Top + start_at.y + 5)));
    ASSERT_TRUE(Keys("key --delay 60 Home shift+Right shift+Right type --delay 60 10"));
    // The half of the day stays as the picker shows it (a letter typed after End lands behind
    // its last field, so an afternoon run cannot type the morning that way).
    const int typed_start = 10 * 60 + start % 60 + (start >= 12 * 60 ? 12 * 60 : 0);
    ASSERT_TRUE(ClickAt(TPoint(place.Left + description.x + 40, place.Top + description.y + 40)));
    ASSERT_TRUE(Keys("type --delay 40 'Review on A'"));
    std::unique_ptr<TBitmap> typed_grab;
    ASSERT_TRUE(WaitUntil(
        [&] {
            typed_grab = GrabScreenRect(place);
            return typed_grab && ReadClock(*typed_grab, start_at) == typed_start;
        },
        10))
        << "the typed start is not shown: " << Clock12(ReadClock(*typed_grab, start_at));
    // "Weekly" on the Frequency page: its caption, then the repeat combo ("Once only"), then
    // the item of its list.
    TPoint page, combo, weekly;
    ASSERT_TRUE(Reads(*typed_grab, TRect(0, 0, typed_grab->Width(), description.y - 40),
                      "Frequency", &page));
    ASSERT_TRUE(ClickAt(TPoint(place.Left + page.x + 10, place.Top + page.y + 5)));
    ASSERT_TRUE(Find(editor, "Once only", &combo));
    ASSERT_TRUE(ClickAt(TPoint(place.Left + combo.x + 10, place.Top + combo.y + 5)));
    ASSERT_TRUE(WaitUntil(
        [&] {
            std::unique_ptr<TBitmap> screen = GrabScreen();
            return screen && Reads(*screen,
                                   TRect(place.Left + combo.x - 20, place.Top + combo.y,
                                         place.Left + combo.x + 300, place.Top + combo.y + 200),
                                   "Weekly", &weekly);
        },
        20))
        << "the repeat list shows no Weekly";
    ASSERT_TRUE(ClickAt(TPoint(weekly.x + 10, weekly.y + 5)));
    ASSERT_TRUE(Find(editor, "Weekly", &combo));
    std::unique_ptr<TBitmap> before_save = GrabScreenRect(place);
    if (const char* dir = rtl_getenv("QM_SCREENSHOT_DIR"))
        before_save->SaveToFile((std::string(dir) + "/event-editor-weekly.png").c_str());
    const TPoint save = FootButton(*before_save, 0);
    ASSERT_GE(save.x, 0);
    ASSERT_TRUE(ClickAt(TPoint(place.Left + save.x, place.Top + save.y)));

    // In A's calendar at once: the name, weekly, at the typed time of today.
    std::tm local{};
    const std::time_t now = std::time(nullptr);
    localtime_r(&now, &local);
    local.tm_hour = typed_start / 60;
    local.tm_min = typed_start % 60;
    local.tm_sec = 0;
    local.tm_isdst = -1;
    const std::string at = "x_event_start=\"" + std::to_string(std::mktime(&local)) + "\"";
    auto line_of = [&](const std::string& calendar) {
        const size_t name = calendar.find("x_name=\"Review on A\"");
        if (name == std::string::npos) return std::string();
        const size_t begin = calendar.rfind('\n', name), end = calendar.find('\n', name);
        return calendar.substr(begin + 1, end - begin - 1);
    };
    ASSERT_TRUE(WaitUntil([&] { return !line_of(a_->Calendar()).empty(); }, 30))
        << "Save stored nothing on A: " << a_->Calendar();
    const std::string line = line_of(a_->Calendar());
    EXPECT_NE(std::string::npos, line.find(at)) << line;
    EXPECT_NE(std::string::npos, line.find("x_repeat_type=\"1\"")) << line;
    EXPECT_NE(std::string::npos, line.find("x_repeat_interval=\"604800\"")) << line;
    EXPECT_TRUE(WaitUntil([] { return WindowsOf(a_->pid(), "New Event").empty(); }, 10))
        << "Save closed the editor";

    // In B's calendar within seconds, and drawn in B's window.
    EXPECT_TRUE(WaitUntil([&] { return !line_of(b_->Calendar()).empty(); }, 20)) << b_->Calendar();
    ASSERT_TRUE(b_->HandOver("-cal"));
    std::vector<std::string> windows;
    ASSERT_TRUE(WaitUntil(
        [&] { return !(windows = WindowsOf(b_->pid(), "Calendar for .*")).empty(); }, 20));
    ASSERT_TRUE(Keys("windowmove " + windows[0] + " 20 20 windowsize " + windows[0] + " 1000 720"));
    TPoint panel;
    std::unique_ptr<TBitmap> b_window;
    EXPECT_TRUE(Find(windows[0], "Review on A", &panel, &b_window))
        << "B's open window does not show the event's name";
    if (const char* dir = rtl_getenv("QM_SCREENSHOT_DIR"); dir && b_window)
        b_window->SaveToFile((std::string(dir) + "/two-computers-typed-event.png").c_str());

    // A changed editor on A: A's shutdown asks first, and "Cancel Close" keeps A running.
    const std::string second = NewEventFromTheTray(*a_);
    ASSERT_FALSE(second.empty());
    TPoint text_at;
    ASSERT_TRUE(Find(second, "Description:", &text_at));
    const TRect second_place = WindowRect(second);
    ASSERT_TRUE(
        ClickAt(TPoint(second_place.Left + text_at.x + 40, second_place.Top + text_at.y + 40)));
    ASSERT_TRUE(Keys("type --delay 40 'Not saved'"));
    const int stopper = a_->StartStopper();
    ASSERT_GT(stopper, 0);
    // The question: a window of A's besides the editor, with three buttons at its foot
    // ("Cancel Close", "Save Changes", "Discard Changes"; their centred texts fall between
    // pixels, so they are told by their place); "Cancel Close" is the first.
    std::string question;
    const bool asked = WaitUntil(
        [&] {
            for (const std::string& id : WindowsOf(a_->pid(), ".*")) {
                if (id == second) continue;
                std::unique_ptr<TBitmap> shot = GrabScreenRect(WindowRect(id));
                if (shot && FootButton(*shot, 2).x >= 0) {
                    question = id;
                    return true;
                }
            }
            return false;
        },
        20);
    ASSERT_TRUE(asked) << "A's shutdown asked nothing";
    if (const char* dir = rtl_getenv("QM_SCREENSHOT_DIR"))
        GrabScreen()->SaveToFile((std::string(dir) + "/two-computers-close-question.png").c_str());
    const TRect asked_place = WindowRect(question);
    std::unique_ptr<TBitmap> question_grab = GrabScreenRect(asked_place);
    const TPoint cancel_close = FootButton(*question_grab, 0);
    ASSERT_TRUE(
        ClickAt(TPoint(asked_place.Left + cancel_close.x, asked_place.Top + cancel_close.y)));
    rtl_spawn_wait(stopper, 20000, nullptr);
    KillHard(stopper);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_TRUE(a_->Running()) << "Cancel Close ended A";
    EXPECT_FALSE(WindowsOf(a_->pid(), "New Event").empty()) << "the changed editor stays open";
    EXPECT_EQ(std::string::npos, a_->Calendar().find("Not saved"));
    // The editor is cancelled, which leaves A as the next tests expect it.
    std::unique_ptr<TBitmap> second_grab = GrabScreenRect(second_place);
    const TPoint cancel = FootButton(*second_grab, 1);
    ASSERT_GE(cancel.x, 0);
    ASSERT_TRUE(ClickAt(TPoint(second_place.Left + cancel.x, second_place.Top + cancel.y)));
    EXPECT_TRUE(WaitUntil([] { return WindowsOf(a_->pid(), "New Event").empty(); }, 10));
}

// The weekly event typed on A, changed on B as a person changes it: a double click on its
// panel in B's open window opens B's editor on it, a new name is typed into its description and
// saved, and A's calendar has the new name within seconds. Then a right click on its panel on
// B, "Delete event ... on this date (...)" read from the pop-up menu and clicked, and the
// question answered with "Delete": today's occurrence is an exception date in A's calendar, and
// the event stays there with its other weeks.
// The helpers of the tests that drive the editors and calendar windows (below), which this
// earlier test uses too.
namespace driven {
std::string CalendarWindowAt(Computer& computer, int left, int top);
std::string EditorFromPanel(Computer& computer, const std::string& calendar,
                            const std::string& name);
} // namespace driven

TEST_F(TwoComputers, AnEventEditedOnBAndDeletedThereOnThisDateOnlyReachesA) {
    using namespace typed;
    ASSERT_TRUE(WaitUntil([] { return a_->ShowsConnected() && b_->ShowsConnected(); }, 30));
    auto line_of = [](const std::string& calendar, const std::string& name) {
        const size_t at = calendar.find("x_name=\"" + name + "\"");
        if (at == std::string::npos) return std::string();
        const size_t begin = calendar.rfind('\n', at), end = calendar.find('\n', at);
        return calendar.substr(begin + 1, end - begin - 1);
    };
    // The weekly event that the test before typed on A; run on its own (as the test command
    // runs each test, in a process of its own), A makes it here at 10 in the morning today.
    if (line_of(b_->Calendar(), "Review on A").empty()) {
        std::tm ten{};
        const std::time_t now = std::time(nullptr);
        localtime_r(&now, &ten);
        ten.tm_hour = 10;
        ten.tm_min = ten.tm_sec = 0;
        ten.tm_isdst = -1;
        ASSERT_TRUE(a_->Stop());
        a_->AddUnsentEvent(1700, "x_name=\"Review on A\" x_event_start=\"" +
                                     std::to_string(std::mktime(&ten)) +
                                     "\" x_duration=\"3600\" x_repeat_type=\"1\" "
                                     "x_repeat_interval=\"604800\"");
        ASSERT_TRUE(a_->Start());
        ASSERT_TRUE(WaitUntil([] { return a_->ShowsConnected(); }, 30));
    }
    ASSERT_TRUE(WaitUntil([&] { return !line_of(b_->Calendar(), "Review on A").empty(); }, 20))
        << "the event made on A is not on B: " << b_->Calendar();
    const std::string calendar = driven::CalendarWindowAt(*b_, 20, 20);
    ASSERT_FALSE(calendar.empty()) << "B shows no calendar window";
    // Changed on B: a double click on the panel opens B's editor on the event.
    const std::string editor = driven::EditorFromPanel(*b_, calendar, "Review on A");
    ASSERT_FALSE(editor.empty()) << "no double click on the panel opened B's editor on the event";
    TPoint description;
    ASSERT_TRUE(Find(editor, "Description:", &description));
    const TRect editor_place = WindowRect(editor);
    ASSERT_TRUE(ClickAt(
        TPoint(editor_place.Left + description.x + 40, editor_place.Top + description.y + 40)));
    ASSERT_TRUE(Keys("key --delay 60 ctrl+a type --delay 40 'Review on B'"));
    TPoint typed_at;
    ASSERT_TRUE(Find(editor, "Review on B", &typed_at)) << "the typed name is not shown";
    std::unique_ptr<TBitmap> editor_grab = GrabScreenRect(editor_place);
    const TPoint save = FootButton(*editor_grab, 0);
    ASSERT_GE(save.x, 0);
    ASSERT_TRUE(ClickAt(TPoint(editor_place.Left + save.x, editor_place.Top + save.y)));
    // The save's flush and rename run on a thread of their own, which a loaded disk delays.
    EXPECT_TRUE(WaitUntil([&] { return !line_of(b_->Calendar(), "Review on B").empty(); }, 30))
        << b_->Calendar();
    EXPECT_TRUE(WaitUntil([&] { return !line_of(a_->Calendar(), "Review on B").empty(); }, 20))
        << "B's change did not reach A: " << a_->Calendar();
    EXPECT_TRUE(line_of(a_->Calendar(), "Review on A").empty())
        << "A keeps the old name too: " << a_->Calendar();

    // Deleted on B for this date only, from the panel's pop-up menu.
    TPoint panel;
    ASSERT_TRUE(Find(calendar, "Review on B", &panel)) << "B's window shows the new name";
    const TRect place = WindowRect(calendar);
    ASSERT_TRUE(ClickAt(TPoint(place.Left + panel.x + 6, place.Top + panel.y + 4), 3));
    TPoint item;
    ASSERT_TRUE(WaitUntil(
        [&] {
            std::unique_ptr<TBitmap> screen = GrabScreen();
            return screen &&
                   Reads(*screen, Whole(*screen), "Delete event Review on B on this date", &item);
        },
        20))
        << "the pop-up menu shows no delete entry for this date";
    if (const char* dir = rtl_getenv("QM_SCREENSHOT_DIR"))
        GrabScreen()->SaveToFile((std::string(dir) + "/two-computers-event-menu.png").c_str());
    ASSERT_TRUE(ClickAt(TPoint(item.x + 40, item.y + 6)));
    // The question over B's calendar window, answered with "Delete", the second of its foot
    // buttons ("Cancel", "Delete").
    std::string question;
    TPoint yes;
    const bool asked_first = WaitUntil(
        [&] {
            for (const std::string& id : WindowsOf(b_->pid(), ".*")) {
                if (id == calendar || id == editor) continue;
                std::unique_ptr<TBitmap> shot = GrabScreenRect(WindowRect(id));
                if (shot && Reads(*shot, Whole(*shot), "Are you sure you want to delete") &&
                    (yes = FootButton(*shot, 1)).x >= 0) {
                    question = id;
                    return true;
                }
            }
            return false;
        },
        20);
    if (const char* dir = rtl_getenv("QM_SCREENSHOT_DIR"))
        GrabScreen()->SaveToFile((std::string(dir) + "/two-computers-delete-question.png").c_str());
    ASSERT_TRUE(asked_first) << "B asked nothing before deleting";
    const TRect asked_place = WindowRect(question);
    ASSERT_TRUE(ClickAt(TPoint(asked_place.Left + yes.x, asked_place.Top + yes.y)));
    std::tm midnight{};
    const std::time_t now = std::time(nullptr);
    localtime_r(&now, &midnight);
    midnight.tm_hour = midnight.tm_min = midnight.tm_sec = 0;
    midnight.tm_isdst = -1;
    // The file's list of exception dates: each date's local midnight followed by a comma.
    const std::string exception =
        "x_repeat_exceptions=\"" + std::to_string(std::mktime(&midnight)) + ",";
    EXPECT_TRUE(WaitUntil(
        [&] { return line_of(b_->Calendar(), "Review on B").find(exception) != std::string::npos; },
        5))
        << line_of(b_->Calendar(), "Review on B");
    EXPECT_TRUE(WaitUntil(
        [&] { return line_of(a_->Calendar(), "Review on B").find(exception) != std::string::npos; },
        20))
        << "B's deletion of today did not reach A: " << line_of(a_->Calendar(), "Review on B");
    EXPECT_NE(line_of(a_->Calendar(), "Review on B").find("x_repeat_type=\"1\""), std::string::npos)
        << "the other weeks stay";
}

// Bob lets Alice read his calendar on the server and is in her address book: B fetches his
// events. In B's calendar window the View menu opened with a real click shows its items (read
// from the screen); Bob chosen under "Entire schedule for" shows his events alone and the
// caption "Calendar for" with his display text; the find text typed with xdotool steps
// through his two matching events, and the window shows the week of each in turn.
TEST_F(TwoComputers, TheViewMenuShowsAContactsCalendarAndFindFollowsTypedText) {
    using namespace typed;
    ASSERT_TRUE(WaitUntil([] { return b_->ShowsConnected(); }, 30));
    constexpr TColor kSoon = 0x00A0FF, kLater = 0xA000FF; // the two events' x_color
    // Bob's two events: one in this week, one in the week after.
    const long soon = TodayAt(11), later = soon + 8 * 86400;
    server_->store().SetRights("bob", "alice", {true, false});
    server_->store().SetEvent("bob", 70,
                              "x_name=\"Bob's design review\" x_event_start=\"" +
                                  std::to_string(soon) + "\" x_duration=\"3600\" x_color=\"" +
                                  std::to_string(static_cast<int>(kSoon)) + "\"");
    server_->store().SetEvent("bob", 71,
                              "x_name=\"Bob's budget review\" x_event_start=\"" +
                                  std::to_string(later) + "\" x_duration=\"3600\" x_color=\"" +
                                  std::to_string(static_cast<int>(kLater)) + "\"");
    ASSERT_TRUE(b_->Stop());
    std::ofstream(b_->UserFile("default.abk"), std::ios::binary)
        << "[bob]\r\nabk_email bob@example.org\r\nabk_full_name Bob Brown\r\n";
    b_->AddPreference("Quillmate_Local_Prefs.txt", "xfile_address_book.saved_on_server", "0");
    b_->AddPreference("Quillmate_Global_Prefs.txt", "calendar_show_shared_events", "1");
    // The events keep their colours once their hour has passed.
    b_->AddPreference("Quillmate_Global_Prefs.txt", "calendar_gray_past_events", "0");
    ASSERT_TRUE(b_->Start());
    ASSERT_TRUE(WaitUntil([] { return b_->CalendarHas("Bob's budget review"); }, 40))
        << "B never fetched Bob's calendar: " << b_->Calendar();
    ASSERT_TRUE(b_->HandOver("-cal"));
    std::vector<std::string> windows;
    ASSERT_TRUE(WaitUntil(
        [&] { return !(windows = WindowsOf(b_->pid(), "Calendar for .*")).empty(); }, 20));
    const std::string window = windows[0];
    Keys("windowfocus --sync " + window);
    const TRect place = WindowRect(window);

    // The View menu at a real click on its name in the bar, its items read from the screen.
    TPoint view, item;
    ASSERT_TRUE(Find(window, "View", &view));
    ASSERT_TRUE(ClickAt(TPoint(place.Left + view.x + 8, place.Top + view.y + 6)));
    const TRect below(place.Left + view.x - 10, place.Top + view.y + 10, place.Left + view.x + 500,
                      place.Top + view.y + 600);
    auto on_screen = [&](const std::string& text, const TRect& area, TPoint* at) {
        return WaitUntil(
            [&] {
                std::unique_ptr<TBitmap> screen = GrabScreen();
                return screen && Reads(*screen, area, text, at);
            },
            20);
    };
    for (const char* text : {"List", "Today", "Week", "Month", "Show events shared by contacts",
                             "Draw past events in gray", "Preferences"})
        EXPECT_TRUE(on_screen(text, below, &item)) << text << " is not in the View menu";
    ASSERT_TRUE(on_screen("Entire schedule for", below, &item));
    ASSERT_TRUE(
        Keys("mousemove " + std::to_string(item.x + 20) + " " + std::to_string(item.y + 6)));
    TPoint bob;
    ASSERT_TRUE(on_screen("Bob Brown <bob@example.org>",
                          TRect(item.x, item.y - 40, item.x + 900, item.y + 300), &bob))
        << "the sub-menu shows no Bob";
    // Along his row first, so that the pointer stays inside the sub-menu on its way.
    ASSERT_TRUE(Keys("mousemove " + std::to_string(bob.x - 5) + " " + std::to_string(item.y + 6) +
                     " mousemove " + std::to_string(bob.x + 10) + " " + std::to_string(bob.y + 6) +
                     " click 1"));
    EXPECT_TRUE(WaitUntil(
        [&] { return !WindowsOf(b_->pid(), "Calendar for Bob Brown <bob@example.org>").empty(); },
        20))
        << "the caption does not name Bob alone";
    auto pixels_of = [&](TColor colour) {
        std::unique_ptr<TBitmap> shot = GrabScreenRect(WindowRect(window));
        int n = 0;
        for (int y = 0; shot && y < shot->Height(); ++y)
            for (int x = 0; x < shot->Width(); ++x)
                n += shot->Canvas()->Pixel(x, y) == colour;
        return n;
    };
    EXPECT_TRUE(WaitUntil([&] { return pixels_of(kSoon) > 100; }, 20))
        << "Bob's event of this week is not drawn";
    TPoint shown;
    EXPECT_TRUE(Find(window, "Bob's design review", &shown));

    // Find: the text typed into the find box (the one white field of the tool bar, the row
    // below the menu bar), Enter after each step.
    std::unique_ptr<TBitmap> bar_grab = GrabScreenRect(WindowRect(window));
    ASSERT_TRUE(bar_grab);
    int field_left = -1, field_width = 0;
    const int row = view.y + 24;
    for (int x = 0, run = 0; x < bar_grab->Width(); ++x) {
        run = bar_grab->Canvas()->Pixel(x, row) == static_cast<TColor>(0xFFFFFF) ? run + 1 : 0;
        if (run > field_width) field_width = run, field_left = x - run + 1;
    }
    ASSERT_GE(field_width, 40) << "no find box on the tool bar";
    ASSERT_TRUE(ClickAt(TPoint(place.Left + field_left + field_width / 2, place.Top + row)));
    ASSERT_TRUE(Keys("type --delay 60 review"));
    // The matches come in the order of B's calendar, which its file keeps: each step shows the
    // week of its match alone, and is waited for as that week, since the step before may still
    // be on the screen when the label is (the first match may be in the week already shown).
    std::string calendar;
    ASSERT_TRUE(WaitUntil(
        [&] {
            calendar = b_->Calendar();
            return calendar.find("Bob's design review") != std::string::npos &&
                   calendar.find("Bob's budget review") != std::string::npos;
        },
        20))
        << calendar;
    const bool soon_first =
        calendar.find("Bob's design review") < calendar.find("Bob's budget review");
    const TColor first = soon_first ? kSoon : kLater, second = soon_first ? kLater : kSoon;
    const std::pair<const char*, TColor> steps[] = {
        {"Match 1 of 2", first}, {"Match 2 of 2", second}, {"Match 1 of 2", first}};
    for (const auto& [label, wanted] : steps) {
        ASSERT_TRUE(Keys("key Return"));
        TPoint at;
        EXPECT_TRUE(Find(window, label, &at)) << label << " is not shown";
        int soon_pixels = 0, later_pixels = 0;
        EXPECT_TRUE(WaitUntil(
            [&] {
                soon_pixels = pixels_of(kSoon), later_pixels = pixels_of(kLater);
                return (soon_pixels > 100) != (later_pixels > 100) &&
                       (soon_pixels > 100 ? kSoon : kLater) == wanted;
            },
            20))
            << label << ": the window does not show the week of "
            << (wanted == kSoon ? "this week's" : "the next week's") << " event alone (pixels "
            << soon_pixels << " of this week's event, " << later_pixels
            << " of the next week's; B's windows: "
            << testing::PrintToString(WindowTitlesOf(b_->pid())) << ")";
    }
    if (const char* dir = rtl_getenv("QM_SCREENSHOT_DIR"))
        if (std::unique_ptr<TBitmap> shot = GrabScreenRect(WindowRect(window)))
            shot->SaveToFile((std::string(dir) + "/two-computers-view-menu-find.png").c_str());
}

// For the tests below, which drive the editors and the calendar windows of several computers
// on one screen.
namespace driven {

using namespace typed;

// The computers share one screen: a window is raised above the others before it is read.
void Raise(const std::string& window) {
    Keys("windowraise " + window);
}

// Whether the raised window shows the text now.
bool Shows(const std::string& window, const std::string& text, TPoint* at = nullptr) {
    Raise(window);
    std::unique_ptr<TBitmap> shot = GrabScreenRect(WindowRect(window));
    return shot && Reads(*shot, Whole(*shot), text, at);
}

// Waits until the raised window shows the text (false when it never does).
bool ShowsSoon(const std::string& window, const std::string& text, TPoint* at = nullptr,
               int seconds = 20) {
    return WaitUntil([&] { return Shows(window, text, at); }, seconds);
}

// A real click on the text where the raised window shows it (dx, dy from the text's origin).
bool ClickText(const std::string& window, const std::string& text, int dx = 6, int dy = 5) {
    TPoint at;
    if (!ShowsSoon(window, text, &at)) return false;
    const TRect place = WindowRect(window);
    return ClickAt(TPoint(place.Left + at.x + dx, place.Top + at.y + dy));
}

// A real click on a button of the row at the foot of the raised window, counted from the left
// ("Save" of the editor is the first).
bool ClickFootButton(const std::string& window, size_t index) {
    Raise(window);
    const TRect place = WindowRect(window);
    std::unique_ptr<TBitmap> shot = GrabScreenRect(place);
    const TPoint button = shot ? FootButton(*shot, index) : TPoint(-1, -1);
    return button.x >= 0 && ClickAt(TPoint(place.Left + button.x, place.Top + button.y));
}

// The computer's calendar window opened by a second copy's "-cal", 1000 by 720 pixels at
// the place ("" when none came up).
std::string CalendarWindowAt(Computer& computer, int left, int top) {
    if (!computer.HandOver("-cal")) return "";
    std::vector<std::string> windows;
    if (!WaitUntil(
            [&] { return !(windows = WindowsOf(computer.pid(), "Calendar for .*")).empty(); }, 20))
        return "";
    const std::string id = windows[0];
    Keys("windowmove " + id + " " + std::to_string(left) + " " + std::to_string(top) +
         " windowsize " + id + " 1000 720");
    if (!WaitUntil(
            [&] {
                const TRect rect = WindowRect(id);
                return rect.Width() == 1000 && rect.Height() == 720;
            },
            10))
        return "";
    return id;
}

// The editor that a real double click on the event's panel in the calendar window opens on
// the event ("" when none). The window lays its grid out again after a resize, and nothing
// outside it tells when that is done: the panel is clicked where two readings one after the
// other agree, and a double click that came before the last layout lands on the hour beside
// the panel and opens a new event there instead, which is cancelled and the panel looked for
// again.
std::string EditorFromPanel(Computer& computer, const std::string& calendar,
                            const std::string& name) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        TPoint panel, again(-1, -1);
        if (!WaitUntil(
                [&] {
                    const TPoint before = again;
                    if (!Shows(calendar, name, &again)) return false;
                    panel = again;
                    return before.x == again.x && before.y == again.y;
                },
                20))
            return "";
        const TRect place = WindowRect(calendar);
        if (!Keys("mousemove " + std::to_string(place.Left + panel.x + 6) + " " +
                  std::to_string(place.Top + panel.y + 4) + " click --repeat 2 --delay 120 1"))
            return "";
        std::vector<std::string> editors;
        WaitUntil([&] { return !(editors = WindowsOf(computer.pid(), "New Event")).empty(); }, 20);
        if (editors.empty()) return "";
        // Until the editor has drawn itself, a grab of its place shows the calendar beneath,
        // panel and all: its own texts first, then the event's name in its description.
        if (!ShowsSoon(editors[0], "Description:")) return "";
        if (ShowsSoon(editors[0], name, nullptr, 3)) return editors[0];
        if (!ClickFootButton(editors[0], 1) ||
            !WaitUntil([&] { return WindowsOf(computer.pid(), "New Event").empty(); }, 10))
            return "";
    }
    return "";
}

void KeepScreen(const std::string& name) {
    if (const char* dir = rtl_getenv("QM_SCREENSHOT_DIR"))
        if (std::unique_ptr<TBitmap> screen = GrabScreen())
            screen->SaveToFile((std::string(dir) + "/" + name + ".png").c_str());
}

// This time of day on the day of this week next to today (the day after, or on the week's
// last day the day before), as a time value.
int NextDayOfThisWeek(int moment) {
    std::tm local{};
    const std::time_t t = moment;
    localtime_r(&t, &local);
    // The week starts on Sunday (the program's default).
    local.tm_mday += local.tm_wday == 6 ? -1 : 1;
    local.tm_isdst = -1;
    return static_cast<int>(std::mktime(&local));
}


// Whether the few columns just left and right of a text drawn at the point, w by h, are each
// of one colour: the text stands on its own, not as the digit of a longer number.
bool PlainBeside(TBitmap& grab, TPoint at, int w, int h) {
    auto near = [](TColor a, TColor b) {
        const int da = static_cast<int>(a), db = static_cast<int>(b);
        for (int shift : {0, 8, 16})
            if (std::abs(((da >> shift) & 0xFF) - ((db >> shift) & 0xFF)) > 40) return false;
        return true;
    };
    for (const int left : {at.x - 6, at.x + w + 1}) {
        if (left < 0 || left + 5 >= grab.Width() || at.y + h > grab.Height()) return false;
        const TColor first = grab.Canvas()->Pixel(left, at.y);
        for (int y = at.y; y < at.y + h; ++y)
            for (int x = left; x < left + 5; ++x)
                if (!near(grab.Canvas()->Pixel(x, y), first)) return false;
    }
    return true;
}

// A real click on the day of the month in the open calendar of a date picker, found in the
// area of the screen: its number drawn on its own, and of two such (a day of the month before
// or after shown in the same grid) the one in the rows where this month's day stands, the
// upper ones for days below 15, the lower ones else.
bool ClickDayOfMonth(const TRect& area, int day) {
    const AnsiString text(std::to_string(day).c_str());
    TPoint chosen(-1, -1);
    const bool found = WaitUntil(
        [&] {
            std::unique_ptr<TBitmap> grab = GrabScreenRect(area);
            if (!grab) return false;
            TFont plain;
            for (TFont* font : {&ProgramFont(), &plain}) {
                TBitmap measure;
                measure.Canvas()->Font()->Assign(font);
                const int w = measure.Canvas()->TextWidth(text);
                const int h = measure.Canvas()->TextHeight(text);
                std::vector<TPoint> alone;
                for (int top = 0; top + h + 4 <= grab->Height(); top += 2) {
                    TPoint at;
                    for (int left = 0;
                         left < grab->Width() &&
                         ShowsText(grab.get(), TRect(left, top, grab->Width(), top + h + 4), text,
                                   font, &at);
                         left = at.x + w) {
                        bool known = false;
                        for (const TPoint& p : alone)
                            known = known || (std::abs(p.x - at.x) < 4 && std::abs(p.y - at.y) < 4);
                        if (!known && PlainBeside(*grab, at, w, h)) alone.push_back(at);
                    }
                }
                if (alone.empty()) continue;
                chosen = day < 15 ? alone.front() : alone.back();
                chosen = TPoint(area.Left + chosen.x + w / 2, area.Top + chosen.y + h / 2);
                return true;
            }
            return false;
        },
        20);
    return found && ClickAt(chosen);
}

// Where the text stands in the grab when it is not read exactly: the place where the text
// drawn whole in one of the program's fonts agrees best with the grab, no more than one of its
// pixels in eight unlike (a glyph pixel farther than `near` from the ink, or a clear one
// closer than `far` to it).
bool Locate(TBitmap& shot, const std::string& text, TPoint* at, int near = 60, int far = 80) {
    auto distance = [](uint32_t a, uint32_t b) {
        int most = 0;
        for (int shift : {0, 8, 16})
            most = std::max(most, std::abs(static_cast<int>((a >> shift) & 0xFF) -
                                           static_cast<int>((b >> shift) & 0xFF)));
        return most;
    };
    // The grab's pixels, read once.
    const int gw = shot.Width(), gh = shot.Height();
    std::vector<uint32_t> pixels(static_cast<size_t>(gw) * gh);
    for (int y = 0; y < gh; ++y) {
        const std::uint8_t* row = shot.ScanLine(y);
        for (int x = 0; x < gw; ++x)
            pixels[static_cast<size_t>(y) * gw + x] =
                (uint32_t(row[4 * x + 2]) << 16) | (uint32_t(row[4 * x + 1]) << 8) | row[4 * x];
    }
    auto pixel = [&](int x, int y) { return pixels[static_cast<size_t>(y) * gw + x]; };
    TFont plain;
    for (TFont* font : {&ProgramFont(), &plain}) {
        TBitmap ref;
        ref.Canvas()->Font()->Assign(font);
        const int w = ref.Canvas()->TextWidth(text.c_str()) + 4;
        const int h = ref.Canvas()->TextHeight(text.c_str()) + 4;
        ref.SetSize(w, h);
        ref.Canvas()->Font()->Assign(font);
        ref.Canvas()->Font()->SetColor(clBlack);
        ref.Canvas()->Brush()->SetColor(clWhite);
        ref.Canvas()->FillRect(TRect(0, 0, w, h));
        ref.Canvas()->TextOut(2, 2, text.c_str());
        std::vector<TPoint> solid, clear;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int red = static_cast<int>(ref.Canvas()->Pixel(x, y)) & 0xFF;
                if (red < 60) solid.push_back(TPoint(x, y));
                if (red > 245) clear.push_back(TPoint(x, y));
            }
        if (solid.empty()) continue;
        const TPoint middle = solid[solid.size() / 2];
        const size_t budget = (solid.size() + clear.size()) / 8;
        size_t best = budget + 1;
        for (int oy = 0; oy + h <= gh; ++oy)
            for (int ox = 0; ox + w <= gw; ++ox) {
                const uint32_t ink = pixel(ox + middle.x, oy + middle.y);
                size_t misses = 0;
                for (size_t i = 0; i < solid.size() && misses < best; ++i)
                    misses += distance(pixel(ox + solid[i].x, oy + solid[i].y), ink) > near;
                for (size_t i = 0; i < clear.size() && misses < best; ++i)
                    misses += distance(pixel(ox + clear[i].x, oy + clear[i].y), ink) < far;
                if (misses < best) {
                    best = misses;
                    if (at) *at = TPoint(ox + 2, oy + 2);
                }
            }
        if (best <= budget) return true;
    }
    return false;
}

// Where a button's caption stands in the raised window: a caption centred on its button falls
// between pixels, so it is located, not read exactly.
bool ShowsCaption(const std::string& window, const std::string& text, TPoint* at) {
    Raise(window);
    std::unique_ptr<TBitmap> shot = GrabScreenRect(WindowRect(window));
    return shot && Locate(*shot, text, at);
}

// A real click on the middle of a button's caption in the raised window.
bool ClickCaption(const std::string& window, const std::string& text) {
    TPoint at;
    if (!WaitUntil([&] { return ShowsCaption(window, text, &at); }, 20)) return false;
    TBitmap measure;
    measure.Canvas()->Font()->Assign(&ProgramFont());
    const TRect place = WindowRect(window);
    return ClickAt(TPoint(place.Left + at.x + measure.Canvas()->TextWidth(text.c_str()) / 2,
                          place.Top + at.y + 6));
}

} // namespace driven

// Alice shares an event with Bob the way a person does: in A's editor, opened by a double click
// on the event's panel, the contact menu of the Sharing page's "Add >>" opened with a real
// click shows Bob, who is clicked there, and the event is saved. Bob's computer C, which may
// read Alice's calendar on the server and has her in its address book, then shows the event
// in its calendar window beside his own; before, with the same event fetched but not shared
// with him, it did not. Bob removed on A (his row clicked, "Remove", Save) takes it away from
// C's window again.
TEST_F(TwoComputers, AnEventSharedOnTheSharingPageShowsInTheOtherUsersWindowUntilHeIsRemoved) {
    using namespace driven;
    ASSERT_TRUE(WaitUntil([] { return a_->ShowsConnected() && c_->ShowsConnected(); }, 30));
    server_->store().SetRights("alice", "bob", {true, false});
    const int minute = TodayAt(11);
    // Bob's computer: Alice in its address book, contacts' shared events shown, and an event of
    // his own on another day of this week.
    ASSERT_TRUE(c_->Stop());
    std::ofstream(c_->UserFile("default.abk"), std::ios::binary)
        << "[alice]\r\nabk_email alice@example.org\r\nabk_full_name Alice Archer\r\n";
    c_->AddPreference("Quillmate_Local_Prefs.txt", "xfile_address_book.saved_on_server", "0");
    c_->AddPreference("Quillmate_Global_Prefs.txt", "calendar_show_shared_events", "1");
    c_->AddUnsentEvent(1900, "x_name=\"Bob's slot\" x_event_start=\"" +
                                 std::to_string(NextDayOfThisWeek(minute)) +
                                 "\" x_duration=\"3600\"");
    ASSERT_TRUE(c_->Start());
    // Alice's: Bob in her address book, and the event she shares, shared with nobody yet.
    ASSERT_TRUE(a_->Stop());
    std::ofstream(a_->UserFile("default.abk"), std::ios::binary)
        << "[bob]\r\nabk_email bob@example.org\r\nabk_full_name Bob Brown\r\n";
    a_->AddPreference("Quillmate_Local_Prefs.txt", "xfile_address_book.saved_on_server", "0");
    a_->AddUnsentEvent(1800, "x_name=\"Shared plan\" x_event_start=\"" +
                                 std::to_string(minute - 600) + "\" x_duration=\"7200\"");
    ASSERT_TRUE(a_->Start());
    ASSERT_TRUE(WaitUntil([] { return c_->CalendarHas("Shared plan"); }, 40))
        << "C never fetched Alice's calendar: " << c_->Calendar();

    const std::string on_c = CalendarWindowAt(*c_, 20, 20);
    ASSERT_FALSE(on_c.empty()) << "C shows no calendar window";
    ASSERT_TRUE(ShowsSoon(on_c, "Bob's slot")) << "C's window shows Bob's own event";
    EXPECT_FALSE(Shows(on_c, "Shared plan")) << "C shows Alice's event before she shares it";

    // Shared on A through the Sharing page.
    ASSERT_TRUE(WaitUntil([] { return a_->ShowsConnected(); }, 30));
    const std::string on_a = CalendarWindowAt(*a_, 40, 40);
    ASSERT_FALSE(on_a.empty()) << "A shows no calendar window";
    std::string editor = EditorFromPanel(*a_, on_a, "Shared plan");
    ASSERT_FALSE(editor.empty()) << "a double click on the panel opened no editor on A";
    ASSERT_TRUE(ClickText(editor, "Sharing"));
    ASSERT_TRUE(ShowsSoon(editor, "Single event sharing options"));
    KeepScreen("two-users-sharing-page");
    ASSERT_TRUE(ClickCaption(editor, "Add >>"));
    // The menu lists Bob in the colour of contacts not known to be online, a grey close to
    // the menu's own: he is located below the button with that small a difference.
    TPoint bob;
    const TRect place = WindowRect(editor);
    const TRect below(place.Left, place.Top, place.Right, place.Bottom);
    const bool listed = WaitUntil(
        [&] {
            std::unique_ptr<TBitmap> shot = GrabScreenRect(below);
            return shot && Locate(*shot, "Bob Brown", &bob, 20, 25);
        },
        20);
    KeepScreen("two-users-share-menu");
    ASSERT_TRUE(listed) << "the contact menu shows no Bob Brown";
    ASSERT_TRUE(ClickAt(TPoint(below.Left + bob.x + 10, below.Top + bob.y + 5)));
    ASSERT_TRUE(ShowsSoon(editor, "bob@example.org")) << "the share list shows no Bob";
    EXPECT_TRUE(Shows(editor, "Sharing (Bob Brown)")) << "the page's caption names him";
    ASSERT_TRUE(ClickFootButton(editor, 0));
    EXPECT_TRUE(WaitUntil([] { return WindowsOf(a_->pid(), "New Event").empty(); }, 10))
        << "Save closed the editor";
    auto on_server = [] {
        const auto event = server_->store().GetEvent("alice", 1800);
        return event ? event->first : std::string();
    };
    ASSERT_TRUE(WaitUntil(
        [&] { return on_server().find("<bob@example.org>") != std::string::npos; }, 20))
        << "the share did not reach the server: " << on_server();
    EXPECT_TRUE(ShowsSoon(on_c, "Shared plan", nullptr, 30))
        << "C's window does not show the event shared with Bob";
    EXPECT_TRUE(Shows(on_c, "Bob's slot"));
    KeepScreen("two-users-shared-on-c");

    // Bob removed on A: his row clicked, "Remove", Save.
    editor = EditorFromPanel(*a_, on_a, "Shared plan");
    ASSERT_FALSE(editor.empty()) << "the second double click opened no editor on A";
    ASSERT_TRUE(ClickText(editor, "Sharing"));
    ASSERT_TRUE(ClickText(editor, "bob@example.org"));
    ASSERT_TRUE(ClickCaption(editor, "Remove"));
    EXPECT_TRUE(WaitUntil([&] { return !Shows(editor, "bob@example.org"); }, 10))
        << "Remove left Bob in the list";
    ASSERT_TRUE(ClickFootButton(editor, 0));
    EXPECT_TRUE(WaitUntil([] { return WindowsOf(a_->pid(), "New Event").empty(); }, 10));
    ASSERT_TRUE(WaitUntil(
        [&] { return on_server().find("bob@example.org") == std::string::npos; }, 20))
        << "the removal did not reach the server: " << on_server();
    EXPECT_TRUE(
        WaitUntil([&] { return !Shows(on_c, "Shared plan") && Shows(on_c, "Bob's slot"); }, 30))
        << "C's window still shows the event after Bob's removal";
    KeepScreen("two-users-removed-on-c");
    server_->store().SetRights("alice", "bob", {false, false});
}

// A weekly event of Alice's that meets today, and an exception for today made in A's editor as
// a person makes it: the "Frequency - Advanced" page, "Add Exception", today clicked in the
// calendar that opens, the list's new line for today, Save. B, the other computer of the
// user, with its calendar window open on this week, then shows today empty of it (its name and
// its colour gone), while the event of another day of the week stays.
TEST_F(TwoComputers, AnExceptionMadeInAsEditorLeavesTheDayEmptyOnB) {
    using namespace driven;
    ASSERT_TRUE(WaitUntil([] { return a_->ShowsConnected() && b_->ShowsConnected(); }, 30));
    constexpr TColor kColour = 0x20C0E0; // the weekly event's x_color, RGB(224, 192, 32)
    const int minute = TodayAt(11);
    // B draws the event in its colour once its hour has passed.
    ASSERT_TRUE(b_->Stop());
    b_->AddPreference("Quillmate_Global_Prefs.txt", "calendar_gray_past_events", "0");
    ASSERT_TRUE(b_->Start());
    ASSERT_TRUE(a_->Stop());
    a_->AddUnsentEvent(1810, "x_name=\"Weekly sync\" x_event_start=\"" +
                                 std::to_string(minute - 600) +
                                 "\" x_duration=\"7200\" x_repeat_type=\"1\" "
                                 "x_repeat_interval=\"604800\" x_color=\"" +
                                 std::to_string(static_cast<int>(kColour)) + "\"");
    a_->AddUnsentEvent(1811, "x_name=\"Kept day\" x_event_start=\"" +
                                 std::to_string(NextDayOfThisWeek(minute)) +
                                 "\" x_duration=\"3600\"");
    ASSERT_TRUE(a_->Start());
    ASSERT_TRUE(WaitUntil(
        [] { return b_->CalendarHas("Weekly sync") && b_->CalendarHas("Kept day"); }, 40))
        << "A's events did not reach B: " << b_->Calendar();

    const std::string on_b = CalendarWindowAt(*b_, 20, 20);
    ASSERT_FALSE(on_b.empty()) << "B shows no calendar window";
    auto coloured = [&] {
        Raise(on_b);
        std::unique_ptr<TBitmap> shot = GrabScreenRect(WindowRect(on_b));
        int n = 0;
        for (int y = 0; shot && y < shot->Height(); ++y)
            for (int x = 0; x < shot->Width(); ++x)
                n += shot->Canvas()->Pixel(x, y) == kColour;
        return n;
    };
    ASSERT_TRUE(ShowsSoon(on_b, "Weekly sync")) << "B's window shows no panel of the event";
    EXPECT_GT(coloured(), 100) << "the panel in the event's colour";
    ASSERT_TRUE(ShowsSoon(on_b, "Kept day"));

    // The exception, made in A's editor.
    ASSERT_TRUE(WaitUntil([] { return a_->ShowsConnected(); }, 30));
    const std::string on_a = CalendarWindowAt(*a_, 40, 40);
    ASSERT_FALSE(on_a.empty()) << "A shows no calendar window";
    const std::string editor = EditorFromPanel(*a_, on_a, "Weekly sync");
    ASSERT_FALSE(editor.empty()) << "a double click on the panel opened no editor on A";
    ASSERT_TRUE(ClickText(editor, "Frequency - Advanced"));
    TPoint add;
    ASSERT_TRUE(WaitUntil([&] { return ShowsCaption(editor, "Add Exception", &add); }, 20))
        << "the page shows no Add Exception";
    ASSERT_TRUE(ClickCaption(editor, "Add Exception"));
    std::tm today{};
    const std::time_t now = std::time(nullptr);
    localtime_r(&now, &today);
    const TRect place = WindowRect(editor);
    const TRect below(place.Left + add.x - 40, place.Top + add.y + 10, place.Left + add.x + 320,
                      place.Top + add.y + 300);
    KeepScreen("two-computers-exception-calendar");
    ASSERT_TRUE(ClickDayOfMonth(below, today.tm_mday)) << "the calendar shows no day "
                                                       << today.tm_mday;
    // The whole line, read from its start: a part of it found alone would stand on other
    // fractions of pixels than where the line draws it (the date's width before it moves it).
    char date[64];
    std::strftime(date, sizeof date, "%A, %B ", &today);
    const std::string line = date + std::to_string(today.tm_mday) + ", " +
                             std::to_string(today.tm_year + 1900) +
                             " - does not occur on this date";
    EXPECT_TRUE(ShowsSoon(editor, line)) << "the list shows no line for today";
    KeepScreen("two-computers-exception-list");
    ASSERT_TRUE(ClickFootButton(editor, 0));
    EXPECT_TRUE(WaitUntil([] { return WindowsOf(a_->pid(), "New Event").empty(); }, 10))
        << "Save closed the editor";

    std::tm midnight = today;
    midnight.tm_hour = midnight.tm_min = midnight.tm_sec = 0;
    midnight.tm_isdst = -1;
    const std::string exception =
        "x_repeat_exceptions=\"" + std::to_string(std::mktime(&midnight)) + ",";
    EXPECT_TRUE(WaitUntil([&] { return a_->CalendarHas(exception); }, 30)) << a_->Calendar();
    EXPECT_TRUE(WaitUntil([&] { return b_->CalendarHas(exception); }, 20))
        << "the exception did not reach B: " << b_->Calendar();
    EXPECT_TRUE(WaitUntil([&] { return !Shows(on_b, "Weekly sync") && coloured() == 0; }, 20))
        << "B's window still shows the event today";
    EXPECT_TRUE(Shows(on_b, "Kept day")) << "the other day's event stays";
    KeepScreen("two-computers-exception-on-b");
}

} // namespace
