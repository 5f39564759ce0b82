// The message list window's fill: the folders each node stands for, the search box and its
// summary, the rows' texts and pictures, a long fill's turns of the loop (progress, a request
// that stops it and fills again, the window or the store gone meanwhile), and the message
// buttons. The window is made offscreen; each fill is run at once rather than from the queue.
#include "mail/store_testing.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "controls/ibutton.h"
#include "controls/iedit.h"
#include "controls/ilistview.h"
#include "controls/ipanel.h"
#include "controls/itreeview.h"
#include "foundation/calendardate.h"
#include "foundation/timeconv.h"
#include "mail/flags.h"
#include "mail/headers.h"
#include "mail/listsort.h"
#include "mail/messagelist.h"
#include "mail/notices.h"
#include "net/tcptest_testing.h"
#include "platform/vcl/application.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/dragdrop.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/menus_testing.h"
#include "platform/vcl/splitter.h"
#include "platform/vcl/stdctrls.h"
#include "prefs/store/preferences.h"
#include "runtime/scheduler.h"
#include "shell/messagequeue.h"

namespace {

// The fill hook is a plain function pointer and can hold no captures, so a test's capturing lambda
// is parked here and the hook calls it. It often refers to the test's locals, so it has to be
// emptied before they are used again by a later fill.
std::function<void()> turn_action;

// Gives each test its own preferences, a hook into the fill's turns and helpers that run a queued
// fill at once, so that a test can check the rows straight after a request without pumping the
// loop.
class MessageListFill : public MailStoreTest {
  protected:
    void SetUp() override {
        MailStoreTest::SetUp();
        WaitingMessagesFree(); // no message box of an earlier test is shown in a turn
        // The global preferences pointer is lent to the fixture's own object for the length of one
        // test; TearDown puts the earlier pointer back.
        before_ = Preferences;
        Preferences = &store_;
        turn_action = nullptr;
        TMessageList::fill_turn_hook = [] {
            if (turn_action) turn_action();
        };
    }
    void TearDown() override {
        // The hook and the interval are static members that outlive the window, so a test that
        // changed them would otherwise change the turns of every later test.
        TMessageList::fill_turn_hook = nullptr;
        TMessageList::fill_turn_interval = 300;
        turn_action = nullptr;
        // The window goes while Preferences still points at the object it was made with, and
        // before the base class takes down the store. A test that closed the window itself left
        // the global null, and deleting null does nothing.
        delete MessageList;
        Preferences = before_;
        MailStoreTest::TearDown();
    }
    // Opens the window on the loaded store, rows sorted by subject, oldest first.
    static void Open() {
        QuillmateFindMessageListWindow();
        ASSERT_NE(nullptr, MessageList);
        // Column 0 is the row's caption (the date), column 1 is From/To and column 2 the subject.
        // Add gives every message the same date, so a date order would not tell the rows apart.
        MessageList->List->SetSortColumn(2);
        Fill();
    }
    // Runs the queued fill now.
    static void Fill() {
        // The queued call is taken off first; otherwise the same fill would run a second time as
        // soon as a test pumps the loop, and would upset the counts of turns.
        MakeCallSoonCancel(TNotifyEvent(MessageList, &TMessageList::FillListDo), MessageList);
        MessageList->FillListDo();
    }
    // Stores one message and returns its id, or -1 with a failed expectation when it could not be
    // added. The body defaults to a dot, so a search word is found in a body only where a test
    // puts it there.
    static int Add(const char* folder, const std::string& from, const std::string& subject,
                   const std::string& body = ".", bool read = false) {
        const std::string text = "From: " + from + "\r\nTo: me@example.com\r\nSubject: " +
                                 subject + "\r\nDate: Tue, 09 Nov 2004 10:00:00 +0000\r\n\r\n" +
                                 body + "\r\n";
        // Read and seen are set together: an unread message here is also one not yet seen.
        MessageFlags flags = MessageDefaultFlags();
        flags.read = flags.seen = read;
        int id = -1;
        EXPECT_TRUE(MessageAdd(folder, text.c_str(), flags, false, true, &id)) << folder;
        return id;
    }
    // Takes the whole message text, for tests that need their own To line, and stores it as
    // already read.
    static int AddText(const char* folder, const std::string& text) {
        int id = -1;
        EXPECT_TRUE(MessageAdd(folder, text.c_str(), MessageReadFlags(), false, true, &id));
        return id;
    }
    // The subjects in row order, joined by blanks. Subjects may hold blanks themselves: "apple
    // both apple and pear pear" stands for the three rows "apple", "both apple and pear" and
    // "pear".
    static std::string Rows() {
        std::string out;
        TListItems* items = MessageList->List->Items();
        for (int r = 0; r < items->Count(); ++r)
            out += std::string(r ? " " : "") + items->Item(r)->SubItems()->Get(1).c_str();
        return out;
    }
    static std::string Summary() { return MessageList->MessagesInfo->Caption().c_str(); }
    // Finds the node by its data: a folder number, or -1, -2 or -3 for the three special nodes.
    // Without such a node the selection stays as it was and the fill merely runs again.
    static void SelectNode(intptr_t data) {
        TTreeNodes* nodes = MessageList->FolderList->Items();
        for (int i = 0; i < nodes->Count(); ++i)
            if (reinterpret_cast<intptr_t>(nodes->Item(i)->Data()) == data)
                MessageList->FolderList->SetSelected(nodes->Item(i));
        Fill();
    }
    // Goes through the button handlers as a user would, so the choice between fast and slow and
    // the queueing are tested too; the queued fill is then run at once.
    static void Search(const char* text, bool fast) {
        MessageList->SearchFor->SetText(text);
        if (fast)
            MessageList->SearchButtonClick(nullptr);
        else
            MessageList->SearchButton2Click(nullptr);
        Fill();
    }
    // The folder must exist, as the result of the lookup is used unchecked. Numbers are looked up
    // when needed rather than written into the tests.
    static int FolderNumber(const char* name) { return MessageFolderFind(name)->number; }

    // As a member it is built anew for each test, so options that one test switches on do not
    // reach the next.
    TPreferences store_{{"/nonexistent-user/", "/nonexistent-program/"}};
    TPreferences* before_ = nullptr;
};

// Five messages are stored but "All Messages" shows four: the one in Trash appears under its own
// folder only. It is unread as well, yet the "Unread" node leaves it out too.
TEST_F(MessageListFill, EachNodeShowsTheMessagesOfItsFolders) {
    // Two accounts whose names begin alike: one's top folder never shows the other's mail.
    Load({"ann", "annex"});
    Add("ann/Inbox", "x@x.org", "a-unread");
    Add("ann/Inbox", "x@x.org", "a-read", ".", true);
    Add("ann/Sent", "ann@x.org", "a-sent", ".", true);
    Add("ann/Trash", "x@x.org", "a-trash");
    // Added as read, so that it belongs to "Reminders" without also turning up under "Unread".
    const int reminded = Add("annex/Inbox", "y@x.org", "b-reminder", ".", true);
    MessageIndexGet(reminded)->reminder = kNow + 3600;
    Open();
    EXPECT_EQ("a-read a-sent a-unread b-reminder", Rows());
    EXPECT_EQ("Displaying all messages (4)", Summary());
    const struct {
        intptr_t node;
        const char* rows;
    } cases[] = {
        {-3, "a-unread"},
        {-2, "b-reminder"},
        {FolderNumber("ann"), "a-read a-sent a-unread"},
        {FolderNumber("annex"), "b-reminder"},
        {FolderNumber("ann/Trash"), "a-trash"},
        {FolderNumber("ann/Sent"), "a-sent"},
        {-1, "a-read a-sent a-unread b-reminder"},
    };
    // The cases run in one window one after the other, and the last goes back to "All Messages",
    // which shows that a narrow node leaves nothing behind in the next fill.
    for (const auto& c : cases) {
        SelectNode(c.node);
        EXPECT_EQ(c.rows, Rows()) << "node " << c.node;
    }
}

TEST_F(MessageListFill, TheSearchBoxFiltersAndTheSummarySaysWhat) {
    Load({"me"});
    // Keep the letters "or" out of these messages: the case "or apple" expects no match, and a
    // sender at an .org address would bring them in.
    Add("me/Inbox", "Ann <ann@x.net>", "apple");
    Add("me/Inbox", "Bo <bo@y.net>", "pear");
    Add("me/Inbox", "Cy <cy@z.net>", "both apple and pear");
    Add("me/Inbox", "Di <di@w.net>", "plum", "an apple in the body");
    Open();
    EXPECT_EQ("Top", std::string(MessageList->AllButton->Caption().c_str()));
    // Plain words must all be found, capital OR makes one of them enough, lower-case "or" is a
    // word like the others, and quotes ask for the words side by side. The second number of each
    // summary stays 4, the messages of the selected node before the search.
    const struct {
        const char* box;
        bool fast;
        const char* rows;
        const char* summary;
    } cases[] = {
        {"apple pear", true, "both apple and pear",
         "Displaying messages matching \"apple pear\" (1 of 4)"},
        {"OR apple pear", true, "apple both apple and pear pear",
         "Displaying messages matching \"OR apple pear\" (3 of 4)"},
        {"or apple", true, "", "Displaying messages matching \"or apple\" (0 of 4)"},
        {"\"and pear\"", true, "both apple and pear",
         "Displaying messages matching \"\"and pear\"\" (1 of 4)"},
        // Fast looks at From, To and subject only; slow at the bodies too.
        {"apple", true, "apple both apple and pear",
         "Displaying messages matching \"apple\" (2 of 4)"},
        {"apple", false, "apple both apple and pear plum",
         "Displaying messages matching \"apple\" (3 of 4)"},
        // The users are named as typed (no contact holds them).
        {"history:BO@y.net", true, "pear",
         "Displaying messages to or from \"BO@y.net\" (1 of 4)"},
        {"history:cy@z.net pear", true, "both apple and pear",
         "Displaying messages to or from \"cy@z.net\" matching \"history:cy@z.net pear\" (1 of 4)"},
    };
    // The searches follow each other in one window without a reset, so each also shows that the
    // one before left no filter behind.
    for (const auto& c : cases) {
        Search(c.box, c.fast);
        EXPECT_EQ(c.rows, Rows()) << c.box;
        EXPECT_EQ(c.summary, Summary()) << c.box;
        EXPECT_EQ("Show All", std::string(MessageList->AllButton->Caption().c_str())) << c.box;
        EXPECT_FALSE(MessageList->slow_search) << "the slow flag lives for one fill";
    }
    // "Show All" empties the box and fills again.
    MessageList->AllButtonClick(nullptr);
    Fill();
    EXPECT_EQ("", std::string(MessageList->SearchFor->Text().c_str()));
    EXPECT_EQ("apple both apple and pear pear plum", Rows());
    EXPECT_EQ("Top", std::string(MessageList->AllButton->Caption().c_str()));
}

TEST_F(MessageListFill, RowsShowTheDateTheTextsAndThePictureOfTheirMessage) {
    Load({"me"});
    // The subjects begin with 1 to 5, so the sort by subject keeps the order of adding and row r
    // belongs to rows[r] below.
    const int unread = Add("me/Inbox", "Ann <ann@x.org>", "1 unread");
    const int read = Add("me/Inbox", "Bo <bo@y.org>", "2 read", ".", true);
    const int replied = Add("me/Inbox", "Cy <cy@z.org>", "3 replied", ".", true);
    ASSERT_TRUE(MessageSetReplied(replied, true, false));
    const int sent = Add("me/Sent", "me@example.com", "4 sent", ".", true);
    // This message is unread and has a reminder; the table below expects the reminder picture, so
    // a reminder goes before the unread state.
    const int reminded = Add("me/Inbox", "Di <di@w.org>", "5 reminder");
    MessageIndexGet(reminded)->reminder = kNow + 60;
    Open();
    TMessageList* w = MessageList;
    const struct {
        int id;
        int image;
    } rows[] = {{unread, w->image_unread},
                {read, w->image_read},
                {replied, w->image_replied},
                {sent, w->image_sent},
                {reminded, w->image_reminder}};
    TListItems* items = w->List->Items();
    ASSERT_EQ(5, items->Count());
    for (int r = 0; r < 5; ++r) {
        TListItem* item = items->Item(r);
        // The row's data is the message id itself stored in the pointer, not an address, so it
        // must not be dereferenced.
        EXPECT_EQ(rows[r].id, static_cast<int>(reinterpret_cast<intptr_t>(item->Data())));
        EXPECT_EQ(rows[r].image, item->ImageIndex()) << r;
        EXPECT_EQ(std::string(MessageIndexGet(rows[r].id)->to_from),
                  std::string(item->SubItems()->Get(0).c_str()));
    }
    // The date, with its weekday, a blank, then the time without seconds (local: UTC here).
    const TDateTime when = TmToDateTime(MessageIndexGet(unread)->date);
    EXPECT_EQ(std::string((ShortDateFormatWithWeekDay(when) + " " + TimeNoSeconds(when)).c_str()),
              std::string(items->Item(0)->Caption().c_str()));
}

TEST_F(MessageListFill, ALongFillShowsItsProgressAndARequestInATurnStopsItAndFillsOnceMore) {
    Load({"me"});
    // The subjects run from m0 to m49 and "kiwi" stands only in the bodies, so the first search
    // must be a slow one. The later search for "m1" finds m1 and m10 to m19, which is 11 of the
    // 50.
    for (int i = 0; i < 50; ++i)
        Add("me/Inbox", "x@x.org", "m" + std::to_string(i), "kiwi");
    Open();
    TMessageList::fill_turn_interval = -1; // a turn at every check, whatever the clock says
    int turns = 0;
    std::string rows_at_turn, summary_at_turn;
    // Each turn handles the pending window messages twice: before and after it shows what it
    // has collected.
    turn_action = [&] {
        // Call 1 comes before the partial list is shown and call 2 after it, so only the second
        // can see the rows. Later calls must do nothing, or each new fill would be stopped again.
        if (++turns != 2) return;
        rows_at_turn = std::to_string(MessageList->List->Items()->Count());
        summary_at_turn = Summary();
        EXPECT_EQ("Cancel", std::string(MessageList->SearchButton2->Caption().c_str()));
        EXPECT_FALSE(MessageList->SearchButton->Visible());
        // The user types a new search and presses Enter.
        MessageList->SearchFor->SetText("m1");
        // Called from inside the running fill: it can only mark that fill as cancelled and ask for
        // another, since the fill is still on the stack below.
        MessageList->FindDo(true, true);
        MessageList->FillList(); // and a burst of further requests makes no further fill
        MessageList->FillList();
    };
    // The whole first fill happens within this call, including the turn and the request made in
    // it; when it returns, that fill has stopped and the new one is waiting in the queue.
    Search("kiwi", false);
    // The first turn came at the 10th message of the slow search; the first 9 were shown.
    EXPECT_EQ("9", rows_at_turn);
    EXPECT_EQ("Displaying messages matching \"kiwi\" (9 of 9) (searched 10 of 50 messages)",
              summary_at_turn);
    // The stopped fill said so (with the box's new text), and queued one new fill, fast (so
    // without turns of its own).
    EXPECT_EQ(3, turns) << "the stopped fill's turn and its closing pass";
    EXPECT_EQ("Displaying messages matching \"m1\" (9 of 9) (search cancelled)", Summary());
    // The new fill is left to the queue and needs the loop to run. With 50 messages a fast fill
    // never reaches its check at the 1,000th, so it calls the hook once, in its closing pass: 3 +
    // 1 = 4.
    ASSERT_TRUE(PumpUntil([&] { return turns == 4 && !MessageList->filling; }));
    // Time for a second queued fill to show itself; if the burst of requests had queued more than
    // one, the count of turns would pass 4.
    PumpFor(std::chrono::milliseconds(50));
    EXPECT_EQ(4, turns) << "one new fill";
    EXPECT_EQ("m1 m10 m11 m12 m13 m14 m15 m16 m17 m18 m19", Rows());
    EXPECT_EQ("Displaying messages matching \"m1\" (11 of 50)", Summary());
    EXPECT_EQ("Find (in from or subject)", std::string(MessageList->SearchButton->Caption().c_str()));
    EXPECT_TRUE(MessageList->SearchButton->Visible());
    EXPECT_EQ("Find (in entire message)", std::string(MessageList->SearchButton2->Caption().c_str()));
}

// The fill must not keep a pointer to a folder across a turn, since adding folders can move the
// list they are stored in. The messages that arrive in the Inbox during the turn are expected in
// the same fill, so 20 + 5 rows come out.
TEST_F(MessageListFill, FoldersAndMessagesAddedInATurnAreFoundAgainByNumber) {
    Load({"me"});
    for (int i = 0; i < 20; ++i)
        Add("me/Inbox", "x@x.org", "k" + std::to_string(100 + i), "kiwi");
    Open();
    TMessageList::fill_turn_interval = -1;
    bool once = false;
    turn_action = [&] {
        // The hook is called twice in a turn and again in later ones; without this guard the
        // folders and messages would be added each time.
        if (once) return;
        once = true;
        // Enough new folders that the folder list moves, and mail arriving in the Inbox.
        for (int i = 0; i < 64; ++i)
            MessageFolderAdd(0, ("me/extra" + std::to_string(i)).c_str(), kFolderOther);
        for (int i = 0; i < 5; ++i)
            Add("me/Inbox", "x@x.org", "k" + std::to_string(200 + i), "kiwi");
    };
    Search("kiwi", false);
    ASSERT_TRUE(once);
    const std::vector<std::string> expected = [] {
        std::vector<std::string> v;
        for (int i = 0; i < 20; ++i) v.push_back("k" + std::to_string(100 + i));
        for (int i = 0; i < 5; ++i) v.push_back("k" + std::to_string(200 + i));
        return v;
    }();
    std::string want;
    for (const std::string& s : expected) want += (want.empty() ? "" : " ") + s;
    EXPECT_EQ(want, Rows());
}

// The window is deleted while its own fill is on the stack. The fill must notice this through the
// share it holds of the window's alive flag, not through a member of the deleted object.
TEST_F(MessageListFill, AWindowClosedInATurnEndsTheFillWithoutTouchingIt) {
    Load({"me"});
    for (int i = 0; i < 30; ++i)
        Add("me/Inbox", "x@x.org", "m" + std::to_string(i), "kiwi");
    Open();
    TMessageList::fill_turn_interval = -1;
    int turns = 0;
    turn_action = [&] {
        ++turns;
        // Deleting the window also clears the global pointer, which the check below and TearDown
        // rely on.
        delete MessageList;
    };
    MessageList->SearchFor->SetText("kiwi");
    MessageList->SearchButton2Click(nullptr);
    Fill();
    // A turn normally calls the hook twice. One call means that the fill left right after the
    // first, without trying to show its partial list in a window that is gone.
    EXPECT_EQ(1, turns);
    EXPECT_EQ(nullptr, MessageList);
    PumpFor(std::chrono::milliseconds(50)); // nothing of the gone window runs
    EXPECT_EQ(1, turns);
}

// Here the window stays and the store goes. The rows collected so far name messages that no longer
// exist, so the fill has to drop them and finish with an empty list and its flags cleared.
TEST_F(MessageListFill, AStoreFreedInATurnLeavesNoRowsOfIt) {
    Load({"me"});
    for (int i = 0; i < 30; ++i)
        Add("me/Inbox", "x@x.org", "m" + std::to_string(i), "kiwi");
    Open();
    TMessageList::fill_turn_interval = -1;
    turn_action = [] { MessagesFreeAll(); };
    Search("kiwi", false);
    EXPECT_EQ(0, MessageList->List->Items()->Count());
    EXPECT_FALSE(MessageList->filling);
    EXPECT_FALSE(MessageList->refill_requested) << "a freed store is not filled again";
}

// Checks the message button panel through one text that holds the order, the captions and the
// enabled state of its shown controls, while the spacing is checked on the way.
class MessageButtons : public MessageListFill {
  protected:
    // The panel's shown buttons left to right, each with its caption, "-" when disabled.
    static std::string Shown(TWinControl* panel) {
        std::vector<TControl*> controls;
        for (int i = 0; i < panel->ControlCount(); ++i)
            if (panel->Controls(i)->Visible()) controls.push_back(panel->Controls(i));
        // The order in which the panel holds its controls need not be their order on screen, so
        // they are sorted by their left edge.
        std::sort(controls.begin(), controls.end(),
                  [](TControl* a, TControl* b) { return a->Left() < b->Left(); });
        std::string out;
        int right = -1;
        for (TControl* c : controls) {
            auto* button = dynamic_cast<IButton*>(c);
            // A control that is not a button has no caption to show and appears under its
            // component name.
            out += std::string(out.empty() ? "" : "|") + (c->Enabled() ? "" : "-") +
                   (button ? button->Caption().c_str() : c->Name.c_str());
            EXPECT_GT(c->Left(), right) << "controls overlap";
            // The first control starts at 5 and each further one 5 pixels after the right edge of
            // the one before: a first control 60 wide ends at 65, so the next must start at 70.
            EXPECT_EQ(right < 0 ? 5 : right + 5, c->Left()) << c->Name.c_str();
            right = c->Left() + c->Width();
        }
        return out;
    }
};

TEST_F(MessageButtons, FollowTheMessageTheOptionsAndTheFolder) {
    AList<EmailAccount> accounts = Accounts({"me"});
    accounts.Item(0).email = "me@example.com";
    MessagesLoad(accounts);
    const int received = AddText("me/Inbox", "From: Ann Lee <ann@x.org>\r\nTo: me@example.com\r\n"
                                             "Subject: hello\r\n\r\n.\r\n");
    const int sent = AddText("me/Sent", "From: me@example.com\r\nTo: Zoe Park <zoe@q.org>, "
                                        "bo@y.org\r\nSubject: mine\r\n\r\n.\r\n");
    const int to_two = AddText("me/Inbox", "From: Cy <cy@z.org>\r\nTo: me@example.com, "
                                           "di@w.org\r\nSubject: both\r\n\r\n.\r\n");
    Open();
    TWinControl* panel = MessageList->MessageButtonPanel;
    // Without a message every button is disabled; the optional ones are hidden by default.
    MessageButtonsSet(nullptr, panel, false);
    EXPECT_EQ("-Reply|-More Options >>", Shown(panel));
    MessageButtonsSet(MessageIndexGet(received), panel, true);
    EXPECT_EQ("Reply|More Options >>", Shown(panel));
    // These are fields of the object that the global Preferences points to. Nothing announces the
    // change; the next MessageButtonsSet reads them afresh.
    store_.message_show_history_button = true;
    store_.message_show_delete_button = true;
    store_.message_show_remind_button = true;
    store_.message_show_forward_button = true;
    store_.message_show_redirect_button = true;
    MessageButtonsSet(MessageIndexGet(received), panel, true);
    // The history button takes the first name from the other party's display name: "Ann Lee"
    // becomes "Ann".
    EXPECT_EQ("Reply|Remind >>|Delete|Forward|Redirect|Message history with Ann|More Options >>",
              Shown(panel));
    // A message with another recipient can be answered to all.
    MessageButtonsSet(MessageIndexGet(to_two), panel, true);
    EXPECT_EQ("Reply >>|Remind >>|Delete|Forward|Redirect|Message history with Cy|More Options >>",
              Shown(panel));
    // A message in the Sent folder can be edited, and its other party is its first recipient.
    MessageButtonsSet(MessageIndexGet(sent), panel, true);
    EXPECT_EQ("Reply|Edit|Remind >>|Delete|Forward|Redirect|Message history with Zoe|"
              "More Options >>",
              Shown(panel));
    // While the list shows the history of the message, the list's History button undoes it.
    MessageList->SearchFor->SetText(SearchBoxHistoryText(MessageIndexGet(received)));
    MessageButtonsSet(MessageIndexGet(received), panel, true);
    EXPECT_EQ("Reply|Remind >>|Delete|Forward|Redirect|All Messages|More Options >>",
              Shown(panel));
    MessageList->SearchFor->SetText("");
    // A memory-only message can be neither deleted nor reminded of.
    const int loose = VirtualMessageAdd("From: Bo <bo@y.org>\r\nSubject: attached\r\n\r\n.\r\n");
    MessageButtonsSet(MessageIndexGet(loose), panel, true);
    EXPECT_EQ("Reply|-Remind >>|-Delete|Forward|Redirect|Message history with Bo|More Options >>",
              Shown(panel));
    // Hidden again, the buttons keep their order for the next call.
    store_.message_show_remind_button = false;
    // This call lays the panel out without the Remind button. The one after it must put Remind
    // back between Reply and Delete, not at the end.
    MessageButtonsSet(MessageIndexGet(received), panel, true);
    store_.message_show_remind_button = true;
    MessageButtonsSet(MessageIndexGet(received), panel, true);
    EXPECT_EQ("Reply|Remind >>|Delete|Forward|Redirect|Message history with Ann|More Options >>",
              Shown(panel));
    MessageButtonsSet(nullptr, nullptr, true); // a null panel is left alone
}

// The tree's node texts in tree order, children indented by one blank per level.
std::string Tree() {
    std::string out;
    TTreeNodes* nodes = MessageList->FolderList->Items();
    for (int i = 0; i < nodes->Count(); ++i) {
        // The depth is the number of parents above the node, so a top node has no blank before its
        // text and "Inbox" under "ann" comes out as " Inbox".
        int level = 0;
        for (TTreeNode* p = nodes->Item(i)->Parent(); p; p = p->Parent())
            ++level;
        out += std::string(i ? "|" : "") + std::string(level, ' ') + nodes->Item(i)->Text().c_str();
    }
    return out;
}

TEST_F(MessageListFill, TheTreeAndTheListFollowAChangeOfTheAccounts) {
    // The table of calls is shared by the whole test program, so a copy is kept and put back at
    // the end. Installing the window's own calls is what lets the store tell the window that its
    // accounts changed.
    const MailWindowCallTable calls = MailWindowCalls();
    MessageListInstall();
    Load({"ann", "bob"});
    Add("ann/Inbox", "x@x.org", "to-ann");
    Add("bob/Inbox", "x@x.org", "to-bob");
    Open();
    const std::string all = "All Messages| Unread| Reminders";
    EXPECT_EQ(all + "|ann| Inbox| Sent| Drafts| Trash|bob| Inbox| Sent| Drafts| Trash", Tree());
    // bob's Inbox selected stays selected; ann's mail leaves the list.
    SelectNode(FolderNumber("bob/Inbox"));
    // One account goes, one stays and one is new in a single step, so the tree is rebuilt under a
    // selection that must be found again.
    MessagesFollowAccounts(Accounts({"bob", "cat"}));
    Fill();
    EXPECT_EQ(all + "|bob| Inbox| Sent| Drafts| Trash|cat| Inbox| Sent| Drafts| Trash", Tree());
    // The number is looked up again after the change and compared with the data of the node now
    // selected, since the rebuilt tree has new nodes.
    EXPECT_EQ(FolderNumber("bob/Inbox"),
              reinterpret_cast<intptr_t>(MessageList->FolderList->Selected()->Data()));
    EXPECT_EQ("to-bob", Rows());
    // A selected folder that goes leaves "All Messages" selected.
    SelectNode(FolderNumber("cat/Inbox"));
    MessagesFollowAccounts(Accounts({"bob"}));
    Fill();
    EXPECT_EQ(-1, reinterpret_cast<intptr_t>(MessageList->FolderList->Selected()->Data()));
    EXPECT_EQ("to-bob", Rows());
    MessagesFollowAccounts(Accounts({"ann", "bob"}));
    Fill();
    // The mail of "ann" is back without being added again: an account that leaves takes its
    // messages out of view but does not delete them.
    EXPECT_EQ("to-ann to-bob", Rows());
    // "ann" stands before "bob" again although it came back later, as the tree orders folders by
    // name.
    EXPECT_EQ(all + "|ann| Inbox| Sent| Drafts| Trash|bob| Inbox| Sent| Drafts| Trash", Tree());
    MailWindowCalls() = calls;
}

} // namespace

namespace {

class MessageListLayout : public MessageListFill {
  protected:
    // Visible is the control's own setting and does not depend on its parents, so it can be
    // checked although the window itself is never shown.
    static bool Shows(TControl* control) { return control->Visible(); }
};

TEST_F(MessageListLayout, TheSideListsFollowTheViewMenuAndTheCloseButtons) {
    Load({"me"});
    Open();
    TMessageList* w = MessageList;
    // A run starts with both side lists hidden and every size at 200.
    EXPECT_FALSE(Shows(w->LeftPanel));
    EXPECT_FALSE(Shows(w->VerticalSplitter));
    EXPECT_EQ(200, store_.message_list_left_width);
    EXPECT_EQ(200, store_.message_list_folders_height);
    EXPECT_EQ(200, store_.message_list_top_height);
    EXPECT_EQ(200, w->MessageTopPanel->Height());
    // "Show Folder List": the tree fills the left panel.
    w->ShowFolderListMenu->Click();
    EXPECT_TRUE(store_.message_list_show_folders);
    EXPECT_TRUE(Shows(w->LeftPanel) && Shows(w->FoldersPanel) && Shows(w->VerticalSplitter));
    EXPECT_FALSE(Shows(w->ContactsPanel));
    // With the tree alone the panel fills all the space, so the saved folders height has no
    // effect; it counts only when the contacts are shown below and the panel is aligned to the
    // top.
    EXPECT_EQ(alClient, w->FoldersPanel->Align());
    EXPECT_EQ(200, w->LeftPanel->Width());
    EXPECT_TRUE(w->ShowFolderListMenu->Checked());
    EXPECT_FALSE(w->ShowContactListMenu->Checked());
    // "Show Contact List": the tree on top at 200 pixels, the contacts below.
    w->ShowContactListMenu->Click();
    EXPECT_TRUE(Shows(w->ContactsPanel) && Shows(w->FolderContactSplitter));
    EXPECT_EQ(alTop, w->FoldersPanel->Align());
    EXPECT_EQ(200, w->FoldersPanel->Height());
    EXPECT_TRUE(w->ShowContactListMenu->Checked());
    // The folders' close button hides the tree; the contacts keep the left panel.
    w->FoldersCloseHeaderDoClose(w->FoldersCloseHeader, true);
    EXPECT_FALSE(store_.message_list_show_folders);
    EXPECT_FALSE(Shows(w->FoldersPanel) || Shows(w->FolderContactSplitter));
    EXPECT_TRUE(Shows(w->LeftPanel) && Shows(w->ContactsPanel));
    EXPECT_FALSE(w->ShowFolderListMenu->Checked());
    w->ContactsCloseHeaderDoClose(w->ContactsCloseHeader, true);
    // The left panel disappears only now that neither of its two lists is left.
    EXPECT_FALSE(Shows(w->LeftPanel));
    // A click that arrives while the layout sets its own check marks changes nothing.
    ++w->layoutChanging;
    w->ShowFolderListMenuClick(nullptr);
    --w->layoutChanging;
    EXPECT_FALSE(store_.message_list_show_folders);
}

TEST_F(MessageListLayout, SmallSizesBecome200) {
    Load({"me"});
    // The limits themselves count as too small: a folders height or left width of 50 becomes 200
    // while 51 stays, and a top height of 100 becomes 200 while 101 stays. Zero and negative sizes
    // go the same way.
    const struct {
        int folders, left, top;
        int want_folders, want_left, want_top;
    } cases[] = {
        {40, 50, 101, 200, 200, 101},
        {51, 300, 100, 51, 300, 200},
        {0, -5, 250, 200, 200, 250},
    };
    for (const auto& c : cases) {
        store_.message_list_folders_height = c.folders;
        store_.message_list_left_width = c.left;
        store_.message_list_top_height = c.top;
        // Both lists must be shown, or the folders panel would fill the left side and its height
        // would not be the one from the preferences.
        store_.message_list_show_folders = store_.message_list_show_contacts = true;
        // The layout is read when the window is made, so each case needs a new window; the
        // deletion at the end of the loop makes this call build one.
        QuillmateFindMessageListWindow();
        EXPECT_EQ(c.want_folders, MessageList->FoldersPanel->Height()) << c.folders;
        EXPECT_EQ(c.want_left, MessageList->LeftPanel->Width()) << c.left;
        EXPECT_EQ(c.want_top, MessageList->MessageTopPanel->Height()) << c.top;
        delete MessageList;
    }
}

TEST_F(MessageListLayout, SplitterMovesSaveTheSizesOnceTenSecondsAfterTheLast) {
    Load({"me"});
    store_.message_list_show_folders = true;
    Open();
    for (int tick = 0; tick < 20; ++tick) // the mark-as-read of the opening goes first
        CallMePoint1();
    // Other calls may be waiting in the scheduler, so the test compares with this number rather
    // than with zero.
    const int before = CallMeCount();
    for (int i = 0; i < 3; ++i) {
        MessageList->LeftPanel->SetWidth(300 + i);
        MessageList->SplitterMoved(MessageList->VerticalSplitter);
        // A tick is a tenth of a second here, so the moves come two seconds apart, each well
        // within the ten seconds the one before had started.
        for (int tick = 0; tick < 20; ++tick)
            CallMePoint1();
    }
    EXPECT_EQ(before + 1, CallMeCount()) << "one pending save";
    EXPECT_EQ(200, store_.message_list_left_width);
    // 20 ticks have passed since the last move, so these make 99 and the save is due at the 100th.
    // Had the first move's delay been kept, its save would have come 60 ticks after the last move
    // and changed the width too early.
    for (int tick = 0; tick < 79; ++tick)
        CallMePoint1();
    EXPECT_EQ(200, store_.message_list_left_width) << "not before ten seconds of quiet";
    CallMePoint1();
    // The width is taken when the save runs, so it is that of the last move, 300 + 2, and the two
    // before are never stored.
    EXPECT_EQ(302, store_.message_list_left_width);
    EXPECT_EQ(before, CallMeCount());
}

class FolderCounts : public MessageListFill {
  protected:
    // The two column texts of a node as "unread|total". A count of zero, or one the node does not
    // have, gives an empty text, so "|1" means no unread and one in total.
    static std::string Columns(intptr_t data) {
        TTreeNodes* nodes = MessageList->FolderList->Items();
        for (int i = 0; i < nodes->Count(); ++i)
            if (reinterpret_cast<intptr_t>(nodes->Item(i)->Data()) == data) {
                ExtraColumnData columns[ITreeView::kMaxExtraColumns];
                int count = 0;
                MessageList->FolderListGetExtraColumns(nodes->Item(i), ITreeView::kMaxExtraColumns,
                                                       ITreeView::kMaxColumnText, count, columns);
                EXPECT_EQ(2, count);
                EXPECT_TRUE(columns[0].column_bold);
                EXPECT_FALSE(columns[1].column_bold);
                return std::string(columns[0].column_text) + "|" + columns[1].column_text;
            }
        return "no node";
    }
    // Works out the expected width of a column by itself: the text measured in the tree's font,
    // bold for the unread column, plus 10 pixels. The small bitmap only supplies a canvas to
    // measure on.
    static int Width(const char* text, bool bold) {
        TBitmap measure;
        measure.SetSize(8, 8);
        measure.Canvas()->Font()->Assign(MessageList->FolderList->Font());
        if (bold) {
            TFontStyles style = measure.Canvas()->Font()->Style();
            style << fsBold;
            measure.Canvas()->Font()->SetStyle(style);
        }
        return measure.Canvas()->TextWidth(text) + 10;
    }
};

TEST_F(FolderCounts, EachNodeShowsItsUnreadAndTotalCounts) {
    Load({"ann", "annex"});
    Add("ann/Inbox", "x@x.org", "1");
    Add("ann/Inbox", "x@x.org", "2", ".", true);
    Add("ann/Sent", "ann@x.org", "3", ".", true);
    Add("ann/Trash", "x@x.org", "4");
    const int reminded = Add("annex/Inbox", "y@x.org", "5");
    MessageIndexGet(reminded)->reminder = kNow + 60;
    // The reminder was written straight into the record, so the store is told of it by this
    // separate call.
    MessageReminderChanged(*MessageIndexGet(reminded));
    Open();
    // "All Messages" counts messages 1, 2, 3 and 5, of which 1 and 5 are unread, so "2|4"; the one
    // in Trash is left out. "Unread" fills only the first column and "Reminders" only the second.
    const struct {
        intptr_t node;
        const char* columns;
    } cases[] = {
        {-1, "2|4"},
        {-3, "2|"},
        {-2, "|1"},
        // An account's top folder counts its own folders only, not those of "annex".
        {FolderNumber("ann"), "1|3"},
        {FolderNumber("annex"), "1|1"},
        {FolderNumber("ann/Trash"), "1|1"},
        {FolderNumber("ann/Sent"), "|1"},
        {FolderNumber("ann/Drafts"), "|"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.columns, Columns(c.node)) << c.node;
}

TEST_F(FolderCounts, AreWorkedOutOncePerChangeOfTheStoreInColumnsOfTheWidestCount) {
    Load({"ann"});
    Add("ann/Inbox", "x@x.org", "1");
    Open();
    int unread = 0, total = 0;
    MessageList->GetFolderListColumnWidths(unread, total);
    // The largest count is 1, yet the columns have room for three digits, so they do not change
    // width while the counts stay below 1,000.
    EXPECT_EQ(Width("999", true), unread);
    EXPECT_EQ(Width("999", false), total);
    // The store changes without telling: the sums stand until it does.
    MessageFolderFind("ann/Inbox")->count = 12345;
    EXPECT_EQ("1|1", Columns(-1));
    MessageList->RepaintFolderList();
    EXPECT_EQ("1|12,345", Columns(-1));
    MessageList->GetFolderListColumnWidths(unread, total);
    // The total of 12,345 has five digits, and the unread column takes the same width although its
    // own count is only 1.
    EXPECT_EQ(Width("99,999", true), unread);
    EXPECT_EQ(Width("99,999", false), total);
    // Puts back the real number of messages in the folder, so that the store is consistent again
    // when it is taken down.
    MessageFolderFind("ann/Inbox")->count = 1;
}

TEST_F(MessageListLayout, TheTranslationRunMakesTheListWindowOnce) {
    MessagingCreateAllForms();
    TMessageList* made = MessageList;
    ASSERT_NE(nullptr, made);
    EXPECT_FALSE(made->Visible());
    MessagingCreateAllForms();
    EXPECT_EQ(made, MessageList);
}

} // namespace

namespace {

class MessageDrag : public MessageListFill {
  protected:
    // Null when no node holds the data. Middle uses the result unchecked, so it may be asked only
    // for nodes that are in the tree.
    static TTreeNode* Node(intptr_t data) {
        TTreeNodes* nodes = MessageList->FolderList->Items();
        for (int i = 0; i < nodes->Count(); ++i)
            if (reinterpret_cast<intptr_t>(nodes->Item(i)->Data()) == data) return nodes->Item(i);
        return nullptr;
    }
    // The middle of a node's line, in the tree's client coordinates.
    static TPoint Middle(intptr_t data) {
        // The rectangle is that of the node's text alone, so its middle lies on the text and not
        // on the empty part of the line.
        const TRect r = Node(data)->DisplayRect(true);
        return TPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    }
};

TEST_F(MessageDrag, RowsDroppedOnAFolderMoveThereAndOnlyRealFoldersTakeThem) {
    Load({"me"});
    // Load makes no Outbox, so it is added here, before the window is opened and its tree is
    // built.
    MessageFolderAdd(0, "me/Outbox", kFolderOutbox);
    for (const char* subject : {"a", "b", "c"})
        Add("me/Inbox", "x@x.org", subject);
    // Has to be set before the window is made, which reads it for its layout; with the tree hidden
    // there would be nothing under the mouse to drop on.
    store_.message_list_show_folders = true;
    std::vector<std::string> told;
    // Answers any message box with OK and notes its text, so an unexpected question cannot hold up
    // the test and is reported at the end.
    qm::SetDialogScript([&](const qm::DialogRequest& r) {
        told.push_back(r.text.c_str());
        qm::DialogAnswer a;
        a.button = IDOK;
        return a;
    });
    Open();
    // Unlike the other tests this one needs real positions on screen, so the window gets a size,
    // is shown and handles its pending messages before any point is worked out.
    MessageList->SetBounds(0, 0, 900, 600);
    MessageList->Show();
    Application->ProcessMessages();
    // What the tree takes.
    const struct {
        intptr_t node;
        bool takes;
    } cases[] = {{-1, false},
                 {-2, false},
                 {-3, false},
                 {FolderNumber("me"), false},
                 {FolderNumber("me/Outbox"), false},
                 {FolderNumber("me/Inbox"), true},
                 {FolderNumber("me/Sent"), true},
                 {FolderNumber("me/Drafts"), true},
                 {FolderNumber("me/Trash"), true}};
    for (const auto& c : cases) {
        const TPoint p = Middle(c.node);
        // Preset to the opposite of the expected answer, so a handler that leaves the value alone
        // fails in every case.
        bool accept = !c.takes;
        MessageList->FolderListDragOver(MessageList->FolderList, MessageList->List, p.x, p.y,
                                        dsDragMove, accept);
        EXPECT_EQ(c.takes, accept) << c.node;
    }
    bool accept = true;
    MessageList->ListDragOver(MessageList->List, MessageList->List, 5, 5, dsDragMove, accept);
    EXPECT_FALSE(accept) << "the list takes no drop";
    // Three rows selected, pressed, moved less than 3 pixels (no drag yet), then onto Trash.
    TListItems* items = MessageList->List->Items();
    for (int r = 0; r < 3; ++r)
        items->Item(r)->SetSelected(true);
    const TPoint press = MessageList->List->ClientToScreen(TPoint(20, 20));
    Mouse->SetCursorPos(press);
    MessageList->ListMouseDown(MessageList->List, mbLeft, TShiftState(), 20, 20);
    // The drag counts as begun from the press on, though it does nothing until the mouse has moved
    // far enough: the 2 pixels below are not yet handled as a drag, the jump to Trash is.
    ASSERT_TRUE(Dragging());
    EXPECT_FALSE(qm::DragMouseEvent(MessageList->List, WM_MOUSEMOVE, TPoint(press.x + 2, press.y)));
    const TPoint trash =
        MessageList->FolderList->ClientToScreen(Middle(FolderNumber("me/Trash")));
    // Makes sure the drop point is really over the tree; if another control covered it, the move
    // would fail for a reason that has nothing to do with dragging.
    EXPECT_EQ(MessageList->FolderList, qm::ControlAtScreen(trash));
    EXPECT_TRUE(qm::DragMouseEvent(MessageList->List, WM_MOUSEMOVE, trash));
    EXPECT_TRUE(qm::DragMouseEvent(MessageList->List, WM_LBUTTONUP, trash));
    EXPECT_FALSE(Dragging());
    EXPECT_EQ(3, MessageFolderFind("me/Trash")->count);
    EXPECT_EQ(0, MessageFolderFind("me/Inbox")->count);
    Fill();
    EXPECT_EQ("", Rows()) << "All Messages shows no Trash";
    // A drop on a node that refuses moves nothing; a release before the threshold is no drag.
    SelectNode(FolderNumber("me/Trash"));
    items->Item(0)->SetSelected(true);
    Mouse->SetCursorPos(press);
    MessageList->ListMouseDown(MessageList->List, mbLeft, TShiftState(), 20, 20);
    const TPoint all = MessageList->FolderList->ClientToScreen(Middle(-1));
    EXPECT_TRUE(qm::DragMouseEvent(MessageList->List, WM_MOUSEMOVE, all));
    EXPECT_TRUE(qm::DragMouseEvent(MessageList->List, WM_LBUTTONUP, all));
    // Still three: the release over "All Messages" ended the drag without moving the message.
    EXPECT_EQ(3, MessageFolderFind("me/Trash")->count);
    MessageList->ListMouseDown(MessageList->List, mbLeft, TShiftState(), 20, 20);
    EXPECT_FALSE(qm::DragMouseEvent(MessageList->List, WM_LBUTTONUP, press));
    EXPECT_FALSE(Dragging());
    // The right button starts no drag (it opens the reminder menu, closed here unchosen).
    {
        // Must be in place before the click, because the menu opens during the call and has to be
        // closed from there.
        menus_testing::MenuCloser closer;
        MessageList->ListMouseDown(MessageList->List, mbRight, TShiftState(), 20, 20);
    }
    EXPECT_FALSE(Dragging());
    // The script refers to the local list of texts, so it is removed before that list goes out of
    // scope.
    qm::SetDialogScript(nullptr);
    // The message after << is worked out only when the check fails, which is when the list has a
    // first element to show.
    EXPECT_TRUE(told.empty()) << told.front();
}

} // namespace
