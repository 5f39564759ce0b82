// The mail client end to end on a real X server, switched on: the test account polls a real
// dovecot on a loopback port; a message put into the mailbox arrives in the Inbox, its id is
// kept in "inbox.uidl", a new-message notification follows, and the message list window shows
// its row. The row's sender and subject are read from a grab of the screen: each text is
// drawn apart in the list's font and looked for, pixel for pixel, in its cell. "View
// messages" twice loads the folders once and shows one window. With QM_SCREENSHOT_DIR set,
// the grab is kept there as "message-list.png" (docs/screenshots/ holds one). A message with a
// script attached shows its preview, read from the screen as well ("message-preview.png"); the
// script is not run when it is opened; its row dragged with the mouse (xdotool) onto the Trash
// folder moves it there.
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
    const double sender = TextMatch(grab.get(), from_cell, list->Font(), "Ann Example");
    const double subject = TextMatch(grab.get(), subject_cell, list->Font(), "Lunch on Friday");
    const double other = TextMatch(grab.get(), subject_cell, list->Font(), "Lunch on Monday");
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
    // The header rows hold the sender, the subject and the part (their drawn glyphs are
    // blended on a see-through image and do not compare pixel for pixel with a sample: the
    // body's text is read from the screen instead).
    ASSERT_EQ(5, headers->Items()->Count()); // From, To, Date, Subject, Attachment
    EXPECT_EQ("From: Ann Example <ann@example.org>", std::string(headers->Items()->Get(0).c_str()));
    EXPECT_EQ("Subject: Lunch on Friday", std::string(headers->Items()->Get(3).c_str()));
    EXPECT_EQ("Attachment: setup.sh", std::string(headers->Items()->Get(4).c_str()));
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
