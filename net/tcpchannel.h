// The channel table and the functions that the channel code (tcplib.cpp) and its TLS part
// (tcpssl.cpp) share. Not for use outside net/.
#pragma once

#include "net/tcplib.h"
#include "platform/win/tls.h"

constexpr int TCP_CHANNELS = 50;

// The TLS part of a channel.
struct TcpSslState {
    int use_ssl = 0;
    int ssl_started = 0;
    TlsConnection* ssl = nullptr;
    int done_ssl_connect = 0;
    int ssl_ready = 0;
    int ssl_write_len = 0;
    TlsCertificate* peer_cert = nullptr;
    int verify_pending = 0;
};

struct TcpChannel {
    SOCKET sock = INVALID_SOCKET;
    char* hp = nullptr; // the host look-up buffer (MAXGETHOSTSTRUCT bytes)
    int in_use = 0;
    int port = 0;
    int user_id = 0;
    int connected = 0;
    HANDLE lookup_handle = nullptr;
    TcpSslState ssl_state;
    TcpEventHandler handler;
    int is_lookup = 0;
    char* read_buf = nullptr; // 51,001 bytes
    int read_len = 0;
    char host_name[256] = ""; // the host as the caller named it: what its certificate must name
    int retry_pending = 0;    // a read notice of the library's own is queued for the socket
    unsigned share_run = 0;   // the run of the notice queue in which the channel took its share
    unsigned counted_run = 0; // the run of the notice queue that run_bytes were delivered in
    long long run_bytes = 0;  // bytes delivered in that run, counted against the share
};

extern TcpChannel tcp_channels[TCP_CHANNELS];
extern int tcp_last_error;

// The share of one pass of the user-interface thread that one channel may take: reading stops
// once it has delivered this many bytes or spent this much time, and goes on in a later pass
// (through the socket window and the call-soon queue), so that a long transfer leaves room
// for the timers, the windows and the other channels in between.
extern int tcp_pass_bytes; // 1 MiB unless a test sets it
constexpr int kTcpPassMilliseconds = 20;

// The runs of the notice queue (one run handles every notice queued before it, in one pass).
extern unsigned tcp_run_serial;

// Counts what one pass has taken so far. The share holds for the whole run: a pass that
// emptied the socket and a later notice of the same run (new bytes arrived meanwhile) take
// one share between them.
class TcpPass {
  public:
    explicit TcpPass(int channel);
    // Whether the channel has taken its share in this run already (a second notice for the
    // same bytes); then one more read notice is queued and nothing should be read now.
    static bool Taken(int channel);
    // Notes that the channel has taken its share in this run and queues one read notice.
    static void Take(int channel);
    // Counts bytes delivered; true once the pass has taken its share.
    bool Spent(int bytes);

  private:
    int channel_;
    long long bytes_ = 0;
    long long start_ms_ = 0;
};

// tcplib.cpp
bool isip(const char* text);
// Reads the plain channel's socket and delivers T_READ, reading again at once while bytes are
// ready, up to the pass's share. Gives 1 when bytes may be left for a later pass (the share
// was taken, or a delivery of the channel is still running), 0 when the socket holds nothing
// more now or the channel has closed.
int tcp_read(int channel);
void tcp_doclose2(int channel, int event);
int wsock_wouldblock();
const char* tcp_error();
// Queues one more read notice for the channel (a read that had to wait is tried again);
// nothing when one is queued already.
void tcp_post_retry(int channel);
// Queues one more close notice for the channel: a close whose remaining bytes are read in a
// later pass.
void tcp_post_close_retry(int channel);

// tcpssl.cpp
int tcp_ssl_init();
// Handles a socket notice of a TLS channel. Gives 1 when reading stopped with the pass's share
// taken and a further notice has been queued (for a close notice: the close is not yet done).
int tcp_ssl_handle_msg(int channel, int closing);
int tcp_ssl_write(int channel, char* data, int length);
void tcp_free_ssl(int channel);
void tcp_ssl_free();
