// The connection-state module of the system layer (the API's "wininet.dll"): whether the
// computer can reach a network, from its network interfaces (netinterfaces.h gives the rules
// and lets tests give the interfaces). LoadLibraryA("wininet.dll") gives this module
// (library.h); the program may also call the function directly.
#pragma once

#include "platform/win/netinterfaces.h"
#include "platform/win/wintypes.h"

#include <string>
#include <vector>

constexpr DWORD INTERNET_CONNECTION_MODEM = 0x01;
constexpr DWORD INTERNET_CONNECTION_LAN = 0x02;
constexpr DWORD INTERNET_CONNECTION_PROXY = 0x04;
constexpr DWORD INTERNET_CONNECTION_MODEM_BUSY = 0x08;
constexpr DWORD INTERNET_RAS_INSTALLED = 0x10;
constexpr DWORD INTERNET_CONNECTION_OFFLINE = 0x20;
constexpr DWORD INTERNET_CONNECTION_CONFIGURED = 0x40;

// Fills flags (may be null) with INTERNET_CONNECTION_MODEM when a modem interface exists,
// INTERNET_CONNECTION_LAN when another interface counts, and INTERNET_CONNECTION_CONFIGURED
// when any interface but the loopback exists; gives TRUE when an interface counts, FALSE
// otherwise. reserved must be 0. Proxy, busy-modem, RAS and offline bits are never set: this
// system has no such states to report.
BOOL InternetGetConnectedState(LPDWORD flags, DWORD reserved);

namespace qm::win {

// The flags for a set of interfaces, by the rules above (what InternetGetConnectedState
// reports for the ones it reads); *connected (may be null) tells whether an interface counts.
DWORD ConnectionFlags(const std::vector<InterfaceState>& interfaces, bool* connected = nullptr);

// The computer's interfaces now.
std::vector<InterfaceState> CurrentInterfaces();
// The interfaces the connection state reads: the source's (SetInterfaceSource), or the
// computer's own.
std::vector<InterfaceState> ReadInterfaces();

} // namespace qm::win
