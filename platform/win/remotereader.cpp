// The reader thread of cross-process records (see remotereader_private.h).
#include "platform/win/remotereader_private.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qm::remote {

namespace {

using Clock = std::chrono::steady_clock;

struct Listener {
    std::uint64_t id;
    int fd;
};

// A connection whose record is still arriving.
struct Pending {
    std::uint64_t listener;
    int fd;
    Clock::time_point deadline;
    std::vector<unsigned char> bytes;
};

struct Reader {
    std::mutex lock;
    std::vector<Listener> listeners;
    std::vector<int> to_close; // listeners removed, closed by the reader thread
    std::deque<ReceivedRecord> ready;
    std::uint64_t next_id = 1;
    int control = -1; // wakes the reader thread when the listeners change
    int notice = -1;  // readable while records wait for the user-interface thread
    pid_t started_in = 0;
};

Reader& State() {
    // Never destroyed: the reader thread may still run while the process ends.
    static Reader* reader = new Reader;
    return *reader;
}

void Signal(int fd) {
    std::uint64_t one = 1;
    (void)!write(fd, &one, sizeof one);
}

void Drain(int fd) {
    std::uint64_t count;
    (void)!read(fd, &count, sizeof count);
}

// Whether the bytes so far can still become a valid record; sets complete once the sender
// has shut its side down after exactly the announced length.
bool Check(const Pending& p, bool eof, bool& complete) {
    complete = false;
    if (p.bytes.size() < sizeof(RemoteHeader)) return !eof;
    RemoteHeader header;
    std::memcpy(&header, p.bytes.data(), sizeof header);
    if (header.magic != RemoteMagic || header.header_size != sizeof(RemoteHeader) ||
        header.cb_data > RemoteMaxData)
        return false;
    const std::size_t data = p.bytes.size() - sizeof header;
    if (data > header.cb_data) return false;
    if (!eof) return true;
    complete = RemoteRecordValid(header, sizeof header, data);
    return complete;
}

void Hand(Reader& r, Pending& p) {
    ReceivedRecord record;
    record.listener = p.listener;
    std::memcpy(&record.request.header, p.bytes.data(), sizeof(RemoteHeader));
    record.request.data.assign(p.bytes.begin() + sizeof(RemoteHeader), p.bytes.end());
    record.request.connection = p.fd;
    {
        std::lock_guard<std::mutex> hold(r.lock);
        bool live = false;
        for (const Listener& l : r.listeners)
            live = live || l.id == p.listener;
        if (!live) {
            close(p.fd);
            return;
        }
        r.ready.push_back(std::move(record));
    }
    Signal(r.notice);
}

void Run(Reader& r) {
    std::vector<Pending> pending;
    std::vector<pollfd> polls;
    std::vector<Listener> listeners;
    for (;;) {
        {
            std::lock_guard<std::mutex> hold(r.lock);
            listeners = r.listeners;
            for (int fd : r.to_close)
                close(fd);
            r.to_close.clear();
        }
        polls.clear();
        polls.push_back({r.control, POLLIN, 0});
        const bool room = pending.size() < static_cast<std::size_t>(RemoteMaxPending);
        for (const Listener& l : listeners)
            polls.push_back({l.fd, static_cast<short>(room ? POLLIN : 0), 0});
        for (const Pending& p : pending)
            polls.push_back({p.fd, POLLIN, 0});
        int wait_ms = -1;
        const Clock::time_point now = Clock::now();
        for (const Pending& p : pending) {
            long left =
                std::chrono::duration_cast<std::chrono::milliseconds>(p.deadline - now).count() + 1;
            if (left < 0) left = 0;
            if (wait_ms < 0 || left < wait_ms) wait_ms = static_cast<int>(left);
        }
        if (poll(polls.data(), polls.size(), wait_ms) < 0 && errno != EINTR) continue;
        if (polls[0].revents) Drain(r.control);

        // New connections: only this user's, and only while there is room.
        for (std::size_t i = 0; i < listeners.size(); ++i) {
            if (!(polls[1 + i].revents & POLLIN)) continue;
            for (;;) {
                int fd = accept4(listeners[i].fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (fd < 0) break;
                ucred cred{};
                socklen_t len = sizeof cred;
                if (pending.size() >= static_cast<std::size_t>(RemoteMaxPending) ||
                    getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 ||
                    !RemotePeerAllowed(static_cast<std::uint32_t>(cred.uid))) {
                    close(fd);
                    continue;
                }
                pending.push_back({listeners[i].id,
                                   fd,
                                   Clock::now() + std::chrono::milliseconds(RemoteReadTimeoutMs),
                                   {}});
            }
        }

        // Bytes of the connections polled above (new ones are read on the next round).
        const std::size_t polled = polls.size() - 1 - listeners.size();
        std::vector<Pending> kept;
        for (std::size_t i = 0; i < pending.size(); ++i) {
            Pending& p = pending[i];
            bool eof = false, broken = false;
            if (i < polled && polls[1 + listeners.size() + i].revents) {
                unsigned char buffer[65536];
                for (;;) {
                    ssize_t n = recv(p.fd, buffer, sizeof buffer, 0);
                    if (n > 0) {
                        p.bytes.insert(p.bytes.end(), buffer, buffer + n);
                        if (p.bytes.size() > sizeof(RemoteHeader) + RemoteMaxData + 1) break;
                        continue;
                    }
                    if (n == 0)
                        eof = true;
                    else if (errno == EINTR)
                        continue;
                    else if (errno != EAGAIN && errno != EWOULDBLOCK)
                        broken = true;
                    break;
                }
            }
            bool complete = false;
            if (broken || !Check(p, eof, complete) || (!complete && Clock::now() >= p.deadline)) {
                close(p.fd);
                continue;
            }
            if (complete) {
                Hand(r, p);
                continue;
            }
            kept.push_back(std::move(p));
        }
        pending.swap(kept);
    }
}

void EnsureStarted(Reader& r) {
    // Called with r.lock held. A child made by fork has no reader thread: it starts its own.
    if (r.started_in == getpid()) return;
    if (r.control < 0) r.control = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (r.notice < 0) r.notice = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    r.started_in = getpid();
    std::thread([&r] { Run(r); }).detach();
}

} // namespace

std::uint64_t ReaderAdd(int listen_fd) {
    Reader& r = State();
    std::uint64_t id;
    {
        std::lock_guard<std::mutex> hold(r.lock);
        EnsureStarted(r);
        id = r.next_id++;
        r.listeners.push_back({id, listen_fd});
    }
    Signal(r.control);
    return id;
}

void ReaderRemove(std::uint64_t listener) {
    Reader& r = State();
    {
        std::lock_guard<std::mutex> hold(r.lock);
        for (auto it = r.listeners.begin(); it != r.listeners.end();) {
            if (it->id == listener) {
                r.to_close.push_back(it->fd);
                it = r.listeners.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = r.ready.begin(); it != r.ready.end();) {
            if (it->listener == listener) {
                close(it->request.connection);
                it = r.ready.erase(it);
            } else {
                ++it;
            }
        }
    }
    if (r.control >= 0) Signal(r.control);
}

// Whether the sender of a record that waits for its answer has closed its connection: it has
// given up waiting (its time ran out, or it ended) and has told its user that nothing was done,
// so the record must not be acted on now. A sender that waits only shuts down its writing
// side, which shows as a read hang-up; a closed connection shows as a hang-up.
static bool SenderGaveUp(const RemoteRequest& request) {
    if (!(request.header.flags & RemoteFlagWaits)) return false;
    pollfd p{request.connection, 0, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
}

bool ReaderTake(ReceivedRecord& record, bool waiting_senders_only) {
    Reader& r = State();
    std::lock_guard<std::mutex> hold(r.lock);
    if (r.notice < 0) return false;
    for (auto it = r.ready.begin(); it != r.ready.end();) {
        if (SenderGaveUp(it->request)) {
            close(it->request.connection);
            it = r.ready.erase(it);
            continue;
        }
        if (waiting_senders_only && !(it->request.header.flags & RemoteFlagWaits)) {
            ++it;
            continue;
        }
        record = std::move(*it);
        r.ready.erase(it);
        return true;
    }
    Drain(r.notice);
    return false;
}

int ReaderReadyFd() {
    Reader& r = State();
    std::lock_guard<std::mutex> hold(r.lock);
    EnsureStarted(r);
    return r.notice;
}

void ReaderNotice() {
    Reader& r = State();
    std::lock_guard<std::mutex> hold(r.lock);
    if (r.notice >= 0 && !r.ready.empty()) Signal(r.notice);
}

} // namespace qm::remote
