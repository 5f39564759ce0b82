// The shared files window in the running program: the real program run as its own process on
// a real X server, logged in to the Quillpost test server on loopback, whose store holds a
// file that the user's other computer shared. "-putfile" opens the window; the file's row is
// read from a grab of the window (its name and "On Server Only", each drawn apart in the
// program's font and looked for in the grab); a click selects it and Ctrl+C puts its
// percent-encoded web address on the X clipboard (read with xclip); "View in web browser"
// hands the same address to the desktop's opener (a recording stand-in on the program's
// PATH). With downloads of the top folder turned on ("1:top_folder_sync 1:" in the local
// preferences, as the README says), the next run fetches the file and its row reads
// "Synchronized". Files dragged from our XDND source program onto the list are shared, a top
// folder dragged onto its own folder is refused, and a second copy started with the upload
// options shares at once and copies the address. The tray's "File Sharing" entry opens the
// window, and a row dragged out of the list with the mouse onto our XDND target program hands
// that program the file's path as a file: address. With QM_SCREENSHOT_DIR set, the grabs are kept
// there ("shared-files-on-server.png", "shared-files-synchronized.png"; docs/screenshots/ holds
// them).
#include "app/programrun_testing.h"
#include "appearance/fonts.h"
#include "controls/drawntext_testing.h"
#include "notify/trayhost_testing.h"
#include "platform/rtl/environ.h"
#include "platform/rtl/testbindir_testing.h"
#include "prefs/store/preferences.h"
#include "tests/quillpost/testserver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using namespace program_run_testing;

constexpr char kFileName[] = "Report 2026.txt";
// The file's name in its web address (the base address is the server's).
constexpr char kEncoded[] = "/Report%202026.txt";

bool IsAddressOfTheFile(const std::string& text) {
    const std::string end = kEncoded;
    return text.rfind("http://", 0) == 0 && text.size() > end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The shared folder of the run (in the program's documents folder), or "" before it is made.
fs::path SharedFolderIn(const fs::path& home) {
    std::error_code error;
    for (fs::recursive_directory_iterator it(home, error), end; it != end; it.increment(error))
        if (error) break;
        else if (it->is_directory() && it->path().filename() == "Quillmate Shared Files")
            return it->path();
    return fs::path();
}

class SharedFilesInTheProgram : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(nullptr, rtl_getenv("DISPLAY")) << "runs under an X server";
        ASSERT_TRUE(run_.Built());
        server_ = std::make_unique<quillpost::Server>(quillpost::Config{});
        server_->store().AddUser("alice", "secret", "alice@example.org");
        // What the other computer shared: a file at the top of the shared folder.
        server_->store().PutFile("alice", std::string("web/") + kFileName, "the report\r\n",
                                 {{"u_mtime", "1765000000"}}, 0);
        std::string error;
        ASSERT_TRUE(server_->Start(&error)) << error;
        // The desktop's opener, as the program finds it on its PATH: it writes down what it
        // was handed.
        fs::create_directories(run_.folder() / "bin");
        opened_ = run_.folder() / "opened.txt";
        const fs::path opener = run_.folder() / "bin" / "xdg-open";
        std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened_.string()
                              << "'\n";
        fs::permissions(opener, fs::perms::owner_all);
    }
    void TearDown() override {
        spawn_testing::KillHard(pid_);
        server_.reset();
    }

    // Starts the program with the recording opener first on its PATH.
    bool Start(const std::vector<std::string>& args) {
        std::vector<std::string> argv{(run_.folder() / "from" / "quillmate").string()};
        argv.insert(argv.end(), args.begin(), args.end());
        const fs::path home = run_.folder() / "home";
        pid_ = spawn_testing::Spawn(
            argv, spawn_testing::OnThisDisplay(
                      {"HOME=" + home.string(), "XDG_RUNTIME_DIR=" + home.string(),
                       "PATH=" + (run_.folder() / "bin").string() + ":/usr/bin:/bin"}));
        return pid_ > 0;
    }
    bool Stop() {
        int second = 0;
        if (!StartProgramIn(run_.folder(), {"-stop"}, &second)) return false;
        int code = -1;
        const bool ended = rtl_spawn_wait(second, 30000, &code) == 1 && code == 0;
        int own = -1;
        const bool stopped = rtl_spawn_wait(pid_, 30000, &own) == 1;
        if (stopped) pid_ = 0;
        return ended && stopped;
    }
    // Made large enough for the list's six columns beside the settings panel, as a person
    // makes it to read them.
    static bool Enlarge(const std::string& window) {
        return Tool("xdotool windowmove " + window + " 10 10 windowsize " + window +
                    " 1200 600") &&
               WaitUntil([&] { return Geometry(window).Width() == 1200; });
    }
    // A grab of the window once its list shows the file's row with the status in that row
    // (the status strip at the bottom has texts of its own).
    // With folders, only once each of them is listed above the row.
    std::unique_ptr<TBitmap> GrabRow(const std::string& window, const char* status,
                                     TPoint* name_at,
                                     const std::vector<std::string>& folders = {}) {
        TFont font;
        font.SetHeight(DefaultFontSize());
        return GrabWhen(Geometry(window), [&](TBitmap& grab) {
            TPoint at;
            if (!ShowsText(&grab, TRect(0, 0, grab.Width(), grab.Height()), kFileName, &font, &at))
                return false;
            if (name_at) *name_at = at;
            for (const std::string& folder : folders)
                if (!ShowsText(&grab, TRect(0, 0, grab.Width(), at.y), folder.c_str(), &font))
                    return false;
            return ShowsText(&grab, TRect(at.x, at.y - 4, grab.Width(), at.y + 24), status, &font);
        });
    }
    static void Keep(TBitmap& grab, const char* name) {
        if (const char* dir = rtl_getenv("QM_SCREENSHOT_DIR"))
            grab.SaveToFile((std::string(dir) + "/" + name).c_str());
    }

    ProgramRun run_{fs::temp_directory_path() / "shared-files-program"};
    std::unique_ptr<quillpost::Server> server_;
    fs::path opened_;
    int pid_ = 0;
};

TEST_F(SharedFilesInTheProgram, AFileSharedElsewhereIsListedCopiedOpenedAndThenFetched) {
    ASSERT_TRUE(run_.FirstRun());
    const std::string port = std::to_string(server_->plain_port());
    ASSERT_TRUE(run_.WriteOfflineAccount(true, [&](TPreferences& p) {
        p.upload_email = "alice@example.org";
        p.upload_pop_server = ("127.0.0.1:" + port).c_str();
        p.upload_smtp_auth_user = "alice";
        p.top_folder_sync = false;
    }));
    ASSERT_TRUE(Start({"-putfile"}));
    const std::string window = WaitForWindow("Quillmate File Sharing");
    ASSERT_FALSE(window.empty()) << "-putfile opened no shared files window";
    ASSERT_TRUE(Enlarge(window));
    TPoint row;
    // The top folders the first listing makes come into the list too, above the file
    // (folders first): the row is taken once every one of them is listed.
    fs::path shared;
    ASSERT_TRUE(WaitUntil([&] {
        shared = SharedFolderIn(run_.folder() / "home");
        return !shared.empty() && fs::is_directory(shared / "Favorites") &&
               fs::is_directory(shared / "Pictures") && fs::is_directory(shared / "Private");
    })) << "the first listing made no top folders";
    std::vector<std::string> folders;
    for (const auto& entry : fs::directory_iterator(shared))
        if (entry.is_directory()) folders.push_back(entry.path().filename().string());
    std::unique_ptr<TBitmap> listed = GrabRow(window, "On Server Only", &row, folders);
    ASSERT_TRUE(listed);
    Keep(*listed, "shared-files-on-server.png");
    TFont font;
    font.SetHeight(DefaultFontSize());
    ASSERT_TRUE(ShowsText(listed.get(), TRect(0, 0, listed->Width(), listed->Height()), kFileName,
                          &font))
        << "the file the other computer shared is not listed";
    ASSERT_TRUE(ShowsText(listed.get(), TRect(row.x, row.y - 4, listed->Width(), row.y + 24),
                          "On Server Only", &font))
        << "its row does not say it is on the server only";

    // Selected with a click and copied with Ctrl+C: its address on the X clipboard.
    ASSERT_TRUE(Click(window, row.x + 4, row.y + 4));
    Pause(300);
    ASSERT_TRUE(Tool("xdotool windowfocus --sync " + window + " key ctrl+c"));
    EXPECT_TRUE(WaitUntil([] { return IsAddressOfTheFile(Output("xclip -o -selection clipboard")); }))
        << "the clipboard holds [" << Output("xclip -o -selection clipboard") << "]";
    const std::string address = Output("xclip -o -selection clipboard");

    // "View in web browser", the second entry of the row's menu: the opener gets the address.
    ASSERT_TRUE(Tool("xdotool mousemove --window " + window + " " + std::to_string(row.x + 4) +
                     " " + std::to_string(row.y + 4) + " click 3"));
    Pause(500);
    ASSERT_TRUE(Tool("xdotool key Down Down Return"));
    EXPECT_TRUE(WaitUntil([&] { return ReadAll(opened_) == address + "\n"; }))
        << "the opener was handed [" << ReadAll(opened_) << "]";
    ASSERT_TRUE(Stop());

    // With the top folder's files downloaded, the next run fetches it.
    std::ofstream(run_.UserFolder() / "Quillmate_Local_Prefs.txt",
                  std::ios::binary | std::ios::app)
        << "1:top_folder_sync 1:\r\n";
    ASSERT_TRUE(Start({"-putfile"}));
    const std::string again = WaitForWindow("Quillmate File Sharing");
    ASSERT_FALSE(again.empty());
    ASSERT_TRUE(Enlarge(again));
    std::unique_ptr<TBitmap> fetched = GrabRow(again, "Synchronized", &row);
    ASSERT_TRUE(fetched);
    Keep(*fetched, "shared-files-synchronized.png");
    EXPECT_TRUE(ShowsText(fetched.get(), TRect(row.x, row.y - 4, fetched->Width(), row.y + 24),
                          "Synchronized", &font))
        << "the fetched file's row does not read \"Synchronized\"";
    ASSERT_TRUE(Stop());
}

// Runs our XDND drag source against the window at a point of it; its exit code (0 dropped and
// finished, 3 refused).
int DragOnto(const std::string& window, int x, int y, const fs::path& item) {
    const int pid = spawn_testing::Spawn({std::string(QM_TEST_BIN_DIR) + "/xdnd_source_testprog",
                                          window, std::to_string(x), std::to_string(y), "files",
                                          item.string()},
                                         spawn_testing::OnThisDisplay({}));
    int code = -1;
    if (pid <= 0 || rtl_spawn_wait(pid, 30000, &code) != 1) return -1;
    return code;
}

// A file dragged from another program onto the list's empty space is copied into the shared
// folder and reaches the server (where the user's other computers list it); a top folder
// dragged onto the same place is refused, so the drag source sees the refusal and nothing
// moves; a second copy started with "-upload FILE -folder=Pictures -start" shares the file
// with no question, and with "Copy URL" on its address reaches the X clipboard.
TEST_F(SharedFilesInTheProgram, ADroppedFileIsSharedATopFolderIsRefusedAndASecondCopySharesAtOnce) {
    ASSERT_TRUE(run_.FirstRun());
    const std::string port = std::to_string(server_->plain_port());
    ASSERT_TRUE(run_.WriteOfflineAccount(true, [&](TPreferences& p) {
        p.upload_email = "alice@example.org";
        p.upload_pop_server = ("127.0.0.1:" + port).c_str();
        p.upload_smtp_auth_user = "alice";
        p.top_folder_sync = false;
        p.upload_copy_to_clipboard = true;
    }));
    ASSERT_TRUE(Start({"-putfile"}));
    const std::string window = WaitForWindow("Quillmate File Sharing");
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(Enlarge(window));
    fs::path shared;
    ASSERT_TRUE(WaitUntil([&] {
        shared = SharedFolderIn(run_.folder() / "home");
        return !shared.empty() && fs::is_directory(shared / "Pictures");
    })) << "the first listing made no top folders";
    // The list has its rows (the top folders, the server's file) before the drag.
    TFont font;
    font.SetHeight(DefaultFontSize());
    ASSERT_TRUE(GrabRow(window, "On Server Only", nullptr));

    const fs::path outside = run_.folder() / "outside";
    fs::create_directories(outside);
    const fs::path note = outside / "Dropped note.txt";
    std::ofstream(note) << "dropped from a file manager\n";
    // Well below the rows, on the list's empty space.
    const TRect place = Geometry(window);
    const int x = place.Width() * 3 / 4, y = place.Height() - 120;
    EXPECT_EQ(0, DragOnto(window, x, y, note)) << "the drop was not taken";
    EXPECT_TRUE(WaitUntil([&] {
        return ReadAll(shared / "Dropped note.txt") == "dropped from a file manager\n";
    })) << "the dropped file is not in the shared folder";
    EXPECT_EQ(ReadAll(note), "dropped from a file manager\n") << "the original was moved";
    EXPECT_TRUE(WaitUntil([&] {
        const auto stored = server_->store().GetFile("alice", "web/Dropped note.txt");
        return stored && stored->data == "dropped from a file manager\n";
    })) << "the dropped file did not reach the server";

    // A top folder onto the list of its own folder: refused, nothing moves.
    std::ofstream(shared / "Pictures" / "kept.jpg") << "jpeg";
    EXPECT_EQ(3, DragOnto(window, x, y, shared / "Pictures"));
    Pause(500);
    EXPECT_TRUE(fs::exists(shared / "Pictures" / "kept.jpg"));

    // A second copy hands a file over to share at once into the pictures folder.
    const fs::path picture = outside / "Holiday 1.jpg";
    std::ofstream(picture) << "picture";
    int second = 0;
    ASSERT_TRUE(StartProgramIn(run_.folder(),
                               {"-upload", picture.string(), "-folder=Pictures", "-start"},
                               &second));
    int code = -1;
    EXPECT_TRUE(rtl_spawn_wait(second, 30000, &code) == 1 && code == 0);
    EXPECT_TRUE(WaitUntil(
        [&] { return ReadAll(shared / "Pictures" / "Holiday 1.jpg") == "picture"; }))
        << "the second copy's file was not shared";
    EXPECT_TRUE(WaitUntil([] {
        const std::string clip = Output("xclip -o -selection clipboard");
        // A picture in the pictures folder is addressed by its web page.
        const std::string end = "/Pictures/Holiday%201.jpg.htm";
        return clip.rfind("http", 0) == 0 && clip.size() > end.size() &&
               clip.compare(clip.size() - end.size(), end.size(), end) == 0;
    })) << "the clipboard holds [" << Output("xclip -o -selection clipboard") << "]";
    EXPECT_TRUE(WaitUntil([&] {
        return server_->store().GetFile("alice", "web/Pictures/Holiday 1.jpg").has_value();
    }));
    ASSERT_TRUE(Stop());
}

// A local path as a file: address: every byte but letters, digits, "-._~" and "/" as %XX.
std::string FileAddress(const std::string& path) {
    std::string uri = "file://";
    for (unsigned char c : path) {
        if (std::isalnum(c) ||
            std::string("-._~/").find(static_cast<char>(c)) != std::string::npos) {
            uri += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            uri += escaped;
        }
    }
    return uri;
}

constexpr TColor kTrayColour = 0x00C000; // RGB(0, 192, 0) as the canvas reads it

// The tray's menu (a right click on the icon) opens the window with "File Sharing", the entry
// of its "File Sharing" section. Once the file the other computer shared has been fetched, its
// row is dragged with the mouse out of the list onto another program's window (our XDND
// target), which gets the file's path as one percent-encoded file: address, with the copy
// action.
TEST_F(SharedFilesInTheProgram, TheTraysEntryOpensTheWindowAndARowDraggedOutHandsOverItsFile) {
    notify_test::TrayHost host;
    ASSERT_TRUE(host.Started()) << "trayer is installed by scripts/setup.sh";
    run_.WriteTrayIcons(0xFF00C000, 0xFF00C000);
    ASSERT_TRUE(run_.FirstRun());
    const std::string port = std::to_string(server_->plain_port());
    ASSERT_TRUE(run_.WriteOfflineAccount(true, [&](TPreferences& p) {
        p.upload_email = "alice@example.org";
        p.upload_pop_server = ("127.0.0.1:" + port).c_str();
        p.upload_smtp_auth_user = "alice";
        // The section of file sharing comes first in the menu.
        p.show_calendar_options = false;
        p.show_file_sharing_options = true;
    }));
    std::ofstream(run_.UserFolder() / "Quillmate_Local_Prefs.txt", std::ios::binary | std::ios::app)
        << "1:top_folder_sync 1:\r\n";
    ASSERT_TRUE(Start({}));
    TRect icon;
    ASSERT_TRUE(WaitUntil([&] {
        return (icon = notify_test::FindColour(kTrayColour)).Width() >= 8;
    })) << "the tray shows no icon";
    // The menu is open once the program shows one more window.
    const std::string windows = "xdotool search --onlyvisible --pid " + std::to_string(pid_);
    const auto count = [&] {
        std::istringstream ids(Output(windows));
        int n = 0;
        for (std::string id; ids >> id;)
            ++n;
        return n;
    };
    const int before = count();
    ASSERT_TRUE(Tool("xdotool mousemove " + std::to_string((icon.Left + icon.Right) / 2) + " " +
                     std::to_string((icon.Top + icon.Bottom) / 2) + " click 3"));
    ASSERT_TRUE(WaitUntil([&] { return count() > before; })) << "the tray's menu did not open";
    // "File Sharing", its section's first entry "File Sharing".
    ASSERT_TRUE(Tool("xdotool key Down Right Return"));
    const std::string window = WaitForWindow("Quillmate File Sharing");
    ASSERT_FALSE(window.empty()) << "the tray's entry opened no shared files window";
    ASSERT_TRUE(Enlarge(window));
    fs::path shared;
    ASSERT_TRUE(WaitUntil([&] {
        shared = SharedFolderIn(run_.folder() / "home");
        return !shared.empty() && fs::is_directory(shared / "Favorites") &&
               fs::is_directory(shared / "Pictures") && fs::is_directory(shared / "Private") &&
               fs::exists(shared / kFileName);
    })) << "the file was not fetched";
    // The top folders the first listing makes come into the list above the file: its row is
    // taken once every one of them is listed.
    std::vector<std::string> folders;
    for (const auto& entry : fs::directory_iterator(shared))
        if (entry.is_directory()) folders.push_back(entry.path().filename().string());
    TPoint row;
    ASSERT_TRUE(GrabRow(window, "Synchronized", &row, folders))
        << "the file's row does not read \"Synchronized\"";

    // The other program's window, below the shared files window.
    const fs::path out = run_.folder() / "dropped.txt";
    const int target = spawn_testing::Spawn({std::string(QM_TEST_BIN_DIR) + "/xdnd_target_testprog",
                                             out.string(), "100", "700", "400", "200"},
                                            spawn_testing::OnThisDisplay({}));
    ASSERT_GT(target, 0);
    struct Ender {
        int pid;
        ~Ender() { spawn_testing::KillHard(pid); }
    } ender{target};
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(out.string() + ".ready"); }));
    // Pressed on the row's name, moved a little across and down: the drag starts; then onto
    // the other window, released once it has seen the drag.
    ASSERT_TRUE(Tool("xdotool mousemove --window " + window + " " + std::to_string(row.x + 4) +
                     " " + std::to_string(row.y + 4) + " mousedown 1 mousemove_relative 6 6"));
    ASSERT_TRUE(Tool("xdotool mousemove 290 790 mousemove 300 800"));
    const bool over = WaitUntil([&] {
        Tool("xdotool mousemove_relative 1 1");
        return fs::exists(out.string() + ".over");
    });
    ASSERT_TRUE(Tool("xdotool mouseup 1"));
    ASSERT_TRUE(over) << "the drag never came onto the other window";
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(out); })) << "nothing was dropped";
    std::istringstream got(ReadAll(out));
    std::string action, types;
    std::getline(got, action);
    std::getline(got, types);
    const std::string data((std::istreambuf_iterator<char>(got)), std::istreambuf_iterator<char>());
    EXPECT_EQ(action, "XdndActionCopy");
    EXPECT_EQ(data, FileAddress((shared / kFileName).string()) + "\r\n");
    EXPECT_NE(data.find("/Report%202026.txt"), std::string::npos) << data;
    ASSERT_TRUE(Stop());
}

} // namespace
