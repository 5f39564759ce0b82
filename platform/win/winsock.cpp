// The Windows Sockets subset over non-blocking POSIX sockets (see winsock.h).
#include "platform/win/winsock.h"

// The layer's own constants, taken before the system's headers define macros of the same
// names.
namespace {
constexpr int kWsAfInet = qm::winsock::AF_INET;
constexpr int kWsSockStream = qm::winsock::SOCK_STREAM;
constexpr int kWsIpprotoTcp = qm::winsock::IPPROTO_TCP;
constexpr int kWsSolSocket = qm::winsock::SOL_SOCKET;
constexpr int kWsSoSndbuf = qm::winsock::SO_SNDBUF;
constexpr int kWsSoRcvbuf = qm::winsock::SO_RCVBUF;
constexpr std::uint32_t kWsInaddrNone = qm::winsock::INADDR_NONE;
} // namespace

#include <QSocketNotifier>

#include <atomic>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/win/dispatch.h"
#include "platform/win/errors.h"
#include "platform/win/messages.h"
#include "platform/win/process.h"

namespace ws = qm::winsock;

namespace {

// Each thread has its own code. Calls that succeed leave it as it was, so it is meaningful only
// right after a failure.
thread_local int last_socket_error = 0;

int FailWith(int code) {
    last_socket_error = code;
    return SOCKET_ERROR;
}

int FailFromErrno(int err) {
    return FailWith(qm::win::WsaErrorFromErrno(err));
}

// One socket of the layer. Handles are never reused within a run (descriptors are), so a
// notice still queued for a closed socket can never be taken for a later one.
struct Entry {
    int fd = -1;
    // Null while no notices are asked for; Post and Rearm then do nothing for the socket but
    // switch its watches off.
    HWND window = nullptr;
    UINT msg = 0;
    long events = 0;
    // Set by connect and cleared by OnWritable, because a finished connect shows itself by the
    // socket becoming writable.
    bool connecting = false; // a non-blocking connect is under way
    bool connected = false;
    bool write_wanted = false; // one FD_WRITE is owed once the socket can take data
    bool read_posted = false;  // FD_READ was posted and recv has not been called since
    bool close_posted = false; // FD_CLOSE was posted: nothing more of this socket
    // Rearm makes each watch when it is first needed and afterwards only switches it on or off.
    // The entry owns both.
    std::unique_ptr<QSocketNotifier> reader;
    std::unique_ptr<QSocketNotifier> writer;
};

// The map is allocated once and never destroyed, so it stays usable while other statics are torn
// down at exit. It has no lock, unlike the look-ups, so socket calls have to come from one thread.
std::map<SOCKET, std::unique_ptr<Entry>>& Sockets() {
    static auto* sockets = new std::map<SOCKET, std::unique_ptr<Entry>>;
    return *sockets;
}

SOCKET next_socket = 1000;

// Gives null for an unknown or closed handle. The pointer is good only until closesocket erases
// the entry.
Entry* Find(SOCKET sock) {
    auto it = Sockets().find(sock);
    return it == Sockets().end() ? nullptr : it->second.get();
}

// An event the window did not ask for is dropped here, so callers can update the entry's flags and
// post without checking the mask themselves.
void Post(SOCKET sock, Entry& entry, long event, int error) {
    if (entry.window && (entry.events & event))
        PostMessage(entry.window, entry.msg, static_cast<WPARAM>(sock),
                    WSAMAKESELECTREPLY(static_cast<int>(event), error));
}

void Rearm(SOCKET sock, Entry& entry);

// Writable means one of two things: a pending connect has ended, well or badly, or a socket that
// refused data has room again. The connecting flag tells them apart.
void OnWritable(SOCKET sock) {
    Entry* entry = Find(sock);
    if (!entry) return;
    if (entry->connecting) {
        entry->connecting = false;
        int err = 0;
        socklen_t len = sizeof err;
        // A failed connect makes the socket writable too, so the outcome has to be read from
        // SO_ERROR. When that query itself fails, its errno stands in for the outcome.
        if (getsockopt(entry->fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
        if (err != 0) {
            entry->close_posted = true; // a failed connect reports through FD_CONNECT only
            Post(sock, *entry, FD_CONNECT, qm::win::WsaErrorFromErrno(err));
        } else {
            entry->connected = true;
            Post(sock, *entry, FD_CONNECT, 0);
            // The new connection can take data at once, so FD_WRITE follows FD_CONNECT directly.
            // Clearing the flag first keeps Rearm from watching for a second, unneeded notice.
            entry->write_wanted = false;
            Post(sock, *entry, FD_WRITE, 0);
        }
    } else if (entry->write_wanted) {
        // One notice is given for each time it was owed. The next comes only after send is refused
        // again or WSAAsyncSelect newly asks for FD_WRITE.
        entry->write_wanted = false;
        Post(sock, *entry, FD_WRITE, 0);
    }
    Rearm(sock, *entry);
}

void OnReadable(SOCKET sock) {
    Entry* entry = Find(sock);
    if (!entry) return;
    char byte;
    // Peeking at one byte tells data, end of stream and error apart without consuming anything:
    // with 5 bytes waiting, the program's recv still gets all 5. The peek gives 0 only after the
    // waiting data has been read, so FD_CLOSE comes after the last FD_READ.
    const ssize_t n = ::recv(entry->fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n > 0) {
        entry->read_posted = true;
        Post(sock, *entry, FD_READ, 0);
    } else if (n == 0) {
        entry->close_posted = true;
        Post(sock, *entry, FD_CLOSE, 0);
    } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        entry->close_posted = true;
        Post(sock, *entry, FD_CLOSE, qm::win::WsaErrorFromErrno(errno));
    }
    Rearm(sock, *entry);
}

// Switches the two watches on exactly while a notice may be owed.
void Rearm(SOCKET sock, Entry& entry) {
    const bool asked = entry.window && entry.events != 0;
    // A pending connect is watched for FD_WRITE alone as well, since OnWritable posts that notice
    // when the connect succeeds.
    const bool want_write = asked && !entry.close_posted &&
                            ((entry.connecting && (entry.events & (FD_CONNECT | FD_WRITE))) ||
                             (entry.connected && entry.write_wanted && (entry.events & FD_WRITE)));
    // The notifier keeps firing while bytes wait, so the watch stays off from the FD_READ notice
    // until recv clears read_posted. FD_CLOSE alone also needs this watch, because the end of the
    // stream shows as readable.
    const bool want_read = asked && entry.connected && !entry.close_posted && !entry.read_posted &&
                           (entry.events & (FD_READ | FD_CLOSE));
    if (want_write && !entry.writer) {
        entry.writer = std::make_unique<QSocketNotifier>(entry.fd, QSocketNotifier::Write);
        // The handler captures the number and not the entry: if the socket has been closed by the
        // time it runs, Find gives null and nothing happens.
        QObject::connect(entry.writer.get(), &QSocketNotifier::activated,
                         [sock] { qm::QmDispatch([sock] { OnWritable(sock); }); });
    }
    if (entry.writer) entry.writer->setEnabled(want_write);
    if (want_read && !entry.reader) {
        entry.reader = std::make_unique<QSocketNotifier>(entry.fd, QSocketNotifier::Read);
        QObject::connect(entry.reader.get(), &QSocketNotifier::activated,
                         [sock] { qm::QmDispatch([sock] { OnReadable(sock); }); });
    }
    if (entry.reader) entry.reader->setEnabled(want_read);
}

// Reads the descriptor's flags first and changes only O_NONBLOCK, so the others are kept.
bool SetNonBlocking(int fd, bool on) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0) return false;
    return fcntl(fd, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) == 0;
}

// Host look-ups.
struct Lookup {
    HWND window;
    UINT msg;
    char* buffer;
    int length;
};

// Guards the map and also the writing into the callers' buffers, which RunLookup does while
// holding it.
std::mutex lookup_mutex;
std::map<HANDLE, Lookup>& Lookups() {
    static auto* lookups = new std::map<HANDLE, Lookup>;
    return *lookups;
}
// Starts at 1 because task 0 would be a null handle, which WSAAsyncGetHostByName gives for
// failure.
std::atomic<std::uintptr_t> next_task{1};

// The one place where the layer starts work off the user-interface thread for sockets: a
// detached thread of the layer's own thread start, which frees the work when it ends.
bool RunOffThread(std::function<void()> work) {
    // The work moves to the heap because this function returns before the thread is done. A
    // started thread owns it from its first statement; if the start fails, it is still owned here
    // and is deleted below.
    auto* held = new std::function<void()>(std::move(work));
    const std::uintptr_t started = _beginthread(
        [](void* argument) {
            std::unique_ptr<std::function<void()>> run(
                static_cast<std::function<void()>*>(argument));
            (*run)();
        },
        0, held);
    if (started == static_cast<std::uintptr_t>(-1)) {
        delete held;
        return false;
    }
    return true;
}

// Posts from the look-up thread: PostMessage is safe from any thread and delivers on the
// user-interface thread's loop.
void PostFromWorker(HWND window, UINT msg, WPARAM wparam, LPARAM lparam) {
    PostMessage(window, msg, wparam, lparam);
}

// Writes a hostent with the name and the addresses into buffer; the length used, or -1 when
// it does not fit.
int FillHostEntry(char* buffer, int length, const std::string& name, const addrinfo* answers) {
    // The addresses are counted first because the pointer list, with one more place for its
    // closing null, is laid out before them. At most 16 are kept: 3 answers take 4 pointers, 20
    // answers take 17.
    int count = 0;
    for (const addrinfo* a = answers; a; a = a->ai_next)
        if (a->ai_family == AF_INET) ++count;
    if (count > 16) count = 16;
    std::size_t used = sizeof(ws::hostent);
    // Hands out the next piece of the buffer, or null when it does not fit. The offset is first
    // rounded up to the alignment: at 50 with alignment 8 it becomes (50 + 7) / 8 * 8 = 56.
    auto take = [&](std::size_t bytes, std::size_t align) -> char* {
        used = (used + align - 1) / align * align;
        if (used + bytes > static_cast<std::size_t>(length)) return nullptr;
        char* at = buffer + used;
        used += bytes;
        return at;
    };
    // The record sits at the start of the buffer and its pointers lead to later parts of the same
    // buffer, so the result cannot be moved or copied elsewhere as plain bytes.
    auto* entry = reinterpret_cast<ws::hostent*>(buffer);
    char** aliases = reinterpret_cast<char**>(take(sizeof(char*), alignof(char*)));
    char** list = reinterpret_cast<char**>(take((count + 1) * sizeof(char*), alignof(char*)));
    if (!aliases || !list) return -1;
    aliases[0] = nullptr;
    int i = 0;
    for (const addrinfo* a = answers; a && i < count; a = a->ai_next) {
        if (a->ai_family != AF_INET) continue;
        char* slot = take(4, 4);
        if (!slot) return -1;
        std::memcpy(slot, &reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr, 4);
        list[i++] = slot;
    }
    list[i] = nullptr;
    char* text = take(name.size() + 1, 1);
    if (!text) return -1;
    std::memcpy(text, name.c_str(), name.size() + 1);
    entry->h_name = text;
    entry->h_aliases = aliases;
    entry->h_addrtype = static_cast<std::int16_t>(kWsAfInet);
    entry->h_length = 4;
    entry->h_addr_list = list;
    return static_cast<int>(used);
}

int LookupError(int gai_error) {
    switch (gai_error) {
    // Names without an answer and an unsupported family are both reported as host not found.
    // EAI_NODATA is guarded because not every system defines it.
    case EAI_NONAME:
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
    case EAI_FAMILY:
        return WSAHOST_NOT_FOUND;
    case EAI_AGAIN:
        return WSATRY_AGAIN;
    default:
        return WSANO_RECOVERY;
    }
}

void RunLookup(HANDLE task, std::string name) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Without a socket type, getaddrinfo would list the same address once for each type, filling
    // the list with duplicates.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* answers = nullptr;
    // This call may block for a long time, so it runs before the lock is taken; otherwise a cancel
    // or a new look-up would wait for it on the calling thread.
    const int rc = getaddrinfo(name.c_str(), nullptr, &hints, &answers);
    int error = rc == 0 ? 0 : LookupError(rc);
    {
        // The lock is held across the search, the filling and the post. So once
        // WSACancelAsyncRequest has given 0, the buffer is no longer written and no message is
        // posted. A missing entry means the look-up was cancelled, and the answer is dropped.
        std::lock_guard<std::mutex> lock(lookup_mutex);
        auto it = Lookups().find(task);
        if (it != Lookups().end()) {
            // A copy, because the entry is erased before the message is posted.
            Lookup lookup = it->second;
            int used = 0;
            if (error == 0) {
                used = FillHostEntry(lookup.buffer, lookup.length, name, answers);
                // A buffer that is too small turns a good answer into WSAENOBUFS with length 0.
                if (used < 0) {
                    used = 0;
                    error = WSAENOBUFS;
                }
            }
            Lookups().erase(it);
            PostFromWorker(lookup.window, lookup.msg, reinterpret_cast<WPARAM>(task),
                           WSAMAKEASYNCREPLY(used, error));
        }
    }
    if (answers) freeaddrinfo(answers);
}

} // namespace

int WSAStartup(WORD version, WSADATA* data) {
    // Writing to a connection the peer has closed raises SIGPIPE, which by default ends the
    // process. It is ignored only when still at its default, so a handler the program has set
    // stays in place.
    struct sigaction current {};
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
        signal(SIGPIPE, SIG_IGN);
    if (data) {
        std::memset(data, 0, sizeof *data);
        data->wVersion = version;
        data->wHighVersion = MAKEWORD(2, 2);
        std::snprintf(data->szDescription, sizeof data->szDescription, "POSIX sockets");
        std::snprintf(data->szSystemStatus, sizeof data->szSystemStatus, "Running");
    }
    return 0;
}

// Nothing is counted or released here: open sockets stay open until closesocket.
int WSACleanup() {
    return 0;
}

int WSAGetLastError() {
    return last_socket_error;
}

void WSASetLastError(int code) {
    last_socket_error = code;
}

int closesocket(SOCKET sock) {
    auto it = Sockets().find(sock);
    if (it == Sockets().end()) return FailWith(WSAENOTSOCK);
    // Taken out first, because erasing the entry destroys it.
    const int fd = it->second->fd;
    Sockets().erase(it); // the watches go before the descriptor does
    ::close(fd);
    return 0;
}

int ioctlsocket(SOCKET sock, long request, unsigned long* argument) {
    Entry* entry = Find(sock);
    if (!entry) return FailWith(WSAENOTSOCK);
    // Switching between blocking and non-blocking is the only request supported.
    if (request != FIONBIO || !argument) return FailWith(WSAEINVAL);
    if (!SetNonBlocking(entry->fd, *argument != 0)) return FailFromErrno(errno);
    return 0;
}

int WSAAsyncSelect(SOCKET sock, HWND window, UINT msg, long events) {
    Entry* entry = Find(sock);
    if (!entry) return FailWith(WSAENOTSOCK);
    if (events != 0 && !IsWindow(window)) return FailWith(WSAEINVAL);
    if (events != 0 && !SetNonBlocking(entry->fd, true)) return FailFromErrno(errno);
    // Only a newly added FD_WRITE owes a notice; repeating the call with FD_WRITE already in the
    // mask does not produce another.
    const bool write_added = (events & FD_WRITE) && !(entry->events & FD_WRITE);
    // The new mask replaces the old one. With events 0 the notices stop, but the socket stays
    // non-blocking until ioctlsocket changes it.
    entry->window = events ? window : nullptr;
    entry->msg = msg;
    entry->events = events;
    // As in the API, asking for FD_WRITE on a connected socket owes one notice.
    if (write_added && entry->connected) entry->write_wanted = true;
    Rearm(sock, *entry);
    return 0;
}

HANDLE WSAAsyncGetHostByName(HWND window, UINT msg, const char* name, char* buffer,
                             int buffer_length) {
    if (!name || !buffer || !IsWindow(window)) {
        last_socket_error = WSAEINVAL;
        return nullptr;
    }
    // The size is checked before any work starts, so the caller learns of it at once and not by
    // message.
    if (buffer_length < MAXGETHOSTSTRUCT) {
        last_socket_error = WSAENOBUFS;
        return nullptr;
    }
    HANDLE task = reinterpret_cast<HANDLE>(next_task.fetch_add(1));
    {
        std::lock_guard<std::mutex> lock(lookup_mutex);
        // Registered before the thread starts: a quick look-up would otherwise find no entry and
        // drop its answer as cancelled.
        Lookups()[task] = Lookup{window, msg, buffer, buffer_length};
    }
    // The name is copied into the work, since the caller's text may be gone when the thread reads
    // it.
    if (!RunOffThread([task, text = std::string(name)] { RunLookup(task, text); })) {
        std::lock_guard<std::mutex> lock(lookup_mutex);
        Lookups().erase(task);
        last_socket_error = WSAENOBUFS;
        return nullptr;
    }
    return task;
}

int WSACancelAsyncRequest(HANDLE task) {
    std::lock_guard<std::mutex> lock(lookup_mutex);
    // A look-up that has already posted its message is no longer in the map, so cancelling it
    // fails with WSAEINVAL.
    if (Lookups().erase(task) == 0) return FailWith(WSAEINVAL);
    return 0;
}

namespace qm::winsock {

SOCKET socket(int family, int type, int protocol) {
    if (family != kWsAfInet) {
        last_socket_error = 10047; // WSAEAFNOSUPPORT
        return INVALID_SOCKET;
    }
    if (type != kWsSockStream || (protocol != 0 && protocol != kWsIpprotoTcp)) {
        last_socket_error = 10043; // WSAEPROTONOSUPPORT
        return INVALID_SOCKET;
    }
    // Close-on-exec keeps programs started by this process from inheriting the connection.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        // Called only to record the error; this function reports failure as INVALID_SOCKET, not
        // SOCKET_ERROR.
        FailFromErrno(errno);
        return INVALID_SOCKET;
    }
    if (next_socket == INT_MAX) next_socket = 1000;
    const SOCKET sock = next_socket++;
    auto entry = std::make_unique<Entry>();
    entry->fd = fd;
    Sockets()[sock] = std::move(entry);
    return sock;
}

int connect(SOCKET sock, const sockaddr* address, int length) {
    Entry* entry = Find(sock);
    if (!entry) return FailWith(WSAENOTSOCK);
    if (!address || length < static_cast<int>(sizeof(ws::sockaddr_in))) return FailWith(WSAEFAULT);
    const auto* in = reinterpret_cast<const ws::sockaddr_in*>(address);
    if (in->sin_family != kWsAfInet) return FailWith(10047);
    ::sockaddr_in target{};
    target.sin_family = AF_INET;
    // Port and address are already in network byte order and are copied unchanged.
    target.sin_port = in->sin_port;
    target.sin_addr.s_addr = in->sin_addr.s_addr;
    if (::connect(entry->fd, reinterpret_cast<const ::sockaddr*>(&target), sizeof target) == 0) {
        entry->connected = true;
        return 0;
    }
    const int err = errno;
    // The usual course for a non-blocking socket: the caller gets WSAEWOULDBLOCK now, and the
    // outcome comes later through OnWritable as FD_CONNECT.
    if (err == EINPROGRESS) {
        entry->connecting = true;
        Rearm(sock, *entry);
        return FailWith(WSAEWOULDBLOCK);
    }
    return FailFromErrno(err);
}

int send(SOCKET sock, const char* data, int length, int flags) {
    Entry* entry = Find(sock);
    if (!entry) return FailWith(WSAENOTSOCK);
    if (length < 0 || (!data && length > 0)) return FailWith(WSAEFAULT);
    // May take fewer bytes than given. Such a partial send owes no FD_WRITE; only a refused one
    // does, so the caller has to go on sending the rest until everything is taken or
    // WSAEWOULDBLOCK comes.
    const ssize_t n = ::send(entry->fd, data, static_cast<std::size_t>(length),
                             (flags & 1 ? MSG_OOB : 0) | MSG_NOSIGNAL);
    if (n >= 0) return static_cast<int>(n);
    const int err = errno;
    if (err == EAGAIN || err == EWOULDBLOCK) {
        entry->write_wanted = true;
        Rearm(sock, *entry);
    }
    return FailFromErrno(err);
}

int recv(SOCKET sock, char* buffer, int length, int flags) {
    Entry* entry = Find(sock);
    if (!entry) return FailWith(WSAENOTSOCK);
    if (length < 0 || (!buffer && length > 0)) return FailWith(WSAEFAULT);
    const ssize_t n =
        ::recv(entry->fd, buffer, static_cast<std::size_t>(length), flags & 2 ? MSG_PEEK : 0);
    // Kept now because the calls Rearm makes may change errno.
    const int err = errno;
    // Each recv lets the next FD_READ (or FD_CLOSE) be posted when more is waiting.
    entry->read_posted = false;
    Rearm(sock, *entry);
    if (n >= 0) return static_cast<int>(n);
    return FailFromErrno(err);
}

int setsockopt(SOCKET sock, int level, int name, const char* value, int length) {
    Entry* entry = Find(sock);
    if (!entry) return FailWith(WSAENOTSOCK);
    if (level != kWsSolSocket || (name != kWsSoSndbuf && name != kWsSoRcvbuf))
        return FailWith(10042); // WSAENOPROTOOPT
    if (!value || length < static_cast<int>(sizeof(int))) return FailWith(WSAEFAULT);
    int size;
    // Copied bytewise because value is a char pointer and need not be aligned for an int.
    std::memcpy(&size, value, sizeof size);
    if (::setsockopt(entry->fd, SOL_SOCKET, name == kWsSoSndbuf ? SO_SNDBUF : SO_RCVBUF, &size,
                     sizeof size) != 0)
        return FailFromErrno(errno);
    return 0;
}

std::uint32_t inet_addr(const char* text) {
    if (!text) return kWsInaddrNone;
    ::in_addr address{};
    if (inet_pton(AF_INET, text, &address) != 1) return kWsInaddrNone;
    return address.s_addr;
}

char* inet_ntoa(ws::in_addr address) {
    thread_local char text[16];
    ::in_addr in{};
    in.s_addr = address.s_addr;
    if (!inet_ntop(AF_INET, &in, text, sizeof text)) text[0] = 0;
    return text;
}

} // namespace qm::winsock
