// The connection-state module of the system layer (the original's "wininet.dll"): whether the
// computer can reach a network, from its real network interfaces.
//
// An interface counts when it is up and running, is not the loopback, and has an IPv4
// address or an IPv6 address beyond link-local. Point-to-point dial-up and mobile-broadband
// interfaces ("ppp*", "wwan*", "wwp*") count as a modem, every other one as a LAN.
// LoadLibraryA("wininet.dll") gives this module (library.h); the program may also call the
// function directly.
#pragma once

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

// Fills flags (may be null) with INTERNET_CONNECTION_MODEM and/or INTERNET_CONNECTION_LAN for
// the kinds of interface that count, and INTERNET_CONNECTION_CONFIGURED when any interface but
// the loopback exists; gives TRUE when an interface counts, FALSE otherwise (flags then 0 or
// only CONFIGURED). reserved must be 0. Proxy, busy-modem, RAS and offline bits are never
// set: this system has no such states to report.
BOOL InternetGetConnectedState(LPDWORD flags, DWORD reserved);

namespace qm::win {

// One network interface as the connection state sees it.
struct InterfaceState {
    std::string name;
    bool up; // up and running
    bool loopback;
    bool has_address; // an IPv4 address, or an IPv6 address beyond link-local
};

// The flags for a set of interfaces, by the rules above (what InternetGetConnectedState
// reports for the real ones).
DWORD ConnectionFlags(const std::vector<InterfaceState>& interfaces);

// The computer's interfaces now.
std::vector<InterfaceState> CurrentInterfaces();

} // namespace qm::win
