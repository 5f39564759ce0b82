// TCP channels and their socket events (see tcplib.h); the TLS part is in tcpssl.cpp.
#include "net/tcplib.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "baselib/bounded.h"
#include "net/tcpchannel.h"
#include "net/tcpstate.h"
#include "net/teardown.h"
#include "platform/vcl/sysutils.h"
#include "platform/win/library.h"
#include "platform/win/messages.h"
#include "platform/win/process.h"
#include "platform/win/wndmgr.h"
#include "runtime/alist.h"
#include "runtime/framestate.h"
#include "runtime/log.h"
#include "runtime/scheduler.h"
#include "runtime/trace.h"

namespace ws = qm::winsock;

// Runs numbered TCP connections over Winsock without blocking and reports what happens on them to
// a handler per channel. Socket and look-up notices arrive at a hidden window, whose procedure
// just queues them; a call-soon run then takes them off in order and turns them into handler
// events. A channel is taken with tcp_new, opened with tcp_open and given back with tcp_free;
// until then it keeps its number, even when closed. Opening by host name starts an asynchronous
// look-up, whose notice restarts the opening with the address. Reading is rationed per run and
// carried on by notices the code posts to itself.
TcpChannel tcp_channels[TCP_CHANNELS];
int tcp_last_error = 0;

namespace {
constexpr int kDefaultPassBytes = 1 << 20;

// Taken from the steady clock, so that setting the system's time cannot stretch a pass or cut it
// short.
long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

int tcp_pass_bytes = kDefaultPassBytes;
unsigned tcp_run_serial = 0;

// A second pass in the same run starts with the bytes already delivered in it, so the two have one
// byte share between them; the time is measured afresh from each construction.
TcpPass::TcpPass(int channel) : channel_(channel), start_ms_(NowMs()) {
    const TcpChannel& ch = tcp_channels[channel];
    if (ch.counted_run == tcp_run_serial) bytes_ = ch.run_bytes;
}

// Comparing run numbers spares a reset: a share_run of 7 stops reading in run 7 and means nothing
// in run 8.
bool TcpPass::Taken(int channel) {
    if (tcp_channels[channel].share_run != tcp_run_serial) return false;
    tcp_post_retry(channel);
    return true;
}

void TcpPass::Take(int channel) {
    tcp_channels[channel].share_run = tcp_run_serial;
    tcp_post_retry(channel);
}

// Called after a delivery, so a pass may exceed its share by part of one read. With reads of
// 50,000 bytes and the default share of 1,048,576, the 20th read makes 1,000,000 and reading goes
// on; the 21st makes 1,050,000 and ends the pass, unless the time ran out earlier.
bool TcpPass::Spent(int bytes) {
    bytes_ += bytes;
    TcpChannel& ch = tcp_channels[channel_];
    ch.counted_run = tcp_run_serial;
    ch.run_bytes = bytes_;
    return bytes_ >= tcp_pass_bytes || NowMs() - start_ms_ >= kTcpPassMilliseconds;
}

namespace {

// Channel n is reported as message kFirstMessage + n: channel 3 comes as WM_USER + 103, and myloop
// gets the 3 back by subtraction. The range is wider than the channel table, so tcp_message_now
// still checks the number.
constexpr UINT kFirstMessage = WM_USER + 100;
constexpr UINT kLastMessage = WM_USER + 1999;
// Includes the byte for the zero that tcp_read writes behind the received data.
constexpr int kReadBufferSize = 51001;
const char kClassName[] = "TCP_CHATSRV";

// A window message put by for later: handle is the socket or the look-up request, word holds the
// event in its low half and the error in its high half. Both are cut to 32 bits, so comparisons
// with them must cut the other side too.
struct TcpMessage {
    int channel;
    std::uint32_t handle;
    std::uint32_t word;
};

HWND tcp_window = nullptr;
// Where the next search of tcp_new starts; stays within 1 to TCP_CHANNELS - 1.
int tcp_next_channel = 1;
AList<TcpMessage>* tcp_messages = nullptr;
int tcp_lock_count = 0;
int tcp_window_busy = 0;
int initialised = 0;
char error_text[500];

// Not re-entrant: a second tcp_lock on the same thread before tcp_unlock would wait for ever, so
// nothing that can call a handler may run between the two.
void tcp_lock() {
    while (tcp_lock_count > 0)
        Sleep(1);
    ++tcp_lock_count;
}

void tcp_unlock() {
    --tcp_lock_count;
}

// Must directly follow the socket call it is about, since a later call may replace the error.
// wsock_wouldblock and tcp_error judge by the value stored here.
int wsock_last() {
    tcp_last_error = WSAGetLastError();
    return tcp_last_error;
}

void tcp_message_init() {
    if (!tcp_messages) tcp_messages = new AList<TcpMessage>;
}

void Deliver(int channel, int event, char* data, int length) {
    TcpChannel& ch = tcp_channels[channel];
    if (ch.handler) ch.handler(event, data, length, ch.user_id);
}

// Delivers a reason text from a writable copy, so that the handler may write behind it.
void DeliverText(int channel, int event, const char* text) {
    char copy[600];
    ncpy_long(copy, text, static_cast<int>(sizeof copy) - 1);
    Deliver(channel, event, copy, static_cast<int>(std::strlen(copy)));
}

void tcp_message_now(int channel, WPARAM handle, std::uint32_t word);

// Empties the queue, including notices that are added while it works, under one run number, which
// is what TcpPass measures shares by.
void CurMessageTimer(void*, TObject*) {
    QM_TRACE();
    // Never 0, the mark of a channel that has taken no share yet.
    if (++tcp_run_serial == 0) tcp_run_serial = 1;
    for (;;) {
        tcp_lock();
        if (!tcp_messages || tcp_messages->Count() == 0) {
            tcp_unlock();
            return;
        }
        // The notice is copied and removed, and the lock given up, before it is handled. A handler
        // that pumps window messages can then come back through tcp_message without waiting on a
        // lock held further up its own stack.
        const TcpMessage record = tcp_messages->Get(0);
        tcp_messages->Delete(0);
        tcp_unlock();
        tcp_message_now(record.channel, record.handle, record.word);
    }
}

// Handling is put off to CurMessageTimer, so that handlers do not run inside the window procedure.
// Once the program is terminating, notices are dropped here and no event follows from them.
void tcp_message(int channel, WPARAM handle, LPARAM word) {
    if (IsTerminatingNow()) return;
    tcp_message_init();
    tcp_lock();
    tcp_messages->Add(
        TcpMessage{channel, static_cast<std::uint32_t>(handle), static_cast<std::uint32_t>(word)});
    tcp_unlock();
    MakeCallSoonDo(TNotifyEvent(&CurMessageTimer, nullptr), nullptr, __FILE__, __LINE__);
}

LRESULT myloop(HWND window, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg >= kFirstMessage && msg <= kLastMessage) {
        while (tcp_window_busy)
            Sleep(1);
        tcp_window_busy = 1;
        tcp_callback_enter();
        tcp_message(static_cast<int>(msg - kFirstMessage), wparam, lparam);
        tcp_callback_leave();
        tcp_window_busy = 0;
        return 0;
    }
    // Destroying the window, as tcp_destroy does, thus also posts WM_QUIT to the thread's message
    // loop.
    if (msg == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProc(window, msg, wparam, lparam);
}

void tcp_startup() {
    for (TcpChannel& ch : tcp_channels) {
        ch.sock = INVALID_SOCKET;
        ch.lookup_handle = nullptr;
    }
    WSADATA data;
    const int rc = WSAStartup(MAKEWORD(1, 1), &data);
    if (rc != 0) emsg("WSAStartup Failed (%d)", rc);
}

int tcp_init() {
    if (initialised) return 1;
    initialised = 1;
    WNDCLASS wc{};
    wc.lpfnWndProc = myloop;
    wc.hInstance = GetModuleHandle(nullptr);
    wc.hIcon = LoadIcon(nullptr, IDI_APPLICATION);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = kClassName;
    if (!RegisterClass(&wc)) return 0;
    tcp_window = CreateWindow(kClassName, "Sample", WS_OVERLAPPEDWINDOW, -1000, -1000, 0, 0,
                              nullptr, nullptr, GetModuleHandle(nullptr), nullptr);
    if (!tcp_window) return 0;
    ShowWindow(tcp_window, SW_HIDE);
    UpdateWindow(tcp_window);
    // The TLS context, with the system's trusted certificates read into it, is made by the
    // first channel that uses TLS: a plain session never needs it, and reading the
    // certificates would hold up the start.
    tcp_startup();
    return 1;
}

// Gives 0 when the channel is taken, so that tcp_new tries the next number. The connected flag and
// the read shares are not reset here but in tcp_open_do, once for each connection.
int tcp_new_try(int channel, TcpEventHandler handler, int user_id, int ssl) {
    if (ssl) tcp_ssl_init();
    TcpChannel& ch = tcp_channels[channel];
    if (ch.in_use) return 0;
    ch.in_use = 1;
    ch.handler = handler;
    ch.user_id = user_id;
    ch.ssl_state = TcpSslState{};
    ch.ssl_state.use_ssl = ssl ? 1 : 0;
    ch.sock = INVALID_SOCKET;
    ch.is_lookup = 0;
    ch.host_name[0] = 0;
    if (!ch.hp) ch.hp = new char[MAXGETHOSTSTRUCT];
    if (!ch.read_buf) ch.read_buf = new char[kReadBufferSize];
    return 1;
}

// Clears the handle but leaves is_lookup set: tcp_doclose2 still needs it to know that a look-up
// was under way and that the handler is owed an event.
void tcp_cancel_lookup(int channel) {
    TcpChannel& ch = tcp_channels[channel];
    if (!ch.lookup_handle) return;
    if (WSACancelAsyncRequest(ch.lookup_handle) != 0) {
        wsock_last();
        emsg("Failed to cancel lookup on chan %d h=%d (%s)", channel,
             static_cast<int>(reinterpret_cast<std::uintptr_t>(ch.lookup_handle)), tcp_error());
        // The request may still write into the old buffer: it is left to it.
        ch.hp = new char[MAXGETHOSTSTRUCT];
    }
    ch.lookup_handle = nullptr;
}

void tcp_setblock(int channel, int block) {
    TcpChannel& ch = tcp_channels[channel];
    unsigned long non_blocking = block ? 0 : 1;
    // The notices are switched off before a socket is made blocking, because Winsock refuses
    // blocking mode while a notice selection is active.
    WSAAsyncSelect(ch.sock, tcp_window, kFirstMessage + channel,
                   block ? 0 : FD_READ | FD_OOB | FD_CONNECT | FD_CLOSE);
    if (ioctlsocket(ch.sock, FIONBIO, &non_blocking) != 0) {
        wsock_last();
        emsg("tcp_setblock failed chan[%d]=%d %s", channel, ch.sock, tcp_error());
    }
}

// Starts a connection; from_lookup keeps the host name that the look-up resolved.
int tcp_open_do(int channel, const char* host, int port, bool from_lookup) {
    TcpChannel& ch = tcp_channels[channel];
    ch.connected = 0;
    if (!from_lookup) {
        ncpy(ch.host_name, host, static_cast<int>(sizeof ch.host_name) - 1);
        ch.port = port;
    }
    // A name takes two rounds: this call ends with the look-up started, and tcp_message_now calls
    // again with the address found, which passes isip and goes on to the socket. A result of 1
    // therefore means started, not connected.
    if (!isip(host)) {
        ch.port = port;
        ch.is_lookup = 1;
        tcp_cancel_lookup(channel);
        // With the buffer zeroed, a look-up that wrote nothing leaves a null h_addr_list, which
        // tcp_message_now takes as a failure.
        std::memset(ch.hp, 0, MAXGETHOSTSTRUCT);
        ch.lookup_handle = WSAAsyncGetHostByName(tcp_window, kFirstMessage + channel, host, ch.hp,
                                                 MAXGETHOSTSTRUCT);
        if (!ch.lookup_handle) {
            emsg("WSAAsyncGetHostByName(%s) failed", host);
            return 0;
        }
        return 1;
    }
    char dotted[100];
    const char* text = host;
    if (host[0] == '[') {
        ncpy(dotted, host + 1, static_cast<int>(sizeof dotted) - 1);
        if (char* end = std::strchr(dotted, ']')) *end = 0;
        text = dotted;
    }
    ws::sockaddr_in address{};
    address.sin_family = ws::AF_INET;
    address.sin_port = ws::htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = ws::inet_addr(text);
    ch.sock = ws::socket(ws::AF_INET, ws::SOCK_STREAM, 0);
    wsock_last();
    // Notices queued for an earlier socket are ignored: none is pending for this one.
    ch.retry_pending = 0;
    ch.share_run = 0;
    ch.counted_run = 0;
    ch.run_bytes = 0;
    if (ch.sock == INVALID_SOCKET) {
        dmsg("socket creation failed");
        return 0;
    }
    tcp_setblock(channel, 0);
    const int rc =
        ws::connect(ch.sock, reinterpret_cast<const ws::sockaddr*>(&address), sizeof address);
    wsock_last();
    // On a non-blocking socket, connect normally fails at once with "would block"; the outcome
    // comes later as an FD_CONNECT notice. Other errors mean that the connection was not started.
    if (rc != 0 && !wsock_wouldblock()) {
        dmsg("not would block");
        return 0;
    }
    // A new selection replaces the one made in tcp_setblock, so all the events are named again,
    // now with FD_WRITE.
    WSAAsyncSelect(ch.sock, tcp_window, kFirstMessage + channel,
                   FD_READ | FD_WRITE | FD_OOB | FD_CONNECT | FD_CLOSE);
    return 1;
}

// Handles one queued notice. Time has passed since it was posted, so it is first matched against
// the channel's present look-up or socket, and a notice for an earlier one is dropped.
void tcp_message_now(int channel, WPARAM handle, std::uint32_t word) {
    if (channel < 0 || channel >= TCP_CHANNELS) return;
    TcpChannel& ch = tcp_channels[channel];
    // For example 0x274D0010 splits into event 0x10, FD_CONNECT, and error 0x274D, which is 10061,
    // connection refused.
    const int sevent = static_cast<int>(word & 0xffff);
    const int serr = static_cast<int>(word >> 16);
    if (ch.is_lookup) {
        // tcp_free clears the handler but not is_lookup, so a look-up notice that comes after it
        // ends here.
        if (!ch.handler) return;
        const auto expected =
            static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(ch.lookup_handle));
        if (handle != expected) {
            emsg("Got lookup callback for wrong handle %d: %d!=%d - ignoring", channel,
                 static_cast<int>(expected), static_cast<int>(handle));
            return;
        }
        // Cleared before anything is opened or delivered: the new socket's notices use the same
        // message number and must not be taken for look-up results, and the finished request must
        // not be cancelled.
        ch.is_lookup = 0;
        ch.lookup_handle = nullptr;
        const auto* entry = reinterpret_cast<const ws::hostent*>(ch.hp);
        if (serr != 0 || !entry->h_addr_list || !entry->h_addr_list[0]) {
            DeliverText(channel, T_CLOSE, "Host Lookup Failed");
            return;
        }
        ws::in_addr address;
        // The address list lies inside the look-up buffer, so the address is copied out. The first
        // one is used; the others are not tried.
        std::memcpy(&address, entry->h_addr_list[0], sizeof address);
        char dotted[100];
        ncpy(dotted, ws::inet_ntoa(address), static_cast<int>(sizeof dotted) - 1);
        if (tcp_open_do(channel, dotted, ch.port, true) == 0)
            DeliverText(channel, T_CLOSE, "open after lookup failed");
        return;
    }
    if (ch.sock == INVALID_SOCKET) {
        dmsg("chan is INVALID_SOCKET");
        return;
    }
    if (static_cast<std::uint32_t>(ch.sock) != handle) {
        dmsg("chan is wrong socket");
        return;
    }
    // The handler gets T_CLOSE with the reason, but the socket stays open and in the channel. A
    // handler that answers with tcp_free gets no further event, while tcp_doclose would deliver a
    // second T_CLOSE.
    if (serr != 0) {
        tcp_last_error = serr;
        char reason[600];
        std::snprintf(reason, sizeof reason, "Select failed %s", tcp_error());
        if (ch.handler && ch.sock != INVALID_SOCKET) DeliverText(channel, T_CLOSE, reason);
        return;
    }
    const bool tls = ch.ssl_state.use_ssl;
    // Any read notice serves as the one the library may have queued.
    if (sevent == FD_READ) ch.retry_pending = 0;
    switch (sevent) {
    case FD_READ:
        if (tls)
            tcp_ssl_handle_msg(channel, 0);
        else
            tcp_read(channel);
        break;
    case FD_WRITE:
        if (tls)
            tcp_ssl_handle_msg(channel, 0);
        else if (ch.handler && ch.sock != INVALID_SOCKET)
            Deliver(channel, T_WRITE, nullptr, 0);
        break;
    case FD_CONNECT:
        // A repeated connect notice is ignored, so the handler sees one T_CONNECT for each
        // opening.
        if (ch.connected) break;
        ch.connected = 1;
        if (tls) {
            tcp_ssl_handle_msg(channel, 0);
        } else if (ch.handler && ch.sock != INVALID_SOCKET) {
            char none[2] = "";
            Deliver(channel, T_CONNECT, none, 1);
        }
        break;
    case FD_CLOSE: {
        // What the peer sent before it closed is read first, a pass's share at a time; the
        // close comes after the last byte.
        const SOCKET sock = ch.sock;
        const int more = tls ? tcp_ssl_handle_msg(channel, 1) : tcp_read(channel);
        // Bytes may be left, so the close is put off. A read notice is queued already; for a plain
        // channel the close notice is queued here, while the TLS part queues its own. The socket
        // is compared because a handler may have closed the channel or opened it anew during the
        // read.
        if (more == 1 && ch.sock == sock && ch.sock != INVALID_SOCKET) {
            if (!tls) tcp_post_close_retry(channel);
            break;
        }
        // If the read met the end of the stream, tcp_read has closed the channel already; the
        // socket is then INVALID_SOCKET and no second T_CLOSE goes out.
        if (ch.handler && ch.sock != INVALID_SOCKET) tcp_doclose(channel);
        break;
    }
    default:
        break;
    }
}

void tcp_destroy() {
    if (!initialised) return;
    if (tcp_window && DestroyWindow(tcp_window)) tcp_window = nullptr;
    // Comes after DestroyWindow, since Windows does not unregister a class that still has a
    // window.
    UnregisterClass(kClassName, GetModuleHandle(nullptr));
    initialised = 0;
}

} // namespace

int wsock_wouldblock() {
    return tcp_last_error == WSAEWOULDBLOCK || tcp_last_error == WSAEINPROGRESS ? 1 : 0;
}

// The text is in a buffer shared by all calls and lasts until the next one, so a caller that keeps
// it must copy it. The formats are filled with an empty string: code 10061 gives "() Connection
// Refused" and a line end.
const char* tcp_error() {
    static const struct {
        int code;
        const char* format;
    } texts[] = {
        {10004, "(%s) The (blocking) call was canceled via WSACancelBlockingCall.\n"},
        {10013, "(%s) The requested address is a broadcast address, but the appropriate flag was "
                "not set.\n"},
        {10014, "(%s) The buf argument is not in a valid part of the user address space.\n"},
        {10022, "(%s) The socket has not been bound with bind.\n"},
        {10035,
         "(%s) The socket is marked as non-blocking and the requested operation would block.\n"},
        {10036, "(%s) A blocking Windows Sockets operation is in progress.\n"},
        {10038, "(%s) The descriptor is not a socket.\n"},
        {10039, "(%s) DestAddrReq\n"},
        {10040, "(%s) The socket is of type SOCK_DGRAM, and the datagram is larger than the "
                "maximum supported by the Windows Sockets implementation.\n"},
        {10045, "(%s) MSG_OOB was specified, but the socket is not of type SOCK_STREAM.\n"},
        {10048, "(%s) Address in use\n"},
        {10049, "(%s) Address not avail\n"},
        {10050, "(%s) The Windows Sockets implementation has detected that the network subsystem "
                "has failed.\n"},
        {10051, "(%s) Network Unreachable\n"},
        {10052, "(%s) The connection must be reset because the Windows Sockets implementation "
                "dropped it.\n"},
        {10053, "(%s) The virtual circuit was aborted due to timeout or other failure.\n"},
        {10054, "(%s) The virtual circuit was reset by the remote side.\n"},
        {10055, "(%s) The Windows Sockets implementation reports a buffer deadlock.\n"},
        {10057, "(%s) The socket is not connected.\n"},
        {10058, "(%s) The socket has been shutdown; it is not possible to sendln on a socket after "
                "shutdown has been invoked with how set to 1 or 2.\n"},
        {10059, "(%s) Too many refs.\n"},
        {10060, "(%s) Timedout\n"},
        {10061, "(%s) Connection Refused\n"},
        {10063, "(%s) Name too long\n"},
        {10064, "(%s) Host down\n"},
        {10065, "(%s) Host Unreachable\n"},
        {10066, "(%s) Not Empty\n"},
        {10093, "(%s) A successful WSAStartup must occur before using this API.\n"},
    };
    for (const auto& row : texts) {
        if (row.code == tcp_last_error) {
            std::snprintf(error_text, sizeof error_text, row.format, "");
            return error_text;
        }
    }
    std::snprintf(error_text, sizeof error_text, "(%s) Socket Unkown error code %d \n", "",
                  tcp_last_error);
    return error_text;
}

// Tells a dotted address, bare or in brackets, from a name that needs a look-up. It tests the form
// alone: digits and exactly three dots, none at either end or next to another. The size of the
// numbers is not looked at.
bool isip(const char* text) {
    const char* start = text;
    if (*start == '[') ++start;
    int dots = 0;
    const char* p = start;
    for (; *p; ++p) {
        if (*p == '.') {
            ++dots;
        } else if (*p < '0' || *p > '9') {
            if (std::strcmp(p, "]") == 0) p += std::strlen(p);
            break;
        }
    }
    if (*p) return false;
    const std::size_t length = std::strlen(start);
    if (dots != 3 || std::strstr(start, "..") || start[0] == '.') return false;
    // The last character before the end (or the closing bracket) is not a dot.
    std::size_t last = length;
    // For "[1.2.3.]" the text after the opening bracket has 7 characters; leaving out the closing
    // one makes last 6, and the dot at index 5 refuses it.
    if (last > 0 && start[last - 1] == ']') --last;
    return last > 0 && start[last - 1] != '.';
}

int tcp_read(int channel) {
    TcpChannel& ch = tcp_channels[channel];
    if (ch.sock == INVALID_SOCKET) return 0;
    if (ch.read_len > 0) {
        // A delivery of this channel is still running: its bytes are in the buffer, and a
        // read now would hand them over a second time behind the new ones. Nothing is
        // dropped: the new bytes wait in the socket and the read is tried again from the queue.
        tcp_post_retry(channel);
        return 1;
    }
    // Reads again at once while the socket holds bytes, up to the pass's share; each read
    // lets the socket layer post the next notice, which carries on in a later pass.
    if (TcpPass::Taken(channel)) return 1;
    // Kept to notice after each delivery whether the handler has closed or replaced the socket.
    const SOCKET sock = ch.sock;
    TcpPass pass(channel);
    for (;;) {
        tcp_last_error = 0;
        const int n = ws::recv(ch.sock, ch.read_buf, TCP_READ_MAX, 0);
        wsock_last();
        if (n < 0) {
            // The usual end of a read: the socket is empty, and Winsock posts a new notice when
            // more arrives.
            if (wsock_wouldblock()) return 0;
            tcp_doclose(channel);
            return 0;
        }
        // Zero bytes mean that the peer has ended its side in order, so the channel is closed and
        // the handler told.
        if (n == 0) {
            tcp_doclose(channel);
            return 0;
        }
        {
            // The delivery marks the buffer as in use until it ends, on every way out.
            struct InUse {
                TcpChannel& ch;
                ~InUse() { ch.read_len = 0; }
            } in_use{ch};
            // Set before the delivery, as a handler that pumps messages can bring a further read
            // of this channel in here; the nonzero length sends that one back to the queue.
            ch.read_len = n;
            if (ch.handler && ch.sock != INVALID_SOCKET) {
                ch.read_buf[ch.read_len] = 0;
                Deliver(channel, T_READ, ch.read_buf, ch.read_len);
            }
        }
        // The handler may have closed the channel, given its number back, opened anew or
        // switched the channel to TLS (whose bytes the TLS part reads from now on).
        if (ch.sock != sock || ch.sock == INVALID_SOCKET || !ch.read_buf || !ch.handler ||
            ch.ssl_state.use_ssl)
            return 0;
        if (pass.Spent(n)) {
            TcpPass::Take(channel);
            return 1;
        }
    }
}

// Closes the socket or gives up the look-up and delivers the event once; a channel with neither
// gets none. The channel stays taken, with its buffers and handler, until tcp_free.
void tcp_doclose2(int channel, int event) {
    TcpChannel& ch = tcp_channels[channel];
    dmsg("tcp_doclose(%d,%d)", channel, ch.user_id);
    tcp_cancel_lookup(channel);
    if (ch.sock != INVALID_SOCKET) {
        WSAAsyncSelect(ch.sock, tcp_window, 0, 0);
        closesocket(ch.sock);
        // Cleared before the delivery, so that a handler calling tcp_doclose again finds nothing
        // to close and gets no second event.
        ch.sock = INVALID_SOCKET;
        tcp_free_ssl(channel);
        Deliver(channel, event, nullptr, 0);
    } else if (ch.is_lookup) {
        ch.is_lookup = 0;
        tcp_free_ssl(channel);
        Deliver(channel, event, nullptr, 0);
    }
}

// The posted message has the form of a Winsock read notice without error and takes the same way
// through the queue. If the socket is closed before it is handled, the handle no longer matches
// and it is dropped.
void tcp_post_retry(int channel) {
    TcpChannel& ch = tcp_channels[channel];
    if (ch.retry_pending) return;
    ch.retry_pending = 1;
    PostMessage(tcp_window, kFirstMessage + channel, static_cast<WPARAM>(ch.sock),
                WSAMAKESELECTREPLY(FD_READ, 0));
}

// Unlike read retries, these are not held to one at a time: each call posts a notice.
void tcp_post_close_retry(int channel) {
    TcpChannel& ch = tcp_channels[channel];
    PostMessage(tcp_window, kFirstMessage + channel, static_cast<WPARAM>(ch.sock),
                WSAMAKESELECTREPLY(FD_CLOSE, 0));
}

// Gives a channel from 1 to 49, never 0, or -1 when all are taken.
int tcp_new(TcpEventHandler handler, int user_id, int ssl) {
    tcp_init();
    for (int pass = 0; pass < 2; ++pass) {
        // The search runs from tcp_next_channel to the end, then from 1 up to the number before
        // it. With 48 next and 48 and 49 taken, it goes on with 1 to 47. A number just given back
        // is thus tried late, not at once.
        const int from = pass == 0 ? tcp_next_channel : 1;
        const int to = pass == 0 ? TCP_CHANNELS - 1 : tcp_next_channel - 1;
        for (int channel = from; channel <= to; ++channel) {
            if (tcp_new_try(channel, handler, user_id, ssl)) {
                tcp_next_channel = channel + 1;
                if (tcp_next_channel >= TCP_CHANNELS) tcp_next_channel = 1;
                return channel;
            }
        }
    }
    dmsg("tcp_new(%d)=%d", user_id, -1);
    return -1;
}

int tcp_open(int channel, const char* host, int port) {
    return tcp_open_do(channel, host, port, false);
}

// Gives the number of bytes accepted, which on a plain channel can be less than length: the caller
// must send the rest itself. A -1 with "would block" in tcp_last_error means the send buffer is
// full; T_WRITE follows when there is room.
int tcp_write(int channel, char* data, int length) {
    TcpChannel& ch = tcp_channels[channel];
    dmsg("tcp_write(%d)", length);
    if (ch.sock == INVALID_SOCKET) {
        tcp_last_error = WSAENOTSOCK;
        return -1;
    }
    if (!ch.ssl_state.use_ssl) {
        const int n = ws::send(ch.sock, data, length, 0);
        wsock_last();
        return n;
    }
    return tcp_ssl_write(channel, data, length);
}

void tcp_doclose(int channel) {
    tcp_doclose2(channel, T_CLOSE);
}

// Gives the channel back without any event. The buffer passed with T_READ is freed too, so a
// handler that calls this must not touch its data afterwards.
void tcp_free(int channel) {
    TcpChannel& ch = tcp_channels[channel];
    // Has to come before hp is freed: when the request cannot be cancelled, this puts a new buffer
    // in the channel, and the one the request may still write to is not deleted below.
    tcp_cancel_lookup(channel);
    if (ch.sock != INVALID_SOCKET) {
        WSAAsyncSelect(ch.sock, tcp_window, 0, 0);
        closesocket(ch.sock);
        ch.sock = INVALID_SOCKET;
    }
    tcp_free_ssl(channel);
    delete[] ch.hp;
    ch.hp = nullptr;
    delete[] ch.read_buf;
    ch.read_buf = nullptr;
    ch.handler = nullptr;
    ch.in_use = 0;
}

void tcp_set_send_bf_size(int channel, int size) {
    TcpChannel& ch = tcp_channels[channel];
    // Does nothing before there is a socket. After opening by name, that is not until the
    // look-up's notice has been handled.
    if (ch.sock == INVALID_SOCKET) return;
    ws::setsockopt(ch.sock, ws::SOL_SOCKET, ws::SO_SNDBUF, reinterpret_cast<const char*>(&size),
                   sizeof size);
}

void tcp_free_all() {
    tcp_ssl_free();
    tcp_destroy();
}

int tcp_last_error_code() {
    return tcp_last_error;
}

// Puts a made-up notice on the same way as a real one, through the window and the queue, so it
// meets the same checks of handle and error.
void tcp_post_raw_for_tests(int channel, WPARAM handle, LPARAM word) {
    tcp_init();
    PostMessage(tcp_window, kFirstMessage + channel, handle, word);
}

// Zero or less brings back the default of 1 MiB.
void tcp_set_pass_bytes_for_tests(int bytes) {
    tcp_pass_bytes = bytes > 0 ? bytes : kDefaultPassBytes;
}

int tcp_socket_for_tests(int channel) {
    return tcp_channels[channel].sock;
}
