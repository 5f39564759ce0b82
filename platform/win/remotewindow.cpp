// Published windows and cross-process WM_COPYDATA over Unix sockets (see remotewindow_private.h).
#include "platform/win/remotewindow_private.h"

#include "platform/win/runtimefolder_private.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace qm::remote {

namespace {

// A socket's address. The system's address holds a path of at most 107 bytes, which a deep
// run-time folder (a long home or XDG_RUNTIME_DIR) exceeds: such a path is reached through
// this process's handle of its folder ("/proc/self/fd/N/" and the socket's name), which the
// address keeps open for as long as it lives. Never a cut path, which would be another socket.
class SocketAddress {
  public:
    explicit SocketAddress(const std::string& path) {
        addr_.sun_family = AF_UNIX;
        if (path.empty()) return;
        if (path.size() < sizeof addr_.sun_path) {
            std::memcpy(addr_.sun_path, path.c_str(), path.size() + 1);
            valid_ = true;
            return;
        }
        const std::size_t slash = path.rfind('/');
        if (slash == std::string::npos || slash == 0) return;
        folder_ = open(path.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (folder_ < 0) return;
        const int length = std::snprintf(addr_.sun_path, sizeof addr_.sun_path,
                                         "/proc/self/fd/%d/%s", folder_, path.c_str() + slash + 1);
        valid_ = length > 0 && static_cast<std::size_t>(length) < sizeof addr_.sun_path;
    }
    ~SocketAddress() {
        if (folder_ >= 0) close(folder_);
    }
    SocketAddress(const SocketAddress&) = delete;
    SocketAddress& operator=(const SocketAddress&) = delete;

    bool Valid() const { return valid_; }
    const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&addr_); }
    socklen_t Size() const { return sizeof addr_; }

  private:
    sockaddr_un addr_{};
    int folder_ = -1;
    bool valid_ = false;
};

using Clock = std::chrono::steady_clock;

// How long a post may take to hand its record over to a listener that does not take it.
constexpr int kPostHandOverMs = 5000;
// The pause between two tries at a listener whose queue of waiting connections is full.
constexpr int kFullQueuePauseMs = 10;

int MillisecondsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Whether the connection belongs to a listener of this user; closes it otherwise.
bool PeerIsOurs(int fd) {
    // A listener of another user (planted while the folder was open) gets nothing from us.
    ucred cred{};
    socklen_t len = sizeof cred;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 &&
           RemotePeerAllowed(static_cast<std::uint32_t>(cred.uid));
}

enum class Reached { connected, queue_full, none };

// One non-blocking connect. A listener that takes no connections (a stopped or hung process)
// fills its queue, and a blocking connect would then wait for as long as it stays so.
Reached TryConnect(const std::string& path, int& fd) {
    fd = -1;
    const SocketAddress addr(path);
    if (!addr.Valid()) return Reached::none;
    int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s < 0) return Reached::none;
    int r;
    do {
        r = connect(s, addr.Get(), addr.Size());
    } while (r != 0 && errno == EINTR);
    if (r != 0) {
        const int err = errno;
        close(s);
        return err == EAGAIN ? Reached::queue_full : Reached::none;
    }
    fd = s;
    return Reached::connected;
}

// Connects before the deadline, trying again while the listener's queue is full. Gives a
// non-blocking descriptor connected to a listener of this user, or -1.
int Connect(const std::string& path, Clock::time_point deadline) {
    for (;;) {
        int fd = -1;
        const Reached reached = TryConnect(path, fd);
        if (reached == Reached::connected) {
            if (PeerIsOurs(fd)) return fd;
            close(fd);
            return -1;
        }
        if (reached == Reached::none) return -1;
        const int left = MillisecondsLeft(deadline);
        if (left <= 0) return -1;
        usleep(static_cast<useconds_t>(std::min(left, kFullQueuePauseMs)) * 1000u);
    }
}

// Whether a listener is there: one that accepts, or one of this user whose queue is full (a
// process that does not take its connections is alive all the same; what it does not answer
// its senders find out within their time-out).
bool Alive(const std::string& path) {
    int fd = -1;
    const Reached reached = TryConnect(path, fd);
    if (reached == Reached::queue_full) {
        struct stat status;
        return lstat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode) &&
               status.st_uid == getuid();
    }
    if (reached != Reached::connected) return false;
    const bool ours = PeerIsOurs(fd);
    close(fd); // the listener sees an empty request and drops it
    return ours;
}

// Reads up to size bytes until the peer shuts down or the deadline passes. Gives the number of
// bytes read, or -1 on an error or time-out.
long ReadUntil(int fd, void* buffer, std::size_t size, Clock::time_point deadline, bool& eof) {
    std::size_t got = 0;
    eof = false;
    while (got < size) {
        int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
        if (left <= 0) return -1;
        pollfd p{fd, POLLIN, 0};
        int r = poll(&p, 1, left);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return -1;
        ssize_t n = recv(fd, static_cast<char*>(buffer) + got, size - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) {
            eof = true;
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    return static_cast<long>(got);
}

// Writes all bytes before the deadline (a receiver that stops reading cannot hold the sender
// for longer than that).
bool WriteAll(int fd, const void* data, std::size_t size, Clock::time_point deadline) {
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = send(fd, static_cast<const char*>(data) + done, size - done,
                         MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const int left = MillisecondsLeft(deadline);
            if (left <= 0) return false;
            pollfd p{fd, POLLOUT, 0};
            if (poll(&p, 1, left) < 0 && errno != EINTR) return false;
            continue;
        }
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

void RemoteUnpublish(const std::string& path) {
    unlink(path.c_str());
}

std::string RemoteSocketPath(const std::string& window_class, const std::string& title) {
    std::string folder = qm::win::PrivateRuntimeFolder();
    if (folder.empty()) return {};
    return folder + "/win-" + qm::win::NameHash(title) + "-" + qm::win::NameHash(window_class) +
           ".sock";
}

std::string RemoteFind(const std::string& window_class, const std::string& title) {
    if (!window_class.empty()) {
        std::string path = RemoteSocketPath(window_class, title);
        return Alive(path) ? path : std::string();
    }
    std::string folder = qm::win::PrivateRuntimeFolder();
    if (folder.empty()) return {};
    std::string prefix = "win-" + qm::win::NameHash(title) + "-";
    DIR* dir = opendir(folder.c_str());
    if (!dir) return {};
    std::string found;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        std::string path = folder + "/" + name;
        if (Alive(path)) {
            found = path;
            break;
        }
    }
    closedir(dir);
    return found;
}

std::uint32_t RemoteNumber(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::uint32_t number =
        static_cast<std::uint32_t>(std::strtoull(qm::win::NameHash(name).c_str(), nullptr, 16));
    return number ? number : 1;
}

std::string RemoteFindNumber(std::uint32_t number) {
    if (!number) return {};
    std::string folder = qm::win::PrivateRuntimeFolder();
    if (folder.empty()) return {};
    DIR* dir = opendir(folder.c_str());
    if (!dir) return {};
    std::string found;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name.compare(0, 4, "win-") != 0 || RemoteNumber(name) != number) continue;
        std::string path = folder + "/" + name;
        if (Alive(path)) {
            found = path;
            break;
        }
    }
    closedir(dir);
    return found;
}

int RemoteListen(const std::string& path) {
    const SocketAddress addr(path);
    if (!addr.Valid()) return -1;
    if (Alive(path)) return -1;
    unlink(path.c_str());
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    if (bind(fd, addr.Get(), addr.Size()) != 0 || listen(fd, 16) != 0) {
        close(fd);
        return -1;
    }
    chmod(path.c_str(), 0600);
    return fd;
}

void RemoteUnlisten(int fd, const std::string& path) {
    if (fd < 0) return;
    close(fd);
    unlink(path.c_str());
}

bool RemotePeerAllowed(std::uint32_t peer_uid) {
    return peer_uid == getuid();
}

bool RemoteRecordValid(const RemoteHeader& header, std::size_t header_bytes,
                       std::size_t received_data) {
    return header_bytes == sizeof(RemoteHeader) && header.magic == RemoteMagic &&
           header.header_size == sizeof(RemoteHeader) && header.cb_data <= RemoteMaxData &&
           received_data == header.cb_data;
}

bool RemoteAccept(int listen_fd, int timeout_ms, RemoteRequest& request) {
    int fd = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return false;
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 ||
        !RemotePeerAllowed(static_cast<std::uint32_t>(cred.uid))) {
        close(fd);
        return false;
    }
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    bool eof = false;
    long head = ReadUntil(fd, &request.header, sizeof request.header, deadline, eof);
    if (head != static_cast<long>(sizeof request.header) || request.header.magic != RemoteMagic ||
        request.header.cb_data > RemoteMaxData) {
        close(fd);
        return false;
    }
    // One byte more than announced, so that a longer record is seen as what it is.
    request.data.assign(request.header.cb_data + 1u, 0);
    long body = ReadUntil(fd, request.data.data(), request.data.size(), deadline, eof);
    if (body < 0 || !eof ||
        !RemoteRecordValid(request.header, static_cast<std::size_t>(head),
                           static_cast<std::size_t>(body))) {
        close(fd);
        return false;
    }
    request.data.resize(static_cast<std::size_t>(body));
    request.connection = fd;
    return true;
}

void RemoteAnswer(RemoteRequest& request, std::int64_t result) {
    if (request.connection < 0) return;
    RemoteReply reply{RemoteMagic, 0, result};
    WriteAll(request.connection, &reply, sizeof reply,
             Clock::now() + std::chrono::milliseconds(kPostHandOverMs));
    close(request.connection);
    request.connection = -1;
}

bool RemoteSend(const std::string& path, std::uint32_t msg, std::uint64_t wparam,
                std::uint64_t dw_data, const void* data, std::uint32_t cb_data, int timeout_ms,
                std::int64_t& result, int wake_fd, void (*on_wake)()) {
    result = 0;
    if (cb_data > RemoteMaxData) return false;
    // Connecting and handing the record over share the sender's time-out; a post has its own.
    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(timeout_ms >= 0 ? timeout_ms : kPostHandOverMs);
    int fd = Connect(path, deadline);
    if (fd < 0) return false;
    RemoteHeader header{RemoteMagic,
                        sizeof(RemoteHeader),
                        msg,
                        cb_data,
                        wparam,
                        dw_data,
                        timeout_ms >= 0 ? RemoteFlagWaits : 0u,
                        0};
    bool sent = WriteAll(fd, &header, sizeof header, deadline) &&
                (cb_data == 0 || WriteAll(fd, data, cb_data, deadline));
    shutdown(fd, SHUT_WR);
    if (timeout_ms < 0) {
        close(fd);
        return sent;
    }
    if (!sent) {
        close(fd);
        return false;
    }
    RemoteReply reply{};
    std::size_t got = 0;
    while (got < sizeof reply) {
        int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
        if (left <= 0) break;
        pollfd polls[2] = {{fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
        int r = poll(polls, wake_fd >= 0 && on_wake ? 2 : 1, left);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) break;
        if (wake_fd >= 0 && on_wake && (polls[1].revents & POLLIN)) on_wake();
        if (!(polls[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        ssize_t n = recv(fd, reinterpret_cast<char*>(&reply) + got, sizeof reply - got, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    close(fd);
    if (got != sizeof reply || reply.magic != RemoteMagic) return false;
    result = reply.result;
    return true;
}

} // namespace qm::remote
