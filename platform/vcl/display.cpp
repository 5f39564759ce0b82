// The check for a desktop to show windows on (see display.h).
#include "platform/vcl/display.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include <X11/Xlib.h>

namespace {

// Decides whether windows can be shown from the environment and, for the X platform, by opening a
// real connection, retried about every 10 ms until a deadline. The open connection stays in g_held
// under g_mutex, so a later X check succeeds without another, until ReleaseDisplayCheck closes it.
std::mutex g_mutex;
Display* g_held = nullptr;

bool Check(int timeout_ms, std::string* reason) {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    // Only the first three characters count, so "xcb" with a suffix still needs the X check.
    if (platform && *platform && std::strncmp(platform, "xcb", 3) != 0) return true;
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) {
        if (reason) *reason = "no X display: DISPLAY is not set";
        return false;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_held) return true;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        g_held = XOpenDisplay(name);
        if (g_held) return true;
        // Tested after the attempt, so a timeout of 0 still tries once.
        if (std::chrono::steady_clock::now() >= end) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (reason) *reason = std::string("cannot open the X display \"") + name + "\"";
    return false;
}

} // namespace

bool DisplayAvailable(std::string* reason) {
    return Check(500, reason);
}

namespace qm {

bool WaitForDisplay(int timeout_ms, std::string* reason) {
    return Check(timeout_ms, reason);
}

void ReleaseDisplayCheck() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_held) XCloseDisplay(g_held);
    g_held = nullptr;
}

} // namespace qm
