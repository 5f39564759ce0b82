// A blocking line client over a plain POSIX socket, optionally under TLS, with which the
// test server's own tests speak the protocol byte for byte. Every read waits at most
// `timeout` and then fails, so a server that does not answer fails the test instead of
// hanging it.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace quillpost {

class RawClient {
  public:
    explicit RawClient(std::chrono::milliseconds timeout = std::chrono::seconds(10))
        : timeout_(timeout) {}
    ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    // Connects to 127.0.0.1:port.
    bool Connect(int port);
    // Runs the TLS handshake, trusting only the certificates in `trusted_file`; false when
    // the handshake fails or the server's certificate does not verify.
    bool StartTls(const std::string& trusted_file);

    void Send(const std::string& bytes);
    void SendLine(const std::string& line) { Send(line + "\r\n"); }
    // One line without its CR LF; nothing on time-out or close.
    std::optional<std::string> ReadLine();
    // SendLine, then ReadLine ("" when nothing came).
    std::string Command(const std::string& line);
    // The lines of a multi-line reply, from its first line to the "." line included; only
    // the first line when it does not begin with '+'; empty when nothing came.
    std::vector<std::string> ReadMulti();
    // Exactly `count` raw bytes; nothing on time-out or close.
    std::optional<std::string> ReadBytes(size_t count);
    // The pieces in which the next `count` bytes arrive, one per receive call.
    std::vector<std::string> ReadDeliveries(size_t count);
    // Receives the next `count` bytes into one reused buffer and drops them, so that a
    // client measuring a download costs little beside the peer; the number received before a
    // time-out or close.
    long long Drain(long long count);
    // Whether the next receive within `wait` finds data (buffered data counts).
    bool DataWithin(std::chrono::milliseconds wait);
    // Whether the server closes the connection within the time-out (after any data left).
    bool ClosedByServer();
    void Close();

  private:
    bool Fill(std::chrono::milliseconds wait);

    std::chrono::milliseconds timeout_;
    int fd_ = -1;
    SSL_CTX* context_ = nullptr;
    SSL* ssl_ = nullptr;
    std::string input_;
};

} // namespace quillpost
