// The Windows Sockets subset: IPv4 stream sockets whose events arrive as window messages.
//
// Sockets are non-blocking POSIX sockets underneath; a SOCKET is the descriptor. What the
// program relies on, and how it is kept here:
//   - WSAAsyncSelect(sock, window, msg, events) asks for notices as messages posted to the
//     window: wParam the socket, lParam WSAMAKESELECTREPLY(event, error). It also makes the
//     socket non-blocking, as in the API.
//       FD_CONNECT once, when a connect started on a non-blocking socket ends (error 0 on
//         success, else the code of why it failed, e.g. WSAECONNREFUSED);
//       FD_WRITE after a successful connect, and then only after a send that failed with
//         WSAEWOULDBLOCK, once the socket can take data again (the one-shot rule);
//       FD_READ when data wait; it is not posted again until the program has called recv,
//         and after each recv it is posted again while data remain;
//       FD_CLOSE once, when the peer has ended the connection and every byte before the end
//         has been read (error 0), or when the connection failed (its error code).
//     A mask of 0 stops new notices; notices already posted still arrive, so the receiver
//     checks the socket in wParam. closesocket stops them too.
//   - WSAAsyncGetHostByName looks the name up (IPv4) on a thread of its own, fills the
//     caller's buffer with a hostent and its data, and posts msg with wParam the task handle
//     and lParam WSAMAKEASYNCREPLY(length, error). WSACancelAsyncRequest stops a look-up that
//     has not completed; once the answer is being written it fails (WSAEINVAL) and the buffer
//     belongs to the request until the message is posted.
//   - Error codes are the API's (WSAE*, 10004 and up), per thread, through
//     WSAGetLastError; the system's errno values map to them in errors.cpp.
//   - A peer that has gone away never ends the program: sends use MSG_NOSIGNAL and
//     WSAStartup ignores SIGPIPE when it is at its default (the TLS library writes too).
// Everything but WSAAsyncGetHostByName's look-up runs on the user-interface thread.
//
// The names that the system's C library also uses (socket, connect, send, recv, setsockopt,
// htons, inet_addr, inet_ntoa and the address structures) live in namespace qm::winsock, so
// that the layer's own sources can include the system's headers beside this one; the
// Windows-only names are global.
#pragma once

#include "platform/win/wintypes.h"

#include <cstdint>

using SOCKET = int;
constexpr SOCKET INVALID_SOCKET = -1;
constexpr int SOCKET_ERROR = -1;

constexpr long FD_READ = 0x01;
constexpr long FD_WRITE = 0x02;
constexpr long FD_OOB = 0x04;
constexpr long FD_ACCEPT = 0x08;
constexpr long FD_CONNECT = 0x10;
constexpr long FD_CLOSE = 0x20;

// The error codes that the layer gives (WSAGetLastError) or that the program names.
constexpr int WSAEINTR = 10004;
constexpr int WSAEBADF = 10009;
constexpr int WSAEACCES = 10013;
constexpr int WSAEFAULT = 10014;
constexpr int WSAEINVAL = 10022;
constexpr int WSAEMFILE = 10024;
constexpr int WSAEWOULDBLOCK = 10035;
constexpr int WSAEINPROGRESS = 10036;
constexpr int WSAEALREADY = 10037;
constexpr int WSAENOTSOCK = 10038;
constexpr int WSAEDESTADDRREQ = 10039;
constexpr int WSAEMSGSIZE = 10040;
constexpr int WSAEOPNOTSUPP = 10045;
constexpr int WSAEADDRINUSE = 10048;
constexpr int WSAEADDRNOTAVAIL = 10049;
constexpr int WSAENETDOWN = 10050;
constexpr int WSAENETUNREACH = 10051;
constexpr int WSAENETRESET = 10052;
constexpr int WSAECONNABORTED = 10053;
constexpr int WSAECONNRESET = 10054;
constexpr int WSAENOBUFS = 10055;
constexpr int WSAEISCONN = 10056;
constexpr int WSAENOTCONN = 10057;
constexpr int WSAESHUTDOWN = 10058;
constexpr int WSAETOOMANYREFS = 10059;
constexpr int WSAETIMEDOUT = 10060;
constexpr int WSAECONNREFUSED = 10061;
constexpr int WSAENAMETOOLONG = 10063;
constexpr int WSAEHOSTDOWN = 10064;
constexpr int WSAEHOSTUNREACH = 10065;
constexpr int WSAENOTEMPTY = 10066;
constexpr int WSANOTINITIALISED = 10093;
constexpr int WSAHOST_NOT_FOUND = 11001;
constexpr int WSATRY_AGAIN = 11002;
constexpr int WSANO_RECOVERY = 11003;
constexpr int WSANO_DATA = 11004;

// The largest host entry that WSAAsyncGetHostByName writes.
constexpr int MAXGETHOSTSTRUCT = 1024;

constexpr LPARAM WSAMAKESELECTREPLY(int event, int error) {
    return static_cast<LPARAM>((static_cast<std::uint32_t>(error) << 16) |
                               (static_cast<std::uint32_t>(event) & 0xffff));
}
constexpr LPARAM WSAMAKEASYNCREPLY(int length, int error) {
    return WSAMAKESELECTREPLY(length, error);
}
constexpr int WSAGETSELECTEVENT(LPARAM lparam) {
    return static_cast<int>(static_cast<std::uint32_t>(lparam) & 0xffff);
}
constexpr int WSAGETSELECTERROR(LPARAM lparam) {
    return static_cast<int>((static_cast<std::uint32_t>(lparam) >> 16) & 0xffff);
}
constexpr int WSAGETASYNCERROR(LPARAM lparam) {
    return WSAGETSELECTERROR(lparam);
}

struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[257];
    char szSystemStatus[129];
};
constexpr WORD MAKEWORD(int low, int high) {
    return static_cast<WORD>((low & 0xff) | ((high & 0xff) << 8));
}

// Starts the layer's sockets; gives 0 (versions 1.0 to 2.2 are served). Ignores SIGPIPE
// when it is at its default.
int WSAStartup(WORD version, WSADATA* data);
int WSACleanup();

// The calling thread's last socket error code; 0 when none.
int WSAGetLastError();
void WSASetLastError(int code);

// Closes the socket and stops its notices. 0, or SOCKET_ERROR (WSAENOTSOCK).
int closesocket(SOCKET sock);

// FIONBIO is the only request: *argument non-zero makes the socket non-blocking, 0 blocking.
constexpr long FIONBIO = 0x8004667e;
int ioctlsocket(SOCKET sock, long request, unsigned long* argument);

// See above. 0, or SOCKET_ERROR (WSAENOTSOCK for an unknown socket, WSAEINVAL for a bad
// window).
int WSAAsyncSelect(SOCKET sock, HWND window, UINT msg, long events);

// See above. The task handle (never null), or null with WSAEINVAL for a missing name,
// window or buffer, or WSAENOBUFS when buffer_length is below MAXGETHOSTSTRUCT.
HANDLE WSAAsyncGetHostByName(HWND window, UINT msg, const char* name, char* buffer,
                             int buffer_length);

// 0 when the look-up was stopped (no message follows, the buffer is free again);
// SOCKET_ERROR with WSAEINVAL when it has completed or is completing.
int WSACancelAsyncRequest(HANDLE task);

namespace qm::winsock {

constexpr int AF_INET = 2;
constexpr int SOCK_STREAM = 1;
constexpr int IPPROTO_TCP = 6;
constexpr int SOL_SOCKET = 0xffff;
constexpr int SO_SNDBUF = 0x1001;
constexpr int SO_RCVBUF = 0x1002;
constexpr std::uint32_t INADDR_NONE = 0xffffffffu;

struct in_addr {
    std::uint32_t s_addr; // network byte order
};
struct sockaddr {
    std::uint16_t sa_family;
    char sa_data[14];
};
struct sockaddr_in {
    std::int16_t sin_family;
    std::uint16_t sin_port; // network byte order
    in_addr sin_addr;
    char sin_zero[8];
};
struct hostent {
    char* h_name;
    char** h_aliases;
    std::int16_t h_addrtype;
    std::int16_t h_length;
    char** h_addr_list; // null-ended; each entry h_length bytes in network byte order
};

// An IPv4 stream socket (the only kind served): type SOCK_STREAM, protocol 0 or
// IPPROTO_TCP. INVALID_SOCKET with the reason in WSAGetLastError.
SOCKET socket(int family, int type, int protocol);
// Starts or makes a connection to a sockaddr_in. On a non-blocking socket it gives
// SOCKET_ERROR with WSAEWOULDBLOCK while the connection is being made.
int connect(SOCKET sock, const sockaddr* address, int length);
// Bytes sent, or SOCKET_ERROR (WSAEWOULDBLOCK when the socket cannot take data now: an
// FD_WRITE follows once it can).
int send(SOCKET sock, const char* data, int length, int flags);
// Bytes received, 0 when the peer has ended the connection, or SOCKET_ERROR.
int recv(SOCKET sock, char* buffer, int length, int flags);
// SOL_SOCKET with SO_SNDBUF or SO_RCVBUF (an int) is served; others give WSAENOPROTOOPT.
int setsockopt(SOCKET sock, int level, int name, const char* value, int length);

constexpr std::uint16_t htons(std::uint16_t value) {
    return static_cast<std::uint16_t>((value << 8) | (value >> 8));
}
constexpr std::uint16_t ntohs(std::uint16_t value) {
    return htons(value);
}
// The address of a dotted text a.b.c.d in network byte order; INADDR_NONE when it is not
// one (each part a number below 256).
std::uint32_t inet_addr(const char* text);
// The dotted text of an address, in a buffer of the calling thread that the next call
// overwrites.
char* inet_ntoa(in_addr address);

} // namespace qm::winsock
