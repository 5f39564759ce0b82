// The raw test client of the test server's tests (see rawclient.h).
#include "tests/quillpost/rawclient.h"

#include <algorithm>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quillpost {

// Speaks a line protocol over one blocking socket, in plain text or through OpenSSL once StartTls
// has run. Received bytes collect in input_: Fill waits for data and appends one receive to it,
// and the line and byte readers take what they need from the front and leave the rest for the next
// call. Connect has to come before StartTls, which wraps the same descriptor. Close frees the TLS
// objects, the socket and the buffer, and runs before a new connection and at destruction.
RawClient::~RawClient() {
    Close();
}

bool RawClient::Connect(int port) {
    Close();
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

bool RawClient::StartTls(const std::string& trusted_file) {
    context_ = SSL_CTX_new(TLS_client_method());
    if (!context_ || SSL_CTX_load_verify_locations(context_, trusted_file.c_str(), nullptr) != 1)
        return false;
    SSL_CTX_set_verify(context_, SSL_VERIFY_PEER, nullptr);
    ssl_ = SSL_new(context_);
    if (!ssl_) return false;
    // The handshake checks the certificate against this name, although Connect dials the numeric
    // loopback address, so the certificate has to carry "localhost".
    SSL_set1_host(ssl_, "localhost");
    SSL_set_fd(ssl_, fd_);
    // Plain-text bytes still buffered are dropped, so that a line read after the handshake cannot
    // stem from before it.
    input_.clear();
    return SSL_connect(ssl_) == 1 && SSL_get_verify_result(ssl_) == X509_V_OK;
}

void RawClient::Send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n =
            ssl_ ? SSL_write(ssl_, bytes.data() + done, static_cast<int>(bytes.size() - done))
                 : send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        // An error or a closed peer ends the sending without a report; the caller notices it by
        // the reply that does not come.
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

bool RawClient::Fill(std::chrono::milliseconds wait) {
    if (fd_ < 0) return false;
    // OpenSSL may already hold decrypted bytes that the socket no longer shows, and poll would
    // then wait for data that has arrived. The wait is therefore skipped while SSL_pending is not
    // 0.
    if (!ssl_ || SSL_pending(ssl_) == 0) {
        pollfd pfd{fd_, POLLIN, 0};
        if (poll(&pfd, 1, static_cast<int>(wait.count())) <= 0) return false;
    }
    char buffer[16384];
    ssize_t n = ssl_ ? SSL_read(ssl_, buffer, sizeof buffer) : recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    input_.append(buffer, static_cast<size_t>(n));
    return true;
}

std::optional<std::string> RawClient::ReadLine() {
    size_t end;
    while ((end = input_.find('\n')) == std::string::npos)
        if (!Fill(timeout_)) return std::nullopt;
    // With "ab\r\ncd" buffered, end is 3: the line becomes "ab" once its CR is gone, and "cd"
    // stays for the next read.
    std::string line = input_.substr(0, end);
    input_.erase(0, end + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

std::string RawClient::Command(const std::string& line) {
    SendLine(line);
    return ReadLine().value_or("");
}

std::vector<std::string> RawClient::ReadMulti() {
    std::vector<std::string> lines;
    std::optional<std::string> line = ReadLine();
    if (!line) return lines;
    lines.push_back(*line);
    if (line->empty() || (*line)[0] != '+') return lines;
    // A time-out or close in mid-reply also ends the loop, so a caller can tell a complete reply
    // by its last line being ".".
    while ((line = ReadLine())) {
        lines.push_back(*line);
        if (*line == ".") break;
    }
    return lines;
}

std::optional<std::string> RawClient::ReadBytes(size_t count) {
    while (input_.size() < count)
        if (!Fill(timeout_)) return std::nullopt;
    std::string bytes = input_.substr(0, count);
    input_.erase(0, count);
    return bytes;
}

std::vector<std::string> RawClient::ReadDeliveries(size_t count) {
    std::vector<std::string> pieces;
    size_t got = 0;
    // Bytes left over from earlier reads count as one piece, however many receives brought them.
    if (!input_.empty()) {
        pieces.push_back(input_);
        got = input_.size();
        input_.clear();
    }
    while (got < count) {
        if (!Fill(timeout_)) break;
        pieces.push_back(input_);
        got += input_.size();
        input_.clear();
    }
    return pieces;
}

long long RawClient::Drain(long long count) {
    // Buffered bytes count first: with 100 buffered and a count of 1000, the loop asks for at most
    // 900, so nothing beyond the count is consumed.
    long long got = std::min(count, static_cast<long long>(input_.size()));
    input_.erase(0, static_cast<size_t>(got));
    std::vector<char> buffer(256 * 1024);
    while (got < count) {
        if (!ssl_ || SSL_pending(ssl_) == 0) {
            pollfd pfd{fd_, POLLIN, 0};
            if (poll(&pfd, 1, static_cast<int>(timeout_.count())) <= 0) break;
        }
        const int want =
            static_cast<int>(std::min(count - got, static_cast<long long>(buffer.size())));
        const ssize_t n = ssl_ ? SSL_read(ssl_, buffer.data(), want)
                               : recv(fd_, buffer.data(), static_cast<size_t>(want), 0);
        if (n <= 0) break;
        got += n;
    }
    return got;
}

bool RawClient::DataWithin(std::chrono::milliseconds wait) {
    return !input_.empty() || Fill(wait);
}

bool RawClient::ClosedByServer() {
    auto until = std::chrono::steady_clock::now() + timeout_;
    while (std::chrono::steady_clock::now() < until) {
        if (fd_ < 0) return true;
        if (!ssl_ || SSL_pending(ssl_) == 0) {
            pollfd pfd{fd_, POLLIN, 0};
            if (poll(&pfd, 1, static_cast<int>(timeout_.count())) <= 0) return false;
        }
        char buffer[4096];
        ssize_t n =
            ssl_ ? SSL_read(ssl_, buffer, sizeof buffer) : recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) return true;
        // Data that arrives before the close is kept, so it can still be read afterwards.
        input_.append(buffer, static_cast<size_t>(n));
    }
    return false;
}

void RawClient::Close() {
    if (ssl_) SSL_free(ssl_);
    if (context_) SSL_CTX_free(context_);
    ssl_ = nullptr;
    context_ = nullptr;
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    input_.clear();
}

} // namespace quillpost
