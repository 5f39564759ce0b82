// A process that protects and opens data for the data protection tests, one command a line on
// its standard input, one answer a line on its standard output:
//   protect <data as hex> [<entropy as hex>|-] [forbid]   ok <protected text> | error <code>
//   unprotect <text> [<entropy as hex>|-] [forbid]         ok <data as hex>   | error <code>
//   timeouts <answer ms> <call ms>                         ok
//   stop-keyring / cont-keyring                            ok (the keyring stops or goes on)
//   refusal                                                ok <DataProtectionRefusal>
// Options before the commands:
//   --as <uid>          become that user first (root only)
//   --keyring <pass>    start gnome-keyring-daemon unlocked with that password on the session
//                       bus (run it under dbus-run-session) and wait until it owns the Secret
//                       Service's name; it is ended when the input ends.
//   --keyring -         the same, but left locked (no password given).
//   --prepare           PrepareDataProtection first, as the program does at its start.
// Exit code 0 when the input ended, 3 when the user could not be changed, 4 when the keyring
// did not come up.
#include "platform/win/dataprotection.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

pid_t keyring = 0;

std::string Hex(const BYTE* bytes, DWORD size) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (DWORD i = 0; i < size; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

std::string Unhex(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        out += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    return out;
}

// Runs a program and gives its standard output.
std::string Output(const char* const* argv) {
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    pid_t pid = 0;
    const int spawned =
        posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[1]);
    std::string out;
    char buffer[512];
    ssize_t n;
    while (spawned == 0 && (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0)
        out.append(buffer, static_cast<std::size_t>(n));
    close(pipe_fds[0]);
    if (spawned == 0) waitpid(pid, nullptr, 0);
    return out;
}

bool StartKeyring(const std::string& password) {
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], 0);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const char* unlocked[] = {"gnome-keyring-daemon", "--foreground", "--unlock",
                              "--components=secrets", nullptr};
    const char* locked[] = {"gnome-keyring-daemon", "--foreground", "--components=secrets",
                            nullptr};
    const char* const* argv = password.empty() ? locked : unlocked;
    const int spawned =
        posix_spawnp(&keyring, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[0]);
    if (spawned != 0) {
        close(pipe_fds[1]);
        keyring = 0;
        return false;
    }
    const bool written = password.empty() || write(pipe_fds[1], password.data(), password.size()) ==
                                                 static_cast<ssize_t>(password.size());
    close(pipe_fds[1]);
    if (!written) return false;
    const char* ask[] = {"dbus-send",
                         "--session",
                         "--print-reply",
                         "--dest=org.freedesktop.DBus",
                         "/org/freedesktop/DBus",
                         "org.freedesktop.DBus.NameHasOwner",
                         "string:org.freedesktop.secrets",
                         nullptr};
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
        if (Output(ask).find("boolean true") != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

void StopKeyring() {
    if (keyring <= 0) return;
    kill(keyring, SIGCONT);
    kill(keyring, SIGTERM);
    waitpid(keyring, nullptr, 0);
    keyring = 0;
}

std::string Answer(const std::string& line) {
    std::istringstream words(line);
    std::string command, first, second, third;
    words >> command >> first >> second >> third;
    std::string entropy_bytes = second.empty() || second == "-" ? std::string() : Unhex(second);
    DATA_BLOB entropy{static_cast<DWORD>(entropy_bytes.size()),
                      reinterpret_cast<BYTE*>(entropy_bytes.data())};
    DATA_BLOB* entropy_blob = entropy_bytes.empty() ? nullptr : &entropy;
    if (command == "protect") {
        std::string data = Unhex(first);
        DATA_BLOB in{static_cast<DWORD>(data.size()), reinterpret_cast<BYTE*>(data.data())};
        DATA_BLOB out{0, nullptr};
        const DWORD flags = third == "forbid" ? CRYPTPROTECT_UI_FORBIDDEN : 0;
        if (!CryptProtectData(&in, nullptr, entropy_blob, nullptr, nullptr, flags, &out))
            return "error " + std::to_string(GetLastError());
        std::string text(reinterpret_cast<char*>(out.pbData), out.cbData);
        LocalFree(out.pbData);
        return "ok " + text;
    }
    if (command == "unprotect") {
        DATA_BLOB in{static_cast<DWORD>(first.size()), reinterpret_cast<BYTE*>(first.data())};
        DATA_BLOB out{0, nullptr};
        const DWORD flags = third == "forbid" ? CRYPTPROTECT_UI_FORBIDDEN : 0;
        if (!CryptUnprotectData(&in, nullptr, entropy_blob, nullptr, nullptr, flags, &out))
            return "error " + std::to_string(GetLastError());
        std::string hex = Hex(out.pbData, out.cbData);
        LocalFree(out.pbData);
        return "ok " + hex;
    }
    if (command == "timeouts") {
        qm::win::SetSecretServiceTimeouts(std::atoi(first.c_str()), std::atoi(second.c_str()));
        return "ok";
    }
    if (command == "stop-keyring" || command == "cont-keyring") {
        if (keyring <= 0) return "error no keyring";
        kill(keyring, command == "stop-keyring" ? SIGSTOP : SIGCONT);
        return "ok";
    }
    if (command == "refusal") return "ok " + qm::win::DataProtectionRefusal();
    return "error unknown command";
}

} // namespace

int main(int argc, char** argv) {
    std::string password;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--prepare") {
            qm::win::PrepareDataProtection();
        } else if (option == "--as" && i + 1 < argc) {
            const auto id = static_cast<uid_t>(std::strtoul(argv[++i], nullptr, 10));
            if (setgroups(0, nullptr) != 0 || setgid(id) != 0 || setuid(id) != 0) return 3;
        } else if (option == "--keyring" && i + 1 < argc) {
            password = argv[++i];
        }
    }
    if (!password.empty() && !StartKeyring(password == "-" ? std::string() : password)) {
        StopKeyring();
        return 4;
    }
    std::string line;
    while (std::getline(std::cin, line))
        std::cout << Answer(line) << std::endl;
    StopKeyring();
    return 0;
}
