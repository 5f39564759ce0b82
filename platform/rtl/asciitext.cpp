// ASCII case folding, hex digits and percent-encoding (see asciitext.h).
#include "platform/rtl/asciitext.h"

#include <cstdint>
#include <cstring>

std::string ascii_lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = ascii_lower(c);
    return out;
}

std::string ascii_uppered(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = ascii_upper(c);
    return out;
}

// The loop ends only at a zero byte, so the text must be writable and terminated.
char* ascii_lower_in_place(char* text) {
    for (char* p = text; *p; ++p)
        *p = ascii_lower(*p);
    return text;
}

int ascii_casecmp(std::string_view a, std::string_view b) {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    // Texts sorted side by side share long beginnings: equal bytes are equal lowered too, so
    // they are passed eight at a time.
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t x, y;
        // memcpy is used because the texts may start at any address, where a direct 64-bit read
        // could be misaligned.
        std::memcpy(&x, a.data() + i, 8);
        std::memcpy(&y, b.data() + i, 8);
        // A differing block may differ only in case, and its integer order depends on the
        // machine's byte order, so the loop below goes through it again from i, byte by byte.
        if (x != y) break;
    }
    for (; i < n; ++i) {
        const unsigned char x = static_cast<unsigned char>(ascii_lower(a[i]));
        const unsigned char y = static_cast<unsigned char>(ascii_lower(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    // All n shared bytes matched, so the shorter text sorts first: "ab" against "abc" gives -1.
    return a.size() < b.size() ? -1 : 1;
}

bool ascii_starts_with_nocase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           ascii_casecmp(text.substr(0, prefix.size()), prefix) == 0;
}

int ascii_hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percent_encode(std::string_view text, std::string_view kept) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        const bool alnum =
            (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9');
        // A zero byte is escaped even when kept contains one; a '%' in kept would pass through
        // unescaped.
        if (alnum || (u != 0 && kept.find(c) != std::string_view::npos)) {
            out += c;
        } else {
            out += '%';
            out += ascii_hex_digit(u >> 4);
            // The digit helper masks to four bits, so '/' (0x2F) gives 2, then F: "%2F".
            out += ascii_hex_digit(u);
        }
    }
    return out;
}
