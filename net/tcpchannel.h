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
};

extern TcpChannel tcp_channels[TCP_CHANNELS];
extern int tcp_last_error;

// tcplib.cpp
bool isip(const char* text);
int tcp_read(int channel);
void tcp_doclose2(int channel, int event);
int wsock_wouldblock();
const char* tcp_error();
// Queues one more read notice for the channel (a read that had to wait is tried again).
void tcp_post_retry(int channel);

// tcpssl.cpp
int tcp_ssl_init();
void tcp_ssl_handle_msg(int channel, int closing);
int tcp_ssl_write(int channel, char* data, int length);
void tcp_free_ssl(int channel);
void tcp_ssl_free();
