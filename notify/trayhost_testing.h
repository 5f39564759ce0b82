// What the tray tests share: icon files of one colour, a real tray host (Debian's "trayer")
// started as its own process, finding an icon by its colour in the bottom strip of the
// screen, where the host docks, and the badge colours of the program's own tray pictures
// (drawn in pictures/ and built beside the test programs).
#pragma once

#include <algorithm>
#include <cstdlib>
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

// The colour of each tray picture's state badge (pictures/badge-*.svg) as the canvas reads it
// (0x00BBGGRR). The connecting frames share theirs; their turning arrow tells them apart.
constexpr TColor kBadgeNotConnected = 0x2828C6; // #C62828, a red square with a cross
constexpr TColor kBadgeConnected = 0x3E8E1E;    // #1E8E3E, a green disc with a tick
constexpr TColor kBadgeIdle = 0x008EE0;         // #E08E00, an amber disc with clock hands
constexpr TColor kBadgeOffline = 0x6B6B6B;      // #6B6B6B, a grey disc with a bar
constexpr TColor kBadgeConnecting = 0xC06515;   // #1565C0, a blue disc with a turning arrow
constexpr TColor kBadgeCalendar = 0x006CEF;     // #EF6C00, an orange calendar page
constexpr TColor kBadgeMessage = 0xA21F7B;      // #7B1FA2, a violet speech bubble
constexpr TColor kBadgeAlert1 = 0x00C4FF;       // #FFC400, a yellow warning triangle
constexpr TColor kBadgeAlert2 = 0x0000D5;       // #D50000, the triangle in red

// Whether two colours are within a few steps of each other in each of red, green and blue:
// the badge's inside as the screen shows it (its edges blend into the white ring around it).
inline bool NearColour(TColor a, TColor b) {
    auto near = [](int x, int y) { return std::abs(x - y) <= 12; };
    return near(a & 255, b & 255) && near((a >> 8) & 255, (b >> 8) & 255) &&
           near((a >> 16) & 255, (b >> 16) & 255);
}

// The pixels of the grab near the colour: their count, and their bounds in found.
inline int CountNear(TBitmap& grab, TColor colour, TRect* found = nullptr) {
    int count = 0;
    TRect bounds(0, 0, 0, 0);
    for (int y = 0; y < grab.Height(); ++y)
        for (int x = 0; x < grab.Width(); ++x) {
            if (!NearColour(grab.Canvas()->Pixel(x, y), colour)) continue;
            if (count++ == 0) bounds = TRect(x, y, x + 1, y + 1);
            bounds.Left = std::min<int>(bounds.Left, x);
            bounds.Right = std::max<int>(bounds.Right, x + 1);
            bounds.Top = std::min<int>(bounds.Top, y);
            bounds.Bottom = std::max<int>(bounds.Bottom, y + 1);
        }
    if (found) *found = bounds;
    return count;
}

// A badge is taken as shown when at least this many pixels of its colour are on the screen: a
// badge of the 16 by 16 picture has more than twice as many, a stray blended pixel of another
// picture's edge never comes near.
constexpr int kBadgePixels = 6;

// The bounds of the badge of that colour in the bottom strip of the screen (empty when it is
// not shown).
inline TRect FindBadge(TColor colour) {
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    const TRect strip(0, height - 48, width, height);
    std::unique_ptr<TBitmap> shot = GrabScreenRect(strip);
    TRect found(0, 0, 0, 0);
    if (!shot || CountNear(*shot, colour, &found) < kBadgePixels) return TRect(0, 0, 0, 0);
    return TRect(found.Left, found.Top + strip.Top, found.Right, found.Bottom + strip.Top);
}

} // namespace notify_test
