// Another program that holds a hot key: registers the combination through the system layer on
// a window of its own, writes "1" (held) or "0" to the ready file, and keeps it until the
// stop file appears (at most a minute).
//   hotkeyholder_testprog READY STOP MODIFIERS VK
#include "platform/vcl/application.h"
#include "platform/win/hotkeys.h"
#include "platform/win/messages.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {
LRESULT Procedure(HWND window, UINT msg, WPARAM wparam, LPARAM lparam) {
    return DefWindowProc(window, msg, wparam, lparam);
}
} // namespace

int main(int argc, char** argv) {
    if (argc < 5) return 2;
    Application->Initialize();
    WNDCLASSA wc{};
    wc.lpfnWndProc = Procedure;
    wc.lpszClassName = "HotKeyHolderWindow";
    RegisterClassA(&wc);
    HWND window = CreateWindowExA(0, "HotKeyHolderWindow", "", 0, 0, 0, 0, 0, nullptr, nullptr,
                                  nullptr, nullptr);
    const BOOL held = RegisterHotKey(window, 1, static_cast<UINT>(std::atoi(argv[3])),
                                     static_cast<UINT>(std::atoi(argv[4])));
    std::ofstream(argv[1]) << (held ? "1" : "0");
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!std::filesystem::exists(argv[2]) && std::chrono::steady_clock::now() < limit) {
        Application->ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return held ? 0 : 1;
}
