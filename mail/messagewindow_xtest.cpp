// The message window and the reminders of stored messages on a real X server, the mail client
// switched on, as a person uses them: a real click on a row and Enter open the message in a
// window of its own, whose previous and next buttons (real clicks) step through the messages,
// the subject read from the screen each time; a reminder chosen for 3 seconds from the Remind
// menu (a real click on the item, read from the screen) puts the sender's line in the ticker
// and makes the tray icon blink with the message picture in a real tray host ("trayer"), and
// a real click on the icon opens the message; a reminder chosen for later is still there
// after the store is loaded again; a message trashed before its reminder is due raises
// nothing while another's reminder comes. The ticker's line is compared with what its label
// draws for the expected line and for another one.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "appearance/fixform.h"
#include "appearance/fonts.h"
#include "appearance/popupmenu.h"
#include "controls/drawntext_testing.h"
#include "controls/ibutton.h"
#include "controls/iedit.h"
#include "controls/ilistbox.h"
#include "controls/ilistview.h"
#include "foundation/paths.h"
#include "mail/cache.h"
#include "mail/flags.h"
#include "mail/folderfile.h"
#include "mail/folders.h"
#include "mail/headers.h"
#include "mail/messagelist.h"
#include "mail/messagewindow.h"
#include "mail/module.h"
#include "mail/notices.h"
#include "mail/unseen.h"
#include "net/tcptest_testing.h"
#include "notify/messagefrom.h"
#include "notify/notifyqueue.h"
#include "notify/notifystart.h"
#include "notify/traymenu.h"
#include "notify/traystate.h"
#include "notify/trayhost_testing.h"
#include "platform/rtl/clock.h"
#include "platform/vcl/application.h"
#include "platform/vcl/application_testing.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/menus_testing.h"
#include "platform/vcl/screengrab.h"
#include "platform/vcl/timers.h"
#include "platform/win/input.h"
#include "platform/win/wndmgr.h"
#include "prefs/store/preferences.h"
#include "runtime/iconcache.h"
#include "runtime/scheduler.h"
#include "shell/messaging.h"
#include "shell/windowregistry.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using notify_test::FindBadge;
using notify_test::kBadgeConnected;
using notify_test::kBadgeMessage;

constexpr char kAccount[] = "me@example.com";

// Calls tick every 10 ms of the loop (also inside the loop of an open menu).
class Ticks : public TObject {
  public:
    explicit Ticks(std::function<void()> tick, int interval = 10) : tick_(std::move(tick)) {
        timer_.SetInterval(interval);
        timer_.OnTimer = TNotifyEvent(this, &Ticks::On);
        timer_.SetEnabled(true);
    }

  private:
    void On(TObject*) { tick_(); }
    std::function<void()> tick_;
    TTimer timer_{nullptr};
};

// A person's click: the button held a moment before it is released.
void ClickAt(TPoint at, bool left = true) {
    SetCursorPos(at.x, at.y);
    PumpFor(100ms);
    mouse_event(left ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_RIGHTDOWN, 0, 0, 0, 0);
    PumpFor(120ms);
    mouse_event(left ? MOUSEEVENTF_LEFTUP : MOUSEEVENTF_RIGHTUP, 0, 0, 0, 0);
}

TPoint Middle(TControl* control) {
    return control->ClientToScreen(TPoint(control->Width() / 2, control->Height() / 2));
}

std::unique_ptr<TBitmap> GrabOf(TWinControl* control) {
    const TPoint origin = control->ClientToScreen(TPoint(0, 0));
    return GrabScreenRect(TRect(origin.x, origin.y, origin.x + control->ClientWidth(),
                                origin.y + control->ClientHeight()));
}

TMessageWindow* OnlyMessageWindow() {
    const AList<TMessageWindow*> windows = MessageWindows();
    return windows.Count() == 1 ? windows.Item(0) : nullptr;
}

// Whether the window's "Subject:" row shows the subject on the screen (its value drawn in the
// list box's font after the blank that follows the colon).
bool ShowsSubject(TMessageWindow* window, const std::string& subject) {
    IListBox* headers = window->Headers;
    int row = -1;
    for (int i = 0; i < headers->Items()->Count(); ++i)
        if (std::string(headers->Items()->Get(i).c_str()).rfind("Subject:", 0) == 0) row = i;
    if (row < 0) return false;
    std::unique_ptr<TBitmap> grab = GrabOf(headers);
    return grab && ShowsText(grab.get(), headers->ItemRect(row), (" " + subject).c_str(),
                             headers->Font());
}

// Clicks the control, waits for the pop-up it opens, reads the item of that caption from the
// screen and clicks it; false when no such item was seen.
bool ChooseFromMenu(TControl* opener, const char* caption) {
    TFont menu_font;
    if (!GetAppliedFontName().IsEmpty()) menu_font.SetName(GetAppliedFontName());
    menu_font.SetHeight(GetFontSize());
    PopupItemHeight = FontItemHeight(&menu_font) + 2;
    bool seen = false, done = false;
    int ticks = 0;
    Ticks poll([&] {
        if (done) return;
        if (++ticks > 2000) { // never shown in twenty seconds
            EndMenu();
            done = true;
            return;
        }
        TPopupMenu* menu = GetPopupMenu();
        RECT r{};
        if (!menu || !GetMenuItemRect(nullptr, menu->Handle(), 0, &r) ||
            !IsMenuPaintedOnScreen(menu->Handle()))
            return;
        for (int i = 0; i < menu->Items()->Count(); ++i) {
            if (menu->Items()->Items(i)->Caption() != caption) continue;
            RECT ir{};
            if (!GetMenuItemRect(nullptr, menu->Handle(), UINT(i), &ir)) return;
            std::unique_ptr<TBitmap> grab =
                GrabScreenRect(TRect(ir.left, ir.top, ir.right, ir.bottom));
            if (!grab || !ShowsText(grab.get(), TRect(0, 0, grab->Width(), grab->Height()),
                                    caption, &menu_font))
                return; // not painted yet: read again
            seen = done = true;
            SetCursorPos((ir.left + ir.right) / 2, (ir.top + ir.bottom) / 2);
            mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
            mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
            return;
        }
        EndMenu();
        done = true;
    });
    ClickAt(Middle(opener));
    PumpUntil(
        [&] {
            RECT r{};
            TPopupMenu* menu = GetPopupMenu();
            return done && !(menu && GetMenuItemRect(nullptr, menu->Handle(), 0, &r));
        },
        25s);
    PopupMenuItemHeightReCalculate();
    return seen;
}

class MessageWindowOnX : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(MessagingAllowed()) << "this program runs the client switched on";
        if (!first_) {
            first_ = new TIForm(nullptr); // the run's first window, which lends its font
            GuiAppearanceFixForm(first_);
        }
        fs::remove_all(MessageFolderFile("").c_str());
        before_ = Preferences;
        Preferences = &store_;
        store_.message_show_close_button = true;
        store_.message_show_prev_and_next_buttons = true;
        store_.message_show_prev_and_next_buttons_same_user = true;
        store_.message_show_remind_button = true;
        store_.message_show_history_button = true;
        QuillmateSetKeepRunning(true);
        MailInstallModule();
        NotifyClear();
        AList<EmailAccount> accounts;
        EmailAccount account;
        account.name = account.email = kAccount;
        accounts.Add(account);
        store_.accounts = accounts;
        MessagesLoad(accounts);
    }
    void TearDown() override {
        QuillmateCloseAllWindows();
        DeleteSoonDo();
        delete MessageList;
        MessagesFreeAll();
        NotifyClear();
        PumpFor(100ms);
        QuillmateSetKeepRunning(false);
        Preferences = before_;
        fs::remove_all(MessageFolderFile("").c_str());
    }
    static int Add(const std::string& from, const std::string& subject, int hour) {
        const std::string text = "From: " + from + "\r\nTo: " + kAccount + "\r\nSubject: " +
                                 subject + "\r\nDate: Tue, 09 Nov 2004 " + std::to_string(hour) +
                                 ":00:00 +0000\r\n\r\nAbout " + subject + ".\r\n";
        int id = -1;
        EXPECT_TRUE(MessageAdd((std::string(kAccount) + "/Inbox").c_str(), text.c_str(),
                               MessageReadFlags(), false, true, &id));
        return id;
    }
    // The list window shown, and its row of the message clicked as a person does: selected,
    // with the focus in the list.
    static void ShowListWith(int id) {
        MessagingStart(true);
        ASSERT_NE(nullptr, MessageList);
        MessageList->SetBounds(40, 40, 900, 650);
        IListView* list = MessageList->List;
        ASSERT_TRUE(PumpUntil([&] { return list->Items()->Count() > 0; }, 20s));
        PumpFor(300ms);
        int row = -1;
        for (int r = 0; r < list->Items()->Count(); ++r)
            if (reinterpret_cast<intptr_t>(list->Items()->Item(r)->Data()) == id) row = r;
        ASSERT_GE(row, 0);
        TRect cell;
        ASSERT_TRUE(list->SubItemRect(row, 2, cell));
        ClickAt(list->ClientToScreen(TPoint(cell.Left + 10, (cell.Top + cell.Bottom) / 2)));
        ASSERT_TRUE(PumpUntil([&] { return MessageList->GetSelectedMessage() == id; }, 10s));
        PumpFor(200ms);
    }

    static TIForm* first_;
    TPreferences store_{{"/nonexistent-user/", "/nonexistent-program/"}};
    TPreferences* before_ = nullptr;
};
TIForm* MessageWindowOnX::first_ = nullptr;

TEST_F(MessageWindowOnX, EnterOpensTheMessageAndItsButtonsStepThroughTheMessages) {
    const int first = Add("Ann Example <ann@example.org>", "First from Ann", 9);
    Add("Bob Other <bob@example.org>", "A note from Bob", 10);
    const int second = Add("Ann Example <ann@example.org>", "Second from Ann", 11);
    Add("Ann Example <ann@example.org>", "Third from Ann", 12);
    ShowListWith(second);
    ASSERT_EQ(0, std::system("xdotool key Return"));

    ASSERT_TRUE(PumpUntil([] { return OnlyMessageWindow() != nullptr; }, 20s))
        << "Enter opened no message window";
    TMessageWindow* window = OnlyMessageWindow();
    EXPECT_EQ(second, window->MessageId());
    window->SetBounds(100, 120, 760, 480);
    auto shows = [&](const char* subject) {
        return PumpUntil([&] { return ShowsSubject(window, subject); }, 10s);
    };
    EXPECT_TRUE(shows("Second from Ann")) << "the subject is not seen whole";
    EXPECT_FALSE(ShowsSubject(window, "Second from Bob")) << "the reading tells texts apart";
    // Newer of the same sender, then older twice; then newer of anyone: Bob's note.
    const struct {
        IButton* button;
        const char* subject;
    } steps[] = {
        {window->NextButtonSameUser, "Third from Ann"},
        {window->PreviousButtonSameUser, "Second from Ann"},
        {window->PreviousButtonSameUser, "First from Ann"},
        {window->NextButton, "A note from Bob"},
        {window->PreviousButton, "First from Ann"},
    };
    for (const auto& s : steps) {
        ClickAt(Middle(s.button));
        EXPECT_TRUE(shows(s.subject)) << s.subject << " is not seen after the click";
    }
    EXPECT_EQ(first, window->MessageId());
    EXPECT_FALSE(window->PreviousButton->Enabled()) << "the oldest message";
}

class MessageRemindersOnX : public MessageWindowOnX {
  protected:
    void SetUp() override {
        MessageWindowOnX::SetUp();
        for (int i = 0; i < kTrayPictureCount; ++i)
            ASSERT_TRUE(fs::exists(PathFile(kTrayIconFiles[i]).c_str()))
                << kTrayIconFiles[i] << " is built beside the test program (pictures/)";
        if (!MessageFrom) MessageFromCreate();
        IconCacheFree();
        NotifyQueueReset();
        NotifyQueueStart();
        TrayInputs().sync_state = [] { return 1; };
        NotifyTrayInit(&MainTrayClick);
        QuillmateTrayStart();
        host_ = std::make_unique<notify_test::TrayHost>();
        ASSERT_TRUE(host_->Started()) << "trayer is installed by scripts/setup.sh";
        ASSERT_TRUE(PumpUntil([] { return FindBadge(kBadgeConnected).Width() > 0; }, 20s))
            << "the connected picture is drawn in the host's strip";
        // The program's timers: the blink every 0.1 s, the store's notifications every second.
        int tick = 0;
        ticks_ = std::make_unique<Ticks>(
            [tick]() mutable {
                NotifyEveryPoint1();
                if (++tick % 10 == 0) {
                    MessagesEvery1();
                    NotifyEvery1();
                }
                TrayStateChanged();
            },
            100);
    }
    void TearDown() override {
        ticks_.reset();
        host_.reset();
        MessageFrom->ClearAll();
        NotifyTrayShutdown();
        PumpUntil([] { return Application->Terminated(); }, 5s);
        Application->ForgetTerminateForTesting();
        NotifyQueueReset();
        TrayInputs() = TrayStateSources{};
        TrayAlerts() = TrayAlertCalls{};
        IconCacheFree();
        MessageWindowOnX::TearDown();
    }
    // What the ticker's label shows on the screen; null while the ticker is hidden.
    static std::unique_ptr<TBitmap> TickerGrab() {
        if (!MessageFrom || !MessageFrom->Visible()) return nullptr;
        TControl* label = MessageFrom->TheLabel;
        const TPoint origin = label->ClientToScreen(TPoint(0, 0));
        return GrabScreenRect(
            TRect(origin.x, origin.y, origin.x + label->Width(), origin.y + label->Height()));
    }
    // The pixels in which two grabs differ (all of them when their sizes differ).
    static int Differ(TBitmap* a, TBitmap* b) {
        if (!a || !b || a->Width() != b->Width() || a->Height() != b->Height()) return 1 << 30;
        int differ = 0;
        for (int y = 0; y < a->Height(); ++y)
            for (int x = 0; x < a->Width(); ++x)
                differ += a->Canvas()->Pixel(x, y) != b->Canvas()->Pixel(x, y);
        return differ;
    }
    // The label once it is painted and stays so: two grabs a tenth of a second apart alike and
    // more than one colour in them (the text drawn over the background; a label not painted
    // yet shows one colour); null when none came within ten seconds.
    static std::unique_ptr<TBitmap> PaintedGrab() {
        std::unique_ptr<TBitmap> before, grab;
        PumpUntil(
            [&] {
                before = std::move(grab);
                PumpFor(100ms);
                grab = TickerGrab();
                if (!grab || !before || Differ(before.get(), grab.get()) != 0) return false;
                for (int y = 0; y < grab->Height(); ++y)
                    for (int x = 0; x < grab->Width(); ++x)
                        if (grab->Canvas()->Pixel(x, y) != grab->Canvas()->Pixel(0, 0)) return true;
                return false;
            },
            10s);
        return grab && before && Differ(before.get(), grab.get()) == 0 ? std::move(grab) : nullptr;
    }
    // Whether the ticker shows the line: its label's pixels on the screen are those it draws
    // for that line (put into the emptied ticker for the comparison), and not those of the
    // other line. (Glyphs stand on fractions of pixels, so the line is compared as the label
    // draws it, not as a drawing of the text apart.) Each drawing is waited for, however long
    // a loaded X server takes to show it.
    static bool TickerShows(const std::string& line, const std::string& other) {
        std::unique_ptr<TBitmap> shown = PaintedGrab();
        if (!shown) return false;
        MessageFrom->ClearAll();
        MessageFrom->AddMessage(0, line.c_str());
        const bool alike = PumpUntil(
            [&] {
                std::unique_ptr<TBitmap> grab = TickerGrab();
                return grab && Differ(shown.get(), grab.get()) == 0;
            },
            10s);
        MessageFrom->ClearAll();
        MessageFrom->AddMessage(0, other.c_str());
        std::unique_ptr<TBitmap> as_other = PaintedGrab();
        MessageFrom->ClearAll();
        return alike && as_other && Differ(shown.get(), as_other.get()) > 0;
    }
    std::unique_ptr<notify_test::TrayHost> host_;
    std::unique_ptr<Ticks> ticks_;
};

TEST_F(MessageRemindersOnX, AReminderChosenForThreeSecondsBlinksTheTrayAndOpensTheMessage) {
    Add("Bob Other <bob@example.org>", "Something else", 9);
    const int id = Add("Carol Moore <carol@example.org>", "Call the plumber", 11);
    ShowListWith(id);
    ASSERT_TRUE(ChooseFromMenu(MessageList->RemindButton, "3 seconds"))
        << "the Remind menu's item is not seen";
    ASSERT_GT(MessageIndexGet(id)->reminder, 0);
    EXPECT_TRUE(TickerShows("Message from Carol Moore", "Message from Carol Mooney"))
        << "the ticker does not name the sender";
    // Without a desktop panel the ticker's corner lies over the tray host's strip: the
    // comparison left it empty, so that the icon can be seen.
    EXPECT_TRUE(PumpUntil([] { return FindBadge(kBadgeMessage).Width() > 0; }, 10s))
        << "the tray icon does not blink with the message picture";
    // A real click on the icon opens the message it reminds of.
    TRect icon;
    ASSERT_TRUE(PumpUntil(
        [&] {
            icon = FindBadge(kBadgeMessage);
            return icon.Width() > 0;
        },
        10s));
    ClickAt(TPoint((icon.Left + icon.Right) / 2, (icon.Top + icon.Bottom) / 2));
    ASSERT_TRUE(PumpUntil([] { return OnlyMessageWindow() != nullptr; }, 20s))
        << "the click opened no message window";
    TMessageWindow* window = OnlyMessageWindow();
    EXPECT_EQ(id, window->MessageId());
    window->SetBounds(100, 120, 760, 480);
    EXPECT_TRUE(PumpUntil([&] { return ShowsSubject(window, "Call the plumber"); }, 10s));
    EXPECT_EQ(0, MessageIndexGet(id)->reminder) << "shown once";
    EXPECT_TRUE(PumpUntil([] { return FindBadge(kBadgeConnected).Width() > 0; }, 10s))
        << "the blinking stops";

    // Set for an hour from the menu of the window's Remind button: still there after a
    // restart of the store, and not due.
    ASSERT_TRUE(ChooseFromMenu(window->RemindButton, "1 hour"));
    window = nullptr; // the choice closes the window
    MessagesFreeAll();
    MessagesLoad(store_.accounts);
    ASSERT_NE(nullptr, MessageIndexGet(id));
    EXPECT_GT(MessageIndexGet(id)->reminder, 0);
    EXPECT_TRUE(MessageReminderList().Contains(id));
}

TEST_F(MessageRemindersOnX, AMessageTrashedBeforeItsReminderRaisesNothing) {
    const int kept = Add("Carol Moore <carol@example.org>", "Kept", 10);
    const int trashed = Add("Bob Other <bob@example.org>", "Trashed", 11);
    for (int id : {kept, trashed}) {
        MessageIndex* record = MessageIndexGet(id);
        record->reminder = static_cast<int32_t>(rtl_time()) + 3;
        MessageReminderChanged(*record);
    }
    ASSERT_TRUE(MessageMoveToTrash(trashed, true));
    // Only the kept message is waiting; the trashed one never joins it.
    ASSERT_TRUE(PumpUntil([] { return NotifyNumEvents() > 0; }, 15s));
    PumpFor(2s);
    ASSERT_EQ(1, NotifyNumEvents());
    EXPECT_EQ(kept, NotifyEvents.Item(0).number);
    EXPECT_TRUE(TickerShows("Message from Carol Moore", "Message from Bob Other"))
        << "the stored message's reminder line";
    // The comparison left the ticker empty: it lay over the tray host's strip.
    EXPECT_TRUE(PumpUntil([] { return FindBadge(kBadgeMessage).Width() > 0; }, 10s))
        << "the tray icon does not blink with the message picture";
}

} // namespace
