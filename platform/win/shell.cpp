// Opening with the desktop and the drop record (see shell.h).
#include "platform/win/shell.h"

#include "platform/rtl/files.h"
#include "platform/rtl/spawn.h"

#include <cstdint>
#include <cstring>
#include <strings.h>

// Starts the desktop's opener for a path or address, and keeps the heap record behind a drop
// handle. ShellExecuteA only fills a record for ShellExecuteExA, which decides and reports through
// hInstApp. A handle from MakeDropHandle owns copies of the paths until DragFinish deletes it, so
// both queries must come before that.
struct LayerDrop {
    std::vector<std::string> paths;
    POINT point;
};

namespace {

constexpr std::intptr_t kHandedOver = 42;

HINSTANCE Instance(std::intptr_t value) {
    return reinterpret_cast<HINSTANCE>(value);
}

} // namespace

BOOL ShellExecuteExA(LPSHELLEXECUTEINFOA info) {
    if (!info) return FALSE;
    info->hProcess = nullptr;
    // A null or empty verb counts as the default, and "OPEN" passes like "open".
    if (info->lpVerb && *info->lpVerb && strcasecmp(info->lpVerb, "open") != 0) {
        info->hInstApp = Instance(SE_ERR_NOASSOC);
        return FALSE;
    }
    if (!info->lpFile || !info->lpFile[0]) {
        info->hInstApp = Instance(SE_ERR_FNF);
        return FALSE;
    }
    // The caller is the user-interface thread: the opener is started and left to itself (its
    // end is collected in the background), never waited for.
    if (!rtl_open_document(info->lpFile, 0)) {
        rtl_stat_t found;
        // Looked up only after the opener failed; an address is never sought on disk, so its
        // failure gives SE_ERR_NOASSOC.
        const bool missing = !rtl_is_address(info->lpFile) && rtl_stat(info->lpFile, &found) != 0;
        info->hInstApp = Instance(missing ? SE_ERR_FNF : SE_ERR_NOASSOC);
        return FALSE;
    }
    info->hInstApp = Instance(kHandedOver);
    return TRUE;
}

HINSTANCE ShellExecuteA(HWND window, LPCSTR verb, LPCSTR file, LPCSTR parameters,
                        LPCSTR directory, int show) {
    SHELLEXECUTEINFOA info{};
    info.cbSize = sizeof info;
    info.hwnd = window;
    info.lpVerb = verb;
    info.lpFile = file;
    info.lpParameters = parameters;
    info.lpDirectory = directory;
    info.nShow = show;
    // The BOOL can be dropped: given a record, each way out sets hInstApp.
    ShellExecuteExA(&info);
    return info.hInstApp;
}

HDROP MakeDropHandle(const std::vector<std::string>& paths, POINT point) {
    return new LayerDrop{paths, point};
}

void DragFinish(HDROP drop) {
    delete drop;
}

UINT DragQueryFileA(HDROP drop, UINT index, LPSTR buffer, UINT size) {
    if (!drop) return 0;
    if (index == 0xFFFFFFFFu) return static_cast<UINT>(drop->paths.size());
    if (index >= drop->paths.size()) return 0;
    const std::string& path = drop->paths[index];
    if (!buffer) return static_cast<UINT>(path.size());
    // Must precede the subtraction below: size is unsigned, so 0 - 1 would wrap and let the whole
    // path be copied.
    if (size == 0) return 0;
    // One byte is kept for the terminator: a 10-byte path with size 5 copies 4 bytes and returns
    // 4.
    size_t n = path.size() < size - 1 ? path.size() : size - 1;
    std::memcpy(buffer, path.data(), n);
    buffer[n] = 0;
    return static_cast<UINT>(n);
}

BOOL DragQueryPoint(HDROP drop, POINT* point) {
    if (!point) return FALSE;
    if (!drop) {
        *point = POINT{0, 0};
        return FALSE;
    }
    *point = drop->point;
    return TRUE;
}
