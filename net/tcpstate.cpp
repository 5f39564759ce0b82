// The network layer's "a socket callback is running" flag (see tcpstate.h).
#include "net/tcpstate.h"

#include "runtime/trace.h"

namespace {
int callback_depth = 0;
} // namespace

int tcp_doing_callback() {
    QM_TRACE();
    return callback_depth;
}

void tcp_callback_enter() {
    QM_TRACE();
    ++callback_depth;
}

void tcp_callback_leave() {
    QM_TRACE();
    if (callback_depth > 0) --callback_depth;
}
