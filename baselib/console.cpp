// Console, process and system functions of the base library (see console.h), over the
// run-time layer and the system layer.
#include "baselib/console.h"

#include "baselib/bounded.h"
#include "baselib/text.h"
#include "platform/rtl/console.h"
#include "platform/rtl/environ.h"
#include "platform/rtl/spawn.h"
#include "platform/win/system.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

// How long the desktop's opener may take to say whether it could open a target.
constexpr int kOpenAnswerMs = 10000;

// Adds (sign 1) or subtracts (sign -1) the generator's outputs.
void Scramble(unsigned char* buffer, int count, const char* key, int sign) {
    // Seeding restarts the run time's own generator, so the same key gives the same output at the
    // same position. The undoing call must therefore start at the same first byte as the adding
    // call; rand calls made afterwards elsewhere continue this sequence.
    std::srand(static_cast<unsigned>(text_hash(key, 100000)));
    // The cast keeps the low eight bits, so the steps cancel modulo 256: 250 plus 10 is stored as
    // 4, and 4 minus 10 is stored as 250.
    for (int i = 0; i < count; ++i)
        buffer[i] = static_cast<unsigned char>(buffer[i] + sign * std::rand());
}

// The system's version record; false, after the report on standard output, when it cannot
// be read.
bool ReadVersion(OSVERSIONINFOA* info) {
    *info = OSVERSIONINFOA{};
    // Has to follow the clearing above, which would zero it; GetVersionExA reads this size to
    // learn which record layout it is given.
    info->dwOSVersionInfoSize = sizeof *info;
    if (GetVersionExA(info)) return true;
    std::printf("getversionex failed %d\n", static_cast<int>(GetLastError()));
    return false;
}

} // namespace

char* console_read_line(char* buffer, int count, int hide) {
    int stored = 0;
    // Tested before a key is read, so a full line returns at once and its last key can no longer
    // be taken back; a count of 0 waits for nothing.
    while (stored < count) {
        int key = console_getch();
        if (key < 0) break;
        if (key == 224) {
            // The second half of the pair is read and dropped here; otherwise the 'H' of 224, 'H'
            // would be stored as a letter.
            console_getch();
        } else if (key == 3) {
            // If a handler returns from the signal, reading goes on with the keys stored so far.
            std::raise(SIGINT);
        } else if (key == 8 || key == 127) {
            // On an empty line nothing is echoed, so the erasing cannot eat into a prompt to the
            // left.
            if (stored > 0) {
                std::fputs("\b \b", stdout);
                std::fflush(stdout);
                --stored;
            }
        } else if (key == '\r' || key == '\n') {
            std::fputc('\n', stdout);
            std::fflush(stdout);
            break;
        } else if (key >= 0x20 && key < 0x7F) {
            buffer[stored++] = static_cast<char>(key);
            std::fputc(hide ? '*' : key, stdout);
            std::fflush(stdout);
        }
    }
    buffer[stored] = 0;
    return buffer;
}

int console_getch() {
    return rtl_getch();
}

int run_program(const char* target) {
    return rtl_open_document(target, kOpenAnswerMs);
}

char* system_error_text(unsigned code, char* out, int size) {
    if (!out) return nullptr;
    if (size < 1) return out;
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), out,
                             static_cast<DWORD>(size), nullptr);
    // Ends the text when nothing was delivered, because strlen below needs a terminator.
    if (n == 0) out[0] = 0;
    int length = static_cast<int>(std::strlen(out));
    while (length > 0 && (out[length - 1] == '\r' || out[length - 1] == '\n'))
        out[--length] = 0;
    return out;
}

const char* env_or_empty(const char* name) {
    const char* value = rtl_getenv(name);
    return value ? value : lib_empty;
}

const char* or_empty(const char* text) {
    return nullok(text);
}

int int_or_zero(const int* p) {
    return p ? *p : 0;
}

void sleep_ms(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int is_windows_nt() {
    OSVERSIONINFOA info;
    return ReadVersion(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

int is_windows_nt4_or_later() {
    OSVERSIONINFOA info;
    return ReadVersion(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_NT &&
           info.dwMajorVersion != 3;
}

int windows_folder(char* buffer, int size) {
    if (size < 1) return 0;
    UINT n = GetSystemDirectoryA(buffer, static_cast<UINT>(size));
    // The call gives 0 on failure and the needed size when the buffer is too small, so neither
    // result stands for a stored path.
    if (n == 0 || n >= static_cast<UINT>(size)) {
        buffer[0] = 0;
        return 0;
    }
    char* cut = nullptr;
    for (char* p = buffer; *p; ++p) {
        if (*p == '\\' || *p == '/') cut = p;
    }
    if (cut) {
        // "C:\Windows\System32" becomes "C:\Windows", while "C:\System32" keeps its separator and
        // becomes "C:\". Testing for the first character beforehand keeps cut[-1] inside the
        // buffer.
        bool keep = cut == buffer || cut[-1] == ':';
        cut[keep ? 1 : 0] = 0;
    }
    return static_cast<int>(std::strlen(buffer));
}

const char* windows_folder_static() {
    static char folder[200];
    // A path that does not fit leaves the empty text here, since windows_folder clears the buffer
    // on failure.
    windows_folder(folder, sizeof folder);
    return folder;
}

int scramble_add(unsigned char* buffer, int count, const char* key) {
    Scramble(buffer, count, key, 1);
    return 1;
}

int scramble_sub(unsigned char* buffer, int count, const char* key) {
    Scramble(buffer, count, key, -1);
    return 1;
}

const char* text_digest_salted(const char* text, const char* salt) {
    static char digest[1000];
    // Missing salt characters become 'A': null gives "AA" and "x" gives "xA". salt[1] is read only
    // after salt[0] proved not to be the terminator.
    char s0 = salt && salt[0] ? salt[0] : 'A';
    char s1 = salt && salt[0] && salt[1] ? salt[1] : 'A';
    digest[0] = s0;
    digest[1] = s1;
    // The salt is the starting state, so it affects the characters after it too: "ab" starts at 97
    // * 256 + 98 = 24930.
    unsigned rolling = static_cast<unsigned char>(s0) * 256u + static_cast<unsigned char>(s1);
    int n = 0;
    // Two salt characters, 997 text characters and the terminator fill the 1000 bytes exactly.
    for (; text[n] && n < 997; ++n) {
        rolling = rolling * 69069u + static_cast<unsigned char>(text[n]) + (rolling >> 13);
        // Only the output character is taken from the mixed value; rolling itself goes on unmixed.
        // The remainder is at most 39, and 'A' + 39 is 'h'.
        unsigned mixed = (rolling ^ (rolling >> 15)) * 0x2C1B3C6Du;
        digest[2 + n] = static_cast<char>('A' + (mixed ^ (mixed >> 12)) % 40);
    }
    digest[2 + n] = 0;
    return digest;
}
