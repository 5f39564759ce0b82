// The layer's dialogs on a real X server (run under xvfb-run): a window shown without a title
// of its own (a form with an empty caption, an untitled message box, the colour chooser)
// carries the program's name, the application's title, as another client on the desktop reads
// it, never the executable's file name; and the window that opened a chooser or a message box
// is the active one again once it is closed, not whichever window lay below.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QWidget>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

#include "platform/vcl/application.h"
#include "platform/vcl/commdlg.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/timers.h"
#include "platform/win/otherclient_testing.h"
#include "platform/win/wndmgr.h"

namespace {

using qm::win::test::OtherClient;

constexpr const char* kName = "Title Test Program";

void Settle(int ms = 300) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    TTimer wake(nullptr);
    wake.SetInterval(10);
    Application->LoopUntil([&] { return std::chrono::steady_clock::now() >= end; });
}

// Runs the loop until done holds or five seconds have passed; gives done.
bool WaitFor(const std::function<bool()>& done) {
    TTimer wake(nullptr);
    wake.SetInterval(10);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    Application->LoopUntil([&] { return done() || std::chrono::steady_clock::now() >= end; });
    return done();
}

class WindowTitleOnX : public testing::Test {
  protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (xvfb-run)";
        was_ = Application->Title();
        Application->SetTitle(kName);
    }
    void TearDown() override {
        if (std::getenv("DISPLAY")) Application->SetTitle(was_);
    }
    AnsiString was_;
};

// Runs the modal dialog that show opens and reads, while it is up, which titles the desktop
// sees; then closes it unanswered.
struct SeenWhileModal : TObject {
    bool program_named = false, file_named = false, seen = false;
    TTimer timer{nullptr};
    explicit SeenWhileModal(const std::function<void()>& show) {
        timer.SetInterval(50);
        timer.OnTimer = TNotifyEvent(this, &SeenWhileModal::Look);
        timer.SetEnabled(true);
        show();
        timer.SetEnabled(false);
    }
    void Look(TObject*) {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) return;
        OtherClient other;
        program_named = other.FindWindow(kName) != 0;
        file_named = other.FindWindow("quillmate") != 0;
        if (!program_named && !seen) {
            seen = true; // the window system may not have its title yet: one more look
            return;
        }
        seen = true;
        dialog->reject();
    }
};

TEST_F(WindowTitleOnX, AFormWithoutACaptionCarriesTheProgramsName) {
    TForm form(nullptr);
    form.SetCaption("");
    form.SetBounds(40, 40, 300, 200);
    form.Show();
    Settle();
    OtherClient other;
    EXPECT_NE(other.FindWindow(kName), 0u);
    EXPECT_EQ(other.FindWindow("quillmate"), 0u);
    form.Hide();
}

TEST_F(WindowTitleOnX, AFormWithACaptionKeepsIt) {
    TForm form(nullptr);
    form.SetCaption("Address Book");
    form.SetBounds(40, 40, 300, 200);
    form.Show();
    Settle();
    OtherClient other;
    EXPECT_NE(other.FindWindow("Address Book"), 0u);
    form.Hide();
}

TEST_F(WindowTitleOnX, AnUntitledMessageBoxAndTheColourChooserCarryTheProgramsName) {
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"message box", [] { MessageBoxA(nullptr, "Can't save to '/tmp/x'", "", MB_OK); }},
        {"message box without caption",
         [] { MessageBoxA(nullptr, "Can't save to '/tmp/x'", nullptr, MB_OK); }},
        {"colour chooser",
         [] {
             CHOOSECOLORA record{};
             record.lStructSize = sizeof record;
             record.Flags = CC_RGBINIT | CC_FULLOPEN | CC_ANYCOLOR;
             ChooseColorA(&record);
         }},
    };
    for (const auto& [what, show] : cases) {
        SeenWhileModal seen(show);
        EXPECT_TRUE(seen.seen) << what;
        EXPECT_TRUE(seen.program_named) << what;
        EXPECT_FALSE(seen.file_named) << what;
    }
}

TEST_F(WindowTitleOnX, TheWindowThatOpenedADialogIsActiveAgainAfterIt) {
    TForm below(nullptr);
    below.SetCaption("Preferences");
    below.SetBounds(40, 40, 400, 300);
    TForm opener(nullptr);
    opener.SetCaption("Import/Export");
    opener.SetBounds(120, 100, 300, 200);
    below.Show();
    Settle();
    opener.Show();
    SetForegroundWindow(opener.Handle());
    ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == opener.Handle(); }));
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"file chooser",
         [] {
             char file[260] = "";
             OPENFILENAMEA record{};
             record.lStructSize = sizeof record;
             record.lpstrFile = file;
             record.nMaxFile = sizeof file;
             GetOpenFileNameA(&record);
         }},
        {"message box", [] { MessageBoxA(nullptr, "Imported 3 contacts", "", MB_OK); }},
    };
    for (const auto& [what, show] : cases) {
        SeenWhileModal seen(show);
        EXPECT_TRUE(seen.seen) << what;
        EXPECT_TRUE(WaitFor([&] { return GetForegroundWindow() == opener.Handle(); })) << what;
    }
    opener.Hide();
    below.Hide();
}

} // namespace
