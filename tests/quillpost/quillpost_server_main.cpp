// quillpost_server: the Quillpost test server as a program on a loopback port, for trying
// a client by hand or from a test that needs a separate process.
//
//   quillpost_server --port N --user NAME --password-file FILE [--data DIR]
//                    [--tls-port N --cert FILE --key FILE] [--transcript]
//                    [--event NUMBER=TEXT]... [--state DIR]
//                    [--other-user NAME [--other-event NUMBER=TEXT]...]
//
// The password is read from the first line of FILE, so it never shows in a process list.
// Every regular file below DIR is served as the user's file of the same relative name
// ("DIR/web/a.txt" is "web/a.txt"). Each --event puts an event of that number and text (its
// "x_name=..." pairs) into the user's calendar. --other-user adds a second account (with the
// same password) that lets the user read its calendar, and each --other-event puts an event
// into that calendar, so that the user has a shared calendar to look at. The program prints "listening on 127.0.0.1:PORT"
// (and "tls on 127.0.0.1:PORT") once it accepts connections; port 0 picks a free one. It runs until
// SIGINT or SIGTERM. With --transcript every line is echoed to standard output.
//
// With --state the user's account is kept in that folder (Store::SaveState) after every
// change and at the end, and a later run with the same folder goes on where this one
// stopped: its files, times, calendar and counters, so that a client that synchronised with
// the earlier run finds the same server. --data and --event only seed a state folder that
// holds no state yet; a state that cannot be read ends the program before it listens (it is
// never taken for an empty account). The second account is kept in the folder's sub-folder of
// its name, and seeded the same way.
#include "tests/quillpost/testserver.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

int Usage(const std::string& problem) {
    std::cerr << "quillpost_server: " << problem << "\n"
              << "usage: quillpost_server --port N --user NAME --password-file FILE"
                 " [--data DIR] [--tls-port N --cert FILE --key FILE] [--transcript]"
                 " [--event NUMBER=TEXT]... [--state DIR]"
                 " [--other-user NAME [--other-event NUMBER=TEXT]...]\n";
    return 2;
}

bool LoadData(quillpost::Server& server, const std::string& user, const std::string& dir) {
    std::error_code error;
    std::filesystem::recursive_directory_iterator it(dir, error), end;
    if (error) {
        std::cerr << "quillpost_server: cannot read " << dir << ": " << error.message() << "\n";
        return false;
    }
    for (; it != end; it.increment(error)) {
        if (error) return false;
        if (!it->is_regular_file()) continue;
        std::ifstream in(it->path(), std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        std::string name = std::filesystem::relative(it->path(), dir).generic_string();
        server.store().PutFile(user, name, content.str(), {}, 0);
    }
    return true;
}

// Reads "NUMBER=TEXT" of --event and --other-event; false when NUMBER is not positive.
bool ParseEvent(const std::string& text, std::vector<std::pair<long long, std::string>>* events) {
    const size_t equals = text.find('=');
    char* end = nullptr;
    const long long number = equals == std::string::npos ? 0 : std::strtoll(text.c_str(), &end, 10);
    if (number <= 0 || end != text.c_str() + equals) return false;
    events->emplace_back(number, text.substr(equals + 1));
    return true;
}

// The account's kept state in place of its seed, or the seed when the folder keeps none yet.
bool LoadOrSeed(quillpost::Server& server, const std::string& user, const std::string& state_dir,
                const std::string& data_dir,
                const std::vector<std::pair<long long, std::string>>& events) {
    std::string error;
    const bool kept = !state_dir.empty() &&
                      std::filesystem::exists(std::filesystem::path(state_dir) / "state.txt");
    if (kept) {
        if (!server.store().LoadState(user, state_dir, &error)) {
            std::cerr << "quillpost_server: " << error << "\n";
            return false;
        }
        return true;
    }
    if (!data_dir.empty() && !LoadData(server, user, data_dir)) return false;
    for (const auto& [number, event_text] : events)
        server.store().SetEvent(user, number, event_text);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    quillpost::Config config;
    std::string user, password_file, data_dir, state_dir, other_user;
    bool transcript = false;
    bool have_port = false;
    std::vector<std::pair<long long, std::string>> events, other_events;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](std::string* out) {
            if (i + 1 >= argc) return false;
            *out = argv[++i];
            return true;
        };
        std::string text;
        if (arg == "--port" && value(&text)) {
            config.plain_port = std::stoi(text);
            have_port = true;
        } else if (arg == "--tls-port" && value(&text)) {
            config.tls_port = std::stoi(text);
        } else if (arg == "--user" && value(&user)) {
        } else if (arg == "--password-file" && value(&password_file)) {
        } else if (arg == "--data" && value(&data_dir)) {
        } else if (arg == "--state" && value(&state_dir)) {
        } else if (arg == "--cert" && value(&config.certificate_file)) {
        } else if (arg == "--key" && value(&config.key_file)) {
        } else if (arg == "--event" && value(&text)) {
            if (!ParseEvent(text, &events))
                return Usage("--event needs NUMBER=TEXT with a positive number: " + text);
        } else if (arg == "--other-user" && value(&other_user)) {
        } else if (arg == "--other-event" && value(&text)) {
            if (!ParseEvent(text, &other_events))
                return Usage("--other-event needs NUMBER=TEXT with a positive number: " + text);
        } else if (arg == "--transcript") {
            transcript = true;
        } else {
            return Usage("unexpected argument " + arg);
        }
    }
    if (!have_port || user.empty() || password_file.empty())
        return Usage("--port, --user and --password-file are needed");
    if (!other_events.empty() && other_user.empty()) return Usage("--other-event needs --other-user");
    if (!other_user.empty() && other_user == user) return Usage("--other-user must differ from --user");
    std::ifstream in(password_file);
    std::string password;
    if (!std::getline(in, password) || password.empty())
        return Usage("no password in " + password_file);

    // Block the stop signals before any thread starts, so that only sigwait sees them.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    quillpost::Server server(config);
    server.store().AddUser(user, password);
    std::string error;
    if (!LoadOrSeed(server, user, state_dir, data_dir, events)) return 1;
    const std::string other_state =
        state_dir.empty() || other_user.empty()
            ? std::string()
            : (std::filesystem::path(state_dir) / other_user).string();
    if (!other_user.empty()) {
        server.store().AddUser(other_user, password);
        if (!LoadOrSeed(server, other_user, other_state, "", other_events)) return 1;
        // Kept with the second account's state too; set again each run all the same.
        server.store().SetRights(other_user, user, {true, false});
    }
    // Kept after every change: a run that ends without its SIGTERM loses nothing but the
    // change of its last moments.
    unsigned long long saved = 0;
    auto save = [&]() {
        if (state_dir.empty()) return true;
        const unsigned long long generation = server.store().Generation();
        if (generation == saved) return true;
        if (!server.store().SaveState(user, state_dir, &error) ||
            (!other_state.empty() && !server.store().SaveState(other_user, other_state, &error))) {
            std::cerr << "quillpost_server: " << error << "\n";
            return false;
        }
        saved = generation;
        return true;
    };
    if (!save()) return 1;
    if (transcript)
        server.SetTranscriptSink([](const quillpost::TranscriptEntry& entry) {
            std::printf("%d %c: %s\n", entry.connection, entry.direction, entry.line.c_str());
            std::fflush(stdout);
        });
    if (!server.Start(&error)) {
        std::cerr << "quillpost_server: " << error << "\n";
        return 1;
    }
    std::printf("listening on 127.0.0.1:%d\n", server.plain_port());
    if (server.tls_port()) std::printf("tls on 127.0.0.1:%d\n", server.tls_port());
    std::fflush(stdout);
    // The stop signals come through a descriptor, the store's changes through another.
    const int signals = signalfd(-1, &stop, SFD_CLOEXEC);
    const int changes = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (signals < 0 || changes < 0) {
        std::perror("quillpost_server");
        server.Stop();
        return 1;
    }
    if (!state_dir.empty()) server.store().AddWaiter(changes);
    int code = 0;
    for (;;) {
        pollfd waits[2] = {{signals, POLLIN, 0}, {changes, POLLIN, 0}};
        if (poll(waits, 2, -1) < 0) {
            if (errno == EINTR) continue;
            std::perror("quillpost_server");
            code = 1;
            break;
        }
        if (waits[0].revents) break;
        if (waits[1].revents) {
            std::uint64_t count = 0;
            [[maybe_unused]] ssize_t n = read(changes, &count, sizeof count);
            if (!save()) code = 1;
        }
    }
    server.store().RemoveWaiter(changes);
    server.Stop();
    if (!save()) code = 1;
    close(changes);
    close(signals);
    return code;
}
