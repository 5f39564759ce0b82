// A fixture for the shared files window's tests: the index fixture's preferences, index and
// temporary shared folder (sync/xfileindex_testing.h), with an account whose web address is
// known, the window's module started, and the window made unshown on first use.
#pragma once

#include "platform/vcl/application.h"
#include "platform/vcl/dialogs.h"
#include "sharing/putfile.h"
#include "sharing/sharejob.h"
#include "shell/messagequeue.h"
#include "shell/windowregistry.h"
#include "sync/session.h"
#include "sync/xfileindex_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

inline std::string Text(const AnsiString& s) {
    return s.c_str();
}

// Runs the shares to their end as a person would: each replace question is read from the
// progress window (into questions, when given) and answered there with the next of replies
// (IDYES, IDNO; anything else or none left: Cancel); then the queued messages are shown. No
// turn of the message loop runs, so that no timer of the sync acts meanwhile.
inline void FinishShares(std::vector<int>* replies = nullptr,
                         std::vector<std::string>* questions = nullptr) {
    for (;;) {
        ShareJobRunNow();
        if (!ShareJobRunning()) break;
        TShareProgress* window = ShareJobProgress();
        if (!window) {
            ADD_FAILURE() << "a share asks without its window";
            return;
        }
        EXPECT_TRUE(window->Visible());
        EXPECT_TRUE(window->YesButton->Visible());
        EXPECT_TRUE(window->QuestionLabel->Visible());
        if (questions) questions->push_back(Text(window->QuestionLabel->Caption()));
        int reply = IDCANCEL;
        if (replies && !replies->empty()) {
            reply = replies->front();
            replies->erase(replies->begin());
        }
        IButton* button = reply == IDYES  ? window->YesButton
                          : reply == IDNO ? window->NoButton
                                          : window->CancelButton;
        button->Click();
    }
    ShowWaitingMessagesForTesting();
}

class PutFileTest : public XFileIndexTest {
  protected:
    void SetUp() override {
        Application->Initialize();
        XFileIndexTest::SetUp();
        // A whole account, so that showing the window asks for nothing.
        prefs_->upload_pop_server = "mail.example.org:110";
        prefs_->upload_smtp_server = "mail.example.org";
        prefs_->upload_smtp_auth_user = "ann";
        prefs_->upload_smtp_auth_pass = "secret";
        prefs_->upload_base_url = "http://web.example.org/users/ann@example.org/";
        PutFileModuleStart();
    }
    void TearDown() override {
        QuillmateCloseAllWindows();
        delete PutFile;
        PutFile = nullptr;
        PopGetQuotaCallback("+OK cur=0 max=0");
        XFileIndexTest::TearDown();
    }
    TPutFile* Window() {
        PutFileStart(false);
        EXPECT_NE(PutFile, nullptr);
        return PutFile;
    }
    // A record with the fields the list reads.
    static int AddRecord(const char* name, int64_t size = 0, int32_t local = 0,
                         int32_t server = 0, const char* mtime = nullptr) {
        XFileIndex r;
        r.name = name;
        r.size = size;
        r.local_write_time = local;
        r.server_time = server;
        r.saved_on_server = true;
        if (mtime) r.pairs.Set("u_mtime", mtime);
        XFileAdd(r, true);
        return XFiles.Count() - 1;
    }
    // The rows of the list: name, then the size column's text, "|" between rows.
    static std::vector<std::string> Rows(TPutFile* w) {
        std::vector<std::string> rows;
        for (int i = 0; i < w->UploadList->Items()->Count(); ++i)
            rows.push_back(Text(w->UploadList->Items()->Item(i)->Caption()));
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    static const FileEntry* Entry(TPutFile* w, const char* name) {
        for (int i = 0; i < w->UploadList->file_entries.Count(); ++i)
            if (w->UploadList->file_entries.Item(i).file_name == name)
                return &w->UploadList->file_entries.Item(i);
        return nullptr;
    }
    static std::string Cell(TPutFile* w, const char* row, int column) {
        const int i = w->UploadList->FindItemIndex(row);
        if (i < 0) return "<no row>";
        TStrings* subs = w->UploadList->Items()->Item(i)->SubItems();
        return column - 1 < subs->Count() ? Text(subs->Get(column - 1)) : "";
    }
};

