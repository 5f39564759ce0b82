// The message preview: the header rows of a message (their order, the reminder and the
// attachment rows, the panel's height), what each row shows at a moment (presence, dates with
// the sender's zone and relative times, sizes), the once-a-second redraw of the rows whose
// texts moved, the mark-as-read after one second, and the parts: the menu, the temporary names
// handed to a recording opener, programs never opened, "Save All" never replacing a file.
#include "mail/store_testing.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "contacts/presence.h"
#include "controls/ilistbox.h"
#include "controls/ilistview.h"
#include "controls/ipanel.h"
#include "controls/zrichedit.h"
#include "mail/cache.h"
#include "mail/flags.h"
#include "mail/headers.h"
#include "controls/ibutton.h"
#include "mail/messagelist.h"
#include "mail/notices.h"
#include "mail/preview.h"
#include "platform/vcl/application.h"
#include "platform/vcl/dialogs.h"
#include "prefs/store/preferences.h"
#include "runtime/scheduler.h"
#include "shell/userdata.h"
#include "shell/messagequeue.h"

namespace {

namespace fs = std::filesystem;

std::string Text(const AnsiString& s) {
    return s.c_str();
}

class Preview : public MailStoreTest {
  protected:
    void SetUp() override {
        MailStoreTest::SetUp();
        WaitingMessagesFree();
        before_ = Preferences;
        Preferences = &store_;
        AList<EmailAccount> accounts = Accounts({"me"});
        accounts.Item(0).email = "me@example.com";
        MessagesLoad(accounts);
        online_htable_free();
        // A recording opener in place of the desktop's.
        dir_ = fs::temp_directory_path() / ("preview-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "bin");
        log_ = dir_ / "opened.txt";
        std::ofstream(dir_ / "bin" / "xdg-open")
            << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$QM_OPENER_LOG\"\n";
        fs::permissions(dir_ / "bin" / "xdg-open", fs::perms::owner_all);
        old_path_ = std::getenv("PATH");
        setenv("PATH", ((dir_ / "bin").string() + ":" + old_path_).c_str(), 1);
        setenv("QM_OPENER_LOG", log_.c_str(), 1);
        fs::remove_all(FileTemp("").c_str());
    }
    void TearDown() override {
        qm::SetDialogScript(nullptr);
        delete MessageList;
        setenv("PATH", old_path_.c_str(), 1);
        unsetenv("QM_OPENER_LOG");
        fs::remove_all(dir_);
        fs::remove_all(FileTemp("").c_str());
        online_htable_free();
        Preferences = before_;
        MailStoreTest::TearDown();
    }
    static int Add(const char* folder, const std::string& text) {
        int id = -1;
        EXPECT_TRUE(MessageAdd(folder, text.c_str(), MessageDefaultFlags(), false, true, &id));
        return id;
    }
    // The list window with its one row selected and its preview filled.
    static TMessageList* Show(int id) {
        QuillmateFindMessageListWindow();
        MessageList->FillListDo();
        TListItems* items = MessageList->List->Items();
        for (int r = 0; r < items->Count(); ++r)
            if (reinterpret_cast<intptr_t>(items->Item(r)->Data()) == id)
                items->Item(r)->SetSelected(true);
        MessageList->FillHeadersAndBody();
        return MessageList;
    }
    static std::vector<std::string> Rows() {
        std::vector<std::string> rows;
        TStrings* items = MessageList->Headers->Items();
        for (int i = 0; i < items->Count(); ++i)
            rows.push_back(items->Get(i).c_str());
        return rows;
    }
    // The lines the opener recorded, once there are count of them (or after ten seconds).
    std::vector<std::string> Opened(size_t count) {
        std::vector<std::string> lines;
        for (int i = 0; i < 200; ++i) {
            lines.clear();
            std::ifstream in(log_);
            for (std::string line; std::getline(in, line);)
                lines.push_back(line);
            if (lines.size() >= count) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return lines;
    }
    static std::string WithParts(std::initializer_list<std::pair<const char*, const char*>> parts) {
        std::string text = "From: Ann <ann@x.org>\r\nTo: me@example.com\r\nSubject: files\r\n"
                           "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"B\"\r\n"
                           "\r\n--B\r\nContent-Type: text/plain\r\n\r\nsee the files\r\n";
        for (const auto& [name, type] : parts)
            text += std::string("--B\r\nContent-Type: ") + type + "; name=\"" + name +
                    "\"\r\nContent-Disposition: attachment; filename=\"" + name +
                    "\"\r\n\r\ncontent of " + name + "\r\n";
        return text + "--B--\r\n";
    }

    TPreferences store_{{"/nonexistent-user/", "/nonexistent-program/"}};
    TPreferences* before_ = nullptr;
    fs::path dir_, log_;
    std::string old_path_;
};

TEST_F(Preview, RowsFollowTheShownHeadersTheReminderAndTheParts) {
    const int plain = Add("me/Inbox", "Subject: hello\r\nX-Other: x\r\nFrom: Ann <ann@x.org>\r\n"
                                      "\r\nThe body\r\n");
    Show(plain);
    EXPECT_EQ((std::vector<std::string>{"From: Ann <ann@x.org>", "Subject: hello"}), Rows());
    EXPECT_NE(std::string::npos, Text(MessageList->Body->Text()).find("The body"));
    EXPECT_EQ(MessageList->Headers->ItemHeight() * 2 + 5, MessageList->HeaderPanel->Height());
    // A "Cc" header is the "CC" row; the reminder row follows the headers.
    const int copied = Add("me/Inbox", "From: a@x.org\r\nCc: b@y.org,  c@z.org\r\nSubject: s\r\n\r\n.\r\n");
    MessageIndexGet(copied)->reminder = kNow + 60;
    delete MessageList;
    Show(copied);
    EXPECT_EQ((std::vector<std::string>{"From: a@x.org", "CC: b@y.org, c@z.org", "Subject: s",
                                        "Remind At: " + std::to_string(kNow + 60)}),
              Rows());
    // One part is "Attachment"; seven parts are numbered, the panel growing by five only.
    const int one = Add("me/Inbox", WithParts({{"report.pdf", "application/pdf"}}));
    delete MessageList;
    Show(one);
    EXPECT_EQ("Attachment: report.pdf", Rows().back());
    const int seven = Add("me/Inbox", WithParts({{"a.txt", "text/plain"}, {"b.txt", "text/plain"},
                                                 {"c.txt", "text/plain"}, {"d.txt", "text/plain"},
                                                 {"e.txt", "text/plain"}, {"f.txt", "text/plain"},
                                                 {"g.txt", "text/plain"}}));
    delete MessageList;
    Show(seven);
    const std::vector<std::string> rows = Rows();
    ASSERT_EQ(10u, rows.size());
    EXPECT_EQ("Attachment 1: a.txt", rows[3]);
    EXPECT_EQ("Attachment 7: g.txt", rows[9]);
    EXPECT_EQ(MessageList->Headers->ItemHeight() * (3 + 5) + 5, MessageList->HeaderPanel->Height());
    // A message that is gone clears the preview and disables the buttons.
    MessagePreviewControls gone;
    gone.id = 999999;
    gone.body = MessageList->Body;
    gone.headers = MessageList->Headers;
    gone.header_panel = MessageList->HeaderPanel;
    gone.button_panel = MessageList->MessageButtonPanel;
    EXPECT_FALSE(MessageListFillHeadersAndBody(gone));
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ("", Text(MessageList->Body->Text()));
    EXPECT_FALSE(MessageList->ReplyButton->Enabled());
}

TEST_F(Preview, PartNumbersReadBackFromTheRowNames) {
    const struct {
        const char* name;
        int part;
    } cases[] = {{"Attachment", 0}, {"Attachment 1", 0}, {"Attachment 2", 1},
                 {"Attachment 12", 11}, {"From", -1}, {"attachment 2", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(c.part, AttachmentRowPart(c.name)) << c.name;
    EXPECT_EQ("Attachment", Text(AttachmentRowName(0, 1)));
    EXPECT_EQ("Attachment 3", Text(AttachmentRowName(2, 5)));
}

TEST_F(Preview, ARowShowsPresenceDatesAndRelativeTimesForTheMomentAsked) {
    const int received = Add("me/Inbox", "From: Ann <ann@x.org>\r\nTo: Bo <bo@y.org>\r\n"
                                         "Subject: s\r\nDate: Tue, 09 Nov 2004 06:33:20 -0500\r\n"
                                         "\r\n.\r\n");
    OnlineContactStatusSet("ann@x.org state=online msg=\"at lunch\"");
    OnlineContactStatusSet("bo@y.org state=online");
    const MessageIndex& record = *MessageIndexGet(received);
    const ParsedMessage& message = *MessageGet(received, false);
    auto at = [&](const char* name, const char* value, int32_t time) {
        HeaderDisplay d;
        d.value = value;
        HeaderGetDisplayText(record, message, time, name, d);
        return d;
    };
    // A received message's single sender has presence, its recipient not.
    const HeaderDisplay from = at("From", "Ann <ann@x.org>", kNow);
    EXPECT_NE(std::string::npos, Text(from.first).find("at lunch")) << Text(from.first);
    EXPECT_EQ("", Text(at("To", "Bo <bo@y.org>", kNow).first));
    EXPECT_EQ("", Text(at("From", "Ann <ann@x.org>, bo@y.org", kNow).first))
        << "two addresses show no presence";
    // The date: local (UTC here) in the value, the sender's own time and zone beside it, and
    // how long ago it was.
    const HeaderDisplay date = at("Date", "Tue, 09 Nov 2004 06:33:20 -0500", kNow);
    EXPECT_NE(std::string::npos, Text(date.value).find("11:33")) << Text(date.value);
    EXPECT_NE(std::string::npos, Text(date.first).find("6:33")) << Text(date.first);
    EXPECT_NE(std::string::npos, Text(date.first).find("-0500")) << Text(date.first);
    EXPECT_NE(Text(date.second), Text(at("Date", "x", kNow + 7200).second))
        << "the relative time moves with the moment";
    const int local = Add("me/Inbox", "From: a@x.org\r\nDate: Tue, 09 Nov 2004 11:33:20 +0000\r\n"
                                      "\r\n.\r\n");
    HeaderDisplay same;
    same.value = "x";
    HeaderGetDisplayText(*MessageIndexGet(local), *MessageGet(local, false), kNow, "Date", same);
    EXPECT_EQ("", Text(same.first)) << "a sender in the local zone shows no second date";
}

TEST_F(Preview, TheRedrawCheckRepaintsOnlyRowsWhoseTextsMoved) {
    const int id = Add("me/Inbox", "From: Ann <ann@x.org>\r\nSubject: s\r\n"
                                   "Date: Tue, 09 Nov 2004 11:33:15 +0000\r\n\r\n.\r\n");
    Show(id);
    IListBox* headers = MessageList->Headers;
    ASSERT_EQ(3, headers->Items()->Count()); // From, Date, Subject
    // Five seconds after the message's time its relative time is still moving: the Date row
    // is repainted, From and Subject are not.
    EXPECT_EQ(std::vector<int>{1}, MessageHeadersRedrawCheck(headers, id));
    EXPECT_TRUE(headers->DoubleBuffered);
    // An hour later nothing moves within five seconds: nothing is repainted.
    rtl_clock_set(int64_t(kNow + 3600) * 1000000);
    EXPECT_TRUE(MessageHeadersRedrawCheck(headers, id).empty());
    // A presence change just now moves the From row.
    OnlineContactStatusSet("ann@x.org state=online");
    EXPECT_EQ(std::vector<int>{0}, MessageHeadersRedrawCheck(headers, id));
    // A message that is gone leaves the box alone.
    EXPECT_TRUE(MessageHeadersRedrawCheck(headers, 999999).empty());
    // The check over the mail windows reaches the list window's rows.
    rtl_clock_set(int64_t(kNow + 3600) * 1000000);
    ContactsRedrawCheckDo();
}

TEST_F(Preview, AMessageSelectedForOneSecondBecomesRead) {
    const int id = Add("me/Inbox", "From: a@x.org\r\nSubject: s\r\n\r\n.\r\n");
    Show(id);
    EXPECT_FALSE(MessageIndexGet(id)->read);
    for (int tick = 0; tick < 9; ++tick)
        CallMePoint1();
    EXPECT_FALSE(MessageIndexGet(id)->read) << "not before a second";
    // Another selection change restarts the wait.
    MessageList->FillHeadersAndBody();
    for (int tick = 0; tick < 9; ++tick)
        CallMePoint1();
    EXPECT_FALSE(MessageIndexGet(id)->read);
    CallMePoint1();
    EXPECT_TRUE(MessageIndexGet(id)->read);
}

TEST_F(Preview, OpenedPartsGoToPrivateTemporaryFilesUnderFreeNames) {
    const int id = Add("me/Inbox", WithParts({{"report.pdf", "application/pdf"},
                                              {"notes", "text/plain"}}));
    // (The message is asked for at each use, as the menu does: loading the parts' data puts a
    // new record in the cache.)
    for (int i = 0; i < 5; ++i)
        OpenMessagePart(MessageGet(id, false), 0, kPartOpen);
    OpenMessagePart(MessageGet(id, false), 1, kPartView);
    // Each opener is a process of its own, and they write their lines in the order they are
    // given the processor, not the order they were started.
    std::vector<std::string> opened = Opened(6);
    std::sort(opened.begin(), opened.end());
    const std::string temp = FileTemp("").c_str();
    EXPECT_EQ((std::vector<std::string>{temp + "notes", temp + "report.pdf", temp + "report1.pdf",
                                        temp + "report2.pdf", temp + "report3.pdf",
                                        temp + "report4.pdf"}),
              opened);
    EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write,
              fs::status(temp + "report.pdf").permissions() & fs::perms::all)
        << "the user's alone";
    EXPECT_EQ("content of report.pdf", Read(temp + "report.pdf"));
    // All five names taken: the user is told that the first cannot be written, and nothing is
    // opened.
    EXPECT_EQ(0, WaitingMessageCount());
    OpenMessagePart(MessageGet(id, false), 0, kPartOpen);
    EXPECT_EQ(1, WaitingMessageCount());
    WaitingMessagesFree();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(6u, Opened(6).size());
}

TEST_F(Preview, AProgramOrScriptIsNeverOpenedButMayBeSaved) {
    const int id = Add("me/Inbox", WithParts({{"setup.sh", "application/x-sh"},
                                              {"tool", "application/x-executable"}}));
    std::vector<std::string> asked;
    fs::create_directories(dir_ / "saved");
    int answer = IDCANCEL;
    qm::SetDialogScript([&](const qm::DialogRequest& r) {
        qm::DialogAnswer a;
        if (r.kind == qm::DialogRequest::MessageBox) {
            asked.push_back(r.text.c_str());
            a.button = answer;
        } else if (r.kind == qm::DialogRequest::SaveFile) {
            a.accepted = true;
            a.files.push_back((dir_ / "saved" / r.file_name.c_str()).c_str());
        }
        return a;
    });
    OpenMessagePart(MessageGet(id, false), 0, kPartOpen);
    OpenMessagePart(MessageGet(id, false), 1, kPartView);
    ASSERT_EQ(2u, asked.size());
    EXPECT_NE(std::string::npos, asked[0].find("setup.sh"));
    EXPECT_NE(std::string::npos, asked[0].find("application/x-sh"));
    EXPECT_NE(std::string::npos, asked[1].find("application/x-executable"));
    EXPECT_FALSE(fs::exists(FileTemp("setup.sh").c_str()));
    answer = IDOK;
    OpenMessagePart(MessageGet(id, false), 0, kPartOpen);
    EXPECT_EQ("content of setup.sh", Read((dir_ / "saved" / "setup.sh").string()));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(log_)) << "the opener was never called";
}

TEST_F(Preview, SaveAllNeverReplacesAFile) {
    const int id = Add("me/Inbox", WithParts({{"a.txt", "text/plain"}, {"a.txt", "text/plain"},
                                              {"b.txt", "text/plain"}}));
    const fs::path folder = dir_ / "out";
    fs::create_directories(folder);
    std::ofstream(folder / "b.txt") << "mine";
    qm::SetDialogScript([&](const qm::DialogRequest& r) {
        qm::DialogAnswer a;
        if (r.kind == qm::DialogRequest::ChooseFolder) {
            a.accepted = true;
            a.folder = folder.c_str();
        }
        return a;
    });
    OpenMessagePart(MessageGet(id, false), 0, kPartSaveAll);
    EXPECT_EQ("content of a.txt", Read((folder / "a.txt").string()));
    EXPECT_EQ("content of a.txt", Read((folder / "a1.txt").string()))
        << "a second part of the same name gets a number";
    EXPECT_EQ("mine", Read((folder / "b.txt").string())) << "a file there is never replaced";
    EXPECT_EQ("content of b.txt", Read((folder / "b1.txt").string()));
}

} // namespace
