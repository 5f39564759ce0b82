// Another program's window on a real X server (run under xvfb-run): seen as the foreground
// window, found by WindowFromPoint in the stacking order, with and without a window manager.
#include "platform/rtl/testbindir_testing.h"
#include "platform/win/otherwindows_private.h"

#include "platform/vcl/application.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/timers.h"
#include "platform/win/layerwindow_private.h"
#include "platform/win/messages.h"
#include "platform/win/wndmgr.h"
#include "platform/vcl/application_testing.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using qm::vcl::test::LoopUntil;

// The other program: otherwindow_testprog with a pipe to its commands and from its lines.
class OtherProgram {
  public:
    OtherProgram(int x, int y, int width, int height) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::string program = std::string(QM_TEST_BIN_DIR) + "/otherwindow_testprog";
        std::string a[] = {std::to_string(x), std::to_string(y), std::to_string(width),
                           std::to_string(height)};
        char* argv[] = {program.data(), a[0].data(), a[1].data(),
                        a[2].data(),    a[3].data(), nullptr};
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        to_ = in[1];
        from_ = out[0];
        std::string line = ReadLine();
        if (line.rfind("window ", 0) == 0) id_ = std::strtoul(line.c_str() + 7, nullptr, 0);
    }
    ~OtherProgram() {
        if (to_ >= 0) close(to_);
        if (from_ >= 0) close(from_);
        if (pid_ > 0) {
            int status;
            waitpid(pid_, &status, 0);
        }
    }
    unsigned long id() const { return id_; }

    // Sends a command and waits for its answer line.
    std::string Ask(const std::string& command) {
        std::string line = command + "\n";
        if (write(to_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return {};
        return ReadLine();
    }

  private:
    std::string ReadLine() {
        std::string line;
        char c;
        while (read(from_, &c, 1) == 1 && c != '\n')
            line.push_back(c);
        return line;
    }

    pid_t pid_ = 0;
    int to_ = -1;
    int from_ = -1;
    unsigned long id_ = 0;
};

std::string Hex(unsigned long id) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", id);
    return text;
}

unsigned long XId(TForm& form) {
    return static_cast<unsigned long>(form.Handle()->Widget()->winId());
}

class OtherWindows : public testing::Test {
  protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (xvfb-run)";
        qm::vcl::test::ResetApplication();
        form_.SetBounds(100, 100, 300, 200);
        form_.Show();
        ASSERT_TRUE(LoopUntil([&] { return GetForegroundWindow() == form_.Handle(); }));
    }
    // A test ends the program through its main form: the later tests' loops must run again.
    void TearDown() override { qm::vcl::test::ResetApplication(); }
    TForm form_{nullptr};
};

TEST_F(OtherWindows, AnotherProgramIsForegroundAndAboveOurWindow) {
    ASSERT_TRUE(qm::x11::OnX());
    OtherProgram other(250, 150, 200, 100);
    ASSERT_NE(0u, other.id());

    // It took the input focus: the foreground window is its window, not one of ours.
    ASSERT_TRUE(LoopUntil([&] { return qm::x11::OtherWindowId(GetForegroundWindow()) != 0; }));
    HWND foreground = GetForegroundWindow();
    EXPECT_EQ(other.id(), qm::x11::OtherWindowId(foreground));
    EXPECT_TRUE(IsWindow(foreground));
    EXPECT_TRUE(IsWindowVisible(foreground));
    RECT r{};
    ASSERT_TRUE(GetWindowRect(foreground, &r));
    EXPECT_EQ(250, r.left);
    EXPECT_EQ(150, r.top);
    EXPECT_EQ(450, r.right);
    EXPECT_EQ(250, r.bottom);

    // It was mapped last, so it is above our form where they overlap; the rest is ours.
    EXPECT_EQ(foreground, WindowFromPoint(POINT{300, 200}));
    EXPECT_EQ(form_.Handle(), WindowFromPoint(POINT{150, 200}));
    EXPECT_EQ(foreground, WindowFromPoint(POINT{440, 240}));
    EXPECT_EQ(nullptr, WindowFromPoint(POINT{1000, 900}));
    // The handle stays the same for the same window.
    EXPECT_EQ(foreground, GetForegroundWindow());

    // Raising our form puts it above the other window.
    SetForegroundWindow(form_.Handle());
    ASSERT_TRUE(LoopUntil([&] { return WindowFromPoint(POINT{300, 200}) == form_.Handle(); }));

    // Asking for the other window brings it forward again.
    EXPECT_TRUE(SetForegroundWindow(foreground));
    EXPECT_TRUE(LoopUntil([&] { return GetForegroundWindow() == foreground; }));
    EXPECT_TRUE(LoopUntil([&] { return WindowFromPoint(POINT{300, 200}) == foreground; }));

    // Once its window is gone, the handle names no window.
    EXPECT_EQ("destroyed", other.Ask("destroy " + Hex(other.id())));
    EXPECT_TRUE(LoopUntil([&] { return !IsWindow(foreground); }));
    EXPECT_FALSE(IsWindowVisible(foreground));
    EXPECT_EQ(form_.Handle(), WindowFromPoint(POINT{300, 200}));
}

struct CloseLog : TObject {
    int closed = 0;
    void Closed(TObject*, TCloseAction&) { ++closed; }
};

// Another program destroys our windows: a form closes as when the user closes it, and when
// the window is the main form's, the program ends.
TEST_F(OtherWindows, AFormWhoseWindowAnotherProgramDestroysClosesAndTheMainOneEndsTheProgram) {
    OtherProgram other(900, 700, 60, 60);
    ASSERT_NE(0u, other.id());
    CloseLog log;
    TForm second(nullptr);
    second.SetBounds(500, 100, 200, 150);
    second.OnClose = TCloseEvent(&log, &CloseLog::Closed);
    second.Show();
    ASSERT_TRUE(LoopUntil([&] { return IsWindowVisible(second.Handle()) != FALSE; }));
    Application->SetMainForm(&form_);

    EXPECT_EQ("destroyed", other.Ask("destroy " + Hex(XId(second))));
    EXPECT_TRUE(LoopUntil([&] { return log.closed == 1; }));
    EXPECT_FALSE(second.Visible());
    EXPECT_FALSE(Application->Terminated());

    EXPECT_EQ("destroyed", other.Ask("destroy " + Hex(XId(form_))));
    EXPECT_TRUE(LoopUntil([] { return Application->Terminated(); }));
    Application->SetMainForm(nullptr);
}

TEST_F(OtherWindows, WindowManagerListsDecideActiveWindowAndStacking) {
    OtherProgram other(250, 150, 200, 100);
    ASSERT_NE(0u, other.id());
    const std::string ours = Hex(XId(form_)), theirs = Hex(other.id());

    // The manager says our form is active and above the other window, whatever the X
    // server's own order of top-level windows.
    ASSERT_EQ("wm", other.Ask("wm " + ours + " " + theirs + " " + ours));
    EXPECT_EQ(form_.Handle(), GetForegroundWindow());
    EXPECT_EQ(form_.Handle(), WindowFromPoint(POINT{300, 200}));

    // Now the other window is active and on top.
    ASSERT_EQ("wm", other.Ask("wm " + theirs + " " + ours + " " + theirs));
    HWND foreground = GetForegroundWindow();
    EXPECT_EQ(other.id(), qm::x11::OtherWindowId(foreground));
    EXPECT_EQ(foreground, WindowFromPoint(POINT{300, 200}));

    // No active window at all.
    ASSERT_EQ("wm", other.Ask("wm 0x0 " + ours + " " + theirs));
    EXPECT_EQ(nullptr, GetForegroundWindow());

    // A window that the manager does not list is not found.
    ASSERT_EQ("wm", other.Ask("wm " + theirs + " " + theirs));
    EXPECT_EQ(nullptr, WindowFromPoint(POINT{150, 200}));
    EXPECT_EQ(foreground, WindowFromPoint(POINT{300, 200}));

    // Without the manager the X server's order holds again: the other window was mapped last.
    ASSERT_EQ("nowm", other.Ask("nowm"));
    EXPECT_EQ(foreground, WindowFromPoint(POINT{300, 200}));
    EXPECT_EQ(form_.Handle(), WindowFromPoint(POINT{150, 200}));
}

} // namespace
