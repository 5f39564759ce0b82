// The account page on a real X server (run under xvfb-run), as a person uses it: the address
// typed key by key fills the user name and the servers, Enter moves on to the first empty edit
// and then presses Next, and the page goes from the welcome to the connected message, with the
// Next button gone, once the session has logged in to the Quillpost test server. With
// QM_SCREENSHOT_DIR set, the grabs are kept there as "preferences-account-welcome.png" and
// "preferences-account-connected.png".
#include "prefs/window/accountpage.h"

#include "appearance/fonts.h"
#include "controls/ibutton.h"
#include "controls/iedit.h"
#include "controls/ipanel.h"
#include "controls/zrichedit.h"
#include "platform/vcl/application.h"
#include "platform/vcl/application_testing.h"
#include "platform/win/input.h"
#include "prefs/store/preferences.h"
#include "prefs/window/prefswindow.h"
#include "runtime/modal.h"
#include "runtime/scheduler.h"
#include "sync/session.h"
#include "sync/xfileindex.h"
#include "tests/quillpost/testserver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
using qm::vcl::test::LoopUntil;
using qm::vcl::test::RunLoopFor;

void Key(BYTE vk, bool shift = false) {
    if (shift) keybd_event(VK_SHIFT, 0, 0, 0);
    keybd_event(vk, 0, 0, 0);
    keybd_event(vk, 0, KEYEVENTF_KEYUP, 0);
    if (shift) keybd_event(VK_SHIFT, 0, KEYEVENTF_KEYUP, 0);
}

// Types lower-case letters, digits, "@" and "." on the keyboard, one key at a time.
void TypeKeys(const std::string& text) {
    for (char c : text) {
        if (c >= 'a' && c <= 'z')
            Key(static_cast<BYTE>(c - 'a' + 'A'));
        else if (c >= '0' && c <= '9')
            Key(static_cast<BYTE>(c));
        else if (c == '@')
            Key('2', true);
        else if (c == '.')
            Key(VK_OEM_PERIOD);
    }
}

// The pixels of the control's area in the window's grab that differ from its first pixel
// (the text and pictures drawn there), as 0 and 1.
std::string Ink(TPreferencesWindow& w, TControl* control, const char* keep_as) {
    std::unique_ptr<TBitmap> grab(w.GetFormImage());
    if (!grab) return "";
    if (const char* dir = std::getenv("QM_SCREENSHOT_DIR"); dir && keep_as)
        grab->SaveToFile((std::string(dir) + "/" + keep_as + ".png").c_str());
    const TPoint form = w.ClientOrigin();
    const TPoint at = control->ClientOrigin();
    const int dx = at.x - form.x;
    const int dy = at.y - form.y;
    const TColor background = grab->Canvas()->Pixel(dx, dy);
    std::string map;
    for (int y = 0; y < control->Height(); y++)
        for (int x = 0; x < control->Width(); x++)
            map += grab->Canvas()->Pixel(dx + x, dy + y) != background ? '1' : '0';
    return map;
}

TEST(AccountPageX, TypingTheAddressEnterAndTheLoginAsAPersonSeesThem) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (xvfb-run)";
    Application->Initialize();
    static TForm* const lender = new TForm(nullptr); // lends the fonts for the whole run
    FontFixForm(lender);
    SchedulerTestingReset();
    SyncTestingReset();
    XFileClear();
    quillpost::Server server;
    server.store().AddUser("alice", "secret", "alice@127.0.0.1");
    ASSERT_TRUE(server.Start());

    const fs::path root = fs::temp_directory_path() / "accountpage_xtest";
    fs::remove_all(root);
    fs::create_directories(root / "user");
    fs::create_directories(root / "program");
    TPreferences store(PrefsFolders{(root / "user").string().append("/").c_str(),
                                    (root / "program").string().append("/").c_str()});
    store.Load();
    store.default_quillmate_port = server.plain_port();
    // The shared files as the server counts them, so that the first poll is held and the
    // session stays logged in (nothing in this program fetches a file list, so a poll
    // answered at once would end in a logout).
    store.xfile_last_change_value = 0;
    store.SetOldValues();
    Preferences = &store;
    {
        TPreferencesWindow w(&store);
        w.Show();
        AccountPage* page = w.Account();
        // The window puts the focus into the e-mail edit once it is shown.
        ASSERT_TRUE(LoopUntil([&] { return page->Email()->Focused(); }, 5000));
        RunLoopFor(200);
        const std::string welcome = Ink(w, page->Intro(), "preferences-account-welcome");
        const std::string button_shown = Ink(w, page->ButtonPanel(), nullptr);
        EXPECT_NE(welcome.find('1'), std::string::npos);

        TypeKeys("alice@127.0.0.1");
        ASSERT_TRUE(LoopUntil([&] { return page->Email()->Text() == "alice@127.0.0.1"; }, 5000));
        EXPECT_EQ(std::string(page->User()->Text().c_str()), "alice@127.0.0.1");
        EXPECT_EQ(std::string(page->PopServer()->Text().c_str()), "127.0.0.1");
        EXPECT_EQ(std::string(page->SmtpServer()->Text().c_str()), "127.0.0.1");

        // Enter with the password still empty moves there.
        Key(VK_RETURN);
        ASSERT_TRUE(LoopUntil([&] { return page->Password()->Focused(); }, 5000));
        TypeKeys("secret");
        ASSERT_TRUE(LoopUntil([&] { return page->Password()->Text() == "secret"; }, 5000));
        // The login name differs from the address here: the user puts it in by hand.
        MySetFocus(page->User());
        ASSERT_TRUE(LoopUntil([&] { return page->User()->Focused(); }, 5000));
        page->User()->SetText("");
        TypeKeys("alice");
        ASSERT_TRUE(LoopUntil([&] { return page->User()->Text() == "alice"; }, 5000));
        // Enter moves on to the last empty edit, the full name; Enter there presses Next.
        Key(VK_RETURN);
        ASSERT_TRUE(LoopUntil([&] { return page->FullName()->Focused(); }, 5000));
        EXPECT_FALSE(page->NextPressed());
        Key(VK_RETURN);
        ASSERT_TRUE(LoopUntil([] { return SyncIsConnectedAndAuthenticated(); }, 20000));
        // The session is logged in and holds its poll.
        ASSERT_TRUE(LoopUntil(
            [&] {
                return SyncPopListenCanAbort() && SyncIsConnectedAndAuthenticated() &&
                       !SyncIsSychronizing() && w.MainTab()->ActivePageIndex() != 0;
            },
            20000));
        EXPECT_EQ(std::string(w.MainTab()->ActivePage()->Name.c_str()), "FeaturesTab");

        // Back on the account page: another message, and no Next button.
        page->SetAccountPage();
        RunLoopFor(300);
        const std::string connected = Ink(w, page->Intro(), "preferences-account-connected");
        EXPECT_NE(connected.find('1'), std::string::npos);
        EXPECT_TRUE(connected != welcome) << "the message looks the same";
        EXPECT_FALSE(page->ButtonPanel()->Visible());
        EXPECT_NE(button_shown.find('1'), std::string::npos);
        w.Hide();
    }
    SyncTestingReset();
    SchedulerTestingReset();
    Preferences = nullptr;
    fs::remove_all(root);
}

} // namespace
