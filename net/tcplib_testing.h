// What the channel tests look at inside the library.
#pragma once

#include "platform/win/wintypes.h"

// The last socket error code the library recorded.
int tcp_last_error_code();
// Whether a host text counts as a dotted address.
bool isip(const char* text);
// Queues a notice for a channel number as the socket window would receive it.
void tcp_post_raw_for_tests(int channel, WPARAM handle, LPARAM word);
// The socket of a channel (INVALID_SOCKET, -1, when it has none).
int tcp_socket_for_tests(int channel);
// The trusted-certificate file in use; set it before the first TLS channel or with a restart.
void tcp_ssl_set_trusted_file_for_tests(const char* path);
// Frees the TLS state and reads the trusted-certificate file again, as a new run would.
void tcp_ssl_restart_for_tests();
// Frees the TLS state without reading anything: the next TLS channel makes it, as the first
// TLS channel of a new run does.
void tcp_ssl_forget_for_tests();
// The bytes one pass may take from one channel (tcpchannel.h); 0 gives back the usual share.
void tcp_set_pass_bytes_for_tests(int bytes);
