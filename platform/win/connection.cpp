// The connection state from the network interfaces (see connection_private.h).
#include "platform/win/connection_private.h"

#include <cstring>
#include <map>

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace qm::win {

namespace {

// While this is null, ReadInterfaces asks the system itself. Setting it back to null ends an
// override.
InterfaceSource interface_source = nullptr;

} // namespace

void SetInterfaceSource(InterfaceSource source) {
    interface_source = source;
}

std::vector<InterfaceState> ReadInterfaces() {
    return interface_source ? interface_source() : CurrentInterfaces();
}

// With a loopback, an eth0 that is up with an address, and a ppp0 that is down, the loopback is
// skipped, eth0 gives 0x40 and 0x02, and ppp0 adds 0x01: flags 0x43, connected true. An empty list
// gives 0 and false.
DWORD ConnectionFlags(const std::vector<InterfaceState>& interfaces, bool* connected) {
    DWORD flags = 0;
    bool counted = false;
    for (const InterfaceState& state : interfaces) {
        if (state.loopback) continue;
        flags |= INTERNET_CONNECTION_CONFIGURED;
        const bool modem = state.name.compare(0, 3, "ppp") == 0 ||
                           state.name.compare(0, 4, "wwan") == 0 ||
                           state.name.compare(0, 3, "wwp") == 0;
        // A modem that exists is what the system is set to connect through, online or not.
        if (modem) flags |= INTERNET_CONNECTION_MODEM;
        // This stands after the modem bit, so an interface that is down still shows as configured
        // but neither counts as a connection nor sets the LAN bit.
        if (!state.up || !state.has_address) continue;
        counted = true;
        if (!modem) flags |= INTERNET_CONNECTION_LAN;
    }
    if (connected) *connected = counted;
    return flags;
}

std::vector<InterfaceState> CurrentInterfaces() {
    std::map<std::string, InterfaceState> found;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return {};
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // getifaddrs gives one entry per address, so a name can come up several times. The map
        // merges these entries, and has_address, once true, stays true.
        InterfaceState& state = found[entry->ifa_name];
        state.name = entry->ifa_name;
        state.up = (entry->ifa_flags & IFF_UP) && (entry->ifa_flags & IFF_RUNNING);
        state.loopback = entry->ifa_flags & IFF_LOOPBACK;
        // An entry may carry no address. Its interface is already in the map by now, so it still
        // counts as configured.
        if (!entry->ifa_addr) continue;
        if (entry->ifa_addr->sa_family == AF_INET) {
            state.has_address = true;
        } else if (entry->ifa_addr->sa_family == AF_INET6) {
            const auto* address = reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr);
            // A host gives itself a link-local IPv6 address without any network answering, so it
            // does not count as an address.
            if (!IN6_IS_ADDR_LINKLOCAL(&address->sin6_addr)) state.has_address = true;
        }
    }
    freeifaddrs(list);
    std::vector<InterfaceState> interfaces;
    for (auto& [name, state] : found)
        interfaces.push_back(state);
    return interfaces;
}

} // namespace qm::win

BOOL InternetGetConnectedState(LPDWORD flags, DWORD) {
    bool connected = false;
    const DWORD state = qm::win::ConnectionFlags(qm::win::ReadInterfaces(), &connected);
    // The flags are filled in even when the result is FALSE.
    if (flags) *flags = state;
    return connected ? TRUE : FALSE;
}
