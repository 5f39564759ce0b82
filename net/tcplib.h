// TCP channels: up to 49 client connections that never block the user-interface thread.
//
// A caller claims a channel number with its event handler (tcp_new), connects by host name
// or dotted address (tcp_open), writes (tcp_write), closes (tcp_doclose) and gives the number
// back (tcp_free). Everything that happens arrives through the handler, always from the
// call-soon queue (never inside the socket window's procedure): the socket notices are
// queued by the hidden socket window and drained from there.
//
// A channel may run TLS, from the start (tcp_new with ssl) or from a later moment
// (tcp_set_ssl); see tcpssl.h for the certificate decision.
//
// Everything runs on the user-interface thread; the library is not safe for other threads.
// A handler may call any function of the library from inside any event, for its own channel
// too; after each delivery the library looks at the channel again before it goes on.
#pragma once

#include "platform/vcl/closure.h"

// The channel events, passed as the first argument of the handler.
enum TcpEvent {
    T_CONNECT = 0,       // no data; length 1 after a plain connect, 0 after a TLS handshake
    T_READ = 1,          // data received: the channel's buffer and 1 to 50,100 bytes
    T_WRITE = 2,         // the channel can take data again
    T_CLOSE = 3,         // ended or never made: a zero-ended reason text and its length, or none
    T_LOOKUP = 4,        // never delivered; the number stays reserved
    T_VERIFY = 5,        // an untrusted server certificate (tcpssl.h)
    T_VERIFY_FAILED = 6, // the certificate was refused or missing; the channel is closed
};

// The handler: event, data (may be null), length, the caller's user id. The data of every
// event but T_VERIFY lie in writable memory with at least one spare byte after length
// (after T_READ data at least 901), so the handler may store a zero byte there.
using TcpEventHandler = Closure<void(int event, char* data, int length, int user_id)>;

// The most bytes that one T_READ delivers.
constexpr int TCP_READ_MAX = 50100;

// Claims a free channel number (1 to 49, handed out in rotation) and returns it; -1 when all
// are in use. ssl non-zero asks for TLS from the start.
int tcp_new(TcpEventHandler handler, int user_id, int ssl);

// Starts a connection to a host name or a dotted IPv4 address (also in square brackets).
// 1 when a look-up or a connect is under way (its outcome arrives as events), 0 when it
// could not start (no event follows).
int tcp_open(int channel, const char* host, int port);

// Offers bytes. The number taken (maybe fewer than offered); 0 when nothing can be taken now
// (TLS not ready or busy: offer the same bytes again at the next T_WRITE); -1 when the
// channel has no socket or the send failed (after a would-block failure T_WRITE follows once
// the socket can take data; a fatal TLS failure has closed the channel with T_CLOSE).
int tcp_write(int channel, char* data, int length);

// Closes the socket or ends the look-up and delivers T_CLOSE before returning; nothing when
// the channel has neither.
void tcp_doclose(int channel);

// Gives the number back; delivers nothing.
void tcp_free(int channel);

// Sets the send buffer size of the channel's socket (nothing while it has none).
void tcp_set_send_bf_size(int channel, int size);

// Switches TLS on (starting the handshake on the connected socket at once) or off.
void tcp_set_ssl(int channel, int ssl);

// The owner's answer to T_VERIFY: accept pins the certificate, refuse closes the channel
// with T_VERIFY_FAILED. Ignored when the channel is not waiting for an answer.
void tcp_ssl_verify_complete(int channel, bool accept);

// Asks the user whether to trust the server certificate of a channel waiting after T_VERIFY
// (code: the verification code that came with it): a message box naming the server, the
// reason, the certificate's subject, issuer and SHA-256 fingerprint, answered Yes or No
// (No unless the user says Yes; No is the default button). True for Yes. The owner then
// calls tcp_ssl_verify_complete. The box runs a loop of its own: ask from outside the
// channel's events (GuiSocket asks from the call-soon queue).
bool tcp_ssl_ask_user(int channel, int code);

// Releases the certificate reference that came as the data of T_VERIFY.
void tcp_ssl_release_certificate(char* data);

// The name of a certificate verification code ("ERR_CERT_HAS_EXPIRED", "Unknown error").
const char* tcp_ssl_verify_error_string(int code);
