// Program start over posix_spawn (see spawn.h). The child gets default signal handling and
// an empty signal mask, whatever this process ignores or blocks, and none of our descriptors
// beyond the standard three.
#include "platform/rtl/spawn.h"

#include "platform/rtl/paths.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts child processes and collects their ends, with the process id as the only thing that links
// the calls. An id from rtl_spawn goes to rtl_spawn_wait until that reports the end, or to
// rtl_spawn_release; otherwise the ended child stays a zombie. rtl_open_document runs the whole
// path: it sorts the target with rtl_is_address, starts xdg-open, then waits for it or releases
// it.
extern char** environ;

namespace {

// Follows the shell's convention: a child ended by SIGTERM (15) gives 128 + 15 = 143.
int ExitCodeOf(int status) {
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

} // namespace

int rtl_spawn(const char* const* argv, const rtl_spawn_options& options, int* pid) {
    if (!argv || !argv[0] || !argv[0][0]) return EINVAL;
    std::string program = rtl_native_path(argv[0]);
    std::string folder = rtl_native_path(options.folder);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);

    if (options.quiet) {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    // The child carries out file actions in the order they were added: 0 to 2 are settled first,
    // then everything from 3 up is closed, then the folder changes. A relative program path with a
    // '/' is thus resolved from the new folder.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (options.folder) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());

    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // An ignored signal and a blocked mask both survive exec, so both are reset here; the two sets
    // count only with their flags below.
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (options.new_session) flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setflags(&attr, flags);

    char* const* env = options.environment ? options.environment : environ;
    // Only the path to run is converted; the child sees argv[0] as the caller wrote it.
    auto* args = const_cast<char* const*>(argv);
    pid_t child = 0;
    int rc = options.search_path ? posix_spawnp(&child, program.c_str(), &actions, &attr, args, env)
                                 : posix_spawn(&child, program.c_str(), &actions, &attr, args, env);

    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc == 0 && pid) *pid = child;
    return rc;
}

int rtl_spawn_wait(int pid, int timeout_ms, int* exit_code) {
    // waitpid takes 0 and negative ids as groups of children, so it could collect a child that
    // belongs to another caller.
    if (pid <= 0) return -1;
    int status = 0;
    if (timeout_ms < 0) {
        pid_t got;
        do {
            got = waitpid(pid, &status, 0);
        } while (got < 0 && errno == EINTR);
        if (got != pid) return -1;
    } else {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        auto pause = std::chrono::milliseconds(1);
        // Looks before it checks the time, so a timeout of 0 still looks once. The pauses double
        // from 1 to 64 ms: with a timeout of 20 they add up to 1 + 2 + 4 + 8 + 16 = 31 ms before 0
        // is returned.
        for (;;) {
            pid_t got = waitpid(pid, &status, WNOHANG);
            if (got == pid) break;
            if (got < 0 && errno != EINTR) return -1;
            if (std::chrono::steady_clock::now() >= until) return 0;
            std::this_thread::sleep_for(pause);
            if (pause < std::chrono::milliseconds(50)) pause *= 2;
        }
    }
    if (exit_code) *exit_code = ExitCodeOf(status);
    return 1;
}

void rtl_spawn_release(int pid) {
    if (pid <= 0) return;
    // The thread blocks until the child ends, so the id must not be waited for elsewhere after
    // this.
    std::thread([pid] {
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

int rtl_is_address(const char* target) {
    if (!target) return 0;
    if (strncasecmp(target, "www.", 4) == 0 || strncasecmp(target, "ftp.", 4) == 0) return 1;
    if (!std::isalpha(static_cast<unsigned char>(target[0]))) return 0;
    int n = 1;
    while (std::isalnum(static_cast<unsigned char>(target[n])) || target[n] == '+' ||
           target[n] == '-' || target[n] == '.')
        ++n;
    // "C:\notes" stops at n = 1 and is a path; "ftp:" stops at n = 3 and is an address.
    return n >= 2 && target[n] == ':' ? 1 : 0;
}

int rtl_open_document(const char* target, int timeout_ms) {
    if (!target || !target[0]) return 0;
    std::string argument = target;
    if (!rtl_is_address(target)) {
        argument = rtl_native_path(target);
        struct stat info;
        if (stat(argument.c_str(), &info) != 0) return 0;
        if (argument[0] == '-') argument = "./" + argument;
    }
    const char* argv[] = {"xdg-open", argument.c_str(), nullptr};
    rtl_spawn_options options;
    options.quiet = true;
    options.new_session = true;
    int pid = 0;
    if (rtl_spawn(argv, options, &pid) != 0) return 0;
    // A negative timeout does not wait here, unlike in rtl_spawn_wait, where it means no limit.
    if (timeout_ms <= 0) {
        rtl_spawn_release(pid);
        return 1;
    }
    int code = 0;
    int ended = rtl_spawn_wait(pid, timeout_ms, &code);
    if (ended == 0) {
        rtl_spawn_release(pid);
        return 1;
    }
    // A failed wait leaves code at 0, so ended has to be checked too.
    return ended == 1 && code == 0 ? 1 : 0;
}
