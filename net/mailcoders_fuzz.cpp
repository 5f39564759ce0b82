// Fuzz target of the mail coders: the input goes through every decoder with outputs of
// exactly the size each call is given (so that a write past it is caught), with a roomy and
// with a tiny size; every answer must be a count within its output or -1. The input's bytes
// also make the round trips base64 and quoted-printable, which must give them back.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "net/mailcodec.h"
#include "net/mailcoders.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

void DecodeWith(const char* text, int size) {
    std::vector<char> out(static_cast<std::size_t>(size));
    int n = mime_uu_decode_line(text, out.data(), size);
    Check(n == -1 || (n >= 0 && n < size));
    n = mime_qp_decode_text(text, out.data(), size);
    Check(n == -1 || (n >= 0 && n <= size - 2));
    n = mime_qp_decode_line(text, out.data(), size);
    Check(n == -1 || (n >= 0 && n <= size - 5));
    n = mime_ydecode(text, out.data(), size);
    Check(n == -1 || (n >= 0 && n <= size - 5));
    const char* word = mime_decode_word(text, out.data(), size);
    Check(word == text ||
          (word == out.data() && std::strlen(word) < static_cast<std::size_t>(size)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 20000) return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    const std::string zero_ended = text.c_str(); // up to the first zero byte
    const int roomy = static_cast<int>(2 * size + 16);
    DecodeWith(zero_ended.c_str(), roomy);
    DecodeWith(zero_ended.c_str(), 6);

    // Base64 of every byte and back.
    std::string in = text + '\0';
    std::vector<char> b64(4 * (size / 3 + 1) + 1);
    const int length =
        mime_base64_encode(reinterpret_cast<const unsigned char*>(in.data()),
                           static_cast<int>(in.size()), b64.data(), static_cast<int>(b64.size()));
    Check(length >= 0 && static_cast<std::size_t>(length) < b64.size());
    std::vector<char> back(size + 1);
    Check(mime_base64_decode(b64.data(), back.data(), 0) == static_cast<int>(size));
    Check(std::memcmp(back.data(), data, size) == 0);

    // Quoted-printable of every byte and back.
    std::vector<char> qp(3 * size + 5);
    const int qp_length =
        mime_qp_encode(text.data(), static_cast<int>(size), qp.data(), static_cast<int>(qp.size()));
    Check(qp_length >= 0);
    std::vector<char> plain(size + 2);
    Check(mime_qp_decode_text(qp.data(), plain.data(), static_cast<int>(plain.size())) ==
          static_cast<int>(size));
    Check(std::memcmp(plain.data(), data, size) == 0);
    return 0;
}
