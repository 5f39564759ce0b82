// Fuzz target of the MIME reader and the header word decoder: the input is read as a whole
// message, with the output buffer the reader asks for and with one far too small; every part
// must lie inside the buffer, the message must come back unchanged after every call, and a
// decoded header value is never longer than it was.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "net/mailcodec.h"
#include "net/mimeparse.h"

namespace {

void ParseWith(const std::vector<char>& original, long long out_size) {
    std::vector<char> text = original;
    std::vector<char> out(static_cast<std::size_t>(out_size));
    MimeState state;
    mime_start(text.data(), out.data(), out_size, &state);
    int parts = 0;
    while (mime_next_part(&state) == 1) {
        if (text != original) __builtin_trap();
        if (state.part_start < out.data() || state.part_len < 0 ||
            state.part_start + state.part_len >= out.data() + out_size)
            __builtin_trap();
        if (std::strlen(state.name) > 999 || std::strlen(state.type) > 999) __builtin_trap();
        if (++parts > 1000000) __builtin_trap();
    }
    if (text != original) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 100000) return 0;
    std::vector<char> text(data, data + size);
    text.push_back(0);
    const long long need = mime_output_size(text.data());
    ParseWith(text, need);
    ParseWith(text, need / 3 + 1);

    std::vector<char> header = text;
    const std::size_t before = std::strlen(header.data());
    mime_decode_header_words(header.data());
    if (std::strlen(header.data()) > before) __builtin_trap();
    return 0;
}
