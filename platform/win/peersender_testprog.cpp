// A sender of one raw cross-process record for the tests of the peer check: with a second
// argument (a user id) it first becomes that user, then connects to the socket path of its
// first argument and sends a complete, well-formed WM_COPYDATA record whose sender waits.
// Exit code: 0 when an answer with the result 42 came back, 1 when the connection was closed
// without an answer, 2 when it could not connect, 3 when it could not change its user.
#include <cstdlib>
#include <cstring>

#include <csignal>

#include <grp.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/win/remotewindow_private.h"
#include "platform/win/windowtypes.h"

int main(int argc, char** argv) {
    if (argc < 2) return 4;
    // A receiver that refuses us may close before our bytes are out: that is a refusal too.
    std::signal(SIGPIPE, SIG_IGN);
    if (argc > 2) {
        const auto id = static_cast<uid_t>(std::strtoul(argv[2], nullptr, 10));
        if (setgroups(0, nullptr) != 0 || setgid(id) != 0 || setuid(id) != 0) return 3;
    }
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, argv[1], sizeof addr.sun_path - 1);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return 2;
    qm::remote::RemoteHeader h{qm::remote::RemoteMagic,     sizeof h, WM_COPYDATA, 4, 0, 7,
                               qm::remote::RemoteFlagWaits, 0};
    if (write(fd, &h, sizeof h) != static_cast<ssize_t>(sizeof h) || write(fd, "data", 4) != 4)
        return 1;
    shutdown(fd, SHUT_WR);
    qm::remote::RemoteReply reply{};
    std::size_t got = 0;
    while (got < sizeof reply) {
        ssize_t n = read(fd, reinterpret_cast<char*>(&reply) + got, sizeof reply - got);
        if (n <= 0) return 1;
        got += static_cast<std::size_t>(n);
    }
    return reply.result == 42 ? 0 : 1;
}
