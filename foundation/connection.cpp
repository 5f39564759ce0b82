// The internet connection state over the connection-state library loaded by name.
#include "foundation/connection.h"

#include "platform/vcl/sysutils.h"
#include "platform/win/library.h"
#include "runtime/log.h"
#include "runtime/trace.h"

namespace {

// InternetGetConnectedState as the library exports it.
using ConnectedStateFunction = BOOL (*)(LPDWORD flags, DWORD reserved);

constexpr DWORD kModem = 0x01;
constexpr DWORD kLan = 0x02;

HMODULE module = nullptr;
ConnectedStateFunction connected_state = nullptr;

} // namespace

bool IsConnectedToInternet() {
    QM_TRACE();
    if (!module) {
        module = LoadLibraryA("wininet.dll");
        if (!module) dmsg("IsConnectedToInternet - failed to load library");
        connected_state = module ? reinterpret_cast<ConnectedStateFunction>(
                                       GetProcAddress(module, "InternetGetConnectedState"))
                                 : nullptr;
    }
    if (!connected_state) {
        dmsg("IsConnectedToInternet - failed to get InternetGetConnectedState");
        return true;
    }
    try {
        dmsg("Pre Call()");
        DWORD flags = 0;
        bool connected = connected_state(&flags, 0) != 0;
        dmsg("Flags=%d,%d,%d,%d,%d,%d,%d", int(flags & 0x40), int(flags & 2), int(flags & 1),
             int(flags & 8), int(flags & 0x20), int(flags & 4), int(flags & 0x10));
        if (flags & kModem) {
            dmsg("Configured to use a modem");
        } else {
            dmsg("System does not use a modem to connect so returning HaveConnection=true");
            connected = true;
        }
        if (flags & kLan) {
            dmsg("Using a LAN so returning HaveConnection=true");
            connected = true;
        }
        dmsg("IsConnectedToInternet=%d", connected ? 1 : 0);
        return connected;
    } catch (...) {
        dmsg("Failed to call InternetGetConnectedState()");
        return true;
    }
}

void IsConnectedToInternetFree() {
    QM_TRACE();
    if (module) FreeLibrary(module);
    module = nullptr;
    connected_state = nullptr;
}
