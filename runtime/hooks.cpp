// The runtime's calls into the layers above it (see hooks.h).
#include "runtime/hooks.h"

RuntimeHooks& UpperLayerHooks() {
    static RuntimeHooks hooks;
    return hooks;
}
