// Text forms of the Quillpost wire: pair text, words, Base64 and listing patterns.
#include "tests/quillpost/wire.h"

#include <cctype>

namespace quillpost {

Pairs ParsePairs(std::string_view text) {
    Pairs pairs;
    size_t i = 0;
    while (true) {
        while (i < text.size() && text[i] == ' ')
            ++i;
        size_t eq = text.find('=', i);
        if (i >= text.size() || eq == std::string_view::npos || eq == i) break;
        std::string name(text.substr(i, eq - i));
        if (name.find(' ') != std::string::npos) break;
        if (eq + 1 >= text.size() || text[eq + 1] != '"') break;
        std::string value;
        size_t j = eq + 2;
        bool closed = false;
        while (j < text.size()) {
            char c = text[j];
            if (c == '"') {
                closed = true;
                ++j;
                break;
            }
            if (c == '\\' && j + 1 < text.size()) {
                char e = text[j + 1];
                value += e == 'r' ? '\r' : e == 'n' ? '\n' : e;
                j += 2;
                continue;
            }
            value += c;
            ++j;
        }
        if (!closed) break;
        pairs.emplace_back(std::move(name), std::move(value));
        i = j;
    }
    return pairs;
}

std::string EscapeValue(std::string_view value) {
    std::string out;
    for (char c : value) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

std::string FormatPairs(const Pairs& pairs) {
    std::string out;
    for (const auto& [name, value] : pairs)
        out += name + "=\"" + EscapeValue(value) + "\" ";
    return out;
}

std::optional<std::string> PairValue(const Pairs& pairs, std::string_view name) {
    for (const auto& [key, value] : pairs)
        if (key == name) return value;
    return std::nullopt;
}

std::vector<std::string> SplitWords(std::string_view text) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ')
            ++i;
        size_t end = text.find(' ', i);
        if (end == std::string_view::npos) end = text.size();
        if (end > i) words.emplace_back(text.substr(i, end - i));
        i = end;
    }
    return words;
}

long long LeadingNumber(std::string_view text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    long long n = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) &&
           n < 1'000'000'000'000'000LL)
        n = n * 10 + (text[i++] - '0');
    return negative ? -n : n;
}

namespace {
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}
} // namespace

std::string EncodeBase64(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kAlphabet[n & 63] : '=';
    }
    return out;
}

std::optional<std::string> DecodeBase64(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::string out;
    for (size_t i = 0; i < text.size(); i += 4) {
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            char c = text[i + k];
            // Padding only at the end of the last group.
            if (c == '=' && i + 4 == text.size() && k >= 2) {
                v[k] = 0;
                ++pad;
                continue;
            }
            if (pad) return std::nullopt;
            v[k] = Sextet(c);
            if (v[k] < 0) return std::nullopt;
        }
        uint32_t n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
        out += static_cast<char>((n >> 16) & 255);
        if (pad < 2) out += static_cast<char>((n >> 8) & 255);
        if (pad < 1) out += static_cast<char>(n & 255);
    }
    return out;
}

bool MatchesPattern(std::string_view pattern, std::string_view name) {
    // Iterative glob with one backtrack point: enough for '*' as the only wildcard.
    size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = n;
        } else if (p < pattern.size() && pattern[p] == name[n]) {
            ++p;
            ++n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

} // namespace quillpost
