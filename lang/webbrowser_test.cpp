// The server page handed to the desktop's browser: a stand-in xdg-open first on PATH (a real
// script, as the desktop's opener is) records what it was given. The browser panel is made
// once and shown after the first page; only web addresses go out, each as one argument; the
// frame page lies in the temporary folder with the address escaped; the version check.
#include "lang/webbrowser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "foundation/paths.h"
#include "platform/vcl/forms.h"

namespace fs = std::filesystem;

namespace {

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class WebPage : public testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::path(std::getenv("TMPDIR")) / "webpage";
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "bin");
        log_ = dir_ / "opened.txt";
        const fs::path script = dir_ / "bin" / "xdg-open";
        std::ofstream(script) << "#!/bin/sh\n"
                                 "printf '%s|%s\\n' \"$#\" \"$1\" >> \"$QM_OPENER_LOG\"\n";
        fs::permissions(script, fs::perms::owner_all);
        old_path_ = std::getenv("PATH");
        setenv("PATH", ((dir_ / "bin").string() + ":" + old_path_).c_str(), 1);
        setenv("QM_OPENER_LOG", log_.c_str(), 1);
        form_.SetBounds(0, 0, 500, 400);
        page_ = new TPanel(&form_);
        page_->SetParent(&form_);
        page_->SetBounds(10, 10, 300, 200);
    }
    void TearDown() override {
        setenv("PATH", old_path_.c_str(), 1);
        unsetenv("QM_OPENER_LOG");
    }
    // The opener runs on its own: waits for its record of n openings.
    std::string Opened(int n) {
        for (int i = 0; i < 200; i++) {
            std::string text = Read(log_);
            if (std::count(text.begin(), text.end(), '\n') >= n) return text;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return Read(log_);
    }
    fs::path dir_, log_;
    std::string old_path_;
    TForm form_{nullptr};
    TPanel* page_ = nullptr;
};

TEST_F(WebPage, TheBrowserIsMadeOnceAndShowsOnlyAfterAPageWasHandedOver) {
    TCppWebBrowser* browser = nullptr;
    EXPECT_FALSE(WebBrowserDoPage(page_, &browser, "", "5.0", true));
    ASSERT_NE(browser, nullptr);
    EXPECT_FALSE(browser->Visible());
    EXPECT_EQ(browser->Left(), 5000);
    EXPECT_EQ(browser->Parent(), page_);
    EXPECT_EQ(browser->Owner(), &form_);

    TCppWebBrowser* first = browser;
    const char* url = "https://mail.example.org/options?user=ann&view=full";
    ASSERT_TRUE(WebBrowserDoPage(page_, &browser, url, "5.0", true));
    EXPECT_EQ(browser, first);
    EXPECT_TRUE(browser->Visible());
    EXPECT_EQ(browser->Align(), alClient);
    EXPECT_EQ(Opened(1), std::string("1|") + url + "\n");
}

TEST_F(WebPage, OnlyWebAddressesAreHandedOver) {
    TCppWebBrowser* browser = nullptr;
    for (const char* refused : {"-h", "--version", "file:///etc/passwd", "javascript:alert(1)",
                                "mail.example.org/options", "/usr/bin/xterm"}) {
        EXPECT_FALSE(WebBrowserDoPage(page_, &browser, refused, "5.0", true)) << refused;
    }
    EXPECT_FALSE(browser->Visible());
    ASSERT_TRUE(WebBrowserDoPage(page_, &browser, "HTTP://Mail.Example.org/x", "4.0", true));
    // Only the last one reached the opener.
    EXPECT_EQ(Opened(1), "1|HTTP://Mail.Example.org/x\n");
}

TEST_F(WebPage, TheFramePageLiesInTheTemporaryFolderWithTheAddressEscaped) {
    TCppWebBrowser* browser = nullptr;
    const char* url = "https://example.org/a?x='><script>&y=\"1\"";
    ASSERT_TRUE(WebBrowserDoPage(page_, &browser, url, "5.0", false));
    const std::string path = WebBrowserFramePagePath().c_str();
    EXPECT_EQ(path.rfind(std::getenv("TMPDIR"), 0), 0u) << path;
    EXPECT_EQ(Opened(1), "1|" + path + "\n");
    EXPECT_EQ(Read(path), "<HTML>\r\n<HEAD></HEAD><FRAMESET ROWS='100%,*' frameborder=no "
                          "framespacing=0><FRAME name='documentframe' SRC='https://example.org/"
                          "a?x=&#39;&gt;&lt;script&gt;&amp;y=&quot;1&quot;' scrolling='no'>"
                          "</FRAME></FRAMESET></HTML>");
    // Nothing of fixed names beside the program.
    EXPECT_FALSE(fs::exists(std::string(PathFile("temp_web_page.htm").c_str())));
    EXPECT_FALSE(fs::exists(std::string(PathFile("a.htm").c_str())));

    // A second page replaces the first one's file.
    ASSERT_TRUE(WebBrowserDoPage(page_, &browser, "https://example.org/b", "5.0", false));
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(fs::exists(std::string(WebBrowserFramePagePath().c_str())));
    fs::remove(std::string(WebBrowserFramePagePath().c_str()));
}

TEST_F(WebPage, VersionCheck) {
    struct Case {
        const char* minimum;
        int major, minor;
        bool ok;
    } cases[] = {{"5.0", 4, 72, false}, {"5.0", 6, 0, true}, {"5.0", 5, 0, true},
                 {"5.5", 5, 1, false},  {"6", 6, 0, true},   {"6", 5, 99, false}};
    for (const Case& c : cases)
        EXPECT_EQ(VersionAtLeast(c.minimum, c.major, c.minor), c.ok)
            << c.minimum << " " << c.major << "." << c.minor;
    // The desktop's browser tells no version: every minimum passes.
    int major = -1, minor = -1;
    EXPECT_FALSE(GetInternetExplorerVersion(&major, &minor));
    EXPECT_EQ(major, 0);
    EXPECT_TRUE(InternetExplorerVersionOK("4.0"));
    EXPECT_TRUE(InternetExplorerVersionOK("99.0"));
}

} // namespace
