// The network layer's "a socket callback is running" flag.
//
// The hidden socket window of the network layer hands socket events to the channel code on
// the user-interface thread; while it does, a modal loop must not start (it would let further
// socket events run inside the callback). The socket window raises the flag around each
// hand-over with tcp_callback_enter and tcp_callback_leave; the modal-window code asks
// tcp_doing_callback before it opens a loop.
#pragma once

// Non-zero while a network callback is running on the user-interface thread, 0 otherwise.
int tcp_doing_callback();

// Marks the start and the end of one network callback. The calls nest: the flag stays raised
// until every enter has been matched by a leave. A leave without an enter does nothing.
void tcp_callback_enter();
void tcp_callback_leave();
