// The data protection keys kept in the desktop's Secret Service (freedesktop, through
// libsecret), for dataprotection.cpp. Every call runs on a worker thread and is bounded: the
// service must open a session within the answer bound, then finish within the call bound;
// past a bound the call is cancelled and the caller goes on.
#pragma once

#include <cstddef>
#include <string>

namespace qm::win::secrets {

struct KeyAnswer {
    enum Status {
        NoService,   // no bus, no service on it, or no session opened within the answer bound
        Found,       // id and key are set
        NotFound,    // the service answered and holds no such key
        Failed,      // the service answered and then failed or refused (reason)
        CallTimedOut // the service answered and did not finish within the call bound
    };
    Status status = NoService;
    std::string id;     // 16 lower-case hex digits
    std::string key;    // 32 bytes
    std::string reason; // what the service or the bus said, for diagnostics
    ~KeyAnswer();
};

// The key to protect with: the oldest key of the service; when it holds none and create is
// set, a new one (random id and key) stored in its default collection. When nothing is found
// while a keyring is locked, the service is first asked to unlock it (prompt_allowed only);
// a keyring that stays locked may hold the key, so that is Failed, never a second key.
// prompt_allowed lets the service ask the person to unlock a locked keyring.
KeyAnswer CurrentKey(bool create, bool prompt_allowed);

// The key of that id; NotFound, or Failed while a keyring that may hold it stays locked.
KeyAnswer KeyById(const std::string& id, bool prompt_allowed);

// The bounds in milliseconds (see SetSecretServiceTimeouts of dataprotection.h); call_ms of
// 0 or less picks the default for prompt_allowed.
void SetTimeouts(int answer_ms, int call_ms);

// Fills out with size bytes of the system's secure random source. False when it fails.
bool SecureRandom(unsigned char* out, int size);

// Wipes the bytes of text, then empties it.
void Wipe(std::string& text);

// Whether text is exactly length lower-case hex digits.
bool IsHex(const std::string& text, std::size_t length);

// The size bytes as lower-case hex digits, two a byte.
std::string Hex(const unsigned char* bytes, std::size_t size);

} // namespace qm::win::secrets
