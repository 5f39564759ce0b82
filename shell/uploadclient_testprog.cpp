// An upload client for the tests: sends one request record to the window with the title of its
// first argument and writes what came back to the file of its second argument.
//
//     uploadclient_testprog <target title> <out file> <own title> <cut> <folder> <arguments>...
//
// Its own window (titled <own title>) receives the reply. The record holds its own path as
// argument 0, then the arguments, and the folder; with <cut> above 0 only that many bytes of
// it are sent. The out file gets the lines "result <n>" and, for each reply, "reply <wParam>
// <whether dwData is the number of "QuillmateCmdLineDone"> <the reply's bytes in hex>"; or
// "no window" when the target cannot be found.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/vcl/application.h"
#include "platform/win/messages.h"
#include "platform/win/windownumber.h"
#include "shell/uploadcmd.h"

namespace {

std::vector<std::string> replies;

LRESULT Client(HWND window, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg != WM_COPYDATA) return DefWindowProc(window, msg, wparam, lparam);
    auto* data = reinterpret_cast<COPYDATASTRUCT*>(lparam);
    std::string line =
        "reply " + std::to_string(wparam) + " " +
        (data->dwData == RegisterWindowMessage("QuillmateCmdLineDone") ? "done" : "other") + " ";
    const auto* bytes = static_cast<const unsigned char*>(data->lpData);
    for (DWORD i = 0; i < data->cbData; ++i) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", bytes[i]);
        line += hex;
    }
    replies.push_back(line);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 6) return 2;
    Application->Initialize();
    std::FILE* out = std::fopen(argv[2], "w");
    if (!out) return 5;
    WNDCLASS wc{};
    wc.lpfnWndProc = Client;
    wc.lpszClassName = "QuillmateTestUploadClient";
    if (!RegisterClass(&wc)) return 3;
    HWND own = CreateWindowEx(0, wc.lpszClassName, argv[3], 0, 0, 0, 0, 0, nullptr, nullptr,
                              nullptr, nullptr);
    if (!own) return 4;
    std::vector<AnsiString> arguments = {argv[0]};
    for (int i = 6; i < argc; ++i)
        arguments.push_back(argv[i]);
    std::vector<unsigned char> record =
        UploadRequestRecord(qm::RemoteWindowNumber(own), arguments, argv[5]);
    const long cut = std::strtol(argv[4], nullptr, 10);
    if (cut > 0 && static_cast<std::size_t>(cut) < record.size()) record.resize(cut);
    HWND target = FindWindow(nullptr, argv[1]);
    if (!target) {
        std::fprintf(out, "no window\n");
        std::fclose(out);
        return 0;
    }
    COPYDATASTRUCT data{RegisterWindowMessage("QuillmateCmdLine"),
                        static_cast<DWORD>(record.size()), record.data()};
    const LRESULT result = SendMessage(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    std::fprintf(out, "result %ld\n", static_cast<long>(result));
    for (const std::string& line : replies)
        std::fprintf(out, "%s\n", line.c_str());
    std::fclose(out);
    DestroyWindow(own);
    return 0;
}
