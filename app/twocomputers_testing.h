// For the tests that run Quillmate as its users run it, several copies at once: each copy of the
// program a "computer" of its own (its folder with the program and tray pictures of its own
// colours, its home, data, settings and run-time folders, its account's preferences), started
// and ended as a user does, read from the screen and the tray host (notify/trayhost_testing.h)
// and driven with xdotool. Used by the two-computer tests and the end-to-end tests; each test
// program keeps its computers under a scratch folder of its own name (ScratchName), so that
// programs running side by side never meet.
#pragma once

#include "app/screenreading_testing.h"
#include "app/spawnprogram_testing.h"
#include "platform/rtl/environ.h"
#include "platform/rtl/spawn.h"
#include "platform/rtl/testbindir_testing.h"
#include "platform/vcl/screengrab.h"
#include "platform/win/wndmgr.h"
#include "tests/quillpost/testserver.h"
#include "notify/trayhost_testing.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace two_computers_testing {

namespace fs = std::filesystem;

// The name of the scratch folder under the temporary folder; a test program sets its own before
// it makes its computers.
inline std::string& ScratchName() {
    static std::string name = "quillmate-two-computers";
    return name;
}

using notify_test::WriteIcon;

// The time in seconds since 1970.
inline int UnixNow() {
    return static_cast<int>(std::time(nullptr));
}

struct Rgb {
    int r, g, b;
    // As the canvas reads a pixel (0x00BBGGRR).
    TColor Canvas() const { return TColor((b << 16) | (g << 8) | r); }
    uint32_t Argb() const { return 0xFF000000u | (r << 16) | (g << 8) | b; }
};

inline std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool WaitUntil(const std::function<bool()>& done, int seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return done();
}

inline fs::path Scratch() {
    return fs::temp_directory_path() / ScratchName();
}

// The ids of the visible top-level windows of the process with the title (xdotool reads the X
// server's window tree; the number and title are ours, no outside text reaches the command).
inline std::vector<std::string> WindowsOf(int pid, const std::string& title) {
    const fs::path out = Scratch() / ("windows-" + std::to_string(pid));
    const std::string command = "xdotool search --all --onlyvisible --pid " + std::to_string(pid) +
                                " --name '^" + title + "$' > " + out.string() + " 2>/dev/null";
    std::system(command.c_str());
    std::vector<std::string> ids;
    std::istringstream lines(ReadAll(out));
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) ids.push_back(line);
    return ids;
}

// The titles of the visible top-level windows of the process, for failure messages.
inline std::vector<std::string> WindowTitlesOf(int pid) {
    std::vector<std::string> titles;
    for (const std::string& id : WindowsOf(pid, ".*")) {
        const fs::path out = Scratch() / ("title-" + id);
        std::system(
            ("xdotool getwindowname " + id + " > " + out.string() + " 2>/dev/null").c_str());
        std::string title = ReadAll(out);
        while (!title.empty() && title.back() == '\n')
            title.pop_back();
        titles.push_back(title);
    }
    return titles;
}

// The window's place on the screen, from xdotool's shell-form geometry.
inline TRect WindowRect(const std::string& id) {
    const fs::path out = Scratch() / ("geometry-" + id);
    std::system(("xdotool getwindowgeometry --shell " + id + " > " + out.string()).c_str());
    std::istringstream lines(ReadAll(out));
    int x = 0, y = 0, w = 0, h = 0;
    for (std::string line; std::getline(lines, line);) {
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const int value = std::atoi(line.c_str() + equals + 1);
        const std::string key = line.substr(0, equals);
        if (key == "X") x = value;
        if (key == "Y") y = value;
        if (key == "WIDTH") w = value;
        if (key == "HEIGHT") h = value;
    }
    return TRect(x, y, x + w, y + h);
}

// The number of different colours drawn in the rectangle of the screen.
inline int ColoursIn(const TRect& rect) {
    std::unique_ptr<TBitmap> shot = GrabScreenRect(rect);
    if (!shot) return 0;
    std::vector<TColor> seen;
    for (int y = 0; y < shot->Height(); y += 2)
        for (int x = 0; x < shot->Width(); x += 2) {
            const TColor c = shot->Canvas()->Pixel(x, y);
            bool known = false;
            for (TColor s : seen)
                known = known || s == c;
            if (!known) seen.push_back(c);
            if (seen.size() > 50) return int(seen.size());
        }
    return int(seen.size());
}

using spawn_testing::KillHard;
using spawn_testing::Spawn;

// One computer: the program copied into a folder of its own with its tray pictures, and the
// folders the program keeps its data, settings and locks in.
class Computer {
  public:
    Computer(std::string name, std::string user, std::string address, std::string password,
             Rgb connected, Rgb not_connected, Rgb calendar)
        : name_(std::move(name)), user_(std::move(user)), address_(std::move(address)),
          password_(std::move(password)), connected_(connected), not_connected_(not_connected),
          calendar_(calendar), root_(Scratch() / name_) {}
    ~Computer() { KillHard(pid_); }

    void Prepare(int port) {
        fs::remove_all(root_);
        for (const char* sub : {"bin", "home", "config", "data/Quillmate", "run"})
            fs::create_directories(root_ / sub);
        fs::permissions(root_ / "run", fs::perms::owner_all);
        for (const char* file : {"quillmate", "libhorolink.so"})
            fs::copy_file(fs::path(QM_TEST_BIN_DIR) / file, root_ / "bin" / file);
        for (const char* icon :
             {"TrayIdle.ico", "TrayOffline.ico", "TrayConnecting.ico", "TrayConnecting2.ico",
              "TrayMessage.ico", "TrayAlert1.ico", "TrayAlert2.ico"})
            WriteIcon(root_ / "bin" / icon, 0xFF808080);
        WriteIcon(root_ / "bin" / "TrayConnected.ico", connected_.Argb());
        WriteIcon(root_ / "bin" / "TrayNotConnected.ico", not_connected_.Argb());
        WriteIcon(root_ / "bin" / "TrayCalendar.ico", calendar_.Argb());
        // The account as the preferences window stores it (a ":" in a value is "\c"); the
        // program stores the password protected when it first reads it. The shared files'
        // change value is the server's, so that the first long poll is held; top-level shared
        // folders are downloaded on every computer.
        std::ofstream(root_ / "data/Quillmate/Quillmate_Local_Prefs.txt", std::ios::binary)
            << "1:upload_pop_server 127.0.0.1\\c" << port << ":\r\n"
            << "1:upload_email " << address_ << ":\r\n"
            << "1:upload_smtp_server 127.0.0.1:\r\n"
            << "1:upload_smtp_auth_user " << user_ << ":\r\n"
            << "1:upload_smtp_auth_pass " << password_ << ":\r\n"
            << "1:xfile_last_change_value 0:\r\n"
            << "1:top_folder_sync 1:\r\n";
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

    bool Start() {
        pid_ = Spawn({(root_ / "bin/quillmate").string()}, Environment());
        return pid_ > 0;
    }
    // Ends the running copy as a user does: a second copy of the program with "-stop".
    bool Stop() {
        const int stopper = Spawn({(root_ / "bin/quillmate").string(), "-stop"}, Environment());
        if (stopper <= 0) return false;
        // A second copy that does not end by itself is ended, so that none is left behind.
        if (rtl_spawn_wait(stopper, 20000, nullptr) == 0) KillHard(stopper);
        const bool ended = rtl_spawn_wait(pid_, 20000, nullptr) == 1;
        if (ended) pid_ = 0;
        return ended;
    }
    // Starts a second copy with "-stop" and leaves it running: its pid.
    int StartStopper() {
        return Spawn({(root_ / "bin/quillmate").string(), "-stop"}, Environment());
    }
    // Hands the start flag to the running copy as a user's second start does: true when the
    // second copy ended with 0 within 20 seconds.
    bool HandOver(const std::string& flag) { return HandOverAll({flag}); }
    // The same with a whole command line ("-upload", a file, "-start").
    bool HandOverAll(const std::vector<std::string>& args) {
        std::vector<std::string> argv{(root_ / "bin/quillmate").string()};
        argv.insert(argv.end(), args.begin(), args.end());
        const int copy = Spawn(argv, Environment());
        if (copy <= 0) return false;
        int code = -1;
        if (rtl_spawn_wait(copy, 20000, &code) != 1) {
            KillHard(copy);
            return false;
        }
        return code == 0;
    }
    // Ends the process at once, as a crash or a power cut would.
    void KillNow() {
        KillHard(pid_);
        pid_ = 0;
    }
    bool Running() const { return pid_ > 0 && rtl_spawn_wait(pid_, 0, nullptr) == 0; }
    // The running copy's exit code once it ended within the seconds; -1 while it runs on.
    int EndedWithin(int seconds) {
        int code = -1;
        if (pid_ <= 0 || rtl_spawn_wait(pid_, seconds * 1000, &code) != 1) return -1;
        pid_ = 0;
        return code;
    }
    // The folder of the program and its pictures (a colour scheme file put there is the
    // program's default scheme).
    fs::path ProgramFolder() const { return root_ / "bin"; }
    int pid() const { return pid_; }

    fs::path AccountFolder() const { return root_ / "data/Quillmate" / address_; }
    std::string Calendar() const { return ReadAll(AccountFolder() / "calendar.txt"); }
    bool CalendarHas(const std::string& text) const {
        return Calendar().find(text) != std::string::npos;
    }
    // Adds an event that this computer saved while it could not send it: a line of its
    // calendar file with no server change number. Only while the program is not running.
    void AddUnsentEvent(int number, const std::string& pairs) {
        std::ofstream(AccountFolder() / "calendar.txt", std::ios::binary | std::ios::app)
            << number << " " << pairs << "\r\n";
    }

    fs::path UserFile(const std::string& name) const { return root_ / "data/Quillmate" / name; }
    // Appends a preference line with this second's stamp, which wins over older ones.
    void AddPreference(const std::string& file, const std::string& key, const std::string& value) {
        std::ofstream(UserFile(file), std::ios::binary | std::ios::app)
            << UnixNow() << ":" << key << " " << value << ":\r\n";
    }

    // The value of the key's last line in the preference file ("" when none).
    std::string Preference(const std::string& file, const std::string& key) const {
        std::istringstream lines(ReadAll(UserFile(file)));
        std::string value;
        for (std::string line; std::getline(lines, line);) {
            const size_t at = line.find(":" + key + " ");
            if (at == std::string::npos) continue;
            value = line.substr(at + key.size() + 2);
            value = value.substr(0, value.find_first_of(":\r"));
        }
        return value;
    }

    fs::path Shared() const { return root_ / "home/Documents/Quillmate Shared Files"; }
    // The desktop's trash of this computer's user (either home of it).
    std::string Trashed(const std::string& name) const {
        for (const fs::path& trash :
             {root_ / "data/Trash/files", root_ / "home/.local/share/Trash/files"})
            if (fs::exists(trash / name)) return ReadAll(trash / name);
        return "";
    }

    bool ShowsConnected() const { return InTray(connected_); }
    bool ShowsNotConnected() const { return InTray(not_connected_); }
    bool ShowsCalendarReminder() const { return InTray(calendar_); }
    // Where this copy's icon is in the tray, by whichever of its pictures it shows now.
    TRect IconPlace() const {
        for (const Rgb& colour : {connected_, calendar_, not_connected_}) {
            const TRect place = notify_test::FindColour(colour.Canvas());
            if (place.Right > place.Left) return place;
        }
        return TRect(0, 0, 0, 0);
    }
    const std::string& name() const { return name_; }
    // Whether one of this copy's pictures is in the tray host's strip.
    static bool InTray(const Rgb& colour) {
        return notify_test::FindColour(colour.Canvas()).Width() > 0;
    }

  private:
    std::string name_, user_, address_, password_;
    Rgb connected_, not_connected_, calendar_;
    fs::path root_;
    int pid_ = 0;
};

// The test server on a free loopback port that it can come back on after a restart, with
// the two users of these tests; null when it did not start (the reason in error).
inline quillpost::Server* StartServerForTwoUsers(std::string* error) {
    int port = 0;
    {
        quillpost::Server probe;
        if (!probe.Start(error)) return nullptr;
        port = probe.plain_port();
    }
    quillpost::Config config;
    config.plain_port = port;
    auto* server = new quillpost::Server(config);
    server->store().AddUser("alice", "alice-secret", "alice@example.org");
    server->store().AddUser("bob", "bob-secret", "bob@example.org");
    if (!server->Start(error)) {
        delete server;
        return nullptr;
    }
    return server;
}

// A and B, two computers of alice, and C, bob's, each in the colours its tests look for.
inline void MakeThreeComputers(Computer** a, Computer** b, Computer** c) {
    *a = new Computer("A", "alice", "alice@example.org", "alice-secret", {0, 192, 0},
                      {192, 0, 0}, {255, 128, 0});
    *b = new Computer("B", "alice", "alice@example.org", "alice-secret", {0, 0, 192},
                      {192, 192, 0}, {128, 0, 255});
    *c = new Computer("C", "bob", "bob@example.org", "bob-secret", {0, 192, 192},
                      {192, 0, 192}, {255, 0, 128});
}

namespace typed {

using namespace screen_reading_testing;

inline bool ClickAt(TPoint at, int button = 1) {
    return std::system(("xdotool mousemove " + std::to_string(at.x) + " " + std::to_string(at.y) +
                        " click " + std::to_string(button) + " >/dev/null 2>&1")
                           .c_str()) == 0;
}

inline bool Keys(const std::string& keys) {
    return std::system(("xdotool " + keys + " >/dev/null 2>&1").c_str()) == 0;
}

// The computer's tray menu opened with a real right click on its icon and "New event" chosen
// in it as read from the screen: the editor's window id ("" when none came up).
inline std::string NewEventFromTheTray(Computer& computer) {
    // The icon may still be docking in the tray host that the test before left or started.
    TRect icon;
    if (!WaitUntil([&] { return (icon = computer.IconPlace()).Width() > 0; }, 20)) return "";
    if (!ClickAt(TPoint((icon.Left + icon.Right) / 2, (icon.Top + icon.Bottom) / 2), 3)) return "";
    TPoint item;
    if (!WaitUntil(
            [&] {
                std::unique_ptr<TBitmap> screen = GrabScreen();
                return screen && Reads(*screen,
                                       TRect(icon.Left - 500, icon.Top - 500, screen->Width(),
                                             screen->Height()),
                                       "  -  New event", &item);
            },
            20))
        return "";
    if (!ClickAt(TPoint(item.x + 40, item.y + 6))) return "";
    std::vector<std::string> windows;
    WaitUntil([&] { return !(windows = WindowsOf(computer.pid(), "New Event")).empty(); }, 20);
    return windows.empty() ? "" : windows[0];
}

// A grab of the window once the text is seen in it, and where (false when never).
inline bool Find(const std::string& window, const std::string& text, TPoint* at,
          std::unique_ptr<TBitmap>* grab = nullptr) {
    return WaitUntil(
        [&] {
            std::unique_ptr<TBitmap> shot = GrabScreenRect(WindowRect(window));
            if (!shot || !Reads(*shot, Whole(*shot), text, at)) return false;
            if (grab) *grab = std::move(shot);
            return true;
        },
        20);
}

} // namespace typed

} // namespace two_computers_testing
