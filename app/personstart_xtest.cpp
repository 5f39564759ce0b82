// The program as a person starts it: the real program run as its own process on a real X
// server, its windows found on the screen by their titles, what they draw read from the
// screen's pixels, and their buttons and edits driven by the real mouse and keyboard
// (xdotool). With "-install" the installer window must stay until the person ends it, and the
// exit code must say whether an install failed (a full disk: a small file system of its own,
// which needs the right to mount). Started plainly it shows no window yet, and a second copy
// with "-stop" ends it. With QM_SCREENSHOT_DIR set, the installer window's grab is kept there
// as "installer-window.png" (docs/screenshots/ holds one).
#include "app/programrun_testing.h"
#include "platform/rtl/environ.h"
#include "platform/rtl/spawn.h"
#include "platform/vcl/screengrab.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using namespace program_run_testing;

// The visible top-level windows with exactly this title.
std::vector<std::string> Windows(const std::string& title) {
    std::istringstream ids(Output("xdotool search --onlyvisible --name '^" + title + "$'"));
    std::vector<std::string> found;
    for (std::string id; ids >> id;)
        found.push_back(id);
    return found;
}

// The visible windows of the process, one id a line (Qt names each window with its process).
std::string VisibleWindowsOf(int pid) {
    return Output("xdotool search --all --onlyvisible --pid " + std::to_string(pid) + " --name .");
}

bool WaitUntilGone(const std::string& title) {
    return WaitUntil([&] { return Windows(title).empty(); });
}

// The commonest colour of the grab: the window's background.
TColor Background(TBitmap& grab) {
    std::map<TColor, int> counts;
    for (int y = 0; y < grab.Height(); ++y)
        for (int x = 0; x < grab.Width(); ++x)
            ++counts[grab.Canvas()->Pixel(x, y)];
    TColor background = 0;
    int most = -1;
    for (const auto& [colour, count] : counts)
        if (count > most) most = count, background = colour;
    return background;
}

// Whether the pixel stands out from the background by more than a third of the full range:
// a stroke of text (frames, edges and faces of controls are closer to it).
bool Stroke(TBitmap& grab, int x, int y, TColor background) {
    const TColor c = grab.Canvas()->Pixel(x, y);
    return std::abs(GetRValue(c) - GetRValue(background)) +
               std::abs(GetGValue(c) - GetGValue(background)) +
               std::abs(GetBValue(c) - GetBValue(background)) >
           255;
}

struct Span {
    int from, to; // the first and one past the last
    int Middle() const { return (from + to) / 2; }
};

// The runs of rows (or of columns, within the rows given) that hold strokes, runs closer than
// gap merged: the lines of text a person reads, or the words and captions along one line.
std::vector<Span> Runs(TBitmap& grab, bool rows, Span within, int gap) {
    const TColor background = Background(grab);
    std::vector<Span> runs;
    const int count = rows ? grab.Height() : grab.Width();
    for (int i = 0; i < count; ++i) {
        bool any = false;
        for (int j = within.from; j < within.to && !any; ++j)
            any = rows ? Stroke(grab, j, i, background) : Stroke(grab, i, j, background);
        if (!any) continue;
        if (!runs.empty() && i - runs.back().to < gap)
            runs.back().to = i + 1;
        else
            runs.push_back({i, i + 1});
    }
    return runs;
}

std::vector<Span> TextLines(TBitmap& grab) {
    return Runs(grab, true, {0, grab.Width()}, 2);
}
std::vector<Span> Captions(TBitmap& grab, Span line) {
    return Runs(grab, false, line, 10);
}

// The window's grab once it shows at least this many lines of text.
std::unique_ptr<TBitmap> GrabWithLines(const std::string& window, size_t lines) {
    return GrabWhen(Geometry(window),
                    [&](TBitmap& grab) { return TextLines(grab).size() >= lines; });
}

class AsAPersonStartsIt : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(nullptr, rtl_getenv("DISPLAY")) << "runs under an X server";
        folder_ = fs::temp_directory_path() / "installer-window";
        Unmount();
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "home");
        fs::permissions(folder_ / "home", fs::perms::owner_all);
        fs::create_directories(folder_ / "from");
        // The program folder as it is built: the program, its library, its manifest and its
        // pictures.
        CopyBuiltProgram(folder_ / "from");
        ASSERT_TRUE(fs::exists(folder_ / "from" / "quillmate"));
    }
    void TearDown() override {
        if (pid_ > 0 && rtl_spawn_wait(pid_, 0, nullptr) == 0) {
            Tool("kill -9 " + std::to_string(pid_));
            rtl_spawn_wait(pid_, 10000, nullptr);
        }
        Unmount();
    }

    void Start(std::vector<std::string> args) { ASSERT_TRUE(StartProgramIn(folder_, args, &pid_)); }

    // The exit code once the process has ended within 30 seconds; -1 when it runs on.
    int ExitCode() {
        int code = -1;
        if (rtl_spawn_wait(pid_, 30000, &code) != 1) return -1;
        pid_ = 0;
        return code;
    }

    bool StillRunning() { return pid_ > 0 && rtl_spawn_wait(pid_, 0, nullptr) == 0; }

    // A small file system of its own, full after 256 kilobytes; false when it cannot be had.
    bool MountSmallDisk() {
        small_ = folder_ / "small";
        fs::create_directories(small_);
        mounted_ = Tool("mount -t tmpfs -o size=256k,mode=0700 quillmate-install-test '" +
                        small_.string() + "'");
        return mounted_;
    }
    void Unmount() {
        if (mounted_) Tool("umount '" + small_.string() + "'");
        mounted_ = false;
    }

    // Clicks at a point of the window (client coordinates), as a person with the mouse.
    void Click(const std::string& window, int x, int y) {
        ASSERT_TRUE(Tool("xdotool mousemove --window " + window + " " + std::to_string(x) + " " +
                         std::to_string(y) + " click 1"));
    }

    // Clicks the second caption of the window's last line of text: the Cancel button (once
    // the window has painted it again after the boxes over it went).
    void ClickCancel(const std::string& window) {
        std::unique_ptr<TBitmap> grab = GrabWhen(Geometry(window), [](TBitmap& shown) {
            const std::vector<Span> lines = TextLines(shown);
            return !lines.empty() && Captions(shown, lines.back()).size() == 2;
        });
        const std::vector<Span> lines = TextLines(*grab);
        ASSERT_FALSE(lines.empty());
        const std::vector<Span> buttons = Captions(*grab, lines.back());
        ASSERT_EQ(2u, buttons.size());
        Click(window, buttons[1].Middle(), lines.back().Middle());
    }

    // The window's grab once it shows at least this many lines of text, kept as the test's
    // screenshot.
    std::unique_ptr<TBitmap> Grab(const std::string& window, size_t lines) {
        auto grab = GrabWithLines(window, lines);
        if (const char* dir = rtl_getenv("QM_SCREENSHOT_DIR"))
            grab->SaveToFile((std::string(dir) + "/" + shot_name_ + ".png").c_str());
        return grab;
    }

    fs::path folder_;
    fs::path small_;
    bool mounted_ = false;
    int pid_ = 0;
    std::string shot_name_ = "installer-window";
};

TEST_F(AsAPersonStartsIt, TheWindowStaysUntilCancelIsPressedAndTheRunEndsWithZero) {
    Start({"-install"});
    const std::string window = WaitForWindow("Quillmate Installation");
    ASSERT_FALSE(window.empty()) << "no installer window appeared";
    // A second later it is still there: the process did not end on its own.
    Pause(1000);
    EXPECT_TRUE(StillRunning());
    ASSERT_FALSE(Windows("Quillmate Installation").empty());
    // It is found by its process too (as the plain start's test looks for windows).
    EXPECT_NE("", VisibleWindowsOf(pid_));

    const TRect place = Geometry(window);
    EXPECT_GE(place.Width(), 400);
    EXPECT_GE(place.Height(), 150);
    std::unique_ptr<TBitmap> grab = Grab(window, 7);
    ASSERT_EQ(place.Width(), grab->Width());
    // Seven lines of text, top to bottom: the welcome, the two lines of what to do, the folder
    // (its caption and the proposed folder in the edit), the two disk space lines, the buttons.
    const std::vector<Span> lines = TextLines(*grab);
    ASSERT_EQ(7u, lines.size());
    // The folder line holds its caption at the left and reaches far right (the proposed
    // folder in the edit); the buttons are two captions.
    const std::vector<Span> folder = Captions(*grab, lines[3]);
    ASSERT_FALSE(folder.empty());
    EXPECT_LT(folder.front().from, 30);
    EXPECT_GT(folder.back().to, grab->Width() / 2);
    const std::vector<Span> buttons = Captions(*grab, lines[6]);
    ASSERT_EQ(2u, buttons.size());

    Click(window, buttons[1].Middle(), lines[6].Middle());
    EXPECT_EQ(0, ExitCode());
    EXPECT_TRUE(WaitUntilGone("Quillmate Installation"));
    EXPECT_FALSE(fs::exists(folder_ / "home" / ".local" / "opt" / "Quillmate" / "quillmate"));
}

TEST_F(AsAPersonStartsIt, AFullDiskIsShownToThePersonAndEndsTheRunWithOne) {
    if (!MountSmallDisk()) GTEST_SKIP() << "no small file system could be mounted (needs root)";
    shot_name_ = "installer-full-disk";
    Start({"-install"});
    const std::string window = WaitForWindow("Quillmate Installation");
    ASSERT_FALSE(window.empty()) << "no installer window appeared";

    // The person types the small disk's folder over the proposed one and presses Enter.
    std::unique_ptr<TBitmap> grab = Grab(window, 7);
    const std::vector<Span> lines = TextLines(*grab);
    ASSERT_EQ(7u, lines.size());
    const std::string target = (small_ / "Quillmate").string();
    Click(window, grab->Width() / 2, lines[3].Middle());
    ASSERT_TRUE(Tool("xdotool key --clearmodifiers ctrl+a BackSpace"));
    ASSERT_TRUE(Tool("xdotool type --delay 5 '" + target + "'"));
    ASSERT_TRUE(Tool("xdotool key Return"));

    // The copy fails; after its retries the question comes: it is answered with Abort
    // (Escape).
    std::string question = WaitForWindow("Error");
    ASSERT_FALSE(question.empty()) << "the failed copy asked nothing";
    std::unique_ptr<TBitmap> shown = GrabWithLines(question, 2);
    EXPECT_GE(TextLines(*shown).size(), 2u) << "the question shows no text and buttons";
    ASSERT_TRUE(Tool("xdotool windowfocus --sync " + question + " key Escape"));

    // Then the failure itself is shown, in a box of its own, until the person presses OK.
    Pause(500);
    std::string failure;
    for (int i = 0; i < 100 && failure.empty(); ++i, Pause(100))
        for (const std::string& id : Windows("Error"))
            if (id != question) failure = id;
    ASSERT_FALSE(failure.empty()) << "the failure was not shown";
    std::unique_ptr<TBitmap> message = GrabWithLines(failure, 2);
    EXPECT_GE(TextLines(*message).size(), 2u) << "the failure shows no text and button";
    EXPECT_TRUE(StillRunning());
    ASSERT_TRUE(Tool("xdotool windowfocus --sync " + failure + " key Return"));
    ASSERT_TRUE(WaitUntilGone("Error"));

    // The window is still there for another try; the person gives up with Cancel.
    ASSERT_FALSE(Windows("Quillmate Installation").empty());
    EXPECT_TRUE(StillRunning());
    ClickCancel(window);
    EXPECT_EQ(1, ExitCode());
    // Nothing half-written is left on the small disk.
    for (const auto& entry : fs::recursive_directory_iterator(small_))
        EXPECT_FALSE(entry.is_regular_file() && entry.path().filename() == "quillmate")
            << entry.path();
}

TEST_F(AsAPersonStartsIt, AFailedInstallToTheGivenPathIsShownBeforeTheWindow) {
    if (!MountSmallDisk()) GTEST_SKIP() << "no small file system could be mounted (needs root)";
    Start({"-install", "-path", (small_ / "Quillmate").string()});
    const std::string failure = WaitForWindow("Error");
    ASSERT_FALSE(failure.empty()) << "the failed copy was not shown";
    std::unique_ptr<TBitmap> message = GrabWithLines(failure, 2);
    EXPECT_GE(TextLines(*message).size(), 2u) << "the failure shows no text and button";
    ASSERT_TRUE(Tool("xdotool windowfocus --sync " + failure + " key Return"));

    // The window then offers the folder again, and closing it ends the run with 1.
    const std::string window = WaitForWindow("Quillmate Installation");
    ASSERT_FALSE(window.empty());
    Pause(500);
    ClickCancel(window);
    EXPECT_EQ(1, ExitCode());
}

TEST_F(AsAPersonStartsIt, APlainFirstStartShowsOnlyTheAccountPageAndASecondCopyWithStopEndsIt) {
    Start({});
    // Without an account the preferences window opens on its Account page, and nothing else
    // of the program is on the screen (Qt names each window with its process id).
    const std::string window = WaitForWindow("Preferences");
    ASSERT_FALSE(window.empty()) << "the preferences window was not shown";
    Pause(1000);
    ASSERT_TRUE(StillRunning()) << "the program ended on its own";
    EXPECT_EQ(window + "\n", VisibleWindowsOf(pid_)) << "another window is shown";
    shot_name_ = "first-start-account";
    std::unique_ptr<TBitmap> grab = Grab(window, 8);
    // The page title, the welcome's lines, the edits' labels and the bottom buttons.
    EXPECT_GE(TextLines(*grab).size(), 8u);

    const int first = pid_;
    Start({"-stop"});
    EXPECT_EQ(0, ExitCode()) << "the second copy";
    pid_ = first;
    EXPECT_EQ(0, ExitCode()) << "the running copy did not end";
}

} // namespace
