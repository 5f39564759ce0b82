// A real SMTP server for the mail tests: Debian's aiosmtpd (package python3-aiosmtpd) run by
// the system's python3 on a free loopback port, from a small script in a fresh folder under
// /tmp. It offers STARTTLS with a certificate made for "127.0.0.1"/"localhost" (when asked),
// takes AUTH PLAIN from one user, refuses recipients that begin with "refuse" (550) or
// "later" (450) and messages that hold "REJECT-ME" (554), drops the connection without a
// reply to a message that holds "DROP-ME", and records what it received:
// each EHLO, each AUTH, each accepted message, each QUIT. Stop (or the destructor) ends the
// process and removes the folder.
#pragma once

#include <string>
#include <vector>

namespace quillpost {

struct SmtpdConfig {
    bool tls = true;             // offer STARTTLS
    bool auth_needs_tls = true;  // refuse AUTH (538) before STARTTLS
    std::string user = "sender"; // the one login that AUTH PLAIN accepts
    std::string password = "s3cret";
};

struct SmtpdRecord {
    std::string kind;                // "ehlo", "auth", "message" or "quit"
    std::vector<std::string> fields; // ehlo: name; auth: login, password; message: from,
                                     // recipients (joined by ','), content (as received)
    bool tls = false;                // the session was under TLS
};

class Smtpd {
  public:
    explicit Smtpd(SmtpdConfig config);
    ~Smtpd();
    Smtpd(const Smtpd&) = delete;
    Smtpd& operator=(const Smtpd&) = delete;

    static bool Installed();
    // True once the server listens; false with `error` set (its output included).
    bool Start(std::string* error);
    void Stop();

    int port() const { return port_; }
    const std::string& certificate_file() const { return certificate_; }
    // How many records of the kind there are so far, without decoding them (cheap enough to
    // poll while a large message is recorded).
    int Count(const std::string& kind) const;
    // Everything recorded so far, in order.
    std::vector<SmtpdRecord> Records() const;

  private:
    SmtpdConfig config_;
    std::string folder_;
    std::string certificate_;
    int port_ = 0;
    int pid_ = -1;
};

} // namespace quillpost
