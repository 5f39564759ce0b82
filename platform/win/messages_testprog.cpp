// A second process for the message tests: publishes a hidden window whose title is its first
// argument, writes the number that RegisterWindowMessage gives for "QuillmateTestMessage" to
// the file named by its second argument once it listens, and answers WM_COPYDATA records:
// the result is dwData plus the sum of the data bytes. A record with dwData 777 names in its
// data a window to send 40 back to while the sender waits, and answers that result plus 1. A
// record with dwData 999 ends it; so does a silence of 60 seconds.
#include <cstdio>
#include <string>

#include "platform/vcl/application.h"
#include "platform/vcl/timers.h"
#include "platform/win/messages.h"

namespace {

bool g_done = false;

LRESULT Procedure(HWND window, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg != WM_COPYDATA) return DefWindowProc(window, msg, wparam, lparam);
    auto* cds = reinterpret_cast<COPYDATASTRUCT*>(lparam);
    if (cds->dwData == 999) g_done = true;
    if (cds->dwData == 777) {
        // Sends 40 back to the window the data names while its sender waits for this answer.
        std::string title(static_cast<char*>(cds->lpData), cds->cbData);
        HWND back = FindWindow(nullptr, title.c_str());
        COPYDATASTRUCT reply{40, 0, nullptr};
        return SendMessage(back, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&reply)) + 1;
    }
    LRESULT sum = static_cast<LRESULT>(cds->dwData);
    auto* bytes = static_cast<unsigned char*>(cds->lpData);
    for (DWORD i = 0; i < cds->cbData; ++i)
        sum += bytes[i];
    return sum;
}

void EndRun(void*, TObject*) {
    g_done = true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    Application->Initialize();
    WNDCLASS wc{};
    wc.lpfnWndProc = Procedure;
    wc.lpszClassName = "QuillmateTestReceiver";
    if (!RegisterClass(&wc)) return 3;
    HWND window = CreateWindowEx(0, wc.lpszClassName, argv[1], WS_OVERLAPPEDWINDOW, -1000, -1000, 0,
                                 0, nullptr, nullptr, nullptr, nullptr);
    if (!window) return 4;
    TTimer deadline(nullptr);
    deadline.SetInterval(60000);
    deadline.OnTimer = TNotifyEvent(&EndRun, nullptr);
    std::FILE* ready = std::fopen(argv[2], "w");
    if (!ready) return 5;
    std::fprintf(ready, "%u\n", RegisterWindowMessage("QuillmateTestMessage"));
    std::fclose(ready);
    Application->LoopUntil([] { return g_done; });
    DestroyWindow(window);
    return 0;
}
