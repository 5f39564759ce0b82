// The compose window on a real X server with the mail client switched on, as a person uses
// it: the recipient, the subject and the text typed with xdotool, Send clicked; the message
// reaches a real SMTP server (aiosmtpd on a loopback port, under STARTTLS with a certificate
// the test makes) and shows in the Sent folder of the message list, its row read from the
// screen. With QM_SCREENSHOT_DIR set, the window is kept there as "compose.png".
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "controls/drawntext_testing.h"
#include "controls/ibutton.h"
#include "controls/iedit.h"
#include "controls/ilistbox.h"
#include "controls/ilistview.h"
#include "controls/ipanel.h"
#include "controls/itreeview.h"
#include "mail/compose.h"
#include "mail/folderfile.h"
#include "mail/folders.h"
#include "mail/messagelist.h"
#include "mail/module.h"
#include "mail/notices.h"
#include "net/tcplib_testing.h"
#include "net/tcptest_testing.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/screengrab.h"
#include "platform/vcl/stdctrls.h"
#include "prefs/store/preferences.h"
#include "shell/messaging.h"
#include "shell/windowregistry.h"
#include "tests/quillpost/smtpd.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char kAccount[] = "me@example.com";

bool Xdotool(const std::string& args) {
    return std::system(("xdotool " + args).c_str()) == 0;
}

// A person's click in the middle of the control, then a moment for the loop.
void ClickOn(TControl* control) {
    const TPoint at = control->ClientToScreen(TPoint(control->Width() / 2, control->Height() / 2));
    ASSERT_TRUE(Xdotool("mousemove " + std::to_string(at.x) + " " + std::to_string(at.y) +
                        " click 1"));
    PumpFor(200ms);
}

void Type(const std::string& text) {
    ASSERT_TRUE(Xdotool("type --delay 20 '" + text + "'"));
    PumpFor(200ms);
}

class ComposeOnX : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(MessagingAllowed()) << "this program runs the client switched on";
        ASSERT_TRUE(quillpost::Smtpd::Installed()) << "scripts/setup.sh installs python3-aiosmtpd";
        server_ = std::make_unique<quillpost::Smtpd>(quillpost::SmtpdConfig{});
        std::string error;
        ASSERT_TRUE(server_->Start(&error)) << error;
        tcp_ssl_set_trusted_file_for_tests(server_->certificate_file().c_str());
        tcp_ssl_restart_for_tests();
        fs::remove_all(MessageFolderFile("").c_str());
        before_ = Preferences;
        Preferences = &store_;
        EmailAccount account;
        account.name = account.email = kAccount;
        account.user = "sender";
        account.password = "s3cret";
        account.smtp_server = ("127.0.0.1:" + std::to_string(server_->port())).c_str();
        store_.accounts.SetCount(0);
        store_.accounts.Add(account);
        store_.compose_saved_headers.SetCount(0);
        store_.compose_saved_headers.Add("To");
        store_.compose_saved_headers.Add("Subject");
        store_.message_list_show_folders = true;
        MailInstallModule();
    }
    void TearDown() override {
        QuillmateCloseAllWindows();
        delete MessageList;
        MessagesFreeAll();
        Preferences = before_;
        tcp_ssl_set_trusted_file_for_tests(nullptr);
        tcp_ssl_restart_for_tests();
        server_.reset();
        fs::remove_all(MessageFolderFile("").c_str());
    }
    TPreferences store_{{"/nonexistent-user/", "/nonexistent-program/"}};
    TPreferences* before_ = nullptr;
    std::unique_ptr<quillpost::Smtpd> server_;
};

TEST_F(ComposeOnX, AMessageTypedAndSentReachesTheServerAndShowsInTheSentFolder) {
    MessagingStart(true);
    ASSERT_NE(nullptr, MessageList);
    MailWindowCalls().open_compose(kAccount, "");
    AList<TComposeMessage*> open = ComposeWindows();
    ASSERT_EQ(1, open.Count());
    TComposeMessage* w = open.Item(0);
    w->SetBounds(60, 60, 640, 420);
    PumpFor(500ms);
    ASSERT_NE(nullptr, w->ToEdit);
    ASSERT_NE(nullptr, w->SubjectEdit);
    ClickOn(w->ToEdit);
    Type("ann@example.org");
    ClickOn(w->SubjectEdit);
    Type("Lunch plans");
    // The page control opens on the attachments; the person goes to the message's page.
    w->IPageControl1->SetActivePage(w->MessageTab);
    PumpFor(300ms);
    ClickOn(w->Memo);
    ASSERT_TRUE(Xdotool("key ctrl+a"));
    Type("See you at noon.");
    EXPECT_EQ("ann@example.org", std::string(w->ToEdit->Text().c_str()));
    EXPECT_EQ("Lunch plans", std::string(w->SubjectEdit->Text().c_str()));
    EXPECT_TRUE(w->ChangesMade);
    if (const char* dir = std::getenv("QM_SCREENSHOT_DIR")) {
        std::unique_ptr<TBitmap> grab = GrabScreenRect(
            TRect(w->Left(), w->Top(), w->Left() + w->Width(), w->Top() + w->Height()));
        if (grab) grab->SaveToFile((std::string(dir) + "/compose.png").c_str());
    }
    ClickOn(w->SendButton);
    ASSERT_TRUE(PumpUntil([&] { return server_->Count("message") == 1; }, 30s))
        << "the message never reached the server";
    const std::vector<quillpost::SmtpdRecord> records = server_->Records();
    std::string content;
    for (const auto& r : records)
        if (r.kind == "message") content = r.fields[2];
    EXPECT_NE(std::string::npos, content.find("Subject: Lunch plans\r\n")) << content;
    EXPECT_NE(std::string::npos, content.find("See you at noon.")) << content;
    // The window closes once the copy is kept; the Sent folder of the list shows its row.
    ASSERT_TRUE(PumpUntil([] { return ComposeWindows().Count() == 0; }, 10s));
    MESSAGE_FOLDER* sent = MessageFolderFind((std::string(kAccount) + "/Sent").c_str());
    ASSERT_NE(nullptr, sent);
    ASSERT_EQ(1, sent->count);
    MessageList->SetBounds(40, 40, 900, 600);
    MessageList->InitLayout();
    TTreeNodes* nodes = MessageList->FolderList->Items();
    for (int i = 0; i < nodes->Count(); ++i)
        if (reinterpret_cast<intptr_t>(nodes->Item(i)->Data()) == sent->number)
            MessageList->FolderList->SetSelected(nodes->Item(i));
    IListView* list = MessageList->List;
    ASSERT_TRUE(PumpUntil([&] { return list->Items()->Count() == 1; }, 20s));
    TRect cell;
    ASSERT_TRUE(list->SubItemRect(0, 2, cell));
    std::unique_ptr<TBitmap> grab;
    // Read once the list has painted its row.
    EXPECT_TRUE(PumpUntil(
        [&] {
            const TPoint o = list->ClientToScreen(TPoint(0, 0));
            grab = GrabScreenRect(
                TRect(o.x, o.y, o.x + list->ClientWidth(), o.y + list->ClientHeight()));
            return grab && ShowsText(grab.get(), cell, "Lunch plans", list->Font());
        },
        10s))
        << "the sent message's subject is not seen in its row";
    ASSERT_TRUE(grab);
    EXPECT_FALSE(ShowsText(grab.get(), cell, "Lunch places", list->Font()));
}

// The attachment list as a person uses it: a click selects a row, a Ctrl+click adds another,
// both are drawn selected (the row between them is not), and Delete removes the two.
TEST_F(ComposeOnX, TwoAttachmentsSelectedWithRealClicksAreRemovedWithDelete) {
    MessagingStart(true);
    MailWindowCalls().open_compose(kAccount, "");
    AList<TComposeMessage*> open = ComposeWindows();
    ASSERT_EQ(1, open.Count());
    TComposeMessage* w = open.Item(0);
    w->SetBounds(60, 60, 640, 420);
    const fs::path dir = fs::temp_directory_path() / "qm-compose-xtest";
    fs::create_directories(dir);
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        std::ofstream((dir / name).string()) << name;
        w->AttachmentAddFile((dir / name).c_str());
    }
    w->AttachmentsComputeTotal();
    w->IPageControl1->SetActivePage(w->AttachmentTab);
    PumpFor(500ms);
    IListBox* list = w->AttachmentsList;
    auto click_row = [&](int row, const char* keys) {
        const TRect r = list->ItemRect(row);
        const TPoint at = list->ClientToScreen(TPoint(r.Left + 30, (r.Top + r.Bottom) / 2));
        std::string command = "mousemove " + std::to_string(at.x) + " " + std::to_string(at.y);
        if (*keys) command += std::string(" keydown ") + keys;
        command += " click 1";
        if (*keys) command += std::string(" keyup ") + keys;
        ASSERT_TRUE(Xdotool(command));
        PumpFor(200ms);
    };
    click_row(0, "");
    click_row(2, "ctrl");
    EXPECT_TRUE(list->Selected(0));
    EXPECT_FALSE(list->Selected(1));
    EXPECT_TRUE(list->Selected(2));
    // Each row's ground at its right end, from the screen: the two selected rows alike, the
    // other one not.
    auto ground = [&](int row, TBitmap* grab) {
        const TRect r = list->ItemRect(row);
        const std::uint8_t* line = grab->ScanLine((r.Top + r.Bottom) / 2);
        const int x = list->ClientWidth() - 4;
        return std::string(reinterpret_cast<const char*>(line + 4 * x), 3);
    };
    std::unique_ptr<TBitmap> grab;
    EXPECT_TRUE(PumpUntil(
        [&] {
            const TPoint o = list->ClientToScreen(TPoint(0, 0));
            grab = GrabScreenRect(
                TRect(o.x, o.y, o.x + list->ClientWidth(), o.y + list->ClientHeight()));
            return grab && ground(0, grab.get()) == ground(2, grab.get()) &&
                   ground(0, grab.get()) != ground(1, grab.get());
        },
        10s))
        << "the two selected rows are not drawn selected";
    ASSERT_TRUE(Xdotool("key Delete"));
    ASSERT_TRUE(PumpUntil([&] { return w->Attachments.Count() == 1; }, 10s));
    EXPECT_EQ((dir / "b.txt").string(), std::string(w->Attachments.Item(0).Path.c_str()));
    EXPECT_EQ(1, list->Items()->Count());
    w->SetChangesMade(false);
    fs::remove_all(dir);
}

} // namespace
