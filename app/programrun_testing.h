// For the tests that run the real program as its own process on a real X server: the
// program folder as it is built, copied into a folder of the test's own; starting the program
// there with a home of its own; its exit code; ending it the way a person does ("-stop"); the
// test's own tools (xdotool) through the shell; finding a window on the screen by its title
// and its place; the tray pictures beside the program and an account that reaches no server.
#pragma once

#include "app/spawnprogram_testing.h"
#include "notify/trayhost_testing.h"
#include "platform/rtl/environ.h"
#include "platform/rtl/spawn.h"
#include "platform/rtl/testbindir_testing.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/screengrab.h"
#include "prefs/store/preferences.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace program_run_testing {

inline std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Starts the program copied into folder ("from/quillmate") on this X display, with a home
// and run-time folder of its own ("home"); false when it could not be started.
inline bool StartProgramIn(const std::filesystem::path& folder,
                           const std::vector<std::string>& args, int* pid) {
    std::vector<std::string> argv{(folder / "from" / "quillmate").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    *pid = spawn_testing::Spawn(argv, spawn_testing::OnThisDisplay({
                                          "HOME=" + (folder / "home").string(),
                                          "XDG_RUNTIME_DIR=" + (folder / "home").string(),
                                      }));
    return *pid > 0;
}

// A command line of the test's own tools through the shell; its output.
inline std::string Output(const std::string& command, int* code = nullptr) {
    const std::filesystem::path out =
        std::filesystem::temp_directory_path() /
        ("program-run-output-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         ".txt");
    const int status = std::system((command + " >'" + out.string() + "' 2>/dev/null").c_str());
    if (code) *code = status;
    return ReadAll(out);
}

inline bool Tool(const std::string& command) {
    int code = 0;
    Output(command, &code);
    return code == 0;
}

inline void Pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Asks done every tenth of a second until it holds, for up to 30 seconds: whether it held.
template <class Done> bool WaitUntil(Done done) {
    for (int i = 0; i < 300; ++i) {
        if (done()) return true;
        Pause(100);
    }
    return done();
}

// Waits up to 30 seconds for a visible window with exactly this title; its id, or "".
inline std::string WaitForWindow(const std::string& title) {
    std::string id;
    WaitUntil([&] {
        std::istringstream ids(Output("xdotool search --onlyvisible --name '^" + title + "$'"));
        return static_cast<bool>(ids >> id);
    });
    return id;
}

// A grab of the screen's place once it shows what shown looks for, grabbed again for up to
// 30 seconds: a window is on the screen before the program has painted it, and under load
// the painting comes late. When it never shows, the test fails here (the last grab is kept
// under QM_SCREENSHOT_DIR as "never-shown.png") and the last grab is handed back, so that
// the caller's own checks say what was on the screen instead.
template <class Shown> std::unique_ptr<TBitmap> GrabWhen(const TRect& place, Shown shown) {
    std::unique_ptr<TBitmap> grab;
    if (WaitUntil([&] {
            grab = GrabScreenRect(place);
            return grab && shown(*grab);
        }))
        return grab;
    ADD_FAILURE() << "the screen at " << place.Left << "," << place.Top << " " << place.Width()
                  << "x" << place.Height() << " never showed what the test waited for";
    if (const char* dir = rtl_getenv("QM_SCREENSHOT_DIR"); dir && grab)
        grab->SaveToFile((std::string(dir) + "/never-shown.png").c_str());
    return grab;
}

// The window's place on the screen.
inline TRect Geometry(const std::string& id) {
    std::istringstream lines(Output("xdotool getwindowgeometry --shell " + id));
    std::map<std::string, int> values;
    for (std::string line; std::getline(lines, line);) {
        const auto equals = line.find('=');
        if (equals != std::string::npos)
            values[line.substr(0, equals)] = std::atoi(line.c_str() + equals + 1);
    }
    return TRect(values["X"], values["Y"], values["X"] + values["WIDTH"],
                 values["Y"] + values["HEIGHT"]);
}

// Clicks at a point of the window (client coordinates), as a person with the mouse.
inline bool Click(const std::string& window, int x, int y) {
    return Tool("xdotool mousemove --window " + window + " " + std::to_string(x) + " " +
                std::to_string(y) + " click 1");
}

// Copies the program folder as it is built into the folder: the program, its library, its
// manifest and every file the manifest names (its icons and pictures).
inline void CopyBuiltProgram(const std::filesystem::path& to) {
    const std::filesystem::path from(QM_TEST_BIN_DIR);
    std::vector<std::string> names{"quillmate", "libhorolink.so", "install_manifest.txt"};
    std::ifstream manifest(from / "install_manifest.txt");
    for (std::string line; std::getline(manifest, line);)
        if (!line.empty() && line.find('/') == std::string::npos) names.push_back(line);
    for (const std::string& name : names)
        if (std::filesystem::exists(from / name) && !std::filesystem::exists(to / name))
            std::filesystem::copy_file(from / name, to / name);
}

// The program copied into <folder>/from, run with <folder>/home as its home.
class ProgramRun {
  public:
    explicit ProgramRun(const std::filesystem::path& folder) : folder_(folder) {
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_ / "home");
        std::filesystem::create_directories(folder_ / "from");
        CopyBuiltProgram(folder_ / "from");
    }
    ~ProgramRun() {
        if (pid_ > 0 && rtl_spawn_wait(pid_, 0, nullptr) == 0) {
            Tool("kill -9 " + std::to_string(pid_));
            rtl_spawn_wait(pid_, 10000, nullptr);
        }
    }
    const std::filesystem::path& folder() const { return folder_; }
    bool Built() const { return std::filesystem::exists(folder_ / "from" / "quillmate"); }

    // Puts the tray's pictures beside the program, each of one colour (0xAARRGGBB): the
    // calendar's picture in its own colour, every other one in the other.
    void WriteTrayIcons(uint32_t others, uint32_t calendar) {
        for (const char* name :
             {"TrayNotConnected.ico", "TrayConnected.ico", "TrayConnecting.ico",
              "TrayConnecting2.ico", "TrayAlert1.ico", "TrayAlert2.ico", "TrayMessage.ico",
              "TrayIdle.ico", "TrayOffline.ico"})
            notify_test::WriteIcon((folder_ / "from" / name).string(), others);
        notify_test::WriteIcon((folder_ / "from" / "TrayCalendar.ico").string(), calendar);
    }
    // The folder the program keeps its user data in: where its instance lock is ("" before
    // a first run has made it).
    std::filesystem::path UserFolder() const {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_))
            if (entry.path().filename() == "instance.lock") return entry.path().parent_path();
        return std::filesystem::path();
    }
    // Sets up the account ann@example.org in the user data folder, with a server address at
    // which nothing answers (so nothing is fetched), the other preferences as more sets them.
    // A whole account (whole) also has its login and password, as the preferences window
    // stores it (the program protects it for its own user when it first reads it), so that no
    // help comes up; it then tries the address and shows it is not connected. False when the
    // files could not be written.
    bool WriteOfflineAccount(bool whole, const std::function<void(TPreferences&)>& more = {}) {
        const std::filesystem::path user = UserFolder();
        if (user.empty()) return false;
        TPreferences prefs(
            {(user.string() + "/").c_str(), ((folder_ / "from").string() + "/").c_str()});
        prefs.PrefsCreate();
        prefs.upload_email = "ann@example.org";
        prefs.upload_pop_server = "127.0.0.1:9";
        prefs.upload_smtp_server = "127.0.0.1";
        if (whole) prefs.upload_smtp_auth_user = "ann";
        if (more) more(prefs);
        if (!prefs.SaveDo()) return false;
        if (whole)
            std::ofstream(user / "Quillmate_Local_Prefs.txt", std::ios::binary | std::ios::app)
                << "1:upload_smtp_auth_pass secret:\r\n";
        return std::filesystem::exists(user / "Quillmate_Local_Prefs.txt");
    }
    // The account's own folder (where its "calendar.txt" lies).
    std::filesystem::path AccountFolder() const { return UserFolder() / "ann@example.org"; }
    // A first run without an account, which makes the user data folder and opens the
    // preferences window, ended again: whether it did so.
    bool FirstRun() {
        return Start({}) && !WaitForWindow("Preferences").empty() && Stop() &&
               !UserFolder().empty();
    }

    // Starts the program; false when it could not be started.
    bool Start(const std::vector<std::string>& args) {
        return StartProgramIn(folder_, args, &pid_);
    }
    // The exit code once the process ended within 30 seconds; -1 while it runs on.
    int ExitCode() {
        int code = -1;
        if (rtl_spawn_wait(pid_, 30000, &code) != 1) return -1;
        pid_ = 0;
        return code;
    }
    // A second copy with "-stop" ends the running one: true when both ended with 0.
    bool Stop() {
        const int running = pid_;
        if (!Start({"-stop"})) return false;
        const bool second = ExitCode() == 0;
        pid_ = running;
        return second && ExitCode() == 0;
    }

  private:
    std::filesystem::path folder_;
    int pid_ = 0;
};

} // namespace program_run_testing
