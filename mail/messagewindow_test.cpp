// The message list's commands and the message window, offscreen: the neighbouring message of
// the previous and next buttons, the active message (the list, a message window, none, a
// message gone meanwhile), the list's keys, reply routing, the history view, the reminder
// menu (its items, its reminder written and kept across a restart, fired once) and the button
// options with their effect on both windows.
#include "mail/store_testing.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "appearance/popupmenu.h"
#include "controls/ibutton.h"
#include "controls/iedit.h"
#include "controls/ilistview.h"
#include "controls/ipanel.h"
#include "mail/flags.h"
#include "mail/headers.h"
#include "mail/listsort.h"
#include "mail/messagelist.h"
#include "mail/messagewindow.h"
#include "mail/nextmessage.h"
#include "mail/notices.h"
#include "mail/remindmenu.h"
#include "mail/unseen.h"
#include "net/tcptest_testing.h"
#include "notify/notifyqueue.h"
#include "platform/vcl/application.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/menus_testing.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/timers.h"
#include "platform/win/input.h"
#include "platform/win/wndmgr.h"
#include "prefs/store/preferences.h"
#include "runtime/scheduler.h"
#include "shell/messagequeue.h"
#include "shell/userdata.h"
#include "shell/windowregistry.h"

namespace {

namespace fs = std::filesystem;

// Drives the message list window and message windows through their own handlers and button clicks,
// over a store that the test fills, and checks the result in the store, the windows and the shared
// pop-up menu. The fixture points the global preferences at its own copy and puts recorders in the
// mail windows' call table, so a reply or an edit ends as an entry in a vector instead of a
// compose window. Tests add their messages first and then call OpenList, because its fill builds
// the full list that the stepping functions walk. Which form is active decides the active message,
// so the tests set selection and activation explicitly before a command.
constexpr WORD kVkF9 = VK_F1 + 8;

using menus_testing::MenuCloser;

// The captions of the shared pop-up's items under parent (none: its top level).
std::vector<std::string> Items(TMenuItem* parent = nullptr) {
    std::vector<std::string> out;
    // Without a pop-up the result is an empty list, so a comparison fails with a readable
    // difference instead of a crash.
    if (!SharedPopupMenu) return out;
    TMenuItem* items = parent ? parent : SharedPopupMenu->Items();
    for (int i = 0; i < items->Count(); ++i)
        out.push_back(items->Items(i)->Caption().c_str());
    return out;
}

// The first item whose caption matches exactly, at one level only: a submenu's items are found by
// passing their parent. Null when there is no match. Without a parent the shared pop-up must
// already exist.
TMenuItem* Item(const std::string& caption, TMenuItem* parent = nullptr) {
    TMenuItem* items = parent ? parent : SharedPopupMenu->Items();
    for (int i = 0; i < items->Count(); ++i)
        if (caption == items->Items(i)->Caption().c_str()) return items->Items(i);
    return nullptr;
}

// One recorded compose_reply call. The tests read these back in the order of the calls.
struct Reply {
    std::string account;
    int id;
    bool all;
};
// At namespace scope because the recorders in the call table write to them without a fixture at
// hand; SetUp empties both, so a test sees its own calls alone.
std::vector<Reply> replies;
std::vector<int> edits;

class MailCommands : public MailStoreTest {
  protected:
    // Process-wide state is saved before it is changed, and the accounts are loaded last, when
    // preferences and calls are already the test's own.
    void SetUp() override {
        MailStoreTest::SetUp();
        WaitingMessagesFree();
        // The notification queue outlives a single test, and the reminder test counts its events
        // from zero, so leftovers are cleared here as well as in TearDown.
        NotifyClear();
        NotifyClearAllOfType(1);
        NotifyClearAllOfType(2);
        // Preferences is a global pointer. The old value is kept because store_ dies with the
        // fixture and the pointer must not outlive it.
        before_ = Preferences;
        Preferences = &store_;
        // Closing the test's last window must not end the test program's application.
        keep_running_ = QuillmateKeepRunning();
        QuillmateSetKeepRunning(true);
        // A copy of the table taken before MessageListInstall and the recorders touch it, so that
        // TearDown can put back what was there.
        calls_ = MailWindowCalls();
        MessageListInstall();
        replies.clear();
        edits.clear();
        // Set after MessageListInstall, so that nothing it writes into the table can replace the
        // recorders.
        MailWindowCalls().compose_reply = [](AnsiString account, int id, bool all) {
            replies.push_back({account.c_str(), id, all});
        };
        MailWindowCalls().edit_message = [](int id) { edits.push_back(id); };
        // The button options as a new preferences file has them.
        store_.message_show_close_button = true;
        store_.message_show_prev_and_next_buttons = true;
        store_.message_show_prev_and_next_buttons_same_user = true;
        store_.message_show_remind_button = true;
        store_.message_show_history_button = true;
        // These three start hidden, which is why the More Options test first finds Delete, Forward
        // and Redirect in its menu.
        store_.message_show_forward_button = false;
        store_.message_show_redirect_button = false;
        store_.message_show_delete_button = false;
        AList<EmailAccount> accounts = Accounts({"me"});
        // The same address that Add uses as the default recipient and that the tests use as sender
        // in Sent and Drafts. It is set before the accounts are handed to the load.
        accounts.Item(0).email = "me@example.com";
        MessagesLoad(accounts);
    }
    // Windows go first, while the preferences and calls they may use are still in place; the
    // globals are put back afterwards.
    void TearDown() override {
        // A list of its own, fetched before the closing starts, so the loop does not depend on how
        // the registry changes while windows close.
        const AList<TMessageWindow*> windows = MessageWindows();
        for (int i = 0; i < windows.Count(); ++i)
            QuillCloseWindow(windows.Item(i));
        if (MessageList) QuillCloseWindow(MessageList);
        // Closing a message window only queues its deletion. This carries the queued deletions out
        // now, before the test's preferences are withdrawn.
        DeleteSoonDo();
        delete MessageList;
        delete other_;
        PopupClear();
        MailWindowCalls() = calls_;
        NotifyClearAllOfType(1);
        NotifyClearAllOfType(2);
        WaitingMessagesFree();
        // Must come before the fixture is destroyed, since the global still points at store_ until
        // here.
        Preferences = before_;
        // The registry's close check, queued by the closing, runs while the program keeps
        // running.
        PumpFor(std::chrono::milliseconds(100));
        QuillmateSetKeepRunning(keep_running_);
        MailStoreTest::TearDown();
    }
    // A message of the minute (10:00 plus minute) from `from` (to `to` in one's own folders).
    static int Add(const char* folder, const std::string& from, const std::string& subject,
                   int minute, bool read = true, const std::string& to = "me@example.com") {
        // Minute 6 gives "Tue, 09 Nov 2004 10:06:00 +0000", 31 characters. The day and hour are
        // fixed, so a higher minute means a newer message; minutes must stay within 0 to 59.
        char date[64];
        std::snprintf(date, sizeof date, "Tue, 09 Nov 2004 10:%02d:00 +0000", minute);
        // A complete message with CRLF line ends; the empty line after Date separates the headers
        // from the body.
        const std::string text = "From: " + from + "\r\nTo: " + to + "\r\nSubject: " + subject +
                                 "\r\nDate: " + date + "\r\n\r\nbody of " + subject + "\r\n";
        MessageFlags flags = MessageDefaultFlags();
        // Both flags follow the one parameter, so an unread message is also an unseen one.
        flags.read = flags.seen = read;
        int id = -1;
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. On failure the id may remain -1.
        EXPECT_TRUE(MessageAdd(folder, text.c_str(), flags, false, true, &id)) << folder;
        return id;
    }
    // The list window, filled (which fills the full list too), shown and active.
    static void OpenList() {
        QuillmateFindMessageListWindow();
        ASSERT_NE(nullptr, MessageList);
        // Filled directly instead of waiting for a fill to be triggered, so the rows and the full
        // list exist before the window is shown and a test selects in it.
        MessageList->FillListDo();
        OpenWindow(MessageList);
        Activate(MessageList);
    }
    static void Activate(TCustomForm* form) {
        form->Show();
        SetForegroundWindow(form->Handle());
        // Activation arrives through window messages, so they are processed until the screen
        // reports the form. The sleeps add up to at most 200 times 5 ms, one second, and then the
        // assertion below decides.
        for (int i = 0; i < 200 && Screen->ActiveForm() != form; ++i) {
            Application->ProcessMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_EQ(form, Screen->ActiveForm());
    }
    // Replaces the selection. A row carries its message id in Data, and the rows are walked in
    // list order, so the order of the ids given does not matter. An id without a row is passed
    // over silently.
    static void Select(std::initializer_list<int> ids) {
        MessageList->List->ClearSelection();
        TListItems* items = MessageList->List->Items();
        for (int r = 0; r < items->Count(); ++r)
            for (int id : ids)
                if (reinterpret_cast<intptr_t>(items->Item(r)->Data()) == id)
                    items->Item(r)->SetSelected(true);
    }
    // Looks among the registered windows, so null also means that the window has been closed. It
    // compares MessageId, which keeps the id even when the message is gone and ActiveMessage is
    // -1.
    static TMessageWindow* WindowOf(int id) {
        const AList<TMessageWindow*> windows = MessageWindows();
        for (int i = 0; i < windows.Count(); ++i)
            if (windows.Item(i)->MessageId() == id) return windows.Item(i);
        return nullptr;
    }
    // A form that is neither mail window, to take the activation away from them.
    void ActivateOther() {
        // Made on first use and reused after that. It has no owner, so TearDown deletes it.
        if (!other_) other_ = new TForm(nullptr);
        Activate(other_);
    }

    // A member, so a test starts with fresh preferences: the test framework builds a new fixture
    // object for each test.
    TPreferences store_{{"/nonexistent-user/", "/nonexistent-program/"}};
    TPreferences* before_ = nullptr;
    MailWindowCallTable calls_;
    TForm* other_ = nullptr;
    bool keep_running_ = false;
};

TEST_F(MailCommands, TheNeighbourOfAMessageAlongTheFullListAndAlongItsOtherParty) {
    // The minutes fall from 6 to 1, so the full list runs from m1, the newest, to m6, the oldest.
    // Only m1 and m6 start unread. For m3 and m5, in Sent, the other party is the recipient and
    // not the sender.
    const int m1 = Add("me/Inbox", "Ann <ann@x.org>", "m1", 6, false);
    const int m2 = Add("me/Inbox", "Bob <bob@x.org>", "m2", 5);
    const int m3 = Add("me/Sent", "me@example.com", "m3", 4, true, "Ann <ANN@x.org>");
    const int m4 = Add("me/Inbox", "ann@X.org", "m4", 3);
    const int m5 = Add("me/Sent", "me@example.com", "m5", 2, true, "carl@x.org");
    const int m6 = Add("me/Inbox", "Bob <bob@x.org>", "m6", 1, false);
    Add("me/Trash", "Ann <ann@x.org>", "in trash", 0);
    OpenList();
    // Backwards means towards newer messages, and -1 means there is no such neighbour. For
    // example, m1 with same set and backwards clear passes Bob's m2 and stops at m3, whose
    // recipient is Ann; with unread set as well it finds nothing, since Ann's older messages are
    // read.
    const struct {
        int id;
        bool same, backwards, unread;
        int want;
    } cases[] = {
        {m1, false, true, false, -1}, // the newest: nothing newer
        {m1, false, false, false, m2},
        {m6, false, false, false, -1}, // the oldest: nothing older (Trash is not in the list)
        {m6, false, true, false, m5},
        {m1, true, false, false, m3}, // one's own message to Ann counts as Ann's
        {m3, true, false, false, m4}, // letter case does not count
        {m4, true, false, false, -1}, // Carl's and Bob's are skipped
        {m2, true, false, false, m6},
        {m6, true, true, false, m2},
        {m2, false, false, true, m6},
        {m4, false, true, true, m1},
        {m1, true, false, true, -1},
    };
    // One expectation serves the whole table, so the inputs are printed with a failure to show
    // which row it was.
    for (const auto& c : cases)
        EXPECT_EQ(c.want, MessageListNextMessage(c.id, c.same, c.backwards, c.unread))
            << c.id << " same " << c.same << " backwards " << c.backwards << " unread "
            << c.unread;
    // A message read since the list was sorted is stepped over; one that became unread since
    // is found.
    MessageSetRead(m6, true, true);
    // The table above found m6 from the same start. No refill has happened since, so the read
    // state must come from the message as it is now and not from the time of the fill.
    EXPECT_EQ(-1, MessageListNextMessage(m2, false, false, true));
    MessageSetRead(m4, false, true);
    EXPECT_EQ(m4, MessageListNextMessage(m2, false, false, true));
    EXPECT_EQ(m4, MessageListNextMessage(m1, true, false, true));
    // A message trashed since the fill is stepped over, not shown.
    ASSERT_TRUE(MessageMoveToTrash(m2, true));
    // Still without a refill: m2 keeps its place in the full list but is skipped, so the step from
    // m1 lands on m3.
    EXPECT_EQ(m3, MessageListNextMessage(m1, false, false, false));
    // A start that is itself deleted has no neighbour, even though older messages follow it.
    EXPECT_EQ(-1, MessageListNextMessage(m2, false, false, false)) << "a deleted message";
    EXPECT_EQ(-1, MessageListNextMessage(987654, false, false, false)) << "no such message";
}

TEST_F(MailCommands, AnUnreadNeighbourIsLookedForOverAtMostOneThousandAndOneMessages) {
    const int newest = Add("me/Inbox", "Ann <ann@x.org>", "newest", 59);
    // These 1001 read messages at 10:30 lie between the newest at 10:59 and the unread one at
    // 10:01. The unread one is therefore the 1002nd message after the start, one past the limit.
    for (int i = 0; i < 1001; ++i)
        Add("me/Inbox", "Ann <ann@x.org>", "read " + std::to_string(i), 30);
    const int unread = Add("me/Inbox", "Ann <ann@x.org>", "unread", 1, false);
    OpenList();
    EXPECT_EQ(-1, MessageListNextMessage(newest, false, false, true));
    // All messages here are from Ann, so stepping by the same other party meets the same 1001 read
    // ones and gives up at the same point.
    EXPECT_EQ(-1, MessageListNextMessage(newest, true, false, true));
    // Any valid id will do, because the messages next to it share one minute and their order among
    // themselves is not fixed by the test.
    EXPECT_GE(MessageListNextMessage(unread, true, true, false), 0)
        << "without unread only the next one is found at once";
}

TEST_F(MailCommands, TheActiveMessageIsTheListsSelectionOrTheActiveMessageWindowsMessage) {
    const int a = Add("me/Inbox", "Ann <ann@x.org>", "a", 3);
    const int b = Add("me/Inbox", "Bob <bob@x.org>", "b", 2, false);
    OpenList();
    Select({a});
    // The list window is active here, so its selection decides.
    EXPECT_EQ(a, MessageList->GetActiveMessage());
    ASSERT_TRUE(OpenMessageWindow(b));
    TMessageWindow* window = WindowOf(b);
    ASSERT_NE(nullptr, window);
    EXPECT_TRUE(MessageGetRead(b)) << "opening marks it read";
    Activate(window);
    EXPECT_EQ(b, MessageList->GetActiveMessage());
    // The plural form follows the same rule: while the message window is active it yields that
    // window's message alone, not the list's selection.
    EXPECT_EQ(1, MessageList->GetActiveMessages().Count());
    ActivateOther();
    // With neither mail window active, neither the list's selection nor the open window's message
    // counts.
    EXPECT_EQ(-1, MessageList->GetActiveMessage());
    // Opening it again raises the same window.
    ASSERT_TRUE(OpenMessageWindow(b));
    EXPECT_EQ(1, MessageWindows().Count());

    // Trashed meanwhile: the window says so and acts on nothing.
    Activate(window);
    ASSERT_TRUE(MessageMoveToTrash(b, true));
    // Announces the change, on which the open window looks at its message again and finds it gone.
    MessagesChanged();
    EXPECT_TRUE(window->GoneLabel->Visible());
    EXPECT_FALSE(window->ReplyButton->Enabled());
    EXPECT_FALSE(window->DeleteButton->Enabled());
    EXPECT_TRUE(window->CloseButton->Enabled());
    EXPECT_EQ(-1, MessageList->GetActiveMessage());
    // Taken after the move, so it already includes b once; a is in the same account and leads to
    // the same Trash folder.
    const int trash_count = GetTrashFolderForMessage(a)->count;
    // Clicking a disabled button must do nothing. The count and the empty recorder below show that
    // neither command went through.
    window->DeleteButton->Click();
    window->ReplyButton->Click();
    EXPECT_EQ(trash_count, GetTrashFolderForMessage(a)->count) << "no second Trash copy";
    EXPECT_TRUE(replies.empty());
}

TEST_F(MailCommands, TheListsKeysWithAndWithoutShift) {
    std::vector<int> ids;
    // k0 is the newest at minute 10 and the only unread one; the rest follow down to k5 at minute
    // 5.
    for (int i = 0; i < 6; ++i)
        ids.push_back(Add("me/Inbox", "Ann <ann@x.org>", "k" + std::to_string(i), 10 - i, i != 0));
    OpenList();
    // The top row of the three unread, the other two read.
    auto row = [](int r) {
        return static_cast<int>(
            reinterpret_cast<intptr_t>(MessageList->List->Items()->Item(r)->Data()));
    };
    // The ids are read from the rows before any state changes, so the later checks name messages
    // and not positions.
    const int top = row(0), second = row(1), third = row(2), fourth = row(3);
    MessageSetRead(top, false, true);
    for (int id : {second, third, fourth})
        MessageSetRead(id, true, true);
    // The same steps run without and with Shift and must give the same result. Each round has to
    // begin with top unread and the second and third read, so that the selection is mixed.
    for (TShiftState shift : {TShiftState(), TShiftState() << ssShift}) {
        // R: every selected message takes the opposite of the first one's state.
        Select({top, second, third});
        ASSERT_EQ(3, MessageList->GetSelectedMessages().Count());
        WORD key = 'R';
        // The first selected message is unread, so all three become read. On the second press the
        // first is read, so all three become unread.
        MessageList->ListKeyDown(MessageList->List, key, shift);
        EXPECT_EQ(0, key) << "consumed";
        for (int id : {top, second, third})
            EXPECT_TRUE(MessageGetRead(id)) << id;
        // The handler set the key to 0 to consume it, so it has to be filled in again before the
        // next call.
        key = 'R';
        MessageList->ListKeyDown(MessageList->List, key, shift);
        for (int id : {top, second, third})
            EXPECT_FALSE(MessageGetRead(id)) << id;
        EXPECT_TRUE(MessageGetRead(fourth)) << "not selected";
        // Together with top, which the second press left unread, this restores the mixed state for
        // the next round.
        MessageSetRead(second, true, true);
        MessageSetRead(third, true, true);
    }
    // Delete and D (with Shift): the selected messages go to Trash.
    MESSAGE_FOLDER* trash = MessageFolderFind("me/Trash");
    Select({ids[3], ids[4]});
    WORD key = VK_DELETE;
    MessageList->ListKeyDown(MessageList->List, key, TShiftState());
    EXPECT_EQ(0, key);
    EXPECT_EQ(2, trash->count);
    // The old index record can still be looked up after the move; it is marked deleted and not
    // removed.
    EXPECT_TRUE(MessageIndexGet(ids[3])->deleted);
    // Select works on the rows present, so the list is brought up to date before the next
    // selection.
    MessageList->FillListDo();
    Select({ids[5]});
    key = 'D';
    MessageList->ListKeyDown(MessageList->List, key, TShiftState() << ssShift);
    EXPECT_EQ(3, trash->count);
    // Enter opens the selected message in a message window.
    MessageList->FillListDo();
    Select({ids[1]});
    key = VK_RETURN;
    MessageList->ListKeyDown(MessageList->List, key, TShiftState());
    EXPECT_EQ(0, key);
    EXPECT_NE(nullptr, WindowOf(ids[1]));
    // A draft opens in a compose window instead.
    const int draft = Add("me/Drafts", "me@example.com", "draft", 1);
    MessageList->FillListDo();
    Select({draft});
    key = VK_RETURN;
    MessageList->ListKeyDown(MessageList->List, key, TShiftState());
    // Exactly one entry: the draft went to the edit call, and the earlier Enter on an ordinary
    // message did not.
    EXPECT_EQ(std::vector<int>{draft}, edits);
    EXPECT_EQ(nullptr, WindowOf(draft));
}

TEST_F(MailCommands, F9ShowsTheStoredTextFromThePrivateTemporaryFolder) {
    // A recording opener in place of the desktop's.
    const fs::path dir = fs::temp_directory_path() / ("source-" + std::to_string(getpid()));
    // A folder left by an earlier process with the same id would bring old lines in opened.txt.
    fs::remove_all(dir);
    fs::create_directories(dir / "bin");
    // The script appends its first argument as a line to opened.txt, so the file lists what was
    // opened, in order.
    std::ofstream(dir / "bin" / "xdg-open")
        << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" << (dir / "opened.txt").string() << "\"\n";
    fs::permissions(dir / "bin" / "xdg-open", fs::perms::owner_all);
    const std::string path = std::getenv("PATH");
    // The test's folder comes first in the search path, so its xdg-open is found before any other.
    // The old value stays behind it, since the script still needs the system's tools.
    setenv("PATH", ((dir / "bin").string() + ":" + path).c_str(), 1);
    // Starts without the private temporary folder, so the first source file gets the name without
    // a number.
    fs::remove_all(FileTemp("").c_str());

    const int id = Add("me/Inbox", "Ann <ann@x.org>", "the source", 3);
    OpenList();
    Select({id});
    WORD key = kVkF9;
    MessageList->ListKeyDown(MessageList->List, key, TShiftState());
    // Unlike R, Delete, D and Enter, which set the key to 0, F9 leaves it unchanged.
    EXPECT_EQ(kVkF9, key) << "F9 is not consumed";
    const std::string file = std::string(FileTemp("Message_Source.txt").c_str());
    EXPECT_NE(std::string::npos, Read(file).find("Subject: the source"));
    // Exactly read and write for the owner and nothing for group or others, because the file holds
    // the text of a private message.
    EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write,
              fs::status(file).permissions() & fs::perms::all);
    std::string opened;
    // The opener is a process of its own, so its line may come later. The wait is bounded at 200
    // times 50 ms, about ten seconds.
    for (int i = 0; i < 200 && opened.empty(); ++i) {
        opened = Read((dir / "opened.txt").string());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(file + "\n", opened);
    // A second look does not write over the first file (it may still be open).
    key = kVkF9;
    MessageList->ListKeyDown(MessageList->List, key, TShiftState());
    const std::string second = std::string(FileTemp("Message_Source1.txt").c_str());
    EXPECT_TRUE(fs::exists(second));
    // The opener runs on its own: the folder is removed once it has written its line, not
    // while it may still be writing there.
    for (int i = 0; i < 200 && opened == file + "\n"; ++i) {
        opened = Read((dir / "opened.txt").string());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(file + "\n" + second + "\n", opened);
    // The environment belongs to the whole process, so later tests would otherwise still find the
    // recording opener.
    setenv("PATH", path.c_str(), 1);
    fs::remove_all(dir);
    fs::remove_all(FileTemp("").c_str());
}

TEST_F(MailCommands, ReplyGoesToAllAtOnceForOnesOwnToTheSenderForOneAddressElseAsks) {
    // Three routes: one's own message, here with two recipients, goes to all without a question;
    // one addressed to me alone goes to its sender; one with further recipients brings up a menu.
    const int own = Add("me/Sent", "me@example.com", "own", 5, true, "ann@x.org, bob@x.org");
    const int single = Add("me/Inbox", "Ann <ann@x.org>", "single", 4);
    const int many = Add("me/Inbox", "Ann <ann@x.org>", "many", 3, true,
                         "me@example.com, bob@x.org, carl@x.org");
    OpenList();
    Select({own});
    MessageList->ReplyButtonClick(nullptr);
    Select({single});
    MessageList->ReplyButtonClick(nullptr);
    // Fatal, because the lines below index into the vector.
    ASSERT_EQ(2u, replies.size());
    EXPECT_TRUE(replies[0].all);
    EXPECT_EQ(own, replies[0].id);
    EXPECT_FALSE(replies[1].all);
    EXPECT_EQ(single, replies[1].id);
    EXPECT_EQ("me", replies[1].account);
    Select({many});
    {
        // Scoped around the click so that the menu it opens is closed again. The items stay in the
        // shared pop-up afterwards and can be read and clicked.
        MenuCloser closer;
        MessageList->ReplyButtonClick(nullptr);
    }
    EXPECT_EQ((std::vector<std::string>{"Reply to sender", "Reply to sender and all recipients"}),
              Items());
    EXPECT_EQ(2u, replies.size()) << "nothing until a choice";
    Item("Reply to sender and all recipients")->Click();
    ASSERT_EQ(3u, replies.size());
    EXPECT_TRUE(replies[2].all);
    EXPECT_EQ(many, replies[2].id);

    // From a message window: its own message, though another is selected in the list.
    ASSERT_TRUE(OpenMessageWindow(single));
    // The window has to be the active one, since the command acts on the active message, and the
    // list still has "many" selected.
    Activate(WindowOf(single));
    WindowOf(single)->ReplyButton->Click();
    ASSERT_EQ(4u, replies.size());
    EXPECT_EQ(single, replies[3].id);
    EXPECT_EQ(nullptr, WindowOf(single)) << "the window closed";
}

TEST_F(MailCommands, HistoryShowsTheOtherPartysMessagesAndASecondClickEndsIt) {
    const int a = Add("me/Inbox", "Ann <ann@x.org>", "from ann", 3);
    Add("me/Sent", "me@example.com", "to ann", 2, true, "ann@x.org");
    Add("me/Inbox", "Bob <bob@x.org>", "from bob", 1);
    OpenList();
    Select({a});
    MessageList->HistoryButtonClick(nullptr);
    // The history view is an ordinary search text, the prefix followed by the other party's bare
    // address, without the display name.
    EXPECT_EQ("History:ann@x.org", std::string(MessageList->SearchFor->Text().c_str()));
    MessageList->FillListDo();
    // Ann's message and one's own to her; Bob's is left out.
    EXPECT_EQ(2, MessageShownListGet().count);
    Select({a});
    // With the history search already in place, the same button empties the search field instead
    // of starting another one.
    MessageList->HistoryButtonClick(nullptr);
    EXPECT_EQ("", std::string(MessageList->SearchFor->Text().c_str()));
    MessageList->FillListDo();
    EXPECT_EQ(3, MessageShownListGet().count);
}

TEST_F(MailCommands, TheReminderMenuFromThreeSecondsToAWeekAndItsCancelItem) {
    const int id = Add("me/Inbox", "Ann <ann@x.org>", "remind me", 3);
    OpenList();
    Select({id});
    {
        MenuCloser closer;
        MessageList->RemindButtonClick(nullptr);
    }
    std::vector<std::string> items = Items();
    // Eighteen durations and no cancel item, because the message has no reminder yet.
    ASSERT_EQ(18u, items.size());
    EXPECT_EQ("3 seconds", items.front());
    EXPECT_EQ("1 hour", items[8]);
    EXPECT_EQ("7 days", items.back()) << "one week, in the rounded duration's words";
    // An item's Tag holds its duration in seconds, from 3 up to 604800, which is 7 times 86400.
    EXPECT_EQ(3, SharedPopupMenu->Items()->Items(0)->Tag);
    EXPECT_EQ(604800, SharedPopupMenu->Items()->Items(17)->Tag);
    Item("1 hour")->Click();
    // The stored reminder is a point in time and not a duration: the current time plus the item's
    // 3600 seconds.
    EXPECT_EQ(kNow + 3600, MessageIndexGet(id)->reminder);
    EXPECT_TRUE(MessageReminderList().Contains(id));
    // Written into the index at once: a restart still has it.
    Reload({"me"});
    ASSERT_NE(nullptr, MessageIndexGet(id));
    EXPECT_EQ(kNow + 3600, MessageIndexGet(id)->reminder);
    EXPECT_TRUE(MessageReminderList().Contains(id));

    MessageList->FillListDo();
    Activate(MessageList); // the pop-up took the activation
    Select({id});
    // These two are preconditions of the next click: the menu is built for the active message, and
    // the cancel item depends on the reminder in its record.
    ASSERT_EQ(id, MessageList->GetActiveMessage());
    ASSERT_EQ(kNow + 3600, MessageList->GetActiveMessageIndex()->reminder);
    {
        MenuCloser closer;
        MessageList->RemindButtonClick(nullptr);
    }
    items = Items();
    // The same eighteen with the cancel item put in front. Its caption gives the time left, still
    // the full 3600 seconds because the test's clock has not moved.
    ASSERT_EQ(19u, items.size());
    EXPECT_EQ("Cancel existing reminder (in 1 hour)", items.front());
    Item("Cancel existing reminder (in 1 hour)")->Click();
    // 0 in the record means no reminder, and the message leaves the reminder list at the same
    // time.
    EXPECT_EQ(0, MessageIndexGet(id)->reminder);
    EXPECT_FALSE(MessageReminderList().Contains(id));

    // What an item stands for.
    TMenuItem item(nullptr);
    // A positive Tag is added to the current time, so 3 gives kNow + 3, while -1 gives 0, the
    // value for no reminder. The other values tried, 0 and -2, give 1, as does a null item below.
    const struct {
        intptr_t tag;
        int32_t want;
    } tags[] = {{0, 1}, {-2, 1}, {-1, 0}, {3, kNow + 3}, {604800, kNow + 604800}};
    for (const auto& t : tags) {
        item.Tag = t.tag;
        EXPECT_EQ(t.want, ReminderTagParse(&item)) << t.tag;
    }
    EXPECT_EQ(1, ReminderTagParse(nullptr));
}

TEST_F(MailCommands, AReminderSetForThreeSecondsFiresOnceAndNotAgainAfterARestart) {
    const int id = Add("me/Inbox", "Ann <ann@x.org>", "soon", 3);
    OpenList();
    Select({id});
    {
        MenuCloser closer;
        MessageList->RemindButtonClick(nullptr);
    }
    Item("3 seconds")->Click();
    MessagesGenerateNotifies();
    EXPECT_EQ(0, NotifyEvents.Count()) << "not yet";
    // The clock counts in microseconds, so this is three seconds and lands exactly on the
    // reminder's time, which already counts as due.
    rtl_clock_advance(3000000);
    MessagesGenerateNotifies();
    ASSERT_EQ(1, NotifyEvents.Count());
    // A reminder's event has type 1 and carries the message id as its number.
    EXPECT_EQ(1, NotifyEvents.Item(0).type);
    EXPECT_EQ(id, NotifyEvents.Item(0).number);
    MessagesShowReminder(id); // what showing it does
    // The event already raised is removed, so the count after the restart can come only from a new
    // one.
    NotifyClearAllOfType(1);
    // Reads the store again from its files, which shows that the cleared reminder was written and
    // not just dropped from memory.
    Reload({"me"});
    rtl_clock_advance(60000000);
    MessagesGenerateNotifies();
    EXPECT_EQ(0, NotifyEvents.Count()) << "fired once";
    EXPECT_EQ(0, MessageIndexGet(id)->reminder);
}

TEST_F(MailCommands, MoreOptionsOffersWhatIsHiddenAndTheButtonOptionsOfItsWindow) {
    const int id = Add("me/Inbox", "Ann <ann@x.org>", "options", 3);
    OpenList();
    Select({id});
    // The clicked object decides whose button options are offered, and the record decides which
    // commands fit the message.
    auto more = [&](TObject* clicked, const MessageIndex* record) {
        MenuCloser closer;
        MessageList->MoreOptionsPopup(clicked, record);
    };
    // The defaults: Remind and History shown, Delete, Forward and Redirect hidden.
    more(MessageList->MoreOptionsButton, MessageIndexGet(id));
    EXPECT_EQ((std::vector<std::string>{"Delete", "Forward", "Redirect", "Button options"}), Items());
    // Three fewer than the eight that a message window offers further down.
    EXPECT_EQ(5u, Items(Item("Button options")).size()) << "the list window's five";
    // Once a button is shown its command leaves the menu, so these three disappear and the two
    // hidden next take their place.
    for (bool* option : {&store_.message_show_delete_button, &store_.message_show_forward_button,
                         &store_.message_show_redirect_button})
        *option = true;
    store_.message_show_remind_button = false;
    store_.message_show_history_button = false;
    more(MessageList->MoreOptionsButton, MessageIndexGet(id));
    EXPECT_EQ((std::vector<std::string>{"Remind", "Message history", "Button options"}), Items());
    // Remind opens the same eighteen durations as the button's own menu; again there is no cancel
    // item without a reminder.
    EXPECT_EQ(18u, Items(Item("Remind")).size());
    store_.message_show_remind_button = true;
    store_.message_show_history_button = true;
    more(MessageList->MoreOptionsButton, MessageIndexGet(id));
    EXPECT_EQ(std::vector<std::string>{"Button options"}, Items());

    // A message window's button options are eight; a memory-only message has no Remind or
    // Delete.
    ASSERT_TRUE(OpenMessageWindow(id));
    TMessageWindow* window = WindowOf(id);
    // For a stored message these two settings would put Remind and Delete into the menu, so their
    // absence below comes from the record of the memory-only message.
    store_.message_show_remind_button = false;
    store_.message_show_delete_button = false;
    const int loose = VirtualMessageAdd("From: x@x.org\r\nSubject: loose\r\n\r\n.\r\n");
    more(window->MoreOptionsButton, MessageIndexGet(loose));
    EXPECT_EQ((std::vector<std::string>{"Button options"}), Items());
    EXPECT_EQ((std::vector<std::string>{"Show 'Close' button", "Show 'Previous' and 'Next' buttons",
                                        "Show 'Previous' and 'Next' buttons for same user",
                                        "Show 'Remind' button", "Show 'Forward' button",
                                        "Show 'Redirect' button", "Show 'History' button",
                                        "Show 'Delete' button"}),
              Items(Item("Button options")));
    // The right button on a panel: the options alone.
    {
        MenuCloser closer;
        MessageList->MessageButtonPanelMouseDown(window->MessageButtonPanel, mbRight,
                                                 TShiftState(), 1, 1);
    }
    // Here the options form the top level of the pop-up and not a submenu, so no parent is passed.
    EXPECT_EQ(8u, Items().size());
    {
        MenuCloser closer;
        MessageList->MessageButtonPanelMouseDown(MessageList->MessageButtonPanel, mbRight,
                                                 TShiftState(), 1, 1);
    }
    EXPECT_EQ(5u, Items().size());
}

TEST_F(MailCommands, AButtonOptionChangesBothWindowsAtOnce) {
    const int id = Add("me/Inbox", "Ann <ann@x.org>", "buttons", 3);
    OpenList();
    Select({id});
    MessageList->ReDoButtons();
    ASSERT_TRUE(OpenMessageWindow(id));
    TMessageWindow* window = WindowOf(id);
    ASSERT_TRUE(MessageList->RemindButton->Visible());
    ASSERT_TRUE(window->RemindButton->Visible());
    // The caption to click, the preference it must flip and the component name of a button that
    // must follow. For the two Previous and Next options the Next button is checked on behalf of
    // the pair.
    const struct {
        const char* caption;
        bool TPreferences::*option;
        const char* button;
    } cases[] = {
        {"Show 'Remind' button", &TPreferences::message_show_remind_button, "RemindButton"},
        {"Show 'Forward' button", &TPreferences::message_show_forward_button, "ForwardButton"},
        {"Show 'Redirect' button", &TPreferences::message_show_redirect_button, "RedirectButton"},
        {"Show 'History' button", &TPreferences::message_show_history_button, "HistoryButton"},
        {"Show 'Delete' button", &TPreferences::message_show_delete_button, "DeleteButton"},
        {"Show 'Close' button", &TPreferences::message_show_close_button, "CloseButton"},
        {"Show 'Previous' and 'Next' buttons", &TPreferences::message_show_prev_and_next_buttons,
         "NextButton"},
        {"Show 'Previous' and 'Next' buttons for same user",
         &TPreferences::message_show_prev_and_next_buttons_same_user, "NextButtonSameUser"},
    };
    // An option stays flipped after its turn. The cases do not disturb one another because each
    // compares with the value read just before its own click.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        const bool before = store_.*c.option;
        {
            MenuCloser closer;
            MessageList->MessageButtonPanelMouseDown(window->MessageButtonPanel, mbRight,
                                                     TShiftState(), 1, 1);
        }
        ASSERT_NE(nullptr, Item(c.caption));
        Item(c.caption)->Click();
        EXPECT_EQ(!before, store_.*c.option);
        // Found by component name, so the names in the table must match those the window gives its
        // buttons.
        auto* in_window = dynamic_cast<TControl*>(window->FindComponent(c.button));
        ASSERT_NE(nullptr, in_window);
        EXPECT_EQ(!before, in_window->Visible());
        // The list window lacks some of these buttons; where the name is not found there, only the
        // message window is checked.
        if (auto* in_list = dynamic_cast<TControl*>(MessageList->FindComponent(c.button))) {
            EXPECT_EQ(!before, in_list->Visible());
        }
    }
}

TEST_F(MailCommands, TheMessageWindowsPreviousAndNextStepThroughTheFullList) {
    const int newest = Add("me/Inbox", "Ann <ann@x.org>", "newest", 5);
    const int bob = Add("me/Inbox", "Bob <bob@x.org>", "bob", 4);
    const int middle = Add("me/Inbox", "Ann <ann@x.org>", "middle", 3);
    const int oldest = Add("me/Inbox", "Ann <ann@x.org>", "oldest", 1);
    OpenList();
    ASSERT_TRUE(OpenMessageWindow(middle));
    TMessageWindow* window = WindowOf(middle);
    EXPECT_TRUE(window->NextButton->Enabled());
    EXPECT_TRUE(window->PreviousButton->Enabled());
    // The caption shows the other party's display name, taken from the message now in the window.
    EXPECT_EQ("< Ann", std::string(window->PreviousButtonSameUser->Caption().c_str()));
    // Next moves towards newer messages, here from minute 3 to Bob's at minute 4, and the same
    // window then shows that message.
    window->NextButton->Click();
    EXPECT_EQ(bob, window->MessageId());
    EXPECT_EQ("bob", std::string(window->Caption().c_str()));
    window->NextButtonSameUser->Click();
    // With no neighbour the window keeps its message and does not go blank; the button is disabled
    // as well.
    EXPECT_EQ(bob, window->MessageId()) << "no newer message of Bob";
    EXPECT_FALSE(window->NextButtonSameUser->Enabled());
    window->NextButton->Click();
    EXPECT_EQ(newest, window->MessageId());
    EXPECT_FALSE(window->NextButton->Enabled()) << "the newest";
    // A click on the disabled button has to leave the message as it is.
    window->NextButton->Click();
    EXPECT_EQ(newest, window->MessageId());
    window->PreviousButtonSameUser->Click();
    EXPECT_EQ(middle, window->MessageId()) << "Bob's is skipped";
    window->PreviousButton->Click();
    EXPECT_EQ(oldest, window->MessageId());
    EXPECT_FALSE(window->PreviousButton->Enabled()) << "the oldest";
    window->PreviousButton->Click();
    EXPECT_EQ(oldest, window->MessageId());
    // Escape closes it.
    char key = 27;
    window->FormKeyPress(window, key);
    // The window leaves the registry on closing, although the object itself is freed later through
    // deferred deletion.
    EXPECT_EQ(nullptr, WindowOf(oldest));
}

} // namespace
