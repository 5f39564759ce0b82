// For tests of what happens when a right is missing. The tests may run as the superuser, who
// may read any folder whatever its mode: such a test first gives up those rights for good,
// in a process of its own (a death test's child), by becoming the unprivileged user "nobody".
#pragma once

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace rights_testing {

// True when the process now runs without the superuser's rights (or never had them).
inline bool GiveUpSuperuserRights() {
    if (geteuid() != 0) return true;
    const passwd* nobody = getpwnam("nobody");
    if (!nobody) return false;
    return setgroups(0, nullptr) == 0 && setgid(nobody->pw_gid) == 0 &&
           setuid(nobody->pw_uid) == 0 && geteuid() != 0;
}

} // namespace rights_testing
