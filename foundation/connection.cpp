// The internet connection state over the connection-state library loaded by name.
#include "foundation/connection.h"

#include "platform/vcl/sysutils.h"
#include "platform/win/library.h"
#include "runtime/log.h"
#include "runtime/trace.h"

namespace {

constexpr DWORD kModem = 0x01;
constexpr DWORD kLan = 0x02;

// Null means not loaded and makes the next check load the library; connected_state is set together
// with it.
HMODULE module = nullptr;
ConnectedStateFunction connected_state = nullptr;
// Only the pointer is kept, so the caller's text must stay valid for as long as a load may use it.
const char* library_name = nullptr;
ConnectedStateFunction stand_in = nullptr;

} // namespace

bool IsConnectedToInternet() {
    QM_TRACE();
    if (!module) {
        module = LoadLibraryA(library_name ? library_name : "wininet.dll");
        if (!module) dmsg("IsConnectedToInternet - failed to load library");
        connected_state = !module  ? nullptr
                          : stand_in ? stand_in
                                     : reinterpret_cast<ConnectedStateFunction>(
                                         GetProcAddress(module, "InternetGetConnectedState"));
    }
    if (!connected_state) {
        dmsg("IsConnectedToInternet - failed to get InternetGetConnectedState");
        return true;
    }
    try {
        dmsg("Pre Call()");
        unsigned long flags = 0;
        bool connected = connected_state(&flags, 0) != 0;
        // Each number is the masked bit and not 0 or 1: a LAN shows as 2 in the second place, a
        // modem as 1 in the third.
        dmsg("Flags=%d,%d,%d,%d,%d,%d,%d", int(flags & 0x40), int(flags & 2), int(flags & 1),
             int(flags & 8), int(flags & 0x20), int(flags & 4), int(flags & 0x10));
        // False survives only with the modem bit set, the LAN bit clear and a result of 0: flags
        // 0x01 give false, 0x03 true.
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
    // The pointer may lead into the library just freed, so it must not outlive it.
    connected_state = nullptr;
}

void SetConnectionStateSource(const char* library, ConnectedStateFunction function) {
    QM_TRACE();
    library_name = library;
    stand_in = function;
}
