// Whether the computer is online: the answer of the connection-state library ("wininet.dll"),
// loaded by name on the first check and kept until IsConnectedToInternetFree.
//
// Only a computer that connects through a modem and no LAN can be reported as offline; a
// missing library or function, a failing call and every other configuration count as
// connected. Every step writes a debug line. User-interface thread only.
#pragma once

// True when the computer counts as connected (see above). A library that failed to load is
// tried again at the next call.
bool IsConnectedToInternet();
// Frees the library when it is loaded and forgets it; a second call does nothing.
void IsConnectedToInternetFree();

// The library function's form: fills flags (modem 0x01, LAN 0x02) and gives non-zero when
// the system says it is connected.
using ConnectedStateFunction = int (*)(unsigned long* flags, unsigned long reserved);
// For tests, since this machine's interfaces are what they are: the library to load in place
// of "wininet.dll" and a function to call in place of its export, each null for the real one.
// They take effect at the next load (the first check after IsConnectedToInternetFree, or the
// next check after a failed load).
void SetConnectionStateSource(const char* library, ConnectedStateFunction function);
