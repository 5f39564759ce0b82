// The shared files window's settings panel, Synchronize Now and Delete in the running program:
// two computers of one user (alice), each the real program as its own process on a real X
// server with its own home, settings, data and desktop trash (XDG_DATA_HOME), against one
// Quillpost test server on loopback. The shared files window is opened on A with "-putfile",
// as the README says; B runs in the background as the user's other computer. What the tests
// do is what a person does: rows are found by their texts in a grab of the window and clicked,
// the comment is typed with xdotool, Delete is pressed and the question's button is clicked.
// With QM_SCREENSHOT_DIR set, the grabs of the panel on a picture and of the other computer's
// message are kept there ("shared-files-panel.png", "shared-files-deleted-elsewhere.png";
// docs/screenshots/ holds them).
#include "app/programrun_testing.h"
#include "app/screenreading_testing.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/jpeg.h"
#include "tests/quillpost/testserver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using namespace program_run_testing;
using screen_reading_testing::Reads;
using screen_reading_testing::Whole;

constexpr char kAddress[] = "alice@example.org";

// One computer of the user: the built program copied into a folder of its own, and the
// folders it keeps its data, settings, run-time files and trash in.
class Computer {
  public:
    explicit Computer(const fs::path& root) : root_(root) {}
    ~Computer() { spawn_testing::KillHard(pid_); }

    // The account as the preferences window stores it (a ":" in a value is "\c"; the program
    // protects the password when it first reads it), the shared files' change value the
    // server's so that the first long poll is held, and the advanced options shown. With
    // top_sync the files at the top of the shared folder are downloaded.
    void Prepare(int port, bool top_sync) {
        fs::remove_all(root_);
        for (const char* sub : {"bin", "home", "config", "data/Quillmate", "run"})
            fs::create_directories(root_ / sub);
        fs::permissions(root_ / "run", fs::perms::owner_all);
        CopyBuiltProgram(root_ / "bin");
        std::ofstream(User() / "Quillmate_Local_Prefs.txt", std::ios::binary)
            << "1:upload_pop_server 127.0.0.1\\c" << port << ":\r\n"
            << "1:upload_email " << kAddress << ":\r\n"
            << "1:upload_smtp_server 127.0.0.1:\r\n"
            << "1:upload_smtp_auth_user alice:\r\n"
            << "1:upload_smtp_auth_pass alice-secret:\r\n"
            << "1:xfile_last_change_value 0:\r\n"
            << "1:top_folder_sync " << (top_sync ? 1 : 0) << ":\r\n";
        std::ofstream(User() / "Quillmate_Global_Prefs.txt", std::ios::binary)
            << "1:fs_advanced_mode 1:\r\n";
    }
    std::vector<std::string> Environment() const {
        return spawn_testing::OnThisDisplay({
            "HOME=" + (root_ / "home").string(),
            "XDG_CONFIG_HOME=" + (root_ / "config").string(),
            "XDG_DATA_HOME=" + (root_ / "data").string(),
            "XDG_RUNTIME_DIR=" + (root_ / "run").string(),
            std::string("PATH=") + (rtl_getenv("PATH") ? rtl_getenv("PATH") : "/usr/bin:/bin"),
        });
    }
    bool Start(const std::vector<std::string>& args = {}) {
        std::vector<std::string> argv{(root_ / "bin/quillmate").string()};
        argv.insert(argv.end(), args.begin(), args.end());
        pid_ = spawn_testing::Spawn(argv, Environment());
        return pid_ > 0;
    }
    // Ends the running copy as a user does, with a second copy's "-stop".
    bool Stop() {
        const int stopper =
            spawn_testing::Spawn({(root_ / "bin/quillmate").string(), "-stop"}, Environment());
        if (stopper <= 0) return false;
        if (rtl_spawn_wait(stopper, 30000, nullptr) == 0) spawn_testing::KillHard(stopper);
        const bool ended = rtl_spawn_wait(pid_, 30000, nullptr) == 1;
        if (ended) pid_ = 0;
        return ended;
    }
    int pid() const { return pid_; }

    fs::path User() const { return root_ / "data/Quillmate"; }
    fs::path Shared() const { return root_ / "home/Documents/Quillmate Shared Files"; }
    std::string Index() const { return ReadAll(User() / kAddress / "f_index.txt"); }
    // The original paths in this computer's desktop trash, as trash-list reads them.
    std::string TrashList() const {
        return Output("XDG_DATA_HOME='" + (root_ / "data").string() + "' trash-list");
    }
  private:
    fs::path root_;
    int pid_ = 0;
};

// Whether the index line of the item holds the pair.
bool IndexHas(const std::string& index, const std::string& item, const std::string& pair) {
    std::istringstream lines(index);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("name=\"" + item + "\"", 0) == 0) return line.find(pair) != std::string::npos;
    return false;
}

// The bounding box of the pixels of the area near the colour (0x00BBGGRR as the canvas reads).
TRect ColourBox(TBitmap& grab, const TRect& area, int r, int g, int b) {
    TRect box(area.Right, area.Bottom, area.Left, area.Top);
    for (int y = std::max(0, area.Top); y < std::min(grab.Height(), area.Bottom); ++y)
        for (int x = std::max(0, area.Left); x < std::min(grab.Width(), area.Right); ++x) {
            const uint32_t c = static_cast<uint32_t>(grab.Canvas()->Pixel(x, y));
            if (std::abs(int(GetRValue(c)) - r) < 40 && std::abs(int(GetGValue(c)) - g) < 40 &&
                std::abs(int(GetBValue(c)) - b) < 40) {
                box.Left = std::min(box.Left, x);
                box.Top = std::min(box.Top, y);
                box.Right = std::max(box.Right, x + 1);
                box.Bottom = std::max(box.Bottom, y + 1);
            }
        }
    return box;
}

// A grab of the screen's place once it shows what shown looks for, grabbed again for up to a
// minute (reading texts from a whole window's grab takes a while in a Debug build, so the
// bound is the clock's, not a number of grabs); null when it never shows.
template <class Shown>
std::unique_ptr<TBitmap> GrabFor(const TRect& place, Shown shown, int seconds = 60) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::unique_ptr<TBitmap> grab;
    do {
        grab = GrabScreenRect(place);
        if (grab && shown(*grab)) return grab;
        Pause(100);
    } while (std::chrono::steady_clock::now() < until);
    return nullptr;
}

class SharedSettingsInTheProgram : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(nullptr, rtl_getenv("DISPLAY")) << "runs under an X server";
        ASSERT_TRUE(fs::exists(fs::path(QM_TEST_BIN_DIR) / "quillmate"));
        fs::remove_all(Scratch());
        server_ = std::make_unique<quillpost::Server>(quillpost::Config{});
        server_->store().AddUser("alice", "alice-secret", kAddress);
        std::string error;
        ASSERT_TRUE(server_->Start(&error)) << error;
        a_ = std::make_unique<Computer>(Scratch() / "A");
        b_ = std::make_unique<Computer>(Scratch() / "B");
    }
    void TearDown() override {
        a_.reset();
        b_.reset();
        server_.reset();
    }
    static fs::path Scratch() { return fs::temp_directory_path() / "quillmate-shared-settings"; }
    int Port() const { return server_->plain_port(); }
    // What another computer shared earlier: the file on the server.
    void OnServer(const std::string& name, const std::string& data) {
        server_->store().PutFile("alice", "web/" + name, data, {{"u_mtime", "1765000000"}}, 0);
    }

    // Opens A's shared files window, made large enough for the list's columns beside the
    // panel: its id.
    std::string OpenWindowOnA() {
        if (!a_->Start({"-putfile"})) return "";
        const std::string window = WaitForWindow("Quillmate File Sharing");
        if (window.empty()) return "";
        Tool("xdotool windowmove " + window + " 10 10 windowsize " + window + " 1200 700");
        if (!WaitUntil([&] { return Geometry(window).Width() == 1200; })) return "";
        return window;
    }
    // A grab of the window once the row of the named item shows the status, and once the top
    // folders the first listing makes are listed above it (folders first), so that the row
    // stays where it was found; where its name is drawn.
    static std::unique_ptr<TBitmap> GrabRow(const std::string& window, const std::string& name,
                                            const std::string& status, TPoint* at, int s = 60) {
        return GrabFor(Geometry(window), [&](TBitmap& grab) {
            if (!Reads(grab, Whole(grab), "Random") || !Reads(grab, Whole(grab), name, at))
                return false;
            return Reads(grab, TRect(at->x, at->y - 4, grab.Width(), at->y + 24), status);
        }, s);
    }

    std::unique_ptr<quillpost::Server> server_;
    std::unique_ptr<Computer> a_, b_;
};

// A picture selected in the list shows the panel with its caption and its preview (the
// picture's two halves read from the screen, shrunk into the pane with its proportions); a
// comment typed into the panel reaches the user's other computer, whose index holds it as
// "u_comment".
TEST_F(SharedSettingsInTheProgram, APicturesPanelShowsItsPreviewAndATypedCommentReachesB) {
    // 400 by 200: the left half red, the right half blue.
    TBitmap picture;
    picture.SetSize(400, 200);
    picture.Canvas()->Brush()->SetColor(clRed);
    picture.Canvas()->FillRect(TRect(0, 0, 200, 200));
    picture.Canvas()->Brush()->SetColor(clBlue);
    picture.Canvas()->FillRect(TRect(200, 0, 400, 200));
    TJPEGImage jpeg;
    jpeg.Assign(&picture);
    const fs::path made = Scratch() / "Harbour.jpg";
    fs::create_directories(Scratch());
    jpeg.SaveToFile(made.string().c_str());
    OnServer("Harbour.jpg", ReadAll(made));
    a_->Prepare(Port(), true);
    b_->Prepare(Port(), true);
    ASSERT_TRUE(b_->Start());
    const std::string window = OpenWindowOnA();
    ASSERT_FALSE(window.empty()) << "-putfile opened no shared files window";
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(b_->Shared() / "Harbour.jpg"); }))
        << "B did not download the picture";
    TPoint row;
    ASSERT_TRUE(GrabRow(window, "Harbour.jpg", "Synchronized", &row));
    ASSERT_TRUE(Click(window, row.x + 4, row.y + 4));

    // The panel on the picture: its caption drawn, and the preview's pixels below it.
    const std::string caption = "Preview for \"Harbour.jpg\"";
    TPoint caption_at, comment_at;
    TRect red, blue;
    std::unique_ptr<TBitmap> panel = GrabFor(Geometry(window), [&](TBitmap& grab) {
        if (!Reads(grab, Whole(grab), caption, &caption_at) ||
            !Reads(grab, Whole(grab), "Comment:", &comment_at))
            return false;
        const TRect below(caption_at.x - 20, caption_at.y + 10, caption_at.x + 400, grab.Height());
        red = ColourBox(grab, below, 255, 0, 0);
        blue = ColourBox(grab, below, 0, 0, 255);
        return red.Width() > 20 && blue.Width() > 20;
    });
    ASSERT_TRUE(panel);
    if (const char* dir = rtl_getenv("QM_SCREENSHOT_DIR"))
        panel->SaveToFile((std::string(dir) + "/shared-files-panel.png").c_str());
    ASSERT_TRUE(Reads(*panel, Whole(*panel), caption)) << "the preview's caption is not drawn";
    ASSERT_GT(red.Width(), 20) << "no red half in the preview";
    ASSERT_GT(blue.Width(), 20) << "no blue half in the preview";
    // Side by side, red left of blue, as tall as each other, the whole twice as wide as high.
    EXPECT_LE(std::abs(red.Right - blue.Left), 3);
    EXPECT_LE(std::abs(red.Top - blue.Top), 2);
    EXPECT_LE(std::abs(red.Bottom - blue.Bottom), 2);
    EXPECT_LE(std::abs(red.Width() - blue.Width()), 3);
    const int width = blue.Right - red.Left, height = red.Height();
    EXPECT_LE(std::abs(width - 2 * height), 4) << width << " by " << height;

    // The comment typed as a person does: a click into the edit after its label, then keys.
    TFont& font = screen_reading_testing::ProgramFont();
    TBitmap measure;
    measure.Canvas()->Font()->Assign(&font);
    const int label_width = measure.Canvas()->TextWidth("Comment:");
    ASSERT_TRUE(Tool("xdotool windowfocus --sync " + window));
    ASSERT_TRUE(Click(window, comment_at.x + label_width + 30, comment_at.y + 6));
    ASSERT_TRUE(Tool("xdotool type --delay 40 'Harbour at noon'"));
    EXPECT_TRUE(WaitUntil([&] {
        return IndexHas(b_->Index(), "Harbour.jpg", "u_comment=\"Harbour at noon\"");
    })) << "B's index:\n"
        << b_->Index();
    EXPECT_TRUE(WaitUntil([&] {
        return IndexHas(a_->Index(), "Harbour.jpg", "u_comment=\"Harbour at noon\"");
    })) << a_->Index();
    EXPECT_TRUE(a_->Stop());
    EXPECT_TRUE(b_->Stop());
}

// A folder whose files are only on the server (the top folder is not downloaded here) is
// downloaded with everything in it when "Synchronize Folder Now" is clicked in its panel.
TEST_F(SharedSettingsInTheProgram, SynchronizeNowOnAFolderOnlyOnTheServerDownloadsIt) {
    OnServer("Reports/", "");
    OnServer("Reports/q1.txt", "first quarter\r\n");
    OnServer("Reports/q2.txt", "second quarter\r\n");
    a_->Prepare(Port(), false);
    const std::string window = OpenWindowOnA();
    ASSERT_FALSE(window.empty());
    TPoint row;
    // The folder is made here, its files are not: the row says it is not synchronized (the
    // column is narrower than the whole status).
    ASSERT_TRUE(GrabRow(window, "Reports", "Not synchron", &row));
    EXPECT_FALSE(fs::exists(a_->Shared() / "Reports/q1.txt"));
    ASSERT_TRUE(Click(window, row.x + 4, row.y + 4));
    // The panel's status line; the button is below it (its centred caption falls between
    // pixels, so it is found by its place, as in the other tests of buttons).
    TPoint status;
    ASSERT_TRUE(GrabFor(Geometry(window), [&](TBitmap& grab) {
        return Reads(grab, Whole(grab), "Status: Not synchronized", &status);
    })) << "the panel shows no status";
    ASSERT_TRUE(Click(window, status.x + 30, status.y + 29));
    EXPECT_TRUE(WaitUntil([&] {
        return ReadAll(a_->Shared() / "Reports/q1.txt") == "first quarter\r\n" &&
               ReadAll(a_->Shared() / "Reports/q2.txt") == "second quarter\r\n";
    })) << "the folder was not downloaded";
    // The panel says so too.
    EXPECT_TRUE(GrabFor(Geometry(window), [&](TBitmap& grab) {
        return Reads(grab, Whole(grab), "Status: Synchronized");
    })) << "the panel does not say the folder is synchronized";
    EXPECT_TRUE(a_->Stop());
}

// A file selected and deleted with the Delete key (its question answered with its button)
// goes to A's desktop trash (trash-list shows it), leaves the server, and goes from B, where
// it lands in B's trash and B's user is told.
TEST_F(SharedSettingsInTheProgram, DeleteGoesToTheTrashAndFromTheOtherComputerWhichTells) {
    OnServer("Old notes.txt", "notes of last year\r\n");
    a_->Prepare(Port(), true);
    b_->Prepare(Port(), true);
    ASSERT_TRUE(b_->Start());
    const std::string window = OpenWindowOnA();
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(b_->Shared() / "Old notes.txt"); }))
        << "B did not download the file";
    TPoint row;
    ASSERT_TRUE(GrabRow(window, "Old notes.txt", "Synchronized", &row));
    ASSERT_TRUE(Click(window, row.x + 4, row.y + 4));
    ASSERT_TRUE(Tool("xdotool windowfocus --sync " + window + " key Delete"));

    // The question, in a window of its own, its confirming button ("Delete it", right of
    // "Cancel" at its foot) clicked; the buttons' centred captions fall between pixels, so
    // they are told by their place.
    const std::string question = WaitForWindow("Confirm");
    ASSERT_FALSE(question.empty()) << "Delete asked nothing";
    TPoint yes(-1, -1);
    ASSERT_TRUE(GrabFor(Geometry(question), [&](TBitmap& grab) {
        yes = screen_reading_testing::FootButton(grab, 1);
        return Reads(grab, Whole(grab), "Confirm deleting single files in future") && yes.x >= 0;
    })) << "the question does not read as it should";
    ASSERT_TRUE(Click(question, yes.x, yes.y));

    const fs::path on_a = a_->Shared() / "Old notes.txt";
    EXPECT_TRUE(WaitUntil([&] {
        return !fs::exists(on_a) && a_->TrashList().find(on_a.string()) != std::string::npos;
    })) << "A's trash:\n"
        << a_->TrashList();
    EXPECT_TRUE(WaitUntil(
        [&] { return !server_->store().FileInfo("alice", "web/Old notes.txt").has_value(); }))
        << "the file is still on the server";
    const fs::path on_b = b_->Shared() / "Old notes.txt";
    EXPECT_TRUE(WaitUntil([&] {
        return !fs::exists(on_b) && b_->TrashList().find(on_b.string()) != std::string::npos;
    })) << "B's trash:\n"
        << b_->TrashList();
    // B's user is told, in a message window of B's own, which carries the program's name (A's
    // user deleted the file and is told nothing). The message is drawn in a rich edit, whose
    // glyphs fall between pixels: the grab is kept, its words are not read.
    std::unique_ptr<TBitmap> message;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (!message && std::chrono::steady_clock::now() < until) {
        std::istringstream ids(Output("xdotool search --onlyvisible --name ''"));
        for (std::string id; !message && ids >> id;)
            if (Output("xdotool getwindowpid " + id) == std::to_string(b_->pid()) + "\n" &&
                Output("xdotool getwindowname " + id) == "Quillmate\n")
                message = GrabScreenRect(Geometry(id));
        if (!message) Pause(100);
    }
    ASSERT_TRUE(message) << "B's user was not told";
    if (const char* dir = rtl_getenv("QM_SCREENSHOT_DIR"))
        message->SaveToFile((std::string(dir) + "/shared-files-deleted-elsewhere.png").c_str());
    EXPECT_TRUE(a_->Stop());
    EXPECT_TRUE(b_->Stop());
}

} // namespace
