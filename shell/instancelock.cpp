// The instance lock's file (see instancelock.h).
#include "shell/instancelock.h"

#include "shell/userdata.h"

#include <string>

namespace {
std::string lock_path;
} // namespace

const char* InstanceLockPath() {
    if (lock_path.empty()) lock_path = FileUser("instance.lock").c_str();
    return lock_path.c_str();
}
