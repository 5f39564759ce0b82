// The about text from fixture files of the program folder and an injected build time, the
// server page addresses from the account preferences, which of them the help opens in a
// browser (a real process stands in for the desktop's opener), and the features' texts.
#include "prefs/store/helptexts.h"

#include "controls/linkopen_testing.h"
#include "lang/confirm_testing.h"
#include "controls/zrichedit.h"
#include "lang/guiconfirm.h"
#include "platform/rtl/clock.h"
#include "platform/win/tls.h"
#include "prefs/store/preferences.h"
#include "runtime/version.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int64_t kNow = 1800000000; // seconds since 1970
constexpr int kDay = 86400;

std::string Fixtures(const char* name) {
    return std::string(QM_SOURCE_DIR) + "/prefs/store/testdata/about/" + name + "/";
}

class HelpTexts : public qm::controls::test::Opener {
  protected:
    void SetUp() override {
        Opener::SetUp();
        root_ = fs::path(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") /
                ("helptexts_" +
                 std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(root_);
        fs::create_directories(root_);
        store_ = std::make_unique<TPreferences>(
            PrefsFolders{(root_.string() + "/").c_str(), (root_.string() + "/").c_str()});
        store_->PrefsCreate();
        store_->upload_pop_server = "mail.example.org";
        store_->upload_email = "ann@example.org";
        rtl_clock_set(kNow * 1000000);
    }
    void TearDown() override {
        rtl_clock_real();
        fs::remove_all(root_);
        Opener::TearDown();
    }
    std::string Head() const {
        return std::string(ProgramName()) + " Version " + ProgramVersion() + " (" +
               ProgramBuildDate() + ")";
    }
    std::string Tls() const {
        return "\n \n\nEncryption using " + TlsLibraryVersionText() + "\n \n";
    }
    // The message the help shows, read from the question window, which is then closed.
    std::string HelpMessageShown() {
        std::string shown;
        qm::lang::test::ModalSteps steps({[&] {
            shown =
                std::string(Confirm->Caption().c_str()) + "|" + Confirm->message->Text().c_str();
            Confirm->FirstButton->Click();
        }});
        EXPECT_FALSE(HelpContents(*store_));
        EXPECT_TRUE(steps.Done());
        // The window breaks the message into lines of its width.
        for (size_t at; (at = shown.find("\r\n")) != std::string::npos;)
            shown.erase(at, 2);
        return shown;
    }

    fs::path root_;
    std::unique_ptr<TPreferences> store_;
};

TEST_F(HelpTexts, AboutTextFromTheProgramFoldersFilesAndTheBuildsAge) {
    const std::string download = "Download the latest version from http://mail.example.org:7080/" +
                                 std::string(AliasText().c_str()) + "/";
    const std::string bugs_to =
        std::string(" \nPlease email any bug reports to ") + SupportEmail() + "\n \n";
    struct Case {
        const char* folder;
        int age; // of the build, in seconds
        std::string expected;
    };
    const Case cases[] = {
        // The ".text" file wins over ".txt"; the bug-report file's line shows at any age.
        {"text", 400 * kDay,
         Head() + "\nCopyright 2019 Text File Makers\n \n" + download + Tls() +
             " \nReport bugs at the front desk\n \n"},
        // Without ".text", the ".txt" file; a young build asks for bug reports.
        {"txt", 59 * kDay + 86399,
         Head() + "\nCopyright 2001 From The Txt File\n \n" + download + Tls() + bugs_to},
        // 60 whole days old: no bug-report line.
        {"txt", 60 * kDay, Head() + "\nCopyright 2001 From The Txt File\n \n" + download + Tls()},
        // A build time in the future, or exactly now: no bug-report line either.
        {"none", -100, Head() + "\n" + kBuiltInCopyright + "\n \n" + download + Tls()},
        {"none", 0, Head() + "\n" + kBuiltInCopyright + "\n \n" + download + Tls()},
        {"none", 1, Head() + "\n" + kBuiltInCopyright + "\n \n" + download + Tls() + bugs_to},
        // A single blank removes the copyright line and suppresses the bug-report line.
        {"blank", 5, Head() + "\n \n" + download + Tls()},
    };
    for (const Case& c : cases) {
        AboutFacts facts = ReadAboutFacts(Fixtures(c.folder).c_str());
        facts.build_time = static_cast<int>(kNow - c.age);
        EXPECT_EQ(c.expected, HelpAboutMessageFrom(*store_, facts).c_str())
            << c.folder << " " << c.age;
    }
    EXPECT_EQ(0u, TlsLibraryVersionText().find("OpenSSL "));
}

TEST_F(HelpTexts, ServerPagesComeFromTheAccountAndOnlyWebAddressesAreOpened) {
    const std::string alias = AliasText().c_str();
    struct Case {
        const char* pop_server;
        const char* base_url;
        std::string page; // ServerWebPage(store, "/")
        bool opened;      // handed to the browser by the help
    };
    const Case cases[] = {
        {"mail.example.org", "", "http://mail.example.org:7080/" + alias + "/", true},
        // A POP server with its port: the host alone, with the web port.
        {"mail.example.org:995", "", "http://mail.example.org:7080/" + alias + "/", true},
        {"", "", "http://:7080/" + alias + "/", true}, // no account yet: still an address
        {"mail.example.org", "https://files.example.net/users/ann/",
         "https://files.example.net/" + alias + "/", true},
        {"mail.example.org", "HTTPS://Files.Example.Net/users/ann/",
         "HTTPS://Files.Example.Net/" + alias + "/", true},
        // Bases from the server that are not web addresses are never opened.
        {"mail.example.org", "file:///etc/users/x/", "file:///etc/" + alias + "/", false},
        {"mail.example.org", "mailto:x@y/users/", "mailto:x@y/" + alias + "/", false},
        {"mail.example.org", "ftp://files.example.net/users/a/",
         "ftp://files.example.net/" + alias + "/", false},
        {"mail.example.org", "-x http://h/users/", "-x http://h/" + alias + "/", false},
        // No "/users/" in the base: no address at all.
        {"mail.example.org", "https://files.example.net/ann/", "", false},
    };
    size_t opened = 0;
    for (const Case& c : cases) {
        store_->upload_pop_server = c.pop_server;
        store_->upload_base_url = c.base_url;
        EXPECT_EQ(c.page, ServerWebPage(*store_, "/").c_str()) << c.base_url;
        EXPECT_EQ(c.page.empty() ? "" : c.page + "help.html",
                  ServerWebPage(*store_, "/help.html").c_str());
        if (c.opened) {
            EXPECT_TRUE(HelpContents(*store_)) << c.base_url;
            ++opened;
            const std::vector<std::string> calls = Opened(opened);
            ASSERT_EQ(opened, calls.size());
            EXPECT_EQ("1 [" + c.page + "]", calls.back());
        } else {
            EXPECT_EQ("Help|Help is stored on the server web site. You must specify your email "
                      "address in your account preferences in order for Quillmate to know the "
                      "location of the help web site",
                      HelpMessageShown())
                << c.base_url;
        }
    }
    // Nothing refused reached the opener: the next address opened is the next call.
    store_->upload_base_url = "http://last.example/users/";
    EXPECT_TRUE(HelpContents(*store_));
    const std::vector<std::string> calls = Opened(opened + 1);
    ASSERT_EQ(opened + 1, calls.size());
    EXPECT_EQ("1 [http://last.example/" + alias + "/]", calls.back());
}

TEST_F(HelpTexts, WithoutAServerPageTheAboutTextNamesTheMakersDownloadPage) {
    store_->upload_base_url = "https://files.example.net/ann/";
    AboutFacts facts = ReadAboutFacts(Fixtures("blank").c_str());
    facts.build_time = static_cast<int>(kNow - 90 * kDay);
    EXPECT_EQ(Head() + "\n \nDownload the latest version from " + kBuiltInDownloadAddress + Tls(),
              HelpAboutMessageFrom(*store_, facts).c_str());
}

TEST(HelpAlias, ProgramNamesBecomeLowerCaseWithUnderscores) {
    const struct {
        const char* name;
        const char* alias;
    } cases[] = {
        {"Quillmate", "quillmate"},
        {"My Mail  Helper", "my_mail__helper"},
        {"ABC-1 x", "abc-1_x"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(c.alias, AliasTextOf(c.name).c_str());
    EXPECT_EQ(999, AliasTextOf(std::string(1500, 'Q').c_str()).Length());
}

TEST(HelpMessages, FeatureTextsNameTheirFeatures) {
    const std::string program = AProgramName().c_str();
    EXPECT_EQ("'" + program +
                  " Calendar' allows you to manage your schedule. It optionally stores "
                  "your schedule on your email server so that you can access it from any "
                  "computer you connect from.",
              CalendarHelpMessage().c_str());
    const std::string sharing = PutFileHelpMessage().c_str();
    EXPECT_EQ(0u, sharing.find("'" + program + " File Sharing' allows you to easily make files"));
    EXPECT_NE(std::string::npos, sharing.find("into the " + program + " File Sharing window"));
    EXPECT_NE(std::string::npos, sharing.find("any computer you use " + program + " on"));
    EXPECT_EQ("'" + program +
                  " Messaging' allows you to send and receive instant messages using "
                  "email.",
              MessagingHelpMessage().c_str());
    // The file sharing window's own name, once wired.
    HelpHooks().put_file_program_name = [] { return AnsiString("Share Y"); };
    EXPECT_EQ(0u, std::string(PutFileHelpMessage().c_str()).find("'Share Y' allows"));
    HelpHooks().calendar_program_name = [] { return AnsiString("Diary Z"); };
    EXPECT_EQ(0u, std::string(CalendarHelpMessage().c_str()).find("'Diary Z' allows"));
    HelpHooks() = HelpTextHooks();
}

} // namespace
