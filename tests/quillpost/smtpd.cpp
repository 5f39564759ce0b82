// The aiosmtpd peer (see smtpd.h).
#include "tests/quillpost/smtpd.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/quillpost/childproc.h"
#include "tests/quillpost/testserver.h"

// Runs an aiosmtpd server as a child python3 process and reads back what it recorded. Start makes
// a fresh folder, puts a certificate and the script there, spawns the interpreter and waits for
// the port file that the script writes once it listens. From then on the two processes share just
// the folder: the script appends one line per event to "records", and Count and Records read that
// file anew at each call. Stop ends the child and removes the folder, so records have to be read
// before it.
extern char** environ;

namespace quillpost {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPython = "/usr/bin/python3";

// Fields are written in hexadecimal, so that any byte survives the record file.
const char kScript[] = R"PY(
import asyncio, ssl, sys
from aiosmtpd.smtp import SMTP, AuthResult

records_path, port_path, tls, auth_tls, user, password, cert, key = sys.argv[1:9]
records = open(records_path, 'a')

def record(kind, session, *fields):
    text = '\t'.join([kind, '1' if session.ssl is not None else '0'] +
                     [f.hex() for f in fields])
    records.write(text + '\n')
    records.flush()

class Handler:
    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        session.host_name = hostname
        record('ehlo', session, hostname.encode('latin-1'))
        return responses

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.startswith('refuse'):
            return '550 5.1.1 no such user'
        if address.startswith('later'):
            return '450 4.2.1 try again later'
        envelope.rcpt_tos.append(address)
        return '250 OK'

    async def handle_DATA(self, server, session, envelope):
        content = envelope.original_content
        if b'REJECT-ME' in content:
            return '554 5.6.0 message rejected'
        if b'DROP-ME' in content:
            server.transport.abort()
            return '451 4.3.0 never written'
        record('message', session, envelope.mail_from.encode('latin-1'),
               ','.join(envelope.rcpt_tos).encode('latin-1'), content)
        return '250 OK queued'

    async def handle_QUIT(self, server, session, envelope):
        record('quit', session)
        return '221 bye'

def authenticator(server, session, envelope, mechanism, auth_data):
    record('auth', session, auth_data.login, auth_data.password)
    return AuthResult(success=(auth_data.login == user.encode() and
                               auth_data.password == password.encode()), handled=False)

context = None
if tls == '1':
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(cert, key)

async def main():
    loop = asyncio.get_running_loop()
    server = await loop.create_server(
        lambda: SMTP(Handler(), hostname='localhost', tls_context=context,
                     authenticator=authenticator, auth_require_tls=(auth_tls == '1'),
                     loop=loop),
        '127.0.0.1', 0)
    with open(port_path + '.new', 'w') as f:
        f.write(str(server.sockets[0].getsockname()[1]))
    import os
    os.rename(port_path + '.new', port_path)
    await server.serve_forever()

asyncio.run(main())
)PY";

// Maps one digit to its value, 'c' to 12 for example; a character that is no hexadecimal digit
// counts as 0 and is not reported.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

// One pass without a temporary per byte: a test may read a record of megabytes many times.
std::string FromHex(const std::string& hex) {
    std::string bytes;
    bytes.reserve(hex.size() / 2);
    // Two digits make one byte: "4a6f" gives 4*16+10 = 74 and 6*16+15 = 111, which is "Jo". An odd
    // last digit is left out.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(HexDigit(hex[i]) * 16 + HexDigit(hex[i + 1]));
    return bytes;
}

} // namespace

Smtpd::Smtpd(SmtpdConfig config) : config_(std::move(config)) {}

Smtpd::~Smtpd() {
    Stop();
}

// Finds out by trying: python3 is started to import the module, and exit status 0 means it is
// there. An interpreter that is missing, cannot be started or dies from a signal gives false.
bool Smtpd::Installed() {
    if (access(kPython, X_OK) != 0) return false;
    const char* argv[] = {kPython, "-c", "import aiosmtpd", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A failed import prints a traceback, which would otherwise land in the output of the test
    // run.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc =
        posix_spawn(&pid, kPython, &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    // Besides fetching the status, this reaps the child, so no zombie process is left behind.
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool Smtpd::Start(std::string* error) {
    // Each failure leaves through here, so that a half-made start gives back its child and folder
    // by way of Stop.
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        Stop();
        return false;
    };
    // A writable array, because mkdtemp replaces the X's in place with the name it chose.
    char pattern[] = "/tmp/qm-smtpd.XXXXXX";
    if (!mkdtemp(pattern)) return fail("cannot make a folder under /tmp");
    folder_ = pattern;
    std::string key;
    if (!WriteTestCertificate(folder_, &certificate_, &key, error)) return fail(*error);
    {
        // The inner block closes the stream, and so flushes the script to disk, before python3 is
        // started on it.
        std::ofstream script(folder_ + "/smtpd.py");
        script << kScript;
    }
    const std::string records = folder_ + "/records";
    const std::string port_file = folder_ + "/port";
    const std::string script = folder_ + "/smtpd.py";
    // The order has to match the script's unpacking of sys.argv[1:9]: records, port file, the two
    // flags, user, password, certificate, key. The pointers refer to strings that must outlive the
    // posix_spawn call.
    const char* argv[] = {kPython,
                          script.c_str(),
                          records.c_str(),
                          port_file.c_str(),
                          config_.tls ? "1" : "0",
                          config_.auth_needs_tls ? "1" : "0",
                          config_.user.c_str(),
                          config_.password.c_str(),
                          certificate_.c_str(),
                          key.c_str(),
                          nullptr};
    const std::string out = folder_ + "/out";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    // The actions run in order, so descriptor 1 already points to the "out" file here, and error
    // output joins normal output in it.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int rc =
        posix_spawn(&pid, kPython, &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number instead of setting errno, hence strerror(rc).
    if (rc != 0) return fail(std::string("cannot start python3: ") + std::strerror(rc));
    pid_ = pid;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
        // The script writes the number to "port.new" and renames it, so a port file that has text
        // holds the complete number. The loop looks again every 20 ms, for up to 20 seconds.
        const std::string text = ReadWholeFile(port_file);
        if (!text.empty()) {
            port_ = std::atoi(text.c_str());
            return true;
        }
        int status = 0;
        // A child that has already exited is reaped here, and pid_ goes back to -1 so that Stop is
        // not handed a process number that is no longer ours.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The output is read while the argument is built, before fail calls Stop and the folder
    // disappears.
    return fail("aiosmtpd did not start:\n" + ReadWholeFile(out));
}

void Smtpd::Stop() {
    StopChildAndRemoveFolder(pid_, folder_);
}

int Smtpd::Count(const std::string& kind) const {
    const std::string text = ReadWholeFile(folder_ + "/records");
    // The tab belongs to the comparison, so that a kind is matched as a whole field and not as the
    // beginning of a longer one.
    const std::string start = kind + "\t";
    int count = 0;
    for (std::size_t at = 0; at < text.size();) {
        if (text.compare(at, start.size(), start) == 0) ++count;
        const std::size_t end = text.find('\n', at);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return count;
}

// Splits each line at its tabs into kind, TLS flag and hexadecimal fields. "auth\t1\t616e6e\t7077"
// becomes kind "auth", tls true and the fields "ann" and "pw".
std::vector<SmtpdRecord> Smtpd::Records() const {
    std::vector<SmtpdRecord> all;
    std::istringstream in(ReadWholeFile(folder_ + "/records"));
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> parts;
        std::size_t from = 0;
        for (std::size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
            parts.push_back(line.substr(from, tab - from));
        // The last field has no tab after it; an empty one is still added, so an empty value keeps
        // its place among the fields.
        parts.push_back(line.substr(from));
        // A "quit" record has just kind and flag and passes with no fields; a line without a tab
        // is skipped.
        if (parts.size() < 2) continue;
        SmtpdRecord record;
        record.kind = parts[0];
        record.tls = parts[1] == "1";
        for (std::size_t i = 2; i < parts.size(); ++i)
            record.fields.push_back(FromHex(parts[i]));
        all.push_back(record);
    }
    return all;
}

} // namespace quillpost
