// A real POP3 server for the network tests: Debian's dovecot (package dovecot-pop3d), started
// on a free loopback port with a private configuration in a fresh folder under /tmp, as an
// unprivileged process: as the calling user, or as "nobody" when the tests run as root (so
// that the server never holds root's rights and its folder is one that user may read). It
// offers "stls" with a certificate made for "127.0.0.1"/"localhost" (WriteTestCertificate)
// unless TLS is switched off, logs users in from a private password file and serves their
// maildir. Stop (or the destructor) ends the process and removes the folder.
#pragma once

#include <string>
#include <vector>

namespace quillpost {

struct DovecotConfig {
    bool tls = true; // offer "stls" (and list it in "capa")
    struct User {
        std::string name;
        std::string password;
        std::vector<std::string> messages; // each a whole message, CR LF line ends
    };
    std::vector<User> users;
};

class Dovecot {
  public:
    explicit Dovecot(DovecotConfig config);
    ~Dovecot();
    Dovecot(const Dovecot&) = delete;
    Dovecot& operator=(const Dovecot&) = delete;

    // Whether dovecot is installed here.
    static bool Installed();
    // Writes the folder and starts the server; true once it answers on its port. False with
    // `error` set (the server's log included) when it does not.
    bool Start(std::string* error);
    void Stop();

    int port() const { return port_; }
    // The user's maildir (its "new" and "cur" folders hold the messages).
    std::string maildir(const std::string& user) const {
        return folder_ + "/home/" + user + "/Maildir";
    }
    // The server's certificate (PEM), for a trusted-certificate file.
    const std::string& certificate_file() const { return certificate_; }

  private:
    DovecotConfig config_;
    std::string folder_;
    std::string certificate_;
    int port_ = 0;
    int pid_ = -1;
};

} // namespace quillpost
