// The mail client end to end on a real X server, switched on: the test account polls a real
// dovecot on a loopback port; a message put into the mailbox arrives in the Inbox, its id is
// kept in "inbox.uidl", a new-message notification follows, and the message list window shows
// its row. The row's sender and subject are read from a grab of the screen: each text is
// drawn apart in the list's font and looked for, pixel for pixel, in its cell. "View
// messages" twice loads the folders once and shows one window. With QM_SCREENSHOT_DIR set,
// the grab is kept there as "message-list.png" (docs/screenshots/ holds one). A message with a
// script attached shows its preview, its header rows and body read from the screen as well
// ("message-preview.png"); the script is not run when it is opened; its row dragged with the
// mouse (xdotool) onto the Trash folder moves it there. The attachment menu opens at a real
// right click, its items are read from the screen, and real clicks on them save the parts.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <initializer_list>
#include <string>

#include "appearance/popupmenu.h"
#include "controls/ilistbox.h"
#include "controls/ilistview.h"
#include "controls/zrichedit.h"
#include "controls/drawntext_testing.h"
#include "appearance/colorschemes.h"
#include "mail/cache.h"
#include "mail/preview.h"
#include "platform/vcl/dialogs.h"
#include "shell/userdata.h"
#include "controls/itreeview.h"
#include "mail/accounts.h"
#include "mail/folderfile.h"
#include "mail/folders.h"
#include "mail/headers.h"
#include "mail/messagelist.h"
#include "mail/module.h"
#include "net/tcptest_testing.h"
#include "notify/notifyqueue.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/screengrab.h"
#include "platform/vcl/menus_testing.h"
#include "platform/vcl/timers.h"
#include "platform/win/input.h"
#include "platform/win/wndmgr.h"
#include "appearance/fonts.h"
#include "prefs/store/preferences.h"
#include "shell/messaging.h"
#include "shell/windowregistry.h"
#include "tests/quillpost/dovecot.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char kAccount[] = "me@example.com";
const char kMessage[] = "From: Ann Example <ann@example.org>\r\nTo: me@example.com\r\n"
                        "Subject: Lunch on Friday\r\nDate: Tue, 09 Nov 2004 11:00:00 +0000\r\n"
                        "\r\nShall we?\r\n";

// Ink: the pixels darker than the limit (the glyphs of dark text on a light ground).
int Brightness(TColor c) {
    return (c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF);
}
int ink_limit = 3 * 110;
bool Dark(TColor c) {
    return Brightness(c) < ink_limit;
}

// How well the text, drawn apart in the font, matches the grab at its best place inside the
// rectangle: the share of the pixels of the text's box (its glyphs and the ground between
// them) that the grab shows alike, dark or light.
double TextMatch(TBitmap* grab, const TRect& area, TFont* font, const AnsiString& text,
                 TColor colour = clBlack) {
    // For coloured text the limit lies half way between its colour and the white ground.
    ink_limit = colour == clBlack ? 3 * 110 : (Brightness(colour) + 3 * 255) / 2;
    TBitmap measure;
    measure.SetSize(600, 60);
    measure.Canvas()->Font()->Assign(font);
    const int w = measure.Canvas()->TextWidth(text) + 2;
    const int h = measure.Canvas()->TextHeight(text) + 2;
    TBitmap sample;
    sample.SetSize(w, h);
    TCanvas* c = sample.Canvas();
    c->Brush()->SetColor(clWhite);
    c->FillRect(TRect(0, 0, w, h));
    c->Font()->Assign(font);
    c->Font()->SetColor(colour);
    c->TextOut(1, 1, text);
    // The box of the glyphs.
    int left = w, top = h, right = -1, bottom = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (Dark(c->Pixel(x, y))) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < 0) return 0;
    const int bw = right - left + 1, bh = bottom - top + 1;
    std::vector<std::vector<bool>> ink(bh, std::vector<bool>(bw));
    for (int y = 0; y < bh; ++y)
        for (int x = 0; x < bw; ++x)
            ink[y][x] = Dark(c->Pixel(left + x, top + y));
    double best = 0;
    for (int y = std::max(0, area.Top); y + bh <= std::min(grab->Height(), area.Bottom); ++y)
        for (int x = std::max(0, area.Left); x + bw <= std::min(grab->Width(), area.Right); ++x) {
            int same = 0;
            for (int sy = 0; sy < bh; ++sy)
                for (int sx = 0; sx < bw; ++sx)
                    same += Dark(grab->Canvas()->Pixel(x + sx, y + sy)) == ink[sy][sx];
            best = std::max(best, double(same) / (bw * bh));
        }
    return best;
}

class MailClient : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(MessagingAllowed()) << "this program runs the client switched on";
        ASSERT_TRUE(quillpost::Dovecot::Installed()) << "scripts/setup.sh installs dovecot-pop3d";
        quillpost::DovecotConfig config;
        config.tls = false;
        config.users.push_back({"carol", "s3cret", {}});
        dovecot_ = std::make_unique<quillpost::Dovecot>(config);
        std::string error;
        ASSERT_TRUE(dovecot_->Start(&error)) << error;
        setenv("QUILLMATE_TEST_MAIL_ADDRESS", kAccount, 1);
        setenv("QUILLMATE_TEST_MAIL_USER", "carol", 1);
        setenv("QUILLMATE_TEST_MAIL_PASSWORD", "s3cret", 1);
        setenv("QUILLMATE_TEST_MAIL_PORT", std::to_string(dovecot_->port()).c_str(), 1);
        fs::remove_all(MessageFolderFile("").c_str());
        before_ = Preferences;
        Preferences = &store_;
        EmailAccount account;
        account.name = kAccount;
        account.email = kAccount;
        store_.accounts.SetCount(0);
        store_.accounts.Add(account);
        MailInstallModule();
        NotifyClear();
    }
    void TearDown() override {
        QuillmateCloseAllWindows();
        delete MessageList;
        MessagesFreeAll();
        dovecot_.reset();
        Preferences = before_;
        fs::remove_all(MessageFolderFile("").c_str());
    }
    // Delivers a message into the mailbox as a mail server does: written aside, then moved in.
    void Deliver(const std::string& text, const std::string& name) {
        const fs::path maildir = dovecot_->maildir("carol");
        std::ofstream(maildir / "tmp" / name, std::ios::binary) << text;
        fs::permissions(maildir / "tmp" / name, fs::perms::owner_read | fs::perms::owner_write |
                                                    fs::perms::group_read | fs::perms::others_read);
        fs::rename(maildir / "tmp" / name, maildir / "new" / name);
    }
    static MESSAGE_FOLDER* Inbox() {
        return MessageFolderFind((std::string(kAccount) + "/Inbox").c_str());
    }
    // Runs the loop with the once-a-second polling until done() (the account checks every
    // two seconds of the real clock).
    static bool PollUntil(const std::function<bool()>& done) {
        return PumpUntil(
            [&] {
                AccountEvery1();
                return done();
            },
            60s);
    }

    TPreferences store_{{"/nonexistent-user/", "/nonexistent-program/"}};
    TPreferences* before_ = nullptr;
    std::unique_ptr<quillpost::Dovecot> dovecot_;
};

TEST_F(MailClient, ANewMessageArrivesIsAnnouncedAndShowsItsRowInTheMessageList) {
    MessagingStart(true);
    ASSERT_TRUE(MessagesLoaded());
    ASSERT_NE(nullptr, MessageList);
    ASSERT_TRUE(MessageList->Visible());
    ASSERT_NE(nullptr, Inbox());
    EXPECT_EQ(0, Inbox()->count);
    // The first check (of the empty mailbox) ends; then a message comes in.
    ASSERT_TRUE(PollUntil([] {
        AccountPollStatus status;
        return AccountPollStatusGet(kAccount, status) && !status.checking;
    }));
    Deliver(kMessage, "1700000000.M1P1.test");
    ASSERT_TRUE(PollUntil([] { return Inbox()->count == 1; })) << "the message never arrived";
    // Its id is in the account's store of fetched ids.
    std::ifstream uidl((std::string(MessageFolderFile(kAccount).c_str()) + "/inbox.uidl").c_str());
    std::string line;
    ASSERT_TRUE(std::getline(uidl, line));
    EXPECT_FALSE(line.empty());
    // The new-message notification.
    bool announced = false;
    for (int i = 0; i < NotifyEvents.Count(); ++i)
        announced = announced || NotifyEvents.Item(i).type == 2;
    EXPECT_TRUE(announced);
    // The list window shows the row.
    IListView* list = MessageList->List;
    ASSERT_TRUE(PumpUntil([&] { return list->Items()->Count() == 1; }, 20s));
    MessageList->SetBounds(40, 40, 900, 600);
    PumpFor(300ms);
    TRect from_cell, subject_cell;
    ASSERT_TRUE(list->SubItemRect(0, 1, from_cell));
    ASSERT_TRUE(list->SubItemRect(0, 2, subject_cell));
    const TPoint origin = list->ClientToScreen(TPoint(0, 0));
    const TRect shown(origin.x, origin.y, origin.x + list->ClientWidth(),
                      origin.y + list->ClientHeight());
    std::unique_ptr<TBitmap> grab = GrabScreenRect(shown);
    ASSERT_TRUE(grab);
    if (const char* dir = std::getenv("QM_SCREENSHOT_DIR")) {
        std::unique_ptr<TBitmap> window = GrabScreenRect(TRect(
            MessageList->Left(), MessageList->Top(), MessageList->Left() + MessageList->Width(),
            MessageList->Top() + MessageList->Height()));
        if (window) window->SaveToFile((std::string(dir) + "/message-list.png").c_str());
    }
    // The message is unread: its row is drawn in bold.
    TFont bold;
    bold.Assign(list->Font());
    bold.SetStyle(bold.Style() << fsBold);
    const double sender = TextMatch(grab.get(), from_cell, &bold, "Ann Example");
    const double subject = TextMatch(grab.get(), subject_cell, &bold, "Lunch on Friday");
    const double other = TextMatch(grab.get(), subject_cell, &bold, "Lunch on Monday");
    EXPECT_EQ(1.0, sender) << "the sender is not seen whole in its cell";
    EXPECT_EQ(1.0, subject) << "the subject is not seen whole in its cell";
    EXPECT_LT(other, 0.97) << "the reading of the grab tells texts apart";
}

// A message with a script attached: its preview shows the sender, the subject and the body,
// read from the screen; opening the script asks and runs nothing.
TEST_F(MailClient, AMessageWithAnAttachmentShowsItsPreviewAndItsScriptIsNotRun) {
    MessagingStart(true);
    ASSERT_NE(nullptr, MessageList);
    ASSERT_TRUE(PollUntil([] {
        AccountPollStatus status;
        return AccountPollStatusGet(kAccount, status) && !status.checking;
    }));
    const std::string text =
        "From: Ann Example <ann@example.org>\r\nTo: me@example.com\r\n"
        "Subject: Lunch on Friday\r\nDate: Tue, 09 Nov 2004 11:00:00 +0000\r\n"
        "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"XY\"\r\n\r\n"
        "--XY\r\nContent-Type: text/plain\r\n\r\nShall we meet at noon?\r\n"
        "--XY\r\nContent-Type: application/x-sh; name=\"setup.sh\"\r\n"
        "Content-Disposition: attachment; filename=\"setup.sh\"\r\n\r\n"
        "touch /tmp/quillmate-ran-it\r\n--XY--\r\n";
    Deliver(text, "1700000001.M2P1.test");
    ASSERT_TRUE(PollUntil([] { return Inbox()->count == 1; })) << "the message never arrived";
    IListView* list = MessageList->List;
    ASSERT_TRUE(PumpUntil([&] { return list->Items()->Count() == 1; }, 20s));
    MessageList->SetBounds(40, 40, 900, 700);
    list->Items()->Item(0)->SetSelected(true);
    IListBox* headers = MessageList->Headers;
    ASSERT_TRUE(PumpUntil([&] { return headers->Items()->Count() >= 4; }, 20s));
    PumpFor(300ms);
    auto grab_of = [](TWinControl* control) {
        const TPoint origin = control->ClientToScreen(TPoint(0, 0));
        return GrabScreenRect(TRect(origin.x, origin.y, origin.x + control->ClientWidth(),
                                    origin.y + control->ClientHeight()));
    };
    std::unique_ptr<TBitmap> body = grab_of(MessageList->Body);
    ASSERT_TRUE(body);
    if (const char* dir = std::getenv("QM_SCREENSHOT_DIR")) {
        std::unique_ptr<TBitmap> window = GrabScreenRect(TRect(
            MessageList->Left(), MessageList->Top(), MessageList->Left() + MessageList->Width(),
            MessageList->Top() + MessageList->Height()));
        if (window) window->SaveToFile((std::string(dir) + "/message-preview.png").c_str());
    }
    // The header rows hold the sender, the subject and the part, each read from the screen
    // in its row: the name in bold, then the value in the list's font, drawn with the blank
    // that follows the colon (a blank's width is not a whole pixel, so the value's glyphs
    // stand where they stand only after it).
    ASSERT_EQ(5, headers->Items()->Count()); // From, To, Date, Subject, Attachment
    std::unique_ptr<TBitmap> rows;
    TFont bold;
    bold.Assign(headers->Font());
    bold.SetStyle(bold.Style() << fsBold);
    auto row_shows = [&](int row, const char* name, const char* value) {
        const TRect rect = headers->ItemRect(row);
        return ShowsText(rows.get(), rect, name, &bold) &&
               ShowsText(rows.get(), rect, value, headers->Font());
    };
    // A busy machine shows the list before it paints its rows: grabbed again until they are.
    EXPECT_TRUE(PumpUntil(
        [&] {
            rows = grab_of(headers);
            return rows && row_shows(0, "From:", " Ann Example <ann@example.org>");
        },
        10s))
        << "the sender is not seen whole in its row";
    ASSERT_TRUE(rows);
    EXPECT_TRUE(row_shows(3, "Subject:", " Lunch on Friday"))
        << "the subject is not seen whole in its row";
    EXPECT_TRUE(row_shows(4, "Attachment:", " setup.sh")) << "the part is not seen in its row";
    EXPECT_FALSE(row_shows(3, "Subject:", " Lunch on Monday")) << "the reading tells texts apart";
    EXPECT_FALSE(row_shows(0, "Subject:", " Ann Example <ann@example.org>"));
    const TRect first_line(0, 0, body->Width(), 30);
    EXPECT_EQ(1.0, TextMatch(body.get(), first_line, MessageList->Body->Font(), "Shall we meet",
                             ColorToRGB(MessageList->Body->Font()->Color())));
    EXPECT_LT(TextMatch(body.get(), first_line, MessageList->Body->Font(), "Shall we eat",
                        ColorToRGB(MessageList->Body->Font()->Color())),
              0.97);
    // Opening the script: the user is asked, says no, and nothing is written or run.
    std::vector<std::string> asked;
    qm::SetDialogScript([&](const qm::DialogRequest& r) {
        asked.push_back(r.text.c_str());
        return qm::DialogAnswer();
    });
    fs::remove("/tmp/quillmate-ran-it");
    OpenMessagePart(MessageGet(MessageList->GetSelectedMessage(), false), 0, kPartOpen);
    qm::SetDialogScript(nullptr);
    ASSERT_EQ(1u, asked.size());
    EXPECT_NE(std::string::npos, asked[0].find("setup.sh"));
    EXPECT_NE(std::string::npos, asked[0].find("application/x-sh"));
    PumpFor(500ms);
    EXPECT_FALSE(fs::exists(FileTemp("setup.sh").c_str()));
    EXPECT_FALSE(fs::exists("/tmp/quillmate-ran-it"));
    // Dragging the row onto the Trash folder with the mouse moves the message there.
    store_.message_list_show_folders = true;
    MessageList->InitLayout();
    PumpFor(300ms);
    TTreeNodes* nodes = MessageList->FolderList->Items();
    TTreeNode* trash = nullptr;
    for (int i = 0; i < nodes->Count(); ++i)
        if (reinterpret_cast<intptr_t>(nodes->Item(i)->Data()) ==
            MessageFolderFind((std::string(kAccount) + "/Trash").c_str())->number)
            trash = nodes->Item(i);
    ASSERT_NE(nullptr, trash);
    const TRect node = trash->DisplayRect(true);
    const TPoint to = MessageList->FolderList->ClientToScreen(
        TPoint((node.Left + node.Right) / 2, (node.Top + node.Bottom) / 2));
    TRect cell;
    ASSERT_TRUE(list->SubItemRect(0, 2, cell));
    const TPoint from = list->ClientToScreen(TPoint(cell.Left + 10, (cell.Top + cell.Bottom) / 2));
    auto xdotool = [](const std::string& args) {
        return std::system(("xdotool " + args).c_str()) == 0;
    };
    auto at = [](TPoint p) { return std::to_string(p.x) + " " + std::to_string(p.y); };
    ASSERT_TRUE(xdotool("mousemove " + at(from)));
    PumpFor(100ms);
    ASSERT_TRUE(xdotool("mousedown 1"));
    PumpFor(100ms);
    for (int step = 1; step <= 10; ++step) {
        const TPoint p(from.x + (to.x - from.x) * step / 10, from.y + (to.y - from.y) * step / 10);
        ASSERT_TRUE(xdotool("mousemove " + at(p)));
        PumpFor(50ms);
    }
    ASSERT_TRUE(xdotool("mouseup 1"));
    ASSERT_TRUE(PumpUntil(
        [] { return MessageFolderFind((std::string(kAccount) + "/Trash").c_str())->count == 1; },
        10s))
        << "the dropped message is not in the Trash";
    EXPECT_EQ(0, Inbox()->count);
    ASSERT_TRUE(PumpUntil([&] { return list->Items()->Count() == 0; }, 10s))
        << "All Messages no longer shows it";
}

TEST_F(MailClient, ViewMessagesTwiceLoadsTheFoldersOnceAndShowsOneWindow) {
    MessagingStart(true);
    TMessageList* first = MessageList;
    ASSERT_NE(nullptr, first);
    const int folders = MessageFolders().Count();
    MessagingShow(nullptr);
    EXPECT_EQ(first, MessageList);
    EXPECT_EQ(folders, MessageFolders().Count());
    int shown = 0;
    if (AList<TIForm*>* windows = QuillmateGetWindows()) {
        for (int i = 0; i < windows->Count(); ++i)
            shown += dynamic_cast<TMessageList*>(windows->Item(i)) != nullptr;
        delete windows;
    }
    EXPECT_EQ(1, shown);
    // The folder tree: All Messages with Unread and Reminders, then the account's folders.
    TTreeNodes* nodes = MessageList->FolderList->Items();
    ASSERT_GE(nodes->Count(), 8);
    EXPECT_EQ("All Messages", nodes->Item(0)->Text());
}

} // namespace

namespace {

std::string TreeText(TTreeNode* node, int depth) {
    std::string out = std::string(depth * 2, ' ') + node->Text().c_str() + " " +
                      std::to_string(reinterpret_cast<intptr_t>(node->Data())) + "\n";
    for (int i = 0; i < node->Count(); ++i)
        out += TreeText(node->Item(i), depth + 1);
    return out;
}

// Calls tick every 10 ms of the loop (also inside the loop of an open menu).
class TimerTicks : public TObject {
  public:
    explicit TimerTicks(std::function<void()> tick) : tick_(std::move(tick)) {
        timer_.SetInterval(10);
        timer_.OnTimer = TNotifyEvent(this, &TimerTicks::On);
        timer_.SetEnabled(true);
    }

  private:
    void On(TObject*) { tick_(); }
    std::function<void()> tick_;
    TTimer timer_{nullptr};
};

class MessageListWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::remove_all(MessageFolderFile("").c_str());
        before_ = Preferences;
        Preferences = &store_;
        MailInstallModule();
    }
    void TearDown() override {
        QuillmateCloseAllWindows();
        delete MessageList;
        MessagesFreeAll();
        Preferences = before_;
        fs::remove_all(MessageFolderFile("").c_str());
    }
    static void Load(std::initializer_list<const char*> accounts,
                     std::initializer_list<const char*> other_folders) {
        AList<EmailAccount> list;
        for (const char* name : accounts) {
            EmailAccount account;
            account.name = name;
            list.Add(account);
        }
        MessagesLoad(list);
        for (const char* name : other_folders)
            MessageFolderAdd(0, name, kFolderOther);
    }
    static std::string Tree() {
        std::string out;
        TTreeNodes* nodes = MessageList->FolderList->Items();
        for (int i = 0; i < nodes->Count(); ++i)
            if (!nodes->Item(i)->Parent()) out += TreeText(nodes->Item(i), 0);
        return out;
    }
    TPreferences store_{{"/nonexistent-user/", "/nonexistent-program/"}};
    TPreferences* before_ = nullptr;
};

TEST_F(MessageListWindow, TheFolderTreeHoldsTheNodesAndTheirData) {
    Load({"joe"}, {"joe/Inbox/2004", "bob/Old"});
    MessageListShow();
    EXPECT_EQ("All Messages -1\n"
              "  Unread -3\n"
              "  Reminders -2\n"
              "  Old 6\n"
              "joe 0\n"
              "  Inbox 1\n"
              "    2004 5\n"
              "  Sent 2\n"
              "  Drafts 3\n"
              "  Trash 4\n",
              Tree());
}

TEST_F(MessageListWindow, WithoutFoldersTheTreeHoldsTheThreeFixedNodes) {
    MessagesLoad(AList<EmailAccount>());
    MessageListShow();
    EXPECT_EQ("All Messages -1\n  Unread -3\n  Reminders -2\n", Tree());
}

TEST_F(MessageListWindow, TheSelectedMessageStaysSelectedWhenTheSortChanges) {
    Load({"joe"}, {});
    MESSAGE_FOLDER* inbox = MessageFolderFind("joe/Inbox");
    const char* texts[] = {"From: Cy <c@x.org>\r\nSubject: alpha\r\nDate: Tue, 09 Nov 2004 "
                           "09:00:00 +0000\r\n\r\n.\r\n",
                           "From: Al <a@x.org>\r\nSubject: gamma\r\nDate: Tue, 09 Nov 2004 "
                           "10:00:00 +0000\r\n\r\n.\r\n",
                           "From: Bo <b@x.org>\r\nSubject: beta\r\nDate: Tue, 09 Nov 2004 08:00:00 "
                           "+0000\r\n\r\n.\r\n"};
    int ids[3];
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(MessageAdd(inbox, texts[i], MessageDefaultFlags(), false, true, &ids[i]));
    MessageListShow();
    IListView* list = MessageList->List;
    ASSERT_TRUE(PumpUntil([&] { return list->Items()->Count() == 3; }, 20s));
    auto subjects = [&] {
        std::string out;
        for (int r = 0; r < 3; ++r)
            out += std::string(list->Items()->Item(r)->SubItems()->Get(1).c_str()) + " ";
        return out;
    };
    // Date, ascending at first (oldest first).
    EXPECT_EQ("beta alpha gamma ", subjects());
    list->Items()->Item(1)->SetSelected(true);
    EXPECT_EQ(ids[0], MessageList->GetSelectedMessage());
    // By subject: alpha first; the same message is still the selected one.
    list->SetSortColumn(2);
    EXPECT_EQ("alpha beta gamma ", subjects());
    EXPECT_EQ(ids[0], MessageList->GetSelectedMessage());
    EXPECT_EQ(0, list->Selected()->Index());
    EXPECT_EQ(1, list->SelCount());
}

// The attachment menu of the preview, as a person uses it: a real right click on the part's
// row opens it, its items are read from the screen, and a real click on one saves the part
// (the save dialog answered by the test); "Save All Attachments" saves both parts.
TEST_F(MessageListWindow, TheAttachmentMenuOpensAtARealRightClickAndItsItemsSaveTheParts) {
    Load({"joe"}, {});
    const std::string text =
        "From: Ann Example <ann@example.org>\r\nTo: me@example.com\r\n"
        "Subject: The report\r\nDate: Tue, 09 Nov 2004 11:00:00 +0000\r\n"
        "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"XY\"\r\n\r\n"
        "--XY\r\nContent-Type: text/plain\r\n\r\nHere it is.\r\n"
        "--XY\r\nContent-Type: application/pdf; name=\"report.pdf\"\r\n"
        "Content-Disposition: attachment; filename=\"report.pdf\"\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\nJVBERi0xLjQgdGhlIHJlcG9ydA==\r\n"
        "--XY\r\nContent-Type: text/plain; name=\"notes.txt\"\r\n"
        "Content-Disposition: attachment; filename=\"notes.txt\"\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\ndGhlIG5vdGVz\r\n--XY--\r\n";
    ASSERT_TRUE(MessageAdd(MessageFolderFind("joe/Inbox"), text.c_str(), MessageReadFlags(), false,
                           true, nullptr));
    MessageListShow();
    MessageList->SetBounds(40, 40, 900, 700);
    IListView* list = MessageList->List;
    ASSERT_TRUE(PumpUntil([&] { return list->Items()->Count() == 1; }, 20s));
    list->Items()->Item(0)->SetSelected(true);
    IListBox* headers = MessageList->Headers;
    // From, To, Date, Subject, Attachment 1, Attachment 2.
    ASSERT_TRUE(PumpUntil([&] { return headers->Items()->Count() == 6; }, 20s));
    ASSERT_EQ("Attachment 1: report.pdf", std::string(headers->Items()->Get(4).c_str()));
    const fs::path saved = fs::temp_directory_path() / "qm-mail-xtest-saved";
    fs::remove_all(saved);
    fs::create_directories(saved);
    std::vector<qm::DialogRequest::Kind> dialogs;
    qm::SetDialogScript([&](const qm::DialogRequest& r) {
        dialogs.push_back(r.kind);
        qm::DialogAnswer answer;
        answer.accepted = true;
        if (r.kind == qm::DialogRequest::SaveFile)
            answer.files.push_back((saved / ("chosen-" + std::string(r.file_name.c_str()))).c_str());
        if (r.kind == qm::DialogRequest::ChooseFolder) answer.folder = saved.c_str();
        return answer;
    });
    // The menu font, as the owner-drawn menus draw their items.
    TFont menu_font;
    if (!GetAppliedFontName().IsEmpty()) menu_font.SetName(GetAppliedFontName());
    menu_font.SetHeight(GetFontSize());
    // The items' height as the work font gives it in the program (no form fixed its font
    // here, and without one the items would be too low for their text).
    PopupItemHeight = FontItemHeight(&menu_font) + 2;
    // Right-clicks the part's row, reads the open menu's items from the screen, clicks the
    // item of that caption; gives the captions read.
    auto choose = [&](const char* caption) {
        std::vector<std::string> read;
        const TRect row = headers->ItemRect(4);
        const TPoint at = headers->ClientToScreen(TPoint(row.Left + 40, (row.Top + row.Bottom) / 2));
        SetCursorPos(at.x, at.y);
        PumpFor(100ms);
        mouse_event(MOUSEEVENTF_RIGHTDOWN, 0, 0, 0, 0);
        PumpFor(100ms);
        mouse_event(MOUSEEVENTF_RIGHTUP, 0, 0, 0, 0);
        bool clicked = false;
        int ticks = 0;
        // The menu runs a loop of its own until it closes: the screen is read from a timer.
        TimerTicks poll([&] {
            if (clicked) return;
            if (++ticks > 2000) { // never shown in twenty seconds
                EndMenu();
                clicked = true;
                return;
            }
            TPopupMenu* menu = GetPopupMenu();
            RECT r{};
            if (!menu || !GetMenuItemRect(nullptr, menu->Handle(), 0, &r) ||
                !IsMenuPaintedOnScreen(menu->Handle()))
                return;
            std::vector<std::string> now;
            int chosen = -1;
            for (int i = 0; i < menu->Items()->Count(); ++i) {
                const AnsiString item = menu->Items()->Items(i)->Caption();
                if (item == "-") continue;
                RECT ir{};
                if (!GetMenuItemRect(nullptr, menu->Handle(), UINT(i), &ir)) return;
                std::unique_ptr<TBitmap> grab =
                    GrabScreenRect(TRect(ir.left, ir.top, ir.right, ir.bottom));
                if (!grab || !ShowsText(grab.get(), TRect(0, 0, grab->Width(), grab->Height()),
                                        item, &menu_font))
                return; // not painted yet, or not readable: read again
                now.push_back(item.c_str());
                if (item == caption) chosen = i;
            }
            read = now;
            clicked = true;
            if (chosen < 0) {
                EndMenu();
                return;
            }
            RECT cr{};
            GetMenuItemRect(nullptr, menu->Handle(), UINT(chosen), &cr);
            SetCursorPos((cr.left + cr.right) / 2, (cr.top + cr.bottom) / 2);
            mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
            mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
        });
        // Until it has closed (its first item has no place on the screen any more).
        PumpUntil(
            [&] {
                RECT r{};
                TPopupMenu* menu = GetPopupMenu();
                return clicked && !(menu && GetMenuItemRect(nullptr, menu->Handle(), 0, &r));
            },
            25s);
        return read;
    };
    const std::vector<std::string> items = choose("Save report.pdf");
    const std::vector<std::string> expected = {"Open report.pdf", "Save report.pdf",
                                               "Save All Attachments"};
    EXPECT_EQ(expected, items) << "the menu's items as the screen shows them";
    ASSERT_TRUE(PumpUntil([&] { return fs::exists(saved / "chosen-report.pdf"); }, 10s));
    auto content = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ("%PDF-1.4 the report", content(saved / "chosen-report.pdf"));
    EXPECT_EQ(expected, choose("Save All Attachments"));
    ASSERT_TRUE(PumpUntil([&] { return fs::exists(saved / "notes.txt"); }, 10s));
    EXPECT_EQ("%PDF-1.4 the report", content(saved / "report.pdf"));
    EXPECT_EQ("the notes", content(saved / "notes.txt"));
    qm::SetDialogScript(nullptr);
    const std::vector<qm::DialogRequest::Kind> asked = {qm::DialogRequest::SaveFile,
                                                        qm::DialogRequest::ChooseFolder};
    EXPECT_EQ(asked, dialogs);
    PopupMenuItemHeightReCalculate();
    fs::remove_all(saved);
}

// A right click on a column header shows the list header menu.
TEST_F(MessageListWindow, ARightClickOnAColumnHeaderShowsTheHeaderMenu) {
    Load({"joe"}, {});
    MessageListShow();
    MessageList->SetBounds(40, 40, 900, 600);
    PumpFor(300ms);
    IListView* list = MessageList->List;
    const TPoint header = list->ClientToScreen(TPoint(60, 8));
    // The menu waits for the user; a second program closes it a moment later.
    ASSERT_EQ(0, std::system(("xdotool mousemove " + std::to_string(header.x) + " " +
                              std::to_string(header.y) + " click 3").c_str()));
    ASSERT_EQ(0, std::system("(sleep 1; xdotool key Escape) >/dev/null 2>&1 &"));
    PumpFor(2500ms);
    TPopupMenu* menu = GetPopupMenu();
    ASSERT_NE(nullptr, menu);
    std::string items;
    for (int i = 0; i < menu->Items()->Count(); ++i)
        items += std::string(menu->Items()->Items(i)->Caption().c_str()) + "|";
    EXPECT_EQ("Lock column sorting|Restore default column arrangement|", items);
}

} // namespace
