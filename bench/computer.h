// For the benchmarks that run the program as shipped: one computer of alice, the program
// copied with its pictures into a folder of its own, with its own home, data, settings and
// run-time folders, set up for an account on the Quillpost test server on loopback. The
// program runs on this X display (run the benchmark under xvfb-run).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/spawnprogram_testing.h"
#include "platform/rtl/environ.h"
#include "platform/rtl/spawn.h"

namespace bench {

class Computer {
  public:
    explicit Computer(std::filesystem::path root) : root_(std::move(root)) {}
    ~Computer() { Kill(); }
    Computer(const Computer&) = delete;
    Computer& operator=(const Computer&) = delete;

    // A fresh folder with the program, its library and its pictures, and the account's
    // settings as the preferences window stores them (a ":" in a value is "\c").
    void Prepare(int port) {
        namespace fs = std::filesystem;
        fs::remove_all(root_);
        for (const char* sub : {"bin", "home", "config", "data/Quillmate", "run"})
            fs::create_directories(root_ / sub);
        fs::permissions(root_ / "run", fs::perms::owner_all);
        for (const fs::directory_entry& entry : fs::directory_iterator(QM_TEST_BIN_DIR)) {
            const std::string name = entry.path().filename().string();
            const std::string kind = entry.path().extension().string();
            if (name == "quillmate" || name == "libhorolink.so" || kind == ".ico" || kind == ".gif")
                fs::copy_file(entry.path(), root_ / "bin" / name);
        }
        std::ofstream(root_ / "data/Quillmate/Quillmate_Local_Prefs.txt", std::ios::binary)
            << "1:upload_pop_server 127.0.0.1\\c" << port << ":\r\n"
            << "1:upload_email alice@example.org:\r\n"
            << "1:upload_smtp_server 127.0.0.1:\r\n"
            << "1:upload_smtp_auth_user alice:\r\n"
            << "1:upload_smtp_auth_pass secret:\r\n"
            << "1:xfile_last_change_value 0:\r\n"
            // Folders at the top of the shared folder are fetched by every computer.
            << "1:top_folder_sync 1:\r\n";
    }
    // Starts the program (with an argument: a second copy, waited for). QM_BENCH_DLOG: the
    // running copy writes its debug log beside it (bin/log.txt).
    bool Start(const char* argument = nullptr) {
        std::vector<std::string> args{(root_ / "bin/quillmate").string()};
        if (argument)
            args.push_back(argument);
        else if (rtl_getenv("QM_BENCH_DLOG"))
            args.push_back("-dlog");
        const int pid = spawn_testing::Spawn(args, Environment());
        if (pid <= 0) return false;
        if (argument) {
            // A second copy that does not end by itself is ended, so that none is left behind.
            if (rtl_spawn_wait(pid, 20000, nullptr) == 0) spawn_testing::KillHard(pid);
        } else {
            pid_ = pid;
        }
        return true;
    }
    // Ends the running copy with a second copy's "-stop", as a user does.
    void Stop() {
        Start("-stop");
        if (pid_ > 0 && rtl_spawn_wait(pid_, 20000, nullptr) == 1) pid_ = 0;
        Kill();
    }
    void Kill() {
        spawn_testing::KillHard(pid_);
        pid_ = 0;
    }
    int pid() const { return pid_; }
    std::vector<std::string> Environment() const {
        return spawn_testing::OnThisDisplay({
            "HOME=" + (root_ / "home").string(),
            "XDG_CONFIG_HOME=" + (root_ / "config").string(),
            "XDG_DATA_HOME=" + (root_ / "data").string(),
            "XDG_RUNTIME_DIR=" + (root_ / "run").string(),
            std::string("PATH=") + (rtl_getenv("PATH") ? rtl_getenv("PATH") : "/usr/bin:/bin"),
        });
    }
    std::filesystem::path Calendar() const {
        return root_ / "data/Quillmate/alice@example.org/calendar.txt";
    }
    std::filesystem::path Shared() const { return root_ / "home/Documents/Quillmate Shared Files"; }
    const std::filesystem::path& root() const { return root_; }

  private:
    std::filesystem::path root_;
    int pid_ = 0;
};

} // namespace bench
