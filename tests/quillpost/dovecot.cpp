// The dovecot POP3 server for the tests (see dovecot.h).
#include "tests/quillpost/dovecot.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/quillpost/childproc.h"
#include "tests/quillpost/peer.h"
#include "tests/quillpost/testserver.h"

// Runs a dovecot process for one Dovecot object. Start picks the account, fills a fresh folder
// with certificate, password file and maildirs, then writes a configuration, spawns the server and
// probes its port until a greeting comes. An early exit of the child leads to another attempt with
// a new port, three in all. The members folder_, port_ and pid_ carry the state between Start and
// Stop, and failures in Start pass through one lambda that stores the reason and calls Stop.
extern char** environ;

namespace fs = std::filesystem;

namespace quillpost {

namespace {

const char kDovecot[] = "/usr/sbin/dovecot";

// Whether something answers with a POP3 greeting on the loopback port.
bool Greets(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = false;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        // The receive limit of two seconds keeps a listener that accepts but stays silent from
        // blocking the caller's polling loop.
        timeval wait{2, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        char buffer[64] = "";
        const ssize_t n = recv(fd, buffer, sizeof buffer - 1, 0);
        // A failed or timed-out recv gives -1 and a closed connection 0, so both count as no
        // greeting, as does a reply shorter than "+OK".
        ok = n >= 3 && std::strncmp(buffer, "+OK", 3) == 0;
        const char quit[] = "QUIT\r\n";
        // MSG_NOSIGNAL turns a connection already closed by the peer into an error return instead
        // of a SIGPIPE that would end the test process.
        if (ok) send(fd, quit, sizeof quit - 1, MSG_NOSIGNAL);
    }
    close(fd);
    return ok;
}

} // namespace

Dovecot::Dovecot(DovecotConfig config) : config_(std::move(config)) {}

Dovecot::~Dovecot() {
    Stop();
}

bool Dovecot::Installed() {
    return access(kDovecot, X_OK) == 0;
}

bool Dovecot::Start(std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        Stop();
        return false;
    };
    if (!Installed()) return fail("dovecot is not installed (package dovecot-pop3d)");
    // The server's user: ourselves, or "nobody" in place of root.
    const bool root = geteuid() == 0;
    const passwd* account = root ? getpwnam("nobody") : getpwuid(geteuid());
    if (!account) return fail("no account to run dovecot as");
    // The values are copied out because the passwd entry lies in library storage that a later
    // lookup may overwrite.
    const uid_t uid = account->pw_uid;
    const gid_t gid = account->pw_gid;
    const std::string user_name = account->pw_name;
    const group* group_entry = getgrgid(gid);
    if (!group_entry) return fail("no group to run dovecot as");
    const std::string group_name = group_entry->gr_name;

    char pattern[] = "/tmp/qm-dovecot.XXXXXX";
    if (!mkdtemp(pattern)) return fail(std::string("mkdtemp: ") + std::strerror(errno));
    folder_ = pattern;
    // mkdtemp creates the folder with mode 0700; this lets other accounts enter it and list it.
    chmod(folder_.c_str(), 0755);
    for (const char* sub : {"run", "state", "home"})
        fs::create_directories(folder_ + "/" + sub);
    std::string key;
    std::string why;
    if (!WriteTestCertificate(folder_, &certificate_, &key, &why)) return fail(why);
    {
        // The inner block closes the file, and so flushes it, before the server can read it. User
        // "alice" with password "alice-pw" becomes the line "alice:{PLAIN}alice-pw".
        std::ofstream users(folder_ + "/passwd");
        for (const DovecotConfig::User& u : config_.users)
            users << u.name << ":{PLAIN}" << u.password << "\n";
    }
    for (const DovecotConfig::User& u : config_.users) {
        const std::string maildir = folder_ + "/home/" + u.name + "/Maildir";
        for (const char* sub : {"new", "cur", "tmp"})
            fs::create_directories(maildir + "/" + sub);
        // Numbering restarts for each user: the first message is new/1000.test, the second
        // new/1001.test. A user without messages still gets the three empty folders.
        int n = 0;
        for (const std::string& message : u.messages)
            std::ofstream(maildir + "/new/" + std::to_string(1000 + n++) + ".test",
                          std::ios::binary)
                << message;
    }

    for (int attempt = 0; attempt < 3; ++attempt) {
        // The port is part of the configuration, so each attempt rewrites the whole file, which
        // opening it truncates.
        port_ = FreePort();
        std::ofstream conf(folder_ + "/dovecot.conf");
        conf << "protocols = pop3\n"
             << "listen = 127.0.0.1\n"
             << "base_dir = " << folder_ << "/run\n"
             << "state_dir = " << folder_ << "/state\n"
             << "log_path = " << folder_ << "/log\n"
             << "default_internal_user = " << user_name << "\n"
             << "default_internal_group = " << group_name << "\n"
             << "default_login_user = " << user_name << "\n"
             << "ssl = " << (config_.tls ? "yes" : "no") << "\n";
        // The "<" before a path makes dovecot take the setting's value from that file's content.
        if (config_.tls)
            conf << "ssl_cert = <" << certificate_ << "\n"
                 << "ssl_key = <" << key << "\n";
        // Plain logins are allowed without TLS too. The empty chroot settings matter because an
        // unprivileged process may not call chroot, and port 0 turns the pop3s listener off.
        conf
            << "disable_plaintext_auth = no\n"
            << "auth_mechanisms = plain\n"
            << "passdb {\n  driver = passwd-file\n  args = scheme=PLAIN username_format=%u "
            << folder_ << "/passwd\n}\n"
            << "userdb {\n  driver = static\n  args = uid=" << uid << " gid=" << gid
            << " home=" << folder_ << "/home/%u\n}\n"
            << "mail_location = maildir:~/Maildir\n"
            << "service pop3-login {\n  chroot =\n  inet_listener pop3 {\n    address = 127.0.0.1\n"
            << "    port = " << port_ << "\n  }\n  inet_listener pop3s {\n    port = 0\n  }\n}\n"
            << "service anvil {\n  chroot =\n}\n";
        // Buffered text must reach the disk before the server is spawned to read it.
        conf.close();
        if (root) {
            // Runs after the configuration is written so that this file changes owner too. The
            // iterator leaves out folder_ itself, hence the separate call after the loop.
            for (const auto& entry : fs::recursive_directory_iterator(folder_))
                if (lchown(entry.path().c_str(), uid, gid) != 0)
                    return fail("chown " + entry.path().string() + ": " + std::strerror(errno));
            if (lchown(folder_.c_str(), uid, gid) != 0) return fail("chown " + folder_);
        }

        const std::string conf_path = folder_ + "/dovecot.conf";
        const std::string reuid = "--reuid=" + std::to_string(uid);
        const std::string regid = "--regid=" + std::to_string(gid);
        std::vector<const char*> argv;
        // setpriv drops the ids and then executes dovecot in the same process, so the spawned pid
        // is the server's. With -F dovecot stays in the foreground, which keeps that pid valid for
        // waitpid.
        if (root) argv = {"setpriv", reuid.c_str(), regid.c_str(), "--clear-groups"};
        for (const char* arg : {kDovecot, "-F", "-c", conf_path.c_str()})
            argv.push_back(arg);
        argv.push_back(nullptr);
        const std::string out = folder_ + "/out";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        // Appending keeps the output of earlier attempts for the error text. The actions run in
        // order, so descriptor 1 must be open before it is duplicated to 2.
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                         0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid = -1;
        const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr,
                                    const_cast<char* const*>(argv.data()), environ);
        posix_spawn_file_actions_destroy(&actions);
        // posix_spawnp returns the error number itself, so rc is used here and not errno.
        if (rc != 0) return fail(std::string("cannot start dovecot: ") + std::strerror(rc));
        pid_ = pid;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < end) {
            if (Greets(port_)) return true;
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                // The child has been reaped and its number may be reused, so it must not be
                // signalled later. The -1 also tells the check after the loop to try again.
                pid_ = -1;
                break; // ended: most likely the port was taken meanwhile; try another
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // A pid still set means the server ran for the whole time without greeting; a new port is
        // not tried then.
        if (pid_ > 0) break;
    }
    // The logs are read before fail, whose Stop removes the folder that holds them.
    const std::string log = ReadWholeFile(folder_ + "/out") + ReadWholeFile(folder_ + "/log");
    return fail("dovecot did not answer on its port:\n" + log);
}

// Reached from the destructor as well as from a failed Start, so it can run more than once for one
// object, also with pid_ at -1.
void Dovecot::Stop() {
    StopChildAndRemoveFolder(pid_, folder_);
}

} // namespace quillpost
