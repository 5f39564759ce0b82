// For tests of what happens when a right is missing. The tests may run as the superuser, who
// may read any folder whatever its mode: such a test first gives up those rights for good,
// in a process of its own (a death test's child), by becoming the unprivileged user "nobody".
// Where that cannot be done (no such user, or a container that maps no other user), the test
// asks CanGiveUpSuperuserRights first and skips.
#pragma once

#include <cerrno>

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace rights_testing {

namespace detail {

inline bool NobodyIds(uid_t* uid, gid_t* gid) {
    const passwd* nobody = getpwnam("nobody");
    if (!nobody) return false;
    *uid = nobody->pw_uid;
    *gid = nobody->pw_gid;
    return true;
}

inline bool BecomeUser(uid_t uid, gid_t gid) {
    return setgroups(0, nullptr) == 0 && setgid(gid) == 0 && setuid(uid) == 0 && geteuid() != 0;
}

} // namespace detail

// True when the process now runs without the superuser's rights (or never had them).
inline bool GiveUpSuperuserRights() {
    if (geteuid() != 0) return true;
    uid_t uid;
    gid_t gid;
    return detail::NobodyIds(&uid, &gid) && detail::BecomeUser(uid, gid);
}

// Whether GiveUpSuperuserRights would succeed, tried in a short-lived child so that this
// process keeps its rights.
inline bool CanGiveUpSuperuserRights() {
    if (geteuid() != 0) return true;
    uid_t uid;
    gid_t gid;
    if (!detail::NobodyIds(&uid, &gid)) return false;
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) _exit(detail::BecomeUser(uid, gid) ? 0 : 1);
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace rights_testing
