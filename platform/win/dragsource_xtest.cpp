// Files dragged out of a window on a real X server (run under xvfb-run): the real mouse
// (xdotool) presses on a form, whose mouse-move handler drags files with DoDragDropFiles, and
// carries them onto a small XDND target program of ours, which gets them as "text/uri-list"
// (percent-encoded file: addresses) with the copy action. While the drag runs, the form's
// timer fires and the messages it posts are handled, and no drag image is shown; the next
// steps of the mouse are started from that timer, since the test's own code waits until the
// drag is over. Escape ends a drag without a drop. Several selected rows of a list view, pressed
// on one of them and dragged, reach the target together and stay selected.
#include "platform/rtl/testbindir_testing.h"
#include "platform/win/shell.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/vcl/application.h"
#include "platform/vcl/application_testing.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/listview.h"
#include "platform/vcl/timers.h"
#include "platform/win/messages.h"
#include "platform/win/winsystem_testing.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using qm::vcl::test::LoopUntil;

constexpr UINT kTick = WM_USER + 7;

// Starts a program and leaves it running; its id, or 0.
pid_t Launch(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    return posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : 0;
}

// The program's end, without waiting (the finished ones are collected).
bool Ended(pid_t pid) {
    int status = 0;
    return pid <= 0 || waitpid(pid, &status, WNOHANG) == pid;
}

// xdotool with the words of a command line, waited for while the loop runs.
void Xdotool(const std::string& words) {
    std::vector<std::string> args{"/usr/bin/xdotool"};
    std::istringstream split(words);
    for (std::string word; split >> word;)
        args.push_back(word);
    const pid_t pid = Launch(args);
    LoopUntil([&] { return Ended(pid); }, 20000);
}

// Started from the drag's loop: collected by a later check.
std::vector<pid_t> started;
void XdotoolLater(const std::string& words) {
    std::vector<std::string> args{"/usr/bin/xdotool"};
    std::istringstream split(words);
    for (std::string word; split >> word;)
        args.push_back(word);
    started.push_back(Launch(args));
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Top-level windows of ours on the screen, beside the form, larger than a pixel.
int OtherShownWindows(QWindow* form) {
    int count = 0;
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (w != form && w->isVisible() && w->width() > 1 && w->height() > 1) ++count;
    return count;
}

class DragForm : public TForm {
  public:
    explicit DragForm(TComponent* owner) : TForm(owner) {
        OnMouseMove = TMouseMoveEvent(this, &DragForm::Moved);
        timer.SetInterval(30);
        timer.OnTimer = TNotifyEvent(this, &DragForm::Tick);
    }
    std::vector<std::string> paths;
    // What the timer does at each tick while the drag runs (the mouse's next steps).
    std::function<void()> during;
    bool in_drag = false;
    HRESULT result = 0;
    DWORD effect = 99;
    bool dragged = false;
    int ticks_in_drag = 0, posted_in_drag = 0, images = 0;
    TTimer timer{nullptr};

  protected:
    void WndProc(TMessage& message) override {
        if (message.Msg == kTick) {
            if (in_drag) ++posted_in_drag;
            return;
        }
        TForm::WndProc(message);
    }

  private:
    void Moved(TObject*, TShiftState shift, int, int) {
        if (dragged || !(shift & ssLeft)) return;
        dragged = true;
        in_drag = true;
        timer.SetEnabled(true);
        result = DoDragDropFiles(Handle(), paths, static_cast<DWORD>(DROPEFFECT_COPY), &effect);
        in_drag = false;
        timer.SetEnabled(false);
    }
    void Tick(TObject*) {
        if (!in_drag) return;
        ++ticks_in_drag;
        PostMessageA(Handle(), kTick, 0, 0);
        images += OtherShownWindows(Widget()->windowHandle());
        if (during) during();
    }
};

class DragOutOnX : public testing::Test {
  protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (xvfb-run)";
        form.SetBounds(60, 60, 300, 200);
        form.SetCaption("Drag from here");
        form.Show();
        ASSERT_TRUE(LoopUntil([&] { return form.Widget()->isVisible(); }, 5000));
        out = folder / "dropped.txt";
        target = Launch({std::string(QM_TEST_BIN_DIR) + "/xdnd_target_testprog", out, "600", "100",
                         "300", "200"});
        ASSERT_NE(0, target);
        ASSERT_TRUE(LoopUntil([&] { return fs::exists(out + ".ready"); }, 10000));
    }
    void TearDown() override {
        if (target > 0 && !Ended(target)) {
            kill(target, SIGKILL);
            waitpid(target, nullptr, 0);
        }
        // A drag left running holds the pointer: let the button go.
        Xdotool("mouseup 1");
        for (pid_t pid : started)
            if (pid > 0) waitpid(pid, nullptr, 0);
        started.clear();
    }
    // Presses on the form and moves a little: the drag starts.
    void PressAndMove() { Xdotool("mousemove 150 150 mousedown 1 mousemove 160 162"); }

    qm::win::test::TempFolder folder;
    std::string out;
    pid_t target = 0;
    DragForm form{nullptr};
};

TEST_F(DragOutOnX, DroppedFilesReachTheTargetAsEncodedAddressesWhileTimersAndMessagesRun) {
    form.paths = {folder / "Report 2026 #1.txt", folder / "Gr\xC3\xBC\xC3\x9F"
                                                          "e 100%.txt"};
    for (const std::string& path : form.paths)
        std::ofstream(path) << "x";
    bool over_target = false, released = false;
    form.during = [&] {
        // First the loop must be seen running; then onto the target, and once it has seen the
        // drag there, the release.
        if (!over_target && form.ticks_in_drag >= 3 && form.posted_in_drag >= 2) {
            over_target = true;
            XdotoolLater("mousemove 700 180 mousemove 710 190");
        } else if (over_target && !released && fs::exists(out + ".over")) {
            released = true;
            XdotoolLater("mousemove 712 192 mouseup 1");
        }
    };
    PressAndMove();
    ASSERT_TRUE(LoopUntil([&] { return form.dragged && !form.in_drag; }, 30000))
        << "the drag did not end";
    EXPECT_EQ(form.result, DRAGDROP_S_DROP);
    EXPECT_EQ(form.effect, static_cast<DWORD>(DROPEFFECT_COPY));
    EXPECT_GE(form.ticks_in_drag, 3);
    EXPECT_GE(form.posted_in_drag, 2);
    EXPECT_EQ(form.images, 0) << "a drag image was shown";
    ASSERT_TRUE(LoopUntil([&] { return fs::exists(out); }, 10000));
    std::istringstream got(ReadAll(out));
    std::string action, types;
    std::getline(got, action);
    std::getline(got, types);
    const std::string data((std::istreambuf_iterator<char>(got)), std::istreambuf_iterator<char>());
    EXPECT_EQ(action, "XdndActionCopy");
    EXPECT_NE((" " + types + " ").find(" text/uri-list "), std::string::npos) << types;
    EXPECT_EQ(data, "file://" + folder.path() + "/Report%202026%20%231.txt\r\nfile://" +
                        folder.path() + "/Gr%C3%BC%C3%9Fe%20100%25.txt\r\n");
}

TEST_F(DragOutOnX, EscapeEndsTheDragWithoutADrop) {
    form.paths = {folder / "kept.txt"};
    std::ofstream(form.paths[0]) << "x";
    bool escaped = false;
    form.during = [&] {
        if (!escaped && form.ticks_in_drag >= 2) {
            escaped = true;
            XdotoolLater("key Escape");
        }
    };
    PressAndMove();
    ASSERT_TRUE(LoopUntil([&] { return form.dragged && !form.in_drag; }, 30000))
        << "the drag did not end";
    EXPECT_EQ(form.result, DRAGDROP_S_CANCEL);
    EXPECT_EQ(form.effect, static_cast<DWORD>(DROPEFFECT_NONE));
    Xdotool("mouseup 1");
    qm::vcl::test::RunLoopFor(300);
    EXPECT_FALSE(fs::exists(out)) << "something was dropped";
}

// A list of file rows whose mouse-move handler drags the selected rows' files.
class ListForm : public TForm {
  public:
    explicit ListForm(TComponent* owner) : TForm(owner) {
        list = new TListView(this);
        list->SetBounds(0, 0, 300, 200);
        list->Columns()->Add()->SetWidth(250);
        list->SetMultiSelect(true);
        list->SetParent(this);
        list->OnMouseMove = TMouseMoveEvent(this, &ListForm::Moved);
    }
    TListView* list;
    std::string folder;
    std::function<void()> during;
    bool dragged = false, in_drag = false;
    HRESULT result = 0;
    std::vector<int> Selected() {
        std::vector<int> rows;
        for (int i = 0; i < list->Items()->Count(); ++i)
            if (list->Items()->Item(i)->Selected()) rows.push_back(i);
        return rows;
    }

  private:
    void Moved(TObject*, TShiftState shift, int, int) {
        if (dragged || !(shift & ssLeft)) return;
        dragged = true;
        std::vector<std::string> paths;
        for (int row : Selected())
            paths.push_back(folder + "/" + list->Items()->Item(row)->Caption().c_str());
        TTimer timer(nullptr);
        timer.SetInterval(30);
        timer.OnTimer = TNotifyEvent(this, &ListForm::Tick);
        timer.SetEnabled(true);
        in_drag = true;
        result =
            DoDragDropFiles(list->Handle(), paths, static_cast<DWORD>(DROPEFFECT_COPY), nullptr);
        in_drag = false;
    }
    void Tick(TObject*) {
        if (in_drag && during) during();
    }
};

TEST_F(DragOutOnX, SeveralSelectedRowsOfAListAreDraggedTogetherAndStaySelected) {
    ListForm lists(nullptr);
    lists.folder = folder.path();
    lists.SetBounds(60, 300, 300, 200);
    lists.SetCaption("Rows to drag");
    for (const char* name : {"one.txt", "two.txt", "three.txt", "four.txt"}) {
        lists.list->Items()->Add()->SetCaption(name);
        std::ofstream(folder / name) << "x";
    }
    lists.Show();
    ASSERT_TRUE(LoopUntil([&] { return lists.Widget()->isVisible(); }, 5000));
    for (int row : {0, 1, 3})
        lists.list->Items()->Item(row)->SetSelected(true);
    TRect second;
    ASSERT_TRUE(lists.list->SubItemRect(1, 0, second));
    const TPoint at =
        lists.list->ClientToScreen(TPoint(second.Left + 20, (second.Top + second.Bottom) / 2));
    bool over_target = false, released = false;
    lists.during = [&] {
        if (!over_target) {
            over_target = true;
            XdotoolLater("mousemove 700 180 mousemove 710 190");
        } else if (!released && fs::exists(out + ".over")) {
            released = true;
            XdotoolLater("mousemove 712 192 mouseup 1");
        }
    };
    Xdotool("mousemove " + std::to_string(at.x) + " " + std::to_string(at.y) +
            " mousedown 1 mousemove " + std::to_string(at.x + 6) + " " + std::to_string(at.y + 6));
    ASSERT_TRUE(LoopUntil([&] { return lists.dragged && !lists.in_drag; }, 30000))
        << "the drag did not end";
    EXPECT_EQ(lists.result, DRAGDROP_S_DROP);
    ASSERT_TRUE(LoopUntil([&] { return fs::exists(out); }, 10000));
    const std::string got = ReadAll(out);
    for (const char* name : {"/one.txt\r\n", "/two.txt\r\n", "/four.txt\r\n"})
        EXPECT_NE(got.find(name), std::string::npos) << name << " not in " << got;
    EXPECT_EQ(got.find("three.txt"), std::string::npos) << got;
    // The release reaches the list after the drag: the rows stay selected.
    qm::vcl::test::RunLoopFor(300);
    EXPECT_EQ(lists.Selected(), (std::vector<int>{0, 1, 3}));
}

} // namespace
