// quillpost_server: the Quillpost test server as a program on a loopback port, for trying
// a client by hand or from a test that needs a separate process.
//
//   quillpost_server --port N --user NAME --password-file FILE [--data DIR]
//                    [--tls-port N --cert FILE --key FILE] [--transcript]
//                    [--event NUMBER=TEXT]...
//
// The password is read from the first line of FILE, so it never shows in a process list.
// Every regular file below DIR is served as the user's file of the same relative name
// ("DIR/web/a.txt" is "web/a.txt"). Each --event puts an event of that number and text (its
// "x_name=..." pairs) into the user's calendar. The program prints "listening on 127.0.0.1:PORT"
// (and "tls on 127.0.0.1:PORT") once it accepts connections; port 0 picks a free one. It runs until
// SIGINT or SIGTERM. With --transcript every line is echoed to standard output.
#include "tests/quillpost/testserver.h"

#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

int Usage(const std::string& problem) {
    std::cerr << "quillpost_server: " << problem << "\n"
              << "usage: quillpost_server --port N --user NAME --password-file FILE"
                 " [--data DIR] [--tls-port N --cert FILE --key FILE] [--transcript]"
                 " [--event NUMBER=TEXT]...\n";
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

} // namespace

int main(int argc, char** argv) {
    quillpost::Config config;
    std::string user, password_file, data_dir;
    bool transcript = false;
    bool have_port = false;
    std::vector<std::pair<long long, std::string>> events;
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
        } else if (arg == "--cert" && value(&config.certificate_file)) {
        } else if (arg == "--key" && value(&config.key_file)) {
        } else if (arg == "--event" && value(&text)) {
            const size_t equals = text.find('=');
            char* end = nullptr;
            const long long number =
                equals == std::string::npos ? 0 : std::strtoll(text.c_str(), &end, 10);
            if (number <= 0 || end != text.c_str() + equals)
                return Usage("--event needs NUMBER=TEXT with a positive number: " + text);
            events.emplace_back(number, text.substr(equals + 1));
        } else if (arg == "--transcript") {
            transcript = true;
        } else {
            return Usage("unexpected argument " + arg);
        }
    }
    if (!have_port || user.empty() || password_file.empty())
        return Usage("--port, --user and --password-file are needed");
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
    if (!data_dir.empty() && !LoadData(server, user, data_dir)) return 1;
    for (const auto& [number, event_text] : events)
        server.store().SetEvent(user, number, event_text);
    if (transcript)
        server.SetTranscriptSink([](const quillpost::TranscriptEntry& entry) {
            std::printf("%d %c: %s\n", entry.connection, entry.direction, entry.line.c_str());
            std::fflush(stdout);
        });
    std::string error;
    if (!server.Start(&error)) {
        std::cerr << "quillpost_server: " << error << "\n";
        return 1;
    }
    std::printf("listening on 127.0.0.1:%d\n", server.plain_port());
    if (server.tls_port()) std::printf("tls on 127.0.0.1:%d\n", server.tls_port());
    std::fflush(stdout);
    int signal_number = 0;
    sigwait(&stop, &signal_number);
    server.Stop();
    return 0;
}
