// The server page handed to the desktop's browser: the stand-in xdg-open of the link tests
// (controls/linkopen_testing.h, a real script first on PATH) records what it was given. The browser
// panel is made once and shown after the first page; only web addresses go out, each as one
// argument; the frame page lies in the temporary folder with the address escaped; the version
// check.
#include "lang/webbrowser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "controls/linkopen_testing.h"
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

class WebPage : public qm::controls::test::Opener {
  protected:
    void SetUp() override {
        Opener::SetUp();
        form_.SetBounds(0, 0, 500, 400);
        page_ = new TPanel(&form_);
        page_->SetParent(&form_);
        page_->SetBounds(10, 10, 300, 200);
    }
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
    EXPECT_EQ(Opened(1), std::vector<std::string>{std::string("1 [") + url + "]"});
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
    EXPECT_EQ(Opened(1), std::vector<std::string>{"1 [HTTP://Mail.Example.org/x]"});
}

TEST_F(WebPage, TheFramePageLiesInTheTemporaryFolderWithTheAddressEscaped) {
    TCppWebBrowser* browser = nullptr;
    const char* url = "https://example.org/a?x='><script>&y=\"1\"";
    ASSERT_TRUE(WebBrowserDoPage(page_, &browser, url, "5.0", false));
    const std::string path = WebBrowserFramePagePath().c_str();
    EXPECT_EQ(path.rfind(std::getenv("TMPDIR"), 0), 0u) << path;
    EXPECT_EQ(Opened(1), std::vector<std::string>{"1 [" + path + "]"});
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
