// What the tray tests share: icon files of one colour, a real tray host (Debian's "trayer")
// started as its own process, and finding an icon by its colour in the bottom strip of the
// screen, where the host docks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "platform/vcl/graphics.h"
#include "platform/vcl/screengrab.h"
#include "platform/win/files.h"
#include "platform/win/process.h"
#include "platform/win/sync.h"
#include "platform/win/wndmgr.h"

namespace notify_test {

// Writes a 16 by 16 icon of one colour (0xAARRGGBB).
inline void WriteIcon(const std::string& path, uint32_t argb) {
    std::string data;
    auto put16 = [&](int v) { data += char(v & 255), data += char((v >> 8) & 255); };
    auto put32 = [&](uint32_t v) { put16(v & 0xFFFF), put16((v >> 16) & 0xFFFF); };
    const int pixels = 16 * 16 * 4, mask = 16 * 4, image = 40 + pixels + mask;
    put16(0), put16(1), put16(1);
    data += char(16), data += char(16), data += char(0), data += char(0);
    put16(1), put16(32), put32(image), put32(22);
    put32(40), put32(16), put32(32), put16(1), put16(32), put32(0), put32(pixels + mask);
    put32(0), put32(0), put32(0), put32(0);
    for (int i = 0; i < 16 * 16; ++i)
        put32(argb);
    data += std::string(mask, '\0');
    std::ofstream(path, std::ios::binary) << data;
}

// The tray host: trayer docked at the bottom right of the screen, white, as wide as its icons.
class TrayHost {
  public:
    TrayHost() {
        std::string line = "trayer --edge bottom --align right --widthtype request --height 32 "
                           "--transparent false --tint 0xffffff --SetDockType true";
        STARTUPINFOA startup;
        GetStartupInfoA(&startup);
        started_ = CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                  nullptr, &startup, &info_);
    }
    ~TrayHost() { End(); }
    TrayHost(const TrayHost&) = delete;
    TrayHost& operator=(const TrayHost&) = delete;
    bool Started() const { return started_; }
    // Ends the host (by its process id) and waits until it has gone.
    void End() {
        if (!started_) return;
        started_ = false;
        std::string kill = "kill " + std::to_string(info_.dwProcessId);
        PROCESS_INFORMATION killer{};
        STARTUPINFOA startup;
        GetStartupInfoA(&startup);
        if (CreateProcessA(nullptr, kill.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                           &startup, &killer)) {
            WaitForSingleObject(killer.hProcess, 10000);
            CloseHandle(killer.hProcess);
            CloseHandle(killer.hThread);
        }
        WaitForSingleObject(info_.hProcess, 10000);
        CloseHandle(info_.hProcess);
        CloseHandle(info_.hThread);
    }

  private:
    PROCESS_INFORMATION info_{};
    bool started_ = false;
};

// The bounds of the pixels of the colour in the bottom strip of the screen (empty when none);
// the grab itself when asked for.
inline TRect FindColour(TColor colour, std::unique_ptr<TBitmap>* grab = nullptr) {
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    const TRect strip(0, height - 48, width, height);
    std::unique_ptr<TBitmap> shot = GrabScreenRect(strip);
    TRect found(0, 0, 0, 0);
    if (!shot || shot->Width() == 0) return found;
    bool any = false;
    for (int y = 0; y < shot->Height(); ++y)
        for (int x = 0; x < shot->Width(); ++x) {
            if (shot->Canvas()->Pixel(x, y) != colour) continue;
            if (!any) found = TRect(x, y, x + 1, y + 1);
            found.Left = std::min<int>(found.Left, x);
            found.Right = std::max<int>(found.Right, x + 1);
            found.Top = std::min<int>(found.Top, y);
            found.Bottom = std::max<int>(found.Bottom, y + 1);
            any = true;
        }
    if (any)
        found = TRect(found.Left, found.Top + strip.Top, found.Right, found.Bottom + strip.Top);
    if (grab) *grab = std::move(shot);
    return found;
}

} // namespace notify_test
