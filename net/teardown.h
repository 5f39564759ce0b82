// The network layer's final teardown.
#pragma once

// Frees what the network layer still holds (its TLS state and hidden socket window). The
// entry calls it after the shell's shutdown, which has called it already; every later call
// does nothing. The layer holds nothing yet, so there is nothing to free.
void tcp_free_all();
