// Environment variables and the process id.
#include "platform/rtl/environ.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

const char* rtl_getenv(const char* name) {
    if (!name) return nullptr;
    const char* value = getenv(name);
    // Only an unset variable falls back: a USERPROFILE set to empty text is returned as it stands.
    if (!value && strcmp(name, "USERPROFILE") == 0) value = getenv("HOME");
    return value;
}

int rtl_getpid() {
    return static_cast<int>(getpid());
}
