// A Quillpost test server: a stand-in for the mail server that Quillmate's network layer
// and sync talk to, for tests only. It speaks POP3 (RFC 1939, with STLS of RFC 2595) and
// the Quillpost extension commands, on loopback, in plain text and under TLS, and keeps
// one shared state per user (store.h) across all its connections, so that two clients
// logged in as one user behave as two computers of that user.
//
// Use it in-process (construct a Server, Start it, connect to plain_port() or tls_port())
// or as the program quillpost_server (see quillpost_server_main.cpp). It depends on the
// C++ standard library, POSIX sockets and OpenSSL only. Start() ignores SIGPIPE when it
// is at its default, so a client that goes away cannot end the test process.
//
// ## Connections
// Each connection is served by its own thread as one session, a state machine whose
// states are `SessionState` (testserver.cpp) and whose only state-changing function is
// `Session::SetState`. A plain connection gets the greeting at once; a connection to the
// TLS port first completes the TLS handshake. "stls" before login switches a plain
// connection to TLS (when a certificate is configured). Lines end in CR LF; a lone LF is
// accepted. Verbs are matched without regard to case.
//
// ## Commands (one table, `kCommands` in testserver.cpp)
// Replies are one line unless marked "multi": a '+' line, data lines (dot-stuffed where
// they can begin with '.') and the line ".". "L" = logged in; "r"/"w" = needs the right
// to read/write the calendar (always held on one's own).
// clang-format off
// | command                                  | when  | reply                                 |
// |------------------------------------------|-------|---------------------------------------|
// | (connect)                                | -     | `Config::greeting`                    |
// | user NAME                                | not L | "+OK"                                 |
// | pass PASSWORD                            | user  | "+OK logged in" / "-ERR invalid login"|
// | quillmate_user NAME VERSION              | not L | "+OK"; VERSION kept per user          |
// | quillmate_pass PASSWORD                  | q._u. | as pass                               |
// | stls                                     | not L | "+OK Begin TLS", handshake; or "-ERR" |
// | QUIT                                     | any   | "+OK bye", dele'd mail removed, close |
// | stat                                     | L     | "+OK COUNT OCTETS"                    |
// | list [N]                                 | L     | multi "N SIZE"; with N "+OK N SIZE"   |
// | uidl [N]                                 | L     | multi "N UID"; with N "+OK N UID"     |
// | retr N                                   | L     | multi: the message                    |
// | top N LINES                              | L     | multi: headers, blank, LINES of body  |
// | dele N                                   | L     | "+OK ..."; "-ERR no such message"     |
// | noop                                     | L     | "+OK"                                 |
// | rset                                     | L     | "+OK maildrop has N messages (M       |
// |                                          |       | octets)"; every dele undone           |
// | capa                                     | not L,| multi "TOP", "USER", "UIDL", and      |
// |                                          | L     | "STLS" where stls can be used         |
// | top xCOMMAND ...                         | L     | the extension command itself          |
// | xfile_time ZONE                          | L     | "+OK"                                 |
// | xvirus_scanner_detect                    | L     | multi "+OK", ".", in one write        |
// | xdummy (sent as "top xdummy")            | L     | multi "+OK", "."                      |
// | xrepeat                                  | L     | previous command of the connection,   |
// |                                          |       | run again; "-ERR nothing to repeat"   |
// | XBIG_LINE_START TEXT                     | L     | "+OK"; TEXT starts a framed command   |
// | XBIG_LINE TEXT                           | frame | "+OK"; TEXT appended (blanks kept)    |
// | XBIG_LINE_END TEXT                       | frame | the reply to the whole command        |
// | xlisten timeout=S [xcal=V] [xfile=V]     | L     | one line (see Long poll)              |
// |         [ADDRESS=V ...]                  |       |                                       |
// | xfile_put x name="N" size="S"            | L     | see Transfers                         |
// |   [expire="E"] [merge="1"] SETTINGS      |       |                                       |
// | xfile_put_base64 x ... (as xfile_put)    | L     | see Transfers                         |
// | xdata BASE64                             | b64 up| "+OK"; the last one the final reply   |
// | xfile_get NAME                           | L     | "+OK size=S time=T", S raw bytes      |
// | xfile_get_base64 NAME                    | L     | multi "+OK size=S time=T", Base64     |
// |                                          |       | lines of 800 characters               |
// | xfile_do_for OWNER xfile_get[_base64] N  | L     | as above, OWNER only the user itself  |
// |                                          |       | or "$quillmate" (the installers)      |
// | xfile_delete NAME                        | L     | "+OK xchange=C"                       |
// | xfile_liste PATTERN[,PATTERN...]         | L     | multi "+OK C", one pair-text line per |
// |                                          |       | file: name, size, time, settings      |
// | xfile_put_info name="N" SETTINGS         | L     | "+OK xchange=C"                       |
// | xfile_url                                | L     | "+OK " `Config::base_url` (%u: user)  |
// | xfile_quota                              | L     | "+OK cur=KB max=KB" (max 0: no limit) |
// | xfile_version                            | L     | "+OK server=V beta=V release=V        |
// |                                          |       | require=V sms=0|1" from `Config`      |
// | xget_userdom                             | L     | "+OK " the user's address             |
// | xquillmate_download_name VERSION         | L     | "+OK NAME" of VERSION's installer     |
// | xcal_id_range                            | L, w  | "+OK N", N a fresh multiple of 1000   |
// | xcal_list                                | L     | multi "+OK change=C write=W read=R",  |
// |                                          |       | with r: "ID P_CHANGE" lines           |
// | xcal_get ID                              | L, r  | "+OK id="ID" p_change="P" PAIRS"      |
// | xcal_set ID PAIRS                        | L, w  | "+OK id=ID p_change="P"" (+ x_reload) |
// | xcal_del ID                              | L, w  | "+OK C", C the new change value       |
// | xcal_do_for OWNER xcal_...               | L     | that command on OWNER's calendar      |
// | xstatus_set PRESENCE                     | L     | "+OK"                                 |
// | xcontact_status                          | L     | multi "+OK", "ADDRESS PRESENCE" per   |
// |                                          |       | other user with a presence            |
// clang-format on
// Anything else: "-ERR unknown command"; a command before login: "-ERR not logged in"; a
// framing or data line out of place: "-ERR not allowed now"; noop, rset or capa with an
// argument: "-ERR ... takes no arguments" (RFC 1939, RFC 2449). Every refusal begins with
// "-ERR" (missing files, events and users, denied rights, malformed commands).
//
// ## File names
// A user's file is named as the client names it on the server: a file at the top
// ("default.abk", "Quillmate_Global_Prefs.txt") or an item of the shared tree, "web/"
// followed by its "/"-separated path (a folder's name ends in "/", the tree's top folder is
// "web/"). Every other name is refused with "-ERR bad file name" by the uploads, the
// settings upload, the deletion and the download, before anything is stored or sent: a
// "/"-name outside "web/" ("sub/x.txt"), an empty, "." or ".." component ("web/../evil",
// "web//x", "web/./x"), a leading "/", a backslash and any control character. The
// installers of "$quillmate" keep names of any folder ("1.5b/quillmate") under the same
// component rules. A folder ("web/dir/") is uploaded with size 0; data for it is refused
// with "-ERR a folder takes no data". The store itself (store.h), which tests seed
// directly, takes any name.
//
// ## Transfers
// An upload command is answered "+OK send data" and then takes exactly S raw bytes
// ("xfile_put") or "xdata" lines until S decoded bytes have come ("xfile_put_base64"); the
// reply after the data (for S = 0, the reply to the command itself) is
// "+OK time=T xchange=C event_change=E": the file's server time (strictly increasing per
// user), the user's file change counter and calendar change value. An upload that would
// pass the user's quota is refused before any data with "-ERR quota exceeded". With merge="1"
// the content is merged into the stored copy, per entry line the newer stamp winning
// (MergeStampedLines, store.h); a file not yet stored is stored as sent. expire="E" removes
// the file E seconds later. Sizes are 64-bit (up to 64 GiB per upload, larger is "-ERR bad
// upload command"). Content is streamed between the connection and the store's files in
// pieces of 256 KiB, received straight into the piece that is written to the file and read
// straight into the piece that is written to the connection (after the reply line in the
// first), so a server moving a file of gigabytes holds at most one piece of it in memory and
// copies each byte once on its way; Base64 downloads read whole lines' worth at a time, so every
// line but the last has 800 characters. A content file that cannot be written is "-ERR could not
// store the file" (a raw upload's connection is then closed, since the rest of its bytes cannot be
// told from commands).
//
// ## Long poll
// "xlisten" is held until one of the values it carries differs from the store (own
// calendar -> "+OK XCAL -", a readable contact calendar -> "+OK XCAL ADDRESS", files ->
// "+OK XFILE"), another user's presence changes ("+OK XSTATUS ADDRESS PRESENCE"), or its
// time-out passes ("+OK TIMEOUT"; the time-out is the given one, capped by
// `Config::max_listen`). A change made through any connection, or through this class,
// wakes it at once. When the client sends another command first (it abandons the poll),
// the poll is answered with exactly one line and then that command is served. Every poll
// is answered exactly once.
//
// ## Faults (scripted by the test, applied to every connection while they are set)
// - `CloseAfterBytes(n)`: a connection is closed once n bytes were written to it in all
//   (the last write is cut to fit).
// - `Delay(verb, d)`: the reply to each command with that verb waits d first ("greeting"
//   names the greeting).
// - `Refuse(verb, line)`: each command with that verb is answered with `line` (by default
//   "-ERR refused") and not carried out; an upload so refused takes no data.
// - `Split(verb, bytes, pause)`: the reply to that verb is written in pieces of `bytes`
//   bytes with `pause` between them, so the client receives it in several deliveries.
// A verb matches the command as received or the command it stands for ("top xcal_list"
// matches "top" and "xcal_list", "xrepeat" also the repeated verb, a framed command its
// own verb). `ClearFaults` removes them all.
//
// ## Transcript
// Every line received ("C") and sent ("S") is recorded with its connection number
// (from 1, in accept order); raw data as "[N bytes]". Password arguments are recorded as
// "****". `Transcript()` gives a copy; `SetTranscriptSink` also passes each entry on.
#pragma once

#include "tests/quillpost/store.h"

#include <cstddef>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quillpost {

struct Config {
    std::string greeting = "+OK Quillpost test server ready";
    // The product login verbs.
    std::string product_user_verb = "quillmate_user";
    std::string product_pass_verb = "quillmate_pass";
    // 0 picks a free port.
    int plain_port = 0;
    int tls_port = 0;
    // PEM files; with both set, "stls" is offered and the TLS port is opened.
    std::string certificate_file;
    std::string key_file;
    // The longest a long poll is held, whatever time-out it asks for.
    std::chrono::milliseconds max_listen{60'000};
    std::string server_version = "1.4e";
    std::string latest_beta = "";
    std::string latest_release = "";
    std::string required_version = "";
    bool sms_allowed = false;
    std::string base_url = "http://127.0.0.1/quillpost/%u/";
    // Ask the client to fetch every saved calendar event again.
    bool calendar_reload_on_save = false;
};

struct TranscriptEntry {
    int connection;
    char direction; // 'C' received from the client, 'S' sent by the server
    std::string line;
};

class Server {
  public:
    explicit Server(Config config = {});
    ~Server(); // stops the server
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Opens the loopback listeners and starts accepting. False, with `error` set, when a
    // port cannot be opened or the certificate or key cannot be loaded. Started again after
    // Stop, it listens on the ports it had (a server come back after a restart) and keeps its
    // store.
    bool Start(std::string* error = nullptr);
    // Closes the listeners and every connection, and waits for their threads.
    void Stop();

    int plain_port() const { return plain_port_; }
    int tls_port() const { return tls_port_; }

    // The shared state, for seeding it and for checking what clients did.
    Store& store() { return store_; }
    const Config& config() const { return config_; }

    void CloseAfterBytes(size_t bytes);
    void Delay(const std::string& verb, std::chrono::milliseconds delay);
    void Refuse(const std::string& verb, const std::string& reply = "-ERR refused");
    void Split(const std::string& verb, size_t bytes, std::chrono::milliseconds pause);
    void ClearFaults();

    std::vector<TranscriptEntry> Transcript() const;
    void ClearTranscript();
    void SetTranscriptSink(std::function<void(const TranscriptEntry&)> sink);
    // Number of connections accepted so far.
    int Connections() const { return connections_.load(); }

  private:
    friend class Session;
    struct Faults {
        std::optional<size_t> close_after;
        std::vector<std::pair<std::string, std::chrono::milliseconds>> delays;
        std::vector<std::pair<std::string, std::string>> refusals;
        struct SplitFault {
            std::string verb;
            size_t bytes;
            std::chrono::milliseconds pause;
        };
        std::vector<SplitFault> splits;
    };
    struct Worker;

    Faults CurrentFaults() const;
    void Record(int connection, char direction, const std::string& line);
    void AcceptLoop();

    Config config_;
    Store store_;
    void* tls_context_ = nullptr; // SSL_CTX, kept out of this header
    int plain_listener_ = -1;
    int tls_listener_ = -1;
    int plain_port_ = 0;
    int tls_port_ = 0;
    int stop_pipe_[2] = {-1, -1};
    std::thread acceptor_;
    std::atomic<int> connections_{0};
    std::atomic<bool> stopping_{false};

    mutable std::mutex mutex_; // faults, transcript, workers
    Faults faults_;
    std::vector<TranscriptEntry> transcript_;
    std::function<void(const TranscriptEntry&)> sink_;
    std::vector<std::unique_ptr<Worker>> workers_;
};

// Writes a fresh self-signed certificate for "127.0.0.1"/"localhost" and its private key
// as PEM files into `dir`; the paths are returned through the pointers. False with
// `error` set when OpenSSL fails or a file cannot be written.
bool WriteTestCertificate(const std::string& dir, std::string* certificate_file,
                          std::string* key_file, std::string* error = nullptr);

} // namespace quillpost
