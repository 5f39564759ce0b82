// The network interfaces that the connection-state module reads (LoadLibraryA("wininet.dll")
// and its InternetGetConnectedState, library.h): the computer's own, or a list given in their
// place. The program never gives one; tests of the layers above do, since this machine's
// interfaces are what they are (a modem that is configured but offline cannot be made here).
//
// How the interfaces are answered: one counts when it is up and running, is not the loopback,
// and has an IPv4 address or an IPv6 address beyond link-local. A point-to-point dial-up or
// mobile-broadband interface ("ppp*", "wwan*", "wwp*") is a modem, and a modem that exists
// reports the modem flag whether or not it counts (the system is configured to connect through
// it); every other interface that counts reports the LAN flag. The answer is TRUE only when an
// interface counts, so a modem that is down or has no address, with no LAN, is offline.
//
// The source is set on the thread that asks for the connection state (the user-interface
// thread), before it asks.
#pragma once

#include <string>
#include <vector>

namespace qm::win {

// One network interface as the connection state sees it.
struct InterfaceState {
    std::string name;
    bool up = false; // up and running
    bool loopback = false;
    bool has_address = false; // an IPv4 address, or an IPv6 address beyond link-local
};

// Gives the interfaces in place of the computer's own.
using InterfaceSource = std::vector<InterfaceState> (*)();
// Sets the source that the connection state reads from now on; null: the computer's own.
void SetInterfaceSource(InterfaceSource source);

} // namespace qm::win
