// Files dropped on a real X server (run under xvfb-run): a small XDND source program of ours
// drops files on a form that accepts them, and the form's window procedure receives
// WM_DROPFILES with the files' local paths and the drop point; a drag that carries no local
// file is refused.
#include "platform/rtl/testbindir_testing.h"
#include "platform/win/shell.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/vcl/application.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/timers.h"
#include "platform/win/files.h"
#include "platform/win/process.h"
#include "platform/win/otherclient_testing.h"
#include "platform/win/winsystem_testing.h"
#include "platform/vcl/application_testing.h"

namespace {

using qm::vcl::test::LoopUntil;

const std::string helper = std::string(QM_TEST_BIN_DIR) + "/xdnd_source_testprog";

struct Drop {
    std::vector<std::string> paths;
    POINT point;
    LPARAM lparam;
};

class DropForm : public TForm {
  public:
    using TForm::TForm;
    std::vector<Drop> drops;
    // What the drag-over question saw: the paths and the point, at each move.
    std::vector<Drop> asked;
    // The left part of the client area (x below this) refuses the drag.
    int refuse_left_of = 0;

  protected:
    void WndProc(TMessage& message) override {
        if (message.Msg == WM_DRAGOVERFILES) {
            HDROP drop = reinterpret_cast<HDROP>(message.WParam);
            Drop seen{{}, {-1, -1}, message.LParam};
            const UINT count = DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0);
            for (UINT i = 0; i < count; ++i) {
                std::string name(DragQueryFile(drop, i, nullptr, 0) + 1, '\0');
                DragQueryFile(drop, i, name.data(), static_cast<UINT>(name.size()));
                name.resize(name.size() - 1);
                seen.paths.push_back(name);
            }
            DragQueryPoint(drop, &seen.point);
            asked.push_back(seen);
            message.Result = seen.point.x < refuse_left_of ? DROPEFFECT_NONE : DROPEFFECT_COPY;
            return;
        }
        if (message.Msg == WM_DROPFILES) {
            HDROP drop = reinterpret_cast<HDROP>(message.WParam);
            Drop seen{{}, {-1, -1}, message.LParam};
            const UINT count = DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0);
            for (UINT i = 0; i < count; ++i) {
                char name[MAX_PATH];
                DragQueryFile(drop, i, name, sizeof name);
                seen.paths.push_back(name);
            }
            DragQueryPoint(drop, &seen.point);
            DragFinish(drop);
            drops.push_back(seen);
            return;
        }
        TForm::WndProc(message);
    }
};

// Runs the drag source against the form; gives its exit code (-1 when it did not end).
int RunSource(unsigned long target, int x, int y, const std::string& kind,
              const std::vector<std::string>& items) {
    std::string line = "\"" + helper + "\" " + std::to_string(target) + " " + std::to_string(x) +
                       " " + std::to_string(y) + " " + kind;
    for (const std::string& item : items)
        line += " \"" + item + "\"";
    STARTUPINFOA startup;
    GetStartupInfoA(&startup);
    PROCESS_INFORMATION info{};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info))
        return -1;
    CloseHandle(info.hThread);
    LoopUntil([&] { return WaitForSingleObject(info.hProcess, 0) == WAIT_OBJECT_0; }, 20000);
    DWORD code = 0;
    GetExitCodeProcess(info.hProcess, &code);
    const bool ended = WaitForSingleObject(info.hProcess, 0) == WAIT_OBJECT_0;
    CloseHandle(info.hProcess);
    return ended ? static_cast<int>(code) : -1;
}

class DropsOnX : public testing::Test {
  protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (xvfb-run)";
        form.SetBounds(60, 60, 320, 240);
        form.SetCaption("Drop here");
        form.Show();
        qm::win::test::OtherClient other;
        LoopUntil([&] { return (target = other.FindWindow("Drop here")) != 0; }, 5000);
        ASSERT_NE(0u, target);
        DragAcceptFiles(form.Handle(), TRUE);
    }
    unsigned long target = 0;
    DropForm form{nullptr};
    qm::win::test::TempFolder folder;
};

TEST_F(DropsOnX, DroppedFilesArriveWithTheirLocalPathsAndThePoint) {
    struct Case {
        std::vector<std::string> names;
        int x, y;
    } cases[] = {
        {{"report.txt"}, 40, 30},
        {{"two words ü.txt", "second.pdf"}, 200, 150},
    };
    for (const Case& c : cases) {
        std::vector<std::string> paths;
        for (const std::string& name : c.names) {
            paths.push_back(folder / name);
            std::ofstream(paths.back()) << "x";
        }
        const size_t before = form.drops.size();
        EXPECT_EQ(0, RunSource(target, c.x, c.y, "files", paths));
        ASSERT_TRUE(LoopUntil([&] { return form.drops.size() > before; }, 3000));
        const Drop& drop = form.drops.back();
        EXPECT_EQ(paths, drop.paths);
        EXPECT_EQ(c.x, drop.point.x);
        EXPECT_EQ(c.y, drop.point.y);
        EXPECT_EQ(static_cast<LPARAM>(MAKELONG(c.x, c.y)), drop.lparam);
    }
}

TEST_F(DropsOnX, ADragWithoutLocalFilesIsRefused) {
    EXPECT_EQ(3, RunSource(target, 50, 50, "text", {"just some text"}));
    LoopUntil([] { return false; }, 200);
    EXPECT_TRUE(form.drops.empty());
}

TEST_F(DropsOnX, AWindowThatStoppedAcceptingRefusesDrops) {
    DragAcceptFiles(form.Handle(), FALSE);
    std::string path = folder / "late.txt";
    std::ofstream(path) << "x";
    EXPECT_EQ(3, RunSource(target, 50, 50, "files", {path}));
    LoopUntil([] { return false; }, 200);
    EXPECT_TRUE(form.drops.empty());
}

// A window that asks to be asked answers at every move with the drag's paths and the point;
// where it refuses, the source sees the refusal and nothing is dropped.
TEST_F(DropsOnX, AWindowAskedAtEveryMoveRefusesWhereItSaysSo) {
    DragAskOnMove(form.Handle(), TRUE);
    form.refuse_left_of = 100;
    std::string path = folder / "asked.txt";
    std::ofstream(path) << "x";
    EXPECT_EQ(3, RunSource(target, 40, 30, "files", {path}));
    LoopUntil([] { return false; }, 200);
    EXPECT_TRUE(form.drops.empty());
    ASSERT_FALSE(form.asked.empty());
    EXPECT_EQ(std::vector<std::string>{path}, form.asked.back().paths);
    EXPECT_EQ(40, form.asked.back().point.x);
    EXPECT_EQ(30, form.asked.back().point.y);
    EXPECT_EQ(static_cast<LPARAM>(MAKELONG(40, 30)), form.asked.back().lparam);
    // Where it takes the drag, the drop arrives as before.
    form.asked.clear();
    EXPECT_EQ(0, RunSource(target, 200, 150, "files", {path}));
    ASSERT_TRUE(LoopUntil([&] { return !form.drops.empty(); }, 3000));
    EXPECT_EQ(std::vector<std::string>{path}, form.drops.back().paths);
    ASSERT_FALSE(form.asked.empty());
    EXPECT_EQ(200, form.asked.back().point.x);
    // Asking switched off again: the refused part takes drops.
    DragAskOnMove(form.Handle(), FALSE);
    form.asked.clear();
    EXPECT_EQ(0, RunSource(target, 40, 30, "files", {path}));
    EXPECT_TRUE(form.asked.empty());
}

} // namespace
