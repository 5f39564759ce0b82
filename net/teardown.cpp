// The network layer's final teardown.
#include "net/teardown.h"

void tcp_free_all() {}
