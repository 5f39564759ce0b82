// The compose window, offscreen: its header rows and View menu, the changes flag through the
// templates, the reply set-up for reply and reply-all, a draft stored and loaded back, and
// sending through the window's SMTP client to a real SMTP server (aiosmtpd on a loopback port,
// with a certificate made for the test): what the server received, the failures' codes, the
// Sent copy and the replied message marked answered.
#include "mail/compose.h"

#include "mail/store_testing.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "appearance/popupmenu.h"
#include "controls/ibutton.h"
#include "controls/iedit.h"
#include "controls/ilistbox.h"
#include "controls/ipanel.h"
#include "controls/istatusbar.h"
#include "lang/confirm_testing.h"
#include "foundation/format.h"
#include "mail/flags.h"
#include "mail/folders.h"
#include "mail/headers.h"
#include "mail/notices.h"
#include "net/guismtp.h"
#include "net/tcplib_testing.h"
#include "net/tcptest_testing.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/menus_testing.h"
#include "platform/vcl/stdctrls.h"
#include "platform/win/input.h"
#include "prefs/store/preferences.h"
#include "shell/messagequeue.h"
#include "shell/windowregistry.h"
#include "tests/quillpost/smtpd.h"

using namespace std::chrono_literals;

namespace {

constexpr char kAccount[] = "me@example.com";

std::string Str(const AnsiString& text) {
    return std::string(text.c_str(), size_t(text.Length()));
}

class ComposeWindow : public MailStoreTest {
  protected:
    // A queued message box comes at the loop's next turn after one millisecond; a test that
    // waits in the loop on a slow machine gets there. It is written down and answered "OK"
    // here, never shown modally where no one can press a button.
    static std::vector<std::string>& Shown() {
        static std::vector<std::string> shown;
        return shown;
    }
    static int WriteDown(const ConfirmParameters& confirm) {
        std::string text = Str(confirm.Text);
        for (int i = 0; i < confirm.Lines.Count(); ++i)
            text += Str(confirm.Lines.Item(i));
        Shown().push_back(text);
        return 1;
    }
    // The messages shown and still waiting.
    static size_t Told() {
        ShowWaitingMessagesForTesting();
        return Shown().size();
    }

    void SetUp() override {
        MailStoreTest::SetUp();
        WaitingMessagesFree();
        Shown().clear();
        SetQueuedMessageShow(&WriteDown);
        before_ = Preferences;
        Preferences = &store_;
        store_.full_name = "Me Myself";
        EmailAccount account;
        account.name = kAccount;
        account.email = kAccount;
        account.user = "sender";
        account.password = "s3cret";
        store_.accounts.SetCount(0);
        store_.accounts.Add(account);
        Load({kAccount});
    }
    void TearDown() override {
        for (TComposeMessage* w : windows_)
            delete w;
        tcp_ssl_set_trusted_file_for_tests(nullptr);
        tcp_ssl_restart_for_tests();
        server_.reset();
        WaitingMessagesFree();
        SetQueuedMessageShow(nullptr);
        Preferences = before_;
        MailStoreTest::TearDown();
    }
    TComposeMessage* New() {
        auto* w = new TComposeMessage(nullptr);
        windows_.push_back(w);
        w->SetAccount(kAccount);
        w->ReplyToMessage(-1, false);
        return w;
    }
    static std::string Rows(TComposeMessage* w) {
        std::string out;
        for (int i = 0; i < w->HeaderPanels.Count(); ++i)
            out += Str(w->HeaderPanels.Item(i).Name) + "|";
        return out;
    }
    static std::string ViewItems(TComposeMessage* w) {
        std::string out;
        for (int i = 0; i < w->ViewMenu->Count(); ++i) {
            TMenuItem* item = w->ViewMenu->Items(i);
            out += Str(item->Caption()) + (item->Checked() ? "*" : "") + "|";
        }
        return out;
    }
    static MESSAGE_FOLDER* Folder(const char* kind) {
        return MessageFolderFind((std::string(kAccount) + "/" + kind).c_str());
    }
    static int Stored(const char* kind, const std::string& text) {
        int id = -1;
        EXPECT_TRUE(MessageAdd(Folder(kind), text.c_str(), MessageReadFlags(), false, true, &id));
        return id;
    }
    static int Live(MESSAGE_FOLDER* folder) {
        int n = 0;
        for (int i = 0; i < folder->messages.Count(); ++i)
            n += !folder->messages.Item(i).deleted;
        return n;
    }
    bool StartServer(quillpost::SmtpdConfig config = {}) {
        if (!quillpost::Smtpd::Installed()) {
            ADD_FAILURE() << "python3-aiosmtpd is not installed (scripts/setup.sh installs it)";
            return false;
        }
        server_ = std::make_unique<quillpost::Smtpd>(config);
        std::string error;
        if (!server_->Start(&error)) {
            ADD_FAILURE() << error;
            return false;
        }
        tcp_ssl_set_trusted_file_for_tests(server_->certificate_file().c_str());
        tcp_ssl_restart_for_tests();
        SetSmtpServer("127.0.0.1:" + std::to_string(server_->port()));
        return true;
    }
    void SetSmtpServer(const std::string& server) {
        store_.accounts.Item(0).smtp_server = server.c_str();
    }
    // Sends and waits until the send has ended.
    static void Send(TComposeMessage* w) {
        w->SendMessage();
        PumpUntil([&] { return w->SendsRunning == 0; }, 40s);
    }

    // Held attachments named as given, as a loaded draft brings them.
    static void Attach(TComposeMessage* w, const std::vector<std::string>& names) {
        for (const std::string& name : names) {
            AttachmentData a;
            a.Path = name.c_str();
            a.ContentType = "text/plain";
            a.Data = "bytes";
            a.InMemory = true;
            w->Attachments.Add(a);
            w->AttachmentsList->Items()->Add(a.Path);
        }
        w->AttachmentsComputeTotal();
    }
    static std::string Attached(TComposeMessage* w) {
        std::string out;
        for (int i = 0; i < w->Attachments.Count(); ++i)
            out += Str(w->Attachments.Item(i).Path) + (w->AttachmentsList->Selected(i) ? "*" : "") +
                   "|";
        EXPECT_EQ(w->Attachments.Count(), w->AttachmentsList->Items()->Count());
        return out;
    }
    static std::vector<std::string> PopupItems() {
        std::vector<std::string> out;
        if (!SharedPopupMenu) return out;
        for (int i = 0; i < SharedPopupMenu->Items()->Count(); ++i)
            out.push_back(Str(SharedPopupMenu->Items()->Items(i)->Caption()));
        return out;
    }
    static void RightClick(TComposeMessage* w, int row) {
        menus_testing::MenuCloser closer;
        const TRect r = w->AttachmentsList->ItemRect(row);
        w->AttachmentsList->OnMouseDown(w->AttachmentsList, mbRight, TShiftState(), r.Left + 2,
                                        r.Top + 2);
    }

    TPreferences store_{{"/nonexistent-user/", "/nonexistent-program/"}};
    TPreferences* before_ = nullptr;
    std::vector<TComposeMessage*> windows_;
    std::unique_ptr<quillpost::Smtpd> server_;
};

TEST_F(ComposeWindow, ANewWindowShowsTheToRowOnlyAndItsViewMenuTogglesRowsKeepingWhatWasTyped) {
    TComposeMessage* w = New();
    EXPECT_EQ("To|", Rows(w));
    EXPECT_EQ(25, w->HeadersPanel->Height());
    EXPECT_EQ(w->ToEdit, w->HeaderPanels.Item(0).Edit);
    EXPECT_EQ(nullptr, w->SubjectEdit);
    EXPECT_NE(nullptr, w->HeaderPanels.Item(0).Button) << "the To row has its recipient button";
    EXPECT_EQ("Show From: header|Show Reply-To: header|Show To: header*|Show CC: header|"
              "Show BCC: header|Show Subject: header|Save above options as defaults|",
              ViewItems(w));
    EXPECT_EQ("Me Myself <me@example.com>", Str(w->Headers.Get("From")));
    EXPECT_FALSE(w->ChangesMade);
    EXPECT_FALSE(w->SaveDraftButton->Enabled());
    // The View menu shows Subject and BCC; what was typed survives every rebuild.
    w->ToEdit->SetText("ann@example.org");
    EXPECT_TRUE(w->ChangesMade);
    w->ViewMenu->Items(5)->Click();
    w->ViewMenu->Items(4)->Click();
    EXPECT_EQ("To|BCC|Subject|", Rows(w));
    EXPECT_EQ(75, w->HeadersPanel->Height());
    EXPECT_EQ("ann@example.org", Str(w->ToEdit->Text()));
    w->SubjectEdit->SetText("Lunch");
    EXPECT_NE(nullptr, w->HeaderPanels.Item(1).Button) << "the BCC row has its button";
    // Hiding To keeps its value in the pairs; showing it again brings it back.
    w->ViewMenu->Items(2)->Click();
    EXPECT_EQ("BCC|Subject|", Rows(w));
    EXPECT_EQ(nullptr, w->ToEdit);
    EXPECT_EQ("ann@example.org", Str(w->Headers.Get("To")));
    w->ViewMenu->Items(2)->Click();
    EXPECT_EQ("ann@example.org", Str(w->ToEdit->Text()));
    EXPECT_EQ("Lunch", Str(w->SubjectEdit->Text()));
    // Saved as the default, the set holds for the next window of the run.
    w->ViewMenu->Items(6)->Click();
    TComposeMessage* next = New();
    EXPECT_EQ("To|BCC|Subject|", Rows(next));
}

TEST_F(ComposeWindow, TheNewMessageTemplateIsNoChangeAndTheEditsAre) {
    TComposeMessage* w = New();
    // (The memo keeps lines: the template's last line break ends its last line.)
    EXPECT_EQ("Hi ,\r\n\r\n\r\n", Str(w->Memo->Text()));
    EXPECT_EQ(8, w->MemoCaret);
    EXPECT_FALSE(w->ChangesMade);
    EXPECT_FALSE(w->BodyEdited);
    // A recipient typed and the template applied again: the greeting names her, and the
    // window is changed by the typing only.
    w->ToEdit->SetText("Ann Example <ann@example.org>");
    w->SetChangesMade(false);
    w->NewMessageTemplateApply();
    EXPECT_EQ("Hi Ann,\r\n\r\n\r\n", Str(w->Memo->Text()));
    EXPECT_FALSE(w->ChangesMade);
    w->Memo->SetText("typed");
    EXPECT_TRUE(w->ChangesMade);
    EXPECT_TRUE(w->BodyEdited);
}

TEST_F(ComposeWindow, AReplyAndAReplyToAllAreSetUpFromTheMessage) {
    const int id = Stored("Inbox", "From: Ann Example <ann@example.org>\r\n"
                                   "To: me@example.com, bob@example.org\r\nCC: carol@example.org\r\n"
                                   "Subject: Lunch\r\nMessage-ID: <m1@example.org>\r\n"
                                   "Date: Tue, 09 Nov 2004 11:00:00 +0000\r\n\r\nShall we?\r\n");
    TComposeMessage* reply = new TComposeMessage(nullptr);
    windows_.push_back(reply);
    reply->SetAccount(kAccount);
    ASSERT_TRUE(reply->ReplyToMessage(id, false));
    EXPECT_EQ(id, reply->ReplyId);
    EXPECT_EQ("To|Subject|", Rows(reply));
    EXPECT_EQ("Re: Lunch", Str(reply->SubjectEdit->Text()));
    EXPECT_EQ("<m1@example.org>", Str(reply->Headers.Get("In-Reply-To")));
    EXPECT_EQ("Ann Example <ann@example.org>", Str(reply->ToEdit->Text()));
    EXPECT_EQ("", Str(reply->Headers.Get("CC")));
    const std::string body = Str(reply->Memo->Text());
    EXPECT_EQ(0u, body.find("Hi Ann,\r\n\r\n\r\n\r\nAnn Example wrote on ")) << body;
    EXPECT_NE(std::string::npos, body.find(">Shall we?")) << body;
    EXPECT_EQ(11, reply->MemoCaret);
    EXPECT_FALSE(reply->ChangesMade);
    TComposeMessage* all = new TComposeMessage(nullptr);
    windows_.push_back(all);
    all->SetAccount(kAccount);
    ASSERT_TRUE(all->ReplyToMessage(id, true));
    EXPECT_EQ("To|Subject|", Rows(all)) << "the CC row is not shown by a reply to all";
    const std::string to = Str(all->Headers.Get("To")), cc = Str(all->Headers.Get("CC"));
    EXPECT_NE(std::string::npos, (to + cc).find("bob@example.org"));
    EXPECT_NE(std::string::npos, (to + cc).find("carol@example.org"));
    EXPECT_EQ(std::string::npos, (to + cc).find("me@example.com")) << "not to oneself";
    // A message that cannot be read opens no reply.
    TComposeMessage* none = new TComposeMessage(nullptr);
    windows_.push_back(none);
    EXPECT_FALSE(none->ReplyToMessage(999999, false));
}

// A draft stored twice leaves one; loaded back it has its rows, body and parts, but not the
// content headers the building writes anew, nor its own Message-ID.
TEST_F(ComposeWindow, TwoDraftSavesLeaveOneDraftThatLoadsBackWithoutItsContentHeaders) {
    TComposeMessage* w = New();
    w->ViewMenu->Items(4)->Click(); // BCC
    w->ToEdit->SetText("ann@example.org");
    w->HeaderPanels.Item(1).Edit->SetText("hidden@example.org");
    w->Memo->SetText("First words.");
    w->SaveDraft();
    EXPECT_FALSE(w->ChangesMade);
    const int first = w->DraftId;
    ASSERT_GT(first, 0);
    w->Memo->SetText("Second words.");
    w->SaveDraft();
    ASSERT_NE(first, w->DraftId);
    EXPECT_EQ(1, Live(Folder("Drafts")));
    // A stored draft that carried its own id and content headers (as one saved elsewhere).
    const int stored = Stored("Drafts", "From: me@example.com\r\nTo: ann@example.org\r\n"
                                        "BCC: hidden@example.org\r\nReply-To: r@example.org\r\n"
                                        "Subject: Plans\r\nMessage-ID: <old@example.org>\r\n"
                                        "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; "
                                        "boundary=\"B\"\r\n\r\n--B\r\nContent-Type: text/plain\r\n"
                                        "\r\nThe plan.\r\n--B\r\nContent-Type: text/plain; "
                                        "name=\"notes.txt\"\r\n\r\nnotes\r\n--B--\r\n");
    TComposeMessage* edit = new TComposeMessage(nullptr);
    windows_.push_back(edit);
    edit->SetAccount(kAccount);
    ASSERT_TRUE(edit->SetMessage(*MessageIndexGet(stored)));
    EXPECT_EQ(stored, edit->DraftId);
    EXPECT_EQ("To|BCC|Subject|", Rows(edit)) << "Reply-To is a pair without its row";
    EXPECT_EQ("r@example.org", Str(edit->Headers.Get("Reply-To")));
    EXPECT_EQ("", Str(edit->Headers.Get("Message-ID")));
    EXPECT_EQ("", Str(edit->Headers.Get("Content-Type")));
    EXPECT_EQ("", Str(edit->Headers.Get("MIME-Version")));
    EXPECT_EQ("The plan.", Str(edit->Memo->Text()));
    ASSERT_EQ(1, edit->Attachments.Count());
    EXPECT_TRUE(edit->Attachments.Item(0).InMemory);
    EXPECT_EQ("notes.txt", Str(edit->Attachments.Item(0).Path));
    EXPECT_EQ("Attachments - notes.txt - " +
                  Str(lib_bytes_string(edit->Attachments.Item(0).Data.Length())),
              Str(edit->AttachmentTab->Caption()));
    EXPECT_FALSE(edit->ChangesMade);
    ASSERT_TRUE(edit->ParseMessage(false));
    const std::string text = Str(edit->MessageText);
    EXPECT_EQ(std::string::npos, text.find("<old@example.org>"));
    EXPECT_EQ(text.find("MIME-Version"), text.rfind("MIME-Version")) << "written once";
    EXPECT_EQ(text.find("Content-Type: multipart"), text.rfind("Content-Type: multipart"));
}

// Sent to a real server: the envelope holds every recipient once, the data no BCC line and
// its dots doubled, AUTH comes only under TLS; the Sent copy keeps the BCC line, the draft is
// marked deleted and the replied message answered.
TEST_F(ComposeWindow, AMessageSentReachesTheServerAndIsKeptInSent) {
    if (!StartServer()) return;
    const int replied = Stored("Inbox", "From: ann@example.org\r\nTo: me@example.com\r\n"
                                        "Subject: Lunch\r\nMessage-ID: <m1@example.org>\r\n\r\n?\r\n");
    TComposeMessage* w = new TComposeMessage(nullptr);
    windows_.push_back(w);
    w->SetAccount(kAccount);
    ASSERT_TRUE(w->ReplyToMessage(replied, false));
    w->ViewMenu->Items(3)->Click(); // CC
    w->ViewMenu->Items(4)->Click(); // BCC
    auto edit = [&](const char* name) {
        for (int i = 0; i < w->HeaderPanels.Count(); ++i)
            if (w->HeaderPanels.Item(i).Name == name) return w->HeaderPanels.Item(i).Edit;
        return static_cast<IEdit*>(nullptr);
    };
    edit("CC")->SetText("Ann <ann@example.org>, bob@example.org");
    edit("BCC")->SetText("hidden@example.org");
    w->Memo->SetText("Yes.\r\n.starts with a dot\r\n");
    w->SaveDraft();
    const int draft = w->DraftId;
    ASSERT_GT(draft, 0);
    Send(w);
    ASSERT_EQ(1, server_->Count("message")) << Str(w->Status->Panels()->Items(1)->Text());
    PumpUntil([&] { return server_->Count("quit") > 0; }, 10s);
    const std::vector<quillpost::SmtpdRecord> records = server_->Records();
    bool auth_under_tls = false, auth_plain = false;
    std::string from, to, content;
    for (const auto& r : records) {
        if (r.kind == "auth") (r.tls ? auth_under_tls : auth_plain) = true;
        if (r.kind == "message") {
            from = r.fields[0];
            to = r.fields[1];
            content = r.fields[2];
        }
    }
    EXPECT_TRUE(auth_under_tls);
    EXPECT_FALSE(auth_plain);
    EXPECT_EQ(kAccount, from);
    std::vector<std::string> envelope;
    for (size_t at = 0; at <= to.size();) {
        const size_t comma = std::min(to.find(',', at), to.size());
        envelope.push_back(to.substr(at, comma - at));
        at = comma + 1;
    }
    std::sort(envelope.begin(), envelope.end());
    const std::vector<std::string> expected = {"ann@example.org", "bob@example.org",
                                               "hidden@example.org"};
    EXPECT_EQ(expected, envelope) << "every recipient once";
    EXPECT_EQ(std::string::npos, content.find("hidden@example.org")) << content;
    EXPECT_EQ(std::string::npos, content.find("BCC")) << content;
    EXPECT_NE(std::string::npos, content.find("\r\n.starts with a dot\r\n")) << content;
    EXPECT_NE(std::string::npos, content.find("In-Reply-To: <m1@example.org>")) << content;
    EXPECT_NE(std::string::npos, content.find("Content-Type: text/plain; charset=us-ascii"));
    // The Sent copy keeps the BCC line; the draft is gone, the reply flagged.
    MESSAGE_FOLDER* sent = Folder("Sent");
    ASSERT_EQ(1, Live(sent));
    std::string copy;
    ASSERT_TRUE(MessageReadStoredText(sent->messages.Item(0).id, &copy));
    EXPECT_NE(std::string::npos, copy.find("BCC: hidden@example.org\r\n")) << copy;
    EXPECT_EQ(0, Live(Folder("Drafts")));
    EXPECT_TRUE(MessageIndexGet(replied)->answered);
    EXPECT_FALSE(w->ChangesMade);
}

// The list's commands reach the window through the mail windows' entries: a reply opens once
// (asked again, the open window is raised), a stored draft opens in a window of its own.
TEST_F(ComposeWindow, TheListsReplyAndEditCommandsOpenComposeWindows) {
    // The windows are registered: their going must not end the test program's loop.
    const bool keep_running = QuillmateKeepRunning();
    QuillmateSetKeepRunning(true);
    ComposeInstall();
    const int id = Stored("Inbox", "From: ann@example.org\r\nTo: me@example.com\r\n"
                                   "Subject: a\r\n\r\n.\r\n");
    const int draft = Stored("Drafts", "From: me@example.com\r\nTo: ann@example.org\r\n"
                                       "Subject: plan\r\n\r\nThe plan.\r\n");
    MailWindowCalls().compose_reply(kAccount, id, false);
    MailWindowCalls().compose_reply(kAccount, id, false);
    AList<TComposeMessage*> open = ComposeWindows();
    ASSERT_EQ(1, open.Count());
    windows_.push_back(open.Item(0));
    EXPECT_EQ(id, open.Item(0)->ReplyId);
    MailWindowCalls().edit_message(draft);
    open = ComposeWindows();
    ASSERT_EQ(2, open.Count());
    TComposeMessage* edit = open.Item(0) == windows_.back() ? open.Item(1) : open.Item(0);
    windows_.push_back(edit);
    EXPECT_EQ(draft, edit->DraftId);
    EXPECT_EQ(kAccount, Str(edit->AccountName()));
    EXPECT_EQ("The plan.", Str(edit->Memo->Text()));
    QuillmateCloseAllWindows();
    // (The registry looks at its windows again from the loop: it finds none and stays.)
    PumpFor(100ms);
    QuillmateSetKeepRunning(keep_running);
}

// A loaded draft that is sent marks the message it answers, found from its In-Reply-To, never
// the one its own Message-ID names (that id is dropped: no send reuses another message's id).
TEST_F(ComposeWindow, ASentDraftMarksTheMessageItAnswersFromInReplyTo) {
    if (!StartServer()) return;
    const int answered = Stored("Inbox", "From: ann@example.org\r\nTo: me@example.com\r\n"
                                         "Subject: a\r\nMessage-ID: <m1@example.org>\r\n\r\n.\r\n");
    const int other = Stored("Inbox", "From: bob@example.org\r\nTo: me@example.com\r\n"
                                      "Subject: b\r\nMessage-ID: <m2@example.org>\r\n\r\n.\r\n");
    const int draft = Stored("Drafts", "From: me@example.com\r\nTo: ann@example.org\r\n"
                                       "Subject: Re: a\r\nIn-Reply-To: <m1@example.org>\r\n"
                                       "Message-ID: <m2@example.org>\r\n\r\nYes.\r\n");
    TComposeMessage* w = new TComposeMessage(nullptr);
    windows_.push_back(w);
    w->SetAccount(kAccount);
    ASSERT_TRUE(w->SetMessage(*MessageIndexGet(draft)));
    Send(w);
    ASSERT_EQ(1, server_->Count("message"));
    EXPECT_TRUE(MessageIndexGet(answered)->answered);
    EXPECT_FALSE(MessageIndexGet(other)->answered);
    EXPECT_EQ(0, Live(Folder("Drafts")));
    std::string content;
    for (const auto& r : server_->Records())
        if (r.kind == "message") content = r.fields[2];
    EXPECT_EQ(std::string::npos, content.find("<m2@example.org>")) << content;
}

// The window names its account: once the account is gone from the preferences, Send says so
// and sends nothing.
TEST_F(ComposeWindow, AWindowWhoseAccountIsGoneSendsNothingAndSaysWhy) {
    if (!StartServer()) return;
    TComposeMessage* w = New();
    w->ToEdit->SetText("ann@example.org");
    store_.accounts.SetCount(0);
    EmailAccount other;
    other.name = other.email = "other@example.com";
    store_.accounts.Add(other);
    w->SendMessage();
    PumpFor(300ms);
    EXPECT_EQ(0, w->SendsRunning);
    EXPECT_EQ(0, server_->Count("message"));
    EXPECT_EQ("Failed to send message", Str(w->Status->Panels()->Items(0)->Text()));
    EXPECT_NE(std::string::npos, Str(w->Status->Panels()->Items(1)->Text()).find(kAccount));
}

// The failures: the window stays open with the reason, and Send tries again with the same
// client.
TEST_F(ComposeWindow, AFailedSendShowsWhyAndKeepsTheWindowAsItWas) {
    quillpost::SmtpdConfig config;
    if (!StartServer(config)) return;
    const struct {
        const char* to;
        const char* body;
    } refusals[] = {{"later@example.org", "x"},       // 450 for the recipient
                    {"refuse@example.org", "x"},      // 550
                    {"ann@example.org", "REJECT-ME"}}; // 554 for the data
    TComposeMessage* w = New();
    for (const auto& c : refusals) {
        w->ToEdit->SetText(c.to);
        w->Memo->SetText(c.body);
        Send(w);
        EXPECT_EQ("Failed to send message", Str(w->Status->Panels()->Items(0)->Text())) << c.to;
        EXPECT_FALSE(Str(w->Status->Panels()->Items(1)->Text()).empty()) << c.to;
        EXPECT_TRUE(w->ChangesMade) << c.to;
    }
    EXPECT_EQ(0, Live(Folder("Sent")));
    // Nobody listening: no connection.
    server_.reset();
    Send(w);
    EXPECT_EQ("Failed to send message", Str(w->Status->Panels()->Items(0)->Text()));
    EXPECT_EQ(0, Live(Folder("Sent")));
    // No recipient at all: the user is told, nothing is built.
    w->ToEdit->SetText("");
    bool told = false;
    qm::lang::test::ModalSteps answer({[&] {
        told = Confirm && Confirm->Visible();
        if (Confirm) Confirm->ModalResult = 1;
    }});
    EXPECT_FALSE(w->ParseMessage(true));
    EXPECT_TRUE(told) << "the message box was shown";
    EXPECT_EQ("", Str(w->MessageText));
}

// The attachment list selects several rows: Delete removes every selected one and makes the
// row after the last removed current; the menu of a selected row offers to remove the whole
// selection, the menu of another row selects that row alone.
TEST_F(ComposeWindow, SelectedAttachmentsAreRemovedTogetherByKeyAndByTheMenu) {
    TComposeMessage* w = New();
    Attach(w, {"a.txt", "b.txt", "c.txt", "d.txt"});
    ASSERT_TRUE(w->AttachmentsList->MultiSelect());
    w->AttachmentsList->SetSelected(1, true);
    w->AttachmentsList->SetSelected(3, true);
    w->SetChangesMade(false);
    WORD key = 46; // Delete
    w->AttachmentsList->OnKeyDown(w->AttachmentsList, key, TShiftState());
    EXPECT_EQ(0, key) << "swallowed";
    EXPECT_EQ("a.txt|c.txt*|", Attached(w));
    EXPECT_EQ(1, w->AttachmentsList->ItemIndex());
    EXPECT_TRUE(w->ChangesMade);
    EXPECT_EQ("Attachments - 2 - Total Size: " + Str(lib_bytes_string(10)),
              Str(w->AttachmentTab->Caption()));

    // A right click on the unselected row replaces the selection by it.
    RightClick(w, 0);
    EXPECT_EQ("a.txt*|c.txt|", Attached(w));
    EXPECT_EQ(0, w->AttachmentsList->ItemIndex());
    EXPECT_EQ((std::vector<std::string>{"Open a.txt", "Remove a.txt from attachments"}),
              PopupItems());
    // On one of two selected rows: the whole selection.
    w->AttachmentsList->SetSelected(1, true);
    RightClick(w, 1);
    EXPECT_EQ("a.txt*|c.txt*|", Attached(w));
    EXPECT_EQ(1, w->AttachmentsList->ItemIndex()) << "the clicked row is the one Open takes";
    ASSERT_EQ((std::vector<std::string>{"Open c.txt", "Remove selected files from attachments"}),
              PopupItems());
    SharedPopupMenu->Items()->Items(1)->Click();
    EXPECT_EQ("", Attached(w));
    EXPECT_EQ(-1, w->AttachmentsList->ItemIndex());
    EXPECT_EQ("Attachments", Str(w->AttachmentTab->Caption()));

    // Backspace with nothing selected removes nothing and leaves no current row.
    Attach(w, {"e.txt"});
    w->AttachmentsList->SetItemIndex(-1);
    w->SetChangesMade(false);
    key = 8;
    w->AttachmentsList->OnKeyDown(w->AttachmentsList, key, TShiftState());
    EXPECT_EQ("e.txt|", Attached(w));
    EXPECT_EQ(-1, w->AttachmentsList->ItemIndex());
    EXPECT_FALSE(w->ChangesMade);
}

// The server drops the connection while it holds the message: the completion says so
// (code 2), nothing is kept in Sent, and the window keeps the message, its changes and its
// draft, so that Send can try again.
TEST_F(ComposeWindow, AConnectionDroppedMidSendFailsWithCodeTwoAndKeepsTheMessage) {
    if (!StartServer()) return;
    TComposeMessage* w = New();
    w->ToEdit->SetText("ann@example.org");
    w->Memo->SetText("DROP-ME please");
    w->SaveDraft();
    const int draft = w->DraftId;
    ASSERT_GT(draft, 0);
    w->Memo->SetText("DROP-ME now");
    ASSERT_TRUE(w->ChangesMade);
    // The window's completion, with the code noted on the way.
    struct Seen {
        TComposeMessage* window;
        std::vector<int> codes;
    } seen{w, {}};
    w->SendMessage();
    ASSERT_EQ(1, w->SendsRunning);
    // (The client is made once the message is built.)
    ASSERT_TRUE(PumpUntil([&] { return w->Smtp && w->Smtp->Busy(); }, 40s));
    w->Smtp->OnCompletion = SmtpCompletion(
        [](void* context, int id, int code, const char* text) {
            auto* s = static_cast<Seen*>(context);
            s->codes.push_back(code);
            s->window->SmtpCompletion(id, code, text);
        },
        &seen);
    PumpUntil([&] { return w->SendsRunning == 0; }, 40s);
    EXPECT_EQ(std::vector<int>{2}, seen.codes);
    EXPECT_EQ("Failed to send message", Str(w->Status->Panels()->Items(0)->Text()));
    EXPECT_NE(std::string::npos,
              Str(w->Status->Panels()->Items(1)->Text()).find("closed unexpectedly"))
        << Str(w->Status->Panels()->Items(1)->Text());
    EXPECT_EQ(0, server_->Count("message"));
    EXPECT_EQ(0, Live(Folder("Sent")));
    EXPECT_EQ(1, Live(Folder("Drafts")));
    EXPECT_EQ(draft, w->DraftId);
    EXPECT_TRUE(w->ChangesMade);
    EXPECT_EQ("DROP-ME now", Str(w->Memo->Text()));
    EXPECT_NE(std::string::npos, Str(w->MessageText).find("DROP-ME now"));
}

// A subject and a display name that are not ASCII are stored as encoded words and come back
// whole when the draft is loaded again (a long subject folded into several words too).
TEST_F(ComposeWindow, TextsThatAreNotAsciiComeBackWholeFromTheStoredDraft) {
    store_.full_name = "J\xC3\xB6rg M\xC3\xBCller";
    TComposeMessage* w = New();
    w->ViewMenu->Items(5)->Click(); // Subject
    const std::string subject = "Gr\xC3\xBC\xC3\x9F"
                                "e aus M\xC3\xBC"
                                "nchen und K\xC3\xB6"
                                "ln, "
                                "wie versprochen";
    w->SubjectEdit->SetText(subject.c_str());
    w->ToEdit->SetText("ann@example.org");
    w->SaveDraft();
    ASSERT_GT(w->DraftId, 0);
    std::string stored;
    ASSERT_TRUE(MessageReadStoredText(w->DraftId, &stored));
    const std::string head = stored.substr(0, stored.find("\r\n\r\n"));
    for (unsigned char c : head)
        ASSERT_LT(c, 0x80) << head;
    TComposeMessage* edit = new TComposeMessage(nullptr);
    windows_.push_back(edit);
    edit->SetAccount(kAccount);
    ASSERT_TRUE(edit->SetMessage(*MessageIndexGet(w->DraftId)));
    EXPECT_EQ(subject, Str(edit->Headers.Get("Subject")));
    EXPECT_EQ("J\xC3\xB6rg M\xC3\xBCller <me@example.com>", Str(edit->Headers.Get("From")));
}

// Closing a changed window asks; Escape and "Cancel Close" keep it open with nothing sent,
// "Send Now" keeps it open until the send has gone and then closes it, "Discard Message"
// closes it with nothing stored.
TEST_F(ComposeWindow, TheCloseQuestionKeepsSendsOrDiscardsTheMessage) {
    if (!StartServer()) return;
    const struct {
        const char* what;
        int press; // 0: Escape, else the button's result
        bool sent;
    } cases[] = {{"escape", 0, false},
                 {"cancel close", 7, false},
                 {"send now", 1, true},
                 {"discard message", 4, false}};
    int sends = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TComposeMessage* w = New();
        w->Show();
        w->ToEdit->SetText("ann@example.org");
        w->Memo->SetText(c.what);
        ASSERT_TRUE(w->ChangesMade);
        std::string buttons;
        qm::lang::test::ModalSteps steps({[&] {
            buttons = Str(Confirm->FirstButton->Caption()) + "|" +
                      Str(Confirm->SecondButton->Caption()) + "|" +
                      Str(Confirm->ThirdButton->Caption());
            if (c.press == 0) {
                WORD key = VK_ESCAPE;
                Confirm->OnKeyDown(Confirm, key, TShiftState());
            } else if (c.press == 7) {
                Confirm->FirstButton->Click();
            } else if (c.press == 1) {
                Confirm->SecondButton->Click();
            } else {
                Confirm->ThirdButton->Click();
            }
        }});
        w->Close();
        EXPECT_EQ("Cancel Close|Send Now|Discard Message", buttons);
        if (c.sent) {
            EXPECT_TRUE(w->Visible()) << "open while the send runs";
            PumpUntil([&] { return !w->Visible(); }, 40s);
            ++sends;
        }
        EXPECT_EQ(c.press == 4 || c.sent, !w->Visible());
        EXPECT_EQ(sends, server_->Count("message"));
        EXPECT_EQ(0, Live(Folder("Drafts")));
        w->Hide();
    }
}

// A send builds its message away from the window's thread: a file attachment that cannot be
// read is told in the status bar and a queued message box, and nothing is sent; a window
// deleted while its message is being built sends nothing either.
TEST_F(ComposeWindow, ASendsBuildThatFailsOrWhoseWindowGoesSendsNothing) {
    if (!StartServer()) return;
    TComposeMessage* w = New();
    w->ToEdit->SetText("ann@example.org");
    w->AttachmentAddFile("/nonexistent-folder/notes.txt");
    Send(w);
    EXPECT_EQ("Failed to send message", Str(w->Status->Panels()->Items(0)->Text()));
    EXPECT_EQ("Can't read attachment (/nonexistent-folder/notes.txt)",
              Str(w->Status->Panels()->Items(1)->Text()));
    ASSERT_EQ(1u, Told()) << "the queued message box";
    EXPECT_EQ("Can't read attachment (/nonexistent-folder/notes.txt)", Shown()[0]);
    EXPECT_TRUE(w->ChangesMade);

    auto* going = new TComposeMessage(nullptr);
    going->SetAccount(kAccount);
    going->ReplyToMessage(-1, false);
    going->ToEdit->SetText("ann@example.org");
    AttachmentData big;
    big.Path = "big.bin";
    big.ContentType = "application/octet-stream";
    big.Data = AnsiString(std::string(4 << 20, 'x'));
    big.InMemory = true;
    going->Attachments.Add(big);
    going->AttachmentsList->Items()->Add(big.Path);
    going->SendMessage();
    EXPECT_EQ(1, going->SendsRunning);
    delete going;
    PumpFor(500ms);
    EXPECT_EQ(0, server_->Count("message"));
    EXPECT_EQ(0, Live(Folder("Sent")));
}

} // namespace
