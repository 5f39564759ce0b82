// The Quillpost test server: listeners, one session thread per connection, the session
// state machine and its command table (the protocol is described in testserver.h).
#include "tests/quillpost/testserver.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <memory>
#include <string_view>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quillpost {

namespace {

using Clock = std::chrono::steady_clock;

// Longest line the server takes; the client's lines stay far below it.
constexpr size_t kMaxLine = 100'000;
// Largest upload announced in one command.
constexpr long long kMaxUpload = 64LL * 1024 * 1024 * 1024;
// Bytes of content read from or written to a content file at a time.
constexpr size_t kContentPiece = 256 * 1024;
// Bytes per Base64 line of a download: 600 bytes give 800 characters.
constexpr size_t kBase64Chunk = 600;
// Bytes of content read at a time for a Base64 download: whole lines, so that every line but
// the last has 800 characters however large the file.
constexpr size_t kBase64Piece = kContentPiece / kBase64Chunk * kBase64Chunk;

std::string OpenSslError() {
    unsigned long code = ERR_get_error();
    if (code == 0) return "unknown OpenSSL error";
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

// The text after the verb and the one blank that follows it, blanks inside kept.
std::string ArgumentsOf(const std::string& line, std::string* verb) {
    size_t blank = line.find(' ');
    *verb = Lower(line.substr(0, blank));
    return blank == std::string::npos ? "" : line.substr(blank + 1);
}

// Whether the server keeps a file under this name as a path of its own: not empty, no
// control character, no backslash (a second separator on some hosts), no leading "/", and
// no empty, "." or ".." component; a folder's name ends in one "/".
bool IsPathName(const std::string& name) {
    if (name.empty() || name[0] == '/') return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f || c == '\\') return false;
    std::string_view rest(name);
    if (rest.back() == '/') rest.remove_suffix(1);
    size_t start = 0;
    while (true) {
        size_t slash = rest.find('/', start);
        std::string_view part = rest.substr(
            start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

// Whether a user may keep a file of their own under this name: a path name that is either
// a file at the top ("default.abk", "Quillmate_Global_Prefs.txt") or lies in the shared
// tree "web/" (the tree's top folder is "web/" itself).
bool IsOwnFileName(const std::string& name) {
    return IsPathName(name) && (name.find('/') == std::string::npos || name.rfind("web/", 0) == 0);
}

// The message's lines (without their ends), for RETR and TOP.
std::vector<std::string> MessageLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// Opens a loopback listener; the chosen port is returned through `port`.
int Listen(int* port, std::string* error) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = std::string("socket: ") + std::strerror(errno);
        return -1;
    }
    int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(*port));
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 16) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        *error = "port " + std::to_string(*port) + ": " + std::strerror(errno);
        close(fd);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
}

} // namespace

struct Server::Worker {
    std::thread thread;
    int fd = -1;
    std::atomic<bool> done{false};
};

// The steps of one connection. Changed only by Session::SetState.
enum class SessionState {
    kHandshake,     // TLS port: the handshake runs before the greeting
    kAuthorization, // greeting sent; waiting for "user" or the product login
    kAwaitingPass,  // a user was named; waiting for its password
    kTransaction,   // logged in; serving commands
    kBigLine,       // collecting the pieces of a framed long command
    kUploadRaw,     // taking the raw bytes of an upload
    kUploadBase64,  // taking the "xdata" lines of an upload
    kListening,     // a long poll is held
    kClosed,        // the connection is over
};

const char* StateName(SessionState state) {
    switch (state) {
    case SessionState::kHandshake:
        return "handshake";
    case SessionState::kAuthorization:
        return "authorization";
    case SessionState::kAwaitingPass:
        return "awaiting password";
    case SessionState::kTransaction:
        return "transaction";
    case SessionState::kBigLine:
        return "big line";
    case SessionState::kUploadRaw:
        return "raw upload";
    case SessionState::kUploadBase64:
        return "base64 upload";
    case SessionState::kListening:
        return "listening";
    case SessionState::kClosed:
        return "closed";
    }
    return "?";
}

class Session {
  public:
    Session(Server& server, int id, int fd, bool tls)
        : server_(server), store_(server.store_), id_(id), fd_(fd), tls_from_connect_(tls) {}
    ~Session() {
        if (wake_fd_ >= 0) {
            store_.RemoveWaiter(wake_fd_);
            close(wake_fd_);
        }
        if (ssl_) SSL_free(ssl_);
    }

    void Run();

  private:
    // What each entry of the command table may be given in.
    enum Allowed : unsigned {
        kBeforeLogin = 1, // kAuthorization
        kPassword = 2,    // kAwaitingPass
        kLoggedIn = 4,    // kTransaction (and, ending them, kBigLine and kUploadBase64)
        kFraming = 8,     // kBigLine
        kBase64Data = 16, // kUploadBase64
        kAnywhere = 31,
    };
    using Handler = void (Session::*)(const std::string& arguments);
    struct Command {
        const char* verb; // "$user" and "$pass" stand for the configured product login
        unsigned allowed;
        Handler handler;
    };
    static const Command kCommands[];

    void SetState(SessionState state);
    const Command* Find(const std::string& verb) const;
    // Serves one command line; `received` is false for a command the server runs on the
    // client's behalf (a repeated, framed or prefixed one), which the transcript skips.
    void Dispatch(const std::string& line, bool received = true);
    // Applies the delay (once per command) and refusal faults for the verbs of the current
    // command; false when the command was refused.
    bool FaultsAllow();

    bool ReadLine(std::string* line);
    // Receives what the connection has, at most `count` bytes, into `into`: the count (0 or
    // less when the connection ended or failed).
    ssize_t Receive(char* into, size_t count);
    bool Fill();
    // Writes bytes to the connection, applying the write faults of the current command;
    // false when the connection is closed (by a fault or because the client went).
    bool Write(std::string_view bytes);
    // A download's reply: `head` (the reply line), then the first `*left` bytes of the open
    // content file `file`, raw or as Base64 lines and ".". `*left` is what the file did not
    // give (it ended early); false when the connection closed.
    bool SendContent(int file, const std::string& head, bool base64, long long* left);
    void SendLine(const std::string& line);
    void SendLines(const std::vector<std::string>& lines);
    void Close();
    bool StartTls();
    void HoldListen();
    void Record(char direction, const std::string& line) { server_.Record(id_, direction, line); }

    // Handlers (one per table entry).
    void User(const std::string& a);
    void Pass(const std::string& a);
    void ProductUser(const std::string& a);
    void ProductPass(const std::string& a);
    void Stls(const std::string& a);
    void Quit(const std::string& a);
    void Stat(const std::string& a);
    void List(const std::string& a);
    void Uidl(const std::string& a);
    void Retr(const std::string& a);
    void Top(const std::string& a);
    void Dele(const std::string& a);
    void Noop(const std::string& a);
    void Rset(const std::string& a);
    void Capa(const std::string& a);
    void Ok(const std::string& a);
    void ScannerDetect(const std::string& a);
    void Repeat(const std::string& a);
    void BigLineStart(const std::string& a);
    void BigLine(const std::string& a);
    void BigLineEnd(const std::string& a);
    void Listen(const std::string& a);
    void FilePut(const std::string& a);
    void FilePutBase64(const std::string& a);
    void Data(const std::string& a);
    void FileGet(const std::string& a);
    void FileGetBase64(const std::string& a);
    void FileDoFor(const std::string& a);
    void FileDelete(const std::string& a);
    void FileList(const std::string& a);
    void FilePutInfo(const std::string& a);
    void FileUrl(const std::string& a);
    void FileQuota(const std::string& a);
    void FileVersion(const std::string& a);
    void UserDom(const std::string& a);
    void DownloadName(const std::string& a);
    void CalIdRange(const std::string& a);
    void CalList(const std::string& a);
    void CalGet(const std::string& a);
    void CalSet(const std::string& a);
    void CalDel(const std::string& a);
    void CalDoFor(const std::string& a);
    void StatusSet(const std::string& a);
    void ContactStatus(const std::string& a);

    void Login(const std::string& password, bool product);
    void StartUpload(const std::string& arguments, bool base64);
    void FinishUpload();
    void Get(const std::string& name, bool base64);
    bool CalendarAllows(bool write);
    const MailMessage* Message(const std::string& number_text, size_t* number);

    Server& server_;
    Store& store_;
    const int id_;
    const int fd_;
    const bool tls_from_connect_;
    SSL* ssl_ = nullptr;
    SessionState state_ = SessionState::kHandshake;
    std::string input_;
    size_t bytes_sent_ = 0;

    std::string user_; // logged-in user, or the one named before the password
    bool product_login_ = false;
    std::vector<MailMessage> mailbox_; // the maildrop as it was at login
    std::set<size_t> marked_;          // 1-based numbers marked with dele

    std::vector<std::string> verbs_; // the verbs the current command stands for
    bool delayed_ = false;           // the current command has had its delay fault
    std::string client_version_;     // from the product login
    std::string previous_command_;
    std::string big_line_;
    std::string file_owner_;     // owner of "xfile_do_for", else the user
    std::string calendar_owner_; // owner of "xcal_do_for", else the user

    struct Upload {
        std::string name;
        long long size = 0;
        long long expire = 0;
        bool merge = false;
        Pairs settings;
        std::string path; // the content file being written
        int fd = -1;
        long long have = 0; // bytes written to it
    } upload_;
    // Closes and removes an unfinished upload's content file and forgets the upload.
    void DropUpload();
    // Appends received content to the upload's file; false (with "-ERR" sent and the upload
    // dropped) when the disk refuses it.
    bool WriteUpload(const char* bytes, size_t count);
    // Takes the raw bytes of an upload from the connection into its file.
    bool ReceiveRaw();

    ListenValues listen_;
    Clock::time_point listen_deadline_;
    long long presence_seen_ = 0;
    int wake_fd_ = -1;
};

// The command table: every verb the server knows, where it may come, and its handler.
const Session::Command Session::kCommands[] = {
    {"user", kBeforeLogin | kPassword, &Session::User},
    {"pass", kPassword, &Session::Pass},
    {"$user", kBeforeLogin | kPassword, &Session::ProductUser},
    {"$pass", kPassword, &Session::ProductPass},
    {"stls", kBeforeLogin, &Session::Stls},
    {"quit", kAnywhere, &Session::Quit},
    {"stat", kLoggedIn, &Session::Stat},
    {"list", kLoggedIn, &Session::List},
    {"uidl", kLoggedIn, &Session::Uidl},
    {"retr", kLoggedIn, &Session::Retr},
    {"top", kLoggedIn, &Session::Top},
    {"dele", kLoggedIn, &Session::Dele},
    {"noop", kLoggedIn, &Session::Noop},
    {"rset", kLoggedIn, &Session::Rset},
    {"capa", kBeforeLogin | kPassword | kLoggedIn, &Session::Capa},
    {"xfile_time", kLoggedIn, &Session::Ok},
    {"xvirus_scanner_detect", kLoggedIn, &Session::ScannerDetect},
    {"xdummy", kLoggedIn, &Session::ScannerDetect},
    {"xrepeat", kLoggedIn, &Session::Repeat},
    {"xbig_line_start", kLoggedIn, &Session::BigLineStart},
    {"xbig_line", kFraming, &Session::BigLine},
    {"xbig_line_end", kFraming, &Session::BigLineEnd},
    {"xlisten", kLoggedIn, &Session::Listen},
    {"xfile_put", kLoggedIn, &Session::FilePut},
    {"xfile_put_base64", kLoggedIn, &Session::FilePutBase64},
    {"xdata", kBase64Data, &Session::Data},
    {"xfile_get", kLoggedIn, &Session::FileGet},
    {"xfile_get_base64", kLoggedIn, &Session::FileGetBase64},
    {"xfile_do_for", kLoggedIn, &Session::FileDoFor},
    {"xfile_delete", kLoggedIn, &Session::FileDelete},
    {"xfile_liste", kLoggedIn, &Session::FileList},
    {"xfile_put_info", kLoggedIn, &Session::FilePutInfo},
    {"xfile_url", kLoggedIn, &Session::FileUrl},
    {"xfile_quota", kLoggedIn, &Session::FileQuota},
    {"xfile_version", kLoggedIn, &Session::FileVersion},
    {"xget_userdom", kLoggedIn, &Session::UserDom},
    {"xquillmate_download_name", kLoggedIn, &Session::DownloadName},
    {"xcal_id_range", kLoggedIn, &Session::CalIdRange},
    {"xcal_list", kLoggedIn, &Session::CalList},
    {"xcal_get", kLoggedIn, &Session::CalGet},
    {"xcal_set", kLoggedIn, &Session::CalSet},
    {"xcal_del", kLoggedIn, &Session::CalDel},
    {"xcal_do_for", kLoggedIn, &Session::CalDoFor},
    {"xstatus_set", kLoggedIn, &Session::StatusSet},
    {"xcontact_status", kLoggedIn, &Session::ContactStatus},
};

// The only place where the session's state changes.
void Session::SetState(SessionState state) {
    if (state == state_) return;
    if (state_ == SessionState::kListening && wake_fd_ >= 0) store_.RemoveWaiter(wake_fd_);
    if (state == SessionState::kListening) store_.AddWaiter(wake_fd_);
    if (state == SessionState::kAuthorization || state == SessionState::kClosed) {
        DropUpload();
        big_line_.clear();
    }
    state_ = state;
}

const Session::Command* Session::Find(const std::string& verb) const {
    const Config& config = server_.config_;
    for (const Command& command : kCommands) {
        std::string name = command.verb;
        if (name == "$user") name = Lower(config.product_user_verb);
        if (name == "$pass") name = Lower(config.product_pass_verb);
        if (name == verb) return &command;
    }
    return nullptr;
}

void Session::Run() {
    wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_fd_ < 0) return Close();
    if (tls_from_connect_ && !StartTls()) return Close();
    // A refused greeting replaces the greeting; the client then sends QUIT.
    verbs_ = {"greeting"};
    delayed_ = false;
    if (FaultsAllow()) SendLine(server_.config_.greeting);
    verbs_.clear();
    if (state_ == SessionState::kHandshake) SetState(SessionState::kAuthorization);
    std::string line;
    while (state_ != SessionState::kClosed && !server_.stopping_) {
        if (state_ == SessionState::kUploadRaw) {
            if (!ReceiveRaw()) break;
            continue;
        }
        if (state_ == SessionState::kListening) {
            HoldListen();
            continue;
        }
        if (!ReadLine(&line)) break;
        Dispatch(line);
    }
    Close();
}

bool Session::FaultsAllow() {
    Server::Faults faults = server_.CurrentFaults();
    for (const auto& [verb, delay] : faults.delays) {
        if (delayed_) break;
        if (std::find(verbs_.begin(), verbs_.end(), Lower(verb)) == verbs_.end()) continue;
        auto until = Clock::now() + delay;
        while (Clock::now() < until && !server_.stopping_)
            std::this_thread::sleep_for(
                std::min<Clock::duration>(until - Clock::now(), std::chrono::milliseconds(10)));
        delayed_ = true;
        break;
    }
    for (const auto& [verb, reply] : faults.refusals) {
        if (std::find(verbs_.begin(), verbs_.end(), Lower(verb)) == verbs_.end()) continue;
        SendLine(reply);
        return false;
    }
    return true;
}

void Session::Dispatch(const std::string& line, bool received) {
    std::string verb;
    std::string arguments = ArgumentsOf(line, &verb);
    const Command* command = Find(verb);
    if (received) {
        // Passwords never reach the transcript.
        bool secret = command && (command->handler == &Session::Pass ||
                                  command->handler == &Session::ProductPass);
        Record('C', secret ? line.substr(0, line.find(' ')) + " ****" : line);
    }

    // The client's prefixes: "top x..." runs the extension command; "xrepeat" the previous
    // command; both keep the outer verb for the faults.
    bool outer = verbs_.empty();
    if (outer) {
        file_owner_ = user_;
        calendar_owner_ = user_;
        delayed_ = false;
    }
    verbs_.push_back(verb);

    unsigned where = 0;
    switch (state_) {
    case SessionState::kAuthorization:
        where = kBeforeLogin;
        break;
    case SessionState::kAwaitingPass:
        where = kPassword;
        break;
    case SessionState::kTransaction:
        where = kLoggedIn;
        break;
    case SessionState::kBigLine:
        where = kFraming;
        break;
    case SessionState::kUploadBase64:
        where = kBase64Data;
        break;
    default:
        break;
    }
    if (command && !(command->allowed & where) && (command->allowed & kLoggedIn) &&
        (state_ == SessionState::kBigLine || state_ == SessionState::kUploadBase64)) {
        // Any other command ends an unfinished framing or Base64 upload.
        SetState(SessionState::kTransaction);
        where = kLoggedIn;
    }

    if (!command) {
        if (FaultsAllow()) SendLine("-ERR unknown command");
    } else if (!(command->allowed & where)) {
        if (FaultsAllow())
            SendLine(where & (kBeforeLogin | kPassword) ? "-ERR not logged in"
                                                        : "-ERR not allowed now");
    } else if (command->handler == &Session::Top && !arguments.empty() &&
               (arguments[0] == 'x' || arguments[0] == 'X')) {
        Dispatch(arguments, false);
    } else {
        if (state_ == SessionState::kTransaction && command->handler != &Session::Repeat &&
            command->handler != &Session::BigLineStart && command->handler != &Session::Quit)
            previous_command_ = line;
        if (FaultsAllow()) (this->*command->handler)(arguments);
    }
    if (outer) verbs_.clear();
}

// ---- Transport ------------------------------------------------------------------------

ssize_t Session::Receive(char* into, size_t count) {
    if (ssl_) return SSL_read(ssl_, into, static_cast<int>(std::min<size_t>(count, INT_MAX)));
    ssize_t got;
    do
        got = recv(fd_, into, count, 0);
    while (got < 0 && errno == EINTR);
    return got;
}

bool Session::Fill() {
    char buffer[16384];
    const ssize_t got = Receive(buffer, sizeof buffer);
    if (got <= 0) return false;
    input_.append(buffer, static_cast<size_t>(got));
    return true;
}

bool Session::ReadLine(std::string* line) {
    size_t end;
    while ((end = input_.find('\n')) == std::string::npos) {
        if (input_.size() > kMaxLine) {
            SendLine("-ERR line too long");
            return false;
        }
        if (!Fill()) return false;
    }
    *line = input_.substr(0, end);
    input_.erase(0, end + 1);
    if (!line->empty() && line->back() == '\r') line->pop_back();
    return true;
}

bool Session::Write(std::string_view bytes) {
    if (state_ == SessionState::kClosed) return false;
    Server::Faults faults = server_.CurrentFaults();
    size_t piece = bytes.size();
    std::chrono::milliseconds pause{0};
    for (const auto& split : faults.splits) {
        if (std::find(verbs_.begin(), verbs_.end(), Lower(split.verb)) != verbs_.end()) {
            piece = std::max<size_t>(1, split.bytes);
            pause = split.pause;
            break;
        }
    }
    size_t offset = 0;
    while (offset < bytes.size()) {
        if (offset > 0 && pause.count() > 0) std::this_thread::sleep_for(pause);
        size_t count = std::min(piece, bytes.size() - offset);
        bool cut = false;
        if (faults.close_after) {
            size_t left = *faults.close_after > bytes_sent_ ? *faults.close_after - bytes_sent_ : 0;
            if (count >= left) {
                count = left;
                cut = true;
            }
        }
        size_t done = 0;
        while (done < count) {
            ssize_t n;
            if (ssl_) {
                n = SSL_write(ssl_, bytes.data() + offset + done, static_cast<int>(count - done));
            } else {
                do
                    n = send(fd_, bytes.data() + offset + done, count - done, MSG_NOSIGNAL);
                while (n < 0 && errno == EINTR);
            }
            if (n <= 0) {
                Close();
                return false;
            }
            done += static_cast<size_t>(n);
        }
        bytes_sent_ += count;
        offset += count;
        if (cut) {
            Record('S', "[closed after " + std::to_string(bytes_sent_) + " bytes]");
            Close();
            return false;
        }
    }
    return true;
}

void Session::SendLine(const std::string& line) {
    Record('S', line);
    Write(line + "\r\n");
}

void Session::SendLines(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines) {
        Record('S', line);
        all += line + "\r\n";
    }
    Write(all);
}

void Session::Close() {
    if (state_ == SessionState::kClosed) return;
    SetState(SessionState::kClosed);
    if (ssl_) SSL_shutdown(ssl_);
    shutdown(fd_, SHUT_RDWR);
}

bool Session::StartTls() {
    ssl_ = SSL_new(static_cast<SSL_CTX*>(server_.tls_context_));
    if (!ssl_ || SSL_set_fd(ssl_, fd_) != 1 || SSL_accept(ssl_) != 1) {
        Record('S', "[TLS handshake failed: " + OpenSslError() + "]");
        if (ssl_) SSL_free(ssl_);
        ssl_ = nullptr;
        return false;
    }
    Record('S', "[TLS started]");
    return true;
}

// ---- Login and POP3 -------------------------------------------------------------------

void Session::User(const std::string& a) {
    user_ = a;
    product_login_ = false;
    SetState(SessionState::kAwaitingPass);
    SendLine("+OK");
}

void Session::ProductUser(const std::string& a) {
    // "quillmate_user NAME VERSION": the version is the last word.
    size_t blank = a.rfind(' ');
    user_ = blank == std::string::npos ? a : a.substr(0, blank);
    client_version_ = blank == std::string::npos ? "" : a.substr(blank + 1);
    product_login_ = true;
    SetState(SessionState::kAwaitingPass);
    SendLine("+OK");
}

void Session::Pass(const std::string& a) {
    Login(a, false);
}
void Session::ProductPass(const std::string& a) {
    Login(a, true);
}

void Session::Login(const std::string& password, bool product) {
    if (product != product_login_ || !store_.CheckPassword(user_, password)) {
        user_.clear();
        SetState(SessionState::kAuthorization);
        SendLine("-ERR invalid login");
        return;
    }
    if (product) store_.SetClientVersion(user_, client_version_);
    mailbox_ = store_.Mailbox(user_);
    marked_.clear();
    presence_seen_ = store_.PresenceSequence();
    file_owner_ = calendar_owner_ = user_;
    SetState(SessionState::kTransaction);
    SendLine("+OK logged in");
}

void Session::Stls(const std::string&) {
    if (ssl_ || !server_.tls_context_) {
        SendLine("-ERR TLS not available");
        return;
    }
    SendLine("+OK Begin TLS");
    input_.clear(); // nothing sent before the handshake counts
    if (!StartTls()) Close();
}

void Session::Quit(const std::string&) {
    if (!marked_.empty()) {
        std::set<std::string> uids;
        for (size_t number : marked_)
            uids.insert(mailbox_[number - 1].uid);
        store_.RemoveMail(user_, uids);
    }
    SendLine("+OK bye");
    Close();
}

const MailMessage* Session::Message(const std::string& number_text, size_t* number) {
    long long n = LeadingNumber(number_text);
    if (n < 1 || static_cast<size_t>(n) > mailbox_.size() || marked_.count(n)) {
        SendLine("-ERR no such message");
        return nullptr;
    }
    *number = static_cast<size_t>(n);
    return &mailbox_[*number - 1];
}

void Session::Stat(const std::string&) {
    size_t count = 0, octets = 0;
    for (size_t i = 0; i < mailbox_.size(); ++i) {
        if (marked_.count(i + 1)) continue;
        ++count;
        octets += mailbox_[i].text.size();
    }
    SendLine("+OK " + std::to_string(count) + " " + std::to_string(octets));
}

void Session::List(const std::string& a) {
    size_t number;
    if (!a.empty()) {
        if (const MailMessage* m = Message(a, &number))
            SendLine("+OK " + std::to_string(number) + " " + std::to_string(m->text.size()));
        return;
    }
    std::vector<std::string> lines{"+OK scan listing follows"};
    for (size_t i = 0; i < mailbox_.size(); ++i)
        if (!marked_.count(i + 1))
            lines.push_back(std::to_string(i + 1) + " " + std::to_string(mailbox_[i].text.size()));
    lines.push_back(".");
    SendLines(lines);
}

void Session::Uidl(const std::string& a) {
    size_t number;
    if (!a.empty()) {
        if (const MailMessage* m = Message(a, &number))
            SendLine("+OK " + std::to_string(number) + " " + m->uid);
        return;
    }
    std::vector<std::string> lines{"+OK unique-id listing follows"};
    for (size_t i = 0; i < mailbox_.size(); ++i)
        if (!marked_.count(i + 1)) lines.push_back(std::to_string(i + 1) + " " + mailbox_[i].uid);
    lines.push_back(".");
    SendLines(lines);
}

void Session::Retr(const std::string& a) {
    Top(a + " -1");
}

void Session::Top(const std::string& a) {
    std::vector<std::string> words = SplitWords(a);
    size_t number;
    if (words.size() < 1) {
        SendLine("-ERR message number needed");
        return;
    }
    const MailMessage* m = Message(words[0], &number);
    if (!m) return;
    // Body lines to send: all for retr (-1), else the given count after the headers.
    long long body = words.size() > 1 ? LeadingNumber(words[1]) : -1;
    std::vector<std::string> lines{"+OK " + std::to_string(m->text.size()) + " octets"};
    bool in_body = false;
    long long sent_body = 0;
    for (const std::string& line : MessageLines(m->text)) {
        if (in_body && body >= 0 && sent_body++ >= body) break;
        lines.push_back(!line.empty() && line[0] == '.' ? "." + line : line);
        if (line.empty()) in_body = true;
    }
    lines.push_back(".");
    SendLines(lines);
}

void Session::Dele(const std::string& a) {
    size_t number;
    if (!Message(a, &number)) return;
    marked_.insert(number);
    SendLine("+OK message " + std::to_string(number) + " deleted");
}

void Session::Noop(const std::string& a) {
    if (!a.empty()) return SendLine("-ERR noop takes no arguments");
    SendLine("+OK");
}

void Session::Rset(const std::string& a) {
    if (!a.empty()) return SendLine("-ERR rset takes no arguments");
    marked_.clear();
    size_t octets = 0;
    for (const MailMessage& m : mailbox_)
        octets += m.text.size();
    SendLine("+OK maildrop has " + std::to_string(mailbox_.size()) + " messages (" +
             std::to_string(octets) + " octets)");
}

void Session::Capa(const std::string& a) {
    if (!a.empty()) return SendLine("-ERR capa takes no arguments");
    std::vector<std::string> lines{"+OK capability list follows", "TOP", "USER", "UIDL"};
    // "stls" is offered where it can be used: before a user is named, on a plain
    // connection, with a certificate configured.
    if (state_ == SessionState::kAuthorization && !ssl_ && server_.tls_context_)
        lines.push_back("STLS");
    lines.push_back(".");
    SendLines(lines);
}

// ---- Extension commands ----------------------------------------------------------------

void Session::Ok(const std::string&) {
    SendLine("+OK");
}

void Session::ScannerDetect(const std::string&) {
    // Written in one piece: without a proxy the client receives the '.' line together
    // with the first one.
    SendLines({"+OK", "."});
}

void Session::Repeat(const std::string&) {
    if (previous_command_.empty()) {
        SendLine("-ERR nothing to repeat");
        return;
    }
    Dispatch(previous_command_, false);
}

void Session::BigLineStart(const std::string& a) {
    big_line_ = a;
    SetState(SessionState::kBigLine);
    SendLine("+OK");
}

void Session::BigLine(const std::string& a) {
    big_line_ += a;
    SendLine("+OK");
}

void Session::BigLineEnd(const std::string& a) {
    std::string command = big_line_ + a;
    SetState(SessionState::kTransaction);
    Dispatch(command, false);
}

void Session::Listen(const std::string& a) {
    listen_ = {};
    for (const std::string& word : SplitWords(a)) {
        size_t eq = word.find('=');
        if (eq == std::string::npos) continue;
        std::string key = word.substr(0, eq);
        long long value = LeadingNumber(word.substr(eq + 1));
        if (key == "timeout")
            listen_.timeout_seconds = value;
        else if (key == "xcal")
            listen_.own_calendar = value;
        else if (key == "xfile")
            listen_.files = value;
        else
            listen_.contacts.emplace_back(key, value);
    }
    auto wait = std::min<Clock::duration>(
        std::chrono::seconds(std::max(0LL, listen_.timeout_seconds)), server_.config_.max_listen);
    listen_deadline_ = Clock::now() + wait;
    SetState(SessionState::kListening);
}

// Holds the long poll until it is answered: by a change, by its time-out, or because the
// client sent its next command. Exactly one line answers it.
void Session::HoldListen() {
    std::string answer;
    while (!server_.stopping_) {
        uint64_t count;
        while (read(wake_fd_, &count, sizeof count) > 0) {
        }
        if (auto changed = store_.ListenAnswer(user_, listen_, &presence_seen_)) {
            answer = *changed;
            break;
        }
        auto now = Clock::now();
        bool client_spoke = input_.find('\n') != std::string::npos;
        if (client_spoke || now >= listen_deadline_) {
            answer = "+OK TIMEOUT";
            break;
        }
        if (ssl_ && SSL_pending(ssl_) > 0) {
            if (!Fill()) return Close();
            continue;
        }
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(listen_deadline_ - now);
        int ready = poll(fds, 2, static_cast<int>(std::max<long long>(1, left.count() + 1)));
        if (ready < 0 && errno != EINTR) return Close();
        if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) && !Fill()) return Close();
    }
    if (server_.stopping_) return Close();
    verbs_ = {"xlisten"};
    SetState(SessionState::kTransaction);
    SendLine(answer);
    verbs_.clear();
}

void Session::StartUpload(const std::string& arguments, bool base64) {
    // "x name=".." size=".." [expire=".."] [merge="1"] SETTINGS"
    if (arguments.size() < 1 || arguments[0] != 'x') {
        SendLine("-ERR bad upload command");
        return;
    }
    Pairs pairs = ParsePairs(arguments.substr(1));
    DropUpload();
    bool have_name = false, have_size = false;
    for (auto& [key, value] : pairs) {
        if (key == "name" && !have_name) {
            upload_.name = value;
            have_name = true;
        } else if (key == "size" && !have_size) {
            upload_.size = LeadingNumber(value);
            have_size = true;
        } else if (key == "expire") {
            upload_.expire = LeadingNumber(value);
        } else if (key == "merge") {
            upload_.merge = value == "1";
        } else {
            upload_.settings.emplace_back(key, value);
        }
    }
    if (!have_name || upload_.name.empty() || !have_size || upload_.size < 0 ||
        upload_.size > kMaxUpload) {
        upload_ = {};
        SendLine("-ERR bad upload command");
        return;
    }
    if (!IsOwnFileName(upload_.name)) {
        upload_ = {};
        SendLine("-ERR bad file name");
        return;
    }
    if (upload_.name.back() == '/' && upload_.size != 0) {
        upload_ = {};
        SendLine("-ERR a folder takes no data");
        return;
    }
    if (!store_.FitsQuota(user_, upload_.name, upload_.size)) {
        upload_ = {};
        SendLine("-ERR quota exceeded");
        return;
    }
    upload_.path = store_.NewContentPath();
    upload_.fd = open(upload_.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (upload_.fd < 0) {
        upload_ = {};
        SendLine("-ERR could not store the file");
        return;
    }
    if (upload_.size == 0) {
        FinishUpload();
        return;
    }
    SetState(base64 ? SessionState::kUploadBase64 : SessionState::kUploadRaw);
    SendLine("+OK send data");
}

void Session::DropUpload() {
    if (upload_.fd >= 0) close(upload_.fd);
    if (!upload_.path.empty()) unlink(upload_.path.c_str());
    upload_ = {};
}

bool Session::WriteUpload(const char* bytes, size_t count) {
    while (count > 0) {
        const ssize_t n = write(upload_.fd, bytes, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            DropUpload();
            SetState(SessionState::kTransaction);
            SendLine("-ERR could not store the file");
            return false;
        }
        bytes += n;
        count -= static_cast<size_t>(n);
        upload_.have += n;
    }
    return true;
}

bool Session::ReceiveRaw() {
    // The content goes to its file piece by piece as it arrives; memory holds one piece.
    // What came with the command line goes first; then the connection is read straight into
    // the piece, never past the announced size (what follows it are commands). When the
    // file cannot be written, the rest of the announced bytes cannot be told from commands:
    // the connection is closed.
    if (!input_.empty()) {
        const size_t take = static_cast<size_t>(std::min<long long>(
            static_cast<long long>(input_.size()), upload_.size - upload_.have));
        if (!WriteUpload(input_.data(), take)) {
            Close();
            return false;
        }
        input_.erase(0, take);
    }
    std::unique_ptr<char[]> piece;
    while (upload_.have < upload_.size) {
        if (!piece) piece = std::make_unique_for_overwrite<char[]>(kContentPiece);
        const ssize_t got = Receive(piece.get(), static_cast<size_t>(std::min<long long>(
                                                     upload_.size - upload_.have, kContentPiece)));
        if (got <= 0) return false;
        if (!WriteUpload(piece.get(), static_cast<size_t>(got))) {
            Close();
            return false;
        }
    }
    Record('C', "[" + std::to_string(upload_.size) + " bytes]");
    FinishUpload();
    return true;
}

void Session::FinishUpload() {
    Upload upload = std::move(upload_);
    upload_ = {};
    SetState(SessionState::kTransaction);
    if (close(upload.fd) != 0) {
        unlink(upload.path.c_str());
        SendLine("-ERR could not store the file");
        return;
    }
    StoreResult result =
        store_.PutFileFrom(user_, upload.name, upload.path, upload.size, std::move(upload.settings),
                           upload.expire, upload.merge);
    SendLine("+OK time=" + std::to_string(result.time) +
             " xchange=" + std::to_string(result.file_change) +
             " event_change=" + std::to_string(result.event_change));
}

void Session::FilePut(const std::string& a) {
    StartUpload(a, false);
}
void Session::FilePutBase64(const std::string& a) {
    StartUpload(a, true);
}

void Session::Data(const std::string& a) {
    std::optional<std::string> bytes = DecodeBase64(a);
    if (!bytes) {
        SetState(SessionState::kTransaction);
        SendLine("-ERR bad base64 data");
        return;
    }
    if (upload_.have + static_cast<long long>(bytes->size()) > upload_.size) {
        DropUpload();
        SetState(SessionState::kTransaction);
        SendLine("-ERR more data than announced");
        return;
    }
    if (!WriteUpload(bytes->data(), bytes->size())) return;
    if (upload_.have < upload_.size) {
        SendLine("+OK");
    } else {
        FinishUpload();
    }
}

void Session::Get(const std::string& name, bool base64) {
    // The installers' own names are theirs; a user's names follow the user's rules.
    if (file_owner_ == kInstallerOwner ? !IsPathName(name) : !IsOwnFileName(name)) {
        SendLine("-ERR bad file name");
        return;
    }
    // The content file stays readable while `file` is held, whatever else happens to it.
    std::optional<StoredFile> file = store_.FileInfo(file_owner_, name);
    const int fd =
        file && file->content ? open(file->content->path.c_str(), O_RDONLY | O_CLOEXEC) : -1;
    if (fd < 0) {
        SendLine("-ERR no such file");
        return;
    }
    const std::string line =
        "+OK size=" + std::to_string(file->size) + " time=" + std::to_string(file->time);
    Record('S', line);
    if (!base64 && file->size > 0) Record('S', "[" + std::to_string(file->size) + " bytes]");
    long long left = file->size;
    const bool sent = SendContent(fd, line + "\r\n", base64, &left);
    close(fd);
    // A content file cut short on disk: the client sees the connection end.
    if (sent && left > 0) Close();
}

bool Session::SendContent(int file, const std::string& head, bool base64, long long* left) {
    // One piece of the file at a time. Raw content is read straight into the buffer that is
    // written, after the reply line in the first piece; Base64 content is read into the piece
    // and its lines are gathered for one write per piece. A file that ends early ends the
    // reply where it ends (the reply line unsent when nothing could be read).
    std::unique_ptr<char[]> piece =
        std::make_unique_for_overwrite<char[]>(head.size() + kContentPiece);
    std::string lines = base64 ? head : std::string();
    size_t used = 0; // bytes of the raw buffer before the content: the reply line, then none
    if (!base64) {
        std::memcpy(piece.get(), head.data(), head.size());
        used = head.size();
    }
    while (*left > 0) {
        const ssize_t got =
            read(file, piece.get() + used,
                 static_cast<size_t>(std::min<long long>(
                     *left, static_cast<long long>(base64 ? kBase64Piece : kContentPiece))));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return true;
        *left -= got;
        if (!base64) {
            if (!Write(std::string_view(piece.get(), used + static_cast<size_t>(got))))
                return false;
            used = 0;
            continue;
        }
        for (ssize_t i = 0; i < got; i += static_cast<ssize_t>(kBase64Chunk)) {
            std::string text = EncodeBase64(std::string_view(
                piece.get() + i, std::min<size_t>(kBase64Chunk, static_cast<size_t>(got - i))));
            Record('S', text);
            lines += text;
            lines += "\r\n";
        }
        if (!Write(lines)) return false;
        lines.clear();
    }
    if (!base64) return used == 0 || Write(std::string_view(piece.get(), used));
    Record('S', ".");
    lines += ".\r\n";
    return Write(lines);
}

void Session::FileGet(const std::string& a) {
    Get(a, false);
}
void Session::FileGetBase64(const std::string& a) {
    Get(a, true);
}

void Session::FileDoFor(const std::string& a) {
    // "xfile_do_for OWNER xfile_get NAME": only the user's own files and the installers.
    size_t blank = a.find(' ');
    std::string owner = a.substr(0, blank);
    std::string verb;
    std::string name = ArgumentsOf(blank == std::string::npos ? "" : a.substr(blank + 1), &verb);
    std::optional<std::string> account = store_.ResolveOwner(owner);
    if (verb != "xfile_get" && verb != "xfile_get_base64") {
        SendLine("-ERR xfile_do_for takes xfile_get or xfile_get_base64");
        return;
    }
    if (!account || (*account != user_ && *account != kInstallerOwner)) {
        SendLine("-ERR permission denied");
        return;
    }
    verbs_.push_back(verb);
    file_owner_ = *account;
    if (FaultsAllow()) Get(name, verb == "xfile_get_base64");
}

void Session::FileDelete(const std::string& a) {
    if (!IsOwnFileName(a)) {
        SendLine("-ERR bad file name");
        return;
    }
    if (std::optional<long long> change = store_.DeleteFile(user_, a))
        SendLine("+OK xchange=" + std::to_string(*change));
    else
        SendLine("-ERR no such file");
}

void Session::FileList(const std::string& a) {
    std::vector<std::string> patterns;
    size_t start = 0;
    while (start <= a.size()) {
        size_t comma = a.find(',', start);
        if (comma == std::string::npos) comma = a.size();
        if (comma > start) patterns.push_back(a.substr(start, comma - start));
        start = comma + 1;
    }
    if (patterns.empty()) patterns.push_back("*");
    long long change = 0;
    auto files = store_.ListFiles(user_, patterns, &change);
    std::vector<std::string> lines{"+OK " + std::to_string(change)};
    for (const auto& [name, file] : files) {
        Pairs pairs{{"name", name},
                    {"size", std::to_string(file.size)},
                    {"time", std::to_string(file.time)}};
        pairs.insert(pairs.end(), file.settings.begin(), file.settings.end());
        lines.push_back(FormatPairs(pairs));
    }
    lines.push_back(".");
    SendLines(lines);
}

void Session::FilePutInfo(const std::string& a) {
    Pairs pairs = ParsePairs(a);
    std::optional<std::string> name = PairValue(pairs, "name");
    if (!name) {
        SendLine("-ERR name needed");
        return;
    }
    if (!IsOwnFileName(*name)) {
        SendLine("-ERR bad file name");
        return;
    }
    Pairs settings;
    for (auto& pair : pairs)
        if (pair.first != "name") settings.push_back(pair);
    if (std::optional<long long> change = store_.PutInfo(user_, *name, std::move(settings)))
        SendLine("+OK xchange=" + std::to_string(*change));
    else
        SendLine("-ERR no such file");
}

void Session::FileUrl(const std::string&) {
    std::string url = server_.config_.base_url;
    if (size_t at = url.find("%u"); at != std::string::npos) url.replace(at, 2, user_);
    SendLine("+OK " + url);
}

void Session::FileQuota(const std::string&) {
    long long cur = 0, max = 0;
    store_.QuotaKb(user_, &cur, &max);
    SendLine("+OK cur=" + std::to_string(cur) + " max=" + std::to_string(max));
}

void Session::FileVersion(const std::string&) {
    const Config& c = server_.config_;
    SendLine("+OK server=" + c.server_version + " beta=" + c.latest_beta +
             " release=" + c.latest_release + " require=" + c.required_version +
             " sms=" + (c.sms_allowed ? "1" : "0"));
}

void Session::UserDom(const std::string&) {
    SendLine("+OK " + store_.AddressOf(user_));
}

void Session::DownloadName(const std::string& a) {
    if (std::optional<std::string> name = store_.DownloadName(a))
        SendLine("+OK " + *name);
    else
        SendLine("-ERR no download for version " + a);
}

bool Session::CalendarAllows(bool write) {
    Rights rights = store_.RightsOf(calendar_owner_, user_);
    if (write ? rights.write : rights.read) return true;
    SendLine("-ERR permission denied");
    return false;
}

void Session::CalIdRange(const std::string&) {
    if (CalendarAllows(true))
        SendLine("+OK " + std::to_string(store_.NextIdRange(calendar_owner_)));
}

void Session::CalList(const std::string&) {
    Rights rights = store_.RightsOf(calendar_owner_, user_);
    // Without the right to read, the status line still tells the rights; no events.
    std::vector<std::string> lines{
        "+OK change=" + std::to_string(rights.read ? store_.CalendarChange(calendar_owner_) : 0) +
        " write=" + (rights.write ? "1" : "0") + " read=" + (rights.read ? "1" : "0")};
    if (rights.read)
        for (const CalendarEntry& entry : store_.CalendarList(calendar_owner_))
            lines.push_back(std::to_string(entry.id) + " " + std::to_string(entry.change));
    lines.push_back(".");
    SendLines(lines);
}

void Session::CalGet(const std::string& a) {
    if (!CalendarAllows(false)) return;
    long long id = LeadingNumber(a);
    auto event = store_.GetEvent(calendar_owner_, id);
    if (!event) {
        SendLine("-ERR no such event");
        return;
    }
    SendLine("+OK id=\"" + std::to_string(id) + "\" p_change=\"" + std::to_string(event->second) +
             "\" " + event->first);
}

void Session::CalSet(const std::string& a) {
    if (!CalendarAllows(true)) return;
    size_t blank = a.find(' ');
    long long id = LeadingNumber(a.substr(0, blank));
    if (id <= 0) {
        SendLine("-ERR bad event id");
        return;
    }
    long long change =
        store_.SetEvent(calendar_owner_, id, blank == std::string::npos ? "" : a.substr(blank + 1));
    SendLine("+OK id=" + std::to_string(id) + " p_change=\"" + std::to_string(change) + "\"" +
             (server_.config_.calendar_reload_on_save ? " x_reload=\"1\"" : ""));
}

void Session::CalDel(const std::string& a) {
    if (!CalendarAllows(true)) return;
    if (std::optional<long long> change = store_.DeleteEvent(calendar_owner_, LeadingNumber(a)))
        SendLine("+OK " + std::to_string(*change));
    else
        SendLine("-ERR no such event");
}

void Session::CalDoFor(const std::string& a) {
    size_t blank = a.find(' ');
    std::string owner = a.substr(0, blank);
    std::string rest = blank == std::string::npos ? "" : a.substr(blank + 1);
    std::string verb;
    std::string arguments = ArgumentsOf(rest, &verb);
    const Command* command = Find(verb);
    bool calendar =
        command && (command->handler == &Session::CalIdRange ||
                    command->handler == &Session::CalList || command->handler == &Session::CalGet ||
                    command->handler == &Session::CalSet || command->handler == &Session::CalDel);
    if (!calendar) {
        SendLine("-ERR xcal_do_for takes a calendar command");
        return;
    }
    std::optional<std::string> account = store_.ResolveOwner(owner);
    if (!account || *account == kInstallerOwner) {
        SendLine("-ERR no such user");
        return;
    }
    verbs_.push_back(verb);
    calendar_owner_ = *account;
    if (FaultsAllow()) (this->*command->handler)(arguments);
}

void Session::StatusSet(const std::string& a) {
    store_.SetPresence(user_, a);
    SendLine("+OK");
}

void Session::ContactStatus(const std::string&) {
    std::vector<std::string> lines{"+OK"};
    for (const auto& [address, presence] : store_.ContactStatus(user_))
        lines.push_back(address + " " + presence);
    lines.push_back(".");
    SendLines(lines);
}

// ---- Server ---------------------------------------------------------------------------

Server::Server(Config config) : config_(std::move(config)) {}

Server::~Server() {
    Stop();
}

bool Server::Start(std::string* error) {
    std::string ignored;
    if (!error) error = &ignored;
    // A client that goes away must not end the test process with SIGPIPE (TLS writes go
    // through write(), which has no MSG_NOSIGNAL).
    struct sigaction current {};
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
        signal(SIGPIPE, SIG_IGN);
    if (!config_.certificate_file.empty() && !config_.key_file.empty()) {
        SSL_CTX* context = SSL_CTX_new(TLS_server_method());
        if (!context ||
            SSL_CTX_use_certificate_chain_file(context, config_.certificate_file.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(context, config_.key_file.c_str(), SSL_FILETYPE_PEM) != 1) {
            *error = "TLS set-up: " + OpenSslError();
            if (context) SSL_CTX_free(context);
            return false;
        }
        tls_context_ = context;
    }
    stopping_ = false;
    if (config_.plain_port || !plain_port_) plain_port_ = config_.plain_port;
    plain_listener_ = Listen(&plain_port_, error);
    if (plain_listener_ < 0) return false;
    if (tls_context_) {
        if (config_.tls_port || !tls_port_) tls_port_ = config_.tls_port;
        tls_listener_ = Listen(&tls_port_, error);
        if (tls_listener_ < 0) {
            Stop();
            return false;
        }
    }
    if (pipe2(stop_pipe_, O_CLOEXEC) != 0) {
        *error = std::string("pipe: ") + std::strerror(errno);
        Stop();
        return false;
    }
    acceptor_ = std::thread([this] { AcceptLoop(); });
    return true;
}

void Server::AcceptLoop() {
    while (!stopping_) {
        pollfd fds[3] = {
            {stop_pipe_[0], POLLIN, 0}, {plain_listener_, POLLIN, 0}, {tls_listener_, POLLIN, 0}};
        int count = tls_listener_ >= 0 ? 3 : 2;
        if (poll(fds, count, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[0].revents) return;
        for (int i = 1; i < count; ++i) {
            if (!(fds[i].revents & POLLIN)) continue;
            int fd = accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            bool tls = i == 2;
            int id = ++connections_;
            auto worker = std::make_unique<Worker>();
            worker->fd = fd;
            Worker* raw = worker.get();
            std::lock_guard lock(mutex_);
            // Finished connections are joined here, so a long test does not pile them up.
            for (auto it = workers_.begin(); it != workers_.end();) {
                if ((*it)->done) {
                    (*it)->thread.join();
                    close((*it)->fd);
                    it = workers_.erase(it);
                } else {
                    ++it;
                }
            }
            raw->thread = std::thread([this, raw, id, fd, tls] {
                {
                    Session session(*this, id, fd, tls);
                    session.Run();
                }
                raw->done = true;
            });
            workers_.push_back(std::move(worker));
        }
    }
}

void Server::Stop() {
    stopping_ = true;
    if (stop_pipe_[1] >= 0) {
        char byte = 0;
        [[maybe_unused]] ssize_t n = write(stop_pipe_[1], &byte, 1);
    }
    if (acceptor_.joinable()) acceptor_.join();
    std::vector<std::unique_ptr<Worker>> workers;
    {
        std::lock_guard lock(mutex_);
        workers.swap(workers_);
    }
    for (auto& worker : workers)
        shutdown(worker->fd, SHUT_RDWR);
    for (auto& worker : workers) {
        worker->thread.join();
        close(worker->fd);
    }
    for (int* fd : {&plain_listener_, &tls_listener_, &stop_pipe_[0], &stop_pipe_[1]}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
    if (tls_context_) SSL_CTX_free(static_cast<SSL_CTX*>(tls_context_));
    tls_context_ = nullptr;
}

Server::Faults Server::CurrentFaults() const {
    std::lock_guard lock(mutex_);
    return faults_;
}

void Server::CloseAfterBytes(size_t bytes) {
    std::lock_guard lock(mutex_);
    faults_.close_after = bytes;
}

void Server::Delay(const std::string& verb, std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    faults_.delays.emplace_back(verb, delay);
}

void Server::Refuse(const std::string& verb, const std::string& reply) {
    std::lock_guard lock(mutex_);
    faults_.refusals.emplace_back(verb, reply);
}

void Server::Split(const std::string& verb, size_t bytes, std::chrono::milliseconds pause) {
    std::lock_guard lock(mutex_);
    faults_.splits.push_back({verb, bytes, pause});
}

void Server::ClearFaults() {
    std::lock_guard lock(mutex_);
    faults_ = {};
}

void Server::Record(int connection, char direction, const std::string& line) {
    std::function<void(const TranscriptEntry&)> sink;
    TranscriptEntry entry{connection, direction, line};
    {
        std::lock_guard lock(mutex_);
        transcript_.push_back(entry);
        sink = sink_;
    }
    if (sink) sink(entry);
}

std::vector<TranscriptEntry> Server::Transcript() const {
    std::lock_guard lock(mutex_);
    return transcript_;
}

void Server::ClearTranscript() {
    std::lock_guard lock(mutex_);
    transcript_.clear();
}

void Server::SetTranscriptSink(std::function<void(const TranscriptEntry&)> sink) {
    std::lock_guard lock(mutex_);
    sink_ = std::move(sink);
}

} // namespace quillpost
