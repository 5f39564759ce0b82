/*
 * Types into the account page's edits inside a preferences window filled from a temporary store,
 * and compares the derived user name and servers after each key, then checks when Next becomes
 * enabled. A test sets the store's values first, builds a window over the store, calls FillForm so
 * that the edits take those values, and only then types. The typing goes through each edit's
 * change handler, which is where the derivation and the button's state come from. Neither test
 * shows the window or clicks Next.
 */
#include "prefs/window/accountpage.h"

#include "appearance/fonts.h"
#include "controls/ibutton.h"
#include "controls/iedit.h"
#include "prefs/store/preferences.h"
#include "prefs/window/prefswindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Gives each test a store over its own folders, named after the running test, so no test reads
// another's saved preferences.
class AccountDerivation : public testing::Test {
  protected:
    void SetUp() override {
        root_ = fs::path(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") /
                ("accountpage_" +
                 std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears what an earlier run may have left when it ended before TearDown.
        fs::remove_all(root_);
        fs::create_directories(root_ / "user");
        fs::create_directories(root_ / "program");
        store_ = std::make_unique<TPreferences>(
            PrefsFolders{(root_ / "user").string().append("/").c_str(),
                         (root_ / "program").string().append("/").c_str()});
        store_->PrefsCreate();
        store_->SetOldValues();
    }
    void TearDown() override {
        // The store goes before its folders are deleted. The windows pointing to it are locals of
        // the test bodies, so they are already gone by now.
        store_.reset();
        fs::remove_all(root_);
    }
    fs::path root_;
    std::unique_ptr<TPreferences> store_;
};

// Types the text into the edit one key at a time, as the user does: each key changes the
// edit's text and so fires its change handler.
void Type(IEdit* edit, const std::string& text, const std::function<void()>& after_each = {}) {
    // Each key is appended to the text already there: typing "c" into "a@b" gives "a@bc", and "x"
    // into a server derived as "b" gives "bx".
    for (char c : text) {
        edit->SetText(edit->Text() + AnsiString(std::string(1, c).c_str()));
        if (after_each) after_each();
    }
}

// Joins the three derived fields, so one comparison shows which of them followed: "a@bc|bc|bx"
// means the SMTP server alone stayed behind.
std::string Fields(AccountPage* page) {
    return std::string(page->User()->Text().c_str()) + "|" + page->PopServer()->Text().c_str() +
           "|" + page->SmtpServer()->Text().c_str();
}

TEST_F(AccountDerivation, EveryKeystrokeOfTheAddressDerivesTheUserNameAndServers) {
    struct Step {
        char field; // 'e' e-mail, 'p' password, 'n' full name, 's' SMTP server, 'o' POP server
        const char* typed;
    };
    struct Case {
        const char* what;
        // Stored values the window is filled from: e-mail, user, POP server, SMTP server.
        const char* stored[4];
        // Typed before recording starts, so these steps leave no entry in after_each.
        std::vector<Step> before;
        const char* typed;                   // into the e-mail edit, one key at a time
        std::vector<std::string> after_each; // user|pop|smtp after each key
        // Can be true while every field still follows: typing the full name marks the page edited,
        // yet the empty fields equal the last derived empty values.
        bool edited;
    } cases[] = {
        {"a fresh account: the user name is the whole address, the servers its domain",
         {"", "", "", ""},
         {},
         "al@b.c",
         {"a||", "al||", "al@||", "al@b|b|b", "al@b.|b.|b.", "al@b.c|b.c|b.c"},
         false},
        {"an address without an at sign derives empty servers",
         {"", "", "", ""},
         {},
         "ann",
         {"a||", "an||", "ann||"},
         false},
        {"the password never stops the derivation",
         {"", "", "", ""},
         {{'p', "pw"}},
         "a@b",
         {"a||", "a@||", "a@b|b|b"},
         false},
        {"after the full name, fields holding the last derived values keep following",
         {"", "", "", ""},
         {{'n', "Ann"}},
         "a@b",
         {"a||", "a@||", "a@b|b|b"},
         true},
        {"a server typed by hand stays; the others follow",
         {"", "", "", ""},
         {{'e', "a@b"}, {'s', "x"}},
         "c",
         {"a@bc|bc|bx"},
         true},
        {"values filled in from the store count as edited: only matching ones follow",
         {"old@a.com", "u", "a.com", "mail.a.com"},
         {},
         "x",
         {"u|a.comx|mail.a.com"},
         true},
        {"only the address stored: the rest is derived wholesale",
         {"old@a.com", "", "", ""},
         {},
         "x",
         {"old@a.comx|a.comx|a.comx"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The store is shared by all cases, so each one assigns all four values, empty ones
        // included, to replace those of the case before.
        store_->upload_email = c.stored[0];
        store_->upload_smtp_auth_user = c.stored[1];
        store_->upload_pop_server = c.stored[2];
        store_->upload_smtp_server = c.stored[3];
        store_->SetOldValues();
        TPreferencesWindow w(store_.get());
        w.FillForm(false);
        AccountPage* page = w.Account();
        for (const Step& s : c.before) {
            IEdit* edit = s.field == 'e'   ? page->Email()
                          : s.field == 'p' ? page->Password()
                          : s.field == 'n' ? page->FullName()
                          : s.field == 's' ? page->SmtpServer()
                                           : page->PopServer();
            Type(edit, s.typed);
        }
        std::vector<std::string> seen;
        Type(page->Email(), c.typed, [&] { seen.push_back(Fields(page)); });
        // Also checks the count: one entry for each character typed.
        EXPECT_EQ(seen, c.after_each);
        EXPECT_EQ(page->AccountEdited(), c.edited);
    }
}

TEST_F(AccountDerivation, NextIsAllowedOnlyWithTheFiveEditsFilled) {
    TPreferencesWindow w(store_.get());
    w.FillForm(false);
    AccountPage* page = w.Account();
    // Nothing has been typed yet, so the button is brought up to date by hand; from here on the
    // edits' changes do it.
    page->RequiredPrefChanged();
    EXPECT_FALSE(page->NextButton()->Enabled());
    // The address also fills the user name and both servers ("example.org"), which leaves one of
    // the five edits empty.
    Type(page->Email(), "ann@example.org");
    EXPECT_FALSE(page->NextButton()->Enabled()); // no password yet
    Type(page->Password(), "s");
    EXPECT_TRUE(page->NextButton()->Enabled());
    page->SmtpServer()->SetText("");
    EXPECT_FALSE(page->NextButton()->Enabled());
    // One character is enough: the edit has to be non-empty, not a plausible server name.
    Type(page->SmtpServer(), "m");
    EXPECT_TRUE(page->NextButton()->Enabled());
    // The full name is not needed.
    EXPECT_TRUE(page->FullName()->Text().IsEmpty());
    // The password edit shows stars.
    EXPECT_EQ(page->Password()->PasswordChar(), '*');
}

} // namespace
