// Loopback peers for the network layer's tests (see peer.h).
#include "tests/quillpost/peer.h"

#include <algorithm>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quillpost {

namespace {

// A socket bound to a free loopback port (listening when asked), or -1; the port in *port.
int Bound(int* port, bool listening) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // The port field stays 0, which lets the kernel pick a free port; getsockname then reads back
    // the one it chose.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        (listening && listen(fd, 8) != 0) ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // On failure *port is left untouched, so a caller that started it at 0 still sees 0.
        close(fd);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
}

int Listen(int* port) {
    return Bound(port, true);
}

// Also true when the other side has closed or the socket has failed; the recv that follows then
// returns at once instead of blocking.
bool WaitReadable(int fd, std::chrono::milliseconds timeout) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, static_cast<int>(timeout.count())) > 0;
}

} // namespace

bool PeerConnection::Send(const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed
        // connection into an error return, where SIGPIPE would end the whole test program.
        const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// The time-out starts again for each wait, so data that trickles in can take longer than the
// time-out in total.
std::string PeerConnection::Read(std::size_t count, std::chrono::milliseconds timeout) {
    std::string data;
    char buffer[65536];
    while (data.size() < count && WaitReadable(fd_, timeout)) {
        // Asking for no more than is still missing leaves later bytes in the socket for the next
        // Read.
        const std::size_t want = std::min(sizeof buffer, count - data.size());
        const ssize_t n = ::recv(fd_, buffer, want, 0);
        if (n <= 0) break;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    return data;
}

std::string PeerConnection::ReadUntilClosed(std::chrono::milliseconds timeout) {
    std::string data;
    char buffer[65536];
    while (WaitReadable(fd_, timeout)) {
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    return data;
}

LoopbackPeer::LoopbackPeer(Script script, int connections) {
    // Listening before the thread starts makes port() valid, and connections possible, as soon as
    // the constructor returns.
    listener_ = Listen(&port_);
    thread_ = std::thread([this, script, connections] {
        for (int i = 0; i < connections && listener_ >= 0; ++i) {
            // This limit keeps the destructor's join from waiting forever for a client that does
            // not come.
            if (!WaitReadable(listener_, std::chrono::seconds(20))) return;
            const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) return;
            PeerConnection connection(fd);
            script(connection);
            close(fd);
        }
    });
}

LoopbackPeer::~LoopbackPeer() {
    if (thread_.joinable()) thread_.join();
    // Closed only after the join, because the thread still polls and accepts on this descriptor.
    if (listener_ >= 0) close(listener_);
}

int RefusedPort() {
    // Bound without SO_REUSEADDR, so that no other socket can be bound to the port, and
    // never closed.
    int port = 0;
    return Bound(&port, false) >= 0 ? port : 0;
}

int FreePort() {
    int port = 0;
    const int fd = Listen(&port);
    if (fd >= 0) close(fd);
    return port;
}

} // namespace quillpost
