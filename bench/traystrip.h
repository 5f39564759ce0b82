// For the benchmarks of the tray: the tray host (Debian's trayer, white, docked at the bottom
// right of the screen) as a process of its own, the strip of the screen it docks icons in,
// read through Xlib (a cheap read many times a second, without a toolkit in the benchmark's
// own process), and the kernel's figures of another process (its processor time, every
// thread's wake-ups, its resident memory).
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/spawnprogram_testing.h"
#include "bench/procstatus.h"

namespace bench {

class TrayHost {
  public:
    TrayHost() {
        pid_ = spawn_testing::Spawn({"/usr/bin/trayer", "--edge", "bottom", "--align", "right",
                                     "--widthtype", "request", "--height", "32", "--transparent",
                                     "false", "--tint", "0xffffff", "--SetDockType", "true"},
                                    {});
    }
    ~TrayHost() {
        if (pid_ <= 0) return;
        std::system(("kill " + std::to_string(pid_)).c_str());
        if (rtl_spawn_wait(pid_, 10000, nullptr) == 0) spawn_testing::KillHard(pid_);
    }
    TrayHost(const TrayHost&) = delete;
    TrayHost& operator=(const TrayHost&) = delete;
    bool started() const { return pid_ > 0; }

  private:
    int pid_ = 0;
};

// The bottom 48 rows of the screen, where the host docks icons.
class TrayStrip {
  public:
    TrayStrip() : display_(XOpenDisplay(nullptr)) {}
    ~TrayStrip() {
        if (display_) XCloseDisplay(display_);
    }
    TrayStrip(const TrayStrip&) = delete;
    TrayStrip& operator=(const TrayStrip&) = delete;
    bool open() const { return display_ != nullptr; }

    // The strip's pixels now.
    std::vector<unsigned long> Read() const {
        std::vector<unsigned long> pixels;
        const int screen = DefaultScreen(display_);
        const int width = DisplayWidth(display_, screen), height = DisplayHeight(display_, screen);
        XImage* image = XGetImage(display_, RootWindow(display_, screen), 0, height - 48, width, 48,
                                  AllPlanes, ZPixmap);
        if (!image) return pixels;
        pixels.reserve(static_cast<size_t>(width) * 48);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < width; ++x)
                pixels.push_back(XGetPixel(image, x, y));
        XDestroyImage(image);
        return pixels;
    }
    // Keeps what the strip shows now as the look without the icon.
    void KeepAsEmpty() { empty_ = Read(); }
    // How many pixels differ from the kept look.
    int Changed() const {
        const std::vector<unsigned long> now = Read();
        int n = 0;
        for (size_t i = 0; i < now.size() && i < empty_.size(); ++i)
            n += now[i] != empty_[i];
        return n + static_cast<int>(now.size() != empty_.size());
    }
    // Waits (up to the limit) until at least a docked 16 by 16 icon's worth of pixels differ
    // from the kept look, or none do; gives the time it took in seconds, negative when it did
    // not come.
    double WaitFor(bool docked, std::chrono::steady_clock::time_point since,
                   std::chrono::seconds limit = std::chrono::seconds(60)) const {
        using Clock = std::chrono::steady_clock;
        while (Clock::now() - since < limit) {
            const int changed = Changed();
            if (docked ? changed >= 128 : changed == 0)
                return std::chrono::duration<double>(Clock::now() - since).count();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return -1;
    }

  private:
    Display* display_;
    std::vector<unsigned long> empty_;
};

// What the kernel counts for another process.
struct ProcessFigures {
    double cpu_seconds = 0; // the time its threads that run now have run
    long wakeups = 0;       // voluntary context switches, summed over its threads now
    long main_wakeups = 0;  // those of its main thread
    // Per thread (by its id): its name and voluntary context switches.
    std::map<std::string, std::pair<std::string, long>> threads;
};

inline ProcessFigures ReadProcess(int pid) {
    ProcessFigures figures;
    const std::string folder = "/proc/" + std::to_string(pid);
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder + "/task", error), end; !error && it != end;
         it.increment(error)) {
        const std::string task = it->path().string();
        const long switches =
            ProcStatusNumber((task + "/status").c_str(), "voluntary_ctxt_switches:");
        if (switches < 0) continue;
        std::ifstream comm(task + "/comm");
        std::string name;
        std::getline(comm, name);
        // The nanoseconds the thread has run (the clock ticks of "stat" are too coarse for
        // the few milliseconds an idle second costs).
        std::ifstream schedstat(task + "/schedstat");
        unsigned long long ran_ns = 0;
        if (schedstat >> ran_ns) figures.cpu_seconds += static_cast<double>(ran_ns) / 1e9;
        figures.wakeups += switches;
        if (it->path().filename() == std::to_string(pid)) figures.main_wakeups = switches;
        figures.threads[it->path().filename().string()] = {name, switches};
    }
    return figures;
}

inline long ResidentKib(int pid) {
    return ProcStatusNumber(("/proc/" + std::to_string(pid) + "/status").c_str(), "VmRSS:");
}

} // namespace bench
