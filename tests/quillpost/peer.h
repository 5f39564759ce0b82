// Loopback peers for the network layer's tests: a listener on 127.0.0.1 that runs a script
// on each connection it accepts (on a thread of its own), and a port where nothing listens.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace quillpost {

// One accepted connection, as the script sees it. Reads wait at most the time-out.
class PeerConnection {
  public:
    explicit PeerConnection(int fd) : fd_(fd) {}
    bool Send(const std::string& bytes);
    // Exactly count bytes, or fewer when the connection ends or the time-out passes.
    std::string Read(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Everything until the client closes (or the time-out passes).
    std::string ReadUntilClosed(std::chrono::milliseconds timeout = std::chrono::seconds(10));

  private:
    int fd_;
};

class LoopbackPeer {
  public:
    using Script = std::function<void(PeerConnection&)>;
    // Listens at once; accepts up to `connections` connections, one after another; each is
    // closed when its script returns.
    explicit LoopbackPeer(Script script, int connections = 1);
    ~LoopbackPeer(); // waits for the scripts
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;
    int port() const { return port_; }

  private:
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

// A loopback port where nothing listens (connections to it are refused) for as long as this
// process runs: a socket stays bound to it without listening, so no other test program
// running beside this one can start a server there meanwhile.
int RefusedPort();

// A loopback port that was free a moment ago, for a server of another program to listen on
// (it may have been taken since: the caller retries on another).
int FreePort();

} // namespace quillpost
