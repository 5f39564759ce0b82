// The instance lock's file (see instancelock.h).
#include "shell/instancelock.h"

#include "foundation/shellfolders.h"
#include "runtime/version.h"

#include <string>

namespace {
std::string lock_path;
} // namespace

const char* InstanceLockPath() {
    if (lock_path.empty()) {
        std::string folder = AppDataFolder().c_str();
        if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
        lock_path = folder + DefaultProgramName() + "/instance.lock";
    }
    return lock_path.c_str();
}
